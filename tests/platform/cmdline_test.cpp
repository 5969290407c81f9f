/*
 * Checks how a command line is split into arguments, how arguments are joined into a line, and how
 * a line becomes a /bin/sh script. Tables fix the quoting rules, and random arguments sent through
 * join and split show that the two undo each other. The batch tests read the generated script as
 * text without running it.
 */
#include "platform/cmdline.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

namespace {

using Args = std::vector<std::string>;

TEST(CommandLine, SplitsByTheWindowsRules)
{
    // Backslashes are special only in front of a quote: each pair gives one, and an odd one left
    // over makes the quote literal. Three and a quote thus give one backslash and a quote, while
    // those in a\\b both stay.
    struct Case {
        const char* line;
        Args args;
    } cases[] = {
        {R"("abc" d e)", {"abc", "d", "e"}},
        {R"(a\\b d"e f"g h)", {R"(a\\b)", "de fg", "h"}},
        {R"(a\\\"b c d)", {R"(a\"b)", "c", "d"}},
        {R"(a\\\\"b c" d e)", {R"(a\\b c)", "d", "e"}},
        {R"(a"b"" c d)", {R"(ab" c d)"}},          // "" inside quotes is one quote
        {R"("a\" b)", {R"(a" b)"}},                  // \" does not close the quotes
        {"  lead\ttab  ", {"lead", "tab"}},
        {R"(x "" y)", {"x", "", "y"}},
        {"line\nbreak", {"line\nbreak"}},            // only blanks and tabs separate
        {"", {}},
        {"   ", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plat::split_command_line(c.line), c.args) << c.line;
}

TEST(CommandLine, TokensKnowWhetherTheyWereQuoted)
{
    auto t = plat::split_command_tokens(R"(a "b" c"d" >)");
    ASSERT_EQ(t.size(), 4u);
    EXPECT_FALSE(t[0].quoted);
    EXPECT_TRUE(t[1].quoted);
    EXPECT_TRUE(t[2].quoted);
    EXPECT_EQ(t[2].text, "cd");
    EXPECT_FALSE(t[3].quoted);
}

// Random strings over the characters that matter to the rules, in groups, so
// runs of backslashes meet quotes, blanks and the ends of arguments.
TEST(CommandLine, QuotingRoundTripsRandomByteStrings)
{
    // Backslashes and quotes are repeated to make them more frequent. The two-byte UTF-8 character
    // is drawn byte by byte, so broken sequences occur too.
    const std::string alphabet = std::string("\\\\\\\"\" \t'a$\n;&|>`") + "\xC3\xA9" + '\x01';
    // The fixed seed makes a failure repeatable.
    std::mt19937 rng(12345);
    for (int round = 0; round < 5000; ++round) {
        Args argv(1 + rng() % 4);
        for (auto& a : argv) {
            // Length 0 is included, so empty arguments must survive as well.
            const std::size_t len = rng() % 10;
            for (std::size_t i = 0; i < len; ++i)
                a += alphabet[rng() % alphabet.size()];
        }
        const std::string line = plat::join_command_line(argv);
        ASSERT_EQ(plat::split_command_line(line), argv) << line;
    }
}

TEST(CommandLine, ShellQuoteKeepsSingleQuotes)
{
    EXPECT_EQ(plat::shell_quote("it's"), R"('it'\''s')");
    EXPECT_EQ(plat::shell_quote(""), "''");
}

std::string last_line(const std::string& script)
{
    std::string s = script;
    if (!s.empty() && s.back() == '\n')
        s.pop_back();
    // For a single line rfind gives npos, and adding 1 wraps to 0, which returns the whole string.
    return s.substr(s.rfind('\n') + 1);
}

TEST(CommandLine, BatchScriptQuotesArgumentsAndKeepsOperators)
{
    // An operator counts only when unquoted: ">" in quotes becomes a plain argument, a bare >
    // stays a redirection, and nul becomes /dev/null.
    struct Case {
        const char* line;
        const char* expected;
    } cases[] = {
        {R"("/p/my prog" "a b" > "out.txt")", "'/p/my prog' 'a b' > 'out.txt'"},
        {R"(prog ">" "|" "2>&1" "$x" "it's")", R"('prog' '>' '|' '2>&1' '$x' 'it'\''s')"},
        {R"(prog >"o u.txt" 2>nul)", "'prog' > 'o u.txt' 2> /dev/null"},
        {R"(prog >>log 2>&1)", "'prog' >> 'log' 2>&1"},
        {R"(a | b && c < "in")", "'a' | 'b' && 'c' < 'in'"},
        {R"(prog ">quoted" 100%)", "'prog' '>quoted' '100%'"},  // no "%" doubling
    };
    for (const auto& c : cases)
        EXPECT_EQ(last_line(plat::batch_script_text(c.line)), c.expected) << c.line;
}

TEST(CommandLine, BatchScriptPutsTheShimsFirstOnPath)
{
    ::setenv("TERVALON_PROGRAM_DIR", "/opt/it's here", 1);
    const std::string script = plat::batch_script_text("prog");
    ::unsetenv("TERVALON_PROGRAM_DIR");
    EXPECT_EQ(script.rfind("#!/bin/sh\n", 0), 0u);
    // The ${PATH:+...} form adds the colon only if PATH is not empty, as an empty entry would mean
    // the current folder.
    EXPECT_NE(script.find(R"(PATH='/opt/it'\''s here/utl/shims'"${PATH:+:$PATH}")"), std::string::npos);
    EXPECT_EQ(script.find("set -e"), std::string::npos);
}

} // namespace
