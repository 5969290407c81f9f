#!/bin/sh
# Settings files: the job files of four Dravik8 runs (UTF-16 LE with a
# byte-order mark, as the front end writes them), the language file, and the
# job as UTF-8 with and without a mark.
set -eu
out=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sh "$(dirname "$0")/project_files.sh" "$work"
cp "$work"/job-*.cfg "$work/English.lng" "$out/"
iconv -f UTF-16 -t UTF-8 "$work/job-PNG.cfg" > "$out/job-utf8.cfg"
{ printf '\357\273\277'; cat "$out/job-utf8.cfg"; } > "$out/job-utf8-mark.cfg"
