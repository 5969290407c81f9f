#!/usr/bin/python3
"""Writes the DICOM data dictionary tables of the imaging core from the
dictionary that python3-pydicom ships (Debian package python3-pydicom).

    python3 scripts/dicom_tables.py        # from the repository's top folder

Two files come out, both committed:
  imaging/container/ixdicomdict.inc   names, representations and retired flags
  imaging/codecs/dicom/dicomvr.inc    the two-letter representation the reader uses

Elements whose representation has alternatives ("US or SS") read "xs"; item
and delimitation elements read "!!" for the reader and ixdtOther in the names
table, as do the representations newer than the classic set. Repeating groups
(50xx, 60xx, ...) are written for their first group.
"""
import os
import sys

from pydicom._dicom_dict import DicomDictionary, RepeatersDictionary

CLASSIC = {"AE", "AS", "AT", "CS", "DA", "DS", "DT", "FD", "FL", "IS", "LO", "LT", "OB", "OF", "OW", "PN",
           "SH", "SL", "SQ", "SS", "ST", "TM", "UI", "UL", "US", "UT"}


def rows():
    entries = dict(DicomDictionary)
    for mask, value in RepeatersDictionary.items():
        text = mask.replace("x", "0")
        try:
            tag = int(text, 16)
        except ValueError:
            continue
        entries.setdefault(tag, value)
    for tag in sorted(entries):
        vr, _vm, name, retired, _kw = entries[tag][:5]
        yield tag >> 16, tag & 0xFFFF, vr, name, retired == "Retired"


def c_text(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


def main():
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    names, vrs = [], []
    for group, element, vr, name, retired in rows():
        if group == 0xFFFE:
            kind, two = "ixdtOther", "!!"
        elif " or " in vr:
            kind, two = "ixdtxs", "xs"
        elif vr in CLASSIC:
            kind, two = "ixdt" + vr, vr
        else:
            kind, two = "ixdtOther", vr if len(vr) == 2 and vr.isalpha() and vr.isupper() else "xs"
        names.append("  {0x%04X, 0x%04X, %s, %s, %s}," % (group, element, kind, c_text(name),
                                                          "true" if retired else "false"))
        vrs.append('  {0x%04X, 0x%04X, {\'%s\', \'%s\'}},' % (group, element, two[0], two[1]))
    vrs.append("  {0xFFFF, 0xFFFF, {'x', 's'}},")
    head = "// Made by scripts/dicom_tables.py from pydicom's data dictionary; do not edit.\n"
    with open(os.path.join(top, "imaging/container/ixdicomdict.inc"), "w") as f:
        f.write(head + "\n".join(names) + "\n")
    with open(os.path.join(top, "imaging/codecs/dicom/dicomvr.inc"), "w") as f:
        f.write(head + "\n".join(vrs) + "\n")
    print("%d names, %d representations" % (len(names), len(vrs)), file=sys.stderr)


if __name__ == "__main__":
    main()
