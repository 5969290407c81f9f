/*
 * Checks the INI store: parsing text into sections and keys, typed reads with defaults, writing,
 * and saving to a file. Most tests load text with set_text and read it back by key, while one goes
 * through a real file to check its encoding. The last test guards the rule that no stored name or
 * value may contain a line break, since it would be read back as further lines.
 */
#include "platform/ini.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace {

TEST(Ini, SectionsAndKeysAreCaseInsensitive)
{
    plat::IniFile ini;
    ini.set_text("[Main]\r\nDest_Ext=PNG\r\n[other]\r\nx=1\r\n");
    EXPECT_EQ(ini.read_string("MAIN", "dest_ext", "?"), "PNG");
    // Written with other spellings than the loaded ones, this must change the existing key and not
    // add a second one.
    ini.write_string("main", "DEST_EXT", "JPG");
    EXPECT_EQ(ini.read_section("Main"), std::vector<std::string>{"Dest_Ext"}); // first spelling kept
    EXPECT_EQ(ini.read_string("Main", "Dest_Ext", "?"), "JPG");
    EXPECT_EQ(ini.read_sections(), (std::vector<std::string>{"Main", "other"}));
}

TEST(Ini, IntegerForms)
{
    plat::IniFile ini;
    // Covers decimal, both hexadecimal prefixes, a sign, trailing letters, an empty value and
    // blanks. 0xFFFFFFFF does not fit a signed 32-bit integer, so it is taken as a bit pattern and
    // reads as -1.
    ini.set_text("[S]\na=42\nb=0x1F\nc=$ff\nd=-7\ne=12abc\nf=\ng= 5 \nh=0xFFFFFFFF\n");
    EXPECT_EQ(ini.read_integer("S", "a", 0), 42);
    EXPECT_EQ(ini.read_integer("S", "b", 0), 31);
    EXPECT_EQ(ini.read_integer("S", "c", 0), 255);
    EXPECT_EQ(ini.read_integer("S", "d", 0), -7);
    EXPECT_EQ(ini.read_integer("S", "e", 9), 9);   // not a number: the default
    EXPECT_EQ(ini.read_integer("S", "f", 9), 9);
    EXPECT_EQ(ini.read_integer("S", "g", 0), 5);   // values are trimmed
    EXPECT_EQ(ini.read_integer("S", "h", 0), -1);  // 32-bit pattern
    EXPECT_EQ(ini.read_integer("S", "missing", 3), 3);
    EXPECT_EQ(ini.read_integer("Nope", "a", 4), 4);
}

TEST(Ini, BooleansAndReals)
{
    plat::IniFile ini;
    // A real number may use a point or a comma, so "2,25" reads as 2.25. For a boolean, any number
    // other than 0 is true, as the 2 shows.
    ini.set_text("[S]\nt=1\nf=0\nn=2\nx=yes\nr1=1.5\nr2=2,25\nr3=abc\n");
    EXPECT_TRUE(ini.read_bool("S", "t", false));
    EXPECT_FALSE(ini.read_bool("S", "f", true));
    EXPECT_TRUE(ini.read_bool("S", "n", false));
    // Read with both defaults, because a single read could not tell the default from a parsed
    // value.
    EXPECT_TRUE(ini.read_bool("S", "x", true));   // not a number: default
    EXPECT_FALSE(ini.read_bool("S", "x", false));
    EXPECT_DOUBLE_EQ(ini.read_float("S", "r1", 0), 1.5);
    EXPECT_DOUBLE_EQ(ini.read_float("S", "r2", 0), 2.25);
    EXPECT_DOUBLE_EQ(ini.read_float("S", "r3", 7.5), 7.5);
    ini.write_bool("S", "w", true);
    ini.write_float("S", "wf", 0.1);
    EXPECT_EQ(ini.read_string("S", "w", ""), "1");
    EXPECT_EQ(ini.read_string("S", "wf", ""), "0.1");
}

