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

# "median ms (fastest ms)" of the times in a file.
summary() {
  sort -n "$1" | awk '{ t[NR] = $1 } END {
    m = NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
    printf "%.1f %.1f\n", m / 1000, t[1] / 1000 }'
}
