// Colour and tone adjustments: the HSV and HSL conversions, channel routines,
// filter files and the point operations of the processing object.
#include "imaging/processing/ixtone.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixcoloradjust.h"
#include "imaging/container/ixcolorconv.h"
#include "imaging/container/ixmask.h"
#include "imaging/container/ixprogress.h"
#include "imaging/container/ixstreams.h"
#include "imaging/processing/imageproc.h"
#include "imaging/processing/ixkernelutil.h"
#include "imaging/processing/ixprocframe.h"

namespace {

using TTable = std::array<std::uint8_t, 256>;

TTable Identity() {
  TTable t;
  for (int i = 0; i < 256; ++i) t[std::size_t(i)] = std::uint8_t(i);
  return t;
}

// Cuts off the fraction and does not round: 254.9 gives 254.
std::uint8_t Clamp8(double v) { return std::uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v)); }

/// Every channel of an ix24RGB bitmap through its table.
void MapChannels(TIXBitmap* b, const TTable& R, const TTable& G, const TTable& B, TIXProgressSender& Progress,
                 bool Plain) {
  // Each channel depends only on its own old value, so 256 entries per channel stand in for
  // computing the formula at every pixel.
  IXForEachRGB(b, Progress, Plain, [&](TRGB& p) {
    p.r = R[p.r];
    p.g = G[p.g];
    p.b = B[p.b];
  });
}

/// The table for the flagged channels, the identity for the others.
const TTable& Pick(bool Flag, const TTable& t) {
  // Built once, at the first call. A reference is returned, so the table passed in has to outlive
  // its use; the callers keep theirs in a local variable until MapChannels is done.
  static const TTable identity = Identity();
  return Flag ? t : identity;
}

// The remainder of a negative number is negative in C++, hence the added turn: -30 gives 330, and
// 750 gives 30. The second remainder brings -360 to 0 and not to 360.
int Wrap360(int h) { return ((h % 360) + 360) % 360; }

/// Channel value of a semantic channel ('R', 'G', 'B', '0') of one pixel.
template <class T>
T ChannelOf(char Name, T r, T g, T b, T current) {
  switch (Name) {
    case 'R': return r;
    case 'G': return g;
    case 'B': return b;
    case '0': return 0;
    default: return current;  // an unknown source keeps the channel
  }
}

}  // namespace

// ---- colour spaces ----

void IXRGBToHSV(const TRGB& Color, int& H, int& S, int& V) {
  // H comes out as 0 to 359, S and V as 0 to 99, all in whole numbers. Scaled channels of 99, 50
  // and 0 give V 99, S 99 and H 50 * 60 / 99 = 30.
  const int r = IXRound(Color.r / 255.0 * 99), g = IXRound(Color.g / 255.0 * 99), b = IXRound(Color.b / 255.0 * 99);
  V = std::max({r, g, b});
  const int d = V - std::min({r, g, b});
  S = V > 0 ? d * 99 / V : 0;
  // S is 0 only when the three channels are equal, because a difference of 1 already gives at
  // least 99 / 99. So d is not 0 in the divisions below. Grey gets hue 0.
  if (S == 0) {
    H = 0;
    return;
  }
  if (r == V) H = (g - b) * 60 / d;
  else if (g == V) H = (b - r) * 60 / d + 120;
  else H = (r - g) * 60 / d + 240;
  // Happens when red is the largest and blue exceeds green: with 99, 0 and 50 the hue is -30 and
  // becomes 330.
  if (H < 0) H += 360;
}

