/*
 * Checks text conversion, file reading and writing, line splitting and parameter escaping against
 * exact bytes. The file tests write through the library and then look at the raw content or the
 * file mode, so an error shared by writer and reader would still show. They share one scratch
 * folder per process, and a test that needs a fresh file removes the old one first.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string temp_file(const char* name)
{
    // The process id keeps test runs that go on at the same time out of each other's files.
    auto dir = std::filesystem::temp_directory_path() / ("tv_text_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

TEST(Text, Utf16RoundTripKeepsEveryPlane)
{
    const std::string s = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z"; // a é € 😀 z
    std::u16string u = plat::to_utf16(s);
    // The 11 bytes hold five characters: four take one unit each and the emoji takes two, 4 + 2 =
    // 6.
    ASSERT_EQ(u.size(), 6u); // the emoji is a surrogate pair
    EXPECT_EQ(plat::to_utf8(u), s);
}

TEST(Text, MalformedUtf8BecomesReplacementCharacter)
{
    // The literal is split because a hex escape would otherwise take the b as another digit.
    EXPECT_EQ(plat::to_utf16("a\xFF" "b"), u"a\uFFFDb");
    EXPECT_EQ(plat::to_utf16("\xC3"), u"\uFFFD");       // truncated sequence
    EXPECT_EQ(plat::to_utf16("\xC0\xAF"), u"\uFFFD\uFFFD"); // overlong form
}

TEST(Text, FilesRoundTripInEachEncodingWithCrLfKept)
{
    const std::string text = "line one\r\nzwei \xC3\xBC\r\n\r\nlast";
    // For the encodings without a mark the prefix is the text's own first byte, which proves that
    // no mark was written.
    struct Case {
        plat::TextEncoding enc;
        std::string prefix;
    } cases[] = {
        {plat::TextEncoding::Utf16LEBom, "\xFF\xFE"},
        {plat::TextEncoding::Utf16LE, "l"},
        {plat::TextEncoding::Utf8, "l"},
        {plat::TextEncoding::Utf8Bom, "\xEF\xBB\xBF"},
    };
    for (const auto& c : cases) {
        // Each case rewrites the same file, so content left over from a longer encoding would show
        // too.
        std::string path = temp_file("rt.txt");
        ASSERT_TRUE(plat::write_text_file(path, text, c.enc));
        auto bytes = plat::read_file_bytes(path);
        ASSERT_TRUE(bytes);
        EXPECT_EQ(bytes->substr(0, c.prefix.size()), c.prefix);
        plat::TextEncoding got{};
        // Without a mark the reader must be told the encoding.
        auto back = plat::read_text_file(path, c.enc, &got);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, text);
        EXPECT_EQ(got, c.enc);
    }
}

TEST(Text, AppendWritesTheMarkOnlyOnce)
{
    std::string path = temp_file("append.txt");
    // A file left by an earlier run would already have its mark and would add to the size.
    std::remove(path.c_str());
    ASSERT_TRUE(plat::append_text_file(path, "ab\r\n", plat::TextEncoding::Utf16LEBom));
    ASSERT_TRUE(plat::append_text_file(path, "cd\r\n", plat::TextEncoding::Utf16LEBom));
    auto bytes = plat::read_file_bytes(path);
    ASSERT_TRUE(bytes);
    // Two bytes of mark, then 8 characters of 2 bytes each.
    EXPECT_EQ(bytes->size(), 2u + 16u);
    EXPECT_EQ(*plat::read_text_file(path), "ab\r\ncd\r\n");
}

TEST(Text, SplitLinesTable)
{
    // CR LF, a lone LF and a lone CR each count as one break. A break at the very end opens no
    // further line, so "a\r\n" gives one line, while two breaks in a row give an empty one.
    struct Case {
        std::string in;
        std::vector<std::string> out;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\n", {"a"}},
        {"a\r\nb", {"a", "b"}},
        {"a\nb\rc\r\n\r\nd", {"a", "b", "c", "", "d"}},
        {"\r\n", {""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plat::split_lines(c.in), c.out) << c.in;
}

TEST(Text, ActionParamEscapesSurviveTheLine)
{
    // The number is the character's decimal code: 59 for the semicolon, 41 for the closing
    // bracket, 47 for the slash, 13 and 10 for the line end. A slash is escaped only when it
    // follows another, so three in a row keep the first.
    struct Case {
        std::string text, written;
    } cases[] = {
        {"plain ©é", "plain ©é"},
        {"a;b) // ©é", "a\\chr59\\b\\chr41\\ /\\chr47\\ ©é"},
        {"http:///x", "http:/\\chr47\\\\chr47\\x"},
        {"one\r\ntwo", "one\\chr13\\\\chr10\\two"},
    };
    for (const auto& c : cases) {
        const std::string w = plat::escape_action_param(c.text);
        EXPECT_EQ(w, c.written) << c.text;
        EXPECT_EQ(w.find_first_of(";)\r\n"), std::string::npos) << c.text;
        EXPECT_EQ(w.find("//"), std::string::npos) << c.text;
        EXPECT_EQ(plat::unescape_action_param(w), c.text) << c.text;
    }
    // Other codes and unfinished escapes stay as written.
    for (const char* kept : {"\\chr60\\", "\\chr59", "\\chr\\x", "\\chr5\\"})
        EXPECT_EQ(plat::unescape_action_param(kept), kept);
}

TEST(Text, MissingFileReadsAsNothing)
{
    EXPECT_FALSE(plat::read_text_file("/nonexistent/folder/x.txt"));
    EXPECT_FALSE(plat::write_text_file("/nonexistent/folder/x.txt", "x", plat::TextEncoding::Utf8));
}

} // namespace

namespace {

TEST(Text, RewriteReplacesWholeAndKeepsTheMode)
{
    std::string path = temp_file("mode.cfg");
    // Longer than the second text, so a rewrite that did not shorten the file would leave a tail.
    ASSERT_TRUE(plat::write_file_bytes(path, "first version, longer"));
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(plat::write_file_bytes(path, "second"));
    EXPECT_EQ(*plat::read_file_bytes(path), "second");
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // No temporary sibling is left behind.
    auto dir = std::filesystem::path(path).parent_path();
    for (const auto& e : std::filesystem::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find(".mode.cfg."), std::string::npos) << e.path();
}

TEST(Text, OwnerOnlyFilesAreNeverReadableByOthers)
{
    std::string path = temp_file("secret.cfg");
    // A rewrite may keep an existing file's mode, so the file has to be created anew here.
    std::remove(path.c_str());
    ASSERT_TRUE(plat::write_file_bytes(path, "pw=1", plat::FileAccess::OwnerOnly));
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(Text, FailedWriteKeepsTheOldContent)
{
    std::string path = temp_file("keep.cfg");
    // This is a regular file, so a path below it cannot be created.
    ASSERT_TRUE(plat::write_file_bytes(path, "old"));
    // A folder standing where the temporary sibling's folder should be makes the write fail.
    EXPECT_FALSE(plat::write_file_bytes(path + "/sub", "new"));
    EXPECT_EQ(*plat::read_file_bytes(path), "old");
}

} // namespace