TEST(Ini, SavedAsUtf16WithMarkAndReadBack)
{
    // The process id keeps test runs going on at the same time out of each other's folder.
    auto dir = std::filesystem::temp_directory_path() / ("tv_ini_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::string path = (dir / "job.cfg").string();
    {
        plat::IniFile ini(path);
        ini.write_string("Main", "Source_folder", "/home/u/Bilder \xC3\xA4");
        ini.write_integer("Main", "Count", 12);
        ASSERT_TRUE(ini.update_file());
    }
    auto bytes = plat::read_file_bytes(path);
    ASSERT_TRUE(bytes);
    // FF FE is the byte order mark of little-endian UTF-16.
    EXPECT_EQ(bytes->substr(0, 2), "\xFF\xFE");
    // A second object reads the file from disk, so the values cannot come from the memory of the
    // one that wrote them.
    plat::IniFile back(path);
    EXPECT_EQ(back.read_string("main", "source_folder", ""), "/home/u/Bilder \xC3\xA4");
    EXPECT_EQ(back.read_integer("Main", "Count", 0), 12);
    std::filesystem::remove_all(dir);
}

TEST(Ini, CommentsBlankLinesAndStrayValuesAreIgnored)
{
    plat::IniFile ini;
    // Only the first "=" separates key and value, so k holds "v=w". A key ahead of any section
    // header belongs nowhere and is dropped.
    ini.set_text("orphan=1\n; comment\n\n[A]\nk=v=w\n  spaced key  =  x  \n");
    EXPECT_FALSE(ini.value_exists("", "orphan"));
    EXPECT_EQ(ini.read_string("A", "k", ""), "v=w");
    EXPECT_EQ(ini.read_string("A", "spaced key", ""), "x");
    ini.delete_key("A", "K");
    EXPECT_FALSE(ini.value_exists("A", "k"));
    ini.erase_section("a");
    EXPECT_FALSE(ini.section_exists("A"));
}

TEST(Ini, RepeatedHeaderIsDroppedAndLinesWithoutEqualsAreNoKeys)
{
    plat::IniFile ini;
    ini.set_text("[A]\nk=1\nloose line\n[B]\nx=2\n[a]\nk=3\nj=4\n");
    // The second [a] is the same section in another case. It is left out with its keys and not
    // merged, so k stays 1 and j does not exist.
    EXPECT_EQ(ini.read_integer("A", "k", 0), 1);
    EXPECT_FALSE(ini.value_exists("A", "j"));
    EXPECT_FALSE(ini.value_exists("A", "loose line"));
    // The loose line is kept in the text although it is no key, and each section is written with
    // CR LF and a blank line after it.
    EXPECT_EQ(ini.text(), "[A]\r\nk=1\r\nloose line\r\n\r\n[B]\r\nx=2\r\n\r\n");
}

TEST(Ini, LineBreaksAreRefusedAndChangeNothing)
{
    // A folder name holding a line break would come back as a key of its
    // own: the deletion of the sources switched on by a name.
    const std::string before = "[Main]\r\nSource_folder=/in\r\n\r\n";
    const struct {
        const char* what;
        std::string section, key, value;
    } cases[] = {
        {"LF in a value", "Main", "Source_folder", "x\nDelete_files=1"},
        {"CR in a value", "Main", "Source_folder", "x\rDelete_files=1"},
        {"CR LF in a value", "Save", "Mask", "a\r\n[Save]\r\nDelete_after_conversion=1"},
        {"LF in a key", "Main", "Key\nDelete_files", "1"},
        {"LF in a section", "Main]\n[Save", "Delete_after_conversion", "1"},
    };
    for (const auto& c : cases) {
        plat::IniFile ini;
        ini.set_text(before);
        // The three parts are joined because a line break in any one of them is enough for a
        // refusal.
        EXPECT_FALSE(plat::ini_text_allowed(c.section + c.key + c.value)) << c.what;
        EXPECT_THROW(ini.write_string(c.section, c.key, c.value), plat::IniValueError) << c.what;
        // A refused write must leave the text exactly as it was, without even an empty new section
        // such as [Save].
        EXPECT_EQ(ini.text(), before) << c.what;
    }
    plat::IniFile ini;
    try {
        ini.write_string("Places", "Folder1", "a\nb");
        ADD_FAILURE() << "no refusal";
    } catch (const plat::IniValueError& e) {
        // The message names the section and key but leaves out the value.
        EXPECT_STREQ(e.what(), "A line break cannot be stored in the setting [Places] Folder1");
    }
    // Other control characters and "=" stay values as they are.
    ini.write_string("S", "k", "a\tb=c");
    EXPECT_EQ(ini.read_string("S", "k", ""), "a\tb=c");
}

} // namespace
