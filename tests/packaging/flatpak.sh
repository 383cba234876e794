#!/usr/bin/env bash
# Usage: flatpak.sh MANIFEST.yml ENTRY.desktop METAINFO.xml SOURCE_DIR VERSION
# What the Flatpak is made of, read as Flathub reads it. This machine cannot build the
# Flatpak itself (flatpak-builder needs the KDE runtime and SDK, which are downloaded), so
# this checks the manifest and the metadata it exports: one application id everywhere, the
# runtime, the build, and exactly the permissions chosen, so that a new one is a conscious
# change; the screenshot the metainfo names is the committed one, a PNG of a sensible size;
# the name and summary fit a store's tile.
source "$(dirname "$0")/lib.sh"
need python3
python3 -c 'import yaml' 2>/dev/null || { echo "SKIP: python3-yaml is not installed"; exit 77; }

python3 - "$@" <<'PY'
import os
import re
import struct
import sys
import xml.etree.ElementTree as ET

import yaml

manifest_path, desktop_path, metainfo_path, source_dir, version = sys.argv[1:]
failures = []


def check(ok, what):
    print(("ok: " if ok else "FAIL: ") + what, file=sys.stdout if ok else sys.stderr)
    if not ok:
        failures.append(what)


with open(manifest_path, encoding="utf-8") as f:
    manifest = yaml.safe_load(f)
check(isinstance(manifest, dict), "the manifest is a YAML mapping")

app_id = manifest.get("app-id", manifest.get("id"))
metainfo = ET.parse(metainfo_path).getroot()
launchable = metainfo.findtext("launchable", "")
check(app_id == "org.dravek.Dravek", f"app-id is org.dravek.Dravek: {app_id}")
check(os.path.basename(manifest_path) == f"{app_id}.yml", "the manifest is named after the id")
check(os.path.basename(desktop_path) == f"{app_id}.desktop", "the desktop entry is named after the id")
check(metainfo.findtext("id") == app_id, f"the metainfo's id: {metainfo.findtext('id')}")
check(launchable == f"{app_id}.desktop", f"the metainfo's launchable: {launchable}")

desktop = {}
with open(desktop_path, encoding="utf-8") as f:
    for line in f:
        key, sep, value = line.rstrip("\n").partition("=")
        if sep:
            desktop[key] = value
# Flatpak exports an icon only when its name begins with the id.
check(desktop.get("Icon") == app_id, f"the entry's Icon is the id: {desktop.get('Icon')}")

check(manifest.get("runtime") == "org.kde.Platform", f"runtime: {manifest.get('runtime')}")
runtime_version = manifest.get("runtime-version")
check(isinstance(runtime_version, str) and re.fullmatch(r"6\.\d+", runtime_version) is not None,
      f"runtime-version is a Qt 6 branch, as a string: {runtime_version!r}")
check(manifest.get("sdk") == "org.kde.Sdk", f"sdk: {manifest.get('sdk')}")
check(manifest.get("command") == "dravek", f"command: {manifest.get('command')}")

# The permissions, exactly: a window on Wayland or X11 and the drawings in Documents.
finish_args = manifest.get("finish-args") or []
expected_args = ["--socket=wayland", "--socket=fallback-x11", "--share=ipc",
                 "--filesystem=xdg-documents"]
check(sorted(finish_args) == sorted(expected_args) and len(set(finish_args)) == len(finish_args),
      f"finish-args are exactly {expected_args}: {finish_args}")

modules = manifest.get("modules") or []
check(len(modules) == 1 and isinstance(modules[0], dict), "one module")
module = modules[0] if modules and isinstance(modules[0], dict) else {}
check(module.get("name") == "dravek", f"the module is dravek: {module.get('name')}")
check(module.get("buildsystem") == "cmake-ninja", f"buildsystem: {module.get('buildsystem')}")
expected_opts = ["-DCMAKE_BUILD_TYPE=Release", "-DBUILD_TESTING=OFF", "-DDRAVEK_BUILD_BENCH=OFF"]
check(sorted(module.get("config-opts") or []) == sorted(expected_opts),
      f"config-opts are {expected_opts}: {module.get('config-opts')}")
sources = module.get("sources") or []
check(len(sources) == 1, f"one source: {sources}")
for source in sources:
    if source.get("type") == "dir":
        top = os.path.realpath(os.path.join(os.path.dirname(manifest_path), source.get("path", "")))
        check(top == os.path.realpath(source_dir), f"the dir source is the top of the tree: {top}")
    else:
        check(source.get("type") in ("archive", "git") and
              bool(source.get("sha256") or source.get("commit")),
              f"a fixed source, with its checksum or commit: {source}")

# Software centres cut the summary at 35 characters, Flathub's linter the name at 20.
name = metainfo.findtext("name", "")
check(0 < len(name) <= 20, f"the name has at most 20 characters: {name!r}")
summaries = metainfo.findall("summary")
check(len(summaries) >= 2, "a summary in English and Portuguese")
for summary in summaries:
    text = summary.text or ""
    lang = summary.get("{http://www.w3.org/XML/1998/namespace}lang", "en")
    check(0 < len(text) <= 35 and not text.endswith("."),
          f"the {lang} summary has at most 35 characters and no final dot: {text!r} ({len(text)})")

# The screenshot: the file committed at the path its URL names in the release's tag.
prefix = f"https://dravek.org/git/dravek/raw/v{version}/"
screenshots = metainfo.findall("screenshots/screenshot")
check(len(screenshots) >= 1 and screenshots[0].get("type") == "default", "a default screenshot")
for screenshot in screenshots:
    check(bool((screenshot.findtext("caption") or "").strip()), "the screenshot has a caption")
    url = screenshot.findtext("image", "")
    check(url.startswith(prefix), f"the screenshot is under {prefix}: {url}")
    relative = url[len(prefix):]
    path = os.path.join(source_dir, relative)
    check(bool(relative) and ".." not in relative.split("/") and os.path.isfile(path),
          f"the screenshot is in the tree: {relative}")
    if os.path.isfile(path):
        with open(path, "rb") as f:
            head = f.read(24)
        is_png = head[:8] == b"\x89PNG\r\n\x1a\n" and head[12:16] == b"IHDR"
        check(is_png, f"{relative} is a PNG")
        if is_png:
            width, height = struct.unpack(">II", head[16:24])
            check(800 <= width <= 1920 and 500 <= height <= 1200 and width > height,
                  f"{relative} is a landscape window between 800x500 and 1920x1200: {width}x{height}")

sys.exit(1 if failures else 0)
PY
