#!/usr/bin/env bash
# Usage: reproducible.sh SOURCE_DIR
# Clones the commit SOURCE_DIR has checked out twice, into directories of different names
# and lengths, with the files of the second dated a day earlier; builds each as a packager
# does (the distribution's hardening flags, no tests, no benchmarks) and packages it with
# cpack under one SOURCE_DATE_EPOCH, the commit's time. The two builds must give the same
# .deb files, byte for byte; where they do not, the members that differ are named.
source "$(dirname "$0")/lib.sh"
need git cmake ninja cpack dpkg-buildflags dpkg-deb ar tar readelf objcopy
src=$1
if ! head=$(git -C "$src" rev-parse --verify -q HEAD); then
  echo "SKIP: $src is not a git checkout"
  exit 77
fi
# The commit's own time, as a packager sets it; given to cpack only, for the times in the
# packages' tarballs. The build goes without it, so the programs must come out the same
# without its help (rcc, for one, would take its time for every resource from it).
epoch=$(git -C "$src" log -1 --format=%ct "$head")
unset SOURCE_DATE_EPOCH
export DEB_BUILD_MAINT_OPTIONS=${DEB_BUILD_MAINT_OPTIONS:-hardening=+all}
dirs=("$scratch/a" "$scratch/a-much-longer-name/b")
jobs=$((($(nproc) + 1) / 2))

build() {
  local dir=$1 date=$2
  mkdir -p "${dir%/*}"
  git clone -q --shared --no-checkout "$src" "$dir"
  git -C "$dir" checkout -q --detach "$head"
  cd "$dir"
  # Checkout times differ from one clone to the next anyway; a whole day makes it certain.
  [[ -z $date ]] || git ls-files -z | xargs -0 touch -h -d "$date"
  # dpkg-buildflags maps the directory it runs in to "." in what the compiler writes.
  CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
    LDFLAGS=$(dpkg-buildflags --get LDFLAGS) \
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
    -DDRAVEK_BUILD_BENCH=OFF
  cmake --build build -j "$jobs"
  (cd build && SOURCE_DATE_EPOCH=$epoch cpack -G DEB -B "$dir/out")
}

# Side by side, each on half the processors.
build "${dirs[0]}" "" >"$scratch/a.log" 2>&1 &
a=$!
build "${dirs[1]}" "1 day ago" >"$scratch/b.log" 2>&1 &
b=$!
ok=1
wait "$a" || { tail -n 40 "$scratch/a.log"; ok=0; }
wait "$b" || { tail -n 40 "$scratch/b.log"; ok=0; }
((ok)) || fail "a build failed"

# Members of the two .ar files, then of their tarballs, then the files themselves.
explain() {
  local x=$1 y=$2 member
  local ex=$scratch/x/${x##*/} ey=$scratch/y/${y##*/}
  mkdir -p "$ex" "$ey"
  (cd "$ex" && ar x "$x")
  (cd "$ey" && ar x "$y")
  diff <(ar tv "$x") <(ar tv "$y") || true
  for member in $(ar t "$x"); do
    cmp -s "$ex/$member" "$ey/$member" && continue
    echo "-- $member differs"
    [[ $member == *.tar* ]] || continue
    diff <(tar tvf "$ex/$member" --full-time) <(tar tvf "$ey/$member" --full-time) || true
    mkdir "$ex/${member}.d" "$ey/${member}.d"
    tar xf "$ex/$member" -C "$ex/${member}.d"
    tar xf "$ey/$member" -C "$ey/${member}.d"
    { diff -r -q "$ex/${member}.d" "$ey/${member}.d" || true; } | while read -r _ fx _ fy _; do
      echo "$fx and $fy differ"
      sections "$fx" "$fy"
    done
  done
}

# The sections of two programs whose contents differ.
sections() {
  local section
  readelf -h "$1" >/dev/null 2>&1 || return 0
  for section in $(readelf -SW "$1" | sed -n 's/^ *\[ *[0-9]*\] \([^ ]*\) .*/\1/p'); do
    objcopy -O binary --only-section="$section" "$1" "$scratch/section.x" 2>/dev/null || continue
    objcopy -O binary --only-section="$section" "$2" "$scratch/section.y" 2>/dev/null || continue
    cmp -s "$scratch/section.x" "$scratch/section.y" || echo "   section $section differs"
  done
}

for name in dravek-cli dravek; do
  x=$(ls "${dirs[0]}"/out/${name}_*.deb) || fail "the first build made no $name package"
  y=$(ls "${dirs[1]}"/out/${name}_*.deb) || fail "the second build made no $name package"
  sha256sum "$x" "$y"
  if ! cmp "$x" "$y"; then
    explain "$x" "$y"
    fail "${x##*/} differs between the two builds"
  fi
done
echo "reproducible ok"
