#include "imaging/codecs/png/png.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "imaging/codecs/codecsupport.h"
#include "imaging/codecs/png/pngdeflate.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixdefs.h"
#include "imaging/container/ixmask.h"
#include "imaging/container/ixsettings.h"
#include "imaging/container/ixicc.h"
#include "imaging/io/imageio.h"
#include "imaging/io/iocolor.h"
#include "imaging/io/ioparams.h"
#include "imaging/processing/ixproc.h"

namespace {

constexpr char kCreateError[] = "Error on creating PNG";
constexpr std::size_t kBlockSize = 65536;
// Deflate packs at most about 1032 bytes into one, and a 1-bit row 8 pixels into a
// byte: no real file holds more pixels per byte of its data.
constexpr double kMaxPixelsPerByte = 8.0 * 1032.0;
// Ancillary chunks (text, profiles) larger than this are passed over unread; what
// compressed ones unpack to is held to it too.
constexpr png_alloc_size_t kMaxChunkBytes = 8u << 20;

/// Runs library calls that may end in the error callback's longjmp; false when
/// they did. The calls inside must hold no object with a destructor.
template <class F>
bool Guarded(png_structp Png, F&& Calls) {
  if (setjmp(png_jmpbuf(Png)) != 0) return false;
  Calls();
  return true;
}

void IgnoreWarning(png_structp, png_const_charp) {}

/// What the reader's error callback reaches: the abort flag and the record
/// that takes the reason.
struct TReadErrorSink {
  bool* Aborting;
  TProgressRec* Progress;
};

/// The library's message in the words of the run log.
std::string ReadFailText(const std::string& Message) {
  if (Message.find("CRC error") != std::string::npos) {
    const std::size_t colon = Message.find(':');
    const std::string chunk = colon == std::string::npos ? std::string("a") : "the " + Message.substr(0, colon);
    return chunk + " chunk fails its CRC check";
  }
  if (Message == "stream ended" || Message.find("Not enough image data") != std::string::npos ||
      Message.find("Read Error") != std::string::npos || Message.find("Too much image data") != std::string::npos)
    return kIXCutShort;
  if (Message.find("Not a PNG file") != std::string::npos || Message.find("ASCII conversion") != std::string::npos)
    return IXNotFormat("PNG");
  if (Message.find("exceeds user limit") != std::string::npos || Message.find("too large") != std::string::npos)
    return "too large: " + Message;
  // The compressed image data does not decode (zlib's words follow).
  if (Message.rfind("IDAT: ", 0) == 0) return "its image data is damaged (" + Message.substr(6) + ")";
  return Message;
}

/// Sets the caller's abort flag, keeps the reason and leaves the call.
void ReadError(png_structp Png, png_const_charp Message) {
  if (auto* sink = static_cast<TReadErrorSink*>(png_get_error_ptr(Png))) {
    *sink->Aborting = true;
    IXFailReason(*sink->Progress, ReadFailText(Message ? Message : ""));
  }
  png_longjmp(Png, 1);
}

/// The writer raises once it is back in its own frame.
void WriteError(png_structp Png, png_const_charp) { png_longjmp(Png, 1); }

std::uint32_t Be32(const std::uint8_t* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

bool IsLetter(std::uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

/// Read-ahead over the caller's stream: libpng asks for a few bytes at a time.
/// It walks the chunks as it hands them on and passes over, before the library
/// sees them, ancillary chunks larger than the cap or than what the stream still
/// holds: libpng takes such lengths only as a warning and would allocate (and
/// clear) the whole claimed size. Give back returns the stream to just behind
/// the bytes the library took.
struct TReadSource {
  TStream* Stream;
  std::vector<std::uint8_t> Buf = std::vector<std::uint8_t>(kBlockSize);
  std::size_t Pos = 0, Len = 0;
  std::size_t SignatureLeft = 8;  // the signature goes through as it is
  std::uint8_t Head[8] = {};      // the header of the chunk being handed on
  std::size_t HeadPos = sizeof Head;
  std::uint64_t BodyLeft = 0;     // its data and CRC bytes still to hand on

  explicit TReadSource(TStream* S) : Stream(S) {}
  std::size_t Pending() const { return Len - Pos; }
  /// Fills Data; false when the stream ends first.
  bool Take(std::uint8_t* Data, std::size_t Count) {
    while (Count > 0) {
      std::size_t k = 0;
      if (SignatureLeft > 0) {
        k = std::min(Count, SignatureLeft);
        if (!Raw(Data, k)) return false;
        SignatureLeft -= k;
      } else if (HeadPos < sizeof Head) {
        k = std::min(Count, sizeof Head - HeadPos);
        std::memcpy(Data, Head + HeadPos, k);
        HeadPos += k;
      } else if (BodyLeft > 0) {
        k = std::size_t(std::min<std::uint64_t>(Count, BodyLeft));
        if (!Raw(Data, k)) return false;
        BodyLeft -= k;
      } else {
        if (!NextChunk()) return false;
        continue;
      }
      Data += k;
      Count -= k;
    }
    return true;
  }
  void GiveBack() {
    const std::int64_t back = std::int64_t(Pending()) + std::int64_t(sizeof Head - HeadPos);
    if (back == 0) return;
    try {
      Stream->Seek(-back, soCurrent);
    } catch (...) {
    }
    Pos = Len = 0;
  }

 private:
  std::int64_t Left() const { return IXStreamBytesLeft(Stream) + std::int64_t(Pending()); }
  /// Reads the next header to hand on, passing over the chunks the library must
  /// not see; false when the stream ends first.
  bool NextChunk() {
    for (;;) {
      if (!Raw(Head, sizeof Head)) return false;
      const std::uint64_t body = std::uint64_t(Be32(Head)) + 4;
      const bool ancillary = (Head[4] & 0x20) != 0 && IsLetter(Head[4]) && IsLetter(Head[5]) &&
                             IsLetter(Head[6]) && IsLetter(Head[7]);
      if (ancillary && (body - 4 > kMaxChunkBytes || std::int64_t(body) > Left())) {
        if (!Skip(body)) return false;
        continue;
      }
      HeadPos = 0;
      BodyLeft = body;
      return true;
    }
  }
  bool Raw(std::uint8_t* Data, std::size_t Count) {
    while (Count > 0) {
      if (Pos == Len) {
        std::int32_t n = 0;
        try {
          n = Stream->Read(Buf.data(), std::int32_t(Buf.size()));
        } catch (...) {
          n = 0;  // a failing stream counts as an exhausted one
        }
        if (n <= 0) return false;
        Pos = 0;
        Len = std::size_t(n);
      }
      const std::size_t k = std::min(Count, Len - Pos);
      std::memcpy(Data, Buf.data() + Pos, k);
      Pos += k;
      Data += k;
      Count -= k;
    }
    return true;
  }
  /// Moves over Count bytes; false when the stream holds fewer.
  bool Skip(std::uint64_t Count) {
    if (Count <= Pending()) {
      Pos += std::size_t(Count);
      return true;
    }
    Count -= Pending();
    Pos = Len = 0;
    if (std::int64_t(Count) > IXStreamBytesLeft(Stream)) return false;
    try {
      Stream->Seek(std::int64_t(Count), soCurrent);
    } catch (...) {
      return false;
    }
    return true;
  }
};

void ReadData(png_structp Png, png_bytep Data, std::size_t Count) {
  auto* src = static_cast<TReadSource*>(png_get_io_ptr(Png));
  if (!src->Take(Data, Count)) png_error(Png, "stream ended");
}

/// Write-behind over the caller's stream; a short write sets the abort flag.
struct TWriteSink {
  TStream* Stream;
  bool* Aborting;
  std::vector<std::uint8_t> Buf;

  TWriteSink(TStream* S, bool* A) : Stream(S), Aborting(A) { Buf.reserve(kBlockSize); }
  void Put(const std::uint8_t* Data, std::size_t Count) {
    if (Buf.size() + Count > kBlockSize) Flush();
    if (Count >= kBlockSize) {
      Pass(Data, Count);
      return;
    }
    Buf.insert(Buf.end(), Data, Data + Count);
  }
  void Flush() {
    if (!Buf.empty()) Pass(Buf.data(), Buf.size());
    Buf.clear();
  }
  void Pass(const std::uint8_t* Data, std::size_t Count) {
    bool shortWrite = false;
    try {
      IXStreamWriteChecked(Stream, shortWrite, Data, int(Count));
    } catch (...) {
      shortWrite = true;
    }
    if (shortWrite) *Aborting = true;
  }
};

void WriteData(png_structp Png, png_bytep Data, std::size_t Count) {
  static_cast<TWriteSink*>(png_get_io_ptr(Png))->Put(Data, Count);
}

void FlushData(png_structp) {}

/// The library's read structure and its info structure, released together.
struct TReadPair {
  png_structp Png = nullptr;
  png_infop Info = nullptr;
  explicit TReadPair(TReadErrorSink* Sink) {
    Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, Sink, ReadError, IgnoreWarning);
    if (Png) Info = png_create_info_struct(Png);
  }
  ~TReadPair() {
    if (Png) png_destroy_read_struct(&Png, Info ? &Info : nullptr, nullptr);
  }
  TReadPair(const TReadPair&) = delete;
  TReadPair& operator=(const TReadPair&) = delete;
  bool Ok() const { return Png && Info; }
};

struct TWritePair {
  png_structp Png = nullptr;
  png_infop Info = nullptr;
  TWritePair() {
    Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, WriteError, IgnoreWarning);
    if (Png) Info = png_create_info_struct(Png);
  }
  ~TWritePair() {
    if (Png) png_destroy_write_struct(&Png, Info ? &Info : nullptr);
  }
  TWritePair(const TWritePair&) = delete;
  TWritePair& operator=(const TWritePair&) = delete;
  bool Ok() const { return Png && Info; }
};

/// Reports trunc(val x per1) after each row, only when it changed (Last) or always.
void Step(TProgressRec& Progress, int& Last, bool Always) {
  ++Progress.val;
  if (!Progress.fOnProgress) return;
  // The nudge keeps the last row at 100 where 100 / rows does not add up exactly.
  const int p = int(std::trunc(Progress.val * Progress.per1 + 1e-9));
  if (Always || p != Last) {
    Last = p;
    Progress.fOnProgress(Progress.Sender, p);
  }
}

/// A pixels-per-metre figure as whole dots per inch (0 for none).
std::int32_t DpiOfPerMetre(png_uint_32 PerMetre) {
  const double v = std::round(double(PerMetre) / 100.0 * 2.54);
  return v > 2147483647.0 ? 0 : std::int32_t(v);
}

/// One background component of the file as 8 bits: 16-bit samples keep their
/// high byte, gray samples below 8 bits are stretched to 0..255.
std::uint8_t Background8(png_uint_16 Value, int Depth, int ColorType) {
  if (ColorType == PNG_COLOR_TYPE_PALETTE) return std::uint8_t(Value);
  if (Depth == 16) return std::uint8_t(Value >> 8);
  if (Depth < 8) {
    const int top = (1 << Depth) - 1;
    return std::uint8_t(std::min<int>(Value, top) * 255 / top);
  }
  return std::uint8_t(Value);
}

}  // namespace

