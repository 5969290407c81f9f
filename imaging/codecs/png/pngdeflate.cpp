// PNG image data: filtered rows, compressed in slices by libdeflate and joined
// into one zlib stream.
#include "imaging/codecs/png/pngdeflate.h"

#include <libdeflate.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "imaging/container/ixthreadpool.h"

namespace {

// Large enough that the window lost at each join costs next to nothing, small
// enough that a 12-megapixel image makes a handful of slices.
constexpr std::size_t kSliceBytes = 4u << 20;

struct TCompressorDeleter {
  void operator()(libdeflate_compressor* C) const { libdeflate_free_compressor(C); }
};
using TCompressor = std::unique_ptr<libdeflate_compressor, TCompressorDeleter>;

/// Compressors kept between slices and images: setting one up clears tables
/// of several hundred kilobytes, which a slice would otherwise pay each time.
class TCompressorPool {
 public:
  TCompressor Take(int Level) {
    {
      std::lock_guard<std::mutex> l(fLock);
      for (std::size_t i = 0; i < fFree.size(); ++i)
        if (fFree[i].first == Level) {
          TCompressor c = std::move(fFree[i].second);
          fFree.erase(fFree.begin() + std::ptrdiff_t(i));
          return c;
        }
    }
    return TCompressor(libdeflate_alloc_compressor(Level));
  }
  void Give(int Level, TCompressor C) {
    std::lock_guard<std::mutex> l(fLock);
    if (C && fFree.size() < kKept) fFree.emplace_back(Level, std::move(C));
  }

