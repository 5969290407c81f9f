// Plotter files rewritten as text, one instruction a line: reading and
// scaling coordinate pairs, dropping repeated paths, turning arcs into short
// pen-down moves and pen selections of listings into pen-up and pen-down.
#include "engine/tools/qeldirect.h"

#include "engine/core/main_settings.h"
#include "engine/core/text_lines.h"
#include "engine/tools/qeldirect_util.h"

#include <cmath>
#include <cstdio>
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
    char sig[64];
    std::snprintf(sig, sizeof sig, "%.9e", v);
    double r = 0;
    std::sscanf(sig, "%lf", &r);
    std::string s = dot_number_text(decimals == 5 ? "%.5f" : "%.6f", r);
    if (s.find_first_not_of("-0.") == std::string::npos && s[0] == '-')
        s.erase(0, 1);
    return s;
}

bool read_number(const std::string& text, double& value)
{
    if (text == "*")
        return false;
    double v = 0;
    if (!str_to_float_sep(text, '.', v) && !(decimal_separator() == ',' && str_to_float_sep(text, ',', v)))
        return false;
    value = v;
    return true;
}

/// Writes the lines to the output; a write that fails leaves no output.
void save_lines(const TTextLines& lines, const std::string& output)
{
    if (!lines.save(output))
        plat::delete_file(output);
}

} // namespace

