#!/usr/bin/python3
# IN OUT: writes the DXF IN as OUT with its real extents in the header.
import sys

sys.dont_write_bytecode = True
import _cad  # noqa: E402

try:
    _cad.write_dxf(_cad.read_dxf(sys.argv[1]), sys.argv[2])
except Exception as e:
    _cad.fail("_fix_extents.py", "cannot read %s: %s" % (sys.argv[1], e))
