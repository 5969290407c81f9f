#!/bin/sh
# Hostile strip tables: TIFFs of one small page whose strips all name one block
# of half the file (old-style JPEG strips behind a header of that size, and
# planar RGB strips), made at 64 KB, 256 KB, 512 KB and 1 MB. Each is read by the
# TIFF reader's replayer (the fuzz target built with the normal compiler, every
# pass of it) and by ImageMagick's convert to PNG; reading time must grow with
# the file, not with its square.
#
#   sh bench/tiff_strip_budget.sh [build/bin]
# Environment: BENCH_DIR (the files; default a new temporary folder).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
bin=${1:-$top/build/bin}
bin=$(cd "$bin" && pwd)
replay=$bin/replay_fuzz_tiff_read
im=/usr/bin/convert
[ -x "$replay" ] || { echo "missing: $replay (cmake --build build --target replay_fuzz_tiff_read)" >&2; exit 1; }
[ -x "$im" ] || { echo "missing: $im" >&2; exit 1; }
if [ -n "${BENCH_DIR:-}" ]; then
  work=$BENCH_DIR
  mkdir -p "$work"
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi

python3 - "$work" <<'EOF'
import struct, sys
out = sys.argv[1]

def tiff(name, size, planar):
    block = size // 2          # every strip names this block
    strips = size // 16        # offsets and counts fill the other half
    data = bytearray(block)
    if not planar:
        data[0:2] = b'\xff\xd8'  # a header that opens like a JPEG stream
    offsets = struct.pack('<%dI' % strips, *([8] * strips))
    counts = struct.pack('<%dI' % strips, *([block] * strips))
    at_off = 8 + block
    at_cnt = at_off + len(offsets)
    ifd = at_cnt + len(counts)
    ntags = 10 if planar else 12
    bps = ifd + 2 + 12 * ntags + 4  # the three sample depths follow the directory
    tags = [(256, 4, 1, 1),
            (257, 4, 1, strips // 3 if planar else strips),
            (258, 3, 3, bps),
            (259, 3, 1, 1 if planar else 6),
            (262, 3, 1, 2 if planar else 6),
            (273, 4, strips, at_off),
            (277, 3, 1, 3),
            (278, 4, 1, 1),
            (279, 4, strips, at_cnt),
            (284, 3, 1, 2 if planar else 1)]
    if not planar:
        tags += [(513, 4, 1, 8), (514, 4, 1, block)]
    body = struct.pack('<H', len(tags))
    for tag, typ, count, value in tags:
        body += struct.pack('<HHII', tag, typ, count, value)
    body += struct.pack('<I', 0)
    body += struct.pack('<3H', 8, 8, 8)
    with open('%s/%s' % (out, name), 'wb') as f:
        f.write(b'II*\0' + struct.pack('<I', ifd) + bytes(data) + offsets + counts + body)

for kb in (64, 256, 512, 1024):
    tiff('oldjpeg-%dk.tif' % kb, kb * 1024, False)
    tiff('planar-%dk.tif' % kb, kb * 1024, True)
EOF

seconds() { # command...: wall seconds of the command
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || true
  end=$(date +%s.%N)
  echo "$start $end" | awk '{printf "%.3f", $2 - $1}'
}

printf '%-20s %10s %14s\n' file "replay s" "convert s"
for kind in oldjpeg planar; do
  for kb in 64 256 512 1024; do
    f=$work/$kind-${kb}k.tif
    printf '%-20s %10s %14s\n' "$kind-${kb}k.tif" "$(seconds "$replay" "$f")" "$(seconds "$im" "$f" "$work/out.png")"
  done
done
rm -f "$work"/out*.png
