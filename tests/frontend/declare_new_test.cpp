// The front end's shared helpers: known answers for the text and action-line
// helpers, the temporary names, the clean-up of the temporary folder and the
// folder utilities, and the two writers of the file-manager menu lists.
#include "frontend_env.h"

#include "frontend/main/declare_new.h"
#include "platform/paths.h"
#include "platform/sysinfo.h"

#include <QApplication>
#include <QFontDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace frontend;

namespace {

// The text "null" is the answer for a line that yields no command: a comment, empty brackets, a
// missing name or a missing closing bracket. It is an ordinary string, so the table compares it
// like a name. "a(b)c)" still gives "a" here, although command_params refuses the same line in the
// next test.
TEST(ActionLines, CommandName)
{
    const std::pair<const char*, const char*> cases[] = {
        {"  //resize(1;2)", "null"}, // a comment after blanks
        {"#", "#"},                  // one "#" is no comment
        {"# note", "null"},
        {"resize()", "null"},        // empty brackets
        {"invert", "invert"},        // a bare name
        {"a)", ""},                  // one letter and ")"
        {"resize(10;20)", "resize"},
        {" rotate(90) ", "rotate"},
        {"(1;2)", "null"},           // no name
        {"a(b)c)", "a"},             // a ")" before the last character
        {")", "null"},
        {"", "null"},
        {"crop(1", "null"},
    };
    for (const auto& [line, name] : cases)
        EXPECT_EQ(command_name(line), name) << '"' << line << '"';
}

// Parameters are stored from index 1, and a refused line is recognised by a count of -1 with the
// previous name left in the record. A refusal is therefore different from a bare name, which is
// accepted with a count of 0.
TEST(ActionLines, CommandParams)
{
    struct Case {
        const char* line;
        const char* name;
        int count;
        std::vector<std::string> params;
    };
    // Two lines around the record's limit: "x(1;2;...;20)" fills it exactly, and the second one
    // has one parameter too many.
    std::string twenty = "x(", twenty_one;
    for (int i = 1; i <= 20; ++i)
        twenty += std::to_string(i) + (i < 20 ? ";" : ")");
    // Cuts the closing bracket off and appends ";21)", so the two lines differ only in the extra
    // parameter.
    twenty_one = twenty.substr(0, twenty.size() - 1) + ";21)";
    // An empty parameter between separators counts, but a last one before the bracket does not:
    // "x(1;;3)" has three and "x(1;2;)" has two. Rows with an empty list check the name and count
    // only.
    const Case cases[] = {
        {"resize(10;20)", "resize", 2, {"10", "20"}},
        {"text_watermark(a\\chr59\\b)", "text_watermark", 1, {"a\\chr59\\b"}}, // no escape
        {"x(1;;3)", "x", 3, {"1", "", "3"}},
        {"x(1;2;)", "x", 2, {"1", "2"}},
        {"x(;)", "x", 1, {""}},
        {"  bare  ", "bare", 0, {}},
        {"(1)", "old", -1, {}},
        {"a(b)c)", "old", -1, {}},
        {"x()", "old", -1, {}},
        {"", "old", -1, {}},
        {twenty.c_str(), "x", 20, {}},
        {twenty_one.c_str(), "old", -1, {}}, // more than the record holds
    };
    for (const Case& c : cases) {
        Script_com com;
        // A name set beforehand shows whether a refused line left the record alone; an accepted
        // line must replace it.
        com.name = "old";
        command_params(c.line, com);
        EXPECT_EQ(com.name, c.name) << c.line;
        EXPECT_EQ(com.count, c.count) << c.line;
        // The expected list starts at 0 and the record at 1, hence the shift by one.
        for (std::size_t i = 0; i < c.params.size(); ++i)
            EXPECT_EQ(com.params[i + 1], c.params[i]) << c.line << " #" << i + 1;
    }
    // The table checks only the count of the twenty-parameter line, so this confirms that the last
    // value really lands in the last place, index 20.
    Script_com com;
    command_params(twenty, com);
    EXPECT_EQ(com.params[20], "20");
}

// Names are matched without regard to case, and variants such as "change_to_8" and "Change_To24"
// share one caption. A name with no match comes back unchanged, capitals included, and "change_t"
// shows that a mere beginning of a known name is not enough.
TEST(ActionLines, ActionCaption)
{
    const std::pair<const char*, const char*> cases[] = {
        {"RESIZE2", "Resize"},           {"change_to_8", "Color Depth"}, {"Change_To24", "Color Depth"},
        {"MyAction", "MyAction"},         {"hls", "Hue/Saturation"},      {"unsharp_mask", "Sharpen"},
        {"watermark4", "Image Watermark"}, {"bc", "Brightness/Contrast"}, {"convert_to_black_white", "Black & White"},
        {"change_t", "change_t"},
    };
    for (const auto& [name, caption] : cases)
        EXPECT_EQ(action_caption(name), caption) << name;
}

TEST(TextHelpers, KnownAnswers)
{
    // Each letter is followed by a character that must vanish. Commas, full stops, inner blanks
    // and the two-byte letter survive, while blanks at both ends are trimmed.
    EXPECT_EQ(strip_name_chars("  a\\b/c+d~e;f<g>h*i|j$k!l`m#n(o)p[q]r{s}t:u?v'w\"x, y.z \xC3\xA4  "),
              "abcdefghijklmnopqrstuvwx, y.z \xC3\xA4");
    EXPECT_EQ(strip_name_chars("   "), "");

    // The three dots count towards the limit: 10 leaves 7 characters, split into 3 from the front
    // and 4 from the end.
    EXPECT_EQ(shorten_text("abcdefghijklmnopqrst", 10), "abc...qrst");
    // A text exactly as long as the limit is returned whole.
    EXPECT_EQ(shorten_text("abcdefghij", 10), "abcdefghij");
    // At least one character stays in front of the dots, so a limit of 3 gives a result of 4
    // characters.
    EXPECT_EQ(shorten_text("abcdefghij", 3), "a...");
    EXPECT_EQ(shorten_text("abcdefghij", 4), "a...");  // k would be 0: one character first
    // The literal is split because "d", "e" and "f" are hex digits and would otherwise be read as
    // part of the escape before them. The limit of 7 leaves 4 characters, two from each end.
    EXPECT_EQ(shorten_text("\xC3\xA4\xC3\xB6\xC3\xBC" "defghij", 7), "\xC3\xA4\xC3\xB6...ij"); // counts characters

    struct Rgb {
        const char* text;
        int r, g, b;
    };
    // Numbers are clamped to 0..255 and unreadable ones become 0. The prefix must be in lower
    // case, and a single number such as in "rgb(7)" ends up in blue.
    const Rgb rgb[] = {
        {"rgb(300,-5,x)", 255, 0, 0}, {"rgb(1, 2, 3)", 1, 2, 3}, {"RGB(1,2,3)", 0, 0, 0},
        {"rgb(7)", 0, 0, 7},          {"rgb(,5,6)", 0, 0, 0},     {"rgb(", 0, 0, 0},
        {"rgb(9,8)", 9, 0, 8}, // no second comma: green is skipped
    };
    for (const Rgb& c : rgb) {
        // Starting from 1 proves that a 0 in the result was written by the call and not simply
        // left over.
        std::uint8_t r = 1, g = 1, b = 1;
        parse_rgb(c.text, r, g, b);
        EXPECT_EQ(std::vector<int>({r, g, b}), std::vector<int>({c.r, c.g, c.b})) << c.text;
    }

    // Every character here becomes four hex digits of its UTF-16 code: "a" is 0x0061 and gives
    // "6100".
    EXPECT_EQ(hex_of_bytes("abc"), "610062006300");
    EXPECT_EQ(hex_of_bytes("\xC3\xA9\xE2\x82\xAC"), "E900AC20"); // é and the euro sign, low byte first
    EXPECT_EQ(hex_of_bytes(""), "");

    EXPECT_EQ(str_to_int_or_zero("-12"), -12);
    // One stray character makes the whole text invalid; the leading 12 is not used.
    EXPECT_EQ(str_to_int_or_zero("12x"), 0);
    EXPECT_EQ(str_to_int_or_zero(""), 0);
    EXPECT_EQ(zero_pad(7, 5), "00007");
    // The width is a minimum, so a longer number keeps its digits.
    EXPECT_EQ(zero_pad(123456, 5), "123456");
}

TEST(TextHelpers, SizeText)
{
    // Units step by 1024 and show one decimal, while counts below 1024 stay whole bytes: 1536 /
    // 1024 gives "1.5 KB". The LL suffix is needed because 3 shifted by 30 does not fit a 32-bit
    // int.
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0 Bytes"},
        {1023, "1023 Bytes"},
        {1536, "1.5 KB"},
        {1024 * 1024 * 3 / 2, "1.5 MB"},
        {3LL << 30, "3.0 GB"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(size_text_of(bytes), text) << bytes;
    // The process id keeps test runs that happen at the same time from using the same file.
    const std::string file = (fs::temp_directory_path() / ("tv_size_" + std::to_string(::getpid()))).string();
    // The unnamed stream is closed at the end of this statement, so the full 1536 bytes are
    // written before the size is asked for.
    std::ofstream(file) << std::string(1536, 'x');
    EXPECT_EQ(size_text(file), "1.5 KB");
    EXPECT_EQ(file_size(file), 1536);
    fs::remove(file);
    // A missing file gives an empty text rather than "0 Bytes", whereas file_size answers with a
    // plain 0.
    EXPECT_EQ(size_text(file), "");
    EXPECT_EQ(file_size(file), 0);
}

TEST(Fonts, ListAndDialog)
{
    QStringList fonts;
    list_fonts(fonts);
    // Stops here on an empty list, because front() and back() below need at least one entry.
    ASSERT_FALSE(fonts.isEmpty());
    // Compares neighbours only, so it finds a name listed twice in a row, also when the two differ
    // just in case.
    for (qsizetype i = 1; i < fonts.size(); ++i)
        EXPECT_NE(fonts[i].compare(fonts[i - 1], Qt::CaseInsensitive), 0) << fonts[i].toStdString();

    // The dialog starts from the caller's font and writes back only when confirmed.
    for (bool confirm : {true, false}) {
        QFont font(fonts.front(), 11);
        QFont seen;
        // The timer has to be set before choose_font, which blocks while its dialog is open. The
        // callback then runs inside the dialog's own event loop, and the captured locals are still
        // alive.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFontDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(dialog);
            seen = dialog->currentFont();
            // With a single installed font the families are equal, but the sizes 15 and 11 still
            // tell a confirmed choice from a cancelled one.
            dialog->setCurrentFont(QFont(fonts.back(), 15));
            confirm ? dialog->accept() : dialog->reject();
        });
        EXPECT_EQ(choose_font(font, nullptr), confirm);
        EXPECT_EQ(seen.family(), fonts.front());
        EXPECT_EQ(font.family(), confirm ? fonts.back() : fonts.front());
        EXPECT_EQ(font.pointSize(), confirm ? 15 : 11);
    }
}

