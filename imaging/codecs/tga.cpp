/*
 * Recognises, reads and writes TGA images. Reading first takes the metadata from the footer and
 * extension area at the end of the stream, then goes back to the start for the header, palette and
 * pixel rows, which TPixelSource delivers plain or unpacked. Writing runs header, identification,
 * palette, rows, extension area and footer, with EncodeRow packing rows when compression is on.
 * Offsets count from the stream position at entry, so an image need not begin at position 0. Both
 * directions report failure through the abort flag rather than by letting a standard exception
 * out.
 */
#include "imaging/codecs/tga.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "imaging/codecs/codecsupport.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixexif.h"
#include "imaging/container/ixmask.h"
#include "imaging/container/ixsamples.h"
#include "imaging/container/ixsettings.h"
#include "imaging/io/ioparams.h"
#include "imaging/processing/ixcolordepth.h"
#include "imaging/container/ixquantizer.h"
#include "platform/datetime.h"

namespace {

constexpr int kHeaderSize = 18;
constexpr int kFooterSize = 26;
constexpr int kExtensionSize = 495;
// The 17 characters and their terminating zero make up the 18 bytes that are compared and written.
const char kSignature[18] = "TRUEVISION-XFILE.";

// Types 9, 10 and 11 are the run-length forms of 1, 2 and 3, which is why the reader can test type
// >= 9 and the writer can add 8.
bool AcceptedType(int t) { return t == 1 || t == 2 || t == 3 || t == 9 || t == 10 || t == 11; }
/// Depth 15 is 16 bits per pixel with the top bit unused.
bool AcceptedDepth(int d) { return d == 1 || d == 4 || d == 8 || d == 15 || d == 16 || d == 24 || d == 32; }

// Midnight of the current day, or 0 if the date cannot be encoded.
TDateTime Today() {
  const plat::LocalTime t = plat::now_local();
  TDateTime v = 0;
  IXTryEncodeDateTime(t.year, t.month, t.day, 0, 0, 0, v);
  return v;
}

/// Text of a fixed field, up to its first zero byte.
std::string FieldText(const std::uint8_t* p, int Size) {
  int n = 0;
  while (n < Size && p[n]) ++n;
  return std::string(reinterpret_cast<const char*>(p), std::size_t(n));
}

TRGB From15(std::uint16_t v) {
  // Red is in bits 10 to 14, green in 5 to 9 and blue in 0 to 4. Bit 15 is ignored.
  return IXMakeRGB(IXSampleTo8((v >> 10) & 31, 5), IXSampleTo8((v >> 5) & 31, 5), IXSampleTo8(v & 31, 5));
}

/// The extension area's fields into Params.
void ReadExtension(const std::uint8_t* e, TIOParamBlock& P) {
  // The caller must supply all kExtensionSize bytes and set the defaults beforehand, since
  // unusable date, aspect and gamma fields are skipped here.
  P.SetTGA_Author(FieldText(e + 2, 41));
  const int month = IXGetLE16(e + 367), day = IXGetLE16(e + 369), year = IXGetLE16(e + 371);
  const int hour = IXGetLE16(e + 373), minute = IXGetLE16(e + 375), second = IXGetLE16(e + 377);
  TDateTime date = 0;
  // A zero-filled or impossible date fails these tests and leaves the date set earlier by
  // IXTGARead.
  if (month >= 1 && month <= 12 && day >= 1 && day <= 31 && year >= 1 && year <= 2499 && hour < 24 && minute < 60 &&
      second < 60 && IXTryEncodeDateTime(year, month, day, hour, minute, second, date))
    P.SetTGA_Date(date);
  P.SetTGA_ImageName(FieldText(e + 379, 41));
  P.SetTGA_Background(IXMakeRGB(e[471], e[472], e[473]));
  const int an = IXGetLE16(e + 474), ad = IXGetLE16(e + 476), gn = IXGetLE16(e + 478), gd = IXGetLE16(e + 480);
  // A zero in either half means the ratio is not given, and also must not reach the division.
  if (an && ad) P.SetTGA_AspectRatio(double(an) / ad);
  if (gn && gd) P.SetTGA_Gamma(double(gn) / gd);
}

/// Pixels of one stored row, plain or from run-length packets (a packet that
/// reaches past the row continues on the next one).
class TPixelSource {
 public:
  // The reader is held by reference and must outlive this object. PixelBytes may be at most 4, the
  // size of fValue.
  TPixelSource(TIXByteReader& R, int PixelBytes, bool Packed) : fR(R), fP(PixelBytes), fPacked(Packed) {}
  /// Count pixels into Out; false when the data end first.
  bool Row(std::uint8_t* Out, int Count) {
    if (!fPacked) return fR.Read(Out, fP * Count) == fP * Count;
    int done = 0;
    while (done < Count) {
      if (fLeft == 0) {
        std::uint8_t h = 0;
        if (fR.Read(&h, 1) != 1) return false;
        // The low seven bits hold the count less one and the top bit marks a run: 0x83 is one
        // pixel repeated four times, 0x03 is four pixels stored in full.
        fLeft = (h & 0x7F) + 1;
        fRun = (h & 0x80) != 0;
        if (fRun && fR.Read(fValue, fP) != fP) return false;
      }
      // With 10 pixels left in a packet and 3 places left in the row, 3 are delivered now and 7
      // stay in fLeft for the next call.
      const int n = std::min(fLeft, Count - done);
      std::uint8_t* o = Out + std::size_t(done) * std::size_t(fP);
      if (fRun) {
        for (int i = 0; i < n; ++i) std::memcpy(o + i * fP, fValue, std::size_t(fP));
      } else if (fR.Read(o, n * fP) != n * fP) {
        return false;
      }
      done += n;
      fLeft -= n;
    }
    return true;
  }

