#!/bin/sh
# CRW heaps: text and value records, a nested heap and two embedded JPEGs.
set -eu
out=$1
/usr/bin/convert -size 16x12 gradient:red-blue -quality 80 "$out/big.jpg"
/usr/bin/convert -size 8x6 gradient:green-yellow -quality 80 "$out/small.jpg"
python3 - "$out" <<'PY'
import struct, sys
out = sys.argv[1]
big = open(out + "/big.jpg", "rb").read()
small = open(out + "/small.jpg", "rb").read()
def heap(records):
    body, table = bytearray(), []
    for tag, data in records:
        table.append((tag, len(data), len(body))); body += data + bytes(len(data) % 2)
    at = len(body)
    body += struct.pack("<H", len(table)) + b"".join(struct.pack("<HII", *r) for r in table)
    return bytes(body + struct.pack("<I", at))
inner = heap([(0x0805, b"a description\0"), (0x080B, b"firmware 1\0"), (0x1810, struct.pack("<II", 640, 480)),
              (0x2008, small)])
root = heap([(0x080A, b"Canon\0Canon PowerShot 600\0"), (0x102A, bytes(range(10))), (0x102D, bytes(6)),
             (0x300A, inner), (0x2007, big), (0x5817, bytes(8))])
open(out + "/two-jpegs.crw", "wb").write(b"II" + struct.pack("<I", 26) + b"HEAPCCDR" + bytes(12) + root)
PY
rm -f "$out/big.jpg" "$out/small.jpg"
