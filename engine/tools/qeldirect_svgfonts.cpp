// SVG drawings rewritten line by line before the vector converters see
// them: the user's font substitutes, sizes in millimetres or inches as
// points, a transparent fill as white.
#include "engine/tools/qeldirect.h"

#include "engine/core/main_settings.h"
#include "engine/core/text_lines.h"
#include "engine/tools/qeldirect_util.h"

#include <cmath>
#include <cstdio>

namespace tv {

using namespace direct;

namespace {

// Rewrites an SVG as text, one line at a time and without parsing the XML, so a size or font is
// found only where its attribute and value share a line. svg_replace_fonts calls the helpers in a
// fixed order: blanks round equals signs, sizes, fill, font substitutes, then quotes. Searches run
// on lower-case copies whose offsets fit the original, because folding ASCII letters keeps the
// length. The presence of the second file, not the return value, tells a caller whether the
// rewrite worked.
void replace_all(std::string& s, const std::string& from, const std::string& to)
{
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

void replace_all_nocase(std::string& s, const std::string& from, const std::string& to)
{
    const std::string lf = plat::lower_ascii(from);
    std::string low = plat::lower_ascii(s);
    // Every replacement is made in both strings, so an offset found in the folded copy stays valid
    // in the original. The search resumes behind the inserted text and cannot match inside it.
    for (size_t at = low.find(lf); at != std::string::npos; at = low.find(lf, at + to.size())) {
        s.replace(at, from.size(), to);
        low.replace(at, from.size(), plat::lower_ascii(to));
    }
}

/// Points as the drawings carry them: the whole part, ".", ten decimals.
std::string points_text(float value)
{
    const double v = value;
    double whole = std::trunc(v);
    long long frac = std::llround((v - whole) * 1e10);
    // A fraction that rounds up to a full unit is carried into the whole part; printed as it is,
    // it would have eleven digits.
    if (frac >= 10000000000LL) {
        whole += 1;
        frac -= 10000000000LL;
    }
    char buf[64];
    // Both parts are printed without a fraction of their own and the point is literal, so the
    // locale cannot turn it into a comma.
    std::snprintf(buf, sizeof buf, "%.0f.%010lld", whole, frac);
    return buf;
}

/// Millimetres and inches of the width or height attribute become points,
/// with their unit: a bare number would be pixels, and the drawing smaller.
void size_to_points(std::string& line, const char* attr, size_t to_value)
{
    // to_value is the length of the attribute name, equals sign and opening quote, 7 for width=
    // and its quote; it leads from the match to the first digit.
    const std::string low = plat::lower_ascii(line);
    const size_t p = low.find(attr);
    if (p == std::string::npos)
        return;
    const size_t mm = low.find("mm", p);
    // The unit must follow within 20 characters of the attribute's start, so that a unit further
    // along the line is not taken for this one.
    if (mm != std::string::npos && mm - p < 20 && mm >= p + to_value) {
        const std::string v = line.substr(p + to_value, mm - p - to_value);
        int n = 0;
        // Takes whole millimetres only: 210mm becomes 595.2755737305pt, the float nearest to 210 *
        // 72 / 25.4. Each occurrence of the same text in the line changes with it.
        if (str_to_int_strict(v, n) && plat::trim(v) == v)
            replace_all_nocase(line, v + "mm", points_text(static_cast<float>(n * 72 / 25.4)) + "pt");
    }
    // Folded again because the millimetre step may have changed the line and its length.
    const std::string low2 = plat::lower_ascii(line);
    const size_t in = low2.find("in", p);
    if (in != std::string::npos && in - p < 20 && in >= p + to_value) {
        const std::string v = line.substr(p + to_value, in - p - to_value);
        bool ok = false;
        const float f = parse_float_flagged(v, ok);
        // Inches may have a fraction: 8.5in becomes 612.0000000000pt.
        if (ok && !v.empty())
            replace_all_nocase(line, v + "in", points_text(static_cast<float>(f * 72.0)) + "pt");
    }
}

size_t non_blank_before(const std::string& s, size_t at)
{
    while (at > 0 && (s[at - 1] == ' ' || s[at - 1] == '\t'))
        --at;
    return at;  // index just after the non-blank, 0 when none
}

/// The single quotes that wrap font names in the font-family values of the
/// line go; quotes that delimit an attribute stay.
void drop_font_name_quotes(std::string& line)
{
    const std::string key = "font-family";
    for (size_t c = plat::lower_ascii(line).find(key); c != std::string::npos;
         c = plat::lower_ascii(line).find(key, c + key.size())) {
        // The value ends at the next semicolon or closing bracket; with neither, the rest of the
        // line is searched.
        const size_t end = line.find_first_of(";>", c);
        size_t i = c + key.size();
        while (i < line.size() && i < end) {
            if (line[i] != '\'') {
                ++i;
                continue;
            }
            const size_t b = non_blank_before(line, i);
            const char prev = b > 0 ? line[b - 1] : '\0';
            const size_t b2 = prev == '"' ? non_blank_before(line, b - 1) : 0;
            // A quote opens a name after a colon, a comma, or a double quote that itself follows
            // an equals sign. In font-family='Arial' the equals sign comes directly before it, so
            // that quote delimits the attribute and stays.
            const bool opens_name = prev == ':' || prev == ',' || (b2 > 0 && line[b2 - 1] == '=');
            const size_t close = opens_name ? line.find('\'', i + 1) : std::string::npos;
            if (close == std::string::npos || close > end) {
                ++i;
                continue;
            }
            // The closing quote goes first so that i still points at the opening one. With both
            // gone, close - 1 is the character that followed the name.
            line.erase(close, 1);
            line.erase(i, 1);
            i = close - 1;
        }
    }
}

} // namespace

// Returns -1 when a line with a viewBox was seen and 0 otherwise, also when loading or saving
// failed.
int TQelDirect::svg_replace_fonts(const std::string& file1, const std::string& file2)
{
    int result = 0;
    try {
        const bool inkscape = svg_is_inkscape(file1);
        TTextLines t;
        if (!t.load(file1))
            return result;
        // An empty list to bind to when there are no settings; it must live as long as the
        // reference below.
        const std::vector<TSVGReplaceFonts> no_fonts;
        const std::vector<TSVGReplaceFonts>& fonts = pSettings ? pSettings->svg_fonts : no_fonts;
        for (std::string& line : t.lines) {
            // The searches below expect the equals sign directly after the attribute name, so
            // width = "210mm" would otherwise be missed.
            replace_all(line, " = ", "=");
            const bool viewbox = plat::lower_ascii(line).find("viewbox") != std::string::npos;
            if (viewbox)
                result = -1;
            // Sizes are converted only on the line that carries the viewBox, and never in files
            // Inkscape wrote.
            if (!inkscape && viewbox) {
                size_to_points(line, "width=", 7);
                size_to_points(line, "height=", 8);
            }
            replace_all_nocase(line, "fill=\"transparent\"", "fill=\"#FFFFFF\"");
            replace_all(line, " = ", "=");

            for (size_t c = plat::lower_ascii(line).find("font-family"); c != std::string::npos;
                 c = plat::lower_ascii(line).find("font-family")) {
                // Index 4 is the hyphen, so the key reads font+family for now, with unchanged
                // length; without the mark this loop would find the same place forever.
                line[c + 4] = '+';  // the next round finds the next one
                const std::string low = plat::lower_ascii(line);
                bool done = false;
                // Quoted names are tried for the whole list before bare ones, so a quoted match
                // wins over an earlier entry that matches only without quotes. Within a pass the
                // first entry in the list wins.
                for (int pass = 0; pass < 2 && !done; ++pass)
                    for (const TSVGReplaceFonts& f : fonts) {
                        const std::string name = plat::lower_ascii(f.font1);
                        if (name.empty())
                            continue;
                        const std::string k = pass == 0 ? "'" + name + "'" : name;
                        const size_t d = low.find(k, c + 1);
                        // The name must begin at most 19 characters after the start of the key,
                        // which keeps a font named later in the line from being taken for this
                        // one.
                        if (d == std::string::npos || d - c < 1 || d - c > 19)
                            continue;
                        // Quotes that delimit the attribute itself stay.
                        const size_t b = non_blank_before(line, d);
                        // In font-family='Arial' only the name between the quotes is exchanged; in
                        // font-family:'Arial' the quotes go together with the name.
                        if (pass == 0 && b > 0 && line[b - 1] == '=')
                            line.replace(d + 1, name.size(), f.font2);
                        else
                            line.replace(d, k.size(), f.font2);
                        done = true;
                        break;
                    }
            }
            // Takes the marks out again; a key written in mixed case comes back in lower case.
            replace_all_nocase(line, "font+family", "font-family");
            if (line.find("font-family") != std::string::npos)
                drop_font_name_quotes(line);
        }
        if (!t.save(file2))
            plat::delete_file(file2);
    } catch (...) {
        // No half-finished file may remain, since callers take its presence as success.
        plat::delete_file(file2);
    }
    return result;
}

} // namespace tv
