#!/usr/bin/python3
# A drawing for Inkscape with no way out of its own folder. Inkscape has no
# switch that keeps an SVG from loading other files: an <image> naming
# file:///home/..., ../../secret.png or a symbolic link pulls that file into
# the PDF, PNG or EPS it writes. So Inkscape is handed a copy written here:
#
# - every reference (href, sodipodi:absref, src) to a file inside the
#   document's folder is made absolute, so the copy reads what the original
#   read, from wherever the copy lies; a reference outside that folder, through
#   a link that leads outside it, or to another scheme (http:, ftp:, ...) is
#   dropped, and so is xml:base;
# - an SVG picture it names (a file or a data: URI) gets the same treatment,
#   written beside the copy;
# - url(...) of styles names only the document's own objects (#id) or data:
#   pictures, and @import is removed;
# - the internal entities of its DTD are expanded (as Inkscape does), external
#   ones stay empty, and the DTD and processing instructions (style sheets)
#   are not copied.
#
#   _svgsafe.py IN OUT   exit 0 with OUT written, 1 with a reason on stderr.
import base64
import gzip
import os
import re
import sys
import urllib.parse
import xml.parsers.expat

MAX_BYTES = 512 * 1024 * 1024
MAX_DEPTH = 8
_SCHEME = re.compile(r"^([A-Za-z][A-Za-z0-9+.-]*):")
_CSS_URL = re.compile(r"url\(\s*(['\"]?)(.*?)\1\s*\)", re.S | re.I)
_CSS_IMPORT = re.compile(r"@import[^;]*;?", re.I)


class Refused(Exception):
    pass


