#!/bin/sh
# The test command: installs what is missing, builds, runs every test.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${TERVALON_BUILD_DIR:-$top/build}
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh"
cd "$build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "${TERVALON_JOBS:-$(nproc)}" --timeout 600
