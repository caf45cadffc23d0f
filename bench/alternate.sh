#!/usr/bin/env bash
# Runs one benchmark of two builds in turn on one core, for a machine too noisy for figures
# of one run: round after round, the old build then the new, and prints the median of each
# and the median of the per-round ratios new / old.
#   bench/alternate.sh OLD_BINARY NEW_BINARY FILTER [ROUNDS [CORE]]
# e.g. bench/alternate.sh ../old/build/release/bin/bench_convnet build/release/bin/bench_convnet \
#        'BM_SetRegion/./1' 30 7
set -euo pipefail
if [ $# -lt 3 ]; then
  sed -n '2,7p' "$0" >&2
  exit 2
fi
old=$1 new=$2 filter=$3 rounds=${4:-16} core=${5:-0}
for b in "$old" "$new"; do
  [ -x "$b" ] || { echo "alternate.sh: $b is not an executable" >&2; exit 2; }
done
out=$(mktemp)
trap 'rm -f "$out"' EXIT
for ((r = 1; r <= rounds; ++r)); do
  for which in old new; do
    b=$old; [ $which = new ] && b=$new
    taskset -c "$core" "$b" --benchmark_filter="$filter" --benchmark_min_time=0.3 \
      --benchmark_format=json 2>/dev/null | /usr/bin/python3 -c '
import json, sys
for x in json.load(sys.stdin)["benchmarks"]:
    print(sys.argv[1], sys.argv[2], x["name"], x["real_time"], x["time_unit"])' "$r" "$which" >> "$out"
  done
done
/usr/bin/python3 - "$out" <<'PY'
import statistics, sys
t = {}
for line in open(sys.argv[1]):
    r, which, name, value, unit = line.split()
    t[(name, which, r)] = (float(value), unit)
for name in sorted({k[0] for k in t}):
    rounds = sorted({k[2] for k in t if k[0] == name})
    old = [t[(name, "old", r)][0] for r in rounds if (name, "old", r) in t and (name, "new", r) in t]
    new = [t[(name, "new", r)][0] for r in rounds if (name, "old", r) in t and (name, "new", r) in t]
    unit = t[(name, "old", rounds[0])][1]
    ratios = [n / o for o, n in zip(old, new)]
    print(f"{name}: old {statistics.median(old):.2f} {unit}, new {statistics.median(new):.2f} {unit}, "
          f"new/old {statistics.median(ratios):.3f} (median of {len(ratios)} rounds; new faster in "
          f"{sum(x < 1 for x in ratios)})")
PY