def read_document(path):
    """The bytes of an SVG or SVGZ file, and whether it was compressed."""
    with open(path, "rb") as f:
        data = f.read(MAX_BYTES + 1)
    packed = data[:2] == b"\x1f\x8b"
    if packed:
        try:
            data = gzip.decompress(data)
        except (OSError, EOFError) as e:
            raise Refused("%s is a damaged compressed drawing (%s)" % (path, e))
    if len(data) > MAX_BYTES:
        raise Refused("%s is larger than %d MB" % (path, MAX_BYTES // (1024 * 1024)))
    return data, packed


def looks_like_svg(path):
    """True for files Inkscape would read as SVG: by name, or XML content."""
    if os.path.splitext(path)[1].lower() in (".svg", ".svgz"):
        return True
    try:
        with open(path, "rb") as f:
            head = f.read(512)
    except OSError:
        return False
    if head[:2] == b"\x1f\x8b":
        return True
    head = head.lstrip(b"\xef\xbb\xbf \t\r\n")
    if head[:2] in (b"\xff\xfe", b"\xfe\xff"):
        return True
    return head[:5] == b"<?xml" or head[:4] == b"<svg" or head[:9] == b"<!DOCTYPE" or head[:4] == b"<!--"


def _escape(text, quote=False):
    text = text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
    if quote:
        text = text.replace('"', "&quot;").replace("\t", "&#9;").replace("\n", "&#10;").replace("\r", "&#13;")
    return text


def _local(name):
    return name.rsplit(":", 1)[-1]


class _Copier:
    def __init__(self, root, temp, depth, notes):
        self.root = root          # the folder references may reach into (resolved)
        self.temp = temp          # where nested pictures are written
        self.depth = depth
        self.notes = notes
        self.out = []
        self.stack = []
        self.in_cdata = False

    # --- references -------------------------------------------------------
    def inside(self, path):
        real = os.path.realpath(path)
        return (real == self.root or real.startswith(self.root + os.sep)) and os.path.isfile(real), real

    def file_target(self, value, base):
        """The file a reference names, or None when it names none on disk."""
        m = _SCHEME.match(value)
        if m and len(m.group(1)) > 1:
            if m.group(1).lower() != "file":
                return None
            parts = urllib.parse.urlsplit(value)
            if parts.netloc not in ("", "localhost"):
                return None
            return urllib.parse.unquote(parts.path)
        path = value.split("#", 1)[0]
        candidate = os.path.join(base, path)
        if not os.path.exists(candidate):
            candidate = os.path.join(base, urllib.parse.unquote(path))
        return candidate

    def reference(self, value, base):
        """The value a reference keeps in the copy, or None to drop it."""
        v = value.strip()
        if not v or v.startswith("#"):
            return value
        if v[:5].lower() == "data:":
            return self.data_uri(v)
        target = self.file_target(v, base)
        if target is None:
            self.notes.append("dropped a reference to %s" % v)
            return None
        ok, real = self.inside(target)
        if not ok:
            self.notes.append("dropped a reference outside the drawing's folder: %s" % v)
            return None
        fragment = "#" + v.split("#", 1)[1] if "#" in v and not _SCHEME.match(v) else ""
        if looks_like_svg(real):
            real = self.nested_file(real)
            if real is None:
                return None
        return real + fragment

    def nested_file(self, path):
        if self.depth >= MAX_DEPTH:
            self.notes.append("dropped a picture nested too deep: %s" % path)
            return None
        name = os.path.join(self.temp, "nested%d_%d.svg" % (self.depth + 1, len(os.listdir(self.temp))))
        try:
            data, _ = read_document(path)
            text = sanitise_bytes(data, os.path.dirname(path), self.root, self.temp, self.depth + 1, self.notes)
        except Refused as e:
            self.notes.append("dropped a picture: %s" % e)
            return None
        with open(name, "wb") as f:
            f.write(text)
        return name

    def data_uri(self, v):
        head, _, body = v.partition(",")
        if "svg" not in head.lower():
            return v
        try:
            data = base64.b64decode(body) if head.lower().endswith(";base64") else urllib.parse.unquote_to_bytes(body)
            text = sanitise_bytes(data, self.root, self.root, self.temp, self.depth + 1, self.notes)
        except (Refused, ValueError) as e:
            self.notes.append("dropped an SVG picture: %s" % e)
            return None
        return "data:image/svg+xml;base64," + base64.b64encode(text).decode("ascii")

    def css(self, text):
        text = _CSS_IMPORT.sub("", text)

        def one(m):
            target = m.group(2).strip()
            if target.startswith("#"):
                return m.group(0)
            if target[:5].lower() == "data:" and "svg" not in target[:40].lower():
                return m.group(0)
            self.notes.append("dropped a style reference to %s" % target[:80])
            return "none"
        return _CSS_URL.sub(one, text)

    # --- expat handlers ---------------------------------------------------
    def start(self, name, attrs):
        local = _local(name)
        base = self.stack[-1][1] if self.stack else self.root_base
        parts = ["<", name]
        for i in range(0, len(attrs), 2):
            key, value = attrs[i], attrs[i + 1]
            akey = _local(key)
            if key == "xml:base":
                self.notes.append("dropped xml:base %s" % value)
                continue
            if akey in ("href", "absref", "src") and not (local == "a" and akey == "href"):
                value = self.reference(value, base)
                if value is None:
                    continue
            elif "url(" in value.lower() or akey == "style":
                value = self.css(value)
            parts.append(' %s="%s"' % (key, _escape(value, True)))
        parts.append(">")
        self.out.append("".join(parts))
        self.stack.append((name, base))

    def end(self, name):
        self.out.append("</%s>" % name)
        self.stack.pop()

    def text(self, data):
        if self.stack and _local(self.stack[-1][0]) == "style":
            data = self.css(data)
        self.out.append(data if self.in_cdata else _escape(data))

    def cdata_start(self):
        self.in_cdata = True
        self.out.append("<![CDATA[")

    def cdata_end(self):
        self.in_cdata = False
        self.out.append("]]>")

    def comment(self, data):
        self.out.append("<!--%s-->" % data)


def sanitise_bytes(data, base, root, temp, depth, notes):
    """The safe copy of one SVG document (UTF-8 bytes)."""
    c = _Copier(root, temp, depth, notes)
    c.root_base = base
    p = xml.parsers.expat.ParserCreate()
    p.ordered_attributes = True
    p.buffer_text = True
    p.SetParamEntityParsing(xml.parsers.expat.XML_PARAM_ENTITY_PARSING_NEVER)
    # An external entity is left empty: nothing is fetched.
    p.ExternalEntityRefHandler = lambda *a: 1
    p.StartElementHandler = c.start
    p.EndElementHandler = c.end
    p.CharacterDataHandler = c.text
    p.StartCdataSectionHandler = c.cdata_start
    p.EndCdataSectionHandler = c.cdata_end
    p.CommentHandler = c.comment
    try:
        p.Parse(data, True)
    except xml.parsers.expat.ExpatError as e:
        raise Refused("the drawing is not well-formed XML (%s)" % e)
    return ('<?xml version="1.0" encoding="UTF-8"?>\n' + "".join(c.out) + "\n").encode("utf-8")


def sanitise(source, output, temp=None):
    """Writes the safe copy of SOURCE to OUTPUT (compressed when SOURCE was);
    the notes of what was dropped."""
    notes = []
    data, packed = read_document(source)
    root = os.path.realpath(os.path.dirname(os.path.abspath(source)))
    text = sanitise_bytes(data, root, root, temp or os.path.dirname(os.path.abspath(output)), 0, notes)
    if packed:
        text = gzip.compress(text, mtime=0)
    with open(output, "wb") as f:
        f.write(text)
    return notes


def main(argv):
    if len(argv) != 3:
        sys.stderr.write("utl/_svgsafe.py: usage: IN OUT\n")
        return 2
    try:
        for note in sanitise(argv[1], argv[2]):
            sys.stderr.write("utl/_svgsafe.py: %s: %s\n" % (argv[1], note))
    except (Refused, OSError) as e:
        sys.stderr.write("utl/_svgsafe.py: %s: %s\n" % (argv[1], e))
        return 1
    return 0


if __name__ == "__main__":
    sys.dont_write_bytecode = True
    sys.exit(main(sys.argv))