// Inverse of IXRGBToHSV on the same scales. S and V are clamped, but H is corrected by one turn at
// most, so the caller has to keep it within -360 to 720.
void IXHSVToRGB(TRGB& RGB, int H, int S, int V) {
  if (H < 0) H += 360;
  else if (H > 359) H -= 360;
  S = std::clamp(S, 0, 99);
  V = std::clamp(V, 0, 99);
  int r = V, g = V, b = V;
  if (S != 0) {
    // 720 less one turn is 360, which would otherwise select a seventh sextant.
    const int h = H == 360 ? 0 : H;
    const int f = h % 60, i = h / 60;
    // 5940 is 99 * 60, which takes out the scale of S and of the sextant's 60 degrees in one
    // division. For H 30, S 99 and V 99, p is 0 and both q and t are 50.
    const int p = V - V * S / 99, q = V - V * S * f / 5940, t = V - V * S * (60 - f) / 5940;
    IXHueSextant(i, V, p, q, t, r, g, b);
  }
  // Only 100 levels are spread over 256 values, so a trip to HSV and back can't restore every
  // colour, even with nothing changed in between.
  auto out = [](int v) { return std::uint8_t(IXRound(v / 99.0 * 255)); };
  RGB = IXMakeRGB(out(r), out(g), out(b));
}

// ---- channel routines and filter files ----

void IXDisposeChannels(TIXBitmap* Bitmap, const std::string& Code, void* Sender, const TIXProgressEvent& OnProgress) {
  if (!Bitmap || Bitmap->IsEmpty()) return;
  const TIXPixelFormat pf = Bitmap->PixelFormat();
  if (pf != ix24RGB && pf != ix48RGB) return;
  // New blue, green, red, in this order.
  char src[3] = {'?', '?', '?'};
  // Letters count in either case, and those after the third are ignored. A short code leaves '?'
  // in place, which keeps that channel. The cast is needed because toupper is undefined for
  // negative char values.
  for (std::size_t i = 0; i < 3 && i < Code.size(); ++i) src[i] = char(std::toupper(static_cast<unsigned char>(Code[i])));
  TIXProgressSender progress(OnProgress, Sender);
  const int w = Bitmap->Width(), h = Bitmap->Height();
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row = Bitmap->GetScanLine(y);
    for (int x = 0; x < w; ++x) {
      if (pf == ix24RGB) {
        TRGB& p = reinterpret_cast<TRGB*>(row)[x];
        // All three channels read from this copy. With the code "RGB", which swaps red and blue,
        // red would otherwise take the blue that has just been overwritten.
        const TRGB o = p;
        p.b = ChannelOf(src[0], o.r, o.g, o.b, o.b);
        p.g = ChannelOf(src[1], o.r, o.g, o.b, o.g);
        p.r = ChannelOf(src[2], o.r, o.g, o.b, o.r);
      } else {
        TRGB48 p;
        // Copied out and back as bytes, so the row need not be aligned for 16-bit members.
        std::memcpy(&p, row + std::size_t(x) * 6, 6);
        const TRGB48 o = p;
        p.b = ChannelOf(src[0], o.r, o.g, o.b, o.b);
        p.g = ChannelOf(src[1], o.r, o.g, o.b, o.g);
        p.r = ChannelOf(src[2], o.r, o.g, o.b, o.r);
        std::memcpy(row + std::size_t(x) * 6, &p, 6);
      }
    }
    progress.Send(IXRowProgress(y, h, true));
  }
}

// Reads into a local record and hands it over only when the tag matches and the whole record is
// there. With another tag or a short file, Filter keeps its old contents and the caller is not
// told.
void IXReadGraphFilter(const std::string& FileName, TGraphFilter& Filter) {
  TIXWideFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
  std::uint8_t tag[3] = {};
  TGraphFilter read;
  if (f.Read(tag, 3) == 3 && tag[0] == 1 && tag[1] == 3 && tag[2] == 3 && f.Read(&read, sizeof read) == sizeof read)
    Filter = read;
}

void IXWriteGraphFilter(const std::string& FileName, const TGraphFilter& Filter) {
  TIXWideFileStream f(FileName, fmCreate);
  // IXReadGraphFilter checks for the same three bytes. The record follows as raw memory, so a
  // change to the layout of TGraphFilter makes files written earlier unreadable or misread.
  const std::uint8_t tag[3] = {1, 3, 3};
  f.WriteBuffer(tag, 3);
  f.WriteBuffer(&Filter, sizeof Filter);
}

