#!/usr/bin/env bash
# Usage: deb.sh BUILD_DIR
# Builds the Debian packages from BUILD_DIR with cpack: dravek-cli, the tool with the file
# type and the thumbnailer, needing nothing of a display, and dravek, the editor, which
# depends on it. lintian checks each; both are unpacked into a scratch root: every part is
# in its package, the programs carry no RUNPATH and run.
source "$(dirname "$0")/lib.sh"
need cpack dpkg-deb dpkg-parsechangelog dpkg-shlibdeps lintian readelf
build=$1

make_debs "$build"
debs=("$scratch"/out/*.deb)
((${#debs[@]} == 2)) || fail "cpack made ${#debs[@]} packages: ${debs[*]##*/}"
cli_deb=$(ls "$scratch"/out/dravek-cli_*.deb) || fail "no dravek-cli package"
editor_deb=$(ls "$scratch"/out/dravek_*.deb) || fail "no dravek package"
for deb in "$cli_deb" "$editor_deb"; do
  echo "== $(basename "$deb")"
  dpkg-deb -f "$deb" Package Version Section Depends Recommends Description
  # Neither package has a warning today; a new one is a regression.
  lintian --fail-on error,warning --info "$deb" ||
    fail "lintian reports errors or warnings for ${deb##*/}"
done

# The tool needs the C and C++ runtimes and zlib, nothing of Qt or a display.
cli_depends=$(dpkg-deb -f "$cli_deb" Depends)
for lib in libc6 libstdc++6 zlib1g; do
  [[ $cli_depends == *"$lib"* ]] || fail "dravek-cli's Depends lacks $lib: $cli_depends"
done
if grep -qiE 'qt|libx|xcb|libgl|libegl|wayland|fontconfig|freetype' <<<"$cli_depends"; then
  fail "dravek-cli depends on a display stack: $cli_depends"
fi
depends=$(dpkg-deb -f "$editor_deb" Depends)
version=$(dpkg-deb -f "$cli_deb" Version)
for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 qt6-qpa-plugins \
  "dravek-cli (= $version)"; do
  [[ $depends == *"$lib"* ]] || fail "dravek's Depends lacks $lib: $depends"
done
recommends=$(dpkg-deb -f "$editor_deb" Recommends)
for package in qt6-wayland qt6-translations-l10n; do
  [[ $recommends == *"$package"* ]] || fail "Recommends lacks $package: $recommends"
done

# Each file in the package it belongs to.
check_files() {
  local deb=$1 root=$scratch/$2
  shift 2
  dpkg-deb -x "$deb" "$root"
  for file in "$@"; do
    [[ -f $root/$file ]] || fail "${deb##*/} lacks /$file"
  done
}
check_files "$cli_deb" cli-root \
  usr/bin/dravek-cli \
  usr/share/mime/packages/org.dravek.Dravek.xml \
  usr/share/thumbnailers/dravek.thumbnailer \
  usr/share/man/man1/dravek-cli.1.gz \
  usr/share/bash-completion/completions/dravek-cli \
  usr/share/doc/dravek-cli/copyright usr/share/doc/dravek-cli/changelog.gz
check_files "$editor_deb" editor-root \
  usr/bin/dravek \
  usr/share/applications/org.dravek.Dravek.desktop \
  usr/share/metainfo/org.dravek.Dravek.metainfo.xml \
  usr/share/icons/hicolor/{16x16,32x32,48x48,64x64,128x128,256x256}/apps/org.dravek.Dravek.png \
  usr/share/icons/hicolor/{16x16,32x32,48x48,64x64,128x128,256x256}/mimetypes/org.dravek.Dravek.application-x-dravek.png \
  usr/share/icons/hicolor/scalable/apps/org.dravek.Dravek.svg \
  usr/share/icons/hicolor/scalable/mimetypes/org.dravek.Dravek.application-x-dravek.svg \
  usr/share/man/man1/dravek.1.gz \
  usr/share/doc/dravek/copyright usr/share/doc/dravek/changelog.gz
if [[ -e $scratch/editor-root/usr/bin/dravek-cli || -e $scratch/cli-root/usr/bin/dravek ]]; then
  fail "a program is in the other's package"
fi
# The icons the menu entry and the file type name are the ones installed; every file of the
# desktop's begins with the application id, the only names a Flatpak exports.
share=$scratch/editor-root/usr/share
icon=$(sed -n 's/^Icon=//p' "$share/applications/org.dravek.Dravek.desktop")
[[ -f $share/icons/hicolor/scalable/apps/$icon.svg ]] || fail "no icon named $icon (Icon=)"
doc_icon=$(sed -n 's/.*<icon name="\([^"]*\)".*/\1/p' "$scratch/cli-root/usr/share/mime/packages/org.dravek.Dravek.xml")
[[ -f $share/icons/hicolor/scalable/mimetypes/$doc_icon.svg ]] || fail "no icon named '$doc_icon' (<icon>)"
for root_dir in "$scratch/cli-root" "$scratch/editor-root"; do
  others=$(cd "$root_dir/usr/share" &&
    { find applications metainfo mime icons -type f ! -name 'org.dravek.Dravek.*' 2>/dev/null || true; })
  [[ -z $others ]] || fail "named other than after the application id: $others"
done

# Each package's documentation is what Debian wants of a version with no Debian revision:
# the Debian changelog as changelog.gz, its newest entry this version, and the copyright;
# the upstream notes and licence a plain install ships stay out.
for root in "$scratch"/cli-root "$scratch"/editor-root; do
  package=$(basename "$(ls -d "$root"/usr/share/doc/*)")
  doc=$root/usr/share/doc/$package
  [[ $(ls "$doc") == $'changelog.gz\ncopyright' ]] || fail "$package's doc holds: $(ls "$doc")"
  gzip -dc "$doc/changelog.gz" >"$scratch/changelog"
  [[ $(dpkg-parsechangelog -l "$scratch/changelog" -S Version) == "$version" ]] ||
    fail "$package's changelog.gz does not begin with $version"
done
# A plain install carries the upstream notes and the licence instead, nothing of Debian's.
cmake --install "$build" --prefix "$scratch/plain" >"$scratch/install.log" ||
  { cat "$scratch/install.log"; fail "cmake --install"; }
for package in dravek dravek-cli; do
  doc=$scratch/plain/share/doc/$package
  [[ $(ls "$doc") == $'LICENSE\nchangelog' ]] || fail "installed $package doc holds: $(ls "$doc")"
  if grep -q -e '^ -- ' -e 'urgency=' "$doc/changelog"; then
    fail "the installed $package changelog is in Debian's format"
  fi
  grep -qx "$version ([0-9-]*)" "$doc/changelog" || fail "the installed notes lack $version"
done

# Both installed together: the metainfo against the tree, its launchable the installed entry.
root=$scratch/root
dpkg-deb -x "$cli_deb" "$root"
dpkg-deb -x "$editor_deb" "$root"
if command -v appstreamcli >/dev/null; then
  appstreamcli validate-tree --pedantic --no-net "$root" || fail "appstreamcli validate-tree"
fi
for program in dravek dravek-cli; do
  if readelf -d "$root/usr/bin/$program" | grep -E 'RUNPATH|RPATH'; then
    fail "/usr/bin/$program carries a run path"
  fi
done
"$root/usr/bin/dravek-cli" --version
# Answered with no display to show a window on.
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/dravek" --version ||
  fail "dravek --version failed without a display"
"$root/usr/bin/dravek-cli" new "$scratch/new.dvk"
echo "packages ok"