class Helpers : public FrontEnv {
protected:
    // Dates an entry (a link itself, not its target) `age_s` seconds back.
    static void age(const fs::path& p, long age_s)
    {
        timespec t[2];
        clock_gettime(CLOCK_REALTIME, &t[0]);
        t[0].tv_sec -= age_s;
        t[1] = t[0];
        // The array holds the access time first and the modification time second; both get the
        // same value.
        ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), t, AT_SYMLINK_NOFOLLOW), 0) << p;
    }
    static void touch(const fs::path& p) { std::ofstream(p) << "x"; }
};

TEST_F(Helpers, PathsAndNames)
{
    for (const std::string* folder : {&temp_dir, &wfolders_folder, &cmenu_folder, &user_wfolders_folder})
        EXPECT_TRUE(plat::directory_exists(*folder)) << *folder;
    EXPECT_EQ(app_folder, (dir / "program").string() + "/");
    EXPECT_EQ(settings_file, path("config/Tervalon/settings.cfg"));
    // The user name goes into the file name as hex digits, so its own characters never have to be
    // valid in a path.
    EXPECT_EQ(wfolders_file, wfolders_folder + hex_of_bytes(plat::user_name()) + ".ini");

    const std::string a = temp_path(), b = temp_path();
    EXPECT_NE(a, b);
    for (const std::string& name : {a, b}) {
        // A backward search that starts at 0 can match only at the beginning, which makes this a
        // prefix test.
        EXPECT_EQ(name.rfind(temp_dir + "tvp", 0), 0u) << name;
        EXPECT_EQ(plat::extract_file_name(name).find('.'), std::string::npos) << name;
    }
    const std::string n1 = temp_name(), n2 = temp_name();
    EXPECT_NE(n1, n2);
    EXPECT_EQ(n1.rfind("tvp", 0), 0u);
    EXPECT_EQ(n1.find('/'), std::string::npos);
}

