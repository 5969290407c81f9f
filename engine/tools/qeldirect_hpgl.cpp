// Plotter files rewritten as text, one instruction a line: reading and
// scaling coordinate pairs, dropping repeated paths, turning arcs into short
// pen-down moves and pen selections of listings into pen-up and pen-down;
// taking out the converter's frame, chaining strokes, turning the drawing,
// and drawing the pen-down paths as SVG polylines.
#include "engine/tools/qeldirect.h"

#include "engine/core/main_settings.h"
#include "engine/core/text_lines.h"
#include "engine/tools/qeldirect_util.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string_view>
#include <unordered_set>

namespace tv {

using namespace direct;

namespace {

std::string mnemonic(const std::string& line) { return line.size() >= 2 ? line.substr(0, 2) : std::string(); }

/// Position of the separator of a parameter text: its first ",", else its
/// first blank.
size_t pair_separator(std::string_view params)
{
    const size_t comma = params.find(',');
    return comma != std::string_view::npos ? comma : params.find(' ');
}

/// The text after the separator up to the line's closing character.
std::string_view second_part(std::string_view params, size_t sep)
{
    std::string_view rest = params.substr(sep + 1);
    if (!rest.empty())
        rest.remove_suffix(1);
    return rest;
}

/// All parameters of a coordinate line as integers when there are more than
/// one pair and every one is an integer.
bool all_pairs(std::string_view params, std::vector<long long>& values)
{
    values.clear();
    if (params.empty() || params.back() != ';')
        return false;
    params.remove_suffix(1);
    size_t from = 0;
    while (from <= params.size()) {
        size_t comma = params.find(',', from);
        if (comma == std::string_view::npos)
            comma = params.size();
        int v = 0;
        if (!str_to_int_strict(params.substr(from, comma - from), v))
            return false;
        values.push_back(v);
        from = comma + 1;
    }
    return values.size() > 2 && values.size() % 2 == 0;
}

long long round_even(double v) { return static_cast<long long>(std::nearbyint(v)); }

/// Fixed-point text with "." after rounding to ten significant digits;
/// a negative zero is written without its sign.
std::string fixed_text(double v, int decimals)
{
    double r = v;
    // Only numbers whose fixed form holds more than ten digits need rounding.
    if (std::fabs(v) >= (decimals == 5 ? 1e5 : 1e4)) {
        char sig[64];
        std::snprintf(sig, sizeof sig, "%.9e", v);
        std::sscanf(sig, "%lf", &r);
    }
    std::string s = dot_number_text(decimals == 5 ? "%.5f" : "%.6f", r);
    if (s.find_first_not_of("-0.") == std::string::npos && s[0] == '-')
        s.erase(0, 1);
    return s;
}

bool read_number(std::string_view text, double& value)
{
    double v = 0;
    if (!str_to_float_sep(text, '.', v) && !(decimal_separator() == ',' && str_to_float_sep(text, ',', v)))
        return false;
    value = v;
    return true;
}

/// A plotter file's lines as views into its text. Files with a byte-order
/// mark are decoded first; what is written back keeps that encoding.
struct PlotText {
    std::string text;
    std::vector<std::string_view> lines;
    plat::TextEncoding encoding = plat::TextEncoding::Utf8;

