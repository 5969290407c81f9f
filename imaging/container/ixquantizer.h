#pragma once
/// TIXQuantizer: a palette of at most NCol colours for one bitmap, and the index
/// of the entry to use for any colour. Every palette writer, the container's
/// conversion to ix8p and the colour reductions go through it.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "imaging/container/ixdefs.h"

class TIXBitmap;

class TIXQuantizer {
 public:
  /// The alpha row beside each row of the source (nullptr: the row is opaque).
  using TAlphaRows = std::function<const std::uint8_t*(int Row)>;

  /// Fills ColorMap (at least NCol entries; entries it does not fill keep their
  /// values) with: the image's exact colours when an ix24RGB colour image has at
  /// most NCol of them; else the box split (below 128 colours) or NeuQuant, each
  /// palette then refined over the image's colours; the first NCol entries of an
  /// ix8p palette; for gray images their own levels, darkest first, when at most
  /// NCol of them occur, else NCol levels spread evenly from 0 to 255.
  /// With Alpha given, pixels whose alpha is below 255 take no part in the
  /// exact colours and gray levels: a writer stores them as its transparent
  /// entry, so their colours must not crowd out the visible ones.
  TIXQuantizer(TIXBitmap* SrcBitmap, TRGB* ColorMap, int NCol, const TAlphaRows& Alpha = {});
  ~TIXQuantizer();
  TIXQuantizer(const TIXQuantizer&) = delete;
  TIXQuantizer& operator=(const TIXQuantizer&) = delete;

  /// The palette index for a colour: the nearest entry (squared distance) of a
  /// quantised palette, or of an exact or image palette that lacks the colour.
  int GetRGBIndex(const TRGB& cl);
  int RGBIndex(const TRGB& cl) { return GetRGBIndex(cl); }
  /// The source counted as gray (TIXBitmap::IsGrayScale).
  bool GrayScale() const { return fGrayScale; }
  /// 0 = NeuQuant, 1 = box split, -1 when neither runs.
  int Method() const { return fMethod; }

 public:
  class TNearest;

 private:
  int Lookup(const TRGB& cl);
  int Nearest(const TRGB& cl) const;

  int fMethod = -1;
  // The palette of the box split or the network, refined, and its nearest search.
  std::vector<TRGB> fQuantised;
  std::unique_ptr<TNearest> fNearest;
  bool fGrayScale = false;
  std::vector<TRGB> fSQ;       // exact colour list, in order of first appearance
  std::vector<TRGB> fPalette;  // an ix8p source's entries looked up by colour
  bool fExact = false;
  bool fFromPalette = false;
  int fNCol = 0;
  // Answers of the searching strategies by colour: direct-mapped under keys, or
  // (no keys) a table of every 24-bit colour, -1 until looked up.
  int fCacheBits = 0;
  std::vector<std::uint32_t> fCacheKeys;
  std::vector<std::int16_t> fCacheValues;
};
