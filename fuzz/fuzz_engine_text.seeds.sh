#!/bin/sh
# Text files as the tools write them: SVG with styles, images and nested
# documents, a DXF layer table, HP-GL, X3D, Gerber. The target hands an input to
# the helper its last byte picks: each file comes once per helper, with a last
# line of one letter.
set -eu
out=$1
cd "$out"
cat > a.svg <<'SVG'
<?xml version="1.0"?>
<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="612pt" height="792pt">
<defs><style type="text/css">.a{fill:red}
</style></defs>
<rect width="100%" height="100%" fill="rgb(10,20,30)" />
<path style="fill:rgb(10%,20%,30%);stroke:none;stroke-width:0.35;stroke-miterlimit:10;" d="M0 0"/>
<image xlink:href="data:image/png;base64,iVBORw0KGgo="/>
<svg viewBox="0 0 1 1"><rect width="1" height="1"/></svg>
</svg>
SVG
printf '  0\nLAYER\n  2\nwalls\n 70\n0\n100\nAcDbLayerTableRecord\n  2\nroof\n' > layers.dxf
printf 'IN;\nIP0,0,4000,3000;\nSP1;\nPU0,0;PD100,100;\n' > plot.hpgl
printf "<Group>\n<Shape id='s1' DEF='x'>\n<meta content='NIST STP2X3D Translator 1.02'/>\n</Group>\n" > scene.x3d
printf 'G04 Created by GerbView*\n%%FSLAX24Y24*%%\nD02M02*\n' > board.gbr
for f in a.svg layers.dxf plot.hpgl scene.x3d board.gbr; do
  for k in a b c d e f g h i j k l m n o p q r s t u v w; do
    { cat "$f"; printf '%s' "$k"; } > "$f.$k"
  done
  rm "$f"
done
