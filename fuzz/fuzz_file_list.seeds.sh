#!/bin/sh
# File lists: the list of the Dravik8 runs as the front end writes it (UTF-16 LE
# with a byte-order mark), the same in UTF-8 with and without a mark and in
# UTF-16 BE, and lists holding a lone surrogate and an odd byte count.
set -eu
out=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sh "$(dirname "$0")/project_files.sh" "$work"
cp "$work/list.txt" "$out/list-utf16.txt"
iconv -f UTF-16 -t UTF-8 "$work/list.txt" > "$out/list-utf8.txt"
{ printf '\357\273\277'; cat "$out/list-utf8.txt"; } > "$out/list-utf8-mark.txt"
{ printf '\376\377'; iconv -f UTF-8 -t UTF-16BE "$out/list-utf8.txt"; } > "$out/list-utf16be.txt"
{ cat "$work/list.txt"; printf '\000\330a\000\r\000\n\000'; } > "$out/list-lone-surrogate.txt"
{ cat "$work/list.txt"; printf 'x'; } > "$out/list-odd.txt"
