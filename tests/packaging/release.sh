#!/usr/bin/env bash
# scripts/release.sh in a scratch clone of the source tree (its uncommitted changes committed
# there): two runs give the same bytes, the members are the committed tree under one folder
# with the commit's time and owner 0/root, a tree with changes and a version without notes
# are refused, and the unpacked tarball configures with no repository around it.
# usage: release.sh SOURCE_DIR  (exit 77: no git, or SOURCE_DIR is no git checkout)
set -euo pipefail
source "$(dirname "$0")/lib.sh"
src=$(realpath "${1:?usage: release.sh SOURCE_DIR}")

need git tar gzip cmake sha256sum cmp
# An unpacked tarball has no history to make a release from, even inside another repository.
if [[ $(git -C "$src" rev-parse --show-toplevel 2>/dev/null) != "$src" ]]; then
  echo "SKIP: $src is not a git checkout"
  exit 77
fi
unset GIT_DIR GIT_WORK_TREE
export GIT_CEILING_DIRECTORIES=$scratch
git_commit() {
  git -C "$repo" -c user.name=test -c user.email=test@dravek.org commit -q "$@"
}

# The clone holds the source as it is now, committed, so that the release script under test
# and the tree it packs are the ones being worked on.
repo=$scratch/repo
git clone -q "$src" "$repo"
git -C "$repo" checkout -q --detach "$(git -C "$src" rev-parse HEAD)"
(
  cd "$src"
  git ls-files -z --deleted | (cd "$repo" && xargs -0 -r rm -f --)
  git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do [[ -e $f || -L $f ]] && printf '%s\0' "$f"; done |
    tar -cf - --null -T - | tar -xf - -C "$repo"
)
git -C "$repo" add -A
# Always a commit, and one from the past, so that a time taken from the clock shows.
GIT_COMMITTER_DATE="2001-02-03T04:05:06Z" git_commit --allow-empty -m "The source tree as it stands"

version=$(sed -n 's/^project(DRAVEK VERSION \([0-9.]*\) .*/\1/p' "$repo/CMakeLists.txt")
[[ -n $version ]] || fail "no version in CMakeLists.txt"
name=dravek-$version
epoch=$(git -C "$repo" log -1 --format=%ct)

# Two runs, the first into the default folder (ignored, so the second still sees a clean
# tree), the second elsewhere.
release() { "$repo/scripts/release.sh" "$@" >"$scratch/out" 2>"$scratch/err"; }
release || fail "release.sh refused a clean tree: $(cat "$scratch/err")"
hash=$(tail -n 1 "$scratch/out")
first=$repo/build-release/$name.tar.gz
[[ $(head -n 1 "$scratch/out") == "$first" ]] || fail "release.sh printed $(head -n 1 "$scratch/out"), not $first"
(cd "$repo/build-release" && sha256sum -c --quiet <<<"$hash") ||
  fail "the SHA-256 printed is not the tarball's: $hash"
(cd "$repo" && release -o "$scratch/second") || fail "a second run failed: $(cat "$scratch/err")"
cmp "$first" "$scratch/second/$name.tar.gz" || fail "two runs gave different bytes"

# The gzip header: no name (FLG 0) and the commit's time.
read -r magic method flags mtime < <(od -A n -N 8 -t u1 "$first" |
  awk '{ print $1 * 256 + $2, $3, $4, $5 + 256 * ($6 + 256 * ($7 + 256 * $8)) }')
[[ $magic == 8075 && $method == 8 ]] || fail "$name.tar.gz is not gzip"
[[ $flags == 0 ]] || fail "the gzip header has flags $flags (a file name?)"
[[ $mtime == "$epoch" ]] || fail "the gzip header's time is $mtime, not the commit's $epoch"

