#!/usr/bin/env bash
# Usage: scripts/release.sh [-o DIR] [--check]
# Makes the source tarball dravek-VERSION.tar.gz (top folder dravek-VERSION/) of the
# committed HEAD into DIR (default build-release/, which git ignores), then prints its path
# and its SHA-256 line. Refuses a work tree with changes or untracked files, and a version
# (project() in CMakeLists.txt) without its "## VERSION (YYYY-MM-DD)" entry in CHANGELOG.md.
# The same commit gives the same bytes: every member and the gzip header carry the commit's
# time, owners are 0/root, modes come from git alone and gzip stores no name.
# --check then unpacks it into a scratch folder with no .git above it, and builds and tests
# it there with its own scripts/test.sh.
set -euo pipefail

die() {
  echo "release.sh: $*" >&2
  exit 1
}

usage() { sed -n '2,11s/^# \{0,1\}//p' "${BASH_SOURCE[0]}"; }

# All in one function, read whole before it runs: --check takes minutes, and a checkout in
# the tree meanwhile would otherwise change the rest of this file under bash.
main() {
  out_dir=
  check=0
  while (($# > 0)); do
    case $1 in
      -o | --output)
        (($# >= 2)) || die "$1 needs a folder"
        out_dir=$2
        shift 2
        ;;
      --check)
        check=1
        shift
        ;;
      -h | --help)
        usage
        exit 0
        ;;
      *) die "unknown argument '$1' (see --help)" ;;
    esac
  done

  command -v git >/dev/null 2>&1 || die "git is not installed; the tarball is made from the git history"
  here=${BASH_SOURCE[0]%/*}
  [[ $here != "${BASH_SOURCE[0]}" ]] || here=.
  root=$(git -C "$here/.." rev-parse --show-toplevel 2>/dev/null) ||
    die "$(cd "$here/.." && pwd) is not a git checkout; run this in a clone of the repository"
  cd "$root"
  git rev-parse --verify -q HEAD >/dev/null || die "the repository has no commit yet"

  # Untracked files count even where the user's configuration hides them.
  dirty=$(git status --porcelain --untracked-files=normal --ignore-submodules=none)
  if [[ -n $dirty ]]; then
    echo "$dirty" | head -n 20 >&2
    die "the work tree has changes or untracked files (above); commit or remove them first"
  fi

  # The version and its notes as committed, which is what goes into the tarball.
  version=$(git show HEAD:CMakeLists.txt |
    sed -n 's/^[[:space:]]*project([[:space:]]*DRAVEK[[:space:]]\{1,\}VERSION[[:space:]]\{1,\}\([0-9][0-9.]*\).*/\1/p' |
    head -n 1)
  [[ -n $version ]] || die "no 'project(DRAVEK VERSION x.y.z' line in CMakeLists.txt"
  git cat-file -e HEAD:CHANGELOG.md 2>/dev/null || die "CHANGELOG.md is not committed"
  entry="## $version ("
  date=$(git show HEAD:CHANGELOG.md | awk -v entry="$entry" '
    index($0, entry) == 1 && $0 ~ /^## [0-9.]+ \([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]\)$/ {
      print substr($0, length(entry) + 1, 10); exit
    }')
  [[ -n $date ]] || die "CHANGELOG.md has no entry '## $version (YYYY-MM-DD)' for the version in CMakeLists.txt"
  [[ $(date -u -d "$date" +%F 2>/dev/null) == "$date" ]] || die "CHANGELOG.md: '$date' of $version is not a date"

  name=dravek-$version
  out_dir=${out_dir:-$root/build-release}
  mkdir -p "$out_dir"
  out_dir=$(cd "$out_dir" && pwd)
  tarball=$out_dir/$name.tar.gz
  epoch=$(git log -1 --format=%ct HEAD)

  # git archive already gives every member the commit's time and owner 0/root; the umask and
  # line endings are set here so that no user's configuration changes a byte.
  tmp=$(mktemp "$out_dir/.$name.XXXXXX")
  trap 'rm -f "$tmp"' EXIT
  git -c tar.umask=0022 -c core.autocrlf=false -c core.eol=lf \
    archive --format=tar --prefix="$name/" HEAD | gzip -9 -n >"$tmp"
  # gzip -n writes 0 as the header's time; the commit's time says when the source is from.
  mtime=$(printf '\\x%02x' $((epoch & 255)) $((epoch >> 8 & 255)) $((epoch >> 16 & 255)) \
    $((epoch >> 24 & 255)))
  printf '%b' "$mtime" | dd of="$tmp" bs=1 seek=4 count=4 conv=notrunc status=none
  chmod 644 "$tmp"
  mv -f "$tmp" "$tarball"
  trap - EXIT

  echo "$tarball"
  (cd "$out_dir" && sha256sum "$name.tar.gz")

  if ((check)); then
    scratch=$(mktemp -d "${TMPDIR:-/tmp}/dravek-release.XXXXXX")
    tar -xzf "$tarball" -C "$scratch"
    [[ ! -e $scratch/$name/.git ]] || die "the tarball holds .git"
    echo "== $name: configure, build and test in $scratch/$name, without git"
    # No repository above the scratch folder may stand in for the missing .git.
    if ! (
      unset GIT_DIR GIT_WORK_TREE
      export GIT_CEILING_DIRECTORIES=$scratch
      cd "$scratch/$name"
      scripts/test.sh
    ); then
      die "$name does not build or pass its tests unpacked; see $scratch/$name"
    fi
    rm -rf "$scratch"
    echo "== $name: builds and passes its tests unpacked"
  fi
}

main "$@"
exit
