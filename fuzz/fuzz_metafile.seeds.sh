#!/bin/sh
# Small WMF and EMF drawings: shapes, text, lines and objects.
set -eu
out=$1
python3 - "$out" <<'PY'
import struct, sys
out = sys.argv[1]

def wmf(records, box=(0, 0, 400, 300), placeable=True):
    body = b"".join(struct.pack("<IH", 3 + len(w), fn) + struct.pack("<%dh" % len(w), *w) for fn, w in records)
    body += struct.pack("<IH", 3, 0)
    head = struct.pack("<HHHIHIH", 1, 9, 0x300, 9 + len(body) // 2, 4, 16, 0)
    pre = struct.pack("<IH4hHIH", 0x9AC6CDD7, 0, *box, 96, 0, 0) if placeable else b""
    return pre + head + body

shapes = [(0x020B, [0, 0]), (0x020C, [300, 400]), (0x02FA, [0, 3, 0, 0x00FF, 0]), (0x02FC, [0, 0x7F00, 0x0010, 0]),
          (0x012D, [0]), (0x012D, [1]), (0x041B, [200, 300, 20, 10]), (0x0418, [150, 150, 50, 50]),
          (0x0324, [3, 10, 10, 100, 10, 50, 90]), (0x0325, [3, 0, 0, 40, 40, 80, 0]),
          (0x0538, [2, 3, 3, 0, 0, 9, 0, 9, 9, 20, 20, 30, 20, 30, 30]), (0x0214, [5, 5]), (0x0213, [290, 390]),
          (0x061C, [20, 20, 100, 200, 10, 120]), (0x041F, [0x00FF, 0, 7, 7]), (0x001E, []), (0x0127, [-1]),
          (0x01F0, [0])]
text = [(0x02FB, [-24, 0, 0, 0, 700, 0x0101, 0, 0, 0x4144, 0x4942]), (0x012D, [0]), (0x0209, [0x00FF, 0]),
        (0x0521, [5, 0x6548, 0x6C6C, 0x006F, 30, 20]), (0x0A32, [60, 20, 2, 0, 0x4B4F])]
open(out + "/shapes.wmf", "wb").write(wmf(shapes))
open(out + "/text.wmf", "wb").write(wmf(text))
open(out + "/plain.wmf", "wb").write(wmf(shapes[:8], placeable=False))

def emf(records):
    body = b"".join(struct.pack("<II", t, 8 + 4 * len(v)) + struct.pack("<%di" % len(v), *v) for t, v in records)
    body += struct.pack("<IIIII", 14, 20, 0, 16, 20)
    head = struct.pack("<II4i4iIIIIHHIIIii ii IIIii", 1, 108, 0, 0, 399, 299, 0, 0, 10584, 7938, 0x464D4520,
                       0x10000, 108 + len(body), len(records) + 2, 3, 0, 0, 0, 0, 1024, 768, 271, 203, 0, 0, 0,
                       270933, 203200)
    return head + body

open(out + "/shapes.emf", "wb").write(emf([(39, [1, 0, 0xFF0000, 0]), (37, [1]), (43, [50, 40, 250, 200]),
                                          (42, [10, 10, 100, 60]), (27, [5, 5]), (54, [300, 250])]))
PY