 private:
  static constexpr std::size_t kKept = 16;
  std::mutex fLock;
  std::vector<std::pair<int, TCompressor>> fFree;
};

TCompressorPool& Compressors() {
  static TCompressorPool pool;
  return pool;
}

/// libpng's measure of a filtered row: the bytes taken as signed, summed by size.
std::size_t Cost(const std::uint8_t* Row, std::size_t N) {
  std::size_t sum = 0;
  for (std::size_t i = 0; i < N; ++i) sum += Row[i] < 128 ? Row[i] : 256 - Row[i];
  return sum;
}

int Paeth(int a, int b, int c) {
  const int p = b - c, q = a - c;
  const int pa = std::abs(p), pb = std::abs(q), pc = std::abs(p + q);
  return (pa <= pb && pa <= pc) ? a : (pb <= pc) ? b : c;
}

/// Row filtered by one filter type into Out (without the type byte).
void Filter(int Type, const std::uint8_t* Row, const std::uint8_t* Prev, std::size_t N, std::size_t Bpp,
            std::uint8_t* Out) {
  switch (Type) {
    case PNG_FILTER_VALUE_SUB:
      for (std::size_t i = 0; i < N; ++i) Out[i] = std::uint8_t(Row[i] - (i >= Bpp ? Row[i - Bpp] : 0));
      break;
    case PNG_FILTER_VALUE_UP:
      for (std::size_t i = 0; i < N; ++i) Out[i] = std::uint8_t(Row[i] - Prev[i]);
      break;
    case PNG_FILTER_VALUE_AVG:
      for (std::size_t i = 0; i < N; ++i)
        Out[i] = std::uint8_t(Row[i] - ((i >= Bpp ? Row[i - Bpp] : 0) + Prev[i]) / 2);
      break;
    case PNG_FILTER_VALUE_PAETH:
      for (std::size_t i = 0; i < N; ++i)
        Out[i] = std::uint8_t(Row[i] - (i >= Bpp ? Paeth(Row[i - Bpp], Prev[i], Prev[i - Bpp]) : Prev[i]));
      break;
    default: std::memcpy(Out, Row, N); break;
  }
}

/// One filtered row (type byte first) into Out, choosing among the allowed
/// filters as libpng does: the smallest cost, the earlier filter on a tie.
void FilterRow(int Filters, const std::uint8_t* Row, const std::uint8_t* Prev, std::size_t N, std::size_t Bpp,
               std::uint8_t* Out, std::vector<std::uint8_t>& Try) {
  static constexpr struct {
    int Flag, Type;
  } kOrder[] = {{PNG_FILTER_NONE, PNG_FILTER_VALUE_NONE},
                {PNG_FILTER_SUB, PNG_FILTER_VALUE_SUB},
                {PNG_FILTER_UP, PNG_FILTER_VALUE_UP},
                {PNG_FILTER_AVG, PNG_FILTER_VALUE_AVG},
                {PNG_FILTER_PAETH, PNG_FILTER_VALUE_PAETH}};
  int only = -1, allowed = 0;
  for (const auto& f : kOrder)
    if (Filters & f.Flag) ++allowed, only = f.Type;
  if (allowed <= 1) {
    Out[0] = std::uint8_t(only < 0 ? PNG_FILTER_VALUE_NONE : only);
    Filter(Out[0], Row, Prev, N, Bpp, Out + 1);
    return;
  }
  Try.resize(N);
  std::size_t best = SIZE_MAX;
  for (const auto& f : kOrder) {
    if (!(Filters & f.Flag)) continue;
    Filter(f.Type, Row, Prev, N, Bpp, Try.data());
    const std::size_t cost = Cost(Try.data(), N);
    if (cost < best) {
      best = cost;
      Out[0] = std::uint8_t(f.Type);
      std::memcpy(Out + 1, Try.data(), N);
    }
  }
}

/// Leaves a raw deflate stream open for another to follow: its last-block bit
/// cleared and an empty stored block after its end, which brings it to a byte
/// boundary. zlib's block-by-block inflation tells where its blocks begin and
/// where it ends. False when the data is not one whole stream.
bool LeaveOpen(std::uint8_t* D, std::size_t& Size) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return false;
  std::vector<std::uint8_t> sink(65536);
  z.next_in = D;
  z.avail_in = uInt(Size);
  std::size_t header = 0;  // bit position of the current block's header
  std::size_t end = 0;
  bool found = false;
  for (;;) {
    z.next_out = sink.data();
    z.avail_out = uInt(sink.size());
    const int r = inflate(&z, Z_BLOCK);
    if (r != Z_OK && !(r == Z_BUF_ERROR && z.avail_in > 0)) break;
    // Between blocks: bit 128 set, bit 64 when the block just ended was the
    // last one (zlib stops there before it skips to the byte boundary).
    if (z.data_type & 128) {
      const std::size_t at = std::size_t(z.next_in - D) * 8 - std::size_t(z.data_type & 7);
      if (z.data_type & 64) {
        end = at;
        found = true;
        break;
      }
      header = at;
    }
  }
  inflateEnd(&z);
  if (!found) return false;
  D[header / 8] &= std::uint8_t(~(1u << (header % 8)));
  // A stream that ends on a byte boundary (stored blocks) needs no filler.
  if (end % 8 == 0) {
    Size = end / 8;
    return true;
  }
  // The stored block's three header bits (all zero: not last, stored) start
  // at the end, then zero bits to the byte boundary, then LEN 0 and NLEN.
  if (end % 8) D[end / 8] &= std::uint8_t((1u << (end % 8)) - 1);
  const std::size_t aligned = (end + 3 + 7) / 8;
  std::fill(D + end / 8 + (end % 8 ? 1 : 0), D + aligned, 0);
  const std::uint8_t stored[4] = {0x00, 0x00, 0xFF, 0xFF};
  std::memcpy(D + aligned, stored, 4);
  Size = aligned + 4;
  return true;
}

/// zlib's two header bytes for a level.
void ZlibHeader(int Level, std::uint8_t Out[2]) {
  const unsigned flags = Level < 2 ? 0 : Level < 6 ? 1 : Level == 6 ? 2 : 3;
  unsigned h = (0x78u << 8) | (flags << 6);
  h += 31 - h % 31;
  Out[0] = std::uint8_t(h >> 8);
  Out[1] = std::uint8_t(h);
}

struct TSlice {
  int First = 0, Rows = 0;
  std::unique_ptr<std::uint8_t[]> Data;  ///< the compressed slice, with room for the join
  std::size_t Size = 0;
  std::uint32_t Adler = 1;  ///< of the slice's filtered bytes
  std::size_t Bytes = 0;    ///< filtered bytes
  bool Ok = false;
};

}  // namespace

int IXPNGDeflateLevel(int ZlibLevel) {
  // The fastest libdeflate level whose files are no larger than zlib's at that
  // level, measured on colour and gray photographs, gradients and graphics:
  // libdeflate's own 1, 3 and 4 pack photographs or repeating patterns less
  // tightly, and its 8 and 9 gray images and graphics; 10 and up cost more
  // time than zlib's best.
  static constexpr int kLevel[10] = {0, 2, 2, 7, 5, 5, 7, 7, 7, 7};
  return kLevel[std::clamp(ZlibLevel, 0, 9)];
}