    bool load(const std::string& path)
    {
        std::optional<std::string> bytes;
        {
            std::ifstream f(path, std::ios::binary | std::ios::ate);
            if (!f)
                return false;
            const std::streamoff size = f.tellg();
            if (size < 0)
                return false;
            bytes.emplace(size_t(size), '\0');
            f.seekg(0);
            if (size > 0 && !f.read(bytes->data(), size))
                return false;
        }
        const unsigned char b0 = bytes->size() > 1 ? static_cast<unsigned char>((*bytes)[0]) : 0;
        if (b0 == 0xEF || b0 == 0xFF || b0 == 0xFE)
            text = plat::decode_text(*bytes, plat::TextEncoding::Utf8, &encoding);
        else
            text = std::move(*bytes);
        const std::string_view t(text);
        lines.reserve(t.size() / 8 + 1);
        size_t start = 0;
        while (start < t.size()) {
            // Line ends are found a block at a time: files run to millions of lines.
            const char* from = t.data() + start;
            const char* lf = static_cast<const char*>(std::memchr(from, '\n', t.size() - start));
            const size_t end = lf ? size_t(lf - t.data()) : t.size();
            const char* cr = static_cast<const char*>(std::memchr(from, '\r', end - start));
            if (cr) {
                // A lone CR ends a line too; CR LF is one line end.
                const size_t at = size_t(cr - t.data());
                lines.push_back(t.substr(start, at - start));
                start = at + 1 < t.size() && t[at + 1] == '\n' ? at + 2 : at + 1;
                continue;
            }
            lines.push_back(t.substr(start, end - start));
            start = end + 1;
        }
        return true;
    }
};

/// The bytes as the whole file; a write that fails leaves no file. These are
/// the step's own intermediates, so nothing waits for the disk.
bool write_scratch(const std::string& output, std::string_view bytes)
{
    bool ok = false;
    {
        std::ofstream f(output, std::ios::binary | std::ios::trunc);
        ok = f && f.write(bytes.data(), std::streamsize(bytes.size())) && f.flush();
    }
    if (!ok)
        plat::delete_file(output);
    return ok;
}

/// Lines joined with CR LF and written in the encoding; a write that fails
/// leaves no output.
bool save_text(const std::string& joined, plat::TextEncoding encoding, const std::string& output)
{
    const bool ok = encoding == plat::TextEncoding::Utf8 ? write_scratch(output, joined)
                                                          : plat::write_text_file(output, joined, encoding);
    if (!ok)
        plat::delete_file(output);
    return ok;
}

/// The lines put in place of the file: written beside, then moved over it,
/// so a failed write loses nothing.
void replace_file(const std::string& out, plat::TextEncoding encoding, const std::string& file)
{
    const std::string temp = temp_file(file_ext_lower(file));
    if (!save_text(out, encoding, temp))
        return;
    if (!plat::rename_file(temp, file)) {
        plat::copy_file(temp, file);
        plat::delete_file(temp);
    }
}

void add_line(std::string& out, std::string_view line)
{
    out.append(line);
    out.append("\r\n");
}

std::string_view trim_view(std::string_view v)
{
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t'))
        v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t'))
        v.remove_suffix(1);
    return v;
}

/// Up to three parameters after the instruction; empty view for a missing one.
void split_views(std::string_view line, std::string_view& p1, std::string_view& p2, std::string_view& p3, bool& h1,
                 bool& h2, bool& h3)
{
    h1 = h2 = h3 = false;
    p1 = p2 = p3 = {};
    const std::string_view rest = line.size() > 2 ? line.substr(2) : std::string_view();
    const size_t c1 = rest.find(',');
    if (c1 == std::string_view::npos)
        return;
    p1 = rest.substr(0, c1);
    h1 = true;
    const std::string_view after = rest.substr(c1 + 1);
    const size_t c2 = after.find(',');
    h2 = true;
    if (c2 != std::string_view::npos) {
        p2 = after.substr(0, c2);
        p3 = after.substr(c2 + 1);
        h3 = true;
    } else {
        p2 = after;
    }
    if (!p2.empty() && p2.back() == ';')
        p2.remove_suffix(1);
    if (!p3.empty() && p3.back() == ';')
        p3.remove_suffix(1);
    p1 = trim_view(p1);
    p2 = trim_view(p2);
    p3 = trim_view(p3);
}

bool lower_is(std::string_view line, char a, char b)
{
    return line.size() >= 2 && (line[0] | 0x20) == a && (line[1] | 0x20) == b;
}

} // namespace

namespace {

bool coordinate_pair(std::string_view line, int& x, int& y)
{
    x = -1;
    y = -1;
    if (line.size() < 2)
        return false;
    const std::string_view op = line.substr(0, 2);
    if (op != "PU" && op != "PD" && op != "PA" && op != "PS")
        return false;
    const std::string_view params = line.substr(2);
    const size_t sep = pair_separator(params);
    if (sep == std::string_view::npos)
        return false;
    int v = 0;
    if (str_to_int_strict(params.substr(0, sep), v))
        x = v;
    if (str_to_int_strict(second_part(params, sep), v))
        y = v;
    return true;
}

} // namespace

bool TQelDirect::plt_coordinate_pair(const std::string& line, int& x, int& y)
{
    return coordinate_pair(line, x, y);
}

void TQelDirect::plt_scale_line(const std::string& line, std::string& result, double factor)
{
    result = line;
    const std::string op = mnemonic(line);
    const bool ip = op == "IP";
    if (op != "PU" && op != "PD" && op != "PA" && op != "PS" && !ip)
        return;
    if (ip && line.size() < 6)
        return;
    const std::string_view params = std::string_view(line).substr(ip ? 6 : 2);
    const size_t sep = pair_separator(params);
    if (sep == std::string_view::npos)
        return;
    // A line of several pairs keeps all of them, each scaled.
    std::vector<long long> values;
    if (!ip && all_pairs(params, values)) {
        result = op;
        for (size_t i = 0; i < values.size(); ++i)
            result += (i ? "," : "") + std::to_string(round_even(factor * double(values[i])));
        result += ";";
        return;
    }
    int x = 0, y = 0;
    if (!str_to_int_strict(params.substr(0, sep), x))
        x = 0;
    if (!str_to_int_strict(second_part(params, sep), y))
        y = 0;
    const std::string head = ip ? line.substr(0, 6) : op;
    result = head + std::to_string(round_even(factor * x)) + "," + std::to_string(round_even(factor * y)) + ";";
}

namespace {

/// Appends x truncated to four decimals, "." as separator.
void append_fixed4(std::string& out, double x)
{
    const double a = std::fabs(x);
    double whole = std::trunc(a);
    // The tiny allowance keeps 0.3 from coming out as 0.2999.
    long long frac = static_cast<long long>(std::floor((a - whole) * 10000.0 + 1e-7));
    if (frac >= 10000) {
        whole += 1;
        frac -= 10000;
    }
    if (x < 0 && (whole > 0 || frac > 0))
        out += '-';
    char buf[64];
    if (whole < 1e18) {
        // Drawings write hundreds of thousands of these: no printf.
        char* end = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(whole)).ptr;
        out.append(buf, size_t(end - buf));
    } else {
        std::snprintf(buf, sizeof buf, "%.0f", whole);
        out += buf;
    }
    const char digits[5] = {'.', char('0' + frac / 1000), char('0' + frac / 100 % 10), char('0' + frac / 10 % 10),
                            char('0' + frac % 10)};
    out.append(digits, 5);
}

} // namespace

