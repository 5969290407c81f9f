#!/bin/sh
# Pattern collections: raw and PackBits channels, RGB and grey, a pattern
# that is not square and one of size 0.
set -eu
out=$1
/usr/bin/python3 - "$out" <<'PY'
import struct, sys
out = sys.argv[1]
def channel(side, data, packed):
    c = bytes(12) + struct.pack('>iiiiHB', 0, 0, side, side, 8, 1 if packed else 0)
    if not packed:
        return c + data
    table, code = b'', b''
    for y in range(side):
        row = b'\x80' + bytes([side - 1]) + data[y * side:(y + 1) * side]
        table += struct.pack('>H', len(row))
        code += row
    return c + table + code
def pattern(mode, w, h, planes, packed):
    body = struct.pack('>iiiiI', 0, 0, h, w, len(planes)) + b''.join(channel(w, p, packed) for p in planes)
    return (struct.pack('>IIHHI', 1, mode, h, w, 1) + b'\0A' + bytes(37) + struct.pack('>II', 3, len(body)) + body)
def plane(side, seed):
    return bytes((i * seed + 3) % 251 for i in range(side * side))
def collection(*patterns):
    return b'8BPT' + struct.pack('>HI', 1, len(patterns)) + b''.join(patterns)
open(f'{out}/rgb-raw', 'wb').write(collection(pattern(3, 8, 8, [plane(8, 3), plane(8, 5), plane(8, 7)], False)))
open(f'{out}/rgb-packed', 'wb').write(collection(pattern(3, 8, 8, [plane(8, 3), plane(8, 5), plane(8, 7)], True)))
open(f'{out}/grey-packed', 'wb').write(collection(pattern(1, 16, 16, [plane(16, 9)], True)))
open(f'{out}/skipped', 'wb').write(collection(pattern(3, 8, 4, [plane(8, 1)], False), pattern(3, 0, 0, [], False),
                                              pattern(1, 4, 4, [plane(4, 2)], False)))
PY