// ---- reader ---------------------------------------------------------------------------------

void IXPNGRead(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& IOParams, TProgressRec& Progress, bool Preview) {
  bool ownFlag = false;
  bool* aborting = Progress.Aborting ? Progress.Aborting : &ownFlag;
  if (!Bitmap) Preview = true;
  TReadSource src(Stream);
  // Damage found once pixels were allocated: the image goes, since rows that a
  // cut or a failed check left black or garbled must not pass for the picture.
  bool damaged = false;
  try {
    TReadErrorSink sink{aborting, &Progress};
    TReadPair pair(&sink);
    if (!pair.Ok()) {
      *aborting = true;
      return;
    }
    png_structp png = pair.Png;
    png_infop info = pair.Info;
    png_set_read_fn(png, &src, ReadData);
    png_set_user_limits(png, png_uint_32(IXMaxImageSide), png_uint_32(IXMaxImageSide));
    png_set_chunk_malloc_max(png, kMaxChunkBytes);
    // A chunk ahead of the image data that fails its CRC may have been the
    // transparency, or a damaged name of any chunk: the file fails, as for a
    // critical chunk. Behind the image data only texts follow; a damaged one is
    // dropped with a warning.
    png_set_crc_action(png, PNG_CRC_DEFAULT, PNG_CRC_ERROR_QUIT);

    png_uint_32 width = 0, height = 0;
    int depth = 0, colorType = 0, interlace = 0;
    if (!Guarded(png, [&] {
          png_read_info(png, info);
          png_get_IHDR(png, info, &width, &height, &depth, &colorType, &interlace, nullptr, nullptr);
        }))
      return;
    png_set_crc_action(png, PNG_CRC_DEFAULT, PNG_CRC_DEFAULT);

    // Only the text chunks ahead of the image data are known at this point.
    IOParams.PNG_TextKeys().clear();
    IOParams.PNG_TextValues().clear();
    png_textp text = nullptr;
    const int textCount = png_get_text(png, info, &text, nullptr);
    for (int i = 0; i < textCount; ++i) {
      IOParams.PNG_TextKeys().emplace_back(text[i].key ? text[i].key : "");
      IOParams.PNG_TextValues().emplace_back(text[i].text ? text[i].text : "");
    }

    // The embedded profile, kept for the writers or for converting the pixels.
    png_charp iccName = nullptr;
    int iccCompression = 0;
    png_bytep iccData = nullptr;
    png_uint_32 iccLength = 0;
    if (png_get_iCCP(png, info, &iccName, &iccCompression, &iccData, &iccLength) && iccData && iccLength > 0 &&
        iccLength <= kMaxChunkBytes)
      IOParams.InputICCProfile()->LoadFromBuffer(iccData, std::int32_t(iccLength));

    png_color_16p background = nullptr;
    if (png_get_bKGD(png, info, &background) && background)
      IOParams.SetPNG_Background(TRGB{Background8(background->blue, depth, colorType),
                                      Background8(background->green, depth, colorType),
                                      Background8(background->red, depth, colorType)});

    const bool isGray = colorType == PNG_COLOR_TYPE_GRAY;
    const bool isPalette = colorType == PNG_COLOR_TYPE_PALETTE;
    const bool native = IOParams.IsNativePixelFormat && (depth == 8 || depth == 16) && (isGray || isPalette);
    // A 1-bit palette with transparent entries is expanded like the deeper
    // ones, to keep its alpha.
    const bool onePaletteAlpha = isPalette && depth == 1 && png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (native) {
      if (depth == 16) png_set_swap(png);
    } else if (onePaletteAlpha) {
      png_set_expand(png);
      png_set_bgr(png);
      png_set_tRNS_to_alpha(png);
    } else {
      if ((isPalette && depth >= 2) || (isGray && (depth == 2 || depth == 4))) png_set_expand(png);
      // Rounded to the nearest level (v / 257), not cut to the high byte.
      if (depth == 16) png_set_scale_16(png);
      if (depth == 2 || depth == 4) png_set_packing(png);
      if ((isGray || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) && depth > 1) png_set_gray_to_rgb(png);
      if (depth > 1) {
        png_set_bgr(png);
        png_set_tRNS_to_alpha(png);
      }
    }
    int passes = 1;
    if (!Guarded(png, [&] {
          passes = png_set_interlace_handling(png);
          png_read_update_info(png, info);
        }))
      return;
    const int channels = png_get_channels(png, info);
    const std::size_t rowBytes = png_get_rowbytes(png, info);

    IOParams.SetImageCount(1);
    IOParams.SetWidth(std::int32_t(width));
    IOParams.SetOriginalWidth(std::int32_t(width));
    IOParams.SetHeight(std::int32_t(height));
    IOParams.SetOriginalHeight(std::int32_t(height));
    IOParams.SetBitsPerSample(depth);
    int samples = 1;
    if (colorType == PNG_COLOR_TYPE_RGB) samples = 3;
    else if (colorType == PNG_COLOR_TYPE_GRAY_ALPHA) samples = 2;
    else if (colorType == PNG_COLOR_TYPE_RGB_ALPHA) samples = 4;
    IOParams.SetSamplesPerPixel(samples);
    png_uint_32 resX = 0, resY = 0;
    int unit = 0;
    std::int32_t dpiX = 0, dpiY = 0;
    if (png_get_pHYs(png, info, &resX, &resY, &unit) && unit == PNG_RESOLUTION_METER) {
      dpiX = DpiOfPerMetre(resX);
      dpiY = DpiOfPerMetre(resY);
    }
    IOParams.SetDpiX(dpiX != 0 ? dpiX : IXGetGlobalSettings()->DefaultDPIX());
    IOParams.SetDpiY(dpiY != 0 ? dpiY : IXGetGlobalSettings()->DefaultDPIY());
    IOParams.FreeColorMap();
    png_colorp plte = nullptr;
    int plteCount = 0;
    if (isPalette && png_get_PLTE(png, info, &plte, &plteCount) && plteCount > 0) {
      TRGB* map = IOParams.NewColorMap(plteCount);
      for (int i = 0; i < plteCount; ++i) map[i] = TRGB{plte[i].blue, plte[i].green, plte[i].red};
    }
    const bool interlaced = interlace != PNG_INTERLACE_NONE;
    IOParams.SetPNG_Interlaced(interlaced);
    if (Preview) return;

    // A header may claim a size its data cannot hold: fail before allocating.
    if (!IXPlausibleImageSize(width, height, IXStreamBytesLeft(Stream) + std::int64_t(src.Pending()),
                              kMaxPixelsPerByte)) {
      IXFailReason(Progress, IXTooLarge(width, height));
      *aborting = true;
      return;
    }
    const bool onePalette = depth == 1 && isPalette && !onePaletteAlpha;
    TIXPixelFormat format = ix24RGB;
    if (depth == 1 && !isPalette) format = ix1g;
    else if (native && channels == 1) format = isPalette ? ix8p : (depth == 8 ? ix8g : ix16g);
    if (!Bitmap->Allocate(std::int32_t(width), std::int32_t(height), format)) {
      *aborting = true;
      return;
    }
    if (format == ix8p) {
      Bitmap->SetPaletteUsed(1 << depth);
      for (int i = 0; i < IOParams.ColorMapCount(); ++i) Bitmap->SetPalette(i, IOParams.ColorMap()[i]);
    }
    const bool direct = channels != 4 && !onePalette;
    if (direct && rowBytes > std::size_t(Bitmap->RowLen())) {
      *aborting = true;
      Bitmap->FreeImage(true);
      return;
    }

    // Interlaced passes refine rows read earlier, so their rows are read back too.
    const TIXDataAccess access = interlaced ? TIXDataAccess(ixdRead | ixdWrite) : ixdWrite;
    TIXAccessGuard keepAccess(Bitmap, access);
    TIXBitmap* alpha = channels == 4 ? Bitmap->AlphaChannel() : nullptr;
    TIXAccessGuard keepAlphaAccess(alpha, access);
    if (alpha) alpha->SetFull(false);
    // Rows of 4 channels and 1-bit palette rows are read aside and spread out; an
    // interlaced image keeps all of them, since each pass fills in earlier rows.
    std::vector<std::uint8_t> aside;
    if (!direct) aside.assign(rowBytes * (interlaced ? std::size_t(height) : 1), 0);
    TRGB pal1[2] = {TRGB{0, 0, 0}, TRGB{0, 0, 0}};
    for (int i = 0; i < 2 && i < IOParams.ColorMapCount(); ++i) pal1[i] = IOParams.ColorMap()[i];

    Progress.per1 = 100.0 / (double(height) * passes);
    Progress.val = 0;
    int last = -1;
    bool ok = true;
    for (int pass = 0; pass < passes && ok && !*aborting; ++pass) {
      for (std::uint32_t y = 0; y < height; ++y) {
        if (direct) {
          png_bytep row = Bitmap->ScanLine(int(y));
          ok = row && Guarded(png, [&] { png_read_row(png, row, nullptr); });
        } else {
          png_bytep row = aside.data() + (interlaced ? std::size_t(y) * rowBytes : 0);
          ok = Guarded(png, [&] { png_read_row(png, row, nullptr); });
          if (ok) {
            auto* dst = reinterpret_cast<TRGB*>(Bitmap->ScanLine(int(y)));
            if (alpha) {
              std::uint8_t* a = alpha->ScanLine(int(y));
              for (std::uint32_t x = 0; x < width; ++x, row += 4) {
                dst[x] = TRGB{row[0], row[1], row[2]};
                a[x] = row[3];
              }
            } else {
              for (std::uint32_t x = 0; x < width; ++x) dst[x] = pal1[(row[x >> 3] >> (7 - (x & 7))) & 1];
            }
          }
        }
        if (!ok) break;
        Step(Progress, last, false);
        if (*aborting) break;
      }
    }
    // The end is read too: a failed check of the last image data or a cut
    // behind it shows only there.
    if (ok && !*aborting) ok = Guarded(png, [&] { png_read_end(png, nullptr); });
    if (!ok) {
      *aborting = true;
      damaged = true;
    }

    // Pixels read as they are stored take their transparency from tRNS here:
    // a palette entry's alpha, or a gray level that stands for transparent.
    png_bytep trans = nullptr;
    int transCount = 0;
    png_color_16p transGray = nullptr;
    const bool stored = format == ix8p || format == ix8g || format == ix16g || format == ix1g;
    if (!damaged && stored && png_get_tRNS(png, info, &trans, &transCount, &transGray) &&
        (isPalette ? trans != nullptr : transGray != nullptr)) {
      TIXBitmap* a = Bitmap->AlphaChannel();
      bool opaque = true;
      {
        TIXAccessGuard keepA(a, TIXDataAccess(ixdRead | ixdWrite));
        a->SetFull(false);
        const unsigned key = isPalette ? 0 : transGray->gray;
        for (std::uint32_t y = 0; y < height; ++y) {
          const std::uint8_t* row = Bitmap->ScanLine(int(y));
          std::uint8_t* ar = a->ScanLine(int(y));
          for (std::uint32_t x = 0; x < width; ++x) {
            switch (format) {
              case ix8p: ar[x] = row[x] < transCount ? trans[row[x]] : 255; break;
              case ix8g: ar[x] = row[x] == key ? 0 : 255; break;
              case ix16g: ar[x] = unsigned(row[2 * x] | (row[2 * x + 1] << 8)) == key ? 0 : 255; break;
              default: ar[x] = unsigned((row[x >> 3] >> (7 - (x & 7))) & 1) == key ? 0 : 255; break;
            }
            opaque = opaque && ar[x] == 255;
          }
        }
      }
      // A gray key that no pixel has leaves the image opaque.
      if (opaque && !isPalette) Bitmap->RemoveAlphaChannel(false);
    }
  } catch (...) {
    *aborting = true;
    damaged = true;
  }
  if (damaged && !Preview) Bitmap->FreeImage(true);
  src.GiveBack();
}

