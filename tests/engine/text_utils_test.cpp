/*
 * Pins down the text helpers' results on ordinary and edge-case input: decimal parsing, substring
 * counting, base64 and strict integers. Each test stands alone, and those that need files work in
 * their own scratch folder.
 */
#include "engine/core/declare.h"

#include "engine_test_util.h"

namespace {

TEST(TextUtils, NumbersWithEitherSeparator)
{
    struct Case {
        const char* text;
        char sep;
        bool ok;
        // Compared for rejected text too, so a failed parse must also return 0.
        float value;
    } cases[] = {
        {"1.5", '.', true, 1.5f},   {"1,5", '.', true, 1.5f},    {"1.5", ',', true, 1.5f},
        {"1,5", ',', true, 1.5f},   {"1.234,5", '.', false, 0},   {" -2.25 ", '.', true, -2.25f},
        {"abc", '.', false, 0},     {"", '.', false, 0},          {"12", '.', true, 12.0f},
        {"1e3", '.', true, 1000.0f}, {"+-1", '.', false, 0},       {"1.2.3", ',', false, 0},
    };
    for (const auto& c : cases) {
        // Starts as the opposite of the expected flag, so a parser that leaves it unset fails the
        // check.
        bool ok = !c.ok;
        EXPECT_EQ(tv::parse_float_flagged_sep(c.text, c.sep, ok), c.value) << c.text << " sep " << c.sep;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
    // More than seven significant digits: rounded to 32-bit float precision.
    EXPECT_EQ(tv::parse_float_any_separator("123456789.123"), 123456789.123f);
    EXPECT_EQ(tv::parse_float_any_separator("1,5"), 1.5f);
}

TEST(TextUtils, Counting)
{
    // Matches don't overlap: "aaaa" holds "aa" at 0 and 2, while "aaa" has only one "a" left after
    // the first match.
    EXPECT_EQ(tv::count_word_in_line("aa", "aaaa"), 2);
    EXPECT_EQ(tv::count_word_in_line("aa", "aaa"), 1);
    EXPECT_EQ(tv::count_word_in_line("", "abc"), 0);
    EXPECT_EQ(tv::count_word_in_line("x", ""), 0);
    EXPECT_EQ(tv::count_substring("aa", "aaa"), 1);
    EXPECT_EQ(tv::count_substring("ab", "xabyabab"), 3);

    tvtest::Scratch s;
    tvtest::write_bytes(s.path("f.ps"), "/Page 1\r\n%%PAGE x /page\n\nPAGE");
    // Case is ignored and matches add up across CRLF, LF and an unterminated last line: 1 + 2 + 0
    // + 1 = 4.
    EXPECT_EQ(tv::count_word_in_file("page", s.path("f.ps")), 4);
    EXPECT_EQ(tv::count_word_in_file("page", s.path("missing")), 0);
}

TEST(TextUtils, Base64)
{
    // Old content shows that the encoder replaces the string instead of appending to it.
    std::string out = "junk";
    tv::base64_encode_bytes("abc", out);
    EXPECT_EQ(out, "YWJj");
    tv::base64_encode_bytes("a", out);
    EXPECT_EQ(out, "YQ==");
    tv::base64_encode_bytes("ab", out);
    EXPECT_EQ(out, "YWI=");
    tv::base64_encode_bytes("", out);
    EXPECT_EQ(out, "");
    EXPECT_EQ(tv::base64_char(0), 'A');
    EXPECT_EQ(tv::base64_char(63), '/');

    // Every byte value survives the way out and back.
    std::string all;
    // 256 bytes are 85 triples and one byte over, so padding is covered too.
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(i);
    tv::base64_encode_bytes(all, out);
    tvtest::Scratch s;
    tv::base64_to_file(out, s.path("bytes.bin"));
    EXPECT_EQ(plat::read_file_bytes(s.path("bytes.bin")).value(), all);
    // The parent folder doesn't exist, and that must raise an error.
    EXPECT_THROW(tv::base64_to_file("YQ==", s.path("no/dir/x")), tv::EInOutError);
}

TEST(TextUtils, StrictIntegers)
{
    int v = 0;
    EXPECT_TRUE(tv::str_to_int_strict("  -12", v));
    EXPECT_EQ(v, -12);
    EXPECT_TRUE(tv::str_to_int_strict("+7", v));
    EXPECT_EQ(v, 7);
    // Leading blanks pass but trailing ones don't; 99999999999 exceeds a 32-bit int.
    for (const char* bad : {"", " ", "12 ", "1x", "x", "-", "99999999999", "0x10"})
        EXPECT_FALSE(tv::str_to_int_strict(bad, v)) << bad;
}

} // namespace