// ---- operations of the processing object ----

void TImageProc::Contrast(double vv) {
  // Stretches or squeezes each channel's distance from its own average, which stays where it is.
  IXRunFramed(*this, IXPixelFormats({ix24RGB}), IXCaption("Contrast %f", vv), [&](TIXBitmap* bmp, auto...) {
    // The average of the whole image, also when only a selection changes.
    int aR, aG, aB;
    IXAverageRGB(fIXBitmap, aR, aG, aB);
    // A vv of 10 doubles the distance from the average. Negative values go through a square root:
    // -25 gives 0.5, and -100 gives 0, which turns every pixel into the average colour.
    const double k = vv >= 0 ? vv / 10 + 1 : 1 - std::sqrt(-vv) / 10;
    TTable R, G, B;
    for (int i = 0; i < 256; ++i) {
      // With an average of 100 and k 2, level 120 becomes 140, and level 40 becomes -20, which is
      // clamped to 0.
      R[std::size_t(i)] = std::uint8_t(IXClampByte(IXRound((i - aR) * k + aR)));
      G[std::size_t(i)] = std::uint8_t(IXClampByte(IXRound((i - aG) * k + aG)));
      B[std::size_t(i)] = std::uint8_t(IXClampByte(IXRound((i - aB) * k + aB)));
    }
    TIXProgressSender progress(fOnProgress, this);
    MapChannels(bmp, R, G, B, progress, false);
  });
}

// Adds a fixed amount to each channel, negative to darken. Levels stop at the ends: 230 with r 50
// gives 255, so the opposite call does not bring clipped levels back.
void TImageProc::IntensityRGBAll(int r, int g, int b) {
  IXRunFramed(*this, IXPixelFormats({ix24RGB}), IXCaption("IntensityRGBAll %d, %d, %d", r, g, b),
              [&](TIXBitmap* bmp, auto...) {
                TTable R, G, B;
                for (int i = 0; i < 256; ++i) {
                  R[std::size_t(i)] = std::uint8_t(IXClampByte(i + r));
                  G[std::size_t(i)] = std::uint8_t(IXClampByte(i + g));
                  B[std::size_t(i)] = std::uint8_t(IXClampByte(i + b));
                }
                TIXProgressSender progress(fOnProgress, this);
                MapChannels(bmp, R, G, B, progress, false);
              });
}

// Takes the hue offset in degrees and the other two on the 0 to 99 scale of IXRGBToHSV.
void TImageProc::HSVvar(int oHue, int oSat, int oVal) {
  IXRunFramed(*this, IXPixelFormats({ix24RGB}), IXCaption("HSVvar %d, %d, %d", oHue, oSat, oVal),
              [&](TIXBitmap* bmp, auto...) {
                TIXProgressSender progress(fOnProgress, this);
                // Any hue offset wraps round the circle.
                IXForEachRGB(bmp, progress, false, [&](TRGB& p) {
                  int h, s, v;
                  IXRGBToHSV(p, h, s, v);
                  // IXHSVToRGB corrects one turn only, so the hue is wrapped here first;
                  // saturation and value are left to its clamps. Grey pixels have hue 0, so a
                  // positive oSat tints them with the hue oHue.
                  IXHSVToRGB(p, Wrap360(h + oHue), s + oSat, v + oVal);
                });
              });
}

void TImageProc::HSLvar(int oHue, int oSat, int oLum) {
  IXRunFramed(*this, IXPixelFormats({ix24RGB}), IXCaption("HSLvar %d, %d, %d", oHue, oSat, oLum),
              [&](TIXBitmap* bmp, auto...) {
                TIXProgressSender progress(fOnProgress, this);
                IXForEachRGB(bmp, progress, false, [&](TRGB& p) {
                  double h, s, l;
                  IXRGBToHSL(p, h, s, l);
                  // Hue, saturation and lightness are fractions here: an oHue of 90 adds 0.25, an
                  // oSat of 50 adds 0.5. The sums are handed on without wrapping or clamping.
                  IXHSLToRGB(p, h + oHue / 360.0, s + oSat / 100.0, l + oLum / 100.0);
                });
              });
}

