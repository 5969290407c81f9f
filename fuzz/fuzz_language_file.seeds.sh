#!/bin/sh
# The language file of the Dravik8 runs, and the settings files, whose format
# it shares.
set -eu
out=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sh "$(dirname "$0")/project_files.sh" "$work"
cp "$work/English.lng" "$work/job-PNG.cfg" "$out/"
