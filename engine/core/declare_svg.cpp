// SVG rewriting. None of these parses XML: each works on the text lines of
// the file, as the tools whose output it fixes lay them out.
#include "engine/core/declare.h"
#include "engine/core/text_lines.h"

#include "platform/cmdline.h"
#include "platform/paths.h"
#include "platform/text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace tv {

namespace {

std::string q(const std::string& path) { return plat::quote_argument(path); }

// The tag is left open so that callers can append the size and view box. svg_fit_letter_page
// recognises a header by this exact text, so a change here also changes which files that function
// accepts.
const std::string kSvgStart =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\"";

/// Loads, lets `change` work on the lines, saves in place; a file that
/// cannot be read stays as it is.
template <class Change>
void rewrite(const std::string& file, Change change)
{
    // An exception from loading, changing or saving ends here, so the public functions built on
    // this give their callers no sign of failure.
    try {
        TTextLines t;
        if (!t.load(file))
            return;
        // `change` returns false to leave the file unwritten, even if it has already altered lines
        // in memory.
        if (change(t.lines))
            t.save(file);
    } catch (...) {
    }
}

/// Every occurrence of `what` (any case) replaced by `with`.
std::string replace_all_ci(const std::string& s, std::string_view what, std::string_view with)
{
    // Lower-casing ASCII letters keeps the length, so positions found in `lower` are valid in `s`
    // and the text between matches is copied with its own case. `what` must not be empty, since
    // the search would then find the same place for ever.
    const std::string lower = plat::lower_ascii(s);
    const std::string key = plat::lower_ascii(what);
    std::string out;
    size_t from = 0;
    for (size_t at = lower.find(key); at != std::string::npos; at = lower.find(key, at + key.size())) {
        out.append(s, from, at - from);
        out += with;
        from = at + key.size();
    }
    out.append(s, from, std::string::npos);
    return out;
}

/// Replaces the value that follows `keyword` up to the ";" that ends it,
/// looked for `min_off` to 30 characters after the keyword's start. A line
/// without such a ";" stays as it is.
bool replace_value(std::string& line, std::string_view keyword, const std::string& replacement, size_t min_off = 10)
{
    // Only the first occurrence in the line is handled. With "stroke-width:0.5;" at the start of a
    // line the search begins at 10, still inside the keyword, and finds the ";" at 16.
    const size_t k = line.find(keyword);
    if (k == std::string::npos)
        return false;
    const size_t semi = line.find(';', k + min_off);
    if (semi == std::string::npos || semi > k + 30)
        return false;
    // The old ";" is dropped with the value, so the replacement has to bring its own.
    line = line.substr(0, k) + replacement + line.substr(semi + 1);
    return true;
}

// Gives the second line of the saved output, where find.exe prints its count below an empty first
// line. The result is empty when the file cannot be loaded or is shorter.
std::string count_text(const std::string& out_file)
{
    TTextLines t;
    return t.load(out_file) && t.lines.size() >= 2 ? t.lines[1] : std::string();
}

// Runs find.exe through run_batch with its output sent to a temporary file, then reads the number
// after the last colon. The last one counts because the file name before it may hold a drive
// colon: "---------- C:\A.SVG: 3" gives 3, hence true. If run_batch throws, `n` is still 0 and the
// answer is false.
bool find_count_positive(const std::string& word, const std::string& file)
{
    const std::string out = temp_path() + ".txt";
    int n = 0;
    try {
        run_batch("find.exe /C " + q(word) + " " + q(file) + " > " + q(out));
        const std::string line = count_text(out);
        const size_t colon = line.rfind(':');
        // A count that cannot be read counts as found.
        n = 1;
        if (colon != std::string::npos && !str_to_int_strict(plat::trim(line.substr(colon + 1)), n))
            n = 1;
    } catch (...) {
    }
    // Deleting outside the try block removes the temporary file after an exception as well.
    plat::delete_file(out);
    return n > 0;
}

// In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int round_even(float v) { return static_cast<int>(std::nearbyint(v)); }

} // namespace

bool svg_is_inkscape(const std::string& file) { return find_count_positive("inkscape", file); }

bool svg_is_inkscape_v1(const std::string& file) { return find_count_positive("inkscape:version=\"1", file); }

