#include "engine/core/run_log.h"

#include "engine_test_util.h"

namespace {

using tv::TRunLog;

TEST(RunLogKey, PadsToTwentyAndNeverCuts)
{
    EXPECT_EQ(tv::log_key(12, 3, 1), "12*3*1              ");
    EXPECT_EQ(tv::log_key(1, 1, 1).size(), 20u);
    // Three seven-digit numbers make 23 characters: written whole.
    EXPECT_EQ(tv::log_key(1234567, 2345678, 3456789), "1234567*2345678*3456789");
    EXPECT_EQ(tv::log_key(123456, 123456, 123456), "123456*123456*123456"); // exactly 20
}

struct IndexedCase {
    const char* what;
    std::string text;
    std::string lines;
};

TEST(RunLogWriter, IndexedLines)
{
    const std::string k = "*12*3*1              ";
    const IndexedCase cases[] = {
        {"marker becomes _done", "a\r\nb\r\n*converted*\r\n", k + "a#b#\r\n" + k + "_done\r\n"},
        {"failure marker", "x\r\n*not_converted*\r\n", k + "x#\r\n" + k + "_fail\r\n"},
        {"no marker: one line", "   Reading file...Done\r\n", k + "   Reading file...Done#\r\n"},
        // A lone CR or LF would still end the line for a reader.
        {"lone CR and LF are shown as ?", "a\rb\nc\r\n", k + "a?b?c#\r\n"},
        {"other control characters too", "t\tab\x7F\xC2\x85\r\n", k + "t?ab??#\r\n"},
        {"both markers: done first, then fail",
         "p\r\n*converted*\r\n*not_converted*\r\n",
         k + "p#*not_converted*#\r\n" + k + "_done\r\n" + k + "p#*converted*#\r\n" + k + "_fail\r\n"},
        {"text without line break", "abc", k + "abc\r\n"},
        // Only a marker line of its own ends the report, not the same text
        // inside a file name.
        {"marker text inside a name", "\r\n File (1 of 1): /in/x*converted*.png\r\n   Reading file...Done\r\n",
         k + "# File (1 of 1): /in/x*converted*.png#   Reading file...Done#\r\n"},
        {"name with both marker texts, then the real marker",
         "/in/*not_converted*#*converted*#.png\r\n*converted*\r\n",
         k + "/in/*not_converted*#*converted*#.png#\r\n" + k + "_done\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tv::indexed_lines(c.text, 12, 3, 1), c.lines) << c.what;
}

TEST(RunLogWriter, OutsideTextShowsEachControlCharacterAsQuestionMark)
{
    const std::pair<std::string, std::string> cases[] = {
        {"/in/a\nb.png", "/in/a?b.png"},
        {"/in/c\r\n*_total_done", "/in/c??*_total_done"},
        {"\x01\x1F\x7F", "???"},
        {"nel\xC2\x85 c1\xC2\x9F", "nel? c1?"},
        // Printable text of any script stays, the no-break space too.
        {"/in/\xC3\xA4 b\xC2\xA0" "c *2*2*1 _fail.png", "/in/\xC3\xA4 b\xC2\xA0" "c *2*2*1 _fail.png"},
        {"", ""},
    };
    for (const auto& [in, shown] : cases)
        EXPECT_EQ(tv::shown_in_log(in), shown) << in;
}

TEST(RunLogWriter, FileIsUtf16WithoutBomAppendedAndFlushed)
{
    tvtest::Scratch s;
    const std::string path = s.path("run.log");
    tvtest::write_utf16(path, "old line\r\n", false);
    {
        TRunLog log;
        ASSERT_TRUE(log.open(path));
        auto plain = log.plain_writer();
        auto indexed = log.indexed_writer();
        plain("Starting...\r\n");
        // One report forwarded in two parts: two lines with one key, only the
        // part with the marker followed by "_done".
        indexed("\r\n File (1 of 1): /in/ä b.jpg\r\n", 1, 1, 1);
        // Every call is flushed: a reader sees it while the log is open.
        EXPECT_NE(tvtest::read_utf16(path).find("ä b.jpg"), std::string::npos);
        indexed("   Converting to JPG...Done\r\n*converted*\r\n", 1, 1, 1);
        log.write_total_done();
    }
    const std::string k = "*1*1*1               "; // key padded to 20
    EXPECT_EQ(tvtest::read_utf16(path), "old line\r\nStarting...\r\n" + k + "# File (1 of 1): /in/ä b.jpg#\r\n" + k +
                                            "   Converting to JPG...Done#\r\n" + k + "_done\r\n*_total_done\r\n");
    const auto bytes = plat::read_file_bytes(path).value();
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), std::string("o\0", 2)); // no byte-order mark was added
}

TEST(RunLogWriter, MissingFolderCannotBeOpened)
{
    tvtest::Scratch s;
    TRunLog log;
    std::string why;
    EXPECT_FALSE(log.open(s.path("no/such/folder/run.log"), &why));
    EXPECT_FALSE(why.empty());
    log.write_plain("ignored"); // a closed log swallows writes
}

} // namespace
