#!/bin/sh
# Annotation blocks: lines, a freehand line, boxes, a text note, an image
# reference, in both layouts of the named blocks.
set -eu
out=$1
python3 - "$out" <<'PY'
import struct, sys
out = sys.argv[1]

def named(t, name, data, old=False):
    return struct.pack("<II8sI", t, 12, name.encode(), len(data)) + (b"\0" * 4 if old else b"") + data

def mark(t, bounds, height=0):
    a = bytearray(164)
    struct.pack_into("<I4i", a, 0, t, *bounds)
    struct.pack_into("<4B", a, 20, 0, 0, 255, 0)
    struct.pack_into("<I", a, 36, 3)
    struct.pack_into("<i", a, 48, height)
    a[68:73] = b"Arial"
    return struct.pack("<II", 5, 164) + bytes(a)

def block(old=False):
    b = struct.pack("<II", 0, 0 if old else 1)
    b += named(2, "OiGroup", b"[Untitled]\0", old)
    b += mark(3, (0, 0, 50, 50)) + named(6, "OiAnoDat", struct.pack("<II4i", 2, 2, 0, 0, 50, 50), old)
    b += mark(4, (5, 5, 40, 40)) + named(6, "OiAnoDat", struct.pack("<II10i", 5, 5, *range(10)), old)
    b += mark(6, (1, 1, 9, 9)) + mark(5, (2, 2, 20, 20))
    b += mark(10, (0, 0, 80, 20), 12) + named(6, "OiAnText", struct.pack("<4I", 0, 1000, 7500, 4) + b"Note\0", old)
    b += mark(2, (0, 0, 10, 10)) + named(6, "OiFilNam", b"/x/ref.tif\0", old)
    b += named(6, "OiIndex", b"3\0", old)
    return b

open(out + "/marks.bin", "wb").write(block())
open(out + "/old.bin", "wb").write(block(True))
PY
