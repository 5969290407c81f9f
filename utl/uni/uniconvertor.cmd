#!/bin/sh
# Drawing converter "IN OUT" (OUT .ps or .svg): xfig drawings through fig2dev,
# CorelDRAW (cdr, cmx) through Inkscape's libcdr import. Sketch, sk1, aff and
# Illustrator files that are not PDF have no counterpart here. fig2dev draws
# the picture files an xfig drawing names into its output: a drawing that
# names one outside its folder is read as a copy without it (_refs.py).
here=$(cd -- "$(dirname -- "$0")/.." && pwd) || exit 2
stub() { exec "$here/_stub.sh" uni/uniconvertor.cmd "$1"; }
[ $# -eq 2 ] || { echo 'utl/uni/uniconvertor.cmd: usage: IN OUT' >&2; exit 2; }
in=$1 out=$2
inext=$(printf '%s' "${in##*.}" | tr 'A-Z' 'a-z')
case $out in
  *.[pP][sS]) kind=ps ;;
  *.[sS][vV][gG]) kind=svg ;;
  *) stub "output $out" ;;
esac
. "$here/_output.sh"
case $inext in
  fig|xfig)
    [ -x /usr/bin/fig2dev ] || stub 'fig2dev is not installed'
    work=$(mktemp -d) || exit 2
    trap 'rm -rf -- "$work"' EXIT
    trap 'exit 129' HUP
    trap 'exit 130' INT
    trap 'exit 143' TERM
    copy=$work/${in##*/}
    /usr/bin/python3 "$here/_refs.py" uni/uniconvertor.cmd fig "$in" "$copy" || exit 1
    [ -f "$copy" ] || copy=$in
    run_for_output uni/uniconvertor.cmd "$out" /usr/bin/fig2dev -L "$kind" "$copy" "$out" ;;
  cdr|cmx)
    opt=--export-ps=$out
    [ "$kind" = svg ] && opt=--export-plain-svg=$out
    run_for_output uni/uniconvertor.cmd "$out" "$here/ink/inkscape.exe" -f "$in" "$opt" ;;
  *) stub "$inext drawings" ;;
esac
