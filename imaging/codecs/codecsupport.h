#pragma once
/// What every reader and writer shares: the pixel budget, the failure texts and
/// the little-endian and byte-reading helpers (the size plausibility test comes
/// from the front door's iosupport.h).
#include <cstdint>
#include <stdexcept>
#include <string>

#include "imaging/container/ixbitmap.h"
#include "imaging/io/imageio.h"
#include "imaging/io/iosupport.h"

class TStream;

/// The most pixels an image that is made rather than read may have (a page an
/// editing action makes, a preview size asked for): 16384 x 16384, about 800 MB
/// at 24 bits. Shared by the engine and the preview library.
std::int64_t IXPixelBudget();
/// Lowers (or restores) the budget for the whole process. The programs never
/// call it; a fuzz target does, so that one input stays quick.
void IXSetPixelBudget(std::int64_t Pixels);

/// True when a Width x Height image may be made: both sides positive and at most
/// IXMaxImageSide, and the pixel count within IXPixelBudget() or no more than
/// Existing (the pixels of the image it is made from, which is already held).
bool IXWithinPixelBudget(std::int64_t Width, std::int64_t Height, std::int64_t Existing = 0);

/// Bytes from the stream's position to its end (0 when the stream cannot tell).
std::int64_t IXStreamBytesLeft(TStream* Stream);

/// The flag a codec sets on failure: the caller's, or Local when the caller gave none.
inline bool& IXAbortFlag(TProgressRec& Progress, bool& Local) {
  return Progress.Aborting ? *Progress.Aborting : Local;
}

/// A writer's first test: with no image to write it sets the abort flag and
/// says so, and the writer returns before it writes a byte.
inline bool IXNothingToWrite(TIXBitmap* Bitmap, bool& Aborting) {
  if (Bitmap && !Bitmap->IsEmpty()) return false;
  Aborting = true;
  return true;
}

/// Why a read failed, for the caller's log: the first reason given stands.
inline void IXFailReason(TProgressRec& Progress, const std::string& Text) {
  if (Progress.FailText && Progress.FailText->empty()) *Progress.FailText = Text;
}
/// The reasons readers share.
inline constexpr const char* kIXCutShort = "the file is cut short";
/// Cut short, naming the part the end of the file falls in ("image data").
inline std::string IXCutShortIn(const char* Part) { return std::string(kIXCutShort) + " in its " + Part; }
inline std::string IXNotFormat(const char* Format) {
  // Appended in place: gcc 12 warns falsely (-Warray-bounds) on the copy of a temporary.
  std::string Text = "not a ";
  Text += Format;
  Text += " file";
  return Text;
}
inline std::string IXTooLarge(std::int64_t Width, std::int64_t Height) {
  return "too large: the header claims " + std::to_string(Width) + " x " + std::to_string(Height) + " pixels";
}

/// How a decoder of a whole file held in memory ended: the image is there; the
/// content is some other format's; the file is of the format but in a form the
/// decoder has no decoding for (another reader may have one); or the file is
/// damaged (cut short, or inconsistent in itself), which no reader mends.
enum class TIXDecodeEnd { Done, NotOfFormat, Unsupported, Damaged };

/// A failed read: the abort flag set and, unless only the parameters were read,
/// no half-read image left behind.
inline void IXFailRead(bool& Aborting, TIXBitmap* Bitmap, bool Preview) {
  Aborting = true;
  if (!Preview && Bitmap) Bitmap->FreeImage(true);
}

/// Percent steps of a row loop: reported when they change (or always); false once
/// the caller asks to stop.
class TIXRowProgress {
 public:
  TIXRowProgress(TProgressRec& P, bool& Aborting) : fP(P), fAborting(Aborting) {}
  bool Step(double Value, bool OnlyChanges = true) {
    const int per = int(Value);
    if (fP.fOnProgress && (!OnlyChanges || per != fLast)) {
      fLast = per;
      fP.fOnProgress(fP.Sender, per);
    }
    return !fAborting;
  }

 private:
  TProgressRec& fP;
  bool& fAborting;
  int fLast = -1;
};

/// The size a reader found: Width and Height, and the same as the original size.
void IXSetReadSize(TIOParamBlock& Params, int Width, int Height);
/// The resolution of a file that holds none: the global default of each axis.
void IXSetDefaultResolution(TIOParamBlock& Params);


/// Bytes one at a time through a small buffer, for the text parts of formats.
class TIXByteReader {
 public:
  explicit TIXByteReader(TStream* Stream) : fS(Stream) {}
  /// The next byte, -1 at the end of the stream.
  int Get() {
    if (fAt == fLen && !Refill()) return -1;
    return fBuf[fAt++];
  }
  /// Up to Count bytes; the number read.
  std::int32_t Read(void* Buffer, std::int32_t Count);
  /// Gives back what was read ahead: the stream is left behind the last byte taken.
  void Release();

 private:
  bool Refill();
  TStream* fS;
  std::uint8_t fBuf[8192];
  int fAt = 0, fLen = 0;
};

/// The one exception readers raise for data they will not decode into the
/// caller's native pixel format: "Unsupported pixel format".
class EIXUnsupportedPixelFormat : public std::runtime_error {
 public:
  EIXUnsupportedPixelFormat() : std::runtime_error("Unsupported pixel format") {}
};
