#!/bin/sh
# An ETS slide with two tiles, a CBM archive, an EMF header with a negative
# origin, a FlashPix name, a wrapped PDF and a W2D sheet with a TIFF in it.
set -eu
out=$1
cd "$out"
python3 - <<'PY'
import struct, zlib
tiles = [(0, 0, 0, b'\xff\xd8tile0'), (1, 2, 1, b'\xff\xd8tile1')]
data = b''.join(t[3] for t in tiles)
table = 64 + len(data)
ets = b'SIS\0' + b'\0' * 28 + struct.pack('<qI', table, len(tiles))
ets = ets.ljust(64, b'\0') + data
off = 64
for c, r, lvl, d in tiles:
    ets += struct.pack('<iiiiiqii', 0, c, r, 0, lvl, off, len(d), 0)
    off += len(d)
open('slide.ets', 'wb').write(ets)
payload = b'payload ' * 40
open('arch.cbm', 'wb').write(b'H' * 13 + struct.pack('<i', len(payload)) + zlib.compress(payload))
open('neg.emf', 'wb').write(struct.pack('<IIiiii', 1, 108, -5, 10, 100, 100) + b' EMF' + b'\0' * 60)
open('pic.fpx', 'wb').write('Resolution 0000Resolution 0001'.encode('utf-16-le'))
open('wrap.bin', 'wb').write(b'MIME\r\n\r\n%PDF-1.4\n1 0 obj<<>>endobj\n')
open('hex.txt', 'w').write('0aFf7\nzz10\n')
PY
gm convert -size 8x8 xc:red page.tif
{ printf '(W2D V06.00)'; cat page.tif; } > sheet.w2d
rm -f page.tif
