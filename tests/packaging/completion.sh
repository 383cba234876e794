#!/usr/bin/env bash
# Usage: completion.sh COMPLETION_FILE — what Tab offers at points of a dravek-cli line.
source "$(dirname "$0")/lib.sh"
completion=$1
[[ -f /usr/share/bash-completion/bash_completion ]] || { echo "SKIP: bash-completion is not installed"; exit 77; }
set +eu # bash-completion's own code is not written for either
source /usr/share/bash-completion/bash_completion
source "$completion"

cd "$scratch"
touch drawing.dvk picture.png notes.txt
offers() {
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="${COMP_WORDS[*]}"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _dravek_cli dravek-cli "${COMP_WORDS[-1]}" "${COMP_WORDS[-2]}"
  printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//'
}
status=0
check() {
  local expected=$1
  shift
  local actual
  actual=$(offers "$@")
  if [[ $actual == "$expected" ]]; then
    echo "ok: [$*] -> $actual"
  else
    echo "FAIL: [$*] -> '$actual', not '$expected'" >&2
    status=1
  fi
}
check "dump new render resave svg thumbnail" dravek-cli ""
check "thumbnail" dravek-cli th
check "--help --version" dravek-cli --
check "--size -s" dravek-cli thumbnail -
check "--scroll --select --size" dravek-cli render --s
check "drawing.dvk" dravek-cli thumbnail -s 128 ""
check "picture.png" dravek-cli thumbnail -s 128 drawing.dvk ""
check "drawing.dvk" dravek-cli dump ""
check "" dravek-cli render drawing.dvk out.png --size ""
exit $status
