#!/bin/sh
# A Webshots package (kind 1, plain, kind 0), a BIF of three thumbnails, a
# PSP, MIX and PSF file and a ".001" document with two TIFFs, each behind the
# byte that picks its reader.
set -eu
out=$1
cd "$out"
im=/usr/bin/convert
$im -size 16x12 xc:red -quality 80 a.jpg
$im -size 12x16 xc:blue -quality 80 b.jpg
$im -size 8x8 xc:green -type truecolor BMP3:c.bmp
$im -size 8x6 xc:red -compress none p.tif
python3 - <<'PY'
a = open('a.jpg', 'rb').read()
b = open('b.jpg', 'rb').read()
def scr(j, kind):
    key = 0xF2 if kind == 1 else 0xA4
    h = bytes((~(j[k] ^ j[100 + k] ^ key)) & 0xFF for k in range(100))
    return (b'WWBB1111' if kind == 1 else b'WWBB0000') + h + j[100:]
def put(name, reader, data):
    open(name, 'wb').write(bytes([reader]) + data)
put('set.wbc', 0, b'WBC ' + scr(a, 1) + b'x' + b + b'y' + scr(b, 0))
put('near.wbc', 0, b'WBC ' + b'WWBB1111' + b'\xff' * 60)
put('index.bif', 1, b'BIF\x89' + b'\0' * 60 + a + b + a)
put('pic.psp', 2, b'PSP ' + b + a)
put('pic.mix', 3, b'MIX ' + a)
put('pic.psf', 4, b'PSF BM' + b'\xee' * 16 + open('c.bmp', 'rb').read())
t = open('p.tif', 'rb').read()
put('fax.001', 5, b'\x01\x00smx:head\0' + t + b'\0\xff\xfe\x00\x1f' + b'\x11' * 20 + b'\0' + t)
PY
rm -f a.jpg b.jpg c.bmp p.tif