 private:
  TIXByteReader& fR;
  int fP;
  bool fPacked;
  // The unfinished packet, kept between calls to Row, so rows must be fetched in stored order from
  // a single object.
  int fLeft = 0;
  bool fRun = false;
  std::uint8_t fValue[4] = {};
};

}  // namespace

bool IXTGAProbe(TStream* Stream) {
  const std::int64_t at = Stream->Position();
  std::uint8_t h[kHeaderSize];
  bool ok = false;
  try {
    // The format has no signature at its start, so the test rests on plausible header fields:
    // known type and depth, a map flag of 0 or 1 and a nonzero size.
    ok = IXReadExact(Stream, h, kHeaderSize) && AcceptedType(h[2]) && AcceptedDepth(h[16]) && h[1] <= 1 &&
         IXGetLE16(h + 12) != 0 && IXGetLE16(h + 14) != 0;
  } catch (const std::exception&) {
    ok = false;
  }
  // The position is put back whatever the outcome, so that another probe or the reader can start
  // at the same place.
  Stream->Seek(at, soBeginning);
  return ok;
}

void IXTGARead(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& Params, TProgressRec& Progress, bool Preview,
               std::shared_ptr<TIXMask>& AlphaMask, bool IgnoreAlpha) {
  bool local = false;
  bool& aborting = IXAbortFlag(Progress, local);
  // Shared exit for all failures. With IgnoreAlpha the caller's mask is not touched.
  auto fail = [&] {
    IXFailRead(aborting, Bitmap, Preview);
    if (!IgnoreAlpha) AlphaMask.reset();
  };
  try {
    const std::int64_t S = Stream->Position(), size = Stream->Size();
    // Defaults go in first so that values from an earlier image do not survive when this one has
    // no extension area.
    Params.SetTGA_Author("");
    Params.SetTGA_ImageName("");
    Params.SetTGA_Date(Today());
    Params.SetTGA_Background(IXMakeRGB(0, 0, 0));
    Params.SetTGA_AspectRatio(1.0);
    Params.SetTGA_Gamma(2.2);
    if (size - S >= kHeaderSize + kFooterSize) {
      std::uint8_t f[kFooterSize];
      Stream->Seek(size - kFooterSize, soBeginning);
      if (IXReadExact(Stream, f, kFooterSize) && std::memcmp(f + 8, kSignature, 18) == 0) {
        const std::uint32_t ext = IXGetLE32(f);
        std::uint8_t e[kExtensionSize];
        // The offset counts from the image start, and the whole area must fit in the stream. The
        // sum is done in 64 bits so that a huge offset cannot wrap past the check.
        if (ext != 0 && S + std::int64_t(ext) + kExtensionSize <= size) {
          Stream->Seek(S + std::int64_t(ext), soBeginning);
          if (IXReadExact(Stream, e, kExtensionSize)) ReadExtension(e, Params);
        }
      }
    }
    // The footer search moved the stream, so it must return to the header before the byte reader
    // is created.
    Stream->Seek(S, soBeginning);
    TIXByteReader r(Stream);
    std::uint8_t h[kHeaderSize];
    if (r.Read(h, kHeaderSize) != kHeaderSize) return fail();
    Params.SetTGA_XPos(IXGetLE16(h + 8));
    Params.SetTGA_YPos(IXGetLE16(h + 10));
    const int type = h[2];
    int depth = h[16];
    if (!AcceptedType(type) || !AcceptedDepth(depth)) return fail();
    // From here 15 and 16 bits share one path, as both take two bytes per pixel.
    if (depth == 15) depth = 16;
    // The length is a single byte, at most 255, so the identification always fits.
    std::uint8_t id[256];
    if (h[0] && r.Read(id, h[0]) != h[0]) return fail();
    // The identification is text; writers end it with a zero byte.
    Params.SetTGA_Descriptor(FieldText(id, h[0]));

    // The palette: a 3-3-2 colour cube until the file's own map replaces it.
    std::array<TRGB, 256> pal{};
    std::array<std::uint8_t, 256> palAlpha{};
    palAlpha.fill(255);
    // The top three bits of the index give red, the next three green and the last two blue. Index
    // 0 becomes (28, 28, 60) and index 255 becomes (252, 252, 252).
    for (int i = 0; i < 256; ++i)
      pal[std::size_t(i)] = IXMakeRGB(std::uint8_t((i >> 5) * 32 + 28), std::uint8_t(((i >> 2) & 7) * 32 + 28),
                                      std::uint8_t((i & 3) * 64 + 60));
    bool mapAlpha = false;
    Params.FreeColorMap();
    if (h[1] == 1) {
      const int first = IXGetLE16(h + 3), length = IXGetLE16(h + 5), entryBits = h[7];
      // Rounding up gives 15-bit entries their two bytes.
      const int entryBytes = (entryBits + 7) / 8;
      std::vector<std::uint8_t> map(std::size_t(length) * std::size_t(entryBytes));
      // The whole map is read, including entries that will not be used, so that the reader ends up
      // at the first pixel.
      if (r.Read(map.data(), int(map.size())) != int(map.size())) return fail();
      // A map of zero-bit entries holds no bytes and no colours.
      for (int i = 0; entryBytes > 0 && i < length; ++i) {
        // Entries past the palette's 256 are passed over.
        const int at = first + i;
        // With first 250 and length 10, entries 0 to 5 fill colours 250 to 255 and the other four
        // are dropped.
        if (at > 255) break;
        const std::uint8_t* p = &map[std::size_t(i) * std::size_t(entryBytes)];
        switch (entryBits) {
          case 15:
          case 16: pal[std::size_t(at)] = From15(IXGetLE16(p)); break;
          // Map entries are stored blue, green, red.
          case 24: pal[std::size_t(at)] = IXMakeRGB(p[2], p[1], p[0]); break;
          case 32:
            pal[std::size_t(at)] = IXMakeRGB(p[2], p[1], p[0]);
            palAlpha[std::size_t(at)] = p[3];
            mapAlpha = true;
            break;
          default: break;
        }
      }
      const int count = std::min(length, 256);
      if (count > 0) std::copy(pal.begin(), pal.begin() + count, Params.NewColorMap(count));
      Params.SetTGA_GrayLevel(false);
    } else if (depth == 8) {
      // Eight-bit pixels without a map are grey levels, so an identity ramp lets them share the
      // palette path below.
      for (int i = 0; i < 256; ++i) pal[std::size_t(i)] = IXMakeRGB(std::uint8_t(i), std::uint8_t(i), std::uint8_t(i));
      Params.SetTGA_GrayLevel(true);
    } else if (depth == 1) {
      pal[0] = IXMakeRGB(0, 0, 0);
      pal[1] = IXMakeRGB(255, 255, 255);
    }
    // Where the pixels begin, worked out from the header alone. It serves the size checks; the
    // reader is already there.
    const std::int64_t dataStart = S + kHeaderSize + h[0] +
                                   (h[1] == 1 ? std::int64_t(IXGetLE16(h + 5)) * ((h[7] + 7) / 8) : 0);
    const bool packed = type >= 9;
    Params.SetTGA_Compressed(packed);
    const int w = IXGetLE16(h + 12), ht = IXGetLE16(h + 14);
    IXSetReadSize(Params, w, ht);
    IXSetDefaultResolution(Params);
    Params.SetImageCount(1);
    switch (depth) {
      case 1: Params.SetBitsPerSample(1), Params.SetSamplesPerPixel(1); break;
      case 4: Params.SetBitsPerSample(4), Params.SetSamplesPerPixel(1); break;
      case 8: Params.SetBitsPerSample(8), Params.SetSamplesPerPixel(1); break;
      case 16: Params.SetBitsPerSample(5), Params.SetSamplesPerPixel(3); break;
      case 24: Params.SetBitsPerSample(8), Params.SetSamplesPerPixel(3); break;
      default: Params.SetBitsPerSample(8), Params.SetSamplesPerPixel(4); break;
    }
    // A preview ends here with Params filled in and no pixel data read.
    if (Preview || !Bitmap) return;
    // Packets of pixels below a byte have no layout.
    if (packed && depth < 8) return fail();
    if (w == 0 || ht == 0) return fail();

    const int pixelBytes = depth / 8;
    // Rows of small pixels are padded to whole bytes: 10 pixels take 2 bytes at 1 bit, and 5
    // pixels take 3 bytes at 4 bits.
    const std::int64_t rowBytes = depth == 1 ? (w + 7) / 8 : depth == 4 ? (w + 1) / 2 : std::int64_t(w) * pixelBytes;
    const std::int64_t left = size - dataStart;
    // A packet of 128 pixels takes at least two bytes.
    if (!IXPlausibleImageSize(w, ht, left, packed ? 64.0 : 8.0 / depth)) return fail();
    // Plain data have an exact size, so a short file is refused before the bitmap is allocated.
    // Packed data can be found short only while decoding.
    if (!packed && left < rowBytes * ht) return fail();
    if (!Bitmap->Allocate(w, ht, depth == 1 ? ix1g : ix24RGB)) return fail();
    // Alpha comes either from the fourth byte of 32-bit pixels or, for 8-bit pixels, from a map
    // with 32-bit entries.
    const bool withAlpha = !IgnoreAlpha && (depth == 32 || (depth == 8 && mapAlpha));
    TIXMask* mask = nullptr;
    if (withAlpha) {
      if (!AlphaMask) AlphaMask = std::make_shared<TIXMask>();
      AlphaMask->AllocateBits(w, ht, 8);
      // Starting opaque means that rows not reached after a cancelled read stay visible.
      AlphaMask->Fill(255);
      AlphaMask->SetFull(false);
      mask = AlphaMask.get();
    }
    TIXAccessGuard access(Bitmap, ixdWrite);
    const bool topDown = (h[17] & 0x20) != 0, rightToLeft = (h[17] & 0x10) != 0;
    // Below 8 bits the source counts bytes instead of pixels, matching the count passed to Row in
    // the loop.
    TPixelSource source(r, depth < 8 ? 1 : pixelBytes, packed);
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(depth < 8 ? rowBytes : std::int64_t(w) * pixelBytes));
    std::vector<std::uint8_t> alpha(std::size_t(w), 255);
    const double per1 = 100.0 / ht;
    TIXRowProgress progress(Progress, aborting);
    for (int row = 0; row < ht; ++row) {
      if (!source.Row(raw.data(), depth < 8 ? int(rowBytes) : w)) return fail();
      // Unless bit 0x20 is set, rows are stored bottom up: in a 10-row image the first stored row
      // goes to y = 9.
      const int y = topDown ? row : ht - 1 - row;
      std::uint8_t* dst = Bitmap->GetScanLine(y);
      // Copies the first three bytes of TRGB as they lie in memory, so its layout must match a
      // scan line's.
      auto put = [&](int x, const TRGB& c) { std::memcpy(dst + 3 * std::size_t(x), &c, 3); };
      switch (depth) {
        case 1: std::memcpy(dst, raw.data(), std::size_t(rowBytes)); break;
        case 4:
          // The left pixel of each pair is in the high four bits.
          for (int x = 0; x < w; ++x) put(x, pal[std::size_t((x & 1) ? raw[std::size_t(x >> 1)] & 15 : raw[std::size_t(x >> 1)] >> 4)]);
          break;
        case 8:
          for (int x = 0; x < w; ++x) {
            put(x, pal[raw[std::size_t(x)]]);
            alpha[std::size_t(x)] = palAlpha[raw[std::size_t(x)]];
          }
          break;
        case 16:
          for (int x = 0; x < w; ++x) put(x, From15(IXGetLE16(&raw[std::size_t(x) * 2])));
          break;
        // File pixels are already in the byte order of the bitmap's rows, so they are copied
        // unchanged.
        case 24: std::memcpy(dst, raw.data(), std::size_t(w) * 3); break;
        default:
          for (int x = 0; x < w; ++x) {
            std::memcpy(dst + 3 * std::size_t(x), &raw[std::size_t(x) * 4], 3);
            alpha[std::size_t(x)] = raw[std::size_t(x) * 4 + 3];
          }
          break;
      }
      if (rightToLeft) {
        if (depth == 1) {
          // Bits are read from a copy because the loop overwrites positions that it still has to
          // read.
          std::vector<std::uint8_t> bits(dst, dst + rowBytes);
          for (int x = 0; x < w; ++x) {
            const int from = w - 1 - x;
            const bool on = (bits[std::size_t(from >> 3)] >> (7 - (from & 7))) & 1;
            if (on) dst[x >> 3] |= std::uint8_t(0x80 >> (x & 7));
            else dst[x >> 3] &= std::uint8_t(~(0x80 >> (x & 7)));
          }
        } else {
          // Swapping stops at the middle, since going on would undo the mirroring. The centre
          // pixel of an odd width stays put.
          for (int x = 0; x < w / 2; ++x)
            for (int c = 0; c < 3; ++c) std::swap(dst[3 * x + c], dst[3 * (w - 1 - x) + c]);
        }
        // Alpha has to be mirrored with the colours or the mask would no longer line up with them.
        std::reverse(alpha.begin(), alpha.end());
      }
      if (mask) std::memcpy(mask->GetScanLine(y), alpha.data(), std::size_t(w));
      // Stopping here keeps the rows decoded so far and still finishes the mask below, unlike
      // fail().
      if (!progress.Step((row + 1) * per1, false)) break;
    }
    if (mask) {
      mask->SyncRect();
      mask->SyncFull();
      // Alpha 0 everywhere is an unused fourth byte; 255 everywhere tells nothing.
      if (mask->IsEmpty() || mask->Full()) AlphaMask.reset();
    }
  } catch (const std::exception&) {
    fail();
  }
}

