// The quantiser's facade: picks the strategy for a bitmap and answers lookups.
#include "imaging/container/ixquantizer.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixbitrows.h"
#include "imaging/container/ixsamples.h"
#include "imaging/container/ixsettings.h"
#include "imaging/container/neurquant.h"
#include "imaging/container/stdquant.h"

namespace {
constexpr std::uint32_t kNoKey = 0xFFFFFFFFu;
std::uint32_t Key(const TRGB& c) { return (std::uint32_t(c.r) << 16) | (std::uint32_t(c.g) << 8) | c.b; }
// From this many pixels on, a photograph holds millions of distinct colours: the
// answers go into a table of every 24-bit colour instead of a hashed cache.
constexpr std::int64_t kFullTablePixels = std::int64_t(1) << 22;

// The exact colours of an ix24RGB image's visible pixels in order of first
// appearance; false as soon as there are more than NCol of them. No more than
// NCol + 1 colours are ever held, so a small open-addressed set of them does,
// whatever the image's size.
bool ExactColours(TIXBitmap* Bitmap, int NCol, const TIXQuantizer::TAlphaRows& Alpha, std::vector<TRGB>& List) {
  int bits = 4;
  while ((std::size_t(1) << bits) < 2 * (std::size_t(std::max(NCol, 0)) + 1)) ++bits;
  std::vector<std::uint32_t> seen(std::size_t(1) << bits, kNoKey);
  const std::size_t mask = seen.size() - 1;
  const int w = Bitmap->Width(), h = Bitmap->Height();
  for (int y = 0; y < h; ++y) {
    const auto* p = reinterpret_cast<const TRGB*>(Bitmap->GetScanLine(y));
    const std::uint8_t* a = Alpha ? Alpha(y) : nullptr;
    for (int x = 0; x < w; ++x) {
      if (a && a[x] != 255) continue;
      const std::uint32_t k = Key(p[x]);
      std::size_t i = std::size_t((k * 2654435761u) >> (32 - bits));  // the product's high bits mix all three
      while (seen[i] != kNoKey && seen[i] != k) i = (i + 1) & mask;
      if (seen[i] == k) continue;
      if (int(List.size()) == NCol) return false;
      seen[i] = k;
      List.push_back(p[x]);
    }
  }
  return true;
}

// The gray levels of a gray image's visible pixels, darkest first; false when
// there are more than NCol of them or the format holds no 8-bit levels.
bool ExactGrays(TIXBitmap* Bitmap, int NCol, const TIXQuantizer::TAlphaRows& Alpha, std::vector<TRGB>& List) {
  const TIXPixelFormat pf = Bitmap->PixelFormat();
  if (pf != ix24RGB && pf != ix8g) return false;
  const int step = pf == ix24RGB ? 3 : 1;
  std::array<bool, 256> seen{};
  int count = 0;
  const int w = Bitmap->Width(), h = Bitmap->Height();
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* p = Bitmap->GetScanLine(y);
    const std::uint8_t* a = Alpha ? Alpha(y) : nullptr;
    for (int x = 0; x < w; ++x) {
      if ((a && a[x] != 255) || seen[p[x * step]]) continue;
      seen[p[x * step]] = true;
      if (++count > NCol) return false;
    }
  }
  for (int v = 0; v < 256; ++v)
    if (seen[std::size_t(v)]) List.push_back(IXMakeRGB(std::uint8_t(v), std::uint8_t(v), std::uint8_t(v)));
  return true;
}

// Squared distance between two colours.
inline int Dist2(int r, int g, int b, const TRGB& c) {
  const int dr = r - c.r, dg = g - c.g, db = b - c.b;
  return dr * dr + dg * dg + db * db;
}
}  // namespace

// The palette sorted by green, with the first entry of each green level: a
// nearest search walks outward from the colour's green and stops each way once
// the green difference alone is no closer than the best found.
class TIXQuantizer::TNearest {
 public:
  explicit TNearest(const std::vector<TRGB>& Palette) {
    const int n = int(Palette.size());
    for (int i = 0; i < n; ++i) fOrder.push_back(i);
    std::stable_sort(fOrder.begin(), fOrder.end(),
                     [&](int a, int b) { return Palette[std::size_t(a)].g < Palette[std::size_t(b)].g; });
    for (int i : fOrder) fSorted.push_back(Palette[std::size_t(i)]);
    int k = 0;
    for (int level = 0; level < 256; ++level) {
      while (k < n && fSorted[std::size_t(k)].g < level) ++k;
      fStart[level] = k;
    }
  }
  int Find(int r, int g, int b) const {
    const int n = int(fSorted.size());
    int best = INT32_MAX, bestPos = 0;
    int i = fStart[g], j = i - 1;
    while (i < n || j >= 0) {
      if (i < n) {
        const int dg = fSorted[std::size_t(i)].g - g;
        if (dg * dg >= best) {
          i = n;
        } else {
          const int d = Dist2(r, g, b, fSorted[std::size_t(i)]);
          if (d < best) best = d, bestPos = i;
          ++i;
        }
      }
      if (j >= 0) {
        const int dg = g - fSorted[std::size_t(j)].g;
        if (dg * dg >= best) {
          j = -1;
        } else {
          const int d = Dist2(r, g, b, fSorted[std::size_t(j)]);
          if (d < best) best = d, bestPos = j;
          --j;
        }
      }
    }
    return fOrder[std::size_t(bestPos)];
  }

