/*
 * Provides the encoders and the size, geometry and sorting helpers used around image output: bytes
 * become ASCII85, run-length or Base64 data, bitmaps are turned by their stored orientation, and
 * images are fitted into rectangles. The ASCII85 and run-length encoders write to a caller's
 * buffer without checking its end, so it must first be sized with the matching buffer size
 * function. ASCII85 also moves the caller's source and destination pointers forward group by
 * group. The functions share no changing state except the interpolation table, which holds zeros
 * until its build function has run.
 */
#include "imaging/container/ixencoders.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "imaging/container/ixturn.h"

// Packs up to four bytes, high byte first, into one number and writes it in base 85. A short group
// is padded with zeros and gives Count + 1 characters: the single byte 0x41 becomes "5l".
int IXAscii85Group(const std::uint8_t*& Source, int Count, char*& Dest) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 8) | (i < Count ? Source[i] : 0u);
  Source += Count;
  // Only a full group of zeros may shrink to one letter; a short one must keep its length so that
  // a decoder can tell how many bytes it held.
  if (v == 0 && Count == 4) {
    *Dest++ = 'z';
    return 1;
  }
  static const std::uint32_t div[5] = {52200625u, 614125u, 7225u, 85u, 1u};
  for (int i = 0; i < Count + 1; ++i) *Dest++ = char((v / div[i]) % 85 + 33);
  return Count + 1;
}

int IXWriteASCII85(const std::uint8_t*& Source, int Count, char*& Dest, int& Counter) {
  int total = 0, line = 0, remaining = Count;
  do {
    int n = IXAscii85Group(Source, remaining < 4 ? (remaining < 0 ? 0 : remaining) : 4, Dest);
    line += n;
    total += n;
    // Counter adds up the encoded characters only, while the return value also includes line ends
    // and the end marker.
    Counter += n;
    // Tested after a whole group, so groups are not split and a broken line holds 75 to 79
    // characters.
    if (line >= 75) {
      *Dest++ = '\r';
      *Dest++ = '\n';
      total += 2;
      line = 0;
    }
    remaining -= 4;
  } while (remaining > 0);
  std::memcpy(Dest, "~>\r\n", 4);
  Dest += 4;
  return total + 4;
}

int IXASCII85BufferSize(int Count) {
  // Counts five characters for each group, including a possible short one, then two bytes per line
  // end and four for the end marker. 60 bytes reserve 88, of which at most 81 are used.
  const int chars = (Count / 4 + 1) * 5;
  return chars + (chars / 75 + 1) * 2 + 4;
}

int IXRunLengthEncode(const std::uint8_t* Source, int Length, std::uint8_t* Dest) {
  int j = 0, out = 0;
  while (j < Length) {
    int run = 1;
    while (j + run < Length && run < 128 && Source[j + run] == Source[j]) ++run;
    if (run >= 2) {
      // Runs of 2 to 128 give the length bytes 255 down to 129; 128 itself is kept free for the
      // end marker.
      Dest[out++] = std::uint8_t(257 - run);
      Dest[out++] = Source[j];
      j += run;
      continue;
    }
    // A literal ends before the first pair of equal neighbours.
    int len = 1;
    while (j + len < Length && len < 128 && Source[j + len] != Source[j + len - 1]) ++len;
    // Length bytes 0 to 127 announce 1 to 128 literal bytes. The literal takes the first byte of
    // the following pair with it: 7 8 8 8 becomes 1 7 8, then 255 8.
    Dest[out++] = std::uint8_t(len - 1);
    std::memcpy(Dest + out, Source + j, std::size_t(len));
    out += len;
    j += len;
  }
  Dest[out++] = 128;
  return out;
}

// A literal holds at least two bytes except at the very end, so 3 bytes per 2 is the worst case.
int IXRunLengthBufferSize(int Length) { return Length + (Length + 1) / 2 + 3; }

void IXStreamWriteLineCRLF(TStream* Stream, const std::string& Text) {
  if (!Text.empty()) Stream->WriteBuffer(Text.data(), std::int32_t(Text.size()));
  Stream->WriteBuffer("\r\n", 2);
}

void IXBase64Group(const std::uint8_t* Source, char* Output, int Count) {
  static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // All three bytes are read whatever Count is, so the caller must supply three and zero the
  // unused ones. The single byte 0x4D gives "TQ==".
  const std::uint32_t v = (std::uint32_t(Source[0]) << 16) | (std::uint32_t(Source[1]) << 8) | Source[2];
  Output[0] = kAlphabet[(v >> 18) & 63];
  Output[1] = kAlphabet[(v >> 12) & 63];
  Output[2] = IXIfChar(Count < 2, '=', kAlphabet[(v >> 6) & 63]);
  Output[3] = IXIfChar(Count < 3, '=', kAlphabet[v & 63]);
}

