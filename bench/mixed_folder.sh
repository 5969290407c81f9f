#!/bin/sh
# A user's folder of mixed pictures, as icon themes, documentation figures,
# screenshots and animations fill it, made once (and kept) by outside tools:
# hundreds of small icons (PNG of every size and colour type, ICO by
# ImageMagick and by icotool, XPM, XBM, BMP), PNGs of every colour type and
# bit depth, JPEGs (photo-like, grey, progressive), still and animated GIFs,
# GIMP patterns and brushes (when GIMP is installed) and a few files no reader
# takes (junk under picture names, a PNG cut short, an empty GIF).
#
#   W1  the whole folder to PNG by Dravik8 (its default workers) and by
#       ImageMagick's mogrify as one single-threaded process per core over
#       slices of the folder, in the same run: seconds, files per second, peak
#       memory of all processes together, and Dravik8's speed ratio.
#   W2  a 200-frame animated GIF (made by ImageMagick from frames of a moving
#       sprite over a photo-like background, sub-rectangles and delay 7) to GIF
#       by Dravik8 and by ImageMagick's convert: seconds, peak memory, output
#       size, and the delays each output keeps.
#
#   sh bench/mixed_folder.sh [build/bin]
# Environment: BENCH_JOBS (cores for both tools, default all: below that both
# run under taskset on the first BENCH_JOBS processors, and Dravik8 sizes its
# pool from them), BENCH_PRIORITY (Dravik8's [Main] Cpu_priority, 2: its
# default), BENCH_DIR (kept folder and outputs), BENCH_ONLY ("W1 W2").
set -eu

here=$(cd "$(dirname "$0")" && pwd)
bin=${1:-$here/../build/bin}
bin=$(cd "$bin" && pwd)
work=${BENCH_DIR:-${TMPDIR:-/tmp}/tv_bench_mixed_folder}
jobs=${BENCH_JOBS:-$(nproc)}
only=${BENCH_ONLY:-"W1 W2"}
priority=${BENCH_PRIORITY:-2}
pin=
[ "$jobs" -ge "$(nproc --all)" ] || pin="taskset -c 0-$((jobs - 1))"
src=$work/src
for tool in convert mogrify identify icotool iconv; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
[ -x "$bin/Dravik8" ] || { echo "missing: $bin/Dravik8" >&2; exit 1; }
. "$here/batch_lib.sh"

# ---- the folder, made once ---------------------------------------------------

