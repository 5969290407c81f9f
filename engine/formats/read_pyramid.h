#pragma once
/// Helpers of the slide pyramid and astronomy image readers.
#include <functional>
#include <string>

namespace tv {

/// Calls read(level) for level = from, from - 1, ..., down to `last` and
/// stops at the first call that returns 0; the last call's result, or 1 when
/// from is below last.
int read_level_down(int from, int last, const std::function<int(int)>& read);

/// The source argument of the pyramid level request: the quoted source, and
/// for a level of 0 or more the level option right behind the closing quote.
std::string pyramid_source_argument(const std::string& source, int level);

} // namespace tv