std::string TQelDirect::fixed4_text(double x)
{
    std::string s;
    append_fixed4(s, x);
    return s;
}

int TQelDirect::plt_remove_dublicated(const std::string& source)
{
    PlotText in;
    if (!in.load(source))
        return 0;  // unreadable: the file stays as it was

    // Every line keeps its place; of paths with the same text within one
    // pen's run only the last stays. A path that a label follows is kept,
    // since the label is drawn where that path ends.
    struct Path {
        size_t first = 0, last = 0;  // range in `lines`
        bool headless = false;       // pen-down moves before any pen-up start
    };
    std::vector<std::string_view> lines;
    lines.reserve(in.lines.size());
    for (const std::string_view l : in.lines)
        if (!l.empty())
            lines.push_back(l);
    std::vector<Path> paths;
    std::vector<int> path_of(lines.size(), -1);
    bool open = false;
    int x = 0, y = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string_view l = lines[i];
        const bool pu = l.size() >= 2 && l[0] == 'P' && l[1] == 'U';
        const bool pd = l.size() >= 2 && l[0] == 'P' && l[1] == 'D';
        const bool pair = (pu || pd) && l != "PU;" && coordinate_pair(l, x, y);
        if (pair && pu) {
            paths.push_back({i, i, false});
            open = true;
        } else if (pair && pd) {
            if (!open) {
                paths.push_back({i, i, true});
                open = true;
            }
            paths.back().last = i;
        } else {
            open = false;
            continue;
        }
        path_of[i] = int(paths.size()) - 1;
    }

    std::vector<bool> drop(paths.size(), false);
    // Keys are the path's own stretch of the file's text.
    std::unordered_set<std::string_view> seen;
    seen.reserve(paths.size());
    // From the end, so that the last of equal paths is the one kept.
    size_t line = lines.size();
    for (size_t p = paths.size(); p-- > 0;) {
        const Path& path = paths[p];
        for (; line > path.last + 1; --line)
            if (lines[line - 1].substr(0, 2) == "SP")
                seen.clear();
        line = path.first;
        if (path.headless)
            continue;
        const bool labelled = path.last + 1 < lines.size() && lines[path.last + 1].substr(0, 2) == "LB";
        const char* from = lines[path.first].data();
        const std::string_view key(from, size_t(lines[path.last].data() + lines[path.last].size() - from));
        if (!seen.insert(key).second && !labelled)
            drop[p] = true;
    }

    std::string out;
    out.reserve(in.text.size() + lines.size());
    for (size_t i = 0; i < lines.size(); ++i)
        if (path_of[i] < 0 || !drop[size_t(path_of[i])])
            add_line(out, lines[i]);
    replace_file(out, in.encoding, source);
    return 0;
}

