#!/bin/sh
# Run logs of four Dravik8 runs (four rows, a chain of six lines), each behind
# the target's three header bytes: rows, chain lines, piece length.
set -eu
out=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sh "$(dirname "$0")/project_files.sh" "$work"
for f in "$work"/run-*.log; do
  [ -f "$f" ] || continue
  { printf '\003\006\011'; cat "$f"; } > "$out/$(basename "$f")"
done
