// Replacing the IPTC or EXIF block of a JPEG datastream without decoding it: the
// datastream is copied marker by marker, the old block dropped and the new one
// placed where readers look for it.
#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/codecs/jpeg/jpeg.h"
#include "imaging/container/ixiptc.h"
#include "imaging/container/ixstreams.h"
#include "imaging/io/imageio.h"
#include "imaging/io/ioexif.h"
#include "imaging/io/ioparams.h"

namespace {

/// The largest block one marker segment can carry (its length field counts itself).
constexpr std::size_t kMaxBlock = 65533;

/// Input bytes through a buffer, with a look ahead that consumes nothing.
class TInput {
 public:
  explicit TInput(TStream* S) : fS(S) {}
  /// The next byte, -1 at the end.
  int Get() {
    if (fAt == fBuf.size() && !Fill(1)) return -1;
    return fBuf[fAt++];
  }
  /// Byte Offset places ahead (0: the next), -1 past the end.
  int Peek(std::size_t Offset) {
    if (fAt + Offset >= fBuf.size() && !Fill(Offset + 1)) return -1;
    return fBuf[fAt + Offset];
  }
  /// Exactly Count bytes into Out (appended); false when the input ends first.
  bool Take(std::size_t Count, TIXBlockWriteStream* Out) {
    while (Count > 0) {
      if (fAt == fBuf.size() && !Fill(1)) return false;
      const std::size_t n = std::min(Count, fBuf.size() - fAt);
      if (Out) Out->WriteBuffer(fBuf.data() + fAt, std::int32_t(n));
      fAt += n;
      Count -= n;
    }
    return true;
  }
  std::int64_t Consumed() const { return fConsumedBefore + std::int64_t(fAt); }

 private:
  /// Makes at least Need bytes available from fAt on; false when the input ends first.
  bool Fill(std::size_t Need) {
    if (fAt > 0) {
      fConsumedBefore += std::int64_t(fAt);
      fBuf.erase(fBuf.begin(), fBuf.begin() + std::ptrdiff_t(fAt));
      fAt = 0;
    }
    while (fBuf.size() < Need) {
      const std::size_t old = fBuf.size();
      fBuf.resize(old + kChunk);
      const std::int32_t n = fS->Read(fBuf.data() + old, std::int32_t(kChunk));
      fBuf.resize(old + std::size_t(std::max(n, 0)));
      if (n <= 0) return fBuf.size() >= Need;
    }
    return true;
  }
  static constexpr std::size_t kChunk = 8192;
  TStream* fS;
  std::vector<std::uint8_t> fBuf;
  std::size_t fAt = 0;
  std::int64_t fConsumedBefore = 0;
};

enum class TSegmentAction { Copy, Skip };

/// The copy loop both injectors share. OnMarker handles the marker bytes that are
/// not copied as they stand and returns false on a structural error.
template <class F>
bool CopyDatastream(TStream* InStream, TStream* OutStream, TProgressRec& Progress, F OnMarker) {
  const std::int64_t left = InStream->Size() - InStream->Position();
  const double per1 = left > 0 ? 100.0 / double(left) : 0;
  int last = -1;
  TInput in(InStream);
  TIXBlockWriteStream out(OutStream);
  bool ok = true;
  for (;;) {
    const int b = in.Get();
    if (b < 0) break;
    if (b != 0xFF) {
      const auto c = std::uint8_t(b);
      out.WriteBuffer(&c, 1);
      continue;
    }
    const int m = in.Get();
    if (m < 0) {
      ok = false;  // a marker cut off by the end of the data
      break;
    }
    const std::uint8_t pair[2] = {0xFF, std::uint8_t(m)};
    if (m == 0x00 || m == 0x01 || (m >= 0xD0 && m <= 0xD8)) {
      out.WriteBuffer(pair, 2);
    } else if ((m >= 0x02 && m <= 0xBF) || m == 0xFF) {
      ok = false;
      break;
    } else if (m == 0xD9) {
      out.WriteBuffer(pair, 2);
      while (in.Take(1 << 16, &out)) {
      }
      break;
    } else if (!OnMarker(std::uint8_t(m), in, out)) {
      ok = false;
      break;
    }
    const int p = int(double(in.Consumed()) * per1);
    if (p != last && Progress.fOnProgress) Progress.fOnProgress(Progress.Sender, p);
    last = p;
  }
  out.Flush();
  return ok;
}

/// The segment's length field (big-endian, counting itself) without consuming it.
int PeekLength(TInput& in) {
  const int hi = in.Peek(0), lo = in.Peek(1);
  if (hi < 0 || lo < 0) return -1;
  return (hi << 8) | lo;
}

/// Copies (FF M, length, body) or skips one marker segment; false when it is cut short.
bool Segment(std::uint8_t M, TInput& in, TIXBlockWriteStream& out, TSegmentAction Action) {
  const int len = PeekLength(in);
  if (len < 0) return false;
  if (Action == TSegmentAction::Copy) {
    const std::uint8_t pair[2] = {0xFF, M};
    out.WriteBuffer(pair, 2);
    if (!in.Take(2, &out)) return false;
    return len <= 2 || in.Take(std::size_t(len - 2), &out);
  }
  if (!in.Take(2, nullptr)) return false;
  return len <= 2 || in.Take(std::size_t(len - 2), nullptr);
}

void PlaceBlock(TIXBlockWriteStream& out, std::uint8_t Marker, const std::vector<std::uint8_t>& Block) {
  if (Block.empty()) return;
  const std::size_t len = Block.size() + 2;
  const std::uint8_t head[4] = {0xFF, Marker, std::uint8_t(len >> 8), std::uint8_t(len & 0xFF)};
  out.WriteBuffer(head, 4);
  out.WriteBuffer(Block.data(), std::int32_t(Block.size()));
}

}  // namespace

