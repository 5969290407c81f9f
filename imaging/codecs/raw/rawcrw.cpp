// Camera RAW: the metadata of Canon CRW (CIFF) files and their embedded JPEGs.
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/codecs/raw/raw.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/io/imageio.h"
#include "imaging/io/iometa.h"
#include "imaging/io/ioparams.h"
#include "imaging/io/ioregistry.h"

namespace {

// Sub-heaps of a real file nest a few levels deep; a damaged one may point back
// at a heap that encloses it.
constexpr int kMaxHeapDepth = 8;

class TCiffWalk {
 public:
  // Each record takes 10 bytes of some heap's table, so a file holds no more
  // than a tenth of its bytes in records: sub-heaps that point back into their
  // heap many times over end there, where they would be walked times without
  // number.
  explicit TCiffWalk(TStream* Stream) : fS(Stream), fSize(Stream->Size()), fRecordsLeft(fSize / 10 + 64) {}

  /// False when the stream is no CIFF file (byte order and heap mark both missing).
  bool Start() {
    std::uint8_t h[14] = {};
    fS->SetPosition(0);
    if (fS->Read(h, 14) != 14) return false;
    const bool order = (h[0] == 'I' && h[1] == 'I') || (h[0] == 'M' && h[1] == 'M');
    if (!order && std::memcmp(h + 6, "HEAPCCDR", 8) != 0) return false;
    fBig = h[0] == 'M' && h[1] == 'M';
    fRoot = Get32(h + 2);
    return true;
  }

  std::int64_t Root() const { return fRoot; }
  std::int64_t Size() const { return fSize; }
  bool BigEndian() const { return fBig; }
  TStream* Stream() const { return fS; }

  /// Each record of the heap, sub-heaps walked first-come; Visit gets (tag, data position, length).
  void Walk(std::int64_t Offset, std::int64_t Length, std::uint32_t MaxRecords,
            const std::function<void(std::uint32_t, std::int64_t, std::int64_t)>& Visit, int Depth = 0) {
    if (Depth > kMaxHeapDepth) return;
    const std::int64_t tail = Offset + Length - 4;
    if (tail < 0 || tail + 4 > fSize) return;
    fS->SetPosition(tail);
    std::uint32_t t;
    if (!Read32(t)) return;
    const std::int64_t table = Offset + t;
    if (table < 0 || table + 2 > fSize) return;
    fS->SetPosition(table);
    std::uint32_t count;
    if (!Read16(count)) return;
    for (std::uint32_t i = 0; i < count && i < MaxRecords; ++i) {
      if (fRecordsLeft-- <= 0) return;
      std::uint32_t tag, len, off;
      if (!Read16(tag) || !Read32(len) || !Read32(off)) return;
      const std::int64_t after = fS->Position();
      std::int64_t data = Offset + off, length = len;
      if ((tag >> 14) == 1) {
        // The value sits in the record's own last 8 bytes.
        data = after - 8;
        length = 8;
      }
      if (data < 0 || data >= fSize) return;
      fS->SetPosition(data);
      switch (tag & 0x3FFF) {
        case 0x2800: case 0x2807: case 0x3000: case 0x3002: case 0x3003: case 0x3004: case 0x300A: case 0x300B:
          Walk(data, length, MaxRecords, Visit, Depth + 1);
          break;
        default: Visit(tag & 0x3FFF, data, length); break;
      }
      fS->SetPosition(after);
    }
  }

  bool Read16(std::uint32_t& v) {
    std::uint8_t b[2];
    if (fS->Read(b, 2) != 2) return false;
    v = fBig ? std::uint32_t((b[0] << 8) | b[1]) : std::uint32_t(b[0] | (b[1] << 8));
    return true;
  }
  bool Read32(std::uint32_t& v) {
    std::uint8_t b[4];
    if (fS->Read(b, 4) != 4) return false;
    v = Get32(b);
    return true;
  }
  /// Bytes up to a zero or Limit bytes; the position is left behind the zero.
  std::string Text(std::int64_t Limit) {
    std::string s;
    std::uint8_t c;
    while (std::int64_t(s.size()) < Limit && fS->Read(&c, 1) == 1 && c != 0) s.push_back(char(c));
    return s;
  }

 private:
  std::uint32_t Get32(const std::uint8_t* b) const {
    return fBig ? (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) | b[3]
                : std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16) |
                      (std::uint32_t(b[3]) << 24);
  }
  TStream* fS;
  std::int64_t fSize;
  std::int64_t fRecordsLeft;
  std::int64_t fRoot = 0;
  bool fBig = false;
};

/// The size of the JPEG at the stream's position (0 x 0 when it is none).
void measure_jpeg(TStream* Stream, std::int64_t At, std::int32_t& W, std::int32_t& H) {
  TImageIO io;
  Stream->SetPosition(At);
  io.ParamsFromStreamFormat(Stream, ftJPEG);
  W = io.Params().Width();
  H = io.Params().Height();
}

