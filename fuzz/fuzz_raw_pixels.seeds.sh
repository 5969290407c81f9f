#!/bin/sh
# Scanner files (both attribute orders, a cut last sample, two data blocks)
# and ARGB files of a few sizes.
set -eu
out=$1
/usr/bin/python3 - "$out" <<'PY'
import struct, sys
out = sys.argv[1]
def scn(w, h, data, width_first=True):
    size = f'pix width="{w}" height="{h}"' if width_first else f'pix height="{h}" width="{w}"'
    return f'<scan><{size}/>ImageData\r\n\r\n'.encode() + data
open(f'{out}/scn-3x2', 'wb').write(scn(3, 2, b'\x30\x0a' * 6))
open(f'{out}/scn-height-first', 'wb').write(scn(4, 2, bytes(range(16)), False))
open(f'{out}/scn-cut', 'wb').write(scn(2, 2, b'\x30\x0a' * 3 + b'\x30'))
open(f'{out}/scn-twice', 'wb').write(scn(2, 1, b'\x01\x02\x03\x04') + b'ImageData\r\n\r\n\x05\x06\x07\x08')
def argb(w, h):
    return bytes(32) + struct.pack('<HHH', w, 0, h) + bytes(10) + bytes((i * 7) & 255 for i in range(4 * w * h))
open(f'{out}/argb-5x3', 'wb').write(argb(5, 3))
open(f'{out}/argb-1x1', 'wb').write(argb(1, 1))
PY