void svg_add_background(const std::string& file, int red, int green, int blue)
{
    // SVG paints in document order, so a full-size rectangle placed as the first child lies
    // beneath the whole drawing. The colour parts are written as given, without a range check.
    const std::string rect = "<rect width=\"100%\" height=\"100%\" fill=\"rgb(" + std::to_string(red) + "," +
                             std::to_string(green) + "," + std::to_string(blue) + ")\"/>";
    rewrite(file, [&](std::vector<std::string>& lines) {
        for (size_t i = 0; i < lines.size(); ++i) {
            const std::string t = plat::lower_ascii(plat::trim(lines[i]));
            // The tag is recognised only where it begins a line, leading blanks aside.
            if (t.rfind("<svg", 0) != 0)
                continue;
            // The rectangle goes after the ">" that closes the start tag, which
            // may lie on a later line; a ">" inside a quoted value does not count.
            char quote = 0;
            // The quote state lives outside this loop, so an attribute value that runs over a line
            // end is still known to be open on the next line.
            for (size_t j = i; j < lines.size(); ++j) {
                const std::string& l = lines[j];
                // The position is looked up again in the untrimmed line, because `t` lost its
                // leading blanks. Later lines are scanned from their start.
                size_t from = j == i ? plat::lower_ascii(l).find("<svg") + 4 : 0;
                for (size_t c = from; c < l.size(); ++c) {
                    if (quote) {
                        if (l[c] == quote)
                            quote = 0;
                    } else if (l[c] == '"' || l[c] == '\'') {
                        quote = l[c];
                    } else if (l[c] == '>') {
                        // `l` refers to lines[j], so the remainder must be copied before that line
                        // is cut. The insertion below may move the vector's storage, after which
                        // `l` must not be used.
                        const std::string rest = l.substr(c + 1);
                        lines[j] = l.substr(0, c + 1);
                        lines.insert(lines.begin() + static_cast<long>(j) + 1, rect);
                        if (!plat::trim(rest).empty())
                            lines.insert(lines.begin() + static_cast<long>(j) + 2, rest);
                        return true;
                    }
                }
            }
            // The start tag never closes, so the file is left unwritten.
            return false;
        }
        return false;
    });
}

// Works on the first "stroke-width:" of each line: with a width of "2", "stroke-width:0.75;"
// becomes "stroke-width:2;". A width of exactly "1" also sets the miter limit to 1. The file is
// saved even if no line matched.
void svg_set_stroke_width(const std::string& file, const std::string& width)
{
    rewrite(file, [&](std::vector<std::string>& lines) {
        for (std::string& l : lines) {
            replace_value(l, "stroke-width:", "stroke-width:" + width + ";");
            if (width == "1")
                replace_value(l, "stroke-miterlimit:", "stroke-miterlimit:1;");
        }
        return true;
    });
}

void svg_fills_to_outlines(const std::string& file)
{
    rewrite(file, [&](std::vector<std::string>& lines) {
        for (std::string& l : lines) {
            if (l.find("fill:rgb") == std::string::npos)
                continue;
            // The fill goes first, then a missing stroke becomes a thin black one, since a shape
            // with neither would be invisible. A stroke that already has a colour is kept.
            replace_value(l, "fill:rgb", "fill:none;");
            replace_value(l, "stroke:none", "stroke-width:0.1;stroke:rgb(0%,0%,0%);", 8);
        }
        return true;
    });
}

