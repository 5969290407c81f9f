#!/bin/sh
# Stroke chaining and SVG drawing on a plotter file of 200,000 segments (one
# instruction a line; 20,000 paths cut into single strokes, shuffled, a third
# of them drawn backwards, so that chaining has to find every join), each
# beside hp2xx rewriting the same file as HP-GL, in one run. Prints seconds of
# the best of three runs of each and the ratio to hp2xx, by the clock and by
# processor time (user and system: steadier on a busy machine); the goal is
# each ratio at most 1.0.
#
#   sh bench/plotter_paths.sh [build-bench/bin]
# The bench programs build with -DTERVALON_BUILD_BENCH=ON.
# Environment: BENCH_DIR (kept inputs and outputs).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
bin=${1:-$here/../build-bench/bin}
bin=$(cd "$bin" && pwd)
work=${BENCH_DIR:-${TMPDIR:-/tmp}/tv_bench_plotter_paths}
for tool in hp2xx python3 bc; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
[ -x "$bin/plotter_bench" ] || { echo "missing: $bin/plotter_bench" >&2; exit 1; }

mkdir -p "$work"
cd "$work"
if [ ! -f strokes.plt ]; then
  echo "making strokes.plt in $work ..."
  python3 - <<'PY'
import random
random.seed(11)
strokes = []
for _ in range(20000):
    x, y = random.randrange(0, 40000), random.randrange(0, 30000)
    for _ in range(10):
        nx, ny = x + random.randrange(-400, 401), y + random.randrange(-400, 401)
        strokes.append((x, y, nx, ny) if random.random() < 0.67 else (nx, ny, x, y))
        x, y = nx, ny
random.shuffle(strokes)
lines = ["IN;", "SP1;"]
for x1, y1, x2, y2 in strokes:
    lines += ["PU%d,%d;" % (x1, y1), "PD%d,%d;" % (x2, y2)]
lines += ["PU;", "SP0;"]
open("strokes.plt", "w", newline="\r\n").write("\n".join(lines) + "\n")
PY
fi

now() { date +%s.%N; }
hp2xx_once() {
  t0=$(now)
  /usr/bin/time -f '%U %S' -o hp2xx.cpu hp2xx -q -m hpgl -f hp2xx.hpgl strokes.plt >/dev/null 2>&1 || true
  t1=$(now)
  set -- $(tail -n 1 hp2xx.cpu)
  echo "$t1 - $t0" | bc
  echo "$1 + $2" | bc
}
# min A B: the smaller of two times.
min() { if [ -z "$1" ] || [ "$(echo "$2 < $1" | bc)" = 1 ]; then echo "$2"; else echo "$1"; fi; }

[ -x /usr/bin/time ] || { echo "missing: /usr/bin/time" >&2; exit 1; }
hp=; hpc=; opt=; optc=; svg=; svgc=
for run in 1 2 3; do
  set -- $(hp2xx_once)
  hp=$(min "$hp" "$1"); hpc=$(min "$hpc" "$2")
  set -- $("$bin/plotter_bench" optimize strokes.plt chained.plt)
  opt=$(min "$opt" "$2"); optc=$(min "$optc" "$3")
  set -- $("$bin/plotter_bench" svg strokes.plt strokes.svg)
  svg=$(min "$svg" "$2"); svgc=$(min "$svgc" "$3")
done
[ -s hp2xx.hpgl ] || { echo "hp2xx wrote nothing" >&2; exit 1; }
pu=$(grep -c '^PU' chained.plt || true)
ratio() { echo "$1 / $2" | bc -l; }
printf '                      clock     cpu   ratio clock  cpu\n'
printf 'hp2xx -m hpgl        %6.3f s %6.3f s\n' "$hp" "$hpc"
printf 'plt_optimize         %6.3f s %6.3f s   %5.2f %5.2f  (%s pen-ups left of 200000)\n' \
  "$opt" "$optc" "$(ratio "$opt" "$hp")" "$(ratio "$optc" "$hpc")" "$pu"
printf 'convert_plt2svg      %6.3f s %6.3f s   %5.2f %5.2f\n' \
  "$svg" "$svgc" "$(ratio "$svg" "$hp")" "$(ratio "$svgc" "$hpc")"
