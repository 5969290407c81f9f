#!/bin/sh
# project_files.sh DIR: the files the project writes and reads without a human
# looking, made for real: a job settings file, a file list and an action chain
# as the front end writes them (UTF-16 LE with a byte-order mark), a language
# file, and the run logs and converted pages of Dravik8 runs on them (TIFF, PNG,
# JPEG, BMP; the chain stays as chain.act). The seed scripts of the text-format
# targets take from them.
# Dravik8 comes from $TV_FUZZ_BIN.
set -eu
dir=$1
mkdir -p "$dir/src" "$dir/temp"
cd "$dir"
u16() { printf '\377\376'; iconv -f UTF-8 -t UTF-16LE; }
/usr/bin/convert -size 48x32 gradient:red-blue src/a.png
/usr/bin/convert -size 20x20 plasma:fractal -seed 1 src/b.jpg
printf 'not an image\n' > src/broken.png
printf '%s\r\n' "$dir/src/a.png" "$dir/src/b.jpg" "$dir/src/broken.png" "$dir/src/missing.tif" | u16 > list.txt
printf '%s\r\n' '// made for the seeds' 'resize(20;30;0;1;0;0)' 'rotate(90;255;255;255;0)' \
  'add_border(2;0;0;0;0)' 'text_watermark2(Tervalon #;50;50;80;DejaVu Sans;12;0;0;0;0;0;0;0;0;0;0;0)' \
  'CHANGE_TO_GRAY' | u16 > chain.act
printf '%s\r\n' '[fConvert]' 'Label1.Text=Starting...' 'Label11.Text=Fail' 'Label12.Text=Error:' \
  'Label13.Text=Applying editing actions:' 'Label14.Text=Converting to' 'Label15.Text=Done' \
  'Label16.Text=Saving result to:' 'Label24.Text=Page' 'Label26.Text=Could not apply editing action(s)' '' \
  '[fLog]' 'Caption=Conversion' 'Label1.Text=Waiting...' 'Label2.Text=Converting...' | u16 > English.lng
for ext in TIF PNG JPG BMP; do
  rm -rf out
  printf '%s\r\n' '[Main]' "Temp_folder=$dir/temp" 'Cpu_priority=3' "Use_file_list=$dir/list.txt" \
    "Dest_ext=$ext" 'Show_transp=0' '' '[Places]' 'Count=1' 'Type1=local' "Folder1=$dir/out" 'Option1=2' '' \
    '[Multipage_settings]' 'Pages_limit=0' | u16 > job.cfg
  cp job.cfg "job-$ext.cfg"
  # The engine consumes its job and chain files.
  cp chain.act job.act
  "$TV_FUZZ_BIN/Dravik8" 1 job.cfg job.act "run-$ext.log" >/dev/null 2>&1 || true
  lower=$(echo "$ext" | tr 'A-Z' 'a-z')
  for f in out/*; do [ -f "$f" ] && cp "$f" "out-$(basename "$f" ."$lower").$lower"; done
done
rm -f job.cfg