// Raises each chosen channel, as a fraction of its maximum, to the power 1 / Gamma. A gamma above
// 1 brightens the middle tones, one below 1 darkens them, and both ends of the scale stay.
void TImageProc::GammaCorrect(double Gamma, TIXChannels Channel) {
  IXRunFramed(*this, IXPixelFormats({ix24RGB, ix48RGB}), "GammaCorrect", [&](TIXBitmap* bmp, auto...) {
    // 1 / Gamma has no value for 0, and 0 to a negative power none either.
    if (!(Gamma > 0)) throw std::domain_error("GammaCorrect: the gamma must be greater than 0");
    TIXProgressSender progress(fOnProgress, this);
    const bool r = Channel & ixcRed, g = Channel & ixcGreen, b = Channel & ixcBlue;
    if (bmp->PixelFormat() == ix24RGB) {
      TTable t;
      // With gamma 2, level 64 becomes the square root of 64 / 255, times 255, which is about 128.
      for (int i = 0; i < 256; ++i) t[std::size_t(i)] = std::uint8_t(IXClampByte(IXRound(std::pow(i / 255.0, 1 / Gamma) * 255)));
      MapChannels(bmp, Pick(r, t), Pick(g, t), Pick(b, t), progress, true);
      return;
    }
    // One entry for each 16-bit value, so a channel can serve as the index without a range check.
    std::vector<std::uint16_t> t(65536);
    for (int i = 0; i < 65536; ++i) t[std::size_t(i)] = IXClampWord(IXRound(std::pow(i / 65535.0, 1 / Gamma) * 65535));
    const int w = bmp->Width(), h = bmp->Height();
    for (int y = 0; y < h; ++y) {
      std::uint8_t* row = bmp->GetScanLine(y);
      for (int x = 0; x < w; ++x) {
        TRGB48 p;
        std::memcpy(&p, row + std::size_t(x) * 6, 6);
        // Channels that are not selected are skipped here, where the 8-bit path sends them through
        // the identity table.
        if (r) p.r = t[p.r];
        if (g) p.g = t[p.g];
        if (b) p.b = t[p.b];
        std::memcpy(row + std::size_t(x) * 6, &p, 6);
      }
      progress.Send(IXRowProgress(y, h, true));
    }
  });
}

