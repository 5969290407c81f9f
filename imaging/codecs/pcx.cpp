// PCX images read and written; DCX page tables.
#include "imaging/codecs/pcx.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <vector>

#include "imaging/codecs/codecsupport.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixsettings.h"
#include "imaging/io/ioparams.h"

namespace {

constexpr int kHeaderSize = 128;
constexpr int kPaletteSize = 768;
constexpr std::uint32_t kDCXMagic = 0x3ADE68B1;
constexpr int kMaxPages = 1024;

/// Lines of the image data: plain bytes, or runs that may continue from one line
/// into the next.
class TLineDecoder {
 public:
  TLineDecoder(const std::vector<std::uint8_t>& Data, bool Packed) : fD(Data), fPacked(Packed) {}
  /// Count bytes of the next line; false when the data end first.
  bool Line(std::uint8_t* Out, int Count) {
    if (!fPacked) {
      if (fAt + std::size_t(Count) > fD.size()) return false;
      std::memcpy(Out, fD.data() + fAt, std::size_t(Count));
      fAt += std::size_t(Count);
      return true;
    }
    int done = 0;
    while (done < Count) {
      if (fRun > 0) {
        const int n = std::min(fRun, Count - done);
        std::memset(Out + done, fValue, std::size_t(n));
        done += n;
        fRun -= n;
        continue;
      }
      if (fAt >= fD.size()) return false;
      const std::uint8_t b = fD[fAt++];
      if (b >= 192) {
        if (fAt >= fD.size()) return false;
        fRun = b & 63;
        fValue = fD[fAt++];
      } else {
        Out[done++] = b;
      }
    }
    return true;
  }

 private:
  const std::vector<std::uint8_t>& fD;
  bool fPacked;
  std::size_t fAt = 0;
  int fRun = 0;
  std::uint8_t fValue = 0;
};

/// Red, green, blue triples into the container's palette order.
void ToPalette(const std::uint8_t* RGB, int Count, TRGB* Out) {
  for (int i = 0; i < Count; ++i) Out[i] = IXMakeRGB(RGB[3 * i], RGB[3 * i + 1], RGB[3 * i + 2]);
}

/// The page table of the DCX at the position; false when it is none.
bool ReadTable(TStream* Stream, std::vector<std::uint32_t>& Pages) {
  Pages.clear();
  const std::int64_t at = Stream->Position(), size = Stream->Size();
  std::uint8_t b[4];
  if (!IXReadExact(Stream, b, 4) || IXGetLE32(b) != kDCXMagic) return false;
  while (int(Pages.size()) < kMaxPages) {
    if (!IXReadExact(Stream, b, 4)) return false;
    const std::uint32_t offset = IXGetLE32(b);
    if (offset == 0) break;
    if (size < (std::int64_t(1) << 32) && at + std::int64_t(offset) >= size) return false;
    Pages.push_back(offset);
  }
  return true;
}

/// Bytes of page i: to the nearest larger offset, or to the end of the stream.
std::int64_t PageSize(const std::vector<std::uint32_t>& Pages, std::size_t i, std::int64_t StreamBytes) {
  std::int64_t end = StreamBytes;
  for (std::uint32_t o : Pages)
    if (o > Pages[i]) end = std::min<std::int64_t>(end, o);
  return end - Pages[i];
}

}  // namespace