void TQelDirect::plt_split_params(const std::string& line, std::string& p1, std::string& p2, std::string& p3)
{
    std::string_view v1, v2, v3;
    bool h1 = false, h2 = false, h3 = false;
    split_views(line, v1, v2, v3, h1, h2, h3);
    p1 = h1 ? plat::lower_ascii(v1) : "*";
    p2 = h2 ? plat::lower_ascii(v2) : "*";
    p3 = h3 ? plat::lower_ascii(v3) : "*";
}

int TQelDirect::plt_fix_aa(const std::string& source, const std::string& output)
{
    PlotText in;
    if (!in.load(source) || in.lines.empty() || !lower_is(in.lines.front(), 'i', 'n'))
        return 0;
    std::string out;
    out.reserve(in.text.size() * 2);
    const int font_scale = pSettings ? pSettings->plt_font_scale : 0;
    double x = 0, y = 0;            // current point
    double cx = 0, cy = 0, A = 0;   // last arc centre and angle
    double w = 0, h = 0;            // last character size
    bool changed = false;
    std::string_view p1, p2, p3;
    bool h1 = false, h2 = false, h3 = false;
    std::vector<long long> values;
    for (const std::string_view line : in.lines) {
        if (lower_is(line, 'p', 'u') || lower_is(line, 'p', 'd') || lower_is(line, 'p', 'a')) {
            split_views(line, p1, p2, p3, h1, h2, h3);
            if (h1 && h2) {
                // With several pairs the pen ends at the last of them.
                if (h3 && all_pairs(line.substr(2), values)) {
                    x = double(values[values.size() - 2]);
                    y = double(values.back());
                } else {
                    read_number(p1, x);
                    read_number(p2, y);
                }
            }
            add_line(out, line);
        } else if (lower_is(line, 'a', 'a')) {
            changed = true;
            split_views(line, p1, p2, p3, h1, h2, h3);
            // A chord tolerance follows the angle: the angle is what comes
            // before it.
            const size_t tol = p3.find(',');
            if (tol != std::string_view::npos)
                p3 = trim_view(p3.substr(0, tol));
            if (h1)
                read_number(p1, cx);
            if (h2)
                read_number(p2, cy);
            if (h3)
                read_number(p3, A);
            const double whole = std::trunc(A);
            const double a = std::fmod(double(round_even(whole)), 360.0) + (A - whole);
            long long n = std::llabs(round_even(a / 10.0));
            if (n < 1)
                n = 1;
            const double step = a * 3.14 / double(n) / 180.0;
            const double x0 = x, y0 = y;
            for (long long i = 0; i <= n; ++i) {
                const double t = step * double(i);
                x = cx + std::cos(t) * (x0 - cx) - std::sin(t) * (y0 - cy);
                y = cy + std::cos(t) * (y0 - cy) + std::sin(t) * (x0 - cx);
                out += "PD";
                out += fixed_text(x, 5);
                out += ',';
                out += fixed_text(y, 5);
                out += ";\r\n";
            }
        } else if (lower_is(line, 's', 'i')) {
            changed = true;
            split_views(line, p1, p2, p3, h1, h2, h3);
            if (!h1 || !h2) {
                add_line(out, line);
                continue;
            }
            read_number(p1, w);
            read_number(p2, h);
            if (font_scale > 0) {
                w = w * font_scale / 100.0;
                h = h * font_scale / 100.0;
            }
            // The views point into the line itself: replace at their places.
            const size_t at1 = size_t(p1.data() - line.data());
            const size_t at2 = size_t(p2.data() - line.data());
            std::string r(line);
            r.replace(at2, p2.size(), fixed_text(h, 6));
            r.replace(at1, p1.size(), fixed_text(w, 6));
            add_line(out, r);
        } else {
            add_line(out, line);
        }
    }
    if (changed)
        save_text(out, in.encoding, output);
    return 0;
}

