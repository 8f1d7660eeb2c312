#!/usr/bin/env bash
# Runs every benchmark program built under <build>/bench at each number of
# documents, then shows how each figure moved from the first number to the last.
#   bench/run-all.sh [<build folder>] [<documents>...]    (100000 1000000 unless told)
# The catalogue of each number is made once (make_catalogue) and every benchmark
# works on a copy of it. A figure is a line of five fields parted by " | "
# (bench/support/BenchReport.h); the other lines a benchmark prints are shown as
# they come. A benchmark that fails (or a catalogue that cannot be made) is
# reported and the others still run; the summary names every failure.
set -uo pipefail
build=${1:-build}
if [ $# -gt 0 ]; then shift; fi
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(100000 1000000)

work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

failed=()
declare -A catalogue_ok seconds
for size in "${sizes[@]}"; do
  seconds[$size]=0
  start=$SECONDS
  if "$build/bench/make_catalogue" "$work/catalogue-$size" "$size"; then
    catalogue_ok[$size]=1
  else
    failed+=("make_catalogue at $size")
  fi
  seconds[$size]=$((SECONDS - start))
done

# The figures of one benchmark, one row each: its value at every size, how the
# value moved from the first size to the last (last / first), its target and
# whether it was met at each size. The name comes last, where its width does
# not matter.
movement() {
  local name=$1
  shift
  awk -v sizes="${sizes[*]}" -v name="$name" '
    function trim(s) { gsub(/^ +| +$/, "", s); return s }
    BEGIN { FS = " [|] " }
    FNR == 1 { file++ }
    NF == 5 {
      what = trim($1)
      if (!(what in seen)) { seen[what] = 1; order[++count] = what }
      figure = trim($3); sub(/^[a-z]+ /, "", figure)
      value[what, file] = figure
      target[what] = trim($4); sub(/^target /, "", target[what])
      met[what] = met[what] (met[what] == "" ? "" : ", ") trim($5)
    }
    END {
      n = split(sizes, size, " ")
      line = ""
      for (i = 1; i <= n; i++) line = line sprintf("%16s ", size[i])
      printf "%s%8s  %-16s %-12s %s\n", line, "change", "target", "met", name
      for (k = 1; k <= count; k++) {
        what = order[k]
        line = ""
        for (i = 1; i <= n; i++) line = line sprintf("%16s ", ((what, i) in value) ? value[what, i] : "-")
        first = value[what, 1]; last = value[what, n]
        change = (first + 0 != 0 && last != "") ? sprintf("x%.2f", last / first) : "-"
        printf "%s%8s  %-16s %-12s %s\n", line, change, target[what], met[what], what
      }
    }' "$@"
}

: >"$work/summary"
for b in $(find "$build/bench" -maxdepth 2 -type f -name 'bench_*' -perm -u+x | sort); do
  name=$(basename "$b")
  outputs=()
  broke=()
  for size in "${sizes[@]}"; do
    : >"$work/$name.$size"
    outputs+=("$work/$name.$size")
    if [ -z "${catalogue_ok[$size]:-}" ]; then
      broke+=("$size (no catalogue)")
      continue
    fi
    echo "== $name, $size documents"
    start=$SECONDS
    "$b" "$size" --catalogue "$work/catalogue-$size" | tee "$work/$name.$size"
    status=${PIPESTATUS[0]}
    seconds[$size]=$((seconds[$size] + SECONDS - start))
    if [ "$status" -ne 0 ]; then
      echo "!! $name at $size documents failed (exit status $status)"
      broke+=("$size (exit status $status)")
      failed+=("$name at $size")
    fi
  done
  echo "-- $name: how its figures moved from ${sizes[0]} to ${sizes[-1]} documents"
  movement "$name" "${outputs[@]}" | tee -a "$work/summary"
  if [ ${#broke[@]} -gt 0 ]; then
    where=$(printf '%s, ' "${broke[@]}")
    printf 'FAILED at %s: %s\n' "${where%, }" "$name" | tee -a "$work/summary"
  fi
  echo
done

echo "== every figure, from ${sizes[0]} to ${sizes[-1]} documents"
cat "$work/summary"
for size in "${sizes[@]}"; do
  echo "time at $size documents: ${seconds[$size]} s"
done
if [ ${#failed[@]} -gt 0 ]; then
  printf 'failed: %s\n' "${failed[@]}"
  exit 1
fi
echo "every benchmark ran to the end"
