#!/bin/sh
# Plotter repairs on a 500,000-line HP-GL file (one instruction a line: pen
# moves, arcs, and one path in ten drawn again): the arc repair and the
# duplicate removal, each beside hp2xx rewriting the same file as HP-GL, in
# one run. Prints seconds of each and the ratio to hp2xx; the goal is each
# ratio at most 1.0.
#
#   sh bench/plotter.sh [build-bench/bin]
# The bench programs build with -DTERVALON_BUILD_BENCH=ON.
# Environment: BENCH_DIR (kept inputs and outputs).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
bin=${1:-$here/../build-bench/bin}
bin=$(cd "$bin" && pwd)
work=${BENCH_DIR:-${TMPDIR:-/tmp}/tv_bench_plotter}
for tool in hp2xx python3; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
[ -x "$bin/plotter_bench" ] || { echo "missing: $bin/plotter_bench" >&2; exit 1; }

mkdir -p "$work"
cd "$work"
if [ ! -f big.plt ]; then
  echo "making big.plt in $work ..."
  python3 - <<'PY'
import random
random.seed(7)
lines = ["IN;", "SP1;"]
paths = []
while len(lines) < 500000:
    if paths and random.random() < 0.1:
        path = random.choice(paths)          # drawn again
    else:
        x, y = random.randrange(0, 40000), random.randrange(0, 30000)
        path = ["PU%d,%d;" % (x, y)]
        for _ in range(random.randrange(2, 8)):
            x += random.randrange(-400, 400)
            y += random.randrange(-400, 400)
            path.append("PD%d,%d;" % (x, y))
        if random.random() < 0.3:
            path.append("AA%d,%d,%d;" % (x + 200, y, random.choice((45, 90, -60, 180))))
        paths.append(path)
    lines.extend(path)
lines.append("SP0;")
open("big.plt", "w", newline="\r\n").write("\n".join(lines[:500000]) + "\n")
PY
fi

now() { date +%s.%N; }
t0=$(now)
hp2xx -q -m hpgl -f hp2xx.hpgl big.plt >/dev/null 2>&1 || true
t1=$(now)
hp=$(echo "$t1 - $t0" | bc)
[ -s hp2xx.hpgl ] || { echo "hp2xx wrote nothing" >&2; exit 1; }

set -- $("$bin/plotter_bench" arcs big.plt arcs.plt)
arcs=$2
set -- $("$bin/plotter_bench" duplicates big.plt dedup.plt)
dup=$2
printf 'hp2xx -m hpgl        %8.3f s\n' "$hp"
printf 'plt_fix_aa           %8.3f s  ratio %.2f\n' "$arcs" "$(echo "$arcs / $hp" | bc -l)"
printf 'plt_remove_dublicated %7.3f s  ratio %.2f\n' "$dup" "$(echo "$dup / $hp" | bc -l)"
