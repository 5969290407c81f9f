#include "imaging/codecs/bmpraw.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "imaging/codecs/codecsupport.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixstreams.h"
#include "imaging/container/ixvcl.h"
#include "imaging/io/ioparams.h"

namespace {

/// What a pixel format looks like in a raw file.
struct TLayout {
  int Width = 0, Height = 0, Channels = 1;
  int SampleBytes = 1;    ///< 1, 2 (little-endian words) or 4 (floats); 0 for single bits
  bool Float = false;
  std::int64_t FileRow = 0;   ///< interleaved row length in the file
  std::int64_t PlaneRow = 0;  ///< row length of one plane
  /// Per plane, the sample's place among the pixel's samples in memory.
  std::vector<int> Planes;
  bool Swap = false;  ///< first and third sample exchanged between memory and file
};

std::int64_t AlignedRow(std::int64_t Bits, int Align) { return (Bits + Align - 1) / Align * (Align / 8); }

/// False for a pixel format without a layout or an alignment that is not a
/// positive multiple of 8 bits.
bool MakeLayout(TIXBitmap* B, TIOParamBlock& P, TLayout& L) {
  const int align = P.BMPRAW_RowAlign();
  if (align <= 0 || align % 8 != 0) return false;
  const TIXPixelFormat f = B->PixelFormat();
  switch (f) {
    case ix1g: L.SampleBytes = 0; break;
    case ix8p:
    case ix8g: break;
    case ix24RGB: L.Channels = 3; break;
    case ixCMYK: L.Channels = 4; break;
    case ix16g: L.SampleBytes = 2; break;
    case ix48RGB: L.Channels = 3, L.SampleBytes = 2; break;
    case ix32f: L.SampleBytes = 4, L.Float = true; break;
    default: return false;
  }
  L.Width = B->Width();
  L.Height = B->Height();
  const int sampleBits = L.SampleBytes ? L.SampleBytes * 8 : 1;
  L.FileRow = AlignedRow(std::int64_t(L.Width) * sampleBits * L.Channels, align);
  L.PlaneRow = AlignedRow(std::int64_t(L.Width) * sampleBits, align);
  const bool rgbOrder = P.BMPRAW_ChannelOrder() == coRGB;
  // ix24RGB holds blue, green, red and ix48RGB red, green, blue: each order
  // setting names the file's order, whatever the memory's.
  if (f == ix24RGB) {
    L.Swap = rgbOrder;
    L.Planes = rgbOrder ? std::vector<int>{2, 1, 0} : std::vector<int>{0, 1, 2};
  } else if (f == ix48RGB) {
    L.Swap = !rgbOrder;
    L.Planes = rgbOrder ? std::vector<int>{0, 1, 2} : std::vector<int>{2, 1, 0};
  } else if (f == ixCMYK) {
    L.Planes = {0, 1, 2, 3};
  }
  if (P.BMPRAW_Planes() != plPlanar) L.Planes.clear();
  return true;
}

/// Exchanges the first and third sample of every pixel of a row.
void SwapRow(std::uint8_t* Row, const TLayout& L) {
  const int s = L.SampleBytes, step = s * L.Channels;
  for (int x = 0; x < L.Width; ++x) {
    std::uint8_t* p = Row + std::size_t(x) * std::size_t(step);
    for (int k = 0; k < s; ++k) std::swap(p[k], p[2 * s + k]);
  }
}

// ---- samples -------------------------------------------------------------------------------

/// Sample i of a row of samples (bits for ix1g).
double GetSample(const std::uint8_t* Row, const TLayout& L, std::int64_t i) {
  switch (L.SampleBytes) {
    case 0: return (Row[i >> 3] >> (7 - (i & 7))) & 1;
    case 1: return Row[i];
    case 2: return IXGetLE16(Row + 2 * i);
    default: {
      float v;
      std::memcpy(&v, Row + 4 * i, 4);
      return v;
    }
  }
}

void PutSample(std::uint8_t* Row, const TLayout& L, std::int64_t i, double v, std::uint64_t Bits) {
  switch (L.SampleBytes) {
    case 0:
      if (Bits & 1) Row[i >> 3] |= std::uint8_t(0x80 >> (i & 7));
      else Row[i >> 3] &= std::uint8_t(~(0x80 >> (i & 7)));
      break;
    case 1: Row[i] = std::uint8_t(Bits); break;
    case 2: IXPutLE16(Row + 2 * i, std::uint32_t(Bits & 0xFFFF)); break;
    default: {
      const float f = float(v);
      std::memcpy(Row + 4 * i, &f, 4);
    }
  }
}

/// One text sample: digits (hexadecimal ones with Hex), or for floating point
/// also sign, point and exponent. False at the end of the stream.
bool ReadTextSample(TIXByteReader& R, bool Hex, bool Float, double& Value, std::uint64_t& Bits) {
  auto accepted = [&](int c) {
    if (std::isdigit(c)) return true;
    if (Hex) return c >= 'A' && c <= 'F';
    return Float && (c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E');
  };
  int c = R.Get();
  while (c >= 0 && !accepted(c)) c = R.Get();
  if (c < 0) return false;
  std::string t;
  while (c >= 0 && accepted(c) && t.size() < 34) {
    t += char(c);
    c = R.Get();
  }
  // The byte behind the sample is consumed with it.
  errno = 0;
  char* end = nullptr;
  if (Float) {
    Value = std::strtod(t.c_str(), &end);
    Bits = 0;
  } else {
    Bits = std::strtoull(t.c_str(), &end, Hex ? 16 : 10);
    if (errno == ERANGE || end == t.c_str()) Bits = 0;
    Value = double(Bits);
  }
  return true;
}

std::string TextSample(double v, const TLayout& L, bool Hex) {
  if (L.Float) return IXFloatToStrDotA(v);
  const auto n = std::uint64_t(v);
  if (!Hex) return std::to_string(n);
  return IXIntToHexA(int(n), 4);
}

class TRawTransfer {
 public:
  TRawTransfer(TStream* S, TIXBitmap* B, TIOParamBlock& P, TProgressRec& Progress, bool& Aborting, TLayout L)
      : fS(S), fB(B), fL(std::move(L)), fFormat(P.BMPRAW_DataFormat()), fProgress(Progress, Aborting),
        fAborting(Aborting), fReader(S) {
    if (fFormat == dfTextHex && fL.Float) throw std::runtime_error("Format unsupported");
  }

  /// False when the data end early.
  bool Read() { return fL.Planes.empty() ? Interleaved(true) : Planar(true); }
  void Write() {
    if (fL.Planes.empty()) Interleaved(false);
    else Planar(false);
  }

 private:
  bool Text() const { return fFormat != dfBinary; }

  /// Count samples of Row from or to the stream: binary as Bytes bytes (the
  /// rest of Row beyond the samples is row padding), or one text value each.
  bool Samples(std::uint8_t* Row, std::int64_t Count, std::int64_t Bytes, bool Reading) {
    if (!Text()) {
      if (Reading) return IXReadExact(fS, Row, Bytes);
      IXStreamWriteChecked(fS, fAborting, Row, int(Bytes));
      return true;
    }
    if (Reading) {
      for (std::int64_t i = 0; i < Count; ++i) {
        double v = 0;
        std::uint64_t bits = 0;
        if (!ReadTextSample(fReader, fFormat == dfTextHex, fL.Float, v, bits)) return false;
        PutSample(Row, fL, i, v, bits);
      }
      return true;
    }
    std::string out;
    for (std::int64_t i = 0; i < Count; ++i) out += TextSample(GetSample(Row, fL, i), fL, fFormat == dfTextHex) + "\n";
    IXStreamWriteChecked(fS, fAborting, out.data(), int(out.size()));
    return true;
  }

  bool Interleaved(bool Reading) {
    const std::int64_t R = fB->RowLen(), L = fL.FileRow;
    const std::int64_t count = std::int64_t(fL.Width) * fL.Channels;
    std::vector<std::uint8_t> row(std::size_t(std::max(R, L)));
    const double per1 = 100.0 / fL.Height;
    for (int y = 0; y < fL.Height && !fAborting; ++y) {
      std::uint8_t* line = fB->GetScanLine(y);
      if (Reading) {
        // Row padding of the file beyond the bitmap's row is passed over.
        if (!Samples(row.data(), count, L, true)) return false;
        if (fL.Swap) SwapRow(row.data(), fL);
        std::memcpy(line, row.data(), std::size_t(std::min(R, L)));
      } else {
        std::fill(row.begin(), row.end(), 0);
        std::memcpy(row.data(), line, std::size_t(std::min(R, L)));
        if (fL.Swap) SwapRow(row.data(), fL);
        Samples(row.data(), count, L, false);
      }
      if (!fProgress.Step(per1 * y)) break;
    }
    return true;
  }

  bool Planar(bool Reading) {
    const int planes = int(fL.Planes.size());
    const int s = fL.SampleBytes;
    const std::int64_t P = fL.PlaneRow;
    std::vector<std::uint8_t> plane(static_cast<std::size_t>(P));
    for (int k = 0; k < planes && !fAborting; ++k) {
      fProgress.Step(100.0 * k / planes, false);
      const int at = fL.Planes[std::size_t(k)];
      for (int y = 0; y < fL.Height && !fAborting; ++y) {
        std::uint8_t* line = fB->GetScanLine(y);
        if (Reading) {
          if (!Samples(plane.data(), fL.Width, P, true)) return false;
          for (int x = 0; x < fL.Width; ++x)
            std::memcpy(line + std::size_t(x * fL.Channels + at) * s, plane.data() + std::size_t(x) * s, std::size_t(s));
        } else {
          std::fill(plane.begin(), plane.end(), 0);
          for (int x = 0; x < fL.Width; ++x)
            std::memcpy(plane.data() + std::size_t(x) * s, line + std::size_t(x * fL.Channels + at) * s, std::size_t(s));
          Samples(plane.data(), fL.Width, P, false);
        }
      }
    }
    fProgress.Step(100, false);
    return true;
  }

  TStream* fS;
  TIXBitmap* fB;
  TLayout fL;
  TIOBMPRAWDataFormat fFormat;
  TIXRowProgress fProgress;
  bool& fAborting;
  TIXByteReader fReader;
};

}  // namespace

namespace {

/// The layout checked, then the pixels moved in the one direction.
void Transfer(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& IOParams, TProgressRec& Progress, bool Reading) {
  bool local = false;
  bool& aborting = IXAbortFlag(Progress, local);
  TLayout L;
  if (!Bitmap || Bitmap->IsEmpty() || !MakeLayout(Bitmap, IOParams, L)) {
    aborting = true;
    return;
  }
  TRawTransfer t(Stream, Bitmap, IOParams, Progress, aborting, L);
  try {
    TIXAccessGuard access(Bitmap, Reading ? ixdWrite : ixdRead);
    if (!Reading) {
      t.Write();
      return;
    }
    if (IOParams.BMPRAW_HeaderSize() > 0) Stream->Seek(IOParams.BMPRAW_HeaderSize(), soCurrent);
    if (!t.Read()) {
      aborting = true;
      Bitmap->FreeImage(true);
    }
  } catch (const std::exception&) {
    aborting = true;
    if (Reading) Bitmap->FreeImage(true);
  }
}

}  // namespace

void IXBMPRAWRead(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& IOParams, TProgressRec& Progress) {
  Transfer(Stream, Bitmap, IOParams, Progress, true);
}

void IXBMPRAWWrite(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& IOParams, TProgressRec& Progress) {
  Transfer(Stream, Bitmap, IOParams, Progress, false);
}
