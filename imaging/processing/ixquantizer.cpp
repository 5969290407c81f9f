// The quantiser's facade: picks the strategy for a bitmap and answers lookups.
#include "imaging/processing/ixquantizer.h"

#include <algorithm>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixsettings.h"
#include "imaging/processing/ixcolordepth.h"
#include "imaging/processing/neurquant.h"
#include "imaging/processing/stdquant.h"

namespace {
constexpr std::uint32_t kNoKey = 0xFFFFFFFFu;
std::uint32_t Key(const TRGB& c) { return (std::uint32_t(c.r) << 16) | (std::uint32_t(c.g) << 8) | c.b; }
// From this many pixels on, a photograph holds millions of distinct colours: the
// answers go into a table of every 24-bit colour instead of a hashed cache.
constexpr std::int64_t kFullTablePixels = std::int64_t(1) << 22;

// The exact colours of an ix24RGB image in order of first appearance; false as
// soon as there are more than NCol of them.
bool ExactColours(TIXBitmap* Bitmap, int NCol, std::vector<TRGB>& List) {
  std::vector<bool> seen(std::size_t(1) << 24, false);
  const int w = Bitmap->Width(), h = Bitmap->Height();
  for (int y = 0; y < h; ++y) {
    const auto* p = reinterpret_cast<const TRGB*>(Bitmap->GetScanLine(y));
    for (int x = 0; x < w; ++x) {
      const std::uint32_t k = Key(p[x]);
      if (seen[k]) continue;
      seen[k] = true;
      if (int(List.size()) == NCol) return false;
      List.push_back(p[x]);
    }
  }
  return true;
}
}  // namespace

TIXQuantizer::TIXQuantizer(TIXBitmap* SrcBitmap, TRGB* ColorMap, int NCol)
    : fNCol(std::clamp(NCol, 1, 32767)) {  // indices are remembered in 16 bits
  if (!SrcBitmap || SrcBitmap->IsEmpty()) return;
  fGrayScale = SrcBitmap->IsGrayScale();
  const TIXPixelFormat pf = SrcBitmap->PixelFormat();
  if (pf == ix24RGB && !fGrayScale) {
    if (ExactColours(SrcBitmap, fNCol, fSQ)) {
      fExact = true;
      std::copy(fSQ.begin(), fSQ.end(), ColorMap);
    } else {
      fSQ.clear();
      const TIXImageGlobalSettings* gs = IXGetGlobalSettings();
      const int alg = gs->ColorReductionAlgorithm();
      fMethod = (alg == 1 || (alg == -1 && fNCol < 128)) ? 1 : 0;
      if (fMethod == 1) {
        fStd = std::make_unique<TStdQuant>(SrcBitmap, fNCol);
        for (int i = 0; i < fStd->BoxCount(); ++i) ColorMap[i] = fStd->BoxColor(i);
      } else {
        fNeu = std::make_unique<TNeuQuant>(SrcBitmap, fNCol, gs->ColorReductionQuality());
        for (int i = 0; i < fNeu->Count(); ++i) ColorMap[i] = fNeu->Color(i);
      }
    }
  } else if (pf == ix8p) {
    // Looked up by colour in the same entries the map receives, also for a gray
    // palette, so that every index names the colour asked for.
    fFromPalette = true;
    fPalette.resize(std::size_t(std::min(fNCol, SrcBitmap->GetPaletteLength())));
    for (int i = 0; i < int(fPalette.size()); ++i) ColorMap[i] = fPalette[std::size_t(i)] = SrcBitmap->GetPalette(i);
  } else if (fGrayScale) {
    for (int i = 0; i < fNCol; ++i) {
      const auto v = std::uint8_t(int(256.0 / fNCol * i));
      ColorMap[i] = IXMakeRGB(v, v, v);
    }
  }
  if (fExact || fFromPalette || fNeu) {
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
  if (fStd) return fStd->Index(cl);
  if (fCacheValues.empty()) {
    if (fGrayScale) return cl.r * fNCol / 256;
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
  if (fNeu) {
    const int i = fNeu->Search(cl);
    return i >= 0 ? i : 0;
  }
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
