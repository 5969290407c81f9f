#!/bin/sh
# JPEG files with and without APP0, EXIF, IPTC and restart markers.
set -eu
out=$1
im=/usr/bin/convert
$im -size 21x13 gradient:red-blue -quality 80 "$out/plain.jpg"
$im -size 21x13 gradient:red-blue -define jpeg:restart-interval=1 "$out/restart.jpg"
cp "$out/plain.jpg" "$out/meta.jpg"
exiftool -q -overwrite_original -Make=Seed -IPTC:Keywords=seed -Comment=seed "$out/meta.jpg" || true
$im -size 21x13 gradient:red-blue -strip "$out/stripped.jpg"
printf 'tail' >> "$out/stripped.jpg"
