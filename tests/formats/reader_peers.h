#pragma once
// What the reader tests ask of the packaged tools: page counts and pixels of
// the files a reader wrote, read back by ImageMagick.
#include "peer_tools.h"

#include "platform/cmdline.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace tvtest {

inline bool sh(const std::string& command) { return std::system(command.c_str()) == 0; }
inline std::string sq(const std::string& s) { return plat::shell_quote(s); }

inline int page_count(const std::string& file)
{
    const std::string listing = run_capture({kIdentify, "-format", "x\n", file});
    return static_cast<int>(std::count(listing.begin(), listing.end(), 'x'));
}

/// Pixels of one page as 8-bit RGBA bytes.
inline std::string rgba_of(const std::string& file, int page = 0)
{
    return run_capture({kConvert, file + "[" + std::to_string(page) + "]", "-depth", "8", "rgba:-"});
}

/// The largest difference of one byte between two pixel dumps; 256 when
/// their sizes differ or either is empty.
inline int max_difference(const std::string& a, const std::string& b)
{
    if (a.size() != b.size() || a.empty())
        return 256;
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::abs(static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i])));
    return worst;
}

} // namespace tvtest
