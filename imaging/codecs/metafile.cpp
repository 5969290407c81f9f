/*
 * Tells two metafile formats apart by fixed little-endian header fields, reading through one
 * helper that rewinds, so the tests can run in any order.
 */
#include "imaging/codecs/metafile.h"

#include <exception>

#include "imaging/codecs/codecsupport.h"

namespace {

/// Count bytes from the position, which is restored; false when fewer are there.
bool Peek(TStream* Stream, std::uint8_t* Buffer, int Count) {
  const std::int64_t at = Stream->Position();
  bool ok = false;
  try {
    ok = IXReadExact(Stream, Buffer, Count);
  } catch (const std::exception&) {
    ok = false;
  }
  // Also reached after a short read or a caught exception.
  Stream->Seek(at, soBeginning);
  return ok;
}

}  // namespace

bool IXEMFProbe(TStream* Stream) {
  std::uint8_t b[108];
  return Peek(Stream, b, sizeof b) && IXGetLE32(b) == 1 && IXGetLE32(b + 40) == 0x464D4520;
}

bool IXWMFProbe(TStream* Stream) {
  std::uint8_t b[22 + 18];
  if (!Peek(Stream, b, 18)) return false;
  const std::uint8_t* h = b;
  if (IXGetLE32(b) == 0x9AC6CDD7u) {
    // The first Peek rewound, so this rereads from the start: 22 + 18 = 40 bytes.
    if (!Peek(Stream, b, sizeof b)) return false;
    h = b + 22;
  }
  return IXGetLE16(h) == 1 && IXGetLE16(h + 2) == 9 && IXGetLE16(h + 16) == 0;
}