// Inverts by format: the palette for ix8p, the stored values for grey, RGB and float images, and a
// detour through RGB for ixCMYK and ixCIELab.
void TImageProc::Negative() {
  // A palette image inverts its palette; with a selection that would change
  // every pixel, so the selected pixels are inverted in colour instead.
  TIXPixelFormatSet allowed = 0;
  if (fIXBitmap && fIXBitmap->PixelFormat() == ix8p) {
    int sx1, sy1, sx2, sy2, count;
    const TPoint* poly;
    TIXMask* mask = nullptr;
    // Only the mask is used here; the other results are there because the call asks for them.
    GetReSel(sx1, sy1, sx2, sy2, poly, count, mask);
    if (mask && !mask->IsEmpty()) allowed = IXPixelFormats({ix24RGB});
  }
  IXRunFramed(*this, allowed, "Negative", [&](TIXBitmap* bmp, auto...) {
    const TIXPixelFormat pf = bmp->PixelFormat();
    if (pf == ix8p) {
      // The pixel indices stay as they are, so no row is touched and no progress is sent.
      for (int i = 0; i < bmp->GetPaletteLength(); ++i) {
        const TRGB c = bmp->GetPalette(i);
        bmp->SetPalette(i, IXMakeRGB(255 - c.r, 255 - c.g, 255 - c.b));
      }
      return;
    }
    TIXProgressSender progress(fOnProgress, this);
    const int w = bmp->Width(), h = bmp->Height();
    for (int y = 0; y < h; ++y) {
      std::uint8_t* row = bmp->GetScanLine(y);
      switch (pf) {
        case ix1g: {
          // The bits after the last pixel stay.
          for (int i = 0; i < w / 8; ++i) row[i] = std::uint8_t(~row[i]);
          // Flips only the leading bits of the last byte. With a width of 13 one whole byte is
          // done above and 5 bits remain: 0xFF00 >> 5 has the low byte 0xF8, the top five bits.
          if (w % 8) row[w / 8] ^= std::uint8_t(0xFF00 >> (w % 8));
          break;
        }
        case ix8g:
        case ix24RGB:
          // An ix8g row has one byte per pixel and an ix24RGB row three; both invert byte by byte.
          for (int i = 0; i < w * (pf == ix8g ? 1 : 3); ++i) row[i] = std::uint8_t(255 - row[i]);
          break;
        case ix32RGB:
          // The fourth byte of each pixel is left alone.
          for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) row[x * 4 + c] = std::uint8_t(255 - row[x * 4 + c]);
          break;
        case ix16g:
        case ix48RGB:
          for (int i = 0; i < w * (pf == ix16g ? 1 : 3); ++i) {
            std::uint16_t v;
            std::memcpy(&v, row + std::size_t(i) * 2, 2);
            v = std::uint16_t(65535 - v);
            std::memcpy(row + std::size_t(i) * 2, &v, 2);
          }
          break;
        case ix32f:
          for (int x = 0; x < w; ++x) {
            float v;
            std::memcpy(&v, row + std::size_t(x) * 4, 4);
            // Mirrors the value around 0.5. Nothing is clamped, so 1.5 becomes -0.5, and a second
            // call mirrors it back.
            v = 1.0f - v;
            std::memcpy(row + std::size_t(x) * 4, &v, 4);
          }
          break;
        case ixCMYK:
          for (int x = 0; x < w; ++x) {
            TCMYK c;
            std::memcpy(&c, row + std::size_t(x) * 4, 4);
            TRGB rgb;
            // Inverted as an RGB colour, since complementing the four inks one by one would not
            // give the negative of the colour seen. The ixCIELab case below takes the same detour.
            IXConvertCMYKToRGB(c, rgb);
            c = IXConvertRGBToCMYK(IXMakeRGB(255 - rgb.r, 255 - rgb.g, 255 - rgb.b));
            std::memcpy(row + std::size_t(x) * 4, &c, 4);
          }
          break;
        case ixCIELab:
          for (int x = 0; x < w; ++x) {
            TCIELab c;
            std::memcpy(&c, row + std::size_t(x) * 3, 3);
            const TRGB rgb = IXCIELabToRGB(c);
            c = IXRGBToCIELab(IXMakeRGB(255 - rgb.r, 255 - rgb.g, 255 - rgb.b));
            std::memcpy(row + std::size_t(x) * 3, &c, 3);
          }
          break;
        default: break;
      }
      progress.Send(IXRowProgress(y, h, false));
    }
  });
}

// Replaces levels up to and including the lower limit and levels above the upper one, separately
// for each channel.
void TImageProc::Threshold(TRGB DownLimit, TRGB UpLimit, TRGB DownVal, TRGB UpVal) {
  IXRunFramed(*this, IXPixelFormats({ix24RGB}), "Threshold", [&](TIXBitmap* bmp, auto...) {
    // Limits of 0 and 255 mean no change. Without this return, level 0 would still count as
    // reaching the lower limit and become DownVal.
    if (IXSameRGB(DownLimit, IXMakeRGB(0, 0, 0)) && IXSameRGB(UpLimit, IXMakeRGB(255, 255, 255))) return;
    auto table = [](int down, int up, int downVal, int upVal) {
      TTable t;
      for (int i = 0; i < 256; ++i) {
        // With limits 50 and 200 and values 0 and 255, level 30 gives 0, 120 stays and 220 gives
        // 255. The upper test sees the value already replaced, so a downVal of 210 would end as
        // 255 as well.
        int v = i <= down ? downVal : i;
        if (v > up) v = upVal;
        t[std::size_t(i)] = std::uint8_t(v);
      }
      return t;
    };
    TIXProgressSender progress(fOnProgress, this);
    MapChannels(bmp, table(DownLimit.r, UpLimit.r, DownVal.r, UpVal.r), table(DownLimit.g, UpLimit.g, DownVal.g, UpVal.g),
                table(DownLimit.b, UpLimit.b, DownVal.b, UpVal.b), progress, false);
  });
}

