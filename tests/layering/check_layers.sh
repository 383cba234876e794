#!/usr/bin/env bash
# Usage: check_layers.sh SOURCE_DIR BUILD_DIR 'LAYER:USES...'...
# (KEEP=1 leaves its scratch folder in place, for a look at what the compiler printed.)
# Fails when a file of a layer includes one of a layer it may not use, a project file that
# belongs to no layer, or a Qt Widgets header while its layer has no Qt Widgets.
#
# Each LAYER is a top folder of SOURCE_DIR; USES lists, separated by spaces, every layer it
# may use besides its own (and Qt6::Widgets where it may use that). CMake passes them from
# DRAVEK_LAYERS, the one list of the layers.
#
# The includes are not read as text: the compiler resolves them. Every source of a layer in
# BUILD_DIR/compile_commands.json, and every header of a layer on its own, is preprocessed
# with its own command and -H, which prints each header opened and the depth it was opened
# at; the files are then told apart by their real paths, however the include was written.
# Each header is also preprocessed alone because -H shows a header only where it is first
# opened: in a source that has opened it already, the include of it is silent.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
if (($# < 3)); then
  echo "usage: check_layers.sh SOURCE_DIR BUILD_DIR 'LAYER:USES...'..." >&2
  exit 2
fi
root=$(realpath -e "$1")
build=$(realpath -e "$2")
shift 2
entries=("$@")
db=$build/compile_commands.json
[[ -f $db ]] || { echo "check_layers.sh: no $db (CMAKE_EXPORT_COMPILE_COMMANDS)" >&2; exit 2; }

declare -A uses=()
layers=()
for entry in "${entries[@]}"; do
  layer=${entry%%:*}
  [[ $entry == *:* && -n $layer && -d $root/$layer ]] ||
    { echo "check_layers.sh: '$entry' is not LAYER:USES with LAYER a folder of $root" >&2; exit 2; }
  uses[$layer]=" ${entry#*:} "
  layers+=("$layer")
done

work=$(mktemp -d)
trap '[[ -n ${KEEP:-} ]] || rm -rf "$work"' EXIT
cmake -DDB="$db" -DOUT="$work/entries" -P "$here/CompileCommands.cmake"

# The layer of a path below the sources, or nothing.
layer_of() {
  local rel=${1#"$root"/}
  [[ $rel != "$1" && $1 != "$build"/* ]] || return 0
  local top=${rel%%/*}
  [[ -n ${uses[$top]+x} ]] && echo "$top"
  return 0
}

# Preprocesses job N: its output is the file's path, then "depth<TAB>path" per header.
run_job() {
  local n=$1 dir file lent command
  IFS=$'\t' read -r dir file lent command <<<"${jobs[$n]}"
  local -a words args=()
  eval "words=($command)"
  local skip=0 w
  for w in "${words[@]}"; do
    if ((skip)); then skip=0; continue; fi
    case $w in
      -o | -MF | -MT | -MQ) skip=1 ;;
      -c | -MD | -MMD) ;;
      "$lent") ;;
      *) args+=("$w") ;;
    esac
  done
  # Warnings are not this check's business; an include that does not resolve is.
  args+=(-w -E -H -o /dev/null)
  local status=0
  if [[ $file == "$lent" ]]; then
    (cd "$dir" && "${args[@]}" "$file") 2>"$work/$n.stderr" || status=$?
  else
    printf '#include "%s"\n' "$file" |
      (cd "$dir" && "${args[@]}" -x c++ -) 2>"$work/$n.stderr" || status=$?
  fi
  if ((status != 0)); then
    {
      echo "cannot preprocess ${file#"$root"/}:"
      grep -v '^\.' "$work/$n.stderr"
    } >"$work/$n.failed"
    return
  fi
  {
    printf '%s\n' "$file"
    awk -v dir="$dir" '/^\.+ / {
      n = index($0, " "); p = substr($0, n + 1)
      if (p !~ /^\//) p = dir "/" p
      print (n - 1) "\t" p
    }' "$work/$n.stderr"
  } >"$work/$n.tree"
}

# Runs jobs FIRST to the last, as many at a time as there are processors.
run_jobs() {
  local n running=0
  for ((n = $1; n < ${#jobs[@]}; n++)); do
    run_job "$n" &
    if ((++running >= $(nproc))); then
      wait -n || true
      ((running--)) || true
    fi
  done
  wait
  if compgen -G "$work/*.failed" >/dev/null; then
    cat "$work"/*.failed >&2
    exit 1
  fi
}

# The real path of every name the compiler printed, as "name<TAB>real path".
real_paths() {
  cat "$work"/*.tree | awk -F'\t' 'NF == 1 { print; next } { print $2 }' | sort -u >"$work/names"
  xargs -d '\n' realpath -m -- <"$work/names" >"$work/real"
  paste "$work/names" "$work/real" >"$work/paths"
}

# First every source of the tree, with its own command (those of tests/ and bench/ too,
# which are not checked themselves but may be the only ones to open a header).
declare -A seen=() checked=()
jobs=()
while IFS=$'\t' read -r dir file command; do
  real=$file
  [[ $real == /* ]] || real=$dir/$real
  real=$(realpath -m "$real")
  [[ $real == "$root"/* && $real != "$build"/* && -z ${seen[$real]+x} ]] || continue
  seen[$real]=1
  jobs+=("$dir"$'\t'"$file"$'\t'"$file"$'\t'"$command")
  layer=$(layer_of "$real")
  [[ -z $layer ]] || checked[$layer]=1
done <"$work/entries"
sources=${#jobs[@]}
run_jobs 0
real_paths

# Then every header of a layer alone, through a one-line source on stdin, with the command
# of the first source that opened it (whose include paths are known to find it and what it
# includes); a header that no source opens borrows the command of a source of its layer, or
# of a layer that uses it.
declare -A lender=()
while IFS=$'\t' read -r header n; do
  lender[$header]=$n
done < <(for ((n = 0; n < sources; n++)); do
  awk -F'\t' -v n="$n" 'NF == 2 { print $2 "\t" n }' "$work/$n.tree"
done | awk -F'\t' 'FILENAME == ARGV[1] { real[$1] = $2; next }
  !((real[$1]) in done) { done[real[$1]] = 1; print real[$1] "\t" $2 }' "$work/paths" -)
declare -A fallback=()
for ((n = 0; n < sources; n++)); do
  IFS=$'\t' read -r dir file _ <<<"${jobs[$n]}"
  layer=$(layer_of "$(realpath -m "$file")")
  [[ -z $layer || -n ${fallback[$layer]+x} ]] || fallback[$layer]=$n
done
for layer in "${layers[@]}"; do
  for user in "${layers[@]}"; do
    if [[ -z ${fallback[$layer]+x} && -n ${fallback[$user]+x} && ${uses[$user]} == *" $layer "* ]]
    then
      fallback[$layer]=${fallback[$user]}
    fi
  done
done
for layer in "${layers[@]}"; do
  while IFS= read -r header; do
    n=${lender[$header]:-${fallback[$layer]:-}}
    if [[ -z $n ]]; then
      echo "check_layers.sh: nothing in $db compiles ${header#"$root"/} or its layer" >&2
      exit 2
    fi
    IFS=$'\t' read -r dir lent _ command <<<"${jobs[$n]}"
    jobs+=("$dir"$'\t'"$header"$'\t'"$lent"$'\t'"$command")
    checked[$layer]=1
  done < <(find "$root/$layer" -name '*.h' -exec realpath -m -- {} + | sort)
done
for layer in "${layers[@]}"; do
  [[ -n ${checked[$layer]:-} ]] ||
    { echo "check_layers.sh: nothing of $layer/ is in $db" >&2; exit 2; }
done
run_jobs "$sources"

real_paths

for layer in "${layers[@]}"; do
  echo "$layer${uses[$layer]}"
done >"$work/layers"

status=0
awk -F'\t' -v root="$root" -v build="$build" -v work="$work" '
  FILENAME == ARGV[1] { real[$1] = $2; next }
  FILENAME == ARGV[2] {
    split($0, w, " ")
    layer[w[1]] = 1
    for (i = 2; i in w; i++) may[w[1] "," w[i]] = 1
    next
  }
  function layer_of(p,   rel) {
    if (index(p, build "/") == 1 || index(p, root "/") != 1) return ""
    rel = substr(p, length(root) + 2)
    return substr(rel, 1, index(rel, "/") - 1)
  }
  function where(p) { return index(p, root "/") == 1 ? substr(p, length(root) + 2) : p }
  function check(from, to,   a, b) {
    a = layer_of(from)
    if (!(a in layer)) return
    if (index(to, build "/") == 1) return
    if (index(to, root "/") == 1) {
      b = layer_of(to)
      if (b == a) return
      if (!(b in layer))
        print where(from) " includes " where(to) ", which belongs to no layer"
      else if (!((a "," b) in may))
        print where(from) " includes " where(to) ": " a "/ may not use " b "/"
    } else if (to ~ /\/QtWidgets\// && !((a ",Qt6::Widgets") in may)) {
      print where(from) " includes " to ": " a "/ may not use Qt Widgets"
    }
  }
  FNR == 1 { stack[0] = real[$1]; owner[0] = stack[0]; next }
  {
    d = $1; p = real[$2]; stack[d] = p
    # A Qt Widgets header reached through another system header is charged to the
    # nearest file of ours above it.
    check(layer_of(stack[d - 1]) != "" ? stack[d - 1] : owner[d - 1], p)
    owner[d] = layer_of(p) != "" ? p : owner[d - 1]
    edges++
  }
  END { print edges + 0 > (work "/edges") }
' "$work/paths" "$work/layers" "$work"/*.tree | sort -u >"$work/wrong"

echo "$sources sources and $((${#jobs[@]} - sources)) headers preprocessed, $(<"$work/edges")" \
  "includes followed; layers ${layers[*]}"
if [[ -s $work/wrong ]]; then
  cat "$work/wrong" >&2
  status=1
fi
exit $status
