// Display mapping of decoded DICOM samples: modality rescale, VOI window and
// the inversion of MONOCHROME1 frames. Both passes of each mapping go through a
// table over the stored values that occur, so a frame is read twice whatever
// its size and the arithmetic runs once per distinct value.
#include <algorithm>
#include <cmath>
#include <vector>

#include "imaging/codecs/dicom/dicom.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixstreams.h"
#include "imaging/io/ioparams.h"

namespace {

// Cuts toward zero, so -2.7 gives -2. NaN and infinities become 0, and the limits of 9.0e15 keep a
// huge value within what the later cast to a 64-bit integer can hold.
double TruncD(double v) {
  if (!std::isfinite(v)) return 0;
  return std::trunc(std::clamp(v, -9.0e15, 9.0e15));
}

/// The stored value as the number it stands for: BitsStored bits, signed when
/// the pixel representation says so.
int SampleValue(int Raw, int Bits, bool Signed) {
  // A bit count outside 1..16 is read as 16, which keeps the shifts below in range. With Bits 12
  // and Signed, the raw value 0xFFF is masked to 4095, has bit 11 set and so becomes 4095 - 4096 =
  // -1.
  if (Bits <= 0 || Bits > 16) Bits = 16;
  const int mask = (1 << Bits) - 1;
  int v = Raw & mask;
  if (Signed && (v & (1 << (Bits - 1)))) v -= (1 << Bits);
  return v;
}

/// Maps every sample (Count per row, Rows rows) through fn over the raw values
/// 0..M that occur.
template <typename T>
void Map(TDICOMContext& C, int Bits, int M) {
  TIXBitmap* B = C.Bitmap;
  TIOParamBlock& P = *C.IOParams;
  const TIXDICOMRange range = P.DICOM_Range();
  // With any other range the frame keeps its stored samples and the black and white values are not
  // touched.
  if (range != ixdrAdjust && range != ixdrSetBlackWhite) return;
  // 16-bit frames have one sample per pixel. 8-bit rows count every channel, so an RGB row passes
  // three samples per pixel through the same table.
  const int perRow = C.Width * (sizeof(T) == 1 ? std::max(B->ChannelCount(), 1) : 1);
  const int rows = B->Height();
  // The tables are indexed by the raw sample without a check, which holds because M is the largest
  // value T can take.
  std::vector<char> seen(std::size_t(M) + 1, 0);
  for (int y = 0; y < rows; ++y) {
    const T* r = reinterpret_cast<const T*>(B->ScanLine(y));
    for (int x = 0; x < perRow; ++x) seen[r[x]] = 1;
  }
  const bool sgn = C.PixelRepresentation == 1;
  // An 8-bit sample cannot have its sign bit above bit 7, whatever BitsStored says.
  const int bits = sizeof(T) == 1 ? std::min(Bits, 8) : Bits;
  std::vector<double> v(std::size_t(M) + 1, 0);
  double minV = 0, maxV = 0;
  bool any = false;
  for (int s = 0; s <= M; ++s) {
    if (!seen[std::size_t(s)]) continue;
    // With slope 2 and intercept -1024, a sample that stands for -1 becomes -1026.
    const double val = double(SampleValue(s, bits, sgn)) * C.RescaleSlope + C.RescaleIntercept;
    v[std::size_t(s)] = val;
    if (!any || val < minV) minV = val;
    if (!any || val > maxV) maxV = val;
    any = true;
  }
  if (!any) return;
  // A value of -1 in either field means that no window was given.
  const bool window = C.WindowCenter != -1 && C.WindowWidth != -1;
  std::vector<T> out(std::size_t(M) + 1, 0);
  if (range == ixdrAdjust) {
    const double wc = C.WindowCenter, ww = C.WindowWidth;
    // The window's ends: centre 40 and width 400 give lo = 39.5 - 199.5 = -160 and hi = 39.5 +
    // 199.5 = 239. With width 1 both ends coincide, so every value leaves wmap through one of the
    // two comparisons and the division by ww - 1 = 0 is not reached.
    const double lo = TruncD(wc - 0.5 - (ww - 1) / 2), hi = TruncD(wc - 0.5 + (ww - 1) / 2);
    auto wmap = [&](double x) {
      if (!window) return x;
      if (x <= lo) return 0.0;
      if (x >= hi) return double(M);
      return ((x - (wc - 0.5)) / (ww - 1) + 0.5) * M;
    };
    double minW = 0, maxW = 0;
    bool first = true;
    for (int s = 0; s <= M; ++s) {
      if (!seen[std::size_t(s)]) continue;
      const double w = wmap(v[std::size_t(s)]);
      v[std::size_t(s)] = w;
      if (first || w < minW) minW = w;
      if (first || w > maxW) maxW = w;
      first = false;
    }
    const double offset = minW < 0 ? -minW : 0;
    const double L = TruncD(minW + offset), H = TruncD(maxW + offset);
    // Tests the divisor that the scaling below uses for this sample size, so a flat frame cannot
    // divide by zero.
    if (sizeof(T) == 2 ? H == L : H == 0) return;  // the samples stay as they were
    for (int s = 0; s <= M; ++s) {
      if (!seen[std::size_t(s)]) continue;
      const double t = TruncD(v[std::size_t(s)] + offset);
      const double r = sizeof(T) == 2 ? (t - L) / (H - L) * 65535.0 : (t - L) / H * 255.0;
      out[std::size_t(s)] = T(std::clamp(TruncD(r), 0.0, double(M)));
    }
  } else {
    const double offset = minV < 0 ? -minV : 0;
    for (int s = 0; s <= M; ++s) {
      if (!seen[std::size_t(s)]) continue;
      // Here the values are only shifted until the smallest is 0, not scaled. The mask keeps the
      // low bits: in a 16-bit frame 70000 is stored as 70000 - 65536 = 4464.
      const std::int64_t t = std::int64_t(TruncD(v[std::size_t(s)] + offset));
      out[std::size_t(s)] = T(std::uint64_t(t) & std::uint64_t(M));
    }
    // The shift has to be kept, because the window centre is still in unshifted units and is moved
    // by it below.
    P.SetDICOM_WindowCenterOffset(offset);
  }
  for (int y = 0; y < rows; ++y) {
    T* r = reinterpret_cast<T*>(B->ScanLine(y));
    // Both the index and the result use the raw sample, so out must be complete before the first
    // row is rewritten.
    for (int x = 0; x < perRow; ++x) r[x] = out[r[x]];
  }
  if (range == ixdrSetBlackWhite) {
    if (window) {
      // Centre 40, width 400 and a shift of 1024 give c = 1064, hence black 864 and white 1264.
      const double c = C.WindowCenter + P.DICOM_WindowCenterOffset();
      B->SetBlackValue(c - C.WindowWidth * 0.5);
      B->SetWhiteValue(c + C.WindowWidth * 0.5);
    } else {
      B->AutoCalcBWValues();
    }
  }
}

}  // namespace

