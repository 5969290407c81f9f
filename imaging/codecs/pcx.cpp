// PCX images read and written; DCX page tables.
#include "imaging/codecs/pcx.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <new>
#include <vector>

#include "imaging/codecs/codecsupport.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixsettings.h"
#include "imaging/container/ixstreams.h"
#include "imaging/io/ioparams.h"
#include "imaging/processing/ixcolordepth.h"
#include "imaging/container/ixquantizer.h"

namespace {

constexpr int kHeaderSize = 128;
constexpr int kPaletteSize = 768;
// Read as a little-endian number, so the file itself starts with the bytes B1 68 DE 3A, the order
// IXDCXWrite spells out.
constexpr std::uint32_t kDCXMagic = 0x3ADE68B1;
// Reading a table stops after this many entries even without a closing zero, and the writer
// refuses to add a page to a table that is already full.
constexpr int kMaxPages = 1024;

/// Lines of the image data: plain bytes, or runs that may continue from one line
/// into the next.
class TLineDecoder {
 public:
  // Keeps a reference to Data, so the vector must outlive the decoder.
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
      // What is left of a run is used up before new input is read, also across calls. With lines
      // of 10 bytes, a run of 15 fills the first line and leaves fRun at 5 for the next one.
      if (fRun > 0) {
        const int n = std::min(fRun, Count - done);
        std::memset(Out + done, fValue, std::size_t(n));
        done += n;
        fRun -= n;
        continue;
      }
      if (fAt >= fD.size()) return false;
      const std::uint8_t b = fD[fAt++];
      // The top two bits mark a run and the low six hold its length: 197 followed by 7 gives five
      // bytes of 7. A length of zero (192) uses up its value byte and writes nothing.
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
  // When the result is false, Pages may still hold the entries read before the failure.
  Pages.clear();
  const std::int64_t at = Stream->Position(), size = Stream->Size();
  std::uint8_t b[4];
  if (!IXReadExact(Stream, b, 4) || IXGetLE32(b) != kDCXMagic) return false;
  while (int(Pages.size()) < kMaxPages) {
    if (!IXReadExact(Stream, b, 4)) return false;
    const std::uint32_t offset = IXGetLE32(b);
    if (offset == 0) break;
    // Offsets count from the start of the DCX data, not of the stream, hence the added position.
    if (size < (std::int64_t(1) << 32) && at + std::int64_t(offset) >= size) return false;
    Pages.push_back(offset);
  }
  return true;
}

/// Bytes of page i: to the nearest larger offset, or to the end of the stream.
std::int64_t PageSize(const std::vector<std::uint32_t>& Pages, std::size_t i, std::int64_t StreamBytes) {
  // The table need not be in file order, so the next entry cannot serve as the end. With offsets
  // 4104, 9000 and 6000 in 12000 bytes, the pages take 1896, 3000 and 3000 bytes. Offsets and
  // StreamBytes must count from the same start.
  std::int64_t end = StreamBytes;
  for (std::uint32_t o : Pages)
    if (o > Pages[i]) end = std::min<std::int64_t>(end, o);
  return end - Pages[i];
}

}  // namespace