void IXBase64StreamToText(TStream* Stream, std::string& Text, int LineLength) {
  // Four characters make a group, so a LineLength of 76 breaks after 19 groups.
  const double perLine = LineLength / 4.0;
  int groups = 0;
  std::uint8_t in[3];
  char out[4];
  for (;;) {
    // Clearing first keeps bytes of the previous group out of the padding bits of a short last
    // one.
    in[0] = in[1] = in[2] = 0;
    const int n = Stream->Read(in, 3);
    if (n <= 0) break;
    IXBase64Group(in, out, n);
    Text.append(out, 4);
    ++groups;
    if (groups >= perLine) {
      Text += '\n';
      groups = 0;
    }
    // A short read is taken as the end, because the padding it produces may only stand at the end
    // of the text.
    if (n < 3) break;
  }
  // Closes an unfinished line; a line that was just broken gets no second line end.
  if (groups > 0) Text += '\n';
}

bool IXSameGUID(const void* A, const void* B) { return std::memcmp(A, B, 16) == 0; }

bool IXIsRemoteSession() {
  const char* ssh = std::getenv("SSH_CONNECTION");
  return ssh && *ssh;
}

void IXApplyEXIFOrientation(TIXBitmap* Bitmap, int Orientation) {
  // Orientation 1 is already upright, and values outside 1 to 8 are ignored.
  if (!Bitmap || Orientation < 2 || Orientation > 8) return;
  // Quarter turns counter-clockwise (1 or 3), whole pixels.
  auto rot = [&](int turns) {
    // Only these two formats are turned as they are; others become 24-bit first, so a quarter turn
    // can change the bitmap's pixel format while the plain flips below do not ask for that.
    if (Bitmap->PixelFormat() != ix24RGB && Bitmap->PixelFormat() != ix1g) Bitmap->SetPixelFormat(ix24RGB);
    // The alpha channel turns with the image.
    std::unique_ptr<TIXBitmap> alpha;
    if (Bitmap->HasAlphaChannel()) {
      alpha = std::make_unique<TIXBitmap>();
      alpha->Assign(Bitmap->AlphaChannelOpt());
      IXTurnBitmap(alpha.get(), turns);
    }
    IXTurnBitmap(Bitmap, turns);
    if (alpha) Bitmap->AlphaChannel()->Assign(alpha.get());
  };
  switch (Orientation) {
    case 2: IXFlipBitmap(Bitmap, fdHorizontal); break;
    // Two mirrors make a half turn without going through rot and its format change.
    case 3:
      IXFlipBitmap(Bitmap, fdVertical);
      IXFlipBitmap(Bitmap, fdHorizontal);
      break;
    case 4: IXFlipBitmap(Bitmap, fdVertical); break;
    // 5 is stored transposed (mirrored across the main diagonal), 7 transversed:
    // a quarter turn clockwise and a mirror undo 5, counter-clockwise 7.
    case 5:
      rot(3);
      IXFlipBitmap(Bitmap, fdHorizontal);
      break;
    // Three counter-clockwise quarter turns equal one clockwise.
    case 6: rot(3); break;
    case 7:
      rot(1);
      IXFlipBitmap(Bitmap, fdHorizontal);
      break;
    case 8: rot(1); break;
    default: break;
  }
}

void IXFitInside(int Width, int Height, int MaxWidth, int MaxHeight, int& NewWidth, int& NewHeight) {
  // With an empty source the two results keep the values the caller gave them.
  if (Width == 0 || Height == 0) return;
  const double f = std::min(double(MaxHeight) / Height, double(MaxWidth) / Width);
  NewWidth = int(std::trunc(Width * f));
  NewHeight = int(std::trunc(Height * f));
  // A very thin image would otherwise lose a side: 1000 x 2 into 100 x 100 truncates to a height
  // of 0, which becomes 1.
  if (NewWidth == 0) NewWidth = 1;
  if (NewHeight == 0) NewHeight = 1;
}

