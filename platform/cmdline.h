#pragma once
/// Command lines as the system builds them: one text, every path in double
/// quotes, split into argv by the Windows rules and started without a shell.
#include <string>
#include <string_view>
#include <vector>

namespace plat {

/// One token of a split command line.
struct CommandToken {
    std::string text;
    bool quoted = false;  ///< some part of the token stood inside double quotes
};

/// Splits by the Windows argument rules (CommandLineToArgvW): blanks and tabs
/// separate; double quotes group; 2n backslashes before a quote give n and the
/// quote toggles, 2n+1 give n and a literal quote; "" inside quotes is a literal
/// quote; other backslashes are literal. The program name follows the same rules.
std::vector<CommandToken> split_command_tokens(std::string_view command_line);
std::vector<std::string> split_command_line(std::string_view command_line);

/// Quotes one argument so that split_command_line gives it back exactly, for
/// every byte string (blanks, quotes, backslashes, "$", newlines, non-ASCII).
/// Always wraps in double quotes, as the system writes paths.
std::string quote_argument(std::string_view arg);
/// quote_argument of each, joined by single blanks.
std::string join_command_line(const std::vector<std::string>& argv);

/// POSIX sh single-quoting: 'it'\''s'.
std::string shell_quote(std::string_view arg);

/// The /bin/sh script that stands for a one-line batch file: the command line is
/// split as above, every token single-quoted, except unquoted redirection and pipe
/// tokens (">", ">>", "<", "1>", "1>>", "2>", "2>>", "2>&1", "1>&2", "|", "&&"),
/// which stay operators; a token whose unquoted start is a redirection (">out",
/// '2>"my log"') is split into the operator and its quoted target. A bare
/// redirection target "nul" is /dev/null. "%" is not doubled. The script puts
/// utl/shims (the stand-ins for system commands such as "find.exe") first on PATH;
/// its exit code is the command's.
std::string batch_script_text(std::string_view command_line);

} // namespace plat
