#!/usr/bin/python3
# Files that name other files, for the converters that would read whatever
# such a file names: gerbv follows a Gerber file's %IF includes, assimp loads
# the buffers of a glTF model and the material library of an OBJ, fig2dev
# draws the picture files of an xfig drawing into its PostScript. None of
# them can be told to stay in the document's folder, so the file is looked
# at first: a name that leads outside the document's folder (an absolute
# path, "..", a link) refuses the file, or for xfig drops the picture.
#
#   _refs.py NAME gerber FILE   exit 0 when FILE may be read, 1 with a reason
#   _refs.py NAME model FILE    (NAME: the wrapper the lines speak for)
#   _refs.py NAME fig IN OUT    OUT, written only when IN names a picture
#                               outside its folder: IN without such pictures
import json
import os
import re
import struct
import sys
import urllib.parse

MAX_DEPTH = 8
# fig2dev hands picture names to a shell (Ghostscript, decompressors) in quotes.
_UNSAFE_NAME = re.compile(r"['\"`$\\\n\r]")


class Refused(Exception):
    pass


def inside(name, folder):
    """The resolved path when NAME (relative to FOLDER) is a file inside FOLDER."""
    root = os.path.realpath(folder)
    real = os.path.realpath(os.path.join(folder, name))
    if (real == root or real.startswith(root + os.sep)) and os.path.isfile(real):
        return real
    return None


def _read(path, limit=256 * 1024 * 1024):
    with open(path, "rb") as f:
        return f.read(limit)


def gerber(path, root=None, depth=0):
    """Refuses a Gerber file whose %IF includes lead outside its folder."""
    root = root or os.path.dirname(os.path.abspath(path))
    data = _read(path)
    for block in re.findall(rb"%([^%]*)%", data):
        for command in block.split(b"*"):
            command = command.strip()
            if not command.startswith(b"IF"):
                continue
            name = command[2:].strip().decode("latin-1")
            target = inside(name, os.path.dirname(os.path.abspath(path)))
            if target is None or inside(os.path.relpath(target, root), root) is None:
                raise Refused("it includes %s, outside its folder" % name)
            if depth >= MAX_DEPTH:
                raise Refused("its includes nest too deep")
            gerber(target, root, depth + 1)


def _uri_inside(uri, folder):
    if uri.startswith("data:"):
        return True
    if re.match(r"^[A-Za-z][A-Za-z0-9+.-]+:", uri):
        return False
    return inside(urllib.parse.unquote(uri), folder) is not None


def _gltf_json(data):
    if data[:4] == b"glTF" and len(data) >= 20:
        length, kind = struct.unpack_from("<II", data, 12)
        if kind == 0x4E4F534A:
            return data[20:20 + length]
        return None
    return data


def model(path):
    """Refuses a glTF model whose buffers or images, or an OBJ model whose
    material libraries, lie outside its folder."""
    folder = os.path.dirname(os.path.abspath(path))
    ext = os.path.splitext(path)[1].lower()
    data = _read(path)
    if ext in (".gltf", ".glb") or data[:4] == b"glTF":
        text = _gltf_json(data)
        try:
            doc = json.loads(text.decode("utf-8")) if text else None
        except (UnicodeDecodeError, ValueError):
            return
        if not isinstance(doc, dict):
            return
        for key in ("buffers", "images"):
            for item in doc.get(key) or []:
                uri = item.get("uri") if isinstance(item, dict) else None
                if isinstance(uri, str) and not _uri_inside(uri, folder):
                    raise Refused("its %s name %s, outside its folder" % (key, uri[:120]))
    elif ext == ".obj":
        for line in data.decode("latin-1").splitlines():
            words = line.strip().split(None, 1)
            if len(words) == 2 and words[0] == "mtllib":
                for name in [words[1].strip()] + words[1].split():
                    if inside(name, folder) is not None:
                        break
                else:
                    raise Refused("its material library %s lies outside its folder" % words[1].strip()[:120])


def fig(source, output):
    """When the xfig drawing SOURCE names a picture file outside its folder,
    writes SOURCE to OUTPUT with every picture named by its absolute path and
    those outside left out. The notes of what was left out (none: nothing
    written, SOURCE may be read as it is)."""
    folder = os.path.dirname(os.path.abspath(source))
    notes = []
    lines = _read(source).decode("latin-1").split("\n")
    picture_next = False
    for i, line in enumerate(lines):
        if line.startswith("#"):
            continue
        words = line.split()
        if picture_next:
            picture_next = False
            flip_name = line.strip().split(None, 1)
            if len(flip_name) == 2:
                name = flip_name[1]
                target = inside(name, folder)
                if target is None or _UNSAFE_NAME.search(target):
                    notes.append("left out the picture %s, outside the drawing's folder" % name[:120])
                    target = os.path.join(os.path.dirname(os.path.abspath(output)), "left-out.png")
                lead = line[:len(line) - len(line.lstrip())]
                lines[i] = "%s%s %s" % (lead, flip_name[0], target)
            continue
        if len(words) >= 2 and words[0] == "2" and words[1] == "5":
            picture_next = True
    if notes:
        with open(output, "wb") as f:
            f.write("\n".join(lines).encode("latin-1"))
    return notes


def main(argv):
    if len(argv) < 4:
        sys.stderr.write("usage: _refs.py NAME gerber FILE | NAME model FILE | NAME fig IN OUT\n")
        return 2
    name, kind, path = argv[1], argv[2], argv[3]
    try:
        if kind == "gerber" and len(argv) == 4:
            gerber(path)
        elif kind == "model" and len(argv) == 4:
            model(path)
        elif kind == "fig" and len(argv) == 5:
            for note in fig(path, argv[4]):
                sys.stderr.write("utl/%s: %s: %s\n" % (name, path, note))
        else:
            sys.stderr.write("utl/%s: no such check: %s\n" % (name, kind))
            return 2
    except Refused as e:
        sys.stderr.write("utl/%s: %s is not read: %s\n" % (name, path, e))
        return 1
    except OSError as e:
        sys.stderr.write("utl/%s: %s: %s\n" % (name, path, e.strerror))
        return 1
    return 0


if __name__ == "__main__":
    sys.dont_write_bytecode = True
    sys.exit(main(sys.argv))