void svg_colors_to_black(const std::string& file)
{
    rewrite(file, [&](std::vector<std::string>& lines) {
        for (std::string& l : lines) {
            // Only the first quoted rgb colour of a line is considered, and its closing quote must
            // be followed by a space.
            const size_t a = l.find("=\"rgb(");
            if (a == std::string::npos)
                continue;
            const size_t b = l.find(")\" ", a);
            if (b == std::string::npos)
                continue;
            // The 6 is the length of the opening text searched for above, so `inner` holds just
            // the components, such as "12,34,56".
            const std::string inner = l.substr(a + 6, b - a - 6);
            // -1 marks a component that is absent or not a whole number; one such mark leaves the
            // line as it is.
            int rgb[3] = {-1, -1, -1};
            size_t from = 0;
            for (int k = 0; k < 3 && from <= inner.size(); ++k) {
                const size_t comma = inner.find(',', from);
                const std::string part =
                    plat::trim(inner.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
                if (!str_to_int_strict(part, rgb[k]))
                    rgb[k] = -1;
                if (comma == std::string::npos)
                    break;
                from = comma + 1;
            }
            // White stays white and every other complete colour turns black. The tail from `b`
            // still begins with the closing bracket, so the new text leaves it out: rgb(12,34,56)
            // becomes rgb(0,0,0).
            if (rgb[0] >= 0 && rgb[1] >= 0 && rgb[2] >= 0 && !(rgb[0] == 255 && rgb[1] == 255 && rgb[2] == 255))
                l = l.substr(0, a) + "=\"rgb(0,0,0" + l.substr(b);
        }
        return true;
    });
}

void svg_strip_pt(const std::string& file)
{
    rewrite(file, [](std::vector<std::string>& lines) {
        if (lines.size() <= 2)
            return false;
        // Only the second line is touched, where the root tag is expected. A width of "612pt"
        // becomes "612", which SVG reads as user units.
        lines[1] = replace_all_ci(lines[1], "pt", "");
        return true;
    });
}

// Swaps the unit without converting the number: "100pt" becomes "100mm", so the stated size grows
// by 72 / 25.4, about 2.83 times. Including the quote in the search limits the change to units
// that end a value.
void svg_pt_to_mm(const std::string& file)
{
    rewrite(file, [](std::vector<std::string>& lines) {
        if (lines.size() <= 2)
            return false;
        lines[1] = replace_all_ci(lines[1], "pt\"", "mm\"");
        return true;
    });
}

void svg_set_traced_header(const std::string& file, int width, int height, int view_width, int view_height)
{
    rewrite(file, [&](std::vector<std::string>& lines) {
        if (lines.size() <= 2)
            return false;
        // The first two lines are overwritten unseen, so the input must have its XML declaration
        // and its complete root tag there, one on each.
        lines[0] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
        lines[1] = kSvgStart + " width=\"" + std::to_string(width) + "pt\" height=\"" + std::to_string(height) +
                   "pt\" viewBox=\"0 0 " + std::to_string(view_width) + " " + std::to_string(view_height) +
                   "\" version=\"1.1\">";
        // The third line is dropped when it is filled white, which removes the tracer's background
        // shape. It is emptied, not erased, so the loop below meets it as a line without a path.
        if (lines[2].find("fill:#ffffff") != std::string::npos)
            lines[2].clear();
        for (size_t i = 2; i < lines.size(); ++i) {
            std::string& l = lines[i];
            if (l.find("path") == std::string::npos || l.size() <= 18)
                continue;
            // The tracer writes the path's colour at character 19.
            const std::string colour = l.substr(18, 7);
            // The length test above guarantees at least one character here. A path laid out
            // differently has no "#" in this place and is passed over.
            if (colour.front() != '#')
                continue;
            std::string out;
            size_t from = 0;
            // Each "none;" takes the fill colour, so a path filled #336699 with "stroke:none;"
            // gets "stroke:#336699;" and is outlined in its own colour.
            for (size_t at = l.find("none;"); at != std::string::npos; at = l.find("none;", at + 5)) {
                out.append(l, from, at - from);
                out += colour + ";";
                from = at + 5;
            }
            out.append(l, from, std::string::npos);
            l = out;
        }
        return true;
    });
}

// Cuts out both numbers and drops the unit without converting it, so "210mm" and "210pt" both give
// "210"; a "%" stays. The outputs change only when both values are found and closed, which lets
// callers set defaults beforehand. The attribute names must be in lower case.
void svg_header_size_text(std::string_view line, std::string& width, std::string& height)
{
    if (line.find("width=") == std::string_view::npos)
        return;
    std::string s(line);
    for (const char* unit : {"pt\"", "mm\"", "cm\"", "px\"", "in\"", "pc\""})
        s = replace_all_ci(s, unit, "\"");
    const size_t w = s.find("width=\"");
    const size_t h = s.find("height=\"");
    if (w == std::string::npos || h == std::string::npos)
        return;
    const size_t we = s.find('"', w + 7);
    const size_t he = s.find('"', h + 8);
    if (we == std::string::npos || he == std::string::npos)
        return;
    width = s.substr(w + 7, we - w - 7);
    height = s.substr(h + 8, he - h - 8);
}

void svg_size_strings(const std::string& file, std::string& width, std::string& height)
{
    // These defaults stand when the file cannot be loaded, has fewer than three lines, or holds no
    // complete size on its third line.
    width = "100%";
    height = "100%";
    TTextLines t;
    if (!t.load(file) || t.lines.size() < 3)
        return;
    svg_header_size_text(plat::lower_ascii(t.lines[2]), width, height);
}

// Gives the sizes as bare rounded numbers, whatever their unit: "210.5mm" gives 211. A side that
// cannot be read stays -1.
void svg_dimensions(const std::string& file, int& width, int& height)
{
    width = -1;
    height = -1;
    TTextLines t;
    if (!t.load(file))
        return;
    for (const std::string& l : t.lines) {
        if (l.find("width=") == std::string::npos)
            continue;
        std::string w, h;
        svg_header_size_text(plat::lower_ascii(l), w, h);
        bool ok = false;
        const float fw = parse_float_flagged(w, ok);
        if (ok)
            width = static_cast<int>(std::lround(fw));
        const float fh = parse_float_flagged(h, ok);
        if (ok)
            height = static_cast<int>(std::lround(fh));
        // The first line that mentions a width decides, even if no size could be read from it.
        return;
    }
}

namespace {

/// The attributes of the SVG's root start tag, by lower-cased name; empty
/// when the file's first 64 KiB hold none.
std::vector<std::pair<std::string, std::string>> svg_root_attributes(const std::string& file)
{
    std::vector<std::pair<std::string, std::string>> attributes;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return attributes;
    std::string text(65536, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A shorter file fills only part of the buffer; the unused zero bytes are cut off so that the
    // scans below stop at real text.
    text.resize(static_cast<size_t>(in.gcount()));
    // A commented-out tag is no root: comments are blanked first.
    for (size_t c = text.find("<!--"); c != std::string::npos; c = text.find("<!--", c)) {
        const size_t e = text.find("-->", c + 4);
        const size_t stop = e == std::string::npos ? text.size() : e + 3;
        // Blanking a comment in place keeps the length of the text. One that never closes is
        // blanked to the end, so no tag inside it is found.
        std::fill(text.begin() + static_cast<std::ptrdiff_t>(c), text.begin() + static_cast<std::ptrdiff_t>(stop), ' ');
        c = stop;
    }
    size_t at = 0;
    for (;; at += 4) {
        at = text.find("<svg", at);
        if (at == std::string::npos)
            return attributes;
        // The character after the name must end it, so an element whose name merely begins with
        // "svg" is skipped and the search goes on behind it.
        const char next = at + 4 < text.size() ? text[at + 4] : '\0';
        if (next == ' ' || next == '\t' || next == '\r' || next == '\n' || next == '>' || next == '/')
            break;
    }
    size_t i = at + 4;
    const auto blank = [&](size_t k) { return k < text.size() && std::isspace(static_cast<unsigned char>(text[k])); };
    // A ">" inside a quoted value does not end the loop, because a value is jumped over as a
    // whole.
    while (i < text.size() && text[i] != '>') {
        while (blank(i))
            ++i;
        const size_t name_at = i;
        while (i < text.size() && text[i] != '=' && text[i] != '>' && !blank(i))
            ++i;
        std::string name = plat::lower_ascii(text.substr(name_at, i - name_at));
        while (blank(i))
            ++i;
        // A word without "=", such as the "/" of a self-closing tag, is no attribute. It has been
        // consumed already, so the next round moves on.
        if (i >= text.size() || text[i] != '=') {
            if (name.empty() && i < text.size() && text[i] != '>')
                ++i;
            continue;
        }
        ++i;
        while (blank(i))
            ++i;
        if (i >= text.size() || (text[i] != '"' && text[i] != '\''))
            continue;
        const char quote = text[i];
        const size_t end = text.find(quote, i + 1);
        // A value without its closing quote, perhaps cut off by the read limit, ends the scan; the
        // attributes gathered so far are still returned.
        if (end == std::string::npos)
            break;
        // Names are stored in lower case and values as written, so "viewBox" has to be asked for
        // as "viewbox".
        attributes.emplace_back(name, text.substr(i + 1, end - i - 1));
        i = end + 1;
    }
    return attributes;
}

// The first of several equal names wins. A missing attribute and an empty one both give an empty
// string.
std::string attribute(const std::vector<std::pair<std::string, std::string>>& attributes, const std::string& name)
{
    for (const auto& [n, v] : attributes)
        if (n == name)
            return v;
    return {};
}

/// A length: its number and lower-cased unit ("" for user units); false when
/// it is not one.
bool split_length(const std::string& text, double& number, std::string& unit)
{
    const std::string t = plat::trim(text);
    size_t end = 0;
    // Finds where the number ends: "1e3pt" splits into 1000 and "pt", "1.5em" into 1.5 and "em".
    while (end < t.size() && (std::isdigit(static_cast<unsigned char>(t[end])) || t[end] == '.' || t[end] == '-' ||
                              t[end] == '+' || t[end] == 'e' || t[end] == 'E')) {
        // An "e" starts an exponent only before a digit or sign ("1e3", not "1em").
        if ((t[end] == 'e' || t[end] == 'E') &&
            !(end + 1 < t.size() && (std::isdigit(static_cast<unsigned char>(t[end + 1])) || t[end + 1] == '-' ||
                                     t[end + 1] == '+')))
            break;
        ++end;
    }
    // Text that does not begin with a number, such as "auto", is refused with both outputs
    // untouched.
    if (end == 0)
        return false;
    bool ok = false;
    number = parse_float_flagged(t.substr(0, end), ok);
    unit = plat::lower_ascii(plat::trim(t.substr(end)));
    return ok && std::isfinite(number);
}

/// Inches per unit of the absolute units; 0 for relative or unknown ones.
double inches_per(const std::string& unit)
{
    if (unit.empty() || unit == "px")
        return 1.0 / 96.0;
    if (unit == "pt")
        return 1.0 / 72.0;
    if (unit == "pc")
        return 1.0 / 6.0;
    if (unit == "mm")
        return 1.0 / 25.4;
    if (unit == "cm")
        return 1.0 / 2.54;
    if (unit == "in")
        return 1.0;
    // Callers test for this 0 to tell a relative unit from an absolute one.
    return 0.0;
}

} // namespace

void svg_root_lengths(const std::string& file, std::string& width, std::string& height)
{
    width.clear();
    height.clear();
    const auto attributes = svg_root_attributes(file);
    const auto converter_form = [](const std::string& text) {
        double n = 0;
        std::string unit;
        // Zero, negative, relative and unreadable lengths all give an empty string. Each side is
        // judged by itself, so one may be empty while the other is set.
        if (!split_length(text, n, unit) || n <= 0 || inches_per(unit) == 0.0)
            return std::string();
        // The unit ends the trimmed text, so cutting its length and appending the lower-cased form
        // changes only its case: "210MM" becomes "210mm".
        return plat::trim(text).substr(0, plat::trim(text).size() - unit.size()) + unit;
    };
    width = converter_form(attribute(attributes, "width"));
    height = converter_form(attribute(attributes, "height"));
}

bool svg_pixel_size(const std::string& file, double dpi, std::int64_t& width, std::int64_t& height)
{
    const auto attributes = svg_root_attributes(file);
    if (attributes.empty())
        return false;
    double box_w = 0, box_h = 0;
    {
        std::string box = attribute(attributes, "viewbox");
        // A view box may separate its numbers by commas or blanks; after this the stream reads
        // "0,0,200,100" like "0 0 200 100".
        std::replace(box.begin(), box.end(), ',', ' ');
        std::istringstream parts(box);
        double x = 0, y = 0;
        // An incomplete or empty box becomes 0 by 0, which `side` takes as having no box to fall
        // back on.
        if (!(parts >> x >> y >> box_w >> box_h) || box_w <= 0 || box_h <= 0)
            box_w = box_h = 0;
    }
    // A side: its absolute length, else a share of the view box.
    const auto side = [&](const char* name, double box, double& inches) {
        double n = 0;
        std::string unit;
        const std::string text = attribute(attributes, name);
        if (!text.empty() && split_length(text, n, unit) && n > 0) {
            // An absolute length wins over the view box: 25.4mm is 1 inch whatever the box says.
            if (const double per = inches_per(unit); per > 0) {
                inches = n * per;
                return true;
            }
            if (unit == "%" && box > 0) {
                // Box units count as 1/96 inch, so 50% of a box 200 wide is 100 / 96 inch.
                inches = box * n / 100.0 / 96.0;
                return true;
            }
        }
        // A missing side means the full box, as SVG's default of 100% does; a percentage that is
        // not above zero ends up here too. Other lengths without an absolute size, such as "10em",
        // fail.
        if ((text.empty() || unit == "%") && box > 0) {
            inches = box / 96.0;
            return true;
        }
        return false;
    };
    double w_in = 0, h_in = 0;
    // Both sides must be known; on failure the caller's width and height are left as they were.
    if (!side("width", box_w, w_in) || !side("height", box_h, h_in))
        return false;
    const auto px = [&](double inches) {
        // Part of a pixel counts as a whole one: 210mm at 300 dpi is 2480.3 and gives 2481. The
        // small subtraction keeps a rounding error just above a whole number from adding a pixel.
        const double p = std::ceil(inches * dpi - 1e-9);
        // The result lies between 1 and 1e15; the cap comes before the conversion, since a double
        // beyond the integer's range must not be converted.
        return p > 1e15 ? std::int64_t(1e15) : std::int64_t(std::max(p, 1.0));
    };
    width = px(w_in);
    height = px(h_in);
    return true;
}

void svg_remove_background_rect(const std::string& source, const std::string& destination)
{
    try {
        std::string sw, sh;
        // The size comes without its unit and from the third line only; otherwise it is "100%",
        // and the two tests below then look for the same thing.
        svg_size_strings(source, sw, sh);
        TTextLines t;
        if (!t.load(source))
            return;
        for (std::string& l : t.lines) {
            const std::string lower = plat::lower_ascii(l);
            if (lower.find("<rect") == std::string::npos)
                continue;
            // The closing quote is part of the comparison, so a size of "100" does not match
            // "1000".
            const bool own_size = lower.find("width=\"" + sw + "\"") != std::string::npos &&
                                  lower.find("height=\"" + sh + "\"") != std::string::npos;
            const bool full = lower.find("width=\"100%\"") != std::string::npos &&
                              lower.find("height=\"100%\"") != std::string::npos;
            if (own_size || full) {
                // The whole line goes, so the rectangle is expected to stand alone on it. Only the
                // first match is removed; later rectangles of that size belong to the drawing.
                l.clear();
                break;
            }
        }
        // The destination is written even when no rectangle was found, so it then holds the
        // unchanged drawing. It is not written when the source cannot be loaded.
        t.save(destination);
    } catch (...) {
    }
}

void svg_fit_letter_page(const std::string& file, int width, int height)
{
    rewrite(file, [&](std::vector<std::string>& lines) {
        if (lines.size() <= 2)
            return false;
        const float W = static_cast<float>(width), H = static_cast<float>(height);
        if (W <= 0 || H <= 0)
            return false;
        // The limit is 612 / 792, the height to width ratio of a letter page lying on its side.
        const bool tall = H / W >= 0.77272727f;
        std::string box;
        const auto n = [](float v) { return std::to_string(round_even(v)); };
        if (lines[1].find(kSvgStart + " width=\"612pt") != std::string::npos) {
            if (tall) {
                // All four cases build a box with the proportions of width to height, one side
                // equal to the page's and the other centred on it. For 200 by 200 on the upright
                // page g is 612 and the box is "0 90 612 612".
                const float g = H * 612 / W;
                box = "0 " + n((792 - g) / 2) + " 612 " + n(g);
            } else {
                // For 400 by 200, g is 1584 and the box "-486 0 1584 792", so it reaches beyond
                // the page on both sides.
                const float g = W * 792 / H;
                box = n((612 - g) / 2) + " 0 " + n(g) + " 792";
            }
        } else if (lines[1].find(kSvgStart + " width=\"792pt") != std::string::npos) {
            if (tall) {
                const float g = W * 612 / H;
                box = n((792 - g) / 2) + " 0 " + n(g) + " 612";
            } else {
                const float g = H * 792 / W;
                box = "0 " + n((612 - g) / 2) + " 792 " + n(g);
            }
        } else {
            // A header that does not begin exactly like the one svg_set_traced_header writes, with
            // a letter width, leaves the file untouched.
            return false;
        }
        lines[1] = kSvgStart + " width=\"" + std::to_string(width) + "pt\" height=\"" + std::to_string(height) +
                   "pt\" viewBox=\"" + box + "\" version=\"1.1\">";
        return true;
    });
}

// Takes the last four characters of the destination for its extension, so the images of "out.svg"
// are named "out_image_1.png" and so on. A name of four characters or fewer is used whole.
int svg_extract_data_images(const std::string& source, const std::string& destination)
{
    return svg_extract_data_images_as(source, destination,
                                      destination.size() > 4 ? destination.substr(0, destination.size() - 4)
                                                             : destination);
}

int svg_extract_data_images_as(const std::string& source, const std::string& destination,
                               const std::string& image_base)
{
    try {
        TTextLines t;
        if (!t.load(source))
            return 1;
        int n = 0;
        for (std::string& l : t.lines) {
            const std::string lower = plat::lower_ascii(l);
            // One image per line is handled, and its data must begin and end on that line.
            const size_t attr = lower.find("xlink:href=\"data:image");
            if (attr == std::string::npos)
                continue;
            std::string ext = ".png";
            for (const auto& [kind, e] : {std::pair{"data:image/jpeg;base64,", ".jpg"},
                                          std::pair{"data:image/gif;base64,", ".gif"},
                                          std::pair{"data:image/bmp;base64,", ".bmp"},
                                          std::pair{"data:image/emf;base64,", ".emf"}})
                if (lower.find(kind) != std::string::npos)
                    ext = e;
            // The 12 skips the attribute name, its "=" and the opening quote, so the cut below
            // keeps them.
            const size_t data_at = attr + 12;  // "data:image"
            const size_t comma = l.find(',', data_at);
            if (comma == std::string::npos)
                continue;
            const size_t end = l.find('"', comma + 1);
            if (end == std::string::npos)
                continue;
            // The number rises only once both ends of the data are found, so skipped lines leave
            // no gaps.
            const std::string image = image_base + "_image_" + std::to_string(++n) + ext;
            // The data is taken from the line as written, because base64 distinguishes upper and
            // lower case.
            base64_to_file(std::string_view(l).substr(comma + 1, end - comma - 1), image);
            // The link carries only the file name without a folder, so the image has to lie beside
            // the SVG.
            l = l.substr(0, data_at) + "file:" + plat::extract_file_name(image) + "\"" + l.substr(end + 1);
        }
        const std::string temp = temp_path() + ".svg";
        if (t.save(temp)) {
            // Renaming can fail, for instance between file systems; the copy then takes its place
            // and the temporary file is removed.
            if (!plat::rename_file(temp, destination)) {
                plat::copy_file(temp, destination);
                plat::delete_file(temp);
            }
        }
    } catch (...) {
    }
    // Every path returns 1, so the result does not tell whether anything was extracted.
    return 1;
}

// Works in two passes: the first cuts the first style block out of the lines, the second writes
// them out with the block right behind the root start tag.
void svg_move_style_block(const std::string& source, const std::string& destination)
{
    try {
        TTextLines t;
        if (!t.load(source))
            return;
        std::vector<std::string>& lines = t.lines;
        const std::string open = "<style type=\"text/css\">";
        std::string block;
        bool complete = false;
        for (size_t i = 0; i < lines.size() && !complete; ++i) {
            const size_t at = plat::lower_ascii(lines[i]).find(open);
            if (at == std::string::npos)
                continue;
            // A block that closes on its own line is taken as well.
            const size_t same = plat::lower_ascii(lines[i]).find("</style>", at);
            if (same != std::string::npos) {
                block = lines[i].substr(at, same + 8 - at);
                lines[i] = lines[i].substr(0, at) + lines[i].substr(same + 8);
                complete = true;
                break;
            }
            block = lines[i].substr(at);
            lines[i] = lines[i].substr(0, at);
            // The block's further lines are joined to it without a break, and each one taken whole
            // is emptied, to be left out by the second pass.
            for (size_t j = i + 1; j < lines.size(); ++j) {
                const size_t end = plat::lower_ascii(lines[j]).find("</style>");
                if (end == std::string::npos) {
                    block += lines[j];
                    lines[j].clear();
                    continue;
                }
                block += lines[j].substr(0, end + 8);
                // Text behind the closing tag stays in its line; the 8 is that tag's length.
                lines[j] = lines[j].substr(end + 8);
                complete = true;
                break;
            }
            break;
        }
        // Without a block, or with one that never closes, the destination is not written.
        if (!complete)
            return;
        TTextLines out;
        out.encoding = t.encoding;
        bool svg_seen = false, placed = false;
        for (const std::string& l : lines) {
            const std::string lower = plat::lower_ascii(l);
            size_t from = 0;
            if (!svg_seen && lower.find("<svg") != std::string::npos) {
                svg_seen = true;
                // Searching from the tag keeps the ">" of an XML declaration on the same line from
                // being taken for the tag's end.
                from = lower.find("<svg");
            }
            if (svg_seen && !placed) {
                const size_t gt = l.find('>', from);
                if (gt != std::string::npos) {
                    out.lines.push_back(l.substr(0, gt + 1));
                    out.lines.push_back(block);
                    out.lines.push_back(l.substr(gt + 1));
                    placed = true;
                    continue;
                }
            }
            if (!l.empty())
                out.lines.push_back(l);
        }
        out.save(destination);
    } catch (...) {
    }
}

// The outer drawing is not counted once there are others: four start tags give 3 with `nested`
// true, a single one gives 1 with `nested` false. A file that cannot be read also gives 1.
int svg_count_embedded(const std::string& file, bool& nested)
{
    nested = false;
    try {
        TTextLines t;
        if (!t.load(file))
            return 1;
        int count = 0;
        for (const std::string& l : t.lines)
            count += count_substring("<svg", plat::lower_ascii(l));
        if (count > 1) {
            nested = true;
            return count - 1;
        }
        return count;
    } catch (...) {
        return 1;
    }
}

int svg_split_embedded(const std::string& file, const std::string& folder)
{
    try {
        TTextLines t;
        if (!t.load(file))
            return 1;
        const std::string base = plat::with_slash(folder);
        bool outer_seen = false, inside = false;
        int n = 0;
        TTextLines doc;
        doc.encoding = t.encoding;
        // Found in the lower-cased text, copied from the text as written:
        // attribute names such as viewBox keep their case.
        for (const std::string& l : t.lines) {
            const std::string lower = plat::lower_ascii(l);
            size_t p = 0;
            // The equality lets an empty line through once, so that empty lines inside an embedded
            // drawing are kept.
            while (p <= l.size()) {
                if (!inside) {
                    const size_t s = lower.find("<svg", p);
                    if (s == std::string::npos)
                        break;
                    // The first start tag belongs to the outer document, which is only stepped
                    // over; those after it open a drawing.
                    if (!outer_seen) {
                        outer_seen = true;
                        p = s + 4;
                        continue;
                    }
                    inside = true;
                    // Replacing the lines discards the previous drawing, while the encoding set
                    // before the loop stays.
                    doc.lines = {"<?xml version='1.0' encoding='UTF-8' ?>"};
                    p = s;
                }
                // A drawing ends at the first closing tag, which may lie on a later line; until
                // then whole lines are collected. One that never closes is not saved.
                const size_t e = lower.find("</svg>", p);
                if (e == std::string::npos) {
                    doc.lines.push_back(l.substr(p));
                    break;
                }
                doc.lines.push_back(l.substr(p, e + 6 - p));
                doc.save(base + zero_pad(++n, 10) + ".svg");
                inside = false;
                // Scanning goes on behind the closing tag, so several drawings on one line each
                // get their own numbered file.
                p = e + 6;
            }
        }
    } catch (...) {
    }
    return 1;
}

} // namespace tv
