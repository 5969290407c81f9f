#pragma once
/// Helpers of the readers that turn layers and animation frames into pages.
#include <string>

namespace tv {

/// The zeros that, put in front of the decimal digits of n, make them w
/// digits long: at most four; empty when n already has w digits or more.
std::string zero_prefix(long long n, int w);

/// A PNG whose animation control chunk comes before its image data: an
/// animated PNG. False for anything else, a still PNG or no PNG at all.
bool png_is_animated(const std::string& path);

} // namespace tv