void IXGetFitRect(int SrcWidth, int SrcHeight, int DstWidth, int DstHeight, int X, int Y, bool AllowEnlarge,
                  bool AllowShrink, bool CentreH, bool CentreV, int Border, bool Fill, TRect& Rect) {
  if (SrcWidth == 0 || SrcHeight == 0 || DstWidth == 0 || DstHeight == 0) {
    Rect = TRect{X, Y, 0, 0};
    return;
  }
  const bool wider = double(SrcWidth) / DstWidth > double(SrcHeight) / DstHeight;
  // Without Fill the tighter side sets the scale and the image stays inside; with Fill the other
  // side does and the image covers the area. 400 x 200 into 100 x 100 gives 100 x 50, or 200 x 100
  // with Fill.
  const bool byHeight = (!Fill && !wider) || (Fill && wider);
  int w = SrcWidth, h = SrcHeight;
  auto rnd = [](double v) { return int(std::nearbyint(v)); };
  if (!byHeight) {
    const bool scale = DstWidth < SrcWidth ? AllowShrink : AllowEnlarge;
    if (scale) {
      double f;
      if (Border <= 0) {
        f = double(DstWidth) / SrcWidth;
      } else {
        // Border is the percentage of the source side that may hang over. With a source width of
        // 200, a target of 100 and Border 20, the factor is 0.625 and the width 125.
        f = DstWidth / ((100.0 - Border) * SrcWidth / 100.0);
        // If the enlarged picture would be too high, the height sets the scale instead.
        if (rnd(SrcHeight * f) > DstHeight) f = double(DstHeight) / SrcHeight;
      }
      w = rnd(SrcWidth * f);
      h = rnd(SrcHeight * f);
    }
  } else {
    const bool scale = DstHeight < SrcHeight ? AllowShrink : AllowEnlarge;
    if (scale) {
      double f;
      if (Border <= 0) {
        f = double(DstHeight) / SrcHeight;
      } else {
        f = DstHeight / ((100.0 - Border) * SrcHeight / 100.0);
        if (rnd(SrcWidth * f) > DstWidth) f = double(DstWidth) / SrcWidth;
      }
      w = rnd(SrcWidth * f);
      h = rnd(SrcHeight * f);
    }
  }
  // A picture larger than the target gets a negative offset, so it hangs over equally on both
  // sides.
  Rect.Left = X + (CentreH ? int(std::trunc(DstWidth / 2.0 - w / 2.0)) : 0);
  Rect.Top = Y + (CentreV ? int(std::trunc(DstHeight / 2.0 - h / 2.0)) : 0);
  Rect.Right = Rect.Left + w;
  Rect.Bottom = Rect.Top + h;
}

void IXGetFitSize(int SrcWidth, int SrcHeight, int DstWidth, int DstHeight, bool AllowEnlarge, bool Fill, TPoint& Size) {
  TRect r;
  // Placed at 0, 0 without centring, so the rectangle's far corner is the size; an empty source or
  // target gives 0 x 0.
  IXGetFitRect(SrcWidth, SrcHeight, DstWidth, DstHeight, 0, 0, AllowEnlarge, true, false, false, 0, Fill, r);
  Size = TPoint{r.Right - r.Left, r.Bottom - r.Top};
}

TRect IXCenterFitRect(const TRect& Rect, int Width, int Height, int MaxWidth, int MaxHeight) {
  const int left = std::max(0, Rect.Left), top = std::max(0, Rect.Top);
  const int aw = std::min(MaxWidth, Rect.Right - Rect.Left), ah = std::min(MaxHeight, Rect.Bottom - Rect.Top);
  if (Width <= 0 || Height <= 0) return TRect{left, top, left, top};
  // The larger of the two scales wins, so the result covers the area and its excess is split
  // between both sides. A 200 x 100 image over 100 x 100 at the origin gives left -50 and right
  // 150.
  if (double(aw) / Width >= double(ah) / Height) {
    const int h = int(std::nearbyint(double(Height) * aw / Width));
    const int t = top - (h - ah) / 2;
    return TRect{left, t, left + aw, t + h};
  }
  const int w = int(std::nearbyint(double(Width) * ah / Height));
  const int l = left - (w - aw) / 2;
  return TRect{l, top, l + w, top + ah};
}

void IXBezierPoints(TPoint P0, TPoint P1, TPoint P2, TPoint P3, TPoint* Points, int N) {
  if (!Points || N <= 0) return;
  const double step = 1.0 / N;
  double t = 0;
  // Steps run from 1 to N, so P0 is not among the points and the caller must already have it. N =
  // 4 samples t at 0.25, 0.5, 0.75 and 1.
  for (int k = 1; k <= N; ++k) {
    t += step;
    const double u = 1 - t;
    const double a = u * u * u, b = 3 * t * u * u, c = 3 * t * t * u, d = t * t * t;
    Points[k - 1].X = int(std::nearbyint(a * P0.X + b * P1.X + c * P2.X + d * P3.X));
    Points[k - 1].Y = int(std::nearbyint(a * P0.Y + b * P1.Y + c * P2.Y + d * P3.Y));
  }
}

