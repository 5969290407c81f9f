#!/bin/sh
# Small camera files of each container the reader knows, laid out byte by byte:
# TIFF forms (OLYMPUS, Leaf, NIKON, Kodak with a curve), MRW, Rollei, Nucore,
# Phase One, Fujifilm and a CIFF heap.
set -eu
python3 - "$1" <<'PY'
import struct, sys
out = sys.argv[1]

def save(name, data):
    with open(out + "/" + name, "wb") as f:
        f.write(bytes(data))

def tiff(big, ifd0, sub, sensor, at=8):
    """ifd0/sub: (tag, type, count, value or bytes or 'sensor' or 'sub')."""
    e = ">" if big else "<"
    head = (b"MM" if big else b"II") + struct.pack(e + "HI", 42, at)
    head += bytes(at - len(head))
    subat = at + 2 + 12 * len(ifd0) + 4
    blobs = subat + (2 + 12 * len(sub) + 4 if sub else 0)
    data, pos = b"", blobs
    where = []
    for t in ifd0 + sub:
        if isinstance(t[3], bytes):
            where.append(pos); data += t[3] + bytes(len(t[3]) % 2); pos += len(t[3]) + len(t[3]) % 2
        else:
            where.append(0)
    sensorat = pos
    def entries(lst, base):
        b = struct.pack(e + "H", len(lst))
        for i, (tag, typ, count, v) in enumerate(lst):
            if isinstance(v, bytes): v = where[base + i]
            elif v == "sensor": v = sensorat
            elif v == "sub": v = subat
            if typ == 3 and count < 3: b += struct.pack(e + "HHIHH", tag, typ, count, v, 0)
            else: b += struct.pack(e + "HHII", tag, typ, count, v)
        return b + struct.pack(e + "I", 0)
    body = entries(ifd0, 0) + (entries(sub, len(ifd0)) if sub else b"")
    return head + body + data + bytes(sensor)

def text(tag, s):
    b = s.encode() + b"\0"
    b += bytes(max(0, 8 - len(b)))
    return (tag, 2, len(b), b)

def words(rows, cols, big, f):
    e = ">" if big else "<"
    return b"".join(struct.pack(e + "H", f(r, c) & 0xFFFF) for r in range(rows) for c in range(cols))

def packed12(rows, cols, f):
    bits, n, out_ = 0, 0, bytearray()
    for r in range(rows):
        for c in range(cols):
            bits = (bits << 12) | (f(r, c) & 0xFFF); n += 12
            while n >= 8:
                out_.append((bits >> (n - 8)) & 255); n -= 8
    if n: out_.append((bits << (8 - n)) & 255)
    return bytes(out_)

ramp = lambda r, c: (r * 131 + c * 17 + 40) % 4000 + 1
save("olympus.orf", tiff(True, [(256, 4, 1, 16), (257, 4, 1, 12), (262, 3, 1, 32803),
     text(271, "OLYMPUS OPTICAL CO.,LTD"), text(272, "E-10"), (273, 4, 1, "sensor")], [],
     words(12, 16, True, lambda r, c: ramp(r, c) << 2)))
save("leaf.raw", tiff(True, [(256, 4, 1, 16), (257, 4, 1, 12), (262, 3, 1, 32803), (324, 4, 1, "sensor")], [],
     words(12, 16, True, lambda r, c: ramp(r, c) * 15)))
save("nikon.nef", tiff(True, [text(271, "NIKON CORPORATION"), text(272, "NIKON D1"), (330, 4, 1, "sub")],
     [(256, 4, 1, 20), (257, 4, 1, 6), (259, 3, 1, 1), (262, 3, 1, 32803), (273, 4, 1, "sensor")],
     packed12(6, 20, ramp)))
curve = b"".join(struct.pack("<H", i * 12 + 30) for i in range(256))
save("kodak.dcr", tiff(False, [text(271, "Kodak"), text(272, "DCS420"), (291, 3, 256, curve), (330, 4, 1, "sub")],
     [(256, 4, 1, 20), (257, 4, 1, 8), (259, 3, 1, 1), (262, 3, 1, 32803), (273, 4, 1, "sensor")],
     bytes((r * 13 + c * 7) % 250 + 3 for r in range(8) for c in range(20)), at=12))

t = tiff(True, [text(271, "MINOLTA"), text(272, "DiMAGE 7")], [], b"")
mrw = b"\0PRD" + struct.pack(">I", 24) + bytes(8) + struct.pack(">HH", 10, 12) + bytes(12)
mrw += b"\0TTW" + struct.pack(">I", len(t)) + t
mrw += b"\0WBG" + struct.pack(">II", 12, 0) + struct.pack(">4H", 512, 256, 256, 1024)
save("minolta.mrw", b"\0MRM" + struct.pack(">I", len(mrw)) + mrw + words(10, 12, True, ramp))

rec = lambda s: s.encode().ljust(128, b"\0")
hdr = b"".join(rec(s) for s in ["DSC-Image", "HDR=640", "X  =16", "Y  =8", "TX =4", "TY =2", "EOHD"])
save("rollei.raw", hdr.ljust(656, b"\0") + bytes((i * 37) % 251 for i in range(16 * 8 * 10 // 8)) + b"\1\2\3")

save("nucore.raw", (b"BR" + bytes(8) + struct.pack("<IIII", 64, 0, 12, 8)).ljust(64, b"\0") +
     words(8, 12, False, ramp))
save("bmq.raw", (b"BM" + bytes(36) + struct.pack("<II", 2834, 2834)).ljust(4096 + 10, b"\0"))

ph = bytearray(b"MMMMRawT" + bytes(600))
ph[148:152] = struct.pack(">I", 12); ph[164:168] = struct.pack(">I", 8)
ph[308:312] = struct.pack(">HH", 0x1357, 0xBEEF)
save("phaseone.raw", ph)

fuji = bytearray(b"FUJIFILMCCD-RAW ".ljust(4096, b"\0"))
fuji[84:88] = struct.pack(">I", 200); fuji[100:104] = struct.pack(">I", 2048)
ft = tiff(True, [text(271, "FUJIFILM"), text(272, "FinePix S5000")], [], b"")
fuji[212:212 + len(ft)] = ft
save("fuji.raf", fuji)

def heap(records, lead=b""):
    body, table = bytearray(lead), []
    for tag, data in records:
        table.append((tag, len(data), len(body))); body += data + bytes(len(data) % 2)
    at = len(body)
    body += struct.pack("<H", len(table)) + b"".join(struct.pack("<HII", *r) for r in table)
    return bytes(body + struct.pack("<I", at))
size = struct.pack("<HHH", 0, 1896, 16).ljust(16, b"\0")
crw = heap([(0x080A, b"Canon\0Canon PowerShot Pro90 IS\0"), (0x300A, heap([(0x1031, size)])),
            (0x102A, bytes(16)), (0x1835, struct.pack("<I", 1))])
save("canon.crw", b"II" + struct.pack("<I", 26) + b"HEAPCCDR" + bytes(12) + crw)
PY