int TQelDirect::plt_fix_sp(const std::string& source, const std::string& output)
{
    TTextLines in;
    if (!in.load(source) || in.lines.empty())
        return 0;
    // A listing names its drawing on its first line: "hpgl NAME".
    if (plat::lower_ascii(in.lines.front() + file_ext(source)) !=
        plat::lower_ascii("hpgl " + plat::extract_file_name(source)))
        return 0;
    TTextLines out;
    out.encoding = in.encoding;
    std::string previous;
    for (const std::string& line : in.lines) {
        if (line.empty())
            continue;
        const std::string u = plat::upper_ascii(line);
        if (u == "SP 0") {
            out.lines.push_back("pu");
            out.lines.push_back(line);
        } else if (u == "SP 1") {
            out.lines.push_back("pd");
            out.lines.push_back(line);
        } else if (u == "PD" && previous == "SP 0") {
            out.lines.push_back("pu");
        } else {
            out.lines.push_back(line);
        }
        previous = u;
    }
    if (!out.lines.empty() && !out.save(output))
        plat::delete_file(output);
    return 0;
}

// --- Frame removal, path optimisation and rotation

namespace {

bool is_pen_move(std::string_view l) { return l.size() >= 2 && l[0] == 'P' && (l[1] == 'U' || l[1] == 'D'); }

/// Appends "PU" or "PD", the pair and ";" as one line.
void add_move(std::string& out, char op, long long x, long long y)
{
    char buf[64] = {'P', op == 'U' ? 'U' : 'D'};
    char* p = std::to_chars(buf + 2, buf + 30, x).ptr;
    *p++ = ',';
    p = std::to_chars(p, buf + 60, y).ptr;
    *p++ = ';';
    *p++ = '\r';
    *p++ = '\n';
    out.append(buf, size_t(p - buf));
}

bool by_start_x(const Txy& a, const Txy& b) { return a.x1 < b.x1; }

struct PenMove {
    char op;  // 'U' or 'D'
    int x, y;
};

// The rewrites keep every other line as it stands (handed to `other` in
// order) and take the pen moves with one coordinate pair apart; moves without
// one are dropped.
template <typename Visit, typename Other>
void for_each_pen_move(const PlotText& in, Visit visit, Other other)
{
    for (const std::string_view l : in.lines) {
        if (l.empty())
            continue;
        if (!is_pen_move(l) || l == "PU;") {
            other(l);
            continue;
        }
        int x = 0, y = 0;
        if (coordinate_pair(l, x, y))
            visit(PenMove{l[1], x, y});
    }
}

/// As above, the other lines appended to `out`.
template <typename Visit>
void for_each_pen_move(const PlotText& in, std::string& out, Visit visit)
{
    for_each_pen_move(in, visit, [&](std::string_view l) { add_line(out, l); });
}

std::vector<PenMove> split_pen_moves(const PlotText& in, std::string& out)
{
    std::vector<PenMove> moves;
    moves.reserve(in.lines.size());
    for_each_pen_move(in, out, [&](const PenMove& m) { moves.push_back(m); });
    return moves;
}

std::uint64_t point_key(int x, int y) { return (std::uint64_t(std::uint32_t(x)) << 32) | std::uint32_t(y); }

/// The segments that start and that end at each point, each list in the
/// segments' order, with a cursor that skips those already taken: points
/// are numbered through a hash table, the lists laid out by counting, and
/// every look-up then costs once per segment over the whole chaining.
class EndPointIndex {
public:
    explicit EndPointIndex(const std::vector<Txy>& segs) : start_group_(segs.size()), end_group_(segs.size())
    {
        // Open addressing; the segments' ends have at most 2n points, and
        // joined drawings far fewer, so the table stays well below full.
        size_t capacity = 16;
        while (capacity < segs.size() * 5 / 2)
            capacity <<= 1;
        std::vector<std::uint64_t> keys(capacity);
        std::vector<std::uint32_t> ids(capacity, kEmpty);
        std::vector<std::uint32_t> starts, ends;  // per point
        const auto id_of = [&](std::uint64_t key) {
            size_t h = size_t((key * 0x9E3779B97F4A7C15ull) >> 20) & (capacity - 1);
            while (ids[h] != kEmpty && keys[h] != key)
                h = (h + 1) & (capacity - 1);
            if (ids[h] == kEmpty) {
                keys[h] = key;
                ids[h] = std::uint32_t(starts.size());
                starts.push_back(0);
                ends.push_back(0);
            }
            return ids[h];
        };
        for (size_t i = 0; i < segs.size(); ++i) {
            start_group_[i] = id_of(point_key(segs[i].x1, segs[i].y1));
            end_group_[i] = id_of(point_key(segs[i].x2, segs[i].y2));
            ++starts[start_group_[i]];
            ++ends[end_group_[i]];
        }
        groups_.resize(starts.size());
        std::uint32_t at = 0;
        for (size_t g = 0; g < groups_.size(); ++g) {
            groups_[g].start_at = at;
            groups_[g].ends = at + starts[g];
            groups_[g].end_at = groups_[g].ends;
            groups_[g].last = groups_[g].ends + ends[g];
            at = groups_[g].last;
        }
        // Filled in the segments' order, so each list keeps it; the cursors
        // serve as fill marks and are wound back afterwards.
        seg_.resize(at);
        for (size_t i = 0; i < segs.size(); ++i) {
            seg_[groups_[start_group_[i]].start_at++] = std::uint32_t(i);
            seg_[groups_[end_group_[i]].end_at++] = std::uint32_t(i);
        }
        for (size_t g = 0; g < groups_.size(); ++g) {
            groups_[g].start_at = g ? groups_[g - 1].last : 0;
            groups_[g].end_at = groups_[g].ends;
        }
    }
    /// The point a segment starts at, or ends at.
    std::uint32_t start_point(size_t seg) const { return start_group_[seg]; }
    std::uint32_t end_point(size_t seg) const { return end_group_[seg]; }
    /// The first free segment that starts (ends) at the point; -1 when none.
    long long first_starting(std::uint32_t point, const std::vector<char>& taken)
    {
        Group& g = groups_[point];
        return first_free(g.start_at, g.ends, taken);
    }
    long long first_ending(std::uint32_t point, const std::vector<char>& taken)
    {
        Group& g = groups_[point];
        return first_free(g.end_at, g.last, taken);
    }

private:
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
    struct Group {
        std::uint32_t ends = 0, last = 0;         // starts end at `ends`, ends at `last`
        std::uint32_t start_at = 0, end_at = 0;  // the cursors
    };
    long long first_free(std::uint32_t& at, std::uint32_t stop, const std::vector<char>& taken) const
    {
        while (at < stop && taken[seg_[at]])
            ++at;
        return at < stop ? (long long)seg_[at] : -1;
    }
    std::vector<Group> groups_;
    std::vector<std::uint32_t> seg_;
    std::vector<std::uint32_t> start_group_, end_group_;
};

/// Orders the segments so that each one starts where the one before ends
/// wherever the drawing allows: taken by their start from left to right,
/// each followed by the earliest free segment that starts at its end, or
/// that ends there (then reversed); at a dead end the leftmost free one
/// begins the next path.
std::vector<Txy> chain_segments(std::vector<Txy> segs)
{
    std::stable_sort(segs.begin(), segs.end(), by_start_x);
    EndPointIndex index(segs);
    std::vector<char> taken(segs.size(), 0);
    std::vector<Txy> out;
    out.reserve(segs.size());
    size_t leftmost = 0;
    long long current = -1;
    bool current_reversed = false;
    while (out.size() < segs.size()) {
        long long next = -1;
        bool reverse = false;
        if (current >= 0) {
            const std::uint32_t e =
                current_reversed ? index.start_point(size_t(current)) : index.end_point(size_t(current));
            const long long a = index.first_starting(e, taken);
            const long long b = index.first_ending(e, taken);
            next = a;
            if (b >= 0 && (a < 0 || b < a)) {
                next = b;
                reverse = true;
            }
        }
        if (next < 0) {
            while (taken[leftmost])
                ++leftmost;
            next = (long long)leftmost;
        }
        taken[size_t(next)] = 1;
        Txy s = segs[size_t(next)];
        if (reverse) {
            std::swap(s.x1, s.x2);
            std::swap(s.y1, s.y2);
        }
        out.push_back(s);
        current = next;
        current_reversed = reverse;
    }
    return out;
}

} // namespace