double IXArcSin(double x) {
  if (x == 1 || x == -1) return 0;
  return std::atan2(x, std::sqrt(1 - x * x));
}

double IXVectorAngle(int x1, int y1, int x2, int y2, int x3, int y3) {
  const int ux = x2 - x1, uy = y2 - y1, vx = x3 - x2, vy = y3 - y2;
  const double lu = std::sqrt(double(ux * ux + uy * uy)), lv = std::sqrt(double(vx * vx + vy * vy));
  if (lu == 0 || lv == 0) return 0;
  const double c = (ux * vx + uy * vy) / (lu * lv);
  if (std::fabs(c) > 1) return 0;
  return IXArcSin(c);
}

double IXLineAngle(int x1, int y1, int x2, int y2) {
  if (x2 > x1 && y2 < y1) return M_PI - IXVectorAngle(x2, y2, x1, y1, x2, y1);
  if (x2 > x1 && y2 > y1) return IXVectorAngle(x2, y1, x1, y1, x2, y2) + M_PI;
  if (x2 < x1 && y2 > y1) return 2 * M_PI - IXVectorAngle(x2, y1, x1, y1, x2, y2);
  if (x2 < x1 && y2 < y1) return IXVectorAngle(x2, y1, x1, y1, x2, y2);
  if (x1 == x2) {
    if (y2 < y1) return M_PI / 2;
    if (y2 > y1) return 3 * M_PI / 2;
  }
  if (y1 == y2 && x2 < x1) return M_PI;
  return 0;
}

int IXCCW(int x1, int y1, int x2, int y2, int x3, int y3) {
  const int d1x = x2 - x1, d1y = y2 - y1, d2x = x3 - x1, d2y = y3 - y1;
  // The sign of the cross product tells the turn: (0,0), (10,0), (0,10) gives 1.
  if (d1x * d2y > d1y * d2x) return 1;
  if (d1x * d2y < d1y * d2x) return -1;
  // From here the points are collinear. After (0,0) and (10,0), a third point at x = -5 gives -1,
  // at 15 gives 1, and at 5 gives 0.
  if (d1x * d2x < 0 || d1y * d2y < 0) return -1;
  return (d1x * d1x + d1y * d1y) < (d2x * d2x + d2y * d2y) ? 1 : 0;
}

double IXAngleAtVertex(int x1, int y1, int x2, int y2, int x3, int y3) {
  auto len = [](int dx, int dy) {
    double l = std::sqrt(double(dx * dx + dy * dy));
    return l == 0 ? 1.0 : l;
  };
  const double a = len(x2 - x1, y2 - y1), b = len(x3 - x2, y3 - y2), c = len(x3 - x1, y3 - y1);
  double angle = IXArcSin((a * a + b * b - c * c) / (2 * a * b));
  if (IXCCW(x1, y1, x2, y2, x3, y3) == -1) angle = 2 * M_PI - angle;
  return angle;
}

namespace {
// Sorts through indices alone: Compare returns a negative number when the item at its first index
// belongs before the other, and Swap must exchange the items themselves. Equal items may change
// their order.
void QuickSortRange(int lo, int hi, const std::function<int(int, int)>& Compare, const std::function<void(int, int)>& Swap) {
  while (lo < hi) {
    int m = lo + (hi - lo) / 2, i = lo, j = hi;
    do {
      while (Compare(i, m) < 0) ++i;
      while (Compare(j, m) > 0) --j;
      if (i <= j) {
        // The pivot is known only by its index, so m must follow the item when the swap moves it;
        // otherwise later comparisons would use another item.
        if (m == i) m = j;
        else if (m == j) m = i;
        Swap(i, j);
        ++i;
        --j;
      }
    } while (i <= j);
    // The left part is sorted by recursion, the right part by the next pass of the loop.
    if (lo < j) QuickSortRange(lo, j, Compare, Swap);
    lo = i;
  }
}
}  // namespace

void IXQuickSort(int Count, const std::function<int(int, int)>& Compare, const std::function<void(int, int)>& Swap) {
  if (Count <= 1) return;
  QuickSortRange(0, Count - 1, Compare, Swap);
}

std::array<std::int32_t, 256> IXInterpolationTable{};

void IXBuildInterpolationTable() {
  // A half cosine rises smoothly from 0 at index 0 through 64 in the middle to 128 at index 255.
  for (int i = 0; i < 256; ++i) IXInterpolationTable[std::size_t(i)] = std::int32_t(std::lround(64 - 64 * std::cos(i * M_PI / 255)));
}
