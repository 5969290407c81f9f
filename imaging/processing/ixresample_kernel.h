#pragma once
/// Internals of the kernel resampler: the kernel table, the contribution lists
/// and the exact integer division the passes use.
#include <cstdint>
#include <vector>

#include "imaging/container/ixdefs.h"

/// True for the filters with a kernel (rfTriangle .. rfLinear).
bool IXIsKernelFilter(TResampleFilter Filter);
/// The kernel's weight at x (evaluated in extended precision) and its support radius.
double IXResampleKernel(TResampleFilter Filter, double x);
double IXResampleSupport(TResampleFilter Filter);

/// S div W, limited to 0 .. Max, by a precomputed multiplier (W > 0).
struct TIXDivider {
  std::uint64_t m = 1;
  int shift = 0;
  std::int64_t w = 1;
  std::int64_t Divisor() const { return w; }
  void Set(int W);
  int DivClamp(std::int64_t S, int Max) const {
    if (S <= 0) return 0;
    // Box sums of very long 16-bit runs pass 2^31: those divide plainly.
    const auto q = S < 2147483648 ? std::int64_t((std::uint64_t(S) * m) >> shift) : S / Divisor();
    return q > Max ? Max : int(q);
  }
};

/// One source index and its weight in 256ths.
struct TContributor {
  int pixel;
  int weight;
};

/// The contributions of every destination column (or row): destination i uses
/// the entries First[i] .. First[i + 1] - 1. A destination whose weights all
/// round to 0 (reductions of 1/512 and below) keeps them unrounded in Exact.
struct TIXContributions {
  std::vector<int> First;
  std::vector<TContributor> List;
  std::vector<TIXDivider> Div;  // by the sum of the weights (256 when it is 0)
  std::vector<int> Sum;
  std::vector<std::uint8_t> Unrounded;
  std::vector<int> ExactFirst;
  std::vector<std::pair<int, double>> Exact;  // pixel, weight, for the Unrounded destinations
  // The same weights as a dense run over consecutive source indices from
  // SpanStart (zeros inside the run included), for destinations whose sources
  // are not mirrored at an edge; SpanFirst[i] == SpanFirst[i + 1] otherwise.
  std::vector<int> SpanStart, SpanFirst;
  std::vector<std::int16_t> SpanWeights;

  /// Source length SrcLen onto DstLen with the filter's kernel.
  void Build(int SrcLen, int DstLen, TResampleFilter Filter);
  int Count(int i) const { return First[std::size_t(i) + 1] - First[std::size_t(i)]; }
  const TContributor* At(int i) const { return List.data() + First[std::size_t(i)]; }
  int SpanLength(int i) const { return SpanFirst[std::size_t(i) + 1] - SpanFirst[std::size_t(i)]; }
  const std::int16_t* Span(int i) const { return SpanWeights.data() + SpanFirst[std::size_t(i)]; }
};