// Lifts the dark end to LoThreshold, then scales what lies above it down towards HiThreshold. One
// table serves all the selected channels.
void TImageProc::Threshold2(int LoThreshold, int HiThreshold, bool Red, bool Green, bool Blue) {
  IXRunFramed(*this, IXPixelFormats({ix24RGB}), "Threshold2", [&](TIXBitmap* bmp, auto...) {
    // A threshold of 0 would divide by zero, so 255 takes the place of the quotient.
    const double fLo = LoThreshold == 0 ? 255 : 255.0 / LoThreshold, fHi = HiThreshold == 0 ? 255 : 255.0 / HiThreshold;
    TTable t;
    for (int i = 0; i < 256; ++i) {
      // With thresholds 51 and 204 the divisors are 5 and 1.25. Level 0 becomes 51 and stays,
      // since it is not above the low threshold; level 100 becomes 131 and then 104; level 255
      // ends at 204.
      int v = IXClampByte(int(std::trunc((255 - i) / fLo + i)));
      if (LoThreshold < v) v = int(std::trunc(v / fHi));
      t[std::size_t(i)] = std::uint8_t(v);
    }
    TIXProgressSender progress(fOnProgress, this);
    MapChannels(bmp, Pick(Red, t), Pick(Green, t), Pick(Blue, t), progress, false);
  });
}

void TImageProc::CastColorRange(TRGB BeginColor, TRGB EndColor, TRGB CastColor) {
  IXRunFramed(*this, IXPixelFormats({ix24RGB}), "CastColorRange", [&](TIXBitmap* bmp, auto...) {
    TIXProgressSender progress(fOnProgress, this);
    IXForEachRGB(bmp, progress, false, [&](TRGB& p) {
      // Both limits belong to the range, and all three channels have to lie inside. If one
      // channel's begin is above its end, nothing matches.
      if (p.r >= BeginColor.r && p.r <= EndColor.r && p.g >= BeginColor.g && p.g <= EndColor.g &&
          p.b >= BeginColor.b && p.b <= EndColor.b)
        p = CastColor;
    });
  });
}

// Counts the pixels within the ranges and recolours them or the others on request. With both flags
// off it only counts.
int TImageProc::MatchHSVRange(int HueBegin, int HueEnd, int SatBegin, int SatEnd, int ValBegin, int ValEnd,
                              bool ColorizeMatched, TRGB MatchColor, bool ColorizeNonMatched, TRGB NonMatchColor) {
  // Lives outside the lambda, so the count survives the run; it stays 0 if no pixel is visited.
  int matched = 0;
  IXRunFramed(*this, IXPixelFormats({ix24RGB}), "MatchHSVRange", [&](TIXBitmap* bmp, auto...) {
    TIXProgressSender progress(fOnProgress, this);
    IXForEachRGB(bmp, progress, false, [&](TRGB& p) {
      int h, s, v;
      IXRGBToHSV(p, h, s, v);
      // Hue runs over 0 to 359, the other two over 0 to 99, limits included. The hue range does
      // not wrap, so 350 to 10 matches nothing. Grey has hue 0 and falls into a hue range that
      // holds 0 unless SatBegin is at least 1.
      if (h >= HueBegin && h <= HueEnd && s >= SatBegin && s <= SatEnd && v >= ValBegin && v <= ValEnd) {
        ++matched;
        if (ColorizeMatched) p = MatchColor;
      } else if (ColorizeNonMatched) {
        p = NonMatchColor;
      }
    });
  });
  return matched;
}