bool IXJpegInjectIPTC(TStream* InputStream, TStream* OutputStream, TIXIPTCInfoList* IPTC, TProgressRec& Progress) {
  std::vector<std::uint8_t> block;
  if (IPTC) IPTC->SaveToStandardBuffer(block, true);
  // One segment cannot carry more; the datastream is left as it was.
  if (block.size() > kMaxBlock) return false;
  bool placed = false;
  auto place = [&](TIXBlockWriteStream& out) {
    if (placed) return;
    PlaceBlock(out, 0xED, block);
    placed = true;
  };
  const bool ok = CopyDatastream(InputStream, OutputStream, Progress,
                                 [&](std::uint8_t m, TInput& in, TIXBlockWriteStream& out) {
                                   if (m >= 0xE0 && m <= 0xEC) {
                                     if (!Segment(m, in, out, TSegmentAction::Copy)) return false;
                                     // The block goes behind the run of APP0..APP13 segments.
                                     const int a = in.Peek(0), b = in.Peek(1);
                                     if (!(a == 0xFF && b >= 0xE0 && b <= 0xED)) place(out);
                                     return true;
                                   }
                                   if (m == 0xED) {
                                     if (!Segment(m, in, out, TSegmentAction::Skip)) return false;
                                     place(out);
                                     return true;
                                   }
                                   if (m == 0xDB) place(out);
                                   return Segment(m, in, out, TSegmentAction::Copy);
                                 });
  return ok && placed;
}

bool IXJpegInjectEXIF(TStream* InputStream, TStream* OutputStream, TIOParamBlock& IOParams, TProgressRec& Progress) {
  std::vector<std::uint8_t> block;
  IXSaveEXIFToBuffer(&IOParams, block, true);
  if (block.size() > kMaxBlock) return false;
  bool placed = false;
  auto place = [&](TIXBlockWriteStream& out) {
    if (placed) return;
    PlaceBlock(out, 0xE1, block);
    placed = true;
  };
  const bool ok = CopyDatastream(InputStream, OutputStream, Progress,
                                 [&](std::uint8_t m, TInput& in, TIXBlockWriteStream& out) {
                                   if (m == 0xE0) {
                                     if (!Segment(m, in, out, TSegmentAction::Copy)) return false;
                                     place(out);
                                     return true;
                                   }
                                   if (m == 0xE1) {
                                     const bool exif = in.Peek(2) == 'E' && in.Peek(3) == 'x' && in.Peek(4) == 'i' &&
                                                       in.Peek(5) == 'f';
                                     if (!Segment(m, in, out, exif ? TSegmentAction::Skip : TSegmentAction::Copy))
                                       return false;
                                     place(out);
                                     return true;
                                   }
                                   return Segment(m, in, out, TSegmentAction::Copy);
                                 });
  return ok && placed;
}
