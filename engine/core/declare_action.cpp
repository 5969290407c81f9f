// Action command lines: "name(p1;p2;...)" or a bare "name".
#include "engine/core/declare.h"

#include "platform/text.h"

namespace tv {

std::string command_name(std::string_view line)
{
    const std::string t = plat::trim(line);
    const size_t L = t.size();
    if (L >= 2 && (t.compare(0, 2, "//") == 0 || t[0] == '#'))
        return "null";
    // 1-based positions, 0 for none, so the rules read as they are stated.
    const size_t o = t.find('(') == std::string::npos ? 0 : t.find('(') + 1;
    const size_t c = t.rfind(')') == std::string::npos ? 0 : t.rfind(')') + 1;
    if (o == 0 && c == 0 && L > 0)
        return t;
    if (L > 0 && c == L && o != 1 && o + 1 != L)
        return o == 0 ? std::string() : t.substr(0, o - 1);
    return "null";
}

std::vector<std::string> split_action_params(std::string_view inner)
{
    std::vector<std::string> out;
    size_t from = 0;
    for (size_t d = inner.find(';'); d != std::string_view::npos; d = inner.find(';', from)) {
        out.emplace_back(inner.substr(from, d - from));
        from = d + 1;
    }
    if (from < inner.size())
        out.emplace_back(inner.substr(from));
    for (std::string& p : out)
        p = plat::unescape_action_param(p);
    return out;
}

void command_params(std::string_view line, Script_com& com)
{
    const std::string t = plat::trim(line);
    const size_t L = t.size();
    const size_t o = t.find('(') == std::string::npos ? 0 : t.find('(') + 1;
    // The parameters run to the last ")", so that one inside a text (a
    // watermark's words) stays part of it.
    const size_t c = t.rfind(')') == std::string::npos ? 0 : t.rfind(')') + 1;
    if (o == 0 && c == 0 && L > 0) {
        com.name = t;
        com.count = 0;
        return;
    }
    if (!(L > 0 && c == L && o > 1 && o < c && c != o + 1)) {
        com.count = -1;
        return;
    }
    std::vector<std::string> params = split_action_params(std::string_view(t).substr(o, c - o - 1));
    if (params.size() > static_cast<size_t>(kMaxScriptParams)) {
        // The record holds 20; a longer line is treated as malformed rather
        // than silently losing parameters.
        com.count = -1;
        return;
    }
    com.name = t.substr(0, o - 1);
    com.count = static_cast<int>(params.size());
    for (size_t i = 0; i < params.size(); ++i)
        com.params[i + 1] = std::move(params[i]);
}

} // namespace tv
