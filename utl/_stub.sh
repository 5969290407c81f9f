#!/bin/sh
# The one stand-in for a tool this platform has no counterpart for, and for the
# cases a real wrapper cannot cover. The engine judges a tool run by the file it
# expects, so one clear line and no output make the file fail cleanly.
# Usage: _stub.sh NAME WHAT
printf 'utl/%s: no counterpart on this platform (%s)\n' "$1" "$2" >&2
exit 127
