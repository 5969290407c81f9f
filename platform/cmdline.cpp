#include "platform/cmdline.h"

#include "platform/paths.h"

#include <array>
#include <cctype>

namespace plat {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// A token together with how many of its leading characters stood outside
// quotes, so the script writer can tell an operator written by the caller
// (">out") from a quoted file name that happens to start with ">".
struct RawToken {
    CommandToken token;
    std::size_t unquoted_prefix = 0;
};

std::vector<RawToken> split_raw(std::string_view s)
{
    std::vector<RawToken> out;
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (true) {
        while (i < n && is_blank(s[i]))
            ++i;
        if (i >= n)
            break;
        RawToken raw;
        bool in_quotes = false;
        bool prefix_open = true;  // no quote seen yet in this token
        auto add = [&](char c) {
            raw.token.text += c;
            if (prefix_open && !in_quotes)
                ++raw.unquoted_prefix;
        };
        while (i < n && (in_quotes || !is_blank(s[i]))) {
            char c = s[i];
            if (c == '\\') {
                std::size_t run = 0;
                while (i < n && s[i] == '\\') {
                    ++run;
                    ++i;
                }
                if (i < n && s[i] == '"') {
                    // 2n backslashes + quote: n backslashes, the quote toggles;
                    // 2n+1: n backslashes and a literal quote.
                    for (std::size_t k = 0; k < run / 2; ++k)
                        add('\\');
                    if (run % 2 == 1) {
                        add('"');
                        ++i;
                    }
                } else {
                    for (std::size_t k = 0; k < run; ++k)
                        add('\\');
                }
                continue;
            }
            if (c == '"') {
                raw.token.quoted = true;
                prefix_open = false;
                if (in_quotes && i + 1 < n && s[i + 1] == '"') {
                    // "" inside quotes: one literal quote, still quoted.
                    raw.token.text += '"';
                    i += 2;
                    continue;
                }
                in_quotes = !in_quotes;
                ++i;
                continue;
            }
            add(c);
            ++i;
        }
        out.push_back(std::move(raw));
    }
    return out;
}

bool is_operator(std::string_view t)
{
    static constexpr std::array<std::string_view, 11> ops = {
        ">", ">>", "<", "1>", "1>>", "2>", "2>>", "2>&1", "1>&2", "|", "&&"};
    for (auto op : ops)
        if (t == op)
            return true;
    return false;
}

// The redirection operator at the start of `t`, longest first ("" if none).
std::string_view leading_redirection(std::string_view t)
{
    static constexpr std::array<std::string_view, 7> ops = {
        "2>>", "1>>", "2>", "1>", ">>", ">", "<"};
    for (auto op : ops)
        if (t.substr(0, op.size()) == op)
            return op;
    return {};
}

bool iequals(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A redirection target: the Windows null device written bare means /dev/null.
std::string redirect_target(const CommandToken& t)
{
    if (!t.quoted && iequals(t.text, "nul"))
        return "/dev/null";
    return shell_quote(t.text);
}

} // namespace

std::vector<CommandToken> split_command_tokens(std::string_view command_line)
{
    std::vector<CommandToken> out;
    for (auto& raw : split_raw(command_line))
        out.push_back(std::move(raw.token));
    return out;
}

std::vector<std::string> split_command_line(std::string_view command_line)
{
    std::vector<std::string> out;
    for (auto& raw : split_raw(command_line))
        out.push_back(std::move(raw.token.text));
    return out;
}

std::string quote_argument(std::string_view arg)
{
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            // Each backslash before a quote doubles, and the quote is escaped.
            out.append(backslashes * 2 + 1, '\\');
            out += '"';
        } else {
            out.append(backslashes, '\\');
            out += c;
        }
        backslashes = 0;
    }
    // Backslashes before the closing quote double so it stays a closing quote.
    out.append(backslashes * 2, '\\');
    out += '"';
    return out;
}

std::string join_command_line(const std::vector<std::string>& argv)
{
    std::string out;
    for (const auto& a : argv) {
        if (!out.empty())
            out += ' ';
        out += quote_argument(a);
    }
    return out;
}

std::string shell_quote(std::string_view arg)
{
    std::string out = "'";
    for (char c : arg) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    out += '\'';
    return out;
}

std::string batch_script_text(std::string_view command_line)
{
    std::string line;
    auto append = [&line](std::string_view piece) {
        if (!line.empty())
            line += ' ';
        line += piece;
    };
    const auto tokens = split_raw(command_line);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const CommandToken& t = tokens[i].token;
        if (!t.quoted && is_operator(t.text)) {
            append(t.text);
            // The target of a bare redirection is the next token.
            bool redirects = t.text != "|" && t.text != "&&" && t.text.find('&') == std::string::npos;
            if (redirects && i + 1 < tokens.size()) {
                append(redirect_target(tokens[i + 1].token));
                ++i;
            }
            continue;
        }
        std::string_view op = leading_redirection(t.text);
        if (!op.empty() && tokens[i].unquoted_prefix >= op.size() && t.text.size() > op.size()) {
            CommandToken target{t.text.substr(op.size()),
                                t.quoted || tokens[i].unquoted_prefix < t.text.size()};
            append(op);
            append(redirect_target(target));
            continue;
        }
        append(shell_quote(t.text));
    }

    std::string script = "#!/bin/sh\n";
    // Stand-ins for the system commands the command lines name come first.
    script += "PATH=" + shell_quote(program_folder() + "/utl/shims") + "\"${PATH:+:$PATH}\"\n";
    script += "export PATH\n";
    script += line;
    script += '\n';
    return script;
}

} // namespace plat
