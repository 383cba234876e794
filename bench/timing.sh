# shellcheck shell=bash
# Shared by the comparison scripts: whole-process wall times and their summary. Source it
# after setting `repeat`.

# Wall times of $repeat runs of a command, in microseconds, one a line.
times_us() {
  for ((i = 0; i < repeat; i++)); do
    local start end
    # Read without starting a process, which would be timed as well.
    start=${EPOCHREALTIME/[.,]/}
    "$@" >/dev/null
    end=${EPOCHREALTIME/[.,]/}
    echo $((end - start))
  done
}

# Wall and CPU (user + system) times of one run of a command (a program or a shell
# function), in microseconds: "WALL CPU". Call it as $(once_us ...): the subshell's
# children's times start from zero, so they are the command's alone. TIMES_FILE names a
# scratch file (`times` must write there, not to a pipe, which would run it in a subshell).
once_us() {
  local start end
  start=${EPOCHREALTIME/[.,]/}
  "$@" >/dev/null
  end=${EPOCHREALTIME/[.,]/}
  times >"$TIMES_FILE"
  local line
  { read -r line; read -r line; } <"$TIMES_FILE"
  # "0m0.012s 0m0.004s": the children's user and system time.
  [[ $line =~ ^([0-9]+)m([0-9]+)[.,]([0-9]{3})s\ ([0-9]+)m([0-9]+)[.,]([0-9]{3})s$ ]] ||
    { echo "once_us: cannot read times: $line" >&2; return 1; }
  local r=("${BASH_REMATCH[@]}")
  local cpu_ms=$(( (10#${r[1]} * 60 + 10#${r[2]}) * 1000 + 10#${r[3]} + (10#${r[4]} * 60 + 10#${r[5]}) * 1000 + 10#${r[6]} ))
  echo "$((end - start)) $((cpu_ms * 1000))"
}

# "median ms (fastest ms)" of the times in a file.
summary() {
  sort -n "$1" | awk '{ t[NR] = $1 } END {
    m = NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
    printf "%.1f %.1f\n", m / 1000, t[1] / 1000 }'
}