void TQelDirect::plt_remove_box(const std::string& source, const std::string& output)
{
    PlotText in;
    std::string out;
    if (in.load(source)) {
        std::vector<std::string> lines(in.lines.begin(), in.lines.end());
        if (lines.size() > 10 && lines[1].compare(0, 2, "PS") == 0) {
            const size_t comma = lines[1].find(',');
            if (comma != std::string::npos) {
                const std::string W = lines[1].substr(2, comma - 2);
                std::string H = lines[1].substr(comma + 1);
                if (!H.empty() && H.back() == ';')
                    H.pop_back();
                const std::string frame = "PU0,0;EA" + H + "," + W + ";";
                for (size_t i = 2; i <= 10; ++i) {
                    if (lines[i].empty())
                        continue;
                    std::string upper = lines[i];
                    for (char& c : upper)
                        if (c >= 'a' && c <= 'z')
                            c = char(c - 'a' + 'A');
                    if (upper == frame) {
                        // Dots at two corners keep the drawing's extent.
                        lines[i] = "PU0,0;PD0,0;PU" + H + "," + W + ";PD" + H + "," + W + ";PU0,0;";
                        break;
                    }
                }
            }
        }
        for (const std::string& l : lines)
            add_line(out, l);
    }
    save_text(out, in.encoding, output);
}

