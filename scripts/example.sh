#!/bin/sh
# The built-in example: installs what is missing, builds the engine and the
# utl/ wrappers beside it (nothing else), makes a small sample folder of images
# and a job for it, and converts it with the engine.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${TERVALON_BUILD_DIR:-$top/build}
"$top/scripts/install-deps.sh"
TERVALON_TARGETS="Dravik8 utl_folder" "$top/scripts/build.sh"
work="$build/example"
rm -rf "$work"
mkdir -p "$work/input" "$work/output" "$work/temp"
# A few generated pictures in the formats of the main road.
im=/usr/bin/convert
"$im" -size 320x200 gradient:navy-gold "$work/input/gradient.png"
"$im" -size 240x160 -seed 7 plasma:fractal "$work/input/plasma.jpg"
"$im" -size 200x200 pattern:checkerboard "$work/input/checker.bmp"
"$im" -size 160x120 xc:teal -fill white -draw 'circle 80,60 80,20' "$work/input/circle.tif"
# The file list and the job, as the front end writes them (UTF-16 LE with BOM):
# every sample to PNG in the output folder.
utf16() { printf '\377\376' > "$2"; printf '%s' "$1" | iconv -f UTF-8 -t UTF-16LE >> "$2"; }
list=""
for f in "$work"/input/*; do list="$list$f\r\n"; done
utf16 "$(printf "$list")" "$work/files.txt"
utf16 "$(printf '[Main]\r\nUse_file_list=%s\r\nDest_path=%s\r\nDest_ext=PNG\r\nTemp_folder=%s\r\n' \
  "$work/files.txt" "$work/output" "$work/temp")" "$work/job.cfg"
"$build/bin/Dravik8" 2 "$work/job.cfg" "$work/run.log"
echo "example: the run log ($work/run.log):"
iconv -f UTF-16LE -t UTF-8 "$work/run.log" | tr '#' '\n'
echo
echo "example: converted $work/input into $work/output:"
ls -l "$work/output"
