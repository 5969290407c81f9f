#!/bin/sh
# Hatch patterns: solid and dashed families, inch and millimetre scales.
set -eu
out=$1
printf '*ANSI31, diagonal\n45, 0,0, 0,3.175\n' > "$out/ansi31.pat"
printf '*DASH\n0, 0,0.5, 0,1, 0.5,-0.25\n90, 0.25,0, 0,1, 0.25,-0.25,0,-0.1\n' > "$out/dash.pat"
printf '*MIX, a few\n;comment\n30, 1,2, 3,4, 1,-1\n-15, 0,0, 0.5,2\n*SECOND\n0,0,0,0,10\n' > "$out/mix.pat"