void TQelDirect::plt_optimize(const std::string& source)
{
    PlotText in;
    if (!in.load(source))
        return;
    std::string out;
    // Chaining only drops pen-ups: the text never outgrows the file by much.
    out.reserve(in.text.size() + in.text.size() / 4 + 64);
    // Each run of pen moves between two other lines (pen selections,
    // labels, line types) is optimised by itself, so those lines stay
    // between the strokes they belong to.
    std::vector<Txy> segs;
    int cx = 0, cy = 0;
    const auto flush = [&] {
        segs = chain_segments(std::move(segs));
        for (size_t i = 0; i < segs.size(); ++i) {
            const Txy& s = segs[i];
            if (i == 0 || s.x1 != segs[i - 1].x2 || s.y1 != segs[i - 1].y2)
                add_move(out, 'U', s.x1, s.y1);
            add_move(out, 'D', s.x2, s.y2);
        }
        segs.clear();
    };
    for_each_pen_move(
        in,
        [&](const PenMove& m) {
            if (m.op == 'D')
                segs.push_back({cx, cy, m.x, m.y});
            cx = m.x;
            cy = m.y;
        },
        [&](std::string_view l) {
            flush();
            add_line(out, l);
        });
    flush();
    replace_file(out, in.encoding, source);
}

void TQelDirect::plt_rotate(const std::string& source)
{
    const int turn = S().plt_rotate;
    if (turn != 1 && turn != 2)
        return;
    PlotText in;
    if (!in.load(source))
        return;
    std::string out;
    const std::vector<PenMove> moves = split_pen_moves(in, out);
    int max_x = 0, max_y = 0;
    for (const PenMove& m : moves) {
        max_x = std::max(max_x, m.x);
        max_y = std::max(max_y, m.y);
    }
    for (const PenMove& m : moves) {
        if (turn == 1)
            add_move(out, m.op, m.y, (long long)max_x - m.x);
        else
            add_move(out, m.op, (long long)max_y - m.y, m.x);
    }
    replace_file(out, in.encoding, source);
}

namespace {

std::string xml_attr_text(const std::string& v)
{
    std::string r;
    for (const char c : v) {
        switch (c) {
        case '&': r += "&amp;"; break;
        case '<': r += "&lt;"; break;
        case '>': r += "&gt;"; break;
        case '"': r += "&quot;"; break;
        default: r += c;
        }
    }
    return r;
}

} // namespace

