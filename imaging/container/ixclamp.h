#pragma once
/// Conversions of reals to integers held to the integer's range, for values that
/// come from files (float samples, stretch bounds) and may be NaN or huge.
#include <cmath>
#include <limits>
#include <type_traits>

/// Value truncated toward zero as an integer of type T: NaN gives 0 and a value
/// beyond T's range the nearest end (steps, weights and samples, where the
/// nearest value is the sound answer and a default would not be).
template <class T, class F>
T IXTruncClamp(F Value) {
  static_assert(std::is_integral_v<T> && std::is_floating_point_v<F>);
  // Both bounds are powers of two (or 0), so exact in any floating type.
  constexpr F lo = F(std::numeric_limits<T>::min());
  constexpr F hi = F(std::numeric_limits<T>::max() / 2 + 1) * 2;
  if (std::isnan(Value)) return 0;
  const F t = std::trunc(Value);
  return t < lo ? std::numeric_limits<T>::min() : t >= hi ? std::numeric_limits<T>::max() : T(t);
}
/// The same, rounded to the nearest integer (ties to even).
template <class T, class F>
T IXRoundClamp(F Value) {
  return IXTruncClamp<T>(std::nearbyint(Value));
}

/// Rounding to the nearest integer, halves to the even neighbour.
inline int IXRound(double v) { return int(std::nearbyint(v)); }
