#!/bin/sh
# A DXF header with extents and the R12 version, entities with padded codes,
# and PDF first lines.
set -eu
out=$1
cd "$out"
printf '  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1009\n  9\n$EXTMAX\n 10\n200\n 20\n100\n  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n  8\n10\n 10\n0\n 20\n0,5\n 11\n200\n 21\n100\n  0\nENDSEC\n  0\nEOF\n' > plan.dxf
printf '%%PDF-1.7\n%%\342\343\n' > v17.pdf
printf '%%pdf-1.5\r\n' > v15.pdf
