#!/bin/sh
# RAW forms of small images: every kind of row, a palette, an alpha channel,
# byte-aligned rows and the empty image.
set -eu
out=$1
byte() { printf "\\$(printf %03o "$1")"; }
le32() { byte $(($1 & 255)); byte $((($1 >> 8) & 255)); byte $((($1 >> 16) & 255)); byte $((($1 >> 24) & 255)); }
# Deterministic filler bytes.
fill() { head -c "$1" /dev/zero | tr '\000' "${2:-\\155}"; }
# raw FILE PALETTE WIDTH HEIGHT FORMAT ALIGN ROWBYTES ALPHAROWBYTES (0: no alpha)
raw() {
  {
    printf TIXBITMAPRAW; le32 0; le32 "$2"; fill $(($2 * 3)) '\252'
    le32 "$3"; le32 "$4"; byte "$5"; byte 1; le32 256
    fill 8 '\000'; fill 8 '\000'  # black and white values 0.0
    le32 0; le32 0; le32 0; le32 0; byte 0; le32 0; le32 "$6"
    fill "$7"
    if [ "$8" -gt 0 ]; then byte 1; fill "$8" '\377'; byte 1; else byte 0; fi
  } > "$out/$1"
}
raw rgb24-3x2.raw 0 3 2 5 32 24 0
raw palette-4x3.raw 256 4 3 2 32 12 0
raw rgba-2x2-alpha.raw 0 2 2 10 32 16 8
raw gray1-9x2-align8.raw 0 9 2 1 8 4 0
raw rgb48-2x1.raw 0 2 1 8 32 12 0
raw float-3x3-alpha.raw 0 3 3 6 32 36 12
raw empty.raw 0 0 0 0 32 0 0
