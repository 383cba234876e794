#!/usr/bin/env bash
# Installs the Debian packages DRAVEK needs to build, test and run it.
# Prints nothing and changes nothing when they are all installed already.
set -euo pipefail

packages=(
  # Build
  cmake ninja-build g++ clang libclang-rt-14-dev
  # Libraries
  qt6-base-dev qt6-base-dev-tools libgl-dev zlib1g-dev
  # The framework's translations: lrelease, lupdate and their CMake package
  qt6-l10n-tools qt6-tools-dev
  # Qt's X11 connection, reached to bring the window forward for a later start
  libxcb1-dev
  # Tests and benchmarks; clang-format for the formatting check
  libgtest-dev libgmock-dev libbenchmark-dev fonts-dejavu-core clang-format
  # End-to-end test and benchmark scripts; python3 writes the reference test's drawings
  xvfb xauth xdotool x11-utils imagemagick librsvg2-bin libgdk-pixbuf2.0-bin python3
  # End-to-end test under Wayland: a headless compositor and Qt's Wayland platform plugin
  weston qt6-wayland
  # Desktop integration: the MIME and desktop-entry caches the editor refreshes
  shared-mime-info desktop-file-utils
  # Qt's own dialog and button texts in the user's language
  qt6-translations-l10n
  # Packaging checks: AppStream, manual pages, MIME sniffing, the Debian package
  appstream groff-base man-db mandoc libglib2.0-bin dpkg-dev lintian bash-completion
  # hardening-check, which checks the packaged programs for PIE, RELRO, fortify and the rest
  devscripts
  # The Flatpak check reads its manifest, which is YAML
  python3-yaml
)

missing=()
for package in "${packages[@]}"; do
  # One status line per installed architecture; any "installed" will do.
  if ! dpkg-query -W -f='${db:Status-Status}\n' "$package" 2>/dev/null | grep -qx installed; then
    missing+=("$package")
  fi
done
((${#missing[@]} == 0)) && exit 0

echo "Installing: ${missing[*]}"
sudo=()
if (($(id -u) != 0)); then
  command -v sudo >/dev/null || { echo "setup.sh: not root and sudo is missing" >&2; exit 1; }
  sudo=(sudo)
fi
# env rather than sudo VAR=value: sudo's env_reset may refuse to pass the variable.
apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300)
"${apt[@]}" update
"${apt[@]}" install -y --no-install-recommends "${missing[@]}"
