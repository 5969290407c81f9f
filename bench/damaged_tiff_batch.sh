#!/bin/sh
# Damaged-file speed: a batch of small damaged TIFFs (a fuzz corpus of the TIFF
# reader, or, without one, files made from its seeds with bytes flipped, cut and
# tag values changed) converted to PNG by Dravik8 in one run with all its
# workers, and by ImageMagick's convert once per file, one process per core.
# (mogrify over slices is no peer here: it stops a slice at its first unreadable
# file.) Prints files per second, how many PNGs each wrote, and the ratio.
#
#   sh bench/damaged_tiff_batch.sh [build/bin]
# Environment: BENCH_FILES (1000), BENCH_CORPUS (a folder of inputs; default the
# fuzz corpus in build-fuzz/corpus/fuzz_tiff_read when it exists), BENCH_DIR
# (batch and outputs), BENCH_JOBS (logical processors).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
bin=${1:-$top/build/bin}
bin=$(cd "$bin" && pwd)
n=${BENCH_FILES:-1000}
work=${BENCH_DIR:-${TMPDIR:-/tmp}/tv_bench_damaged_tiff}
jobs=${BENCH_JOBS:-$(nproc)}
corpus=${BENCH_CORPUS:-$top/build-fuzz/corpus/fuzz_tiff_read}
im=/usr/bin/convert
src=$work/src

for tool in "$im" python3 taskset; do
  [ -x "$tool" ] || command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
[ -x "$bin/Dravik8" ] || { echo "missing: $bin/Dravik8" >&2; exit 1; }

# ---- the batch -------------------------------------------------------------
rm -rf "$src"
mkdir -p "$src"
if [ -d "$corpus" ] && [ "$(find "$corpus" -type f | wc -l)" -gt 0 ]; then
  echo "batch: $n files of $corpus"
  find "$corpus" -type f | sort | head -n "$n" | {
    i=0
    while IFS= read -r f; do
      cp "$f" "$(printf '%s/d%04d.tif' "$src" "$i")"
      i=$((i + 1))
    done
  }
else
  echo "batch: $n files damaged from the reader's seeds"
  seeds=$work/seeds
  mkdir -p "$seeds"
  [ -f "$seeds/.done" ] || { sh "$top/fuzz/fuzz_tiff_read.seeds.sh" "$seeds" && touch "$seeds/.done"; }
  python3 - "$seeds" "$src" "$n" <<'EOF'
import os, random, struct, sys
seeds, out, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
files = sorted(os.path.join(seeds, f) for f in os.listdir(seeds) if f.endswith('.tif'))
rng = random.Random(37)
for i in range(n):
    d = bytearray(open(files[i % len(files)], 'rb').read())
    kind = rng.randrange(4)
    if kind == 0:  # bytes flipped
        for _ in range(rng.randrange(1, 9)):
            d[rng.randrange(len(d))] = rng.randrange(256)
    elif kind == 1:  # cut short
        d = d[:rng.randrange(8, len(d))]
    else:  # a directory value (size, count, offset) changed to a hostile one
        le = d[:2] == b'II'
        e = '<' if le else '>'
        ifd = struct.unpack(e + 'I', d[4:8])[0]
        if ifd + 2 <= len(d):
            count = struct.unpack(e + 'H', d[ifd:ifd + 2])[0]
            k = rng.randrange(max(count, 1))
            at = ifd + 2 + 12 * k + 8
            if at + 4 <= len(d):
                d[at:at + 4] = struct.pack(e + 'I', rng.choice([0, 1, 0xFFFF, 65000, 0x7FFFFFFF, rng.randrange(1 << 32)]))
    open(os.path.join(out, 'd%04d.tif' % i), 'wb').write(bytes(d))
EOF
fi
n=$(find "$src" -type f | wc -l)

# ---- measuring -------------------------------------------------------------
seconds() { # command...: wall seconds of the command
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || true
  end=$(date +%s.%N)
  echo "$start $end" | awk '{printf "%.3f\n", $2 - $1}'
}

utf16() { iconv -f UTF-8 -t UTF-16 "$1" > "$1.u16" && mv "$1.u16" "$1"; }

dravik() {
  out=$work/out_dravik
  rm -rf "$out" "$work/temp"
  mkdir -p "$out"
  find "$src" -type f | sort | awk '{printf "%s\r\n", $0}' > "$work/list.txt"
  utf16 "$work/list.txt"
  {
    printf '[Main]\r\nTemp_folder=%s/temp\r\nUse_file_list=%s/list.txt\r\nDest_ext=PNG\r\n' "$work" "$work"
    # Priority 4: every logical processor the process may use, at its own
    # priority; taskset below gives it as many as convert gets processes.
    printf 'Cpu_priority=4\r\nDest_path=%s\r\n' "$out"
  } > "$work/job.cfg"
  utf16 "$work/job.cfg"
  seconds taskset -c "0-$((jobs - 1))" "$bin/Dravik8" 1 "$work/job.cfg" "$work/run.log"
}

convert_each() {
  out=$work/out_convert; rm -rf "$out"; mkdir -p "$out"
  MAGICK_THREAD_LIMIT=1 seconds sh -c '
    find "$1" -type f | sort | xargs -P "$2" -I{} sh -c '\''"$1" "$2" "$3/$(basename "$2" .tif).png"'\'' sh "$3" {} "$4"' \
    sh "$src" "$jobs" "$im" "$out"
}

sec_dravik=$(dravik)
sec_convert=$(convert_each)

echo "Damaged TIFF -> PNG ($n files, $jobs processes/workers)"
printf '  %-22s %9s %9s %8s\n' tool files/s pngs ratio
for t in dravik convert; do
  eval "s=\$sec_$t"
  made=$(find "$work/out_$t" -type f -name '*.png' | wc -l)
  fps=$(echo "$n $s" | awk '{printf "%.1f", $1 / $2}')
  ratio=$(echo "$sec_dravik $s" | awk '{printf "%.2fx", $2 / $1}')
  case $t in
    dravik) name="Dravik8" ;;
    *) name="convert (per file)" ;;
  esac
  printf '  %-22s %9s %9s %8s\n' "$name" "$fps" "$made" "$ratio"
done
echo "  ratio: the tool's time over Dravik8's (above 1: Dravik8 is faster)"
