/*
 * Reads and writes one-bit images made of a short header of variable-length integers and then rows
 * padded to whole bytes. Reading checks the header, fills the parameter block and, unless only a
 * preview is wanted, compares the promised rows with the bytes left before it allocates and reads
 * them. Writing first brings the picture to one bit and at most 255 pixels a side, in a copy if
 * needed, then emits header and rows. Both directions report failure through the abort flag, and
 * turn a standard exception raised during the work into it.
 */
#include "imaging/codecs/wbmp.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "imaging/codecs/codecsupport.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixsettings.h"
#include "imaging/io/ioparams.h"

namespace {

/// A multi-byte integer: 7 bits per byte, most significant group first, bit 0x80
/// on every byte but the last; at most 4 bytes. False at the end of the stream.
bool ReadMultiByte(TStream* Stream, std::uint32_t& Value) {
  Value = 0;
  // Four groups of 7 bits cap the value at 268435455, so the later casts of width and height to
  // int stay positive.
  for (int i = 0; i < 4; ++i) {
    std::uint8_t b = 0;
    if (Stream->Read(&b, 1) != 1) return false;
    // The bytes 0x81 0x48 give 1, then 1 * 128 + 72 = 200.
    Value = (Value << 7) | (b & 0x7F);
    if (!(b & 0x80)) break;
  }
  return true;
}

void PutMultiByte(std::vector<std::uint8_t>& Out, std::uint32_t Value) {
  // A 32-bit value needs up to five groups of 7 bits.
  std::uint8_t groups[5];
  int n = 0;
  do {
    groups[n++] = std::uint8_t(Value & 0x7F);
    Value >>= 7;
  } while (Value);
  // Groups were collected lowest first and go out highest first: 200 is held as 72, 1 and written
  // as 0x81 0x48. Zero still yields one byte.
  while (n > 0) {
    --n;
    Out.push_back(std::uint8_t(groups[n] | (n > 0 ? 0x80 : 0)));
  }
}

}  // namespace

void IXWBMPRead(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& IOParams, TProgressRec& Progress, bool Preview) {
  bool local = false;
  bool& aborting = IXAbortFlag(Progress, local);
  // A header that reads is followed by too few pixels: the file ends early.
  auto fail = [&](const std::string& why = kIXCutShort) {
    IXFailReason(Progress, why);
    IXFailRead(aborting, Bitmap, Preview);
  };
  try {
    std::uint32_t type = 0, fixed = 0, w = 0, h = 0;
    // The chain reads the four fields in stream order and stops at the first that cannot be read.
    if (!ReadMultiByte(Stream, type) || !ReadMultiByte(Stream, fixed) || !ReadMultiByte(Stream, w) ||
        !ReadMultiByte(Stream, h) || type != 0 || fixed != 0 || w == 0 || h == 0)
      return fail(IXNotFormat("WBMP"));
    IOParams.SetBitsPerSample(1);
    IOParams.SetSamplesPerPixel(1);
    IXSetReadSize(IOParams, int(w), int(h));
    IXSetDefaultResolution(IOParams);
    IOParams.FreeColorMap();
    if (Preview || !Bitmap) return;
    const std::int64_t rowBytes = (std::int64_t(w) + 7) / 8;
    const std::int64_t left = IXStreamBytesLeft(Stream);
    if (!IXPlausibleImageSize(w, h, left, 8) || left < rowBytes * std::int64_t(h)) return fail();
    if (!Bitmap->Allocate(int(w), int(h), ix1g)) return fail("not enough memory");
    TIXAccessGuard access(Bitmap, ixdWrite);
    const double per1 = 100.0 / h;
    TIXRowProgress progress(Progress, aborting);
    for (std::uint32_t y = 0; y < h; ++y) {
      // Rows go straight into the bitmap, since ix1g also keeps the first pixel in the highest bit
      // and white as 1.
      if (!IXReadExact(Stream, Bitmap->GetScanLine(int(y)), rowBytes)) return fail();
      if (!progress.Step(y * per1, false)) break;
    }
  } catch (const std::exception&) {
    fail("the file is damaged");
  }
}

void IXWBMPWrite(TStream* Stream, TIXBitmap* Bitmap, TProgressRec& Progress) {
  bool local = false;
  bool& aborting = IXAbortFlag(Progress, local);
  if (!Bitmap || Bitmap->IsEmpty()) {
    aborting = true;
    return;
  }
  try {
    int w = Bitmap->Width(), h = Bitmap->Height();
    if (w > 255 || h > 255) {
      if (w >= h) {
        // 1000 by 500 becomes 255 by 127; 1000 by 2 would round down to 0, so one row is kept.
        h = std::max(1, int(std::int64_t(h) * 255 / w));
        w = 255;
      } else {
        w = std::max(1, int(std::int64_t(w) * 255 / h));
        h = 255;
      }
    }
    // The copy holds black and white and the part that is written.
    std::unique_ptr<TIXBitmap> copy;
    TIXBitmap* src = Bitmap;
    if (Bitmap->PixelFormat() != ix1g || w != Bitmap->Width() || h != Bitmap->Height()) {
      copy = std::make_unique<TIXBitmap>();
      if (Bitmap->PixelFormat() == ix1g) {
        copy->Assign(Bitmap);
      } else {
        if (!copy->Allocate(Bitmap->Width(), Bitmap->Height(), ix1g)) {
          aborting = true;
          return;
        }
        copy->CopyAndConvertFormat(Bitmap);
      }
      if (w != copy->Width() || h != copy->Height()) copy->Resize(w, h, 0, 255, ixhLeft, ixvTop);
      src = copy.get();
    }
    // The type and the fixed field, both zero as the reader demands.
    std::vector<std::uint8_t> head = {0, 0};
    PutMultiByte(head, std::uint32_t(w));
    PutMultiByte(head, std::uint32_t(h));
    IXStreamWriteChecked(Stream, aborting, head.data(), int(head.size()));
    TIXAccessGuard access(src, ixdRead);
    const int rowBytes = (w + 7) / 8;
    const double per1 = 100.0 / h;
    TIXRowProgress progress(Progress, aborting);
    for (int y = 0; y < h && !aborting; ++y) {
      IXStreamWriteChecked(Stream, aborting, src->GetScanLine(y), rowBytes);
      if (!progress.Step(y * per1, false)) break;
    }
  } catch (const std::exception&) {
    aborting = true;
  }
}
