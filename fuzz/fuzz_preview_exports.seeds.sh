#!/bin/sh
# Pages Dravik8 wrote (TIFF, PNG, JPEG, BMP), each behind the target's four
# header bytes (preview width and height, page, scale and extension), some
# with an action chain after "\n#!".
set -eu
out=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sh "$(dirname "$0")/project_files.sh" "$work"
i=0
for ext in tif png jpg bmp; do
  for f in "$work"/out-*."$ext"; do
    [ -f "$f" ] || continue
    { printf "\\042\\032\\001\\$(printf '%03o' $((i * 4)))"; cat "$f"; } > "$out/$(basename "$f")"
    { printf "\\042\\032\\001\\$(printf '%03o' $((i * 4 + 1)))"; cat "$f"; printf '\n#!'
      iconv -f UTF-16 -t UTF-8 "$work/chain.act" | tr -d '\r'; } > "$out/chain-$(basename "$f")"
  done
  i=$((i + 1))
done