// ---- writing ---------------------------------------------------------------------------------

namespace {

/// One row of pixels (PixelBytes each) as run-length packets: runs of 2 to 128
/// equal pixels, raw packets of up to 128 that end where two equal pixels begin.
void EncodeRow(const std::uint8_t* Row, int Count, int PixelBytes, std::vector<std::uint8_t>& Out) {
  // Out is refilled for each row, so written packets do not cross row ends. The pixels A A A B C C
  // become 0x82 A, 0x00 B, 0x81 C.
  Out.clear();
  auto same = [&](int a, int b) {
    return std::memcmp(Row + std::size_t(a) * PixelBytes, Row + std::size_t(b) * PixelBytes, std::size_t(PixelBytes)) == 0;
  };
  int x = 0;
  while (x < Count) {
    int run = 1;
    while (x + run < Count && run < 128 && same(x, x + run)) ++run;
    if (run >= 2) {
      // The count is stored less one, so the longest run of 128 gives 0xFF.
      Out.push_back(std::uint8_t(0x80 | (run - 1)));
      Out.insert(Out.end(), Row + std::size_t(x) * PixelBytes, Row + std::size_t(x + 1) * PixelBytes);
      x += run;
      continue;
    }
    // The pixel at x is known to differ from the next one or to be the last, so the raw packet can
    // start with one pixel already taken.
    int n = 1;
    while (x + n < Count && n < 128 && !(x + n + 1 < Count && same(x + n, x + n + 1))) ++n;
    Out.push_back(std::uint8_t(n - 1));
    Out.insert(Out.end(), Row + std::size_t(x) * PixelBytes, Row + std::size_t(x + n) * PixelBytes);
    x += n;
  }
}

void PutText(std::uint8_t* Field, const std::string& Text, int Size) {
  // At most Size - 1 bytes are copied and no terminator is written. The caller must pass a zeroed
  // field, so that the last byte ends the text.
  std::memcpy(Field, Text.data(), std::min<std::size_t>(Text.size(), std::size_t(Size - 1)));
}

/// A ratio as numerator over 10000, the numerator held in its 16 bits.
void PutRatio(std::uint8_t* Field, double Value) {
  // 1.5 is stored as 15000 over 10000. Values above 6.5535 are cut to that, and negative ones
  // become 0, which ReadExtension takes as not given.
  const double n = std::min(std::max(Value * 10000.0, 0.0), 65535.0);
  IXPutLE16(Field, std::uint32_t(n));
  IXPutLE16(Field + 2, 10000);
}

}  // namespace

