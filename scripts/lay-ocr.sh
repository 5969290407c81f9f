#!/bin/sh
# Lays the OCR wrapper where the engine looks for it: Tervalon8/tesseract/ of
# the common data folder ($TERVALON_COMMON_DIR, else $XDG_DATA_HOME/Tervalon,
# else ~/.local/share/Tervalon). Run once after building, by each user whose
# conversions make searchable PDFs.
#
#   sh scripts/lay-ocr.sh [build/bin]
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-${TERVALON_BUILD_DIR:-$top/build}/bin}
wrapper=$bin/utl/tesseract/tesseract.exe
[ -f "$wrapper" ] || { echo "missing: $wrapper (build first)" >&2; exit 1; }
common=${TERVALON_COMMON_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/Tervalon}
folder=${common%/}/Tervalon8/tesseract
mkdir -p "$folder"
cp "$wrapper" "$folder/tesseract.exe.new"
chmod 755 "$folder/tesseract.exe.new"
mv -f "$folder/tesseract.exe.new" "$folder/tesseract.exe"
echo "$folder/tesseract.exe"