 private:
  std::vector<int> fOrder;
  std::vector<TRGB> fSorted;
  int fStart[256] = {};
};

namespace {
// Moves every palette entry to the mean of the image colours nearest to it, a
// few times over a 6-bit histogram: the box split and the network place their
// colours roughly, and these passes settle each one in the middle of the pixels
// it stands for. An entry that no colour is nearest to stays where it is.
void RefinePalette(TIXBitmap* Bitmap, std::vector<TRGB>& Palette) {
  constexpr int kPasses = 16;
  // Pixels gather in cells of 6 bits a channel; each occupied cell counts as its
  // mean colour and weight, in the order of the cells.
  struct TPoint {
    TRGB c;
    std::uint64_t n;
  };
  std::vector<TPoint> points;
  const auto add = [&points](std::uint64_t r, std::uint64_t g, std::uint64_t b, std::uint64_t n) {
    const std::uint64_t half = n / 2;
    points.push_back(
        {IXMakeRGB(std::uint8_t((r + half) / n), std::uint8_t((g + half) / n), std::uint8_t((b + half) / n)), n});
  };
  const auto cellOf = [](const TRGB& c) {
    return (std::uint32_t(c.r >> 2) << 12) | (std::uint32_t(c.g >> 2) << 6) | std::uint32_t(c.b >> 2);
  };
  constexpr std::size_t kCells = std::size_t(1) << 18;
  const int w = Bitmap->Width(), h = Bitmap->Height();
  if (std::uint64_t(w) * std::uint64_t(h) < kCells / 4) {
    // A small picture: its pixels sorted by cell cost less than a table of every cell.
    std::vector<std::uint64_t> keys;
    keys.reserve(std::size_t(w) * std::size_t(h));
    for (int y = 0; y < h; ++y) {
      const auto* p = reinterpret_cast<const TRGB*>(Bitmap->GetScanLine(y));
      for (int x = 0; x < w; ++x)
        keys.push_back(std::uint64_t(cellOf(p[x])) << 24 | std::uint64_t(p[x].r) << 16 |
                       std::uint64_t(p[x].g) << 8 | p[x].b);
    }
    std::sort(keys.begin(), keys.end());
    for (std::size_t i = 0; i < keys.size();) {
      std::uint64_t r = 0, g = 0, b = 0, n = 0;
      const std::uint64_t cell = keys[i] >> 24;
      for (; i < keys.size() && keys[i] >> 24 == cell; ++i, ++n) {
        r += keys[i] >> 16 & 0xFF;
        g += keys[i] >> 8 & 0xFF;
        b += keys[i] & 0xFF;
      }
      add(r, g, b, n);
    }
  } else {
    struct TCell {
      std::uint64_t r = 0, g = 0, b = 0, n = 0;
    };
    std::vector<TCell> cells(kCells);
    for (int y = 0; y < h; ++y) {
      const auto* p = reinterpret_cast<const TRGB*>(Bitmap->GetScanLine(y));
      for (int x = 0; x < w; ++x) {
        const TRGB c = p[x];
        TCell& e = cells[cellOf(c)];
        e.r += c.r;
        e.g += c.g;
        e.b += c.b;
        ++e.n;
      }
    }
    for (const TCell& e : cells)
      if (e.n) add(e.r, e.g, e.b, e.n);
  }
  const std::size_t n = Palette.size();
  std::vector<std::array<std::uint64_t, 4>> acc(n);
  for (int pass = 0; pass < kPasses; ++pass) {
    const TIXQuantizer::TNearest nearest(Palette);
    for (auto& a : acc) a = {0, 0, 0, 0};
    for (const TPoint& p : points) {
      auto& a = acc[std::size_t(nearest.Find(p.c.r, p.c.g, p.c.b))];
      a[0] += p.c.r * p.n;
      a[1] += p.c.g * p.n;
      a[2] += p.c.b * p.n;
      a[3] += p.n;
    }
    bool moved = false;
    for (std::size_t i = 0; i < n; ++i) {
      const auto& a = acc[i];
      if (!a[3]) continue;
      const std::uint64_t half = a[3] / 2;
      const TRGB m = IXMakeRGB(std::uint8_t((a[0] + half) / a[3]), std::uint8_t((a[1] + half) / a[3]),
                               std::uint8_t((a[2] + half) / a[3]));
      if (!IXSameRGB(m, Palette[i])) moved = true;
      Palette[i] = m;
    }
    if (!moved) break;
  }
}
}  // namespace