void IXTGAWrite(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& Params, TProgressRec& Progress, TIXMask* AlphaMask) {
  bool local = false;
  bool& aborting = IXAbortFlag(Progress, local);
  // Other pixel formats, and a null or empty bitmap, are refused before anything is written.
  if (!Bitmap || Bitmap->IsEmpty() || (Bitmap->PixelFormat() != ix24RGB && Bitmap->PixelFormat() != ix1g)) {
    aborting = true;
    return;
  }
  try {
    const std::int64_t S = Stream->Position();
    const int w = Bitmap->Width(), ht = Bitmap->Height();
    int depth = 24;
    std::unique_ptr<TIXBitmap> holder;
    TIXBitmap* src = Bitmap;
    // Conversion goes into a bitmap owned by holder, so the caller's stays unchanged. An
    // allocation failure is thrown and ends in the catch below, which sets the abort flag.
    auto convert = [&](TIXPixelFormat to) {
      holder = std::make_unique<TIXBitmap>();
      if (!holder->Allocate(w, ht, to)) throw std::bad_alloc();
      holder->CopyAndConvertFormat(Bitmap);
      src = holder.get();
    };
    if (Params.SamplesPerPixel() == 1) {
      const int bps = Params.BitsPerSample();
      // One sample per pixel gives 1, 4 or 8 bits, with any other sample size treated as 8.
      // AlphaMask is used just in the other branch, where it raises 24 bits to 32.
      depth = bps == 1 ? 1 : bps == 4 ? 4 : 8;
      if (depth == 1) {
        if (Bitmap->PixelFormat() != ix1g) {
          TRGB c0, c1;
          holder = IXConvertTwoColorsTo1Bit(Bitmap, c0, c1);
          if (holder) src = holder.get();
          else convert(ix1g);
        }
      } else if (Bitmap->PixelFormat() == ix1g) {
        // A palette is made from colours.
        convert(ix24RGB);
      }
    } else if (AlphaMask) {
      depth = 32;
    }
    // Packing is done at 8 and 24 bits alone. The caller's Params are changed to say so.
    if (depth != 8 && depth != 24) Params.SetTGA_Compressed(false);
    if (depth >= 8 && src->PixelFormat() != ix24RGB) convert(ix24RGB);
    const bool packed = Params.TGA_Compressed();
    const bool gray = depth == 8 && Params.TGA_GrayLevel();
    // Grey 8-bit images store levels directly and need no map, while 4-bit images always carry
    // one.
    const bool mapped = depth == 4 || (depth == 8 && !gray);

    std::array<TRGB, 256> pal{};
    std::unique_ptr<TIXQuantizer> q;
    if (depth == 4 || depth == 8) {
      const int count = depth == 4 ? 16 : 256;
      // The quantizer is given pal to hold its colours. Grey images need it too, because their
      // rows are first made into palette indices.
      q = std::make_unique<TIXQuantizer>(src, pal.data(), count);
      std::copy(pal.begin(), pal.begin() + count, Params.NewColorMap(count));
    }
    // 254 characters plus the closing zero make 255, the most that the one-byte length can
    // express.
    const std::string id = Params.TGA_Descriptor().substr(0, 254);
    std::uint8_t h[kHeaderSize] = {};
    h[0] = std::uint8_t(id.size() + 1);
    h[1] = mapped ? 1 : 0;
    // A packed 8-bit image with a map gets 1 + 8 = 9, a packed grey one 3 + 8 = 11 and a plain
    // 24-bit one 2.
    h[2] = std::uint8_t((depth == 1 || gray ? 3 : mapped ? 1 : 2) + (packed ? 8 : 0));
    if (mapped) {
      IXPutLE16(h + 5, depth == 4 ? 16 : 256);
      h[7] = 24;
    }
    IXPutLE16(h + 8, std::uint32_t(Params.TGA_XPos()));
    IXPutLE16(h + 10, std::uint32_t(Params.TGA_YPos()));
    IXPutLE16(h + 12, std::uint32_t(w));
    IXPutLE16(h + 14, std::uint32_t(ht));
    h[16] = std::uint8_t(depth);
    // 0x20 declares the top row first, which the loop below must keep to. The 8 states the number
    // of alpha bits.
    h[17] = std::uint8_t(0x20 | (depth == 32 ? 8 : 0));
    IXStreamWriteChecked(Stream, aborting, h, kHeaderSize);
    IXStreamWriteChecked(Stream, aborting, id.c_str(), int(id.size()) + 1);
    if (mapped) {
      std::vector<std::uint8_t> map;
      for (int i = 0; i < (depth == 4 ? 16 : 256); ++i) map.insert(map.end(), {pal[std::size_t(i)].b, pal[std::size_t(i)].g, pal[std::size_t(i)].r});
      IXStreamWriteChecked(Stream, aborting, map.data(), int(map.size()));
    }

    const int rowBytes = depth == 1 ? (w + 7) / 8 : depth == 4 ? (w + 1) / 2 : w * (depth / 8);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(rowBytes)), packet;
    const double per1 = 100.0 / ht;
    TIXRowProgress progress(Progress, aborting);
    TIXAccessGuard access(src, ixdRead);
    for (int y = 0; y < ht && !aborting; ++y) {
      const std::uint8_t* line = src->GetScanLine(y);
      std::fill(row.begin(), row.end(), 0);
      if (depth == 32) {
        const std::uint8_t* m = AlphaMask->GetScanLine(y);
        for (int x = 0; x < w; ++x) {
          std::memcpy(&row[std::size_t(x) * 4], line + 3 * x, 3);
          // Pixels outside a mask smaller than the image are written as opaque.
          row[std::size_t(x) * 4 + 3] = x < AlphaMask->Width() && y < AlphaMask->Height() ? m[x] : 255;
        }
      } else {
        IXConvertPixelRow(line, row.data(), depth == 1 ? 1 : 24, depth, w, pal.data(), 256, q.get());
        // Clears the padding after the last pixel. For w = 10 the shift gives 0x3FC0, whose low
        // byte 0xC0 keeps the two leftmost bits.
        if (depth == 1 && (w & 7)) row[std::size_t(w >> 3)] &= std::uint8_t(0xFF00 >> (w & 7));
        if (gray)
          for (int x = 0; x < w; ++x) row[std::size_t(x)] = std::uint8_t(IXRGBToGray(pal[row[std::size_t(x)]]));
      }
      if (packed) {
        EncodeRow(row.data(), w, depth / 8, packet);
        IXStreamWriteChecked(Stream, aborting, packet.data(), int(packet.size()));
      } else {
        IXStreamWriteChecked(Stream, aborting, row.data(), rowBytes);
      }
      if (!progress.Step((y + 1) * per1, false)) break;
    }
    // A cancelled or failed write ends without extension area and footer.
    if (aborting) return;

    // Taken relative to S, because the reader adds the offset to its own starting position. It
    // must be read before the extension area is written.
    const std::int64_t ext = Stream->Position() - S;
    std::uint8_t e[kExtensionSize] = {};
    IXPutLE16(e, kExtensionSize);
    PutText(e + 2, Params.TGA_Author(), 41);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    IXDecodeDateTime(Params.TGA_Date(), year, month, day, hour, minute, second);
    // The stored order is month, day, year, unlike the order in which the date is decoded.
    const int date[6] = {month, day, year, hour, minute, second};
    for (int i = 0; i < 6; ++i) IXPutLE16(e + 367 + 2 * i, std::uint32_t(date[i]));
    PutText(e + 379, Params.TGA_ImageName(), 41);
    const TRGB key = Params.TGA_Background();
    e[471] = key.r;
    e[472] = key.g;
    e[473] = key.b;
    PutRatio(e + 474, Params.TGA_AspectRatio());
    PutRatio(e + 478, Params.TGA_Gamma());
    IXStreamWriteChecked(Stream, aborting, e, kExtensionSize);
    // Bytes 4 to 7 stay zero, as no developer area is written. The signature fills bytes 8 to 25,
    // the end of the footer.
    std::uint8_t f[kFooterSize] = {};
    IXPutLE32(f, std::uint32_t(ext));
    std::memcpy(f + 8, kSignature, 18);
    IXStreamWriteChecked(Stream, aborting, f, kFooterSize);
  } catch (const std::exception&) {
    aborting = true;
  }
}