# One line per file: the shell command that makes it, run in $src by $jobs
# processes.
folder_recipes() {
  colours='red blue green orange purple teal gold navy maroon olive'
  i=0
  for size in 16 24 32 48 64 128; do
    for c in $colours; do
      for kind in PNG32 PNG8 PNG24; do
        i=$((i + 1))
        echo "convert -size ${size}x$size xc:none -fill $c -draw 'roundrectangle 1,1 $((size - 2)),$((size - 2)) 3,3' \
          -fill white -draw 'circle $((size / 2)),$((size / 2)) $((size / 2)),$((size / 4))' $kind:icon$i.png"
      done
    done
  done
  # Grey icons, with and without alpha.
  for n in $(seq 1 20); do
    echo "convert -size 32x32 gradient:gray$((n * 4))-white -fill black -draw 'line 0,$n 31,$((31 - n))' \
      -define png:color-type=$(( n % 2 == 0 ? 0 : 4 )) gicon$n.png"
  done
  # Icons: several sizes by ImageMagick, one by icotool.
  for n in $(seq 1 30); do
    c=$(echo $colours | cut -d' ' -f$(( (n % 10) + 1 )))
    echo "convert -size 48x48 xc:none -fill $c -draw 'circle 24,24 24,$((4 + n % 10))' -define icon:auto-resize=48,32,16 ico_im$n.ico"
    echo "convert -size 32x32 xc:none -fill $c -draw 'rectangle 4,4 27,$((8 + n % 20))' PNG32:t_ico$n.png && \
      icotool -c -o ico_tool$n.ico t_ico$n.png && rm t_ico$n.png"
  done
  # X11 pixmaps and bitmaps, and Windows bitmaps of icon size.
  for n in $(seq 1 20); do
    echo "convert -size 32x32 plasma:fractal -seed $n -colors 16 xpm$n.xpm"
    echo "convert -size 48x48 xc:white -fill black -draw 'circle 24,24 24,$((2 + n))' -monochrome xbm$n.xbm"
  done
  for n in $(seq 1 10); do
    echo "convert -size 64x48 gradient:yellow-navy -fill red -draw 'point $n,$n' BMP3:bmp$n.bmp"
  done
  # PNGs of every colour type and bit depth.
  for spec in 0:1 0:2 0:4 0:8 0:16 2:8 2:16 3:1 3:2 3:4 3:8 4:8 4:16 6:8 6:16; do
    t=${spec%%:*} d=${spec#*:}
    for v in 1 2; do
      alpha=
      grey=
      [ "$t" = 4 ] || [ "$t" = 6 ] && alpha="-alpha set -channel A -evaluate set 70% +channel"
      [ "$t" = 0 ] || [ "$t" = 4 ] && grey="-colorspace Gray"
      [ "$t" = 3 ] && grey="-colors $((1 << d))"
      echo "convert -seed $v -size 128x96 plasma:fractal -blur 0x1 -resize 256x192! $grey $alpha \
        -define png:color-type=$t -define png:bit-depth=$d type${t}_${d}_$v.png"
    done
  done
  # Palette PNGs with a transparent colour.
  for n in 1 2 3 4; do
    echo "convert -size 120x90 xc:none -fill blue -draw 'circle 60,45 60,$((10 + n * 5))' -colors $((4 << n)) PNG8:trns$n.png"
  done
  # Screenshots and figures.
  for n in $(seq 1 20); do
    echo "convert -size 400x300 xc:white -fill '#3060c0' -draw 'rectangle 0,0 399,24' -fill black \
      -draw 'rectangle 20,$((40 + n)) 380,$((44 + n))' -draw 'circle 200,180 200,$((120 + n))' fig$n.png"
  done
  # Photos: JPEGs of several sizes, grey and progressive ones among them.
  for n in $(seq 1 50); do
    case $((n % 5)) in
      0) opt="-colorspace Gray" ;;
      1) opt="-interlace Plane" ;;
      *) opt= ;;
    esac
    size=800x600
    [ $((n % 10)) -eq 3 ] && size=1600x1200
    echo "convert -seed $n -size 200x150 plasma:fractal -blur 0x2 -resize $size! -attenuate 0.3 +noise Gaussian $opt \
      -quality $((70 + n % 25)) photo$n.jpg"
  done
  # GIFs: stills and small animations.
  for n in $(seq 1 15); do
    echo "convert -seed $n -size 160x120 plasma:fractal -colors $((2 + n * 16 % 254)) still$n.gif"
  done
  for n in $(seq 1 10); do
    echo "convert -delay $((5 + n)) -size 64x64 xc:white \
      \\( +clone -fill red -draw 'circle 20,20 20,10' \\) \\( +clone -fill blue -draw 'circle 44,44 44,34' \\) \
      \\( +clone -fill green -draw 'rectangle 10,40 30,60' \\) -loop 0 -layers Optimize anim$n.gif"
  done
  # GIMP's own pattern and brush files.
  if command -v gimp >/dev/null 2>&1; then
    echo "convert -size 32x32 gradient:red-blue PNG32:gimp_base.png && gimp -i -b \
      '(let* ((img (car (gimp-file-load RUN-NONINTERACTIVE \"gimp_base.png\" \"gimp_base.png\"))) \
              (d (car (gimp-image-get-active-drawable img)))) \
         (file-pat-save RUN-NONINTERACTIVE img d \"pattern1.pat\" \"pattern1.pat\" \"one\") \
         (file-gbr-save RUN-NONINTERACTIVE img d \"brush1.gbr\" \"brush1.gbr\" 10 \"one\"))' -b '(gimp-quit 0)' \
      >/dev/null 2>&1; rm -f gimp_base.png"
  fi
  # Files no reader takes.
  echo "echo 'not a picture' > junk.png"
  echo "echo 'plain text, named as a photo' > notes.jpg"
  echo "convert -size 200x200 plasma:fractal cut.png && head -c 400 cut.png > cut_short.png && rm cut.png"
  echo ": > empty.gif"
  echo "head -c 700 /dev/urandom > noise.ico"
  echo "printf 'GIF89a' > header_only.gif"
}

make_folder() {
  [ -f "$src/.complete" ] && return 0
  echo "making the mixed folder in $src ..."
  rm -rf "$src"
  mkdir -p "$src"
  # Pictures of the same base name would overwrite each other in mogrify's
  # output folder: every name above is unique.
  # A recipe that fails (a tool missing, ImageMagick refusing a layout) only
  # leaves its file out.
  folder_recipes | tr '\n' '\0' | (cd "$src" && xargs -0 -P "$jobs" -n 1 sh -c 'eval "$0"' || true)
  touch "$src/.complete"
}

make_animation() {
  anim=$work/anim200.gif
  [ -f "$anim" ] && return 0
  echo "making the 200-frame animation ..."
  frames=$work/frames
  mkdir -p "$frames"
  convert -seed 3 -size 400x300 plasma:fractal -blur 0x2 "$frames/bg.png"
  seq 0 199 | xargs -P "$jobs" -I{} sh -c '
    i={}; x=$((20 + (i * 3) % 340)); y=$((40 + (i * 7) % 200))
    convert "$1/bg.png" -fill red -draw "circle $x,$y $((x + 25)),$y" \
      -fill blue -draw "rectangle $((i % 300)),250 $((i % 300 + 60)),290" "$(printf "%s/f%03d.png" "$1" "$i")"' sh "$frames"
  convert -delay 7 -loop 0 "$frames"/f*.png -layers Optimize "$anim"
  rm -rf "$frames"
}

