#pragma once
// Text files the engine's utilities rewrite line by line: read whole, written
// back with CR LF in the encoding they came in (UTF-8 unless a byte-order mark
// says otherwise; bytes without a mark are kept as they are). And numbers as
// those lines and the tools' arguments write them.
#include "platform/text.h"

#include <cstdio>
#include <string>
#include <vector>

namespace tv {

struct TTextLines {
    std::vector<std::string> lines;
    plat::TextEncoding encoding = plat::TextEncoding::Utf8;

    /// False (and no lines) when the file cannot be read.
    bool load(const std::string& path)
    {
        lines.clear();
        const auto text = plat::read_text_file(path, plat::TextEncoding::Utf8, &encoding);
        if (!text)
            return false;
        lines = plat::split_lines(*text);
        return true;
    }
    bool save(const std::string& path) const
    {
        return plat::write_text_file(path, plat::join_lines(lines), encoding);
    }
};

/// A number in a printf form, with "." whatever the locale.
inline std::string dot_number_text(const char* format, double v)
{
    char buf[512];
    std::snprintf(buf, sizeof buf, format, v);
    std::string s = buf;
    for (char& c : s)
        if (c == ',')
            c = '.';
    return s;
}

/// The shortest general decimal form of up to 15 significant digits, with
/// "." whatever the locale.
inline std::string decimal_text(double v) { return dot_number_text("%.15g", v); }

} // namespace tv
