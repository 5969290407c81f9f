#!/usr/bin/python3
# An RTF document for LibreOffice without the fields that read other files.
# LibreOffice's RTF reader loads the file an INCLUDEPICTURE field names while
# it reads the document, whatever its settings say of links, so such a
# picture (or an INCLUDETEXT, IMPORT, LINK or DDE field) would put any file of
# the user into the PDF. The copy written here leaves out the instruction of
# each such field and keeps its last shown result, as a document whose links
# are not updated shows it; every other field (page numbers, dates, links to
# click) stays as it was.
#
#   _rtfsafe.py IN OUT   exit 0 with OUT written; OUT is IN's copy with the
#                        names of what was left out on stderr.
import re
import sys

READERS = {"INCLUDEPICTURE", "INCLUDETEXT", "INCLUDE", "IMPORT", "LINK", "DDE", "DDEAUTO"}
_WORD = re.compile(rb"\\([a-zA-Z]{1,32})(-?\d{1,10})? ?")


def is_rtf(path):
    try:
        with open(path, "rb") as f:
            return f.read(5) == b"{\\rtf"
    except OSError:
        return False


def _group_end(data, start):
    """The index after the group that opens at data[start] ('{'), and the
    text it shows, the way an RTF reader assembles an instruction."""
    depth, i, n, text, skip, uc = 0, start, len(data), [], 0, [1]
    while i < n:
        c = data[i:i + 1]
        if c == b"{":
            depth += 1
            uc.append(uc[-1])
            i += 1
        elif c == b"}":
            depth -= 1
            uc.pop()
            i += 1
            if depth == 0:
                return i, "".join(text)
        elif c == b"\\":
            m = _WORD.match(data, i)
            if m:
                word, arg = m.group(1), m.group(2)
                i = m.end()
                if word == b"bin" and arg:
                    i += max(0, int(arg))
                elif word == b"u" and arg:
                    text.append(chr(int(arg) % 65536))
                    skip = uc[-1]
                elif word == b"uc" and arg:
                    uc[-1] = max(0, int(arg))
                elif word in (b"tab", b"line", b"par"):
                    text.append(" ")
                continue
            sym = data[i + 1:i + 2]
            if sym == b"'":
                try:
                    ch = bytes([int(data[i + 2:i + 4], 16)]).decode("latin-1")
                except ValueError:
                    ch = ""
                i += 4
                if skip:
                    skip -= 1
                else:
                    text.append(ch)
                continue
            if sym in (b"\\", b"{", b"}"):
                text.append(sym.decode("latin-1"))
            elif sym == b"~":
                text.append(" ")
            i += 2
        else:
            i += 1
            if c in (b"\r", b"\n"):
                continue
            if skip:
                skip -= 1
            else:
                text.append(c.decode("latin-1"))
    return n, "".join(text)


def sanitise_bytes(data, notes):
    out, i, n = [], 0, len(data)
    while True:
        j = data.find(b"fldinst", i)
        if j < 0:
            break
        # The group of the instruction: its "{" before "\*\fldinst" or "\fldinst".
        k = j - 1
        if k < 0 or data[k:k + 1] != b"\\":
            out.append(data[i:j + 7])
            i = j + 7
            continue
        k -= 1
        while k >= 0 and data[k:k + 1] in (b" ", b"\r", b"\n"):
            k -= 1
        if data[k - 1:k + 1] == b"\\*":
            k -= 2
            while k >= 0 and data[k:k + 1] in (b" ", b"\r", b"\n"):
                k -= 1
        if k < i or data[k:k + 1] != b"{":
            out.append(data[i:j + 7])
            i = j + 7
            continue
        end, text = _group_end(data, k)
        words = text.split()
        if words and words[0].upper() in READERS:
            notes.append("left out a field that reads another file: %s" % " ".join(words)[:120])
            out.append(data[i:k])
        else:
            out.append(data[i:end])
        i = end
    out.append(data[i:n])
    return b"".join(out)


def sanitise(source, output):
    notes = []
    with open(source, "rb") as f:
        data = f.read()
    with open(output, "wb") as f:
        f.write(sanitise_bytes(data, notes))
    return notes


def main(argv):
    if len(argv) != 3:
        sys.stderr.write("utl/_rtfsafe.py: usage: IN OUT\n")
        return 2
    try:
        for note in sanitise(argv[1], argv[2]):
            sys.stderr.write("utl/_rtfsafe.py: %s: %s\n" % (argv[1], note))
    except OSError as e:
        sys.stderr.write("utl/_rtfsafe.py: %s: %s\n" % (argv[1], e))
        return 1
    return 0


if __name__ == "__main__":
    sys.dont_write_bytecode = True
    sys.exit(main(sys.argv))