// ---- content test -------------------------------------------------------------------------

bool IXPNGProbe(TStream* Stream) {
  const std::int64_t start = Stream->Position();
  std::uint8_t sig[8] = {0};
  const std::int32_t got = Stream->Read(sig, 8);
  Stream->Seek(start, soBeginning);
  return got >= 4 && sig[0] == 0x89 && sig[1] == 'P' && sig[2] == 'N' && sig[3] == 'G';
}

// ---- writer ---------------------------------------------------------------------------------

namespace {

/// The text entries handed to the library, kept alive until the header is written.
struct TTextEntries {
  std::vector<std::string> Keys, Values;
  std::vector<png_text> Items;
};

/// Keywords the library refuses (nothing but blanks) are left out, as libpng
/// once skipped them with a warning.
bool UsableKeyword(const std::string& Key) {
  return std::any_of(Key.begin(), Key.end(), [](char c) { return c != ' '; });
}

png_uint_32 PerMetreOfDpi(std::int32_t Dpi) {
  return png_uint_32(std::lround(double(std::max(0, Dpi)) * 100.0 / 2.54));
}

int FilterOf(TIOPNGFilter Filter) {
  switch (Filter) {
    case ioPNG_FILTER_NONE: return PNG_FILTER_NONE;
    case ioPNG_FILTER_SUB: return PNG_FILTER_SUB;
    case ioPNG_FILTER_PAETH: return PNG_FILTER_PAETH;
    case ioPNG_FILTER_UP: return PNG_FILTER_UP;
    case ioPNG_FILTER_AVG: return PNG_FILTER_AVG;
    case ioPNG_FILTER_ALL: return PNG_ALL_FILTERS;
  }
  return PNG_FILTER_NONE;
}

/// An 8-bit gray level of any pixel of a gray working bitmap.
std::uint8_t GrayLevel(TIXBitmap* B, const std::uint8_t* Row, int x, int y) {
  switch (B->PixelFormat()) {
    case ix8g: return Row[x];
    case ix16g: return Row[2 * x + 1];  // high byte of a little-endian sample
    case ix24RGB: return Row[3 * x + 2];
    case ix8p: return B->GetPalette(Row[x]).r;
    default: return B->GetPixels(x, y).r;
  }
}

TRGB ColourOf(TIXBitmap* B, const std::uint8_t* Row, int x, int y) {
  if (B->PixelFormat() == ix24RGB) return reinterpret_cast<const TRGB*>(Row)[x];
  if (B->PixelFormat() == ix8p) return B->GetPalette(Row[x]);
  return B->GetPixels(x, y);
}

std::uint32_t PairKey(TRGB c, std::uint8_t Alpha) {
  return (std::uint32_t(c.r) << 24) | (std::uint32_t(c.g) << 16) | (std::uint32_t(c.b) << 8) | Alpha;
}

bool HasPartialAlpha(TIXMask& Mask) {
  for (int y = 0; y < Mask.Height(); ++y) {
    const std::uint8_t* m = Mask.GetScanLine(y);
    for (int x = 0; x < Mask.Width(); ++x)
      if (m[x] != 0 && m[x] != 255) return true;
  }
  return false;
}

/// The key of a pixel in the palette of a transparent image; with Clear
/// given, every fully transparent pixel shares the one entry of that colour.
std::uint32_t PixelKey(TRGB c, std::uint8_t Alpha, const TRGB* Clear) {
  return Alpha == 0 && Clear ? PairKey(*Clear, 0) : PairKey(c, Alpha);
}

/// The palette of a transparent image: every (colour, alpha) pair it holds,
/// the translucent ones first so that the transparency chunk ends at the
/// first opaque entry. False when there are more than 256.
bool PairPalette(TIXBitmap* B, TIXMask& Mask, const TRGB* Clear, std::vector<png_color>& Plte,
                 std::vector<png_byte>& Trns, std::unordered_map<std::uint32_t, png_byte>& Index) {
  std::unordered_set<std::uint32_t> seen;
  for (int y = 0; y < B->Height(); ++y) {
    const std::uint8_t* row = B->ScanLine(y);
    const std::uint8_t* m = Mask.GetScanLine(y);
    for (int x = 0; x < B->Width(); ++x) {
      seen.insert(PixelKey(ColourOf(B, row, x, y), m[x], Clear));
      if (seen.size() > 256) return false;
    }
  }
  std::vector<std::uint32_t> keys(seen.begin(), seen.end());
  std::sort(keys.begin(), keys.end(), [](std::uint32_t a, std::uint32_t b) {
    const bool ta = (a & 0xFF) != 255, tb = (b & 0xFF) != 255;
    return ta != tb ? ta : a < b;
  });
  for (const std::uint32_t k : keys) {
    Index[k] = png_byte(Plte.size());
    Plte.push_back(png_color{png_byte(k >> 24), png_byte(k >> 16), png_byte(k >> 8)});
    if ((k & 0xFF) != 255) Trns.push_back(png_byte(k));
  }
  return true;
}

/// The first entry with the smallest sum of channel differences.
int NearestEntry(const std::vector<png_color>& Plte, TRGB c) {
  int best = 0, bestDist = 1 << 30;
  for (std::size_t i = 0; i < Plte.size(); ++i) {
    const int d = std::abs(Plte[i].red - c.r) + std::abs(Plte[i].green - c.g) + std::abs(Plte[i].blue - c.b);
    if (d < bestDist) best = int(i), bestDist = d;
  }
  return best;
}

}  // namespace

