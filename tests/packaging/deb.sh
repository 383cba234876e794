#!/usr/bin/env bash
# Usage: deb.sh BUILD_DIR
# Builds the Debian package from BUILD_DIR with cpack, has lintian check it, and unpacks
# it into a scratch root: every part is there, the programs carry no RUNPATH and run.
source "$(dirname "$0")/lib.sh"
need cpack dpkg-deb dpkg-shlibdeps lintian readelf
build=$1

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" ||
  { cat "$scratch/cpack.log"; fail "cpack failed"; }
debs=("$scratch"/out/*.deb)
((${#debs[@]} == 1)) || fail "cpack made ${#debs[@]} packages"
deb=${debs[0]}
echo "== $(basename "$deb")"
dpkg-deb -f "$deb" Package Version Section Depends Recommends

echo "== lintian"
lintian --fail-on error --info "$deb" || fail "lintian reports errors"

depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 qt6-qpa-plugins; do
  [[ $depends == *"$lib"* ]] || fail "Depends lacks $lib: $depends"
done

recommends=$(dpkg-deb -f "$deb" Recommends)
for package in qt6-wayland qt6-translations-l10n; do
  [[ $recommends == *"$package"* ]] || fail "Recommends lacks $package: $recommends"
done

root=$scratch/root
dpkg-deb -x "$deb" "$root"
for file in \
  usr/bin/dravek usr/bin/dravek-cli \
  usr/share/applications/org.dravek.Dravek.desktop \
  usr/share/metainfo/org.dravek.Dravek.metainfo.xml \
  usr/share/mime/packages/x-dravek.xml \
  usr/share/icons/hicolor/{16x16,32x32,48x48,64x64,128x128,256x256}/apps/dravek.png \
  usr/share/icons/hicolor/{16x16,32x32,48x48,64x64,128x128,256x256}/mimetypes/application-x-dravek.png \
  usr/share/icons/hicolor/scalable/apps/dravek.svg \
  usr/share/icons/hicolor/scalable/mimetypes/application-x-dravek.svg \
  usr/share/thumbnailers/dravek.thumbnailer \
  usr/share/man/man1/dravek.1.gz usr/share/man/man1/dravek-cli.1.gz \
  usr/share/bash-completion/completions/dravek-cli \
  usr/share/doc/dravek/copyright usr/share/doc/dravek/changelog.gz; do
  [[ -f $root/$file ]] || fail "the package lacks /$file"
done
# The metainfo against the installed tree: its launchable names the installed entry.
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
echo "package ok"