TEST_F(Helpers, CleanTempFolderRemovesOnlyOldTvpEntries)
{
    const fs::path temp = temp_dir;
    const fs::path outside = dir / "outside";
    fs::create_directories(outside);
    touch(outside / "keep.txt");
    touch(temp / "tvp_kept.tif");
    touch(temp / "tvp_old.cfg");
    touch(temp / "old_other.cfg");
    fs::create_directories(temp / "tvp_old_folder" / "sub");
    touch(temp / "tvp_old_folder" / "sub" / "page.tif");
    // One link lies inside an old folder and one directly in the temporary folder, so both ways of
    // reaching the outside folder are covered.
    fs::create_directory_symlink(outside, temp / "tvp_old_folder" / "link");
    fs::create_directory_symlink(outside, temp / "tvp_old_link");
    const long day = 24 * 3600;
    // The two ages, 2 days 23 hours and 3 days 1 minute, enclose the limit: the first entry must
    // stay and the second must go.
    age(temp / "tvp_kept.tif", 2 * day + 23 * 3600);
    age(temp / "tvp_old.cfg", 3 * day + 60);
    age(temp / "old_other.cfg", 30 * day);
    // Dated only after its contents exist, since adding an entry renews a folder's modification
    // time. The page inside stays new, so the age of the top entry alone decides.
    age(temp / "tvp_old_folder", 3 * day + 60);
    age(temp / "tvp_old_link", 3 * day + 60);

    clean_temp_folder();
    EXPECT_TRUE(fs::exists(temp / "tvp_kept.tif"));
    EXPECT_FALSE(fs::exists(temp / "tvp_old.cfg"));
    EXPECT_TRUE(fs::exists(temp / "old_other.cfg"));
    // Asking for the link status matters: a plain exists() follows a link and would report a
    // leftover link with a lost target as gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(temp / "tvp_old_folder")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(temp / "tvp_old_link")));
    // Links were removed, never followed.
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));
}