void TImageProc::Contrast3(int Change, int Midpoint, bool DoRed, bool DoGreen, bool DoBlue) {
  IXRunFramed(*this, IXPixelFormats({ix24RGB}), "Contrast3", [&](TIXBitmap* bmp, auto...) {
    if (Change == 0) return;
    const int change = std::clamp(Change, -255, 255), mid = std::clamp(Midpoint, -100, 100);
    // A change of 50 doubles the contrast and 255 gives 6.1; -100 gives 1 / 5 and -255 about 0.09.
    // Both formulas approach 1 near 0, and after the clamp the inner divisor stays between 1.04
    // and 11.2, never 0.
    const double k = change < 0 ? 1 / (5 - (change + 100) / 25.0) : change / 50.0 + 1;
    // The level that stays fixed, from 0 to 200; a Midpoint of 0 puts it at 100. With k 2, level
    // 120 then becomes 140 and level 40 drops to 0.
    const int d = mid + 100;
    TTable t;
    for (int i = 0; i < 256; ++i) t[std::size_t(i)] = Clamp8(std::trunc((i - d) * k + d));
    TIXProgressSender progress(fOnProgress, this);
    MapChannels(bmp, Pick(DoRed, t), Pick(DoGreen, t), Pick(DoBlue, t), progress, true);
  });
}

// Brightens or darkens the levels between two limits with a tent-shaped offset: it grows to about
// Change in the middle and falls back towards 0 at the upper limit.
void TImageProc::Intensity(int LoLimit, int HiLimit, int Change, bool UseAverageRGB, bool DoRed, bool DoGreen,
                           bool DoBlue) {
  IXRunFramed(*this, IXPixelFormats({ix24RGB}), "Intensity", [&](TIXBitmap* bmp, auto...) {
    // These settings leave the image as it is. A span of at least 2 also puts mid above LoLimit,
    // so the step below does not divide by zero.
    if (LoLimit == 255 || HiLimit == 0 || LoLimit >= HiLimit || Change == 0 || HiLimit - LoLimit < 2) return;
    // Limits outside the levels would address entries that do not exist.
    if (LoLimit < 0 || HiLimit > 255) return;
    const int mid = int(std::trunc(LoLimit + (HiLimit - LoLimit) / 2.0));
    // For limits 100 and 200 and a Change of 20, mid is 150 and the step 0.4. The offset reaches
    // 20.4 at level 150, which becomes 170, and is back to 0.4 at level 200, which stays 200.
    const double step = double(Change) / (mid - LoLimit);
    // L holds the finished level, A the bare offset. Outside the limits they stay at the level
    // itself and at 0.
    std::array<int, 256> L, A;
    for (int i = 0; i < 256; ++i) {
      L[std::size_t(i)] = i;
      A[std::size_t(i)] = 0;
    }
    double a = 0;
    for (int i = LoLimit; i <= HiLimit; ++i) {
      a += i <= mid ? step : -step;
      L[std::size_t(i)] = int(std::trunc(i + a));
      A[std::size_t(i)] = int(std::trunc(a));
    }
    // The offset has the sign of Change, so only one end of the scale can be overrun.
    for (int& v : L) v = Change < 0 ? std::max(v, 0) : std::min(v, 255);
    TIXProgressSender progress(fOnProgress, this);
    IXForEachRGB(bmp, progress, true, [&](TRGB& p) {
      if (UseAverageRGB) {
        // The pixel's mean level picks one offset for all the selected channels, which keeps their
        // distances from each other until one is clamped. In the other branch each channel is
        // looked up by its own level, so the hue can shift.
        const int add = A[std::size_t((p.r + p.g + p.b) / 3)];
        if (DoRed) p.r = std::uint8_t(IXClampByte(p.r + add));
        if (DoGreen) p.g = std::uint8_t(IXClampByte(p.g + add));
        if (DoBlue) p.b = std::uint8_t(IXClampByte(p.b + add));
      } else {
        if (DoRed) p.r = std::uint8_t(L[p.r]);
        if (DoGreen) p.g = std::uint8_t(L[p.g]);
        if (DoBlue) p.b = std::uint8_t(L[p.b]);
      }
    });
  });
}

