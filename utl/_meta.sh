# Sourced by the metafile wrappers. Needs $here (the utl folder) and $name.
# meta_work: a private folder $work, removed on exit.
# meta_to_svg IN SVG: the metafile as SVG, EMF through emf2svg-conv, WMF
# through libwmf's wmf2svg (which places some pictures inexactly).
stub() { exec "$here/_stub.sh" "$name" "$1"; }

meta_work() {
  work=$(mktemp -d) || exit 2
  trap 'rm -rf -- "$work"' EXIT
  trap 'exit 129' HUP
  trap 'exit 130' INT
  trap 'exit 143' TERM
}

is_emf() { [ "$(head -c 44 -- "$1" 2>/dev/null | tail -c 4)" = ' EMF' ]; }

# emf2svg-conv sizes the drawing in device pixels: the picture frame of the
# EMF header (0.01 mm units) gives its real size, the pixels its view box.
emf_frame_size() {
  /usr/bin/python3 - "$1" "$2" <<'PY'
import re, struct, sys
head = open(sys.argv[1], "rb").read(40)
l, t, r, b = struct.unpack("<4i", head[24:40])
svg = open(sys.argv[2], encoding="utf-8", errors="surrogateescape").read()
m = re.search(r'<svg\b[^>]*>', svg)
if m and r > l and b > t and "viewBox" not in m.group(0):
    tag = m.group(0)
    w = re.search(r'\swidth="([0-9.]+)"', tag)
    h = re.search(r'\sheight="([0-9.]+)"', tag)
    if w and h:
        new = tag.replace(w.group(0), ' width="%.3fmm"' % ((r - l) / 100.0))
        new = new.replace(h.group(0), ' height="%.3fmm" viewBox="0 0 %s %s"' % ((b - t) / 100.0, w.group(1), h.group(1)))
        svg = svg[:m.start()] + new + svg[m.end():]
        open(sys.argv[2], "w", encoding="utf-8", errors="surrogateescape").write(svg)
PY
}

meta_to_svg() {
  if is_emf "$1"; then
    [ -x /usr/bin/emf2svg-conv ] || stub 'EMF pictures need emf2svg, which is not installed'
    /usr/bin/emf2svg-conv -i "$1" -o "$2" >/dev/null || exit 1
    emf_frame_size "$1" "$2" || exit 1
  else
    [ -x /usr/bin/wmf2svg ] || stub 'WMF pictures need libwmf-bin, which is not installed'
    /usr/bin/wmf2svg -o "$2" "$1" || exit 1
  fi
  [ -s "$2" ] || { printf 'utl/%s: cannot read %s\n' "$name" "$1" >&2; exit 1; }
}
