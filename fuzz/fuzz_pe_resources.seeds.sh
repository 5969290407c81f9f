#!/bin/sh
# Libraries with icon and cursor groups, a bitmap and data under names and numbers,
# linked by the MinGW binutils as 64-bit and converted to 32-bit PE files.
set -eu
out=$1
cd "$out"
convert \( -size 8x4 xc:white -write pic.bmp +delete \) \( -size 16x16 xc:yellow -write pointer.ico +delete \) \
  -size 16x16 xc:red -size 8x8 xc:blue app.ico
# A cursor file is an icon file of type 2.
printf '\002' | dd of=pointer.ico bs=1 seek=2 conv=notrunc 2>/dev/null
printf 'seed data' > data.bin
cat > res.rc <<'RC'
1 ICON "app.ico"
MAINICON ICON "app.ico"
7 CURSOR "pointer.ico"
10 BITMAP "pic.bmp"
PICTURE RCDATA "data.bin"
5 MYTYPE "data.bin"
RC
x86_64-w64-mingw32-windres --preprocessor=cat res.rc -O coff -o res.o
x86_64-w64-mingw32-ld --dll -e 0 -o res64.dll res.o
x86_64-w64-mingw32-objcopy -O pei-i386 res64.dll res32.dll
rm -f pic.bmp pointer.ico app.ico data.bin res.rc res.o