TIXQuantizer::TIXQuantizer(TIXBitmap* SrcBitmap, TRGB* ColorMap, int NCol, const TAlphaRows& Alpha)
    : fNCol(std::clamp(NCol, 1, 32767)) {  // indices are remembered in 16 bits
  if (!SrcBitmap || SrcBitmap->IsEmpty()) return;
  fGrayScale = SrcBitmap->IsGrayScale();
  const TIXPixelFormat pf = SrcBitmap->PixelFormat();
  if (pf == ix24RGB && !fGrayScale) {
    if (ExactColours(SrcBitmap, fNCol, Alpha, fSQ)) {
      fExact = true;
      std::copy(fSQ.begin(), fSQ.end(), ColorMap);
    } else {
      fSQ.clear();
      const TIXImageGlobalSettings* gs = IXGetGlobalSettings();
      const int alg = gs->ColorReductionAlgorithm();
      fMethod = (alg == 1 || (alg == -1 && fNCol < 128)) ? 1 : 0;
      if (fMethod == 1) {
        const TStdQuant boxes(SrcBitmap, fNCol);
        for (int i = 0; i < boxes.BoxCount(); ++i) fQuantised.push_back(boxes.BoxColor(i));
      } else {
        const TNeuQuant network(SrcBitmap, fNCol, gs->ColorReductionQuality());
        for (int i = 0; i < network.Count(); ++i) fQuantised.push_back(network.Color(i));
      }
      RefinePalette(SrcBitmap, fQuantised);
      std::copy(fQuantised.begin(), fQuantised.end(), ColorMap);
      fNearest = std::make_unique<TNearest>(fQuantised);
    }
  } else if (pf == ix8p) {
    // Looked up by colour in the same entries the map receives, also for a gray
    // palette, so that every index names the colour asked for.
    fFromPalette = true;
    fPalette.resize(std::size_t(std::min(fNCol, SrcBitmap->GetPaletteLength())));
    for (int i = 0; i < int(fPalette.size()); ++i) ColorMap[i] = fPalette[std::size_t(i)] = SrcBitmap->GetPalette(i);
  } else if (fGrayScale && ExactGrays(SrcBitmap, fNCol, Alpha, fSQ)) {
    fExact = true;
    std::copy(fSQ.begin(), fSQ.end(), ColorMap);
  } else if (fGrayScale) {
    // More levels than entries: a ramp whose ends are black and white, so
    // that a ramp of 2^n - 1 steps holds every level of an n-bit image.
    fSQ.clear();
    for (int i = 0; i < fNCol; ++i) {
      const auto v = std::uint8_t(fNCol > 1 ? IXRescaleSample(std::uint32_t(i), std::uint32_t(fNCol - 1), 255) : 0);
      ColorMap[i] = IXMakeRGB(v, v, v);
    }
  }
  if (fExact || fFromPalette || fNearest) {
    const std::int64_t pixels = std::int64_t(SrcBitmap->Width()) * SrcBitmap->Height();
    if (pixels >= kFullTablePixels) {
      fCacheValues.assign(std::size_t(1) << 24, -1);
    } else {
      fCacheBits = 12;
      while (fCacheBits < 22 && (std::int64_t(1) << fCacheBits) < pixels) ++fCacheBits;
      fCacheKeys.assign(std::size_t(1) << fCacheBits, kNoKey);
      fCacheValues.assign(std::size_t(1) << fCacheBits, 0);
    }
  }
}

TIXQuantizer::~TIXQuantizer() = default;

int TIXQuantizer::GetRGBIndex(const TRGB& cl) {
  if (fCacheValues.empty()) {
    if (fGrayScale) return fNCol > 1 ? int(IXRescaleSample(cl.r, 255, std::uint32_t(fNCol - 1))) : 0;
    return 0;
  }
  const std::uint32_t key = Key(cl);
  if (fCacheKeys.empty()) {
    std::int16_t& v = fCacheValues[key];
    if (v < 0) v = std::int16_t(Lookup(cl));
    return v;
  }
  const std::uint32_t slot = (key * 2654435761u) >> (32 - fCacheBits);
  if (fCacheKeys[slot] != key) {
    fCacheKeys[slot] = key;
    fCacheValues[slot] = std::int16_t(Lookup(cl));
  }
  return fCacheValues[slot];
}

int TIXQuantizer::Lookup(const TRGB& cl) {
  if (fNearest) return fNearest->Find(cl.r, cl.g, cl.b);
  const std::vector<TRGB>& list = fExact ? fSQ : fPalette;
  for (std::size_t i = 0; i < list.size(); ++i)
    if (IXSameRGB(list[i], cl)) return int(i);
  // A colour that is not in the list: its nearest entry, not an index past the palette.
  return Nearest(cl);
}

int TIXQuantizer::Nearest(const TRGB& cl) const {
  const std::vector<TRGB>& list = fExact ? fSQ : fPalette;
  if (list.empty()) return 0;
  return IXFindNearestPaletteColor(list.data(), int(list.size()), int(Key(cl)));
}
