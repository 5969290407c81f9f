#!/bin/sh
# replay.sh REPLAYER NAME SOURCE_DIR WORK_DIR: makes the target's seed corpus (once)
# with fuzz/NAME.seeds.sh, then replays the seeds, the corpus a campaign kept in
# fuzz/corpus/NAME/ and tests/crashers/NAME/.
set -eu
replayer=$1 name=$2 src=$3 work=$4
seeds=$work/seeds/$name
# Seed generators built beside the replayers.
export TV_FUZZ_BIN="$(cd "$(dirname "$replayer")" && pwd)"
if [ -f "$src/fuzz/$name.seeds.sh" ] && [ ! -f "$seeds/.done" ]; then
  rm -rf "$seeds"; mkdir -p "$seeds"
  sh "$src/fuzz/$name.seeds.sh" "$seeds"
  touch "$seeds/.done"
fi
mkdir -p "$seeds"
exec "$replayer" "$seeds" "$src/fuzz/corpus/$name" "$src/tests/crashers/$name"
