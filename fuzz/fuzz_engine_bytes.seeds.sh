#!/bin/sh
# An ETS slide with two tiles, a CBM archive, an EMF header with a negative
# origin, a wrapped PDF and an embedded OLE file, hexadecimal lines, a W2D
# sheet with a TIFF in it and a FlashPix name, each behind the byte that picks
# its reader.
set -eu
out=$1
cd "$out"
python3 - <<'PY'
import struct, zlib
def put(name, reader, data):
    open(name, 'wb').write(bytes([reader]) + data)
tiles = [(0, 0, 0, b'\xff\xd8tile0'), (1, 2, 1, b'\xff\xd8tile1')]
data = b''.join(t[3] for t in tiles)
table = 64 + len(data)
ets = b'SIS\0' + b'\0' * 28 + struct.pack('<qI', table, len(tiles))
ets = ets.ljust(64, b'\0') + data
off = 64
for c, r, lvl, d in tiles:
    ets += struct.pack('<iiiiiqii', 0, c, r, 0, lvl, off, len(d), 0)
    off += len(d)
put('slide.ets', 0, ets)
payload = b'payload ' * 40
put('arch.cbm', 1, b'H' * 13 + struct.pack('<i', len(payload)) + zlib.compress(payload))
put('neg.emf', 2, struct.pack('<IIiiii', 1, 108, -5, 10, 100, 100) + b' EMF' + b'\0' * 60)
put('pic.fpx', 7, 'Resolution 0000Resolution 0001'.encode('utf-16-le'))
put('wrap.bin', 3, b'MIME\r\n\r\n%PDF-1.4\n1 0 obj<<>>endobj\n')
put('ole.bin', 4, b'MIME\r\n\r\n\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1' + b'\0' * 504)
put('hex.txt', 5, b'0aFf7\nzz10\n')
PY
gm convert -size 8x8 xc:red page.tif
{ printf '\006(W2D V06.00)'; cat page.tif; } > sheet.w2d
rm -f page.tif
