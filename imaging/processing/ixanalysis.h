#pragma once
/// Types of the measuring operations of the processing object.
#include <cstdint>

/// One level of a histogram: the counts of red, green, blue and gray pixels at it.
struct TIXHistogramItem {
  std::uint32_t r, g, b, Gray;
};
/// A colour histogram of the levels 0 .. 255, owned by the caller.
using TIXHistogram = TIXHistogramItem[256];

/// How two histograms are compared.
enum TIXCmpMode : std::uint8_t { ixcmpRMSE, ixcmpHamming, ixcmpCovariance };