bool TQelDirect::plt_coordinate_pair(const std::string& line, int& x, int& y)
{
    x = -1;
    y = -1;
    const std::string op = mnemonic(line);
    if (op != "PU" && op != "PD" && op != "PA" && op != "PS")
        return false;
    const std::string_view params = std::string_view(line).substr(2);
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

std::string TQelDirect::fixed4_text(double x)
{
    const double a = std::fabs(x);
    double whole = std::trunc(a);
    // The tiny allowance keeps 0.3 from coming out as 0.2999.
    long long frac = static_cast<long long>(std::floor((a - whole) * 10000.0 + 1e-7));
    if (frac >= 10000) {
        whole += 1;
        frac -= 10000;
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s%.0f.%04lld", x < 0 && (whole > 0 || frac > 0) ? "-" : "", whole, frac);
    return buf;
}

int TQelDirect::plt_remove_dublicated(const std::string& source)
{
    TTextLines in;
    if (!in.load(source))
        return 0;  // unreadable: the file stays as it was

    // Every line keeps its place; of paths with the same text within one
    // pen's run only the last stays. A path that a label follows is kept,
    // since the label is drawn where that path ends.
    struct Path {
        size_t first = 0, last = 0;  // line range
        bool headless = false;       // pen-down moves before any pen-up start
    };
    std::vector<std::string> lines;
    lines.reserve(in.lines.size());
    for (std::string& l : in.lines)
        if (!l.empty())
            lines.push_back(std::move(l));
    std::vector<Path> paths;
    std::vector<int> path_of(lines.size(), -1);
    bool open = false;
    int x = 0, y = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string op = mnemonic(lines[i]);
        const bool pair = (op == "PU" || op == "PD") && lines[i] != "PU;" && plt_coordinate_pair(lines[i], x, y);
        if (pair && op == "PU") {
            paths.push_back({i, i, false});
            open = true;
        } else if (pair && op == "PD") {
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
    std::unordered_set<std::string> seen;
    // From the end, so that the last of equal paths is the one kept.
    size_t line = lines.size();
    for (size_t p = paths.size(); p-- > 0;) {
        const Path& path = paths[p];
        for (; line > path.last + 1; --line)
            if (mnemonic(lines[line - 1]) == "SP")
                seen.clear();
        line = path.first;
        if (path.headless)
            continue;
        const bool labelled = path.last + 1 < lines.size() && mnemonic(lines[path.last + 1]) == "LB";
        std::string key;
        for (size_t i = path.first; i <= path.last; ++i)
            key += lines[i] + "\n";
        if (!seen.insert(std::move(key)).second && !labelled)
            drop[p] = true;
    }

    TTextLines out;
    out.encoding = in.encoding;
    out.lines.reserve(lines.size());
    for (size_t i = 0; i < lines.size(); ++i)
        if (path_of[i] < 0 || !drop[size_t(path_of[i])])
            out.lines.push_back(std::move(lines[i]));
    // Written beside and put in place, so a failed write loses nothing.
    const std::string temp = temp_file(file_ext_lower(source));
    if (!out.save(temp)) {
        plat::delete_file(temp);
        return 0;
    }
    if (!plat::rename_file(temp, source)) {
        plat::copy_file(temp, source);
        plat::delete_file(temp);
    }
    return 0;
}

void TQelDirect::plt_split_params(const std::string& line, std::string& p1, std::string& p2, std::string& p3)
{
    p1 = p2 = p3 = "*";
    const std::string rest = line.size() > 2 ? plat::lower_ascii(line.substr(2)) : std::string();
    const size_t c1 = rest.find(',');
    if (c1 != std::string::npos) {
        p1 = rest.substr(0, c1);
        const std::string after = rest.substr(c1 + 1);
        const size_t c2 = after.find(',');
        if (c2 != std::string::npos) {
            p2 = after.substr(0, c2);
            p3 = after.substr(c2 + 1);
        } else {
            p2 = after;
        }
    }
    for (std::string* p : {&p2, &p3})
        if (!p->empty() && p->back() == ';')
            p->pop_back();
    p1 = plat::trim(p1);
    p2 = plat::trim(p2);
    p3 = plat::trim(p3);
}

int TQelDirect::plt_fix_aa(const std::string& source, const std::string& output)
{
    TTextLines in;
    if (!in.load(source) || in.lines.empty() || plat::upper_ascii(mnemonic(in.lines.front())) != "IN")
        return 0;
    TTextLines out;
    out.encoding = in.encoding;
    out.lines.reserve(in.lines.size());
    const int font_scale = pSettings ? pSettings->plt_font_scale : 0;
    double x = 0, y = 0;            // current point
    double cx = 0, cy = 0, A = 0;   // last arc centre and angle
    double w = 0, h = 0;            // last character size
    bool changed = false;
    std::string p1, p2, p3;
    std::vector<long long> values;
    for (const std::string& line : in.lines) {
        const std::string op = plat::lower_ascii(mnemonic(line));
        if (op == "pu" || op == "pd" || op == "pa") {
            plt_split_params(line, p1, p2, p3);
            if (p1 != "*" && p2 != "*") {
                // With several pairs the pen ends at the last of them.
                if (p3 != "*" && all_pairs(std::string_view(line).substr(2), values)) {
                    x = double(values[values.size() - 2]);
                    y = double(values.back());
                } else {
                    read_number(p1, x);
                    read_number(p2, y);
                }
            }
            out.lines.push_back(line);
        } else if (op == "aa") {
            changed = true;
            plt_split_params(line, p1, p2, p3);
            // A chord tolerance follows the angle: the angle is what comes
            // before it.
            const size_t tol = p3.find(',');
            if (tol != std::string::npos)
                p3 = plat::trim(p3.substr(0, tol));
            read_number(p1, cx);
            read_number(p2, cy);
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
                out.lines.push_back("PD" + fixed_text(x, 5) + "," + fixed_text(y, 5) + ";");
            }
        } else if (op == "si") {
            changed = true;
            plt_split_params(line, p1, p2, p3);
            if (p1 == "*" || p2 == "*") {
                out.lines.push_back(line);
                continue;
            }
            read_number(p1, w);
            read_number(p2, h);
            if (font_scale > 0) {
                w = w * font_scale / 100.0;
                h = h * font_scale / 100.0;
            }
            const std::string lower = plat::lower_ascii(line);
            const size_t at1 = lower.find(p1, 2);
            const size_t at2 = at1 == std::string::npos ? std::string::npos : lower.find(p2, at1 + p1.size());
            if (at1 == std::string::npos || at2 == std::string::npos) {
                out.lines.push_back(line);
                continue;
            }
            std::string r = line;
            r.replace(at2, p2.size(), fixed_text(h, 6));
            r.replace(at1, p1.size(), fixed_text(w, 6));
            out.lines.push_back(r);
        } else {
            out.lines.push_back(line);
        }
    }
    if (changed)
        save_lines(out, output);
    return 0;
}

int TQelDirect::plt_fix_sp(const std::string& source, const std::string& output)
{
    TTextLines in;
    if (!in.load(source) || in.lines.empty())
        return 0;
    // A listing names its drawing on its first line: "hpgl NAME".
    if (plat::lower_ascii(in.lines.front() + file_ext(source)) != plat::lower_ascii("hpgl " + plat::extract_file_name(source)))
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
    if (!out.lines.empty())
        save_lines(out, output);
    return 0;
}

} // namespace tv