# Members: the committed tree under $name/ (less what .gitattributes keeps out of archives),
# each with the commit's time and owner 0/root.
git -C "$repo" ls-files ':(attr:export-ignore)' | sort >"$scratch/left-out"
git -C "$repo" ls-files | sort | comm -23 - "$scratch/left-out" >"$scratch/expected"
tar -tzf "$first" >"$scratch/members"
grep -v -e "^$name/" "$scratch/members" && fail "members outside $name/ (above)"
grep -e '/\.git\(/\|$\)' "$scratch/members" && fail "the tarball holds git's own files (above)"
grep -v '/$' "$scratch/members" | sed "s|^$name/||" | sort >"$scratch/files"
diff "$scratch/expected" "$scratch/files" >&2 ||
  fail "the files in the tarball (>) are not the committed ones (<)"
for path in CHANGELOG.md CMakeLists.txt LICENSE README.md scripts/build.sh scripts/test.sh \
  scripts/setup.sh; do
  grep -qxF "$path" "$scratch/files" || fail "$path is missing from the tarball"
done
stamp=$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M:%S')
TZ=UTC tar --numeric-owner --full-time -tvzf "$first" |
  awk -v stamp="$stamp" '$2 != "0/0" || $4 " " $5 != stamp' >"$scratch/odd"
[[ ! -s $scratch/odd ]] || fail "members not owned by 0/0 at $stamp: $(head -n 3 "$scratch/odd")"

# Unpacked, with no repository anywhere above it, the tree configures. Building it whole
# takes minutes; release.sh --check does that.
tar -xzf "$first" -C "$scratch"
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S "$scratch/$name" -B "$scratch/build" "${generator[@]}" -DBUILD_TESTING=OFF \
  -DDRAVEK_BUILD_BENCH=OFF >"$scratch/configure.log" 2>&1 ||
  fail "the unpacked tarball does not configure: $(tail -n 20 "$scratch/configure.log")"

# Refusals, each with a message and no tarball. A change to a tracked file, and a new file:
refuse() {
  local why=$1 expect=$2
  rm -rf "$scratch/refused"
  if "$repo/scripts/release.sh" -o "$scratch/refused" >"$scratch/out" 2>"$scratch/err"; then
    fail "release.sh accepted $why"
  fi
  grep -q -e "$expect" "$scratch/err" || fail "release.sh refused $why without saying so: $(cat "$scratch/err")"
  ! compgen -G "$scratch/refused/*.tar.gz" >/dev/null || fail "release.sh left a tarball for $why"
}
echo "# touched" >>"$repo/README.md"
refuse "a modified file" "changes or untracked"
git -C "$repo" checkout -q -- README.md
touch "$repo/new-file"
refuse "an untracked file" "changes or untracked"
rm "$repo/new-file"
# A version whose notes are missing, or whose heading has no date.
for heading in "" "## 9.9.9" "## 9.9.9 (2026-02-30)"; do
  sed -i "s/^project(DRAVEK VERSION $version /project(DRAVEK VERSION 9.9.9 /" "$repo/CMakeLists.txt"
  if [[ -n $heading ]]; then
    sed -i "0,/^## /s//$heading\n\n- Notes.\n\n&/" "$repo/CHANGELOG.md"
  fi
  git_commit -am "Version 9.9.9 with heading '$heading'"
  refuse "9.9.9 with heading '$heading'" "9\.9\.9"
  git -C "$repo" reset -q --hard HEAD~1
done
# No repository: the unpacked tarball's own script.
refuse_unpacked() {
  if "$BASH" "$scratch/$name/scripts/release.sh" "$@" >"$scratch/out" 2>"$scratch/err"; then
    fail "release.sh ran in the unpacked tarball"
  fi
}
refuse_unpacked -o "$scratch/refused"
grep -q "is not a git checkout" "$scratch/err" || fail "no git checkout, but: $(cat "$scratch/err")"
PATH=$scratch/no-such-dir refuse_unpacked -o "$scratch/refused"
grep -q "git is not installed" "$scratch/err" || fail "no git, but: $(cat "$scratch/err")"
echo "$name.tar.gz: $(wc -l <"$scratch/files") files, the same bytes twice (SHA-256 ${hash:0:16}...)"
