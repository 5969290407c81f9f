#pragma once
/// Contour tracing into chain codes and polygons, used to separate the objects
/// of a page; the cleaning operations themselves are methods of TImageProc.
#include <climits>
#include <cstdint>
#include <vector>

#include "imaging/container/ixvcl.h"

class TIXMask;

enum TIXDeinterlaceMode : std::uint8_t { ixdDiscard, ixdIntelliMerge };

/// Freeman chain codes, the characters '0' .. '7' (right, right-up, up, left-up,
/// left, left-down, down, right-down, rows counted downward), traced at SCALE.
class TIXChainCode {
 public:
  explicit TIXChainCode(std::int32_t aSCALE) : SCALE(aSCALE), fCode(512, 0) {}
  /// Appends one code; the byte after the last code stays 0.
  void add(char c);
  /// The codes at scale 1: runs of SCALE equal codes become one, runs of
  /// SCALE - 1 equal codes are dropped, anything else is kept.
  TIXChainCode postProcess() const;
  const char* code() const { return fCode.data(); }
  std::int32_t alength() const { return fLength; }
  std::int32_t length() const { return std::int32_t(fCode.size()); }

  std::int32_t SCALE;

 private:
  std::vector<char> fCode;
  std::int32_t fLength = 0;
};

/// The point that stands before every polygon of a polygon list and at its end.
constexpr TPoint kIXPolySeparator{INT_MAX, INT_MAX};

/// Traces the outlines of the set region of Mask inside the inclusive rectangle
/// (x1, y1) .. (x2, y2), magnified by Scale (at least 1), into a polygon list.
std::vector<TPoint> IXMaskToPolygons(TIXMask* Mask, int x1, int y1, int x2, int y2, int Scale);