# ---- runners -------------------------------------------------------------------

bytes_of() { find "$1" -type f -printf '%s\n' | awk '{s += $1} END {printf "%.2f", s / 1048576}'; }

# Dravik8 over the listed files to $1 (PNG or GIF) into $2; prints
# "seconds peak_MiB".
dravik_run() { # ext out files...
  ext=$1 out=$2
  shift 2
  rm -rf "$out" "$work/temp" "$work/run.log"
  mkdir -p "$out"
  printf '%s\r\n' "$@" > "$work/list.txt"
  utf16 "$work/list.txt"
  {
    printf '[Main]\r\nTemp_folder=%s/temp\r\nUse_file_list=%s/list.txt\r\nDest_ext=%s\r\n' "$work" "$work" "$ext"
    printf 'Dest_path=%s\r\nCpu_priority=%s\r\n[PNG]\r\nCompression=6\r\n' "$out" "$priority"
  } > "$work/job.cfg"
  utf16 "$work/job.cfg"
  measure $pin "$bin/Dravik8" 1 "$work/job.cfg" "$work/run.log"
}

# mogrify as $jobs single-threaded processes over slices of the files; zlib
# level 6 with adaptive filters, as Dravik8 writes above.
mogrify_run() { # out files...
  out=$1
  shift
  rm -rf "$out"
  mkdir -p "$out"
  MAGICK_THREAD_LIMIT=1 measure $pin sh -c '
    o=$1; j=$2; per=$3; shift 3
    printf "%s\n" "$@" | xargs -P "$j" -n "$per" mogrify -path "$o" -quality 65 -format png 2>/dev/null' sh \
    "$out" "$jobs" $(( ($# + jobs - 1) / jobs )) "$@"
}

echo "load before: $(uptime)"
echo "cores for each tool: $jobs"

case " $only " in *" W1 "*)
  make_folder
  set -- $(find "$src" -type f ! -name '.complete' | sort)
  count=$#
  r_dravik=$(dravik_run PNG "$work/out_dravik" "$@")
  done_dravik=$(iconv -f UTF-16LE -t UTF-8 "$work/run.log" | tr -d '\r' | sed -n 's/^\([0-9]*\) of [0-9]* files were successfully processed.*/\1/p')
  r_im=$(mogrify_run "$work/out_im" "$@")
  set -- $r_dravik; sec_d=$1 mem_d=$2
  set -- $r_im; sec_i=$1 mem_i=$2
  echo "W1 mixed folder to PNG ($count files; $jobs cores each)"
  printf '  %-8s %8s %9s %9s %7s %10s\n' tool seconds files/s peak_MiB outputs output_MiB
  printf '  %-8s %8s %9s %9s %7s %10s\n' dravik "$sec_d" "$(echo "$count $sec_d" | awk '{printf "%.1f", $1 / $2}')" \
    "$mem_d" "$(find "$work/out_dravik" -type f | wc -l)" "$(bytes_of "$work/out_dravik")"
  printf '  %-8s %8s %9s %9s %7s %10s\n' mogrify "$sec_i" "$(echo "$count $sec_i" | awk '{printf "%.1f", $1 / $2}')" \
    "$mem_i" "$(find "$work/out_im" -type f | wc -l)" "$(bytes_of "$work/out_im")"
  echo "  Dravik8 converted ${done_dravik:-?} of $count files; speed Dravik8 / mogrify: $(echo "$sec_i $sec_d" | awk '{printf "%.2fx", $1 / $2}')"
;; esac

case " $only " in *" W2 "*)
  make_animation
  r_dravik=$(dravik_run GIF "$work/out_anim_dravik" "$work/anim200.gif")
  out_d=$work/out_anim_dravik/anim200.gif
  out_i=$work/out_anim_im.gif
  r_im=$(MAGICK_THREAD_LIMIT=1 measure $pin convert "$work/anim200.gif" "$out_i")
  delays() { identify -format '%T ' "$1" 2>/dev/null | tr ' ' '\n' | sort -n | uniq -c | awk '{printf "%s%sx%s", s, $1, $2; s=","}'; }
  echo "W2 200-frame GIF to GIF ($(identify -format '%n frames, ' "$work/anim200.gif[0]")$(bytes_of "$work/anim200.gif") MiB in)"
  printf '  %-8s %8s %9s %10s %7s %s\n' tool seconds peak_MiB output_MiB frames delays
  for t in dravik im; do
    eval "set -- \$r_$t"
    [ "$t" = dravik ] && o=$out_d || o=$out_i
    printf '  %-8s %8s %9s %10s %7s %s\n' "$t" "$1" "$2" "$(du -m --apparent-size -B1 "$o" | awk '{printf "%.2f", $1 / 1048576}')" \
      "$(identify "$o" 2>/dev/null | wc -l)" "$(delays "$o")"
  done
;; esac
echo "load after: $(uptime)"
