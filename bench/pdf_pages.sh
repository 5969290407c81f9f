#!/bin/sh
# PDF pages to TIFF: a 300-page document (text and coloured drawings, made
# once and kept) rendered at 150 dpi with the colour depth chosen over all
# pages (Color_res 2) by Dravik8, beside one Ghostscript run (tiff24nc, one
# multi-page TIFF), pdftoppm -tiff and gm convert. For each: pages per second
# and the peak resident memory of all its processes together; Dravik8 also on
# a third of the pages, to show its memory does not grow with the pages.
#
#   sh bench/pdf_pages.sh [build/bin] [pages]
# Environment: BENCH_DIR (kept document and outputs).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
bin=${1:-$here/../build/bin}
bin=$(cd "$bin" && pwd)
pages=${2:-300}
work=${BENCH_DIR:-${TMPDIR:-/tmp}/tv_bench_pdf_pages}
for tool in gs pdftoppm gm pdfinfo; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
[ -x "$bin/Dravik8" ] || { echo "missing: $bin/Dravik8" >&2; exit 1; }
. "$here/batch_lib.sh"
mkdir -p "$work"

# ---- the document, made once ------------------------------------------------
make_doc() { # pages file
  [ -f "$2" ] && return 0
  ps=$work/doc.ps
  {
    echo '%!PS'
    echo '<< /PageSize [595 842] >> setpagedevice /Times-Roman findfont 11 scalefont setfont'
    echo "1 1 $1 {"
    echo '  /p exch def'
    echo '  p 7 mod 7 div 0.6 1 sethsbcolor 60 560 475 200 rectfill'
    echo '  0 setgray 72 760 moveto (Page ) show p 10 string cvs show'
    echo '  0 1 40 { /l exch def 72 530 l 12 mul sub moveto'
    echo '    (The quick brown fox jumps over the lazy dog, line ) show l 3 string cvs show } for'
    echo '  0 0 1 setrgbcolor 2 setlinewidth 300 100 80 0 360 arc stroke'
    echo '  showpage } for'
  } > "$ps"
  gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile="$2" "$ps"
  rm -f "$ps"
}

dravik() { # pdf label
  out=$work/out_dravik
  rm -rf "$out" "$work/temp"
  mkdir -p "$out"
  printf '%s\r\n' "$1" > "$work/list.txt"
  utf16 "$work/list.txt"
  {
    printf '[Main]\r\nTemp_folder=%s/temp\r\nUse_file_list=%s/list.txt\r\nDest_ext=TIF\r\n' "$work" "$work"
    printf 'Cpu_priority=2\r\nDest_path=%s\r\n' "$out"
    printf '[PDF_EPS_PS]\r\nRes=150\r\nColor_res=2\r\n'
  } > "$work/job.cfg"
  utf16 "$work/job.cfg"
  r=$(measure sh -c 'exec "$@" >/dev/null 2>&1' run "$bin/Dravik8" 1 "$work/job.cfg" "$work/run.log")
  made=$(gm identify "$out"/*.tif 2>/dev/null | wc -l)
  report "$2" "$r" "$made"
}

# (A program's own output is dropped: it would mix with the figures.)
report() { # label "seconds peak" pages
  set -- "$1" $2 "$3"
  awk -v l="$1" -v s="$2" -v m="$3" -v p="$4" \
    'BEGIN {printf "%-26s %7.2f s  %6.1f pages/s  peak %7.1f MiB  (%d pages)\n", l, s, p / s, m, p}'
}

doc=$work/doc$pages.pdf
make_doc "$pages" "$doc"
third=$((pages / 3))
small=$work/doc$third.pdf
make_doc "$third" "$small"
echo "$(pdfinfo "$doc" | grep Pages), 150 dpi, $(nproc) logical processors"

dravik "$doc" "Dravik8"
dravik "$small" "Dravik8 (a third)"

rm -rf "$work/out_gs" && mkdir -p "$work/out_gs"
r=$(measure sh -c 'exec "$@" >/dev/null 2>&1' run gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=tiff24nc -r150 -sOutputFile="$work/out_gs/all.tif" "$doc")
report "gs (one run)" "$r" "$(gm identify "$work/out_gs/all.tif" | wc -l)"

rm -rf "$work/out_pdftoppm" && mkdir -p "$work/out_pdftoppm"
r=$(measure sh -c 'exec "$@" >/dev/null 2>&1' run pdftoppm -tiff -r 150 "$doc" "$work/out_pdftoppm/p")
report "pdftoppm -tiff" "$r" "$(find "$work/out_pdftoppm" -name '*.tif' | wc -l)"

rm -rf "$work/out_gm" && mkdir -p "$work/out_gm"
r=$(measure sh -c 'exec "$@" >/dev/null 2>&1' run gm convert -density 150 "$doc" "$work/out_gm/all.tif")
report "gm convert" "$r" "$(gm identify "$work/out_gm/all.tif" | wc -l)"