// Works in two stages: the header and palettes fill Params, then, unless this is a preview, the
// image data are read whole and decoded line by line. Failures go through the local fail, which
// passes the abort flag and the bitmap to IXFailRead.
void IXPCXRead(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& Params, std::int64_t Size, TProgressRec& Progress,
               bool Preview) {
  bool local = false;
  bool& aborting = IXAbortFlag(Progress, local);
  auto fail = [&] {
    IXFailRead(aborting, Bitmap, Preview);
  };
  try {
    const std::int64_t S = Stream->Position();
    // Size may claim more than the stream holds. The trailing palette is located from this value,
    // so it has to be cut down first.
    Size = std::min(Size, Stream->Size() - S);
    std::uint8_t h[kHeaderSize];
    if (!IXReadExact(Stream, h, kHeaderSize)) return fail();
    const int bits = h[3], planes = h[65], bpl = IXGetLE16(h + 66);
    if (h[0] != 10 || bits > 8 || h[2] > 1) return fail();
    const bool packed = h[2] == 1;
    Params.SetImageCount(1);
    int dpiX = IXGetLE16(h + 12), dpiY = IXGetLE16(h + 14);
    // One missing resolution replaces both, so a file value is never paired with a default.
    if (dpiX == 0 || dpiY == 0) {
      dpiX = IXGetGlobalSettings()->DefaultDPIX();
      dpiY = IXGetGlobalSettings()->DefaultDPIY();
    }
    Params.SetDpiX(dpiX);
    Params.SetDpiY(dpiY);
    std::array<TRGB, 16> pal16{};
    ToPalette(h + 16, 16, pal16.data());
    std::array<TRGB, 256> pal256{};
    // The 256-colour palette is the last 768 bytes of the image, which is why a DCX page needs its
    // exact size. Reading it moves the stream, so the position goes back to just behind the
    // header, where the image data start.
    if (planes == 1 && bits > 4) {
      if (Size < kHeaderSize + kPaletteSize) return fail();
      std::uint8_t p[kPaletteSize];
      Stream->Seek(S + Size - kPaletteSize, soBeginning);
      if (!IXReadExact(Stream, p, kPaletteSize)) return fail();
      ToPalette(p, 256, pal256.data());
      Stream->Seek(S + kHeaderSize, soBeginning);
    }
    // The header stores the corners of the window, both inclusive: columns 0 to 639 make a width
    // of 640.
    const int w = int(IXGetLE16(h + 8)) - int(IXGetLE16(h + 4)) + 1;
    const int ht = int(IXGetLE16(h + 10)) - int(IXGetLE16(h + 6)) + 1;
    if (w <= 0 || ht <= 0) return fail();
    Params.SetBitsPerSample(bits);
    Params.SetSamplesPerPixel(planes);
    IXSetReadSize(Params, w, ht);
    Params.SetPCX_Version(h[1]);
    Params.FreeColorMap();
    if (bits == 8 && planes == 1) {
      std::copy(pal256.begin(), pal256.end(), Params.NewColorMap(256));
    } else if (bits == 1 && planes == 4) {
      std::copy(pal16.begin(), pal16.end(), Params.NewColorMap(16));
      Params.SetBitsPerSample(4);
      Params.SetSamplesPerPixel(1);
    } else if (bits < 8) {
      // The header palette has room for 16 colours: 1 bit takes 2 of them, 4 bits take 16, and
      // deeper values stop at 16.
      const int n = std::min(1 << bits, 16);
      std::copy(pal16.begin(), pal16.begin() + n, Params.NewColorMap(n));
    }
    // A preview ends before the layout is checked, so it can succeed for an image whose pixels
    // have no decoding here.
    if (Preview || !Bitmap) return;

    // The layouts that have a decoding, and the bytes each line needs.
    int need = 0;
    // Planes and bits are joined into one key, which is unambiguous because bits is at most 8:
    // three planes of 8 bits give 56.
    switch (planes * 16 + bits) {
      case 16 + 8:
      case 48 + 8: need = w; break;
      case 16 + 4: need = (w + 1) / 2; break;
      case 16 + 1:
      case 64 + 1: need = (w + 7) / 8; break;
      default: return fail();
    }
    // The loops below index up to need bytes in each plane, so shorter lines would be read past
    // their end.
    if (bpl < need) return fail();
    const std::int64_t dataBytes = std::max<std::int64_t>(Size - kHeaderSize, 0);
    // A run takes two bytes for up to 63 line bytes of up to 8 pixels each.
    if (!IXPlausibleImageSize(w, ht, dataBytes, packed ? 63.0 * 8 / 2 : 8.0 / bits)) return fail();
    // Unpacked data have a known length, so a shortfall is found before the bitmap is allocated.
    if (!packed && dataBytes < std::int64_t(bpl) * planes * ht) return fail();
    std::vector<std::uint8_t> data(static_cast<std::size_t>(dataBytes));
    if (!IXReadExact(Stream, data.data(), dataBytes)) return fail();
    // Only this layout keeps its bits as they are; the others are expanded to 24-bit colour.
    const bool oneBit = bits == 1 && planes == 1;
    if (!Bitmap->Allocate(w, ht, oneBit ? ix1g : ix24RGB)) return fail();
    TIXAccessGuard access(Bitmap, ixdWrite);
    TLineDecoder lines(data, packed);
    // Holds one row of all planes, with plane p starting at p * bpl.
    std::vector<std::uint8_t> line(std::size_t(bpl) * std::size_t(planes));
    const double per1 = 100.0 / ht;
    TIXRowProgress progress(Progress, aborting);
    for (int y = 0; y < ht; ++y) {
      // Stopping here does not go through fail, so the rows decoded so far stay in the bitmap.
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
        // The left pixel of each pair is in the high four bits: byte 2F gives index 2 for even x
        // and 15 for odd x.
        for (int x = 0; x < w; ++x) put(x, pal16[std::size_t((x & 1) ? l0[x >> 1] & 15 : l0[x >> 1] >> 4)]);
      } else if (planes == 3) {
        for (int x = 0; x < w; ++x) put(x, IXMakeRGB(l0[x], l0[bpl + x], l0[2 * bpl + x]));
      } else {
        for (int x = 0; x < w; ++x) {
          int i = 0;
          // Plane k supplies bit k of the index, and the leftmost pixel is the top bit of its
          // byte. A pixel set in planes 0 and 2 only has index 5.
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
  // The position is restored after a failed or throwing read too, so another format can be tried
  // from the same place.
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
    std::uint8_t magic[4];
    // The magic is tested apart from the table so that a foreign file gets its own reason, while a
    // DCX with a broken table only fails.
    const bool dcx = IXReadExact(Stream, magic, 4) && IXGetLE32(magic) == kDCXMagic;
    Stream->Seek(at, soBeginning);
    if (!dcx) {
      IXFailReason(Progress, IXNotFormat("DCX"));
      IXFailRead(aborting, Bitmap, Preview);
      return;
    }
    std::vector<std::uint32_t> pages;
    if (!ReadTable(Stream, pages) || pages.empty()) {
      IXFailRead(aborting, Bitmap, Preview);
      return;
    }
    const int count = int(pages.size());
    Params.SetImageIndex(std::clamp(Params.DCX_ImageIndex(), 0, count - 1));
    const std::size_t i = std::size_t(Params.DCX_ImageIndex());
    // The page is read from its own start and limited to its own size, so an 8-bit page finds its
    // palette at the page's end rather than the file's.
    Stream->Seek(at + pages[i], soBeginning);
    IXPCXRead(Stream, Bitmap, Params, PageSize(pages, i, Stream->Size() - at), Progress, Preview);
    // Must follow IXPCXRead, which sets the image count to 1.
    Params.SetImageCount(count);
  } catch (const std::exception&) {
    IXFailRead(aborting, Bitmap, Preview);
  }
}

// ---- writing ---------------------------------------------------------------------------------

namespace {

/// One line's bytes as runs of up to 63 (a single byte of 192 or more needs a run of one).
void EncodeLine(const std::uint8_t* Line, int Count, std::vector<std::uint8_t>& Out) {
  Out.clear();
  int x = 0;
  while (x < Count) {
    int run = 1;
    while (x + run < Count && run < 63 && Line[x + run] == Line[x]) ++run;
    // Bytes from 192 up would be taken for a run marker, so a single 200 is written as 193, 200. A
    // lower byte standing alone is written as it is.
    if (run >= 2 || Line[x] >= 192) Out.push_back(std::uint8_t(192 + run));
    Out.push_back(Line[x]);
    x += run;
  }
}

}  // namespace

// Converts the bitmap if needed, settles the palette, writes the header, then the rows, and for 8
// bits the palette at the end. The caller's bitmap is not changed; exceptions end as the abort
// flag.
void IXPCXWrite(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& Params, TProgressRec& Progress) {
  bool local = false;
  bool& aborting = IXAbortFlag(Progress, local);
  if (IXNothingToWrite(Bitmap, aborting)) return;
  try {
    if (Params.SamplesPerPixel() > 3) Params.SetSamplesPerPixel(3);
    const int w = Bitmap->Width(), ht = Bitmap->Height();
    // The layout by bits times samples; between the table's products the next
    // richer one is taken.
    const int product = Params.BitsPerSample() * Params.SamplesPerPixel();
    // 8 bits times 3 samples gives 24, a product of 2 is written with 4 bits, and 16 bits in one
    // sample become 24-bit colour.
    const int layout = product <= 1 ? 1 : product <= 4 ? 4 : product <= 8 ? 8 : 24;
    std::unique_ptr<TIXBitmap> holder;
    TIXBitmap* src = Bitmap;
    std::array<TRGB, 256> pal{};
    // Entry 0 is zero from the initialisation, so a bitmap that is already ix1g is written with
    // black for 0 and white for 1.
    pal[1] = IXMakeRGB(255, 255, 255);
    // The copy belongs to holder, and src only points at it. A failed allocation throws to the
    // handler at the end, which sets the abort flag.
    auto convert = [&](TIXPixelFormat to) {
      holder = std::make_unique<TIXBitmap>();
      if (!holder->Allocate(w, ht, to)) throw std::bad_alloc();
      holder->CopyAndConvertFormat(Bitmap);
      src = holder.get();
    };
    if (layout == 1) {
      if (Bitmap->PixelFormat() != ix1g) {
        holder = IXConvertTwoColorsTo1Bit(Bitmap, pal[0], pal[1]);
        if (holder) src = holder.get();
        else convert(ix1g);
      }
    } else if (Bitmap->PixelFormat() != ix24RGB) {
      convert(ix24RGB);
    }
    std::unique_ptr<TIXQuantizer> q;
    // Comes after the conversion, because the colours are taken from src, and before the header,
    // which stores the first 16 entries of pal.
    if (layout == 4 || layout == 8) q = std::make_unique<TIXQuantizer>(src, pal.data(), layout == 4 ? 16 : 256);
    const int planes = layout == 24 ? 3 : 1;
    int bpl = layout == 1 ? (w + 7) / 8 : layout == 4 ? (w + 1) / 2 : w;
    // PCX wants an even number of bytes per line: 17 one-bit pixels need 3 bytes and take 4.
    bpl += bpl & 1;
    const bool packed = Params.PCX_Compression() != ioPCX_UNCOMPRESSED;

    // The remaining bytes are zero, which puts the window's first corner at 0, 0. The last column
    // and row are therefore w - 1 and ht - 1.
    std::uint8_t h[kHeaderSize] = {10, std::uint8_t(Params.PCX_Version()), std::uint8_t(packed ? 1 : 0),
                                   std::uint8_t(layout == 1 ? 1 : layout == 4 ? 4 : 8)};
    IXPutLE16(h + 8, std::uint32_t(w - 1));
    IXPutLE16(h + 10, std::uint32_t(ht - 1));
    IXPutLE16(h + 12, std::uint32_t(Params.DpiX()));
    IXPutLE16(h + 14, std::uint32_t(Params.DpiY()));
    // Up to 16 colours fit in the header; the 256 of the 8-bit layout follow the image data.
    if (layout <= 4)
      for (int i = 0; i < 16; ++i) {
        h[16 + 3 * i] = pal[std::size_t(i)].r;
        h[17 + 3 * i] = pal[std::size_t(i)].g;
        h[18 + 3 * i] = pal[std::size_t(i)].b;
      }
    h[65] = std::uint8_t(planes);
    IXPutLE16(h + 66, std::uint32_t(bpl));
    IXPutLE16(h + 68, layout == 24 ? 0 : 1);
    IXStreamWriteChecked(Stream, aborting, h, kHeaderSize);

    std::vector<std::uint8_t> line(std::size_t(bpl) * std::size_t(planes)), packet;
    const double per1 = 100.0 / ht;
    TIXRowProgress progress(Progress, aborting);
    TIXAccessGuard access(src, ixdRead);
    for (int y = 0; y < ht; ++y) {
      if (!progress.Step(y * per1)) break;
      // Clears what the previous row left, so the padding bytes of each line are zero.
      std::fill(line.begin(), line.end(), 0);
      const std::uint8_t* row = src->GetScanLine(y);
      if (layout == 24) {
        // Bitmap rows hold blue, green, red, while the planes go out as red, green, blue; 2 - c
        // reverses the order.
        for (int x = 0; x < w; ++x)
          for (int c = 0; c < 3; ++c) line[std::size_t(c * bpl + x)] = row[3 * x + 2 - c];
      } else {
        IXConvertPixelRow(row, line.data(), layout == 1 ? 1 : 24, layout, w, pal.data(), 256, q.get());
        // Clears the unused bits of the last byte: for a width of 10 the mask is C0, which keeps
        // the two top bits.
        if (layout == 1 && (w & 7)) line[std::size_t(w >> 3)] &= std::uint8_t(0xFF00 >> (w & 7));
      }
      for (int p = 0; p < planes; ++p) {
        const std::uint8_t* l = line.data() + std::size_t(p) * std::size_t(bpl);
        if (packed) {
          // Each plane's line is packed on its own, so no run crosses into the next, although the
          // reader accepts such runs.
          EncodeLine(l, bpl, packet);
          IXStreamWriteChecked(Stream, aborting, packet.data(), int(packet.size()));
        } else {
          IXStreamWriteChecked(Stream, aborting, l, bpl);
        }
      }
    }
    if (layout == 8 && !aborting) {
      // The byte 12 announces the palette. With the 768 colour bytes behind it the image ends
      // exactly where the reader looks for them.
      std::vector<std::uint8_t> p = {12};
      for (const TRGB& c : pal) p.insert(p.end(), {c.r, c.g, c.b});
      IXStreamWriteChecked(Stream, aborting, p.data(), int(p.size()));
    }
    if (layout != 24 && !aborting) {
      const int n = layout == 1 ? 2 : layout == 4 ? 16 : 256;
      // Hands the colours actually written back to the caller through Params.
      std::copy(pal.begin(), pal.begin() + n, Params.NewColorMap(n));
    }
  } catch (const std::exception&) {
    aborting = true;
  }
}

// Builds the complete new file in memory and replaces the caller's data only at the end, so a page
// that fails to encode leaves the old file intact.
void IXDCXWrite(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& Params, TProgressRec& Progress) {
  bool local = false;
  bool& aborting = IXAbortFlag(Progress, local);
  try {
    const std::int64_t at = Stream->Position();
    const std::int64_t size = Stream->Size() - at;
    std::vector<std::uint32_t> pages;
    // An empty stream skips the table and starts with no pages; other content must have a valid
    // table.
    if (size > 0 && !ReadTable(Stream, pages)) {
      aborting = true;
      Stream->Seek(at, soBeginning);
      return;
    }
    if (int(pages.size()) >= kMaxPages) {
      aborting = true;
      return;
    }
    // At or past the end the new page goes last.
    const std::size_t index = std::min<std::size_t>(std::size_t(std::max(Params.DCX_ImageIndex(), 0)), pages.size());
    TMemoryStream file;
    const std::uint8_t magic[4] = {0xB1, 0x68, 0xDE, 0x3A};
    file.WriteBuffer(magic, 4);
    // Reserves the table before any offset is known: the old pages, the new one and the closing
    // zero. With 3 old pages that is 20 bytes, so the first page starts at 24.
    std::vector<std::uint8_t> table((pages.size() + 2) * 4, 0);
    file.WriteBuffer(table.data(), int(table.size()));
    std::vector<std::uint32_t> offsets;
    // Runs one step past the old pages, so that an index equal to their number appends.
    for (std::size_t p = 0; p <= pages.size(); ++p) {
      if (p == index) {
        offsets.push_back(std::uint32_t(file.Position()));
        IXPCXWrite(&file, Bitmap, Params, Progress);
        // The stream has only been read up to here, so restoring the position is enough.
        if (aborting) {
          Stream->Seek(at, soBeginning);
          return;
        }
      }
      if (p < pages.size()) {
        offsets.push_back(std::uint32_t(file.Position()));
        Stream->Seek(at + pages[p], soBeginning);
        // Old pages are copied byte for byte, never decoded again.
        file.CopyFrom(Stream, PageSize(pages, p, size));
      }
    }
    for (std::size_t i = 0; i < offsets.size(); ++i) IXPutLE32(table.data() + 4 * i, offsets[i]);
    file.SetPosition(4);
    file.WriteBuffer(table.data(), int(table.size()));
    // The caller's stream now holds the rebuilt file.
    Stream->Seek(at, soBeginning);
    // Cuts off the old file first, since a shorter new one would otherwise leave its tail behind.
    // Anything ahead of the starting position is kept.
    Stream->SetSize(at);
    file.SetPosition(0);
    IXCopyStream(Stream, &file, file.Size());
  } catch (const std::exception&) {
    aborting = true;
  }
}
