/*
 * Pins down the text rules for page lists, file masks and destination paths, all asked of a
 * TMainSettings object. The tables give in_list, ParseFileMask and create_dest_filename their
 * input and compare plain strings. Mask and destination tests call SetDefault first and then
 * change single fields, so a row depends on the defaults as well as on what it sets. Many rows
 * hold malformed input, because what such input yields is part of the behaviour that saved
 * settings rely on.
 */
#include "engine/core/main_settings.h"

#include "engine_test_util.h"

#include "platform/datetime.h"

#include <ctime>
#include <sys/stat.h>
#include <utime.h>

namespace {

using S = tv::TMainSettings;

// A missing start counts as 1, so "-0" holds nothing. A missing or unreadable end leaves the range
// open: "5-x" holds 99, and in "1-2-3" the end "2-3" is no number, so 100 is in. A reversed range
// such as "7-5" is empty and not swapped.
TEST(PageLists, InList)
{
    // in lists pages that must be found in the list, out those that must not. Single items compare
    // as text, but range ends compare as numbers, which is why "03" misses page 3 and "03-03"
    // finds it.
    struct Case {
        const char* list;
        std::vector<int> in, out;
    } cases[] = {
        {"1, 3, 5-12", {1, 3, 5, 12}, {2, 4, 13}},
        {"5-", {5, 5000}, {4}},
        {"-7", {1, 7}, {8}},
        {"7-5", {}, {5, 6, 7}},
        {"0-3", {0, 1, 3}, {4}},
        {"-0", {}, {0, 1}},
        {"5 - 7", {5, 6, 7}, {4, 8}},
        {"03", {}, {3}},  // items compare as text
        {"03-03", {3}, {2, 4}},
        {"5-x", {5, 99}, {4}},
        {"1-2-3", {1, 100}, {0}},
        {"1,,5", {1}, {5}},  // the scan stops at an empty item
        {",1", {}, {1}},
        {"1, ,5", {1, 5}, {2}},  // an item of blanks is passed over
        {"", {}, {0, 1}},
    };
    // SetDefault is not needed here, as the list to search is passed with each call.
    S s;
    for (const auto& c : cases) {
        for (int p : c.in)
            EXPECT_TRUE(s.in_list(p, c.list)) << c.list << " page " << p;
        for (int p : c.out)
            EXPECT_FALSE(s.in_list(p, c.list)) << c.list << " page " << p;
    }
}

// One call of ParseFileMask and its result. The index feeds the # counters outside a page tag. The
// page counts from 0 and is shown plus one, so page 11 gives "p12".
struct MaskCase {
    std::string base, mask, prefix, suffix;
    int index, page;
    // Copied to save_separately before the call; when false, a page tag yields nothing.
    bool separately;
    std::string expected;
};

TEST(FileMasks, Expansion)
{
    // A run of # sets the least width: index 7 in ### gives 007, and 12 in # stays 12. Numbers
    // that cannot be read act differently from tag to tag: first:x keeps the whole name while
    // skiplast:x leaves nothing. For subname, 2;3 means three characters from the second; an
    // unreadable start counts as 1, an unreadable count takes the rest, but a count of 0 gives the
    // whole name. In a page tag, text from the second # on is dropped.
    const MaskCase cases[] = {
        {"photo", "<filename>_###", "", "", 7, 0, false, "photo_007"},
        {"photo", "#", "", "", 12, 0, false, "12"},
        {"photo", "", "", "", 1, 0, false, "photo"},
        {"", "<filename>_x", "", "", 1, 0, false, "null"},
        {"photo", "<filename>", "a_", "_b", 1, 0, false, "a_photo_b"},
        {"photo", "<FileName>", "", "", 1, 0, false, "photo"},
        {"photo", "#_<filename>", "##_", "", 4, 0, false, "04_4_photo"},  // counters in prefix and mask
        {"abcdef", "<subname:2;3>", "", "", 1, 0, false, "bcd"},
        {"abcdef", "<subname:2>", "", "", 1, 0, false, ""},
        {"abcdef", "<subname:x;2>", "", "", 1, 0, false, "ab"},
        {"abcdef", "<subname:3;x>", "", "", 1, 0, false, "cdef"},
        {"abcdef", "<subname:3;0>", "", "", 1, 0, false, "abcdef"},
        {"abcdef", "<first:2>", "", "", 1, 0, false, "ab"},
        {"abcdef", "<first:x>", "", "", 1, 0, false, "abcdef"},
        {"abcdef", "<last:2>", "", "", 1, 0, false, "ef"},
        {"abcdef", "<last:9>", "", "", 1, 0, false, "abcdef"},
        {"abcdef", "<skipfirst:2>", "", "", 1, 0, false, "cdef"},
        {"abcdef", "<skiplast:2>", "", "", 1, 0, false, "abcd"},
        {"abcdef", "<skipfirst:6>", "", "", 1, 0, false, ""},
        {"abcdef", "<skiplast:x>", "", "", 1, 0, false, ""},
        {"abcdef", "<skipfirst:0>", "", "", 1, 0, false, "abcdef"},
        {"äöü日本", "<first:2>-<last:1>", "", "", 1, 0, false, "äö-本"},  // characters, not bytes
        {"c", "<ext>", "", "", 1, 0, false, "jpg"},
        {"c", "<page:_page_##>", "", "", 1, 0, true, "_page_01"},
        {"c", "<page:_page_##>", "", "", 1, 0, false, ""},
        {"c", "<page:p#>", "", "", 1, 11, true, "p12"},
        {"c", "<page:p#-x#y>", "", "", 1, 1, true, "p2-x"},
        {"c", "<page:nohash>", "", "", 1, 1, true, "nohash"},
        {"c", "<abc>x", "", "", 1, 0, false, "x"},
        {"c", "<tif_tag:270><exif_date_time>", "", "", 1, 0, false, ""},
        {"c", "a<filename", "", "", 1, 0, false, "a<filename"},  // unclosed: copied as it stands
        {"c", "<orientation>", "", "", 1, 0, false, "landscape"},
    };
    S s;
    s.SetDefault();
    for (const auto& c : cases) {
        // One object serves all rows, so this field has to be set each time, or a row would see
        // the value of the one before.
        s.save_separately = c.separately;
        EXPECT_EQ(s.ParseFileMask(c.base, c.mask, c.prefix, c.suffix, c.index, c.page, ".jpg", 0, 0, "/a/b/c.jpg"),
                  c.expected)
            << c.mask;
    }
    // Portrait needs a height greater than the width. A square picture is landscape, and so is the
    // 0 by 0 size that the table above passes.
    EXPECT_EQ(s.ParseFileMask("c", "<orientation>", "", "", 1, 0, ".jpg", 600, 800, "/a/b/c.jpg"), "portrait");
    EXPECT_EQ(s.ParseFileMask("c", "<orientation>", "", "", 1, 0, ".jpg", 800, 800, "/a/b/c.jpg"), "landscape");
}

TEST(FileMasks, SubfoldersAndTimes)
{
    S s;
    s.SetDefault();
    // Holds everything fixed but the mask and the full source path, the two things the tags below
    // depend on.
    auto m = [&](const std::string& mask, const std::string& full) {
        return s.ParseFileMask("c", mask, "", "", 1, 0, ".jpg", 0, 0, full);
    };
    // Levels count upwards from the file's own folder: for /a/b/c.jpg, 1 is b and 2 is a. Past the
    // root the tag is empty, and 0 acts like 1.
    EXPECT_EQ(m("<subfolder:1>", "/a/b/c.jpg"), "b");
    EXPECT_EQ(m("<subfolder:2>", "/a/b/c.jpg"), "a");
    EXPECT_EQ(m("<subfolder:3>", "/a/b/c.jpg"), "");
    EXPECT_EQ(m("<subfolder:0>", "/a/b/c.jpg"), "b");
    // 257 modulo 256 is 1, the nearest folder.
    EXPECT_EQ(m("<subfolder:257>", "/a/b/c.jpg"), "b");  // taken modulo 256
    EXPECT_EQ(m("<subfolder:1;2>", "/a/b/c.jpg"), "");   // wrong number of parameters

    const std::string year = std::to_string(plat::now_local().year);
    // Tag and pattern are accepted in upper case, and the source need not exist, since this tag
    // takes the current date.
    EXPECT_EQ(m("<DATE:YYYY>", "/x"), year);
    // Only the shape is checked, because the clock moves on between two readings. Minutes are
    // written nn, as mm stands for the month.
    const std::string hm = m("<time:hh-nn>", "/x");
    ASSERT_EQ(hm.size(), 5u);
    EXPECT_EQ(hm[2], '-');

    tvtest::Scratch sc;
    const std::string f = sc.path("old.jpg");
    tvtest::write_bytes(f, "x");
    struct tm tm{};
    // struct tm counts years from 1900 and months from 0, so 101, 1 and 3 mean 3 February 2001.
    // Noon keeps the date clear of midnight if the hour shifts with daylight saving.
    tm.tm_year = 2001 - 1900;
    tm.tm_mon = 1;
    tm.tm_mday = 3;
    tm.tm_hour = 12;
    // mktime reads the fields as local time. Access and modification time get the same value, so
    // the test does not depend on which of them is used.
    const utimbuf times{std::mktime(&tm), std::mktime(&tm)};
    ASSERT_EQ(::utime(f.c_str(), &times), 0);
    // o_date takes its date from the source file, not from the clock.
    EXPECT_EQ(m("<o_date:yyyy-mm-dd>", f), "2001-02-03");
    // For a missing source the tag becomes empty and the rest of the mask stays.
    EXPECT_EQ(m("x<o_time:hh>", sc.path("missing.jpg")), "x");
}

// One destination name: setup changes a defaulted object, then the source is named with this
// running number and page. The text in what appears when a row fails.
struct DestCase {
    const char* what;
    std::function<void(S&)> setup;
    std::string source;
    // n_pr is added to start_number for the counters; page counts from 0, so 2 gives _page_03.
    int n_pr, page;
    std::string expected;
};

TEST(DestinationNames, Table)
{
    // Without dest_ext the source's extension is kept, in lower case by default. With
    // save_path_info, option 1 carries over the whole source folder, while option 2 drops the base
    // folder: /in/a below the base /IN leaves /out/a. Option 3 with a source outside its base
    // carries over the whole folder again. The counter row adds start number 10 and running number
    // 5, and #### shows the sum as 0015.
    const DestCase cases[] = {
        {"defaults", [](S& s) { s.dest_path = "/out"; }, "/in/photo.JPG", 0, 0, "/out/photo.jpg"},
        {"upper-case extension", [](S& s) { s.dest_path = "/out"; s.lower_case_ext = false; }, "/in/photo.JPG", 0, 0,
         "/out/photo.JPG"},
        {"dest_path trimmed, separator added", [](S& s) { s.dest_path = "  /out/x  "; }, "/in/p.jpg", 0, 0, "/out/x/p.jpg"},
        {"beside the source, in a subfolder", [](S& s) { s.same_as_source = true; s.subfolder = "conv"; }, "/in/photo.jpg",
         0, 0, "/in/conv/photo.jpg"},
        {"beside the source", [](S& s) { s.same_as_source = true; }, "/in/photo.jpg", 0, 0, "/in/photo.jpg"},
        {"empty folder becomes the root", [](S& s) { s.dest_path = ""; }, "/in/photo.jpg", 0, 0, "/photo.jpg"},
        {"path information option 1", [](S& s) { s.dest_path = "/out"; s.save_path_info = true; }, "/in/a/photo.jpg", 0,
         0, "/out/in/a/photo.jpg"},
        {"option 2 below the current folder (case ignored)",
         [](S& s) { s.dest_path = "/out"; s.save_path_info = true; s.save_path_info_option = 2; s.current_folder = "/IN"; },
         "/in/a/photo.jpg", 0, 0, "/out/a/photo.jpg"},
        {"option 2, file directly in the base folder",
         [](S& s) { s.dest_path = "/out"; s.save_path_info = true; s.save_path_info_option = 2; s.current_folder = "/in/a/"; },
         "/in/a/photo.jpg", 0, 0, "/out/photo.jpg"},
        {"option 3 outside the base folder",
         [](S& s) { s.dest_path = "/out"; s.save_path_info = true; s.save_path_info_option = 3; s.current_folder = "/x"; },
         "/in/a/photo.jpg", 0, 0, "/out/in/a/photo.jpg"},
        {"option 2 falls back on the source folder",
         [](S& s) { s.dest_path = "/out"; s.save_path_info = true; s.save_path_info_option = 2; s.current_folder = "";
                    // With current_folder empty, source_folder is the base: /in is cut from
                    // /in/a/b, which leaves a/b.
                    s.source_folder = "/in"; },
         "/in/a/b/photo.jpg", 0, 0, "/out/a/b/photo.jpg"},
        {"dest_ext after >", [](S& s) { s.dest_path = "/out"; s.dest_ext = "text>png"; }, "/in/p.jpg", 0, 0, "/out/p.png"},
        {"dest_ext after >, upper case", [](S& s) { s.dest_path = "/out"; s.dest_ext = "text>png"; s.lower_case_ext = false; },
         "/in/p.jpg", 0, 0, "/out/p.PNG"},
        {"name without base", [](S& s) { s.dest_path = "/out"; }, "/in/.jpg", 0, 0, "/out/null.jpg"},
        {"counter from start number and running number",
         [](S& s) { s.dest_path = "/out"; s.mask = "img_####"; s.start_number = 10; }, "/in/p.jpg", 5, 0, "/out/img_0015.jpg"},
        {"prefix, suffix and case",
         [](S& s) { s.dest_path = "/out"; s.mask_prefix = "New_"; s.mask_suffix = "_<ext>"; s.change_case = true;
                    // The case change covers prefix, name and suffix, including the text an <ext>
                    // tag puts in. The real extension stays out of it and follows lower_case_ext.
                    s.case_option = 1; },
         "/in/Photo.tif", 0, 0, "/out/NEW_PHOTO_TIF.jpg"},
        {"lower case",
         [](S& s) { s.dest_path = "/out"; s.change_case = true; s.case_option = 2; }, "/in/PhOtO.jpg", 0, 0, "/out/photo.jpg"},
        {"page suffix of separately saved pages",
         [](S& s) { s.dest_path = "/out"; s.mask_suffix = "<PAGE:_page_##>"; s.save_separately = true; }, "/in/doc.pdf", 0,
         2, "/out/doc_page_03.jpg"},
        {"substring replacement", [](S& s) { s.dest_path = "/out"; s.replace_file_name = true;
                                             // Both blanks are replaced, not just the first.
                                             s.replace_file_name_str1 = " "; s.replace_file_name_str2 = "_"; },
         "/in/my holiday photo.jpg", 0, 0, "/out/my_holiday_photo.jpg"},
        {"replacement is case-sensitive", [](S& s) { s.dest_path = "/out"; s.replace_file_name = true;
                                                     s.replace_file_name_str1 = "IMG"; s.replace_file_name_str2 = "x"; },
         "/in/img_IMG.jpg", 0, 0, "/out/img_x.jpg"},
        {"subfolder tag", [](S& s) { s.dest_path = "/out"; s.mask = "<subfolder:1>_<filename>"; }, "/in/trip/p.jpg", 0, 0,
         "/out/trip_p.jpg"},
        {"orientation of an unreadable header", [](S& s) { s.dest_path = "/out"; s.mask = "<filename>_<orientation>"; },
         "/in/p.jpg", 0, 0, "/out/p_landscape.jpg"},
    };
    for (const auto& c : cases) {
        // A new object for each row keeps the settings of one row out of the next.
        S s;
        s.SetDefault();
        c.setup(s);
        EXPECT_EQ(s.create_dest_filename(c.source, c.n_pr, c.page, s.dest_path), c.expected) << c.what;
    }
}

TEST(DestinationNames, ReplacementStopsAfterAThousand)
{
    S s;
    s.SetDefault();
    s.dest_path = "/out";
    s.dest_ext = "png";
    s.replace_file_name = true;
    // The new text contains the old one, so there is always another match and only the limit ends
    // the loop. The search begins at the front each time, so the later letters of "banana" are
    // never reached.
    s.replace_file_name_str1 = "a";
    s.replace_file_name_str2 = "aa";
    const std::string name = plat::extract_file_name(s.create_dest_filename("/in/banana.jpg", 0, 0, s.dest_path));
    // Each pass finds the first "a" again: one "a" more per pass.
    EXPECT_EQ(name, "b" + std::string(1001, 'a') + "nana.png");
}

// One call returns the main name and also fills the thumbnail paths, one for each set. The
// settings build up over the three calls, so the order of the blocks below matters.
TEST(DestinationNames, ThumbnailPaths)
{
    S s;
    s.SetDefault();
    s.dest_path = "/out";
    // The entries cover a folder without an end separator, an empty one and one that already has
    // its separator; the paths below must show exactly one in each case.
    s.thumb_folder_arr = {"/th0", "", "/th2/", "/th3", "/th4"};
    s.thumb_mask_arr[1] = "<filename>_#";
    // The counter starts at 4 and the call passes running number 1, which makes photo_5.
    s.thumb_counter_arr[1] = 4;
    // The lower-case rule holds for thumbnail extensions too: "PNG" comes out as .png.
    s.thumb_ext_arr[2] = "PNG";
    std::array<std::string, tv::kThumbSets> th;
    // Sets without a mask of their own use the default one, which adds _thumb to the name.
    EXPECT_EQ(s.create_dest_filename("/in/a/photo.jpg", 1, 0, s.dest_path, &th), "/out/photo.jpg");
    EXPECT_EQ(th[0], "/th0/photo_thumb.jpg");
    EXPECT_EQ(th[1], "/photo_5.jpg");  // empty folder: the root; counter + running number
    EXPECT_EQ(th[2], "/th2/photo_thumb.png");
    s.save_path_info = true;
    // The same array is passed again, and this call writes its paths over the earlier ones.
    s.create_dest_filename("/in/a/photo.jpg", 0, 0, s.dest_path, &th);
    EXPECT_EQ(th[3], "/th3/in/a/photo_thumb.jpg");
    s.save_path_info_option = 2;
    // Option 2 now cuts /in from the source folder, so only a remains between /th4 and the name.
    s.current_folder = "/in";
    s.create_dest_filename("/in/a/photo.jpg", 0, 0, s.dest_path, &th);
    EXPECT_EQ(th[4], "/th4/a/photo_thumb.jpg");  // the same middle part as the main name
}

} // namespace