bool IXPNGDeflateRows(const TPNGRows& R,
                      const std::function<bool(const std::uint8_t*, std::size_t, int)>& Put) {
  const std::size_t line = R.RowBytes + 1;
  const int perSlice = int(std::clamp<std::size_t>(kSliceBytes / std::max<std::size_t>(line, 1), 1,
                                                   std::size_t(std::max(R.Height, 1))));
  const int count = std::max((R.Height + perSlice - 1) / perSlice, 1);
  const int level = IXPNGDeflateLevel(R.Level);
  const std::size_t bpp = std::size_t(std::max(R.PixelBytes, 1));
  std::vector<TSlice> slices(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    slices[std::size_t(i)].First = i * perSlice;
    slices[std::size_t(i)].Rows = std::min(perSlice, R.Height - i * perSlice);
  }

  const auto compress = [&](int i) {
    TSlice& s = slices[std::size_t(i)];
    const std::size_t bytes = std::size_t(std::max(s.Rows, 0)) * line;
    const auto in = std::make_unique_for_overwrite<std::uint8_t[]>(bytes);
    std::vector<std::uint8_t> a(R.RowBytes), b(R.RowBytes), zero(R.RowBytes, 0), trial;
    const std::uint8_t* prev = zero.data();
    if (s.First > 0) {
      // The filters see the row above the slice as they would in one pass.
      const std::uint8_t* p = R.Row(s.First - 1, b.data());
      if (p != b.data()) std::memcpy(b.data(), p, R.RowBytes);
      prev = b.data();
    }
    for (int k = 0; k < s.Rows; ++k) {
      std::uint8_t* scratch = prev == a.data() ? b.data() : a.data();
      const std::uint8_t* row = R.Row(s.First + k, scratch);
      FilterRow(R.Filters, row, prev, R.RowBytes, bpp, in.get() + std::size_t(k) * line, trial);
      if (row != scratch) {
        std::memcpy(scratch, row, R.RowBytes);
        row = scratch;
      }
      prev = row;
    }
    TCompressor c = Compressors().Take(level);
    if (!c) return;
    // The join adds at most five bytes.
    const std::size_t room = libdeflate_deflate_compress_bound(c.get(), bytes);
    s.Data = std::make_unique_for_overwrite<std::uint8_t[]>(room + 8);
    s.Size = libdeflate_deflate_compress(c.get(), in.get(), bytes, s.Data.get(), room);
    Compressors().Give(level, std::move(c));
    // Rows of near noise: the level's matches cost more than they save, and
    // the fastest level, which looks for fewer, packs them tighter than zlib.
    if (level > 1 && s.Size > bytes / 10 * 8) {
      if (TCompressor fast = Compressors().Take(1)) {
        auto alt = std::make_unique_for_overwrite<std::uint8_t[]>(room + 8);
        const std::size_t n = libdeflate_deflate_compress(fast.get(), in.get(), bytes, alt.get(), room);
        Compressors().Give(1, std::move(fast));
        if (n > 0 && n < s.Size) {
          s.Data = std::move(alt);
          s.Size = n;
        }
      }
    }
    s.Adler = std::uint32_t(libdeflate_adler32(1, in.get(), bytes));
    s.Bytes = bytes;
    s.Ok = s.Size > 0 && (i == count - 1 || LeaveOpen(s.Data.get(), s.Size));
  };

  std::uint8_t head[2];
  ZlibHeader(R.Level, head);
  if (!Put(head, 2, 0)) return false;
  std::uint32_t adler = 1;
  bool ok = true;
  IXRunSlices(count, R.RowsThreadSafe ? count - 1 : 0, compress, [&](int i) {
    TSlice& s = slices[std::size_t(i)];
    ok = s.Ok && Put(s.Data.get(), s.Size, s.First + s.Rows);
    adler = std::uint32_t(adler32_combine(adler, s.Adler, z_off_t(s.Bytes)));
    s.Data.reset();
    return ok;
  });
  if (!ok) return false;
  const std::uint8_t tail[4] = {std::uint8_t(adler >> 24), std::uint8_t(adler >> 16), std::uint8_t(adler >> 8),
                                std::uint8_t(adler)};
  return Put(tail, 4, R.Height);
}
