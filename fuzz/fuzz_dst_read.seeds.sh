#!/bin/sh
# Small DST designs: stitches, jumps and colour changes under a 512-byte header.
set -eu
out=$1
python3 - "$out" <<'PY'
import sys
out = sys.argv[1]
def header(px, mx, py, my):
    h = "LA:seed\r+X:%5d\r-X:%5d\r+Y:%5d\r-Y:%5d\r" % (px, mx, py, my)
    return h.ljust(512).encode()
recs = bytes([0x01, 0x00, 0x03, 0x00, 0x04, 0x03, 0x00, 0x00, 0xC3, 0x22, 0x11, 0x83, 0x05, 0x00, 0x03])
for zoom, name in ((100, "plain"), (200, "double")):
    with open("%s/%s.dst" % (out, name), "wb") as f:
        f.write(bytes([zoom - 10]) + header(20, 20, 10, 10) + recs * 4 + b"\x00\x00\xF3")
PY
