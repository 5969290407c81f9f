#!/bin/sh
# scripts/floors.sh on a small tree whose climbing includes are known: each is
# found with its file, line and arrow; includes downwards, into platform/ or from
# the start-up file are not; --upto leaves out the floors above it.
set -eu
script=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/imaging/container" "$tree/imaging/processing" "$tree/imaging/io" "$tree/imaging/codecs/jxr"
printf '#include <vector>\n#include "imaging/container/ixdefs.h"\n  #  include "imaging/processing/ixproc.h"\n' \
  >"$tree/imaging/container/a.cpp"
printf '#include "platform/text.h"\n#include <imaging/codecs/png.h>\n' >"$tree/imaging/io/b.h"
printf '#include "imaging/codecs/jxr/jxrcodec.h"\n#include "imaging/io/imageio.h"\n' >"$tree/imaging/container/ixlibrary.cpp"
printf '#include "imaging/container/ixbitmap.h"\n#include "imaging/io/imageio.h"\n' >"$tree/imaging/codecs/jxr/c.cpp"
printf '// #include "imaging/io/imageio.h" is only mentioned here\n' >"$tree/imaging/processing/d.cpp"

fail=0
check() {  # expected status, expected output, arguments...
  want_rc=$1 want=$2
  shift 2
  rc=0
  got=$(sh "$script" "$@" "$tree" 2>/dev/null) || rc=$?
  if [ "$rc" != "$want_rc" ] || [ "$got" != "$want" ]; then
    printf 'floors.sh %s: status %s (want %s), output:\n%s\nwanted:\n%s\n' "$*" "$rc" "$want_rc" "$got" "$want"
    fail=1
  fi
}
both='imaging/container/a.cpp:3: container -> processing  "imaging/processing/ixproc.h"
imaging/io/b.h:2: io -> codecs  "imaging/codecs/png.h"'
check 1 "$both"
check 1 "$both" --upto codecs
check 1 'imaging/container/a.cpp:3: container -> processing  "imaging/processing/ixproc.h"' --upto io
check 0 '' --upto container
check 2 '' --upto attic
rm "$tree/imaging/container/a.cpp" "$tree/imaging/io/b.h"
check 0 ''
exit $fail
