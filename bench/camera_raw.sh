#!/bin/sh
# Camera RAW speed: a 24-megapixel Leaf-style file (6000 x 4000 16-bit sensor
# words in TIFF form, from a photo-like picture) converted to JPEG by Dravik8,
# beside a 24-megapixel JPEG of the same picture converted to JPEG in the same
# run of this script (the median of three runs each); then the library's full and half-size decodes (raw_bench).
# Goals: RAW -> JPEG at most 2 x JPEG -> JPEG, half size at most 0.35 x full,
# peak memory at most 8 bytes a pixel + the output + 10 %.
#
#   sh bench/camera_raw.sh [build/bin] [bench build/bin with raw_bench]
# Environment: BENCH_DIR (kept files and outputs).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${1:-$here/../build/bin}" && pwd)
benchbin=${2:-$here/../build-bench/bin}
work=${BENCH_DIR:-${TMPDIR:-/tmp}/tv_bench_camera_raw}
mkdir -p "$work"
. "$here/batch_lib.sh"
[ -x "$bin/Dravik8" ] || { echo "missing: $bin/Dravik8" >&2; exit 1; }

# ---- the files, made once ---------------------------------------------------
if [ ! -f "$work/leaf.raw" ] || [ ! -f "$work/photo.jpg" ]; then
  echo "making the 24-megapixel files in $work ..."
  convert -seed 7 -size 1500x1000 plasma:fractal -blur 0x3 -resize '6000x4000!' -attenuate 0.35 +noise Gaussian \
    "$work/base.png"
  convert "$work/base.png" -quality 92 "$work/photo.jpg"
  convert "$work/base.png" -colorspace gray -depth 16 -endian MSB "gray:$work/sensor.bin"
  python3 - "$work" <<'PY'
import struct, sys
w = sys.argv[1]
# A big-endian TIFF whose tile offset names the maker; the sensor follows the directory.
entries = [(256, 4, 1, 6000), (257, 4, 1, 4000), (262, 3, 1, 32803), (324, 4, 1, 8 + 2 + 12 * 4 + 4)]
ifd = struct.pack(">H", len(entries))
for tag, typ, count, v in entries:
    ifd += struct.pack(">HHIHH", tag, typ, count, v, 0) if typ == 3 else struct.pack(">HHII", tag, typ, count, v)
ifd += struct.pack(">I", 0)
with open(w + "/leaf.raw", "wb") as f, open(w + "/sensor.bin", "rb") as s:
    f.write(b"MM" + struct.pack(">HI", 42, 8) + ifd)
    while True:
        b = s.read(1 << 20)
        if not b:
            break
        f.write(b)
PY
  rm -f "$work/sensor.bin" "$work/base.png"
fi

# ---- Dravik8, one file a run ------------------------------------------------
run_one() {  # run_one SOURCE: prints "seconds peak_MiB cpu_seconds" (cpu: user + system)
  out=$work/out
  rm -rf "$out" "$work/temp"
  mkdir -p "$out"
  printf '%s\r\n' "$1" > "$work/list.txt"
  utf16 "$work/list.txt"
  printf '[Main]\r\nTemp_folder=%s/temp\r\nUse_file_list=%s/list.txt\r\nDest_ext=JPG\r\nDest_path=%s\r\n[JPG]\r\nQuality=85\r\n' \
    "$work" "$work" "$out" > "$work/job.cfg"
  utf16 "$work/job.cfg"
  # The engine's own messages stay out of the figures.
  # CPU time as well: on a shared machine the wall time follows the other load.
  r=$(measure sh -c '/usr/bin/time -f "%U %S" -o "$0" "$1" 1 "$2" "$3" >/dev/null 2>&1' "$work/cpu.txt" \
    "$bin/Dravik8" "$work/job.cfg" "$work/run.log")
  [ "$(find "$out" -type f | wc -l)" -eq 1 ] || echo "  (no output for $1; see $work/run.log)" >&2
  echo "$r $(awk '{printf "%.3f", $1 + $2}' "$work/cpu.txt")"
}
# Three runs of each: the median wall time, the largest peak and the median CPU time.
median3() {  # median3 SOURCE
  for k in 1 2 3; do run_one "$1"; done | sort -n |
    awk '{t[NR] = $1; c[NR] = $3; if ($2 > m) m = $2}
      END {lo = c[1]; hi = c[1]; for (i = 2; i <= 3; ++i) {if (c[i] < lo) lo = c[i]; if (c[i] > hi) hi = c[i]}
           print t[2], m, c[1] + c[2] + c[3] - lo - hi}'
}
jpeg=$(median3 "$work/photo.jpg")
raw=$(median3 "$work/leaf.raw")
echo "Dravik8, 24 MP to JPEG quality 85 (wall seconds, peak MiB, CPU seconds):"
echo "  JPEG -> JPEG  $jpeg"
echo "  RAW  -> JPEG  $raw"
echo "$jpeg $raw" | awk '{printf "  RAW / JPEG time: wall %.2f, cpu %.2f (goal <= 2)\n", $4 / $1, $6 / $3;
  limit = 24e6 * (8 + 3) * 1.1 / 1048576; printf "  RAW peak %.0f MiB, goal <= %.0f MiB (8 B/px + output + 10 %%)\n", $5, limit}'

if [ -x "$benchbin/raw_bench" ]; then
  echo "library decode (median of 3), one thread:"
  "$benchbin/raw_bench" "$work/leaf.raw" 3 | sed 's/^/  /'
  echo "library decode (median of 3), with the engine's lent cores ($(nproc)):"
  "$benchbin/raw_bench" "$work/leaf.raw" 3 "$(nproc)" | sed 's/^/  /'
else
  echo "(no $benchbin/raw_bench: configure a build with -DTERVALON_BUILD_BENCH=ON for the half-size figures)"
fi
