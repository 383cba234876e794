#!/usr/bin/env bash
# Usage: hardening.sh BUILD_DIR
# Packages BUILD_DIR with cpack as deb.sh does and runs hardening-check on both programs as
# the packages ship them (stripped): each must be a position-independent executable with
# the stack protector, fortified calls, read-only relocations and immediate binding, what
# Debian's hardening=+all flags give and scripts/build.sh builds with.
source "$(dirname "$0")/lib.sh"
need cpack dpkg-deb hardening-check
build=$1
# A build configured by hand with no flags at all is not one a distribution ships.
if ! grep -qE '^CMAKE_(CXX_FLAGS|EXE_LINKER_FLAGS):STRING=.' "$build/CMakeCache.txt"; then
  echo "SKIP: $build was configured without compiler or linker flags (scripts/build.sh gives"
  echo "      it dpkg-buildflags' hardening flags)"
  exit 77
fi

make_debs "$build"
for deb in "$scratch"/out/*.deb; do
  dpkg-deb -x "$deb" "$scratch/root"
done

# Each feature by its line, not by the exit code, which also counts features beyond these
# (stack clash protection, control flow integrity) that the distribution's flags leave out.
# "unknown" will not do for fortify: both programs copy and read through fortifiable calls.
features=("Position Independent Executable" "Stack protected" "Fortify Source functions"
  "Read-only relocations" "Immediate binding")
failed=()
for program in dravek dravek-cli; do
  binary=$scratch/root/usr/bin/$program
  [[ -f $binary ]] || fail "no /usr/bin/$program in the packages"
  report=$(hardening-check "$binary" || true)
  echo "$report"
  for feature in "${features[@]}"; do
    grep -q "^ $feature: yes" <<<"$report" || failed+=("$program: $feature")
  done
done
if ((${#failed[@]} > 0)); then
  flags=$(grep -E '^CMAKE_(CXX_FLAGS|EXE_LINKER_FLAGS):' "$build/CMakeCache.txt" || true)
  fail "not hardened: $(printf '%s; ' "${failed[@]}")
the build was configured with
$flags
(scripts/build.sh passes dpkg-buildflags' CXXFLAGS, CPPFLAGS and LDFLAGS with hardening=+all)"
fi
echo "hardening ok"