void IXPNGWrite(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& IOParams, TProgressRec& Progress,
                TIXMask* AlphaMask) {
  bool ownFlag = false;
  bool* aborting = Progress.Aborting ? Progress.Aborting : &ownFlag;
  TWritePair pair;
  if (!pair.Ok() || !Bitmap || Bitmap->IsEmpty()) throw EInvalidGraphic(kCreateError);
  png_structp png = pair.Png;
  png_infop info = pair.Info;
  TWriteSink sink(Stream, aborting);
  png_set_write_fn(png, &sink, WriteData, FlushData);

  const int samples = IOParams.SamplesPerPixel();
  if (samples == 1 && IOParams.BitsPerSample() != 1 && IOParams.BitsPerSample() != 8 &&
      IOParams.BitsPerSample() != 16)
    IOParams.SetBitsPerSample(8);
  const int bits = IOParams.BitsPerSample();
  const bool useMask = AlphaMask && !AlphaMask->Full() && AlphaMask->Width() == Bitmap->Width() &&
                       AlphaMask->Height() == Bitmap->Height() && AlphaMask->BitsPerPixel() == 8;

  // The working bitmap: rows of the layout the library is given.
  std::unique_ptr<TIXBitmap> copy;
  TIXBitmap* work = Bitmap;
  auto convertedTo = [&](TIXPixelFormat Format) {
    copy = std::make_unique<TIXBitmap>(Bitmap->Width(), Bitmap->Height(), Format);
    if (copy->IsEmpty()) throw EInvalidGraphic(kCreateError);
    copy->CopyAndConvertFormat(Bitmap);
    work = copy.get();
  };
  const TIXPixelFormat pf = Bitmap->PixelFormat();
  if (samples == 1 && bits == 1) {
    if (pf != ix1g) {
      TRGB c0{}, c1{};
      copy = IXConvertTwoColorsTo1Bit(Bitmap, c0, c1);
      if (copy) work = copy.get();
      else convertedTo(ix1g);
    }
  } else if (samples == 1) {
    if (pf != ix8p && pf != ix8g && pf != ix16g && pf != ix24RGB) convertedTo(ix24RGB);
  } else if (pf != ix24RGB) {
    // Colour output is written from blue-green-red rows.
    convertedTo(ix24RGB);
  }
  TIXPixelFormat wf = work->PixelFormat();
  const int width = work->Width(), height = work->Height();

  int colorType = PNG_COLOR_TYPE_RGB;
  int depth = 8;
  if (samples == 1) {
    colorType = wf == ix1g ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_PALETTE;
    depth = wf == ix1g ? 1 : bits;
  } else if (useMask) {
    colorType = PNG_COLOR_TYPE_RGB_ALPHA;
  }

  // Palette output with a mask: every (colour, alpha) pair of the image gets
  // an entry, and when there are more than 256, every fully transparent pixel
  // shares one background entry: a palette that fits is kept exactly. Beyond
  // that, partial transparency makes the file RGBA (a background entry alone
  // could only keep pixels fully opaque or fully transparent), and on/off
  // transparency a transparent background entry ahead of the quantizer's
  // colours. Without a mask the quantizer's colours, or gray output when the
  // image is gray.
  std::unique_ptr<TIXQuantizer> quant;
  TRGB colours[256] = {};
  std::vector<png_color> plte;
  std::vector<png_byte> trns;
  std::unordered_map<std::uint32_t, png_byte> pairIndex;
  bool maskedPalette = false, pairPalette = false;
  const TRGB clearColour = IOParams.PNG_Background();
  const TRGB* pairClear = nullptr;
  if (colorType == PNG_COLOR_TYPE_PALETTE && useMask) {
    TIXAccessGuard keepAccess(work, ixdRead);
    depth = 8;
    pairPalette = PairPalette(work, *AlphaMask, nullptr, plte, trns, pairIndex);
    if (!pairPalette) {
      pairClear = &clearColour;
      pairPalette = PairPalette(work, *AlphaMask, pairClear, plte, trns, pairIndex);
    }
    if (!pairPalette && HasPartialAlpha(*AlphaMask)) colorType = PNG_COLOR_TYPE_RGB_ALPHA;
  }
  if (colorType == PNG_COLOR_TYPE_RGB_ALPHA && wf != ix24RGB) {
    convertedTo(ix24RGB);
    wf = ix24RGB;
  }
  if (colorType == PNG_COLOR_TYPE_PALETTE && !pairPalette) {
    if (useMask) {
      depth = 8;
      maskedPalette = true;
      const int n = std::min(1 << std::min(bits, 8), 255);
      // Transparent pixels become entry 0: their colours take no room.
      quant = std::make_unique<TIXQuantizer>(work, colours, n, [&](int y) { return AlphaMask->GetScanLine(y); });
      const TRGB bg = IOParams.PNG_Background();
      plte.push_back(png_color{bg.r, bg.g, bg.b});
      const int entries = std::min((1 << std::min(bits, 8)) + 1, 256);
      for (int i = 1; i < entries; ++i) plte.push_back(png_color{colours[i - 1].r, colours[i - 1].g, colours[i - 1].b});
    } else {
      quant = std::make_unique<TIXQuantizer>(work, colours, 256);
      if (quant->GrayScale()) {
        colorType = PNG_COLOR_TYPE_GRAY;
      } else {
        for (int i = 0; i < 256; ++i) plte.push_back(png_color{colours[i].r, colours[i].g, colours[i].b});
      }
    }
  }

  TTextEntries texts;
  const std::size_t textCount = std::min(IOParams.PNG_TextKeys().size(), IOParams.PNG_TextValues().size());
  for (std::size_t i = 0; i < textCount; ++i) {
    if (!UsableKeyword(IOParams.PNG_TextKeys()[i])) continue;
    texts.Keys.push_back(IOParams.PNG_TextKeys()[i]);
    texts.Values.push_back(IOParams.PNG_TextValues()[i]);
  }
  for (std::size_t i = 0; i < texts.Keys.size(); ++i) {
    png_text t{};
    t.compression = PNG_TEXT_COMPRESSION_NONE;
    t.key = texts.Keys[i].data();
    t.text = texts.Values[i].data();
    t.text_length = texts.Values[i].size();
    texts.Items.push_back(t);
  }

  const TRGB bg = IOParams.PNG_Background();
  png_color_16 bkgd{};
  if (pairPalette) {
    bkgd.index = png_byte(NearestEntry(plte, bg));
  } else if (colorType == PNG_COLOR_TYPE_PALETTE) {
    bkgd.index = png_byte(quant->GetRGBIndex(bg) + (maskedPalette ? 1 : 0));
  } else if (colorType == PNG_COLOR_TYPE_GRAY) {
    const int top = (1 << depth) - 1;
    bkgd.gray = png_uint_16((IXRGBToGray(bg) * top + 127) / 255);
  } else {
    bkgd.red = bg.r;
    bkgd.green = bg.g;
    bkgd.blue = bg.b;
  }
  // A gray file takes only a gray profile and a colour file a colour one.
  const TIXICC* profile =
      IXProfileToEmbed(IOParams, colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA ? "GRAY" : "RGB ");
  png_byte transparent = 0;
  int passes = 1;
  if (!Guarded(png, [&] {
        png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), depth, colorType,
                     IOParams.PNG_Interlaced() ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        if (!plte.empty()) png_set_PLTE(png, info, plte.data(), int(plte.size()));
        if (maskedPalette) png_set_tRNS(png, info, &transparent, 1, nullptr);
        if (!trns.empty()) png_set_tRNS(png, info, trns.data(), int(trns.size()), nullptr);
        png_set_pHYs(png, info, PerMetreOfDpi(IOParams.DpiX()), PerMetreOfDpi(IOParams.DpiY()), PNG_RESOLUTION_METER);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, FilterOf(IOParams.PNG_Filter()));
        png_set_bKGD(png, info, &bkgd);
        png_set_compression_level(png, std::clamp(IOParams.PNG_Compression(), 0, 9));
        png_set_compression_buffer_size(png, kBlockSize);
        if (!texts.Items.empty()) png_set_text(png, info, texts.Items.data(), int(texts.Items.size()));
        // A profile libpng finds unfit is left out with a warning, not a failure.
        png_set_benign_errors(png, 1);
        if (profile)
          png_set_iCCP(png, info, "ICC Profile", PNG_COMPRESSION_TYPE_BASE, profile->Raw(),
                       png_uint_32(profile->RawLength()));
        png_write_info(png, info);
        passes = png_set_interlace_handling(png);
      }))
    throw EInvalidGraphic(kCreateError);

  TIXAccessGuard keepAccess(work, ixdRead);
  Progress.per1 = 100.0 / (double(height) * passes);
  Progress.val = 0;
  int last = -1;
  const std::size_t rowBytes = colorType == PNG_COLOR_TYPE_RGB_ALPHA ? std::size_t(width) * 4
                               : colorType == PNG_COLOR_TYPE_RGB   ? std::size_t(width) * 3
                               : depth == 16                       ? std::size_t(width) * 2
                               : depth == 1                        ? (std::size_t(width) + 7) / 8
                                                                   : std::size_t(width);
  // Row y as the file holds it (red, green, blue order); Out has rowBytes bytes.
  const auto fileRow = [&](int y, std::uint8_t* out) -> const std::uint8_t* {
    const std::uint8_t* src = work->ScanLine(y);
    if ((colorType == PNG_COLOR_TYPE_GRAY && depth == 1) ||
        (colorType == PNG_COLOR_TYPE_PALETTE && !maskedPalette && !pairPalette && wf == ix8p) ||
        (colorType == PNG_COLOR_TYPE_GRAY && depth == 8 && wf == ix8g))
      return src;  // the bitmap's row is already the file's
    if (colorType == PNG_COLOR_TYPE_RGB) {
      for (int x = 0; x < width; ++x) {
        out[3 * x] = src[3 * x + 2], out[3 * x + 1] = src[3 * x + 1], out[3 * x + 2] = src[3 * x];
      }
    } else if (colorType == PNG_COLOR_TYPE_RGB_ALPHA) {
      const std::uint8_t* m = AlphaMask->GetScanLine(y);
      for (int x = 0; x < width; ++x) {
        out[4 * x] = src[3 * x + 2], out[4 * x + 1] = src[3 * x + 1], out[4 * x + 2] = src[3 * x];
        out[4 * x + 3] = m[x];
      }
    } else if (pairPalette) {
      const std::uint8_t* m = AlphaMask->GetScanLine(y);
      for (int x = 0; x < width; ++x)
        out[x] = pairIndex.find(PixelKey(ColourOf(work, src, x, y), m[x], pairClear))->second;
    } else if (colorType == PNG_COLOR_TYPE_PALETTE && maskedPalette) {
      const std::uint8_t* m = AlphaMask->GetScanLine(y);
      for (int x = 0; x < width; ++x) {
        if (wf == ix8g) out[x] = m[x] < 255 ? 0 : (src[x] == 0 ? 1 : src[x]);
        else out[x] = m[x] == 255 ? std::uint8_t(quant->GetRGBIndex(ColourOf(work, src, x, y)) + 1) : 0;
      }
    } else if (colorType == PNG_COLOR_TYPE_PALETTE) {
      for (int x = 0; x < width; ++x) out[x] = std::uint8_t(quant->GetRGBIndex(ColourOf(work, src, x, y)));
    } else if (depth == 16) {
      // Big-endian samples: a 16-bit source keeps all its bits, 8-bit levels
      // stretch to the full range.
      for (int x = 0; x < width; ++x) {
        const std::uint16_t v = wf == ix16g ? std::uint16_t(src[2 * x] | (src[2 * x + 1] << 8))
                                            : std::uint16_t(GrayLevel(work, src, x, y) * 257);
        out[std::size_t(x) * 2] = std::uint8_t(v >> 8);
        out[std::size_t(x) * 2 + 1] = std::uint8_t(v);
      }
    } else {
      for (int x = 0; x < width; ++x) out[x] = GrayLevel(work, src, x, y);
    }
    return out;
  };

  if (passes == 1) {
    // The image data as one zlib stream of libdeflate slices, in IDAT chunks
    // of the library's buffer size.
    TPNGRows rows;
    rows.Height = height;
    rows.RowBytes = rowBytes;
    rows.PixelBytes = std::max(1, int(png_get_channels(png, info)) * depth / 8);
    rows.Filters = FilterOf(IOParams.PNG_Filter());
    rows.Level = std::clamp(IOParams.PNG_Compression(), 0, 9);
    rows.Row = fileRow;
    // Quantizer lookups and rows mapped from a file are one thread's work.
    rows.RowsThreadSafe = !quant && work->Location() == ixMemory;
    std::vector<std::uint8_t> chunk;
    chunk.reserve(kBlockSize);
    bool failed = false;
    int rowsPut = 0;
    const auto writeChunk = [&] {
      if (!Guarded(png, [&] { png_write_chunk(png, reinterpret_cast<png_const_bytep>("IDAT"), chunk.data(), chunk.size()); }))
        failed = true;
      chunk.clear();
    };
    const bool done = IXPNGDeflateRows(rows, [&](const std::uint8_t* data, std::size_t size, int rowsDone) {
      while (size > 0 && !failed && !*aborting) {
        const std::size_t k = std::min(size, kBlockSize - chunk.size());
        chunk.insert(chunk.end(), data, data + k);
        data += k;
        size -= k;
        if (chunk.size() == kBlockSize) writeChunk();
      }
      for (; rowsPut < rowsDone && !failed && !*aborting; ++rowsPut) Step(Progress, last, true);
      return !failed && !*aborting;
    });
    if (done && !chunk.empty()) writeChunk();
    if (failed || (!done && !*aborting)) throw EInvalidGraphic(kCreateError);
    if (!*aborting && !Guarded(png, [&] { png_write_chunk(png, reinterpret_cast<png_const_bytep>("IEND"), nullptr, 0); }))
      throw EInvalidGraphic(kCreateError);
    sink.Flush();
    return;
  }

  std::vector<std::uint8_t> buf(rowBytes);
  for (int pass = 0; pass < passes && !*aborting; ++pass) {
    for (int y = 0; y < height; ++y) {
      png_bytep row = const_cast<png_bytep>(fileRow(y, buf.data()));
      if (!Guarded(png, [&] { png_write_row(png, row); })) throw EInvalidGraphic(kCreateError);
      Step(Progress, last, true);
      if (*aborting) break;
    }
  }
  if (!*aborting && !Guarded(png, [&] { png_write_end(png, nullptr); })) throw EInvalidGraphic(kCreateError);
  sink.Flush();
}
