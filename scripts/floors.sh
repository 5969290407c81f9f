#!/bin/sh
# Lists every #include inside imaging/ that climbs its floors. The floors, from
# the bottom: container, processing, io, codecs; each may include only itself,
# the floors below it, platform/ and outside libraries. The library's start-up
# file (ixlibrary.cpp, wherever it lives) wires them all and counts as the top.
#
#   sh scripts/floors.sh [--upto FLOOR] [SOURCE_DIR]
#
# --upto FLOOR checks only the floors up to FLOOR: includes of a higher floor
# are not listed (e.g. --upto io leaves out every include of codecs/).
# Prints one line per climbing include (file:line: from -> to  "include") and
# exits with 1 if there is any, 0 if there is none, 2 on a wrong argument.
set -eu

floors="container processing io codecs"
upto=codecs
top=
while [ $# -gt 0 ]; do
  case $1 in
    --upto)
      [ $# -ge 2 ] || { echo "floors.sh: --upto needs a floor ($floors)" >&2; exit 2; }
      upto=$2; shift 2 ;;
    --upto=*) upto=${1#--upto=}; shift ;;
    -h|--help) sed -n '2,12s/^# \{0,1\}//p' "$0"; exit 0 ;;
    -*) echo "floors.sh: unknown option $1" >&2; exit 2 ;;
    *) top=$1; shift ;;
  esac
done
case " $floors " in
  *" $upto "*) ;;
  *) echo "floors.sh: unknown floor '$upto' (floors: $floors)" >&2; exit 2 ;;
esac
[ -n "$top" ] || top=$(cd "$(dirname "$0")/.." && pwd)
[ -d "$top/imaging" ] || { echo "floors.sh: no imaging/ folder under $top" >&2; exit 2; }

cd "$top"
# One grep over the tree, one awk over its lines (sorted, so that runs compare): fast enough to run on every
# test run. Both quoted and angled includes of imaging/ count.
grep -rnE --include='*.cpp' --include='*.h' --include='*.inc' --include='*.c' \
  '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]imaging/' imaging |
sort -t: -k1,1 -k2,2n |
awk -v floors="$floors" -v upto="$upto" '
  BEGIN {
    n = split(floors, name, " ")
    for (i = 1; i <= n; i++) level[name[i]] = i
    limit = level[upto]
    found = 0
  }
  {
    # file:line:text (file names under imaging/ hold no colon)
    file = $0; sub(/:.*/, "", file)
    rest = substr($0, length(file) + 2)
    line = rest; sub(/:.*/, "", line)
    text = substr(rest, length(line) + 2)
    inc = text
    sub(/^[^"<]*["<]/, "", inc); sub(/[">].*$/, "", inc)
    split(file, fp, "/"); split(inc, ip, "/")
    from = fp[2]; to = ip[2]
    if (!(from in level) || !(to in level)) next
    # The start-up file sits above every floor.
    base = file; sub(/.*\//, "", base)
    if (base == "ixlibrary.cpp") next
    if (level[to] > limit) next
    if (level[to] > level[from]) {
      printf "%s:%s: %s -> %s  \"%s\"\n", file, line, from, to, inc
      found++
    }
  }
  END {
    if (found) printf "%d include(s) climb the floors\n", found | "cat 1>&2"
    exit found > 0 ? 1 : 0
  }'
