#!/usr/bin/env bash
# Usage: notes.sh SOURCE_DIR
# The version and the notes are written once: project(VERSION) and CHANGELOG.md. A copy of
# the source tree (no .git, as in a tarball) is given another version with its notes and
# configured; the metainfo's releases, the changelogs the install and the .debs ship, both
# manual pages' dates and the version the programs are compiled with must all follow. A
# version with no notes, and notes that break the format, must stop configure.
source "$(dirname "$0")/lib.sh"
need cmake gzip
src=$1
notes_module=$src/packaging/ReleaseNotes.cmake
version=9.8.7
date=2030-02-28

# LOG holds TEXT, however CMake wrapped its message across lines.
said() {
  tr -s ' \n' '  ' <"$2" | grep -qF -- "$1"
}

# Only what configure reads: the source tree without its build folders and history.
copy=$scratch/src
mkdir "$copy"
for entry in "$src"/* "$src"/.[!.]*; do
  [[ -e $entry ]] || continue
  case ${entry##*/} in .git) continue ;; esac
  [[ -e $entry/CMakeCache.txt ]] && continue
  cp -a "$entry" "$copy/"
done
sed -i -E "s/^project\(DRAVEK VERSION [0-9.]+/project(DRAVEK VERSION $version/" \
  "$copy/CMakeLists.txt"
grep -q "^project(DRAVEK VERSION $version " "$copy/CMakeLists.txt" ||
  fail "could not set the copy's version"
# A new release on top, with characters XML and CMake's lists treat specially.
notes=$scratch/notes.md
{
  sed -n '1,/^## /{/^## /!p}' "$src/CHANGELOG.md"
  printf '## %s (%s)\n\n' "$version" "$date"
  printf -- '- Shapes & pictures <drawn> faster; twice [as] "fast".\n'
  printf -- '  A second line, joined to the first.\n'
  printf -- '- A second item\\n with a backslash.\n\n'
  sed -n '/^## /,$p' "$src/CHANGELOG.md"
} >"$notes"
cp "$notes" "$copy/CHANGELOG.md"
first_item='Shapes &amp; pictures &lt;drawn&gt; faster; twice [as] "fast".'
first_item+=' A second line, joined to the first.'

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
configure() {
  cmake -S "$copy" -B "$1" "${generator[@]}" -DBUILD_TESTING=OFF -DDRAVEK_BUILD_BENCH=OFF \
    >"$1.log" 2>&1
}
build=$scratch/build
configure "$build" || { cat "$build.log"; fail "configure failed"; }
# The packaging targets and the tool (unoptimised, some seconds); the editor would take
# longer, and its version comes from the same definition.
cmake --build "$build" -j "$(nproc)" --target dravek_man_dravek-cli dravek_man_dravek \
  dravek_debian_changelog_gz dravek-cli >"$scratch/build.log" 2>&1 ||
  { cat "$scratch/build.log"; fail "build"; }

# The metainfo: every release from this version down, newest first, the new one escaped.
metainfo=$build/packaging/org.dravek.Dravek.metainfo.xml
mapfile -t releases < <(grep -o '<release version="[^"]*" date="[^"]*"' "$metainfo")
expected=("<release version=\"$version\" date=\"$date\"")
while read -r v d; do
  expected+=("<release version=\"$v\" date=\"${d//[()]/}\"")
done < <(sed -n 's/^## //p' "$src/CHANGELOG.md")
[[ ${releases[*]} == "${expected[*]}" ]] ||
  fail "metainfo releases: ${releases[*]}, expected ${expected[*]}"
grep -qF "<li>$first_item</li>" "$metainfo" || fail "metainfo lacks the escaped item"
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --pedantic --no-net "$metainfo" >"$scratch/as.log" 2>&1 ||
    { cat "$scratch/as.log"; fail "appstreamcli rejects the metainfo"; }
fi

# Both manual pages dated by the release, and the version everywhere it is shown.
for page in dravek dravek-cli; do
  th=$(gzip -dc "$build/packaging/man/$page.1.gz" | grep '^\.TH')
  [[ $th == *"\"$date\" \"DRAVEK $version\""* ]] || fail "$page.1: $th"
done
[[ $("$build/cli/dravek-cli" --version) == "dravek-cli $version" ]] ||
  fail "dravek-cli --version: $("$build/cli/dravek-cli" --version)"