void IXDICOMMapValues16(TDICOMContext& Context) {
  // The format test is what allows Map to read the rows as 16-bit words.
  if (!Context.Bitmap || Context.Bitmap->PixelFormat() != ix16g) return;
  Map<std::uint16_t>(Context, Context.BitsStored, 65535);
}

void IXDICOMMapValues8(TDICOMContext& Context) {
  if (!Context.Bitmap || Context.Bitmap->IsEmpty()) return;
  const TIXPixelFormat pf = Context.Bitmap->PixelFormat();
  if (pf != ix8g && pf != ix24RGB) return;
  Map<std::uint8_t>(Context, Context.BitsStored, 255);
}

void IXDICOMInvertMonochrome1(TDICOMContext& Context, bool Sixteen) {
  TIXBitmap* B = Context.Bitmap;
  // The interpretation is trimmed and upper-cased first, since DICOM pads such strings to an even
  // length.
  if (!B || B->IsEmpty() || IXUpperCaseA(IXTrimA(Context.PhotometricInterpretation)) != "MONOCHROME1") return;
  const TIXDICOMRange range = Context.IOParams->DICOM_Range();
  // The same two ranges for which Map changes samples; other frames keep their stored polarity.
  if (range != ixdrAdjust && range != ixdrSetBlackWhite) return;
  const int M = Sixteen ? 65535 : 255;
  const int perRow = Sixteen ? B->Width() : B->Width() * std::max(B->ChannelCount(), 1);
  for (int y = 0; y < B->Height(); ++y) {
    std::uint8_t* r = B->ScanLine(y);
    if (Sixteen) {
      auto* w = reinterpret_cast<std::uint16_t*>(r);
      for (int x = 0; x < perRow; ++x) w[x] = std::uint16_t(M - w[x]);
    } else {
      for (int x = 0; x < perRow; ++x) r[x] = std::uint8_t(M - r[x]);
    }
  }
  if (range == ixdrSetBlackWhite) {
    // Both values are read before either is set, as each new one comes from the other. In a 16-bit
    // frame black 864 and white 1264 become 64271 and 64671, so black stays the lower.
    const double black = B->BlackValue(), white = B->WhiteValue();
    B->SetBlackValue(M - white);
    B->SetWhiteValue(M - black);
  }
}