void IXPCXRead(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& Params, std::int64_t Size, TProgressRec& Progress,
               bool Preview) {
  bool local = false;
  bool& aborting = IXAbortFlag(Progress, local);
  auto fail = [&] {
    aborting = true;
    if (!Preview && Bitmap) Bitmap->FreeImage(true);
  };
  try {
    const std::int64_t S = Stream->Position();
    Size = std::min(Size, Stream->Size() - S);
    std::uint8_t h[kHeaderSize];
    if (!IXReadExact(Stream, h, kHeaderSize)) return fail();
    const int bits = h[3], planes = h[65], bpl = IXGetLE16(h + 66);
    if (h[0] != 10 || bits > 8 || h[2] > 1) return fail();
    const bool packed = h[2] == 1;
    Params.SetImageCount(1);
    int dpiX = IXGetLE16(h + 12), dpiY = IXGetLE16(h + 14);
    if (dpiX == 0 || dpiY == 0) {
      dpiX = IXGetGlobalSettings()->DefaultDPIX();
      dpiY = IXGetGlobalSettings()->DefaultDPIY();
    }
    Params.SetDpiX(dpiX);
    Params.SetDpiY(dpiY);
    std::array<TRGB, 16> pal16{};
    ToPalette(h + 16, 16, pal16.data());
    std::array<TRGB, 256> pal256{};
    if (planes == 1 && bits > 4) {
      if (Size < kHeaderSize + kPaletteSize) return fail();
      std::uint8_t p[kPaletteSize];
      Stream->Seek(S + Size - kPaletteSize, soBeginning);
      if (!IXReadExact(Stream, p, kPaletteSize)) return fail();
      ToPalette(p, 256, pal256.data());
      Stream->Seek(S + kHeaderSize, soBeginning);
    }
    const int w = int(IXGetLE16(h + 8)) - int(IXGetLE16(h + 4)) + 1;
    const int ht = int(IXGetLE16(h + 10)) - int(IXGetLE16(h + 6)) + 1;
    if (w <= 0 || ht <= 0) return fail();
    Params.SetBitsPerSample(bits);
    Params.SetSamplesPerPixel(planes);
    Params.SetWidth(w);
    Params.SetHeight(ht);
    Params.SetOriginalWidth(w);
    Params.SetOriginalHeight(ht);
    Params.SetPCX_Version(h[1]);
    Params.FreeColorMap();
    if (bits == 8 && planes == 1) {
      std::copy(pal256.begin(), pal256.end(), Params.NewColorMap(256));
    } else if (bits == 1 && planes == 4) {
      std::copy(pal16.begin(), pal16.end(), Params.NewColorMap(16));
      Params.SetBitsPerSample(4);
      Params.SetSamplesPerPixel(1);
    } else if (bits < 8) {
      const int n = std::min(1 << bits, 16);
      std::copy(pal16.begin(), pal16.begin() + n, Params.NewColorMap(n));
    }
    if (Preview || !Bitmap) return;

    // The layouts that have a decoding, and the bytes each line needs.
    int need = 0;
    switch (planes * 16 + bits) {
      case 16 + 8:
      case 48 + 8: need = w; break;
      case 16 + 4: need = (w + 1) / 2; break;
      case 16 + 1:
      case 64 + 1: need = (w + 7) / 8; break;
      default: return fail();
    }
    if (bpl < need) return fail();
    const std::int64_t dataBytes = std::max<std::int64_t>(Size - kHeaderSize, 0);
    // A run takes two bytes for up to 63 line bytes of up to 8 pixels each.
    if (!IXPlausibleImageSize(w, ht, dataBytes, packed ? 63.0 * 8 / 2 : 8.0 / bits)) return fail();
    if (!packed && dataBytes < std::int64_t(bpl) * planes * ht) return fail();
    std::vector<std::uint8_t> data(static_cast<std::size_t>(dataBytes));
    if (!IXReadExact(Stream, data.data(), dataBytes)) return fail();
    const bool oneBit = bits == 1 && planes == 1;
    if (!Bitmap->Allocate(w, ht, oneBit ? ix1g : ix24RGB)) return fail();
    TIXAccessGuard access(Bitmap, ixdWrite);
    TLineDecoder lines(data, packed);
    std::vector<std::uint8_t> line(std::size_t(bpl) * std::size_t(planes));
    const double per1 = 100.0 / ht;
    TIXRowProgress progress(Progress, aborting);
    for (int y = 0; y < ht; ++y) {
      if (!progress.Step(y * per1)) break;
      for (int p = 0; p < planes; ++p)
        if (!lines.Line(line.data() + std::size_t(p) * std::size_t(bpl), bpl)) return fail();
      std::uint8_t* dst = Bitmap->GetScanLine(y);
      const std::uint8_t* l0 = line.data();
      auto put = [&](int x, const TRGB& c) { std::memcpy(dst + 3 * std::size_t(x), &c, 3); };
      if (oneBit) {
        std::memcpy(dst, l0, std::size_t(need));
      } else if (planes == 1 && bits == 8) {
        for (int x = 0; x < w; ++x) put(x, pal256[l0[x]]);
      } else if (planes == 1) {
        for (int x = 0; x < w; ++x) put(x, pal16[std::size_t((x & 1) ? l0[x >> 1] & 15 : l0[x >> 1] >> 4)]);
      } else if (planes == 3) {
        for (int x = 0; x < w; ++x) put(x, IXMakeRGB(l0[x], l0[bpl + x], l0[2 * bpl + x]));
      } else {
        for (int x = 0; x < w; ++x) {
          int i = 0;
          for (int k = 0; k < 4; ++k) i |= ((l0[k * bpl + (x >> 3)] >> (7 - (x & 7))) & 1) << k;
          put(x, pal16[std::size_t(i)]);
        }
      }
    }
  } catch (const std::exception&) {
    fail();
  }
}

bool IXDCXProbe(TStream* Stream) {
  const std::int64_t at = Stream->Position();
  std::vector<std::uint32_t> pages;
  bool ok = false;
  try {
    ok = ReadTable(Stream, pages);
  } catch (const std::exception&) {
    ok = false;
  }
  Stream->Seek(at, soBeginning);
  return ok;
}

std::int32_t IXDCXPageCount(TStream* Stream) {
  const std::int64_t at = Stream->Position();
  std::vector<std::uint32_t> pages;
  try {
    ReadTable(Stream, pages);
  } catch (const std::exception&) {
    pages.clear();
  }
  Stream->Seek(at, soBeginning);
  return std::int32_t(pages.size());
}

void IXDCXReadPage(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& Params, TProgressRec& Progress, bool Preview) {
  bool local = false;
  bool& aborting = IXAbortFlag(Progress, local);
  try {
    const std::int64_t at = Stream->Position();
    std::vector<std::uint32_t> pages;
    if (!ReadTable(Stream, pages) || pages.empty()) {
      aborting = true;
      if (!Preview && Bitmap) Bitmap->FreeImage(true);
      return;
    }
    const int count = int(pages.size());
    Params.SetImageIndex(std::clamp(Params.DCX_ImageIndex(), 0, count - 1));
    const std::size_t i = std::size_t(Params.DCX_ImageIndex());
    Stream->Seek(at + pages[i], soBeginning);
    IXPCXRead(Stream, Bitmap, Params, PageSize(pages, i, Stream->Size() - at), Progress, Preview);
    Params.SetImageCount(count);
  } catch (const std::exception&) {
    aborting = true;
    if (!Preview && Bitmap) Bitmap->FreeImage(true);
  }
}