# What the install ships: the upstream notes and the licence, no Debian file.
install=$scratch/install
cmake -DCMAKE_INSTALL_PREFIX="$install" -P "$build/packaging/cmake_install.cmake" \
  >"$scratch/install.log" || { cat "$scratch/install.log"; fail "install of packaging/"; }
for package in dravek dravek-cli; do
  doc=$install/share/doc/$package
  [[ $(ls "$doc") == $'LICENSE\nchangelog' ]] || fail "$doc holds: $(ls "$doc")"
  cmp -s "$doc/LICENSE" "$src/LICENSE" || fail "$doc/LICENSE differs from LICENSE"
  mapfile -t heads < <(grep -E '^[0-9]' "$doc/changelog")
  [[ ${heads[0]} == "$version ($date)" && ${#heads[@]} == "${#expected[@]}" ]] ||
    fail "$doc/changelog's releases: ${heads[*]}"
  grep -qF -- '- Shapes & pictures <drawn> faster; twice [as] "fast". A second line,' \
    "$doc/changelog" || fail "$doc/changelog lacks the first item"
  grep -qF 'A second item\n with a backslash.' "$doc/changelog" ||
    fail "$doc/changelog lacks the second item"
done

# The Debian changelog of the .debs: a stanza a release, the newest this version, dated by
# its release, in lines dpkg and lintian take.
debian=$build/packaging/debian/changelog
gzip -dc "$debian.gz" | cmp -s - "$debian" || fail "changelog.gz is not the changelog"
[[ $(head -1 "$debian") == "dravek ($version) unstable; urgency=medium" ]] ||
  fail "first stanza: $(head -1 "$debian")"
trailer=" -- The DRAVEK developers <maintainers@dravek.org>  Thu, 28 Feb 2030 00:00:00 +0000"
[[ $(grep -m1 '^ -- ' "$debian") == "$trailer" ]] || fail "trailer: $(grep -m1 '^ -- ' "$debian")"
(($(grep -c '^dravek (' "$debian") == ${#expected[@]})) ||
  fail "stanzas: $(grep '^dravek (' "$debian")"
# The notes filled to 80 columns, as lintian wants (the trailer's length is fixed).
long=$(grep -v '^ -- ' "$debian" | awk 'length > 80')
[[ -z $long ]] || fail "lines longer than 80: $long"
if command -v dpkg-parsechangelog >/dev/null; then
  [[ $(dpkg-parsechangelog -l "$debian" -S Version) == "$version" ]] || fail "dpkg-parsechangelog"
  [[ $(dpkg-parsechangelog -l "$debian" -S Date) == "Thu, 28 Feb 2030 00:00:00 +0000" ]] ||
    fail "dpkg-parsechangelog's date"
fi

# The weekday is counted in CMake: compare it with date(1) across leap days and centuries.
for day in 1999-12-31 2000-02-29 2000-03-01 2024-02-29 2026-12-23 2026-12-26 2100-03-01 \
  2030-01-01 1970-01-01; do
  cat >"$scratch/day.cmake" <<EOF
include("$notes_module")
dravek_rfc2822_date($day out)
message("\${out}")
EOF
  got=$(cmake -P "$scratch/day.cmake" 2>&1)
  want=$(LC_ALL=C TZ=UTC date -d "$day" '+%a, %-d %b %Y 00:00:00 +0000')
  [[ $got == "$want" ]] || fail "$day: $got, expected $want"
done

# A change to the notes alone is picked up by the next build.
sed -i "s/^## $version ($date)/## $version (2030-03-01)/" "$copy/CHANGELOG.md"
cmake --build "$build" --target dravek_man_dravek-cli >"$scratch/rebuild.log" 2>&1 ||
  { cat "$scratch/rebuild.log"; fail "rebuild after the notes changed"; }
gzip -dc "$build/packaging/man/dravek-cli.1.gz" | grep -q '^\.TH .*"2030-03-01"' ||
  fail "the build did not follow a change of CHANGELOG.md"

# Configure stops on a version with no notes, naming the version and the file.
sed -i "s/^project(DRAVEK VERSION $version /project(DRAVEK VERSION 9.8.8 /" "$copy/CMakeLists.txt"
if configure "$scratch/missing"; then
  fail "configure accepted version 9.8.8, which has no notes"
fi
said 'CHANGELOG.md has no entry for version 9.8.8' "$scratch/missing.log" ||
  { cat "$scratch/missing.log"; fail "no clear message for a version without notes"; }

# Notes that break the format, each read by the module alone (a configure each would take
# seconds): what is wrong, and what the message must say.
check_malformed() {
  local what=$1 message=$2 body=$3
  printf '# Changes\n\n%b' "$body" >"$scratch/bad.md"
  if cmake -DCHANGELOG="$scratch/bad.md" -DVERSION=2.0.0 -P "$notes_module" \
    >"$scratch/bad.log" 2>&1; then
    fail "$what: accepted"
  fi
  said "$message" "$scratch/bad.log" || { cat "$scratch/bad.log"; fail "$what: no '$message'"; }
}
good='## 1.0.0 (2026-01-31)\n\n- One item.\n'
check_malformed "no date" "is not a heading" "## 2.0.0\n\n- Item.\n\n$good"
check_malformed "no real date" "2026-02-29 is no date" "## 2.0.0 (2026-02-29)\n\n- Item.\n\n$good"
check_malformed "month 13" "2026-13-01 is no date" "## 2.0.0 (2026-13-01)\n\n- Item.\n\n$good"
check_malformed "April 31" "2026-04-31 is no date" "## 2.0.0 (2026-04-31)\n\n- Item.\n\n$good"
check_malformed "1900 not leap" "1900-02-29 is no date" "## 2.0.0 (1900-02-29)\n\n- Item.\n"
check_malformed "other date form" "is not a heading" "## 2.0.0 (31.01.2026)\n\n- Item.\n"
check_malformed "no items" "the entry for 2.0.0 has no items" "## 2.0.0 (2026-02-01)\n\n$good"
check_malformed "last without items" "the entry for 1.0.0 has no items" \
  "## 2.0.0 (2026-02-01)\n\n- Item.\n\n## 1.0.0 (2026-01-31)\n"
check_malformed "oldest first" "2.0.0 follows 1.0.0, an older version" \
  "$good\n## 2.0.0 (2026-02-01)\n\n- Item.\n"
check_malformed "repeated" "2.0.0 has an entry already" \
  "## 2.0.0 (2026-02-01)\n\n- Item.\n\n## 2.0.0 (2026-02-01)\n\n- Item.\n"
check_malformed "item not begun" "nor its continuation" "## 2.0.0 (2026-02-01)\n\n* Item.\n"
check_malformed "continuation first" "is neither an item" "## 2.0.0 (2026-02-01)\n\n  Item.\n"
check_malformed "unindented continuation" "is neither an item" \
  "## 2.0.0 (2026-02-01)\n\n- Item\nwithout indent.\n"
check_malformed "no release" "no release" "Nothing yet.\n"
check_malformed "no entry" "has no entry for version 2.0.0" "$good"
# The line is named: the third of this file holds the bad heading.
check_malformed "line number" "bad.md:3:" "## 2.0.0 (2026-02-30)\n"

# Leap days that exist are dates.
for day in 2000-02-29 2024-02-29; do
  printf '# Changes\n\n## 2.0.0 (%s)\n\n- Item.\n' "$day" >"$scratch/leap.md"
  cmake -DCHANGELOG="$scratch/leap.md" -DVERSION=2.0.0 -P "$notes_module" \
    >"$scratch/leap.log" 2>&1 ||
    { cat "$scratch/leap.log"; fail "$day refused"; }
done

# Notes newer than the version built are a release in preparation, left out of everything.
printf '# Changes\n\n## 2.1.0 (2026-03-01)\n\n- Next.\n\n## 2.0.0 (2026-02-01)\n\n- Now.\n' \
  >"$scratch/ahead.md"
cmake -DCHANGELOG="$scratch/ahead.md" -DVERSION=2.0.0 -P "$notes_module" \
  >"$scratch/ahead.log" 2>&1 ||
  { cat "$scratch/ahead.log"; fail "notes ahead of the version refused"; }
grep -q '2.1.0\|Next' <(grep -v 'Release notes:' "$scratch/ahead.log") &&
  fail "a release newer than the version was shipped: $(cat "$scratch/ahead.log")"
grep -q '^date: 2026-02-01$' "$scratch/ahead.log" ||
  fail "date of 2.0.0: $(cat "$scratch/ahead.log")"
echo "notes ok"
