#!/bin/sh
# Layers files of one and two layers: plain and zlib-compressed images, a named
# layer with user data, a version-2 file.
set -eu
out=$1
/usr/bin/python3 - "$out" <<'PY'
import struct, sys, zlib

def raw(w, h, fmt=5, bits=24, alpha=False):
    row = ((w * bits + 31) // 32) * 4
    b = b"TIXBITMAPRAW" + struct.pack("<iiiiBBiddiiiiBii", 0, 0, w, h, fmt, 0, 0, 0.0, 1.0, 0, 0, 0, 0, 0, 0, 32)
    b += bytes((x * 37) & 255 for x in range(row * h))
    b += b"\x01" + bytes(((w * 8 + 31) // 32) * 4 * h) + b"\x00" if alpha else b"\x00"
    return b

def block(version, name=b"", user=b"", posx=0):
    b = struct.pack("<BBi", 1, 1, 255)
    if version >= 7: b += struct.pack("<d", 1.0)
    b += struct.pack("<iiBBBdB", posx, 0, 0, 0, 0, 2.0, 0)
    if version >= 3: b += b"\x01"
    b += struct.pack("<Bii", 0, 0, 0)
    if version >= 3: b += struct.pack("<BBi", 0, 0, len(name)) + name + struct.pack("<i", len(user)) + user + b"\x00"
    if version >= 4: b += b"\x01"
    if version >= 6: b += b"\x00"
    return b

def layers(version, fmt, images, names):
    head = b"IMAGINGLAYERS" + struct.pack("<iii", version, fmt, len(images))
    blocks = [block(version, n, b"ud" if n else b"", 3 * i) for i, n in enumerate(names)]
    at = len(head) + sum(len(b) + 8 for b in blocks)
    out, data = head, b""
    for b, img in zip(blocks, images):
        payload = zlib.compress(img) if fmt == -1 else img
        out += b + struct.pack("<q", at + len(data))
        data += struct.pack("<i", len(payload)) + payload
    return out + data

d = sys.argv[1]
open(d + "/one-plain.lyr", "wb").write(layers(7, -2, [raw(3, 2)], [b""]))
open(d + "/two-zlib.lyr", "wb").write(layers(7, -1, [raw(4, 3), raw(2, 2, alpha=True)], [b"", b"top"]))
open(d + "/gray-v2.lyr", "wb").write(layers(2, -2, [raw(5, 1, fmt=3, bits=8)], [b""]))
PY