// Uses the grey value of each pixel as an index into the map.
void TImageProc::MapGrayToColor(const std::vector<TRGB>& map) {
  IXRunFramed(*this, IXPixelFormats({ix24RGB}), "MapGrayToColor", [&](TIXBitmap* bmp, auto...) {
    const int w = bmp->Width(), h = bmp->Height();
    for (int y = 0; y < h; ++y) {
      auto* p = reinterpret_cast<TRGB*>(bmp->GetScanLine(y));
      for (int x = 0; x < w; ++x) {
        const int g = IXRGBToGray(p[x]);
        // A grey value beyond the end of the map leaves its pixel alone: 128 entries recolour only
        // levels 0 to 127, and an empty map changes nothing.
        if (g >= 0 && g < int(map.size())) p[x] = map[std::size_t(g)];
      }
    }
  });
}

// Moves one colour channel against the other two, to the right and down for positive offsets.
void TImageProc::ShiftChannel(int offsetX, int offsetY, int channel, int fillValue) {
  IXRunFramed(*this, IXPixelFormats({ix24RGB, ix48RGB}),
              IXCaption("ShiftChannel %d, %d, %d, %d", offsetX, offsetY, channel, fillValue), [&](TIXBitmap* bmp, auto...) {
                // The number counts channels in memory order, which for ix24RGB is 0 blue, 1 green
                // and 2 red. Any other number changes nothing.
                if (channel < 0 || channel > 2) return;
                const int w = bmp->Width(), h = bmp->Height();
                const int size = bmp->PixelFormat() == ix24RGB ? 1 : 2, bpp = 3 * size;
                TIXBitmap source;
                // Read from a copy, because the image is overwritten on the way: with offsetX 1,
                // each pixel would otherwise pick up the value just written to its left neighbour,
                // smearing the first one along the row.
                source.AssignImage(bmp);
                TIXHeldRows src(&source);
                TIXProgressSender progress(fOnProgress, this);
                for (int y = 0; y < h; ++y) {
                  std::uint8_t* row = bmp->GetScanLine(y);
                  for (int x = 0; x < w; ++x) {
                    // Looks backwards from the target: with offsetX 3, column 10 takes its value
                    // from column 7.
                    int sx = x - offsetX, sy = y - offsetY;
                    std::uint8_t* d = row + std::size_t(x) * bpp + std::size_t(channel) * size;
                    if (sx < 0 || sy < 0 || sx >= w || sy >= h) {
                      // A fill value of 0 or more goes into the uncovered area, cut to the
                      // channel's 8 or 16 bits. A negative one asks for the nearest border pixel
                      // instead, which the clamps below find.
                      if (fillValue >= 0) {
                        const std::uint16_t fill = std::uint16_t(fillValue);
                        if (size == 1) *d = std::uint8_t(fillValue);
                        else std::memcpy(d, &fill, 2);
                        continue;
                      }
                      sx = std::clamp(sx, 0, w - 1);
                      sy = std::clamp(sy, 0, h - 1);
                    }
                    // Copies the one or two bytes of this channel only; the other two keep their
                    // place.
                    std::memcpy(d, src[sy] + std::size_t(sx) * bpp + std::size_t(channel) * size, std::size_t(size));
                  }
                  progress.Send(IXRowProgress(y, h, true));
                }
              });
}

void TImageProc::DisposeChannels(const std::string& newDispo) {
  // The letters name the sources of the new blue, green and red in that order, so "BGR" changes
  // nothing. The formats allowed here are the ones IXDisposeChannels handles.
  IXRunFramed(*this, IXPixelFormats({ix24RGB, ix48RGB}), "DisposeChannels " + newDispo,
              [&](TIXBitmap* bmp, auto...) { IXDisposeChannels(bmp, newDispo, this, fOnProgress); });
}