void load_jpeg(TIXBitmap* Bitmap, TStream* Stream, std::int64_t At) {
  auto io = TImageIO::CreateFromBitmap(Bitmap);
  Stream->SetPosition(At);
  io->LoadFromStreamJpeg(Stream);
}

struct TMakerItem {
  std::uint32_t Tag, Count;
  std::vector<std::uint8_t> Data;
};

}  // namespace

void crw_read_metadata(TStream* Stream, TIOParamBlock& Params) {
  TCiffWalk walk(Stream);
  if (!walk.Start()) return;
  std::int64_t best = -1;
  std::int32_t bestW = 2147483646, bestH = 2147483646;
  std::vector<TMakerItem> items;
  walk.Walk(walk.Root(), walk.Size() - walk.Root(), 256, [&](std::uint32_t tag, std::int64_t data, std::int64_t len) {
    switch (tag) {
      case 0x0805: Params.SetEXIF_ImageDescription(walk.Text(len)); break;
      case 0x080A: {
        const std::string make = walk.Text(len);
        Params.SetEXIF_Make(make);
        Params.SetEXIF_Model(walk.Text(len - std::int64_t(make.size()) - 1));
        break;
      }
      case 0x080B: Params.SetEXIF_Software(walk.Text(len)); break;
      case 0x102A:
      case 0x102D: {
        // The record's length is in bytes: it holds length / 2 values of 16 bits.
        TMakerItem item{tag == 0x102A ? 4u : 1u, std::uint32_t(len / 2), {}};
        // A record claiming more bytes than the file holds has no item to give.
        if (data + std::int64_t(item.Count) * 2 > walk.Size()) break;
        item.Data.resize(std::size_t(item.Count) * 2);
        const std::int32_t got = Stream->Read(item.Data.data(), std::int32_t(item.Data.size()));
        if (got >= 0 && std::size_t(got) == item.Data.size()) items.push_back(std::move(item));
        break;
      }
      case 0x1810: {
        std::uint32_t w, h;
        if (walk.Read32(w) && walk.Read32(h)) {
          Params.SetEXIF_ExifImageWidth(std::int32_t(w));
          Params.SetEXIF_ExifImageHeight(std::int32_t(h));
        }
        break;
      }
      case 0x2007:
      case 0x2008: {
        std::int32_t w = 0, h = 0;
        measure_jpeg(Stream, data, w, h);
        // What does not measure as a JPEG is no candidate.
        if (w > 0 && h > 0 && w < bestW && h < bestH) {
          best = data;
          bestW = w;
          bestH = h;
        }
        break;
      }
      default: break;  // other texts and values are passed over
    }
  });

  if (!Params.EXIF_Bitmap()) Params.SetEXIF_Bitmap(std::make_unique<TIXBitmap>());
  Params.EXIF_Bitmap()->FreeImage(true);
  if (best >= 1) load_jpeg(Params.EXIF_Bitmap(), Stream, best);

  // The maker-note items as one directory of 16-bit values, offsets from its start.
  std::vector<std::uint8_t>& out = Params.EXIF_MakerNote()->Data();
  out.clear();
  const bool big = walk.BigEndian();
  const auto put16 = [&](std::uint32_t v) {
    out.push_back(std::uint8_t(big ? v >> 8 : v));
    out.push_back(std::uint8_t(big ? v : v >> 8));
  };
  const auto put32 = [&](std::uint32_t v) {
    if (big) {
      put16(v >> 16);
      put16(v & 0xFFFF);
    } else {
      put16(v & 0xFFFF);
      put16(v >> 16);
    }
  };
  if (items.empty()) return;
  put16(std::uint32_t(items.size()));
  std::uint32_t at = 2 + 12 * std::uint32_t(items.size());
  for (const TMakerItem& item : items) {
    put16(item.Tag);
    put16(3);
    put32(item.Count);
    put32(at);
    at += item.Count * 2;
  }
  for (const TMakerItem& item : items) out.insert(out.end(), item.Data.begin(), item.Data.end());
}

void IXCRWExtractJpeg(TIXBitmap* Bitmap, TStream* Stream) {
  TCiffWalk walk(Stream);
  if (!walk.Start()) return;
  std::int64_t best = -1;
  std::int32_t bestW = 0, bestH = 0;
  walk.Walk(walk.Root(), walk.Size() - walk.Root(), 0xFFFFFFFFu, [&](std::uint32_t tag, std::int64_t data, std::int64_t) {
    if (tag != 0x2007 && tag != 0x2008) return;
    std::int32_t w = 0, h = 0;
    measure_jpeg(Stream, data, w, h);
    if (w > bestW && h > bestH) {
      best = data;
      bestW = w;
      bestH = h;
    }
  });
  if (best >= 1) load_jpeg(Bitmap, Stream, best);
}
