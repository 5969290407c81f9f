#!/bin/sh
# Seeds from the test encoders (raw_fuzz_seeds, built beside the targets).
set -eu
"${TV_FUZZ_BIN:?}/raw_fuzz_seeds" x3f "$1"
