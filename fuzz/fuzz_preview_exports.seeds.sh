#!/bin/sh
# Pages Dravik8 wrote (TIFF, PNG, JPEG, BMP), each behind the target's four
# header bytes (preview width and height, page and export, scale and
# extension): as they are for get_info with save_page and for
# resize_and_set_bmp, with three lines of an action chain after "\n#!" for the
# two edits.
set -eu
out=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sh "$(dirname "$0")/project_files.sh" "$work"
i=0
for ext in tif png jpg bmp; do
  for f in "$work"/out-*."$ext"; do
    [ -f "$f" ] || continue
    for e in 0 1; do
      { printf "\\042\\032\\$(printf '%03o' $((e * 4 + 1)))\\$(printf '%03o' $((i * 4)))"; cat "$f"; } \
        > "$out/e$e-$(basename "$f")"
    done
    for e in 2 3; do
      { printf "\\042\\032\\$(printf '%03o' $((e * 4 + 1)))\\$(printf '%03o' $((i * 4 + 1)))"; cat "$f"
        # The target takes three action lines: the chain's first three for one
        # export, its last three for the other.
        if [ $e = 2 ]; then lines='2,4p'; else lines='4,$p'; fi
        printf '\n#!'; iconv -f UTF-16 -t UTF-8 "$work/chain.act" | tr -d '\r' | sed -n "$lines"; } > "$out/chain$e-$(basename "$f")"
    done
  done
  i=$((i + 1))
done