int TQelDirect::convert_plt2svg(const std::string& source, const std::string& output)
{
    try {
        const TMainSettings& st = S();
        PlotText in;
        if (!in.load(source))
            return kFailed;
        std::string ignored;
        const std::vector<PenMove> moves = split_pen_moves(in, ignored);
        ignored.clear();

        int min_x = 0, max_x = 0, min_y = 0, max_y = 0;
        for (size_t i = 0; i < moves.size(); ++i) {
            const PenMove& m = moves[i];
            min_x = i ? std::min(min_x, m.x) : m.x;
            max_x = i ? std::max(max_x, m.x) : m.x;
            min_y = i ? std::min(min_y, m.y) : m.y;
            max_y = i ? std::max(max_y, m.y) : m.y;
        }
        const double D = double(max_y) - double(min_y);
        const double W = double(max_x) - double(min_x);
        const bool mm = st.svg_units == 1;
        const double f = mm ? 0.025 : 72.0 / 1016.0;
        const char* unit = mm ? "mm" : "pt";
        const std::string stroke = xml_attr_text(st.svg_set_sw ? st.svg_sw : std::string("0.5"));

        std::string svg;
        const std::string head = "<polyline stroke=\"black\" stroke-width=\"" + stroke + "\" fill=\"none\" points=\"";
        // Written a block at a time: drawings of millions of moves need no
        // copy of the whole text in memory.
        constexpr size_t kBlock = size_t(1) << 20;
        svg.reserve(kBlock + 4096);
        std::ofstream file(output, std::ios::binary | std::ios::trunc);
        bool written = bool(file);
        const auto spill = [&] {
            if (written && !file.write(svg.data(), std::streamsize(svg.size())))
                written = false;
            svg.clear();
        };
        add_line(svg, "<?xml version=\"1.0\" standalone=\"no\"?>");
        add_line(svg, "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
                      "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">");
        add_line(svg, "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"" +
                          std::to_string(round_even(W * f)) + unit + "\" height=\"" +
                          std::to_string(round_even(D * f)) + unit + "\" viewBox=\"0 0 " + fixed4_text(W * f) + " " +
                          fixed4_text(D * f) + "\" version=\"1.1\">");
        if (st.svg_set_color)
            add_line(svg, "<rect width=\"100%\" height=\"100%\" fill=\"rgb(" + std::to_string(st.svg_color_r) + "," +
                              std::to_string(st.svg_color_g) + "," + std::to_string(st.svg_color_b) + ")\"/>");
        add_line(svg, "<g stroke-linejoin=\"round\" fill-rule=\"evenodd\">");

        bool open = false;
        bool at_pen_down = false;  // the open polyline ends with a pen-down move
        int last_x = 0, last_y = 0;
        int pen_x = 0, pen_y = 0;
        const auto point = [&](int x, int y) {
            svg += ' ';
            append_fixed4(svg, double(x) * f);
            svg += ',';
            append_fixed4(svg, (D - double(y)) * f);
        };
        const auto close = [&] {
            if (open)
                svg += "\" />\r\n";
            open = false;
            if (svg.size() >= kBlock)
                spill();
        };
        for (const PenMove& m : moves) {
            if (m.op == 'U') {
                // A pen-up to where the last stroke ended goes on with it.
                if (!(open && at_pen_down && m.x == last_x && m.y == last_y)) {
                    close();
                    svg += head;
                    open = true;
                    at_pen_down = false;
                    point(m.x, m.y);
                }
            } else {
                if (!open) {
                    // Drawing before any pen-up starts at the pen's place.
                    svg += head;
                    open = true;
                    point(pen_x, pen_y);
                }
                point(m.x, m.y);
                at_pen_down = true;
                if (svg.size() >= kBlock)
                    spill();
                last_x = m.x;
                last_y = m.y;
            }
            pen_x = m.x;
            pen_y = m.y;
        }
        close();
        add_line(svg, "</g>");
        add_line(svg, "</svg>");
        spill();
        written = written && file.flush();
        file.close();
        if (!written || file.fail())
            plat::delete_file(output);
    } catch (...) {
        // A drawing cut short is no result.
        plat::delete_file(output);
    }
    return exists(output) ? kOk : kFailed;
}

} // namespace tv
