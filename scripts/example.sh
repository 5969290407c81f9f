#!/bin/sh
# The built-in example: installs what is missing, builds, makes a small sample
# folder of images and a job for it, and converts it with the engine.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${TERVALON_BUILD_DIR:-$top/build}
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh"
work="$build/example"
rm -rf "$work"
mkdir -p "$work/input" "$work/output" "$work/temp"
# A few generated pictures in the formats of the main road.
convert -size 320x200 gradient:navy-gold "$work/input/gradient.png"
convert -size 240x160 plasma:fractal -seed 7 "$work/input/plasma.jpg"
convert -size 200x200 pattern:checkerboard "$work/input/checker.bmp"
# The job: every file of the input folder to PNG in the output folder.
printf '\377\376' > "$work/job.cfg"
printf '[Main]\r\nSource_folder=%s\r\nDest_folder=%s\r\nDest_ext=PNG\r\nTemp_folder=%s\r\n' \
  "$work/input" "$work/output" "$work/temp" | iconv -f UTF-8 -t UTF-16LE >> "$work/job.cfg"
"$build/bin/Dravik8" 2 "$work/job.cfg" "$work/run.log"
echo "example: converted $work/input into $work/output"
ls -l "$work/output"
[ -f "$work/run.log" ] && iconv -f UTF-16LE -t UTF-8 "$work/run.log" || true
