#!/bin/sh
# Stored parameter blocks of the current version, made by the tests' builder.
set -eu
out=$1
"${TV_FUZZ_BIN:?}/param_stream_seeds" "$out"
