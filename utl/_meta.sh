# Sourced by the metafile wrappers. Needs $here (the utl folder) and $name.
# meta_work: a private folder $work, removed on exit.
# meta_to_svg IN SVG: the metafile as SVG, EMF through emf2svg-conv, WMF
# through libwmf's wmf2svg (which places some pictures inexactly), both at the
# metafile's own size.
# stub WHAT: the stub exit, which (unlike an exec of the stub) still removes $work.
stub() { "$here/_stub.sh" "$name" "$1"; exit 127; }

meta_work() {
  work=$(mktemp -d) || exit 2
  trap 'rm -rf -- "$work"' EXIT
  trap 'exit 129' HUP
  trap 'exit 130' INT
  trap 'exit 143' TERM
}

is_emf() { [ "$(head -c 44 -- "$1" 2>/dev/null | tail -c 4)" = ' EMF' ]; }

# Both converters size the drawing in device pixels: the metafile's own frame
# gives its real size, the pixels its view box. For an EMF the frame is the
# header's picture frame (0.01 mm units); for a WMF the placeable header's
# bounding box and units per inch. A WMF without that header has no size of its
# own, and keeps the one libwmf gives it.
meta_frame_size() {
  /usr/bin/python3 - "$1" "$2" <<'PY'
import re, struct, sys
head = open(sys.argv[1], "rb").read(44)
frame = None
if len(head) >= 44 and head[40:44] == b" EMF":
    l, t, r, b = struct.unpack("<4i", head[24:40])
    if r > l and b > t:
        frame = ("%.3fmm" % ((r - l) / 100.0), "%.3fmm" % ((b - t) / 100.0), "")
elif len(head) >= 16 and head[:4] == b"\xd7\xcd\xc6\x9a":
    l, t, r, b, inch = struct.unpack("<4hH", head[6:16])
    if r != l and b != t and inch > 0:
        # libwmf maps the bounding box onto its whole picture.
        frame = ("%.4fin" % (abs(r - l) / inch), "%.4fin" % (abs(b - t) / inch), ' preserveAspectRatio="none"')
svg = open(sys.argv[2], encoding="utf-8", errors="surrogateescape").read()
m = re.search(r'<svg\b[^>]*>', svg)
if frame and m and "viewBox" not in m.group(0):
    tag = m.group(0)
    w = re.search(r'\swidth="([0-9.]+)"', tag)
    h = re.search(r'\sheight="([0-9.]+)"', tag)
    if w and h:
        new = tag.replace(w.group(0), ' width="%s"' % frame[0])
        new = new.replace(h.group(0), ' height="%s" viewBox="0 0 %s %s"%s' % (frame[1], w.group(1), h.group(1), frame[2]))
        svg = svg[:m.start()] + new + svg[m.end():]
        open(sys.argv[2], "w", encoding="utf-8", errors="surrogateescape").write(svg)
PY
}

meta_to_svg() {
  if is_emf "$1"; then
    [ -x /usr/bin/emf2svg-conv ] || stub 'EMF pictures need emf2svg, which is not installed'
    /usr/bin/emf2svg-conv -i "$1" -o "$2" >/dev/null || exit 1
  else
    [ -x /usr/bin/wmf2svg ] || stub 'WMF pictures need libwmf-bin, which is not installed'
    /usr/bin/wmf2svg -o "$2" "$1" || exit 1
  fi
  [ -s "$2" ] && { meta_frame_size "$1" "$2" || exit 1; }
  [ -s "$2" ] || { printf 'utl/%s: cannot read %s\n' "$name" "$1" >&2; exit 1; }
}
