#!/usr/bin/env bash
# Runs every benchmark program built under <build>/bench at each number of
# documents, then shows how each figure moved from the first number to the last.
#   bench/run-all.sh [<build folder>] [<documents>...]    (100000 1000000 unless told)
# The catalogue of each number is made once (make_catalogue) and every benchmark
# works on a copy of it. A figure is a line of five fields parted by " | "
# (bench/support/BenchReport.h); the other lines a benchmark prints are shown as
# they come.
set -euo pipefail
build=${1:-build}
if [ $# -gt 0 ]; then shift; fi
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(100000 1000000)

work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

for size in "${sizes[@]}"; do
  "$build/bench/make_catalogue" "$work/catalogue-$size" "$size"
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
      for (i = 1; i <= n; i++) line = line sprintf("%10s ", size[i])
      printf "%s%8s  %-16s %-12s %s\n", line, "change", "target", "met", name
      for (k = 1; k <= count; k++) {
        what = order[k]
        line = ""
        for (i = 1; i <= n; i++) line = line sprintf("%10s ", ((what, i) in value) ? value[what, i] : "-")
        first = value[what, 1]; last = value[what, n]
        change = (first + 0 != 0 && last != "") ? sprintf("x%.2f", last / first) : "-"
        printf "%s%8s  %-16s %-12s %s\n", line, change, target[what], met[what], what
      }
    }' "$@"
}

failed=()
: >"$work/summary"
for b in $(find "$build/bench" -maxdepth 2 -type f -name 'bench_*' -perm -u+x | sort); do
  name=$(basename "$b")
  outputs=()
  for size in "${sizes[@]}"; do
    echo "== $name, $size documents"
    if ! "$b" "$size" --catalogue "$work/catalogue-$size" | tee "$work/$name.$size"; then
      failed+=("$name at $size")
    fi
    outputs+=("$work/$name.$size")
  done
  echo "-- $name: how its figures moved from ${sizes[0]} to ${sizes[-1]} documents"
  movement "$name" "${outputs[@]}" | tee -a "$work/summary"
  echo
done

echo "== every figure, from ${sizes[0]} to ${sizes[-1]} documents"
cat "$work/summary"
if [ ${#failed[@]} -gt 0 ]; then
  printf 'failed: %s\n' "${failed[@]}" >&2
  exit 1
fi