TEST_F(Helpers, FolderUtilities)
{
    EXPECT_FALSE(delete_tree(path("missing")));
    EXPECT_FALSE(clear_folder(path("missing")));

    const fs::path tree = dir / "tree";
    fs::create_directories(tree / "a" / "b");
    touch(tree / "a" / "b" / "x.TIF");
    touch(tree / "one.tif");
    touch(tree / "two.tiff");
    fs::create_directories(tree / "folder.tif");
    fs::create_directory_symlink(dir / "home", tree / "home_link");
    // Only one.tif counts: x.TIF lies deeper, two.tiff has another extension and folder.tif is a
    // directory.
    EXPECT_EQ(count_tif_files(tree.string()), 1);
    EXPECT_TRUE(has_tif_files(tree.string()));
    EXPECT_FALSE(has_tif_files(""));
    EXPECT_FALSE(has_tif_files((tree / "a").string()));

    // The source folder is placed inside the destination under its own name, giving copies/tree.
    ASSERT_TRUE(copy_folder(tree.string(), path("copies")));
    EXPECT_TRUE(fs::exists(dir / "copies" / "tree" / "a" / "b" / "x.TIF"));
    EXPECT_TRUE(fs::is_symlink(dir / "copies" / "tree" / "home_link"));

    EXPECT_TRUE(clear_folder(tree.string()));
    EXPECT_TRUE(fs::is_directory(tree));
    EXPECT_TRUE(fs::is_empty(tree));
    EXPECT_TRUE(fs::is_directory(dir / "home")); // the link's target stays
    EXPECT_TRUE(delete_tree((dir / "copies").string()));
    EXPECT_FALSE(fs::exists(dir / "copies"));

    // The new name reaches the file system as it stands: nothing in it runs.
    fs::create_directories(dir / "Default_menu_settings");
    // Passed through a shell, either substitution in this name would create a file called pwned.
    const std::string odd = "c $(touch pwned) `touch pwned` \"q\" 'a';x";
    ASSERT_TRUE(rename_in_place(path("Default_menu_settings"), odd));
    EXPECT_TRUE(fs::is_directory(dir / odd));
    EXPECT_FALSE(fs::exists(dir / "pwned"));
    // A relative touch would act in the working directory, so that is checked as well as the test
    // folder.
    EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
    // A new name that leads out of the parent folder is refused.
    EXPECT_FALSE(rename_in_place(path(odd), "../elsewhere"));

    // Covers a plain line feed, a carriage return with line feed, and a last line without any
    // ending, which still counts.
    std::ofstream(path("lines.txt")) << "a\nb\r\nc";
    EXPECT_EQ(count_lines(path("lines.txt")), 3);
    EXPECT_EQ(count_lines(path("missing.txt")), 0);
}

TEST_F(Helpers, ContextMenuLists)
{
    const std::string list = cmenu_folder + "context.txt";
    const std::string menu = cmenu_folder + "context.ini";
    // A list left from before must disappear when the menu is switched off, not just stay
    // unwritten.
    std::ofstream(list) << "stale";
    write_context_list(list, menu, false);
    EXPECT_FALSE(fs::exists(list));
    EXPECT_FALSE(fs::exists(menu));

    // A preset with two items, as shipped, installed for this user.
    const std::string preset = path("preset.ini");
    plat::IniFile p;
    p.set_file_name(preset);
    p.write_integer("Main", "Count", 2);
    p.write_string("Item1", "name", "  To JPG  ");
    p.write_string("Item1", "cfg", " C:/{username}/jpg.cfg ");
    p.write_string("Item1", "act", "{username}.act");
    p.write_string("Item1", "description", "JPEG, 90 %");
    p.write_string("Item2", "name", "To PNG");
    p.write_string("Item2", "log", "0");
    // The preset has to be on disk before the copy, which receives only its path.
    ASSERT_TRUE(p.update_file());
    copy_menu_ini(preset, menu, true, "opt");
    // The installed menu is read explicitly as UTF-16LE.
    const plat::IniFile m(menu, plat::TextEncoding::Utf16LE);
    const std::string user = plat::user_name();
    EXPECT_EQ(m.read_string("Main", "Path", ""), app_folder);
    EXPECT_EQ(m.read_string("Main", "Temp", ""), temp_dir);
    EXPECT_EQ(m.read_string("Main", "On", ""), "1");
    EXPECT_EQ(m.read_string("Main", "Option", ""), "opt");
    EXPECT_EQ(m.read_string("Item1", "name", ""), "To JPG");
    EXPECT_EQ(m.read_string("Item1", "cfg", ""), "C:/" + user + "/jpg.cfg");
    EXPECT_EQ(m.read_string("Item1", "act", ""), user + ".act");
    // Item1 has no "log" entry and receives "1"; the "0" given by Item2 is kept.
    EXPECT_EQ(m.read_string("Item1", "log", ""), "1");
    EXPECT_EQ(m.read_string("Item1", "description", ""), "JPEG, 90 %");
    EXPECT_EQ(m.read_string("Item2", "log", ""), "0");

    write_context_list(list, menu, true);
    auto bytes = plat::read_file_bytes(list);
    // The optional must hold a value before it is dereferenced below.
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->substr(0, 2), std::string("\xFF\xFE", 2));
    // The head is an empty line, the temporary folder and the program folder; the item names
    // follow, one per line, each ended by CR LF.
    EXPECT_EQ(plat::decode_text(*bytes), "\r\n" + temp_dir + "\r\n" + app_folder + "\r\nTo JPG\r\nTo PNG\r\n");

    // An empty menu gives just the three head lines.
    plat::IniFile empty;
    empty.set_file_name(path("empty.ini"));
    ASSERT_TRUE(empty.update_file());
    write_context_list(list, path("empty.ini"), true);
    EXPECT_EQ(plat::decode_text(*plat::read_file_bytes(list)), "\r\n" + temp_dir + "\r\n" + app_folder + "\r\n");
}

} // namespace
