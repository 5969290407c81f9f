// The job settings file as the front end writes and reads it: which keys each
// mode writes and in what order, round trips of every key, encoding, and files
// that are damaged, foreign or missing.
#include "frontend/settings/main_settings.h"
#include "platform/ini.h"
#include "platform/job_file.h"
#include "platform/text.h"
#include "settings_env.h"

#include <algorithm>
#include <stdexcept>

namespace {

using frontend::TMainSettings;

using Layout = std::vector<std::pair<std::string, std::vector<std::string>>>;

// The file a model should give in a mode, from the rows: each section where it
// is first written, a key written again into a section (any spelling) joining
// it there; the lists as long as the model's, the five thumbnail sets.
Layout expected_layout(const TMainSettings& s, int mode)
{
    using namespace plat::job_file;
    Layout out;
    // Section names are compared without regard to case, so a row that spells a section
    // differently joins the entry already there and the first spelling stays. The linear search
    // over a vector keeps the order of first appearance, which is what the test compares.
    const auto add = [&](const std::string& section, const std::string& key) {
        auto it = std::find_if(out.begin(), out.end(), [&](const auto& sec) { return plat::iequals(sec.first, section); });
        if (it == out.end())
            it = out.insert(out.end(), {section, {}});
        it->second.push_back(key);
    };
    // The length key comes first, then the entries counted from 1, with all words of entry 1
    // before those of entry 2. An empty list still leaves its length key in the layout.
    const auto add_list = [&](const Key& k, size_t entries, const auto& keys) {
        add(k.section, k.name);
        for (size_t n = 1; n <= entries; ++n)
            for (const auto& e : keys)
                add(k.section, numbered(e.word, static_cast<int>(n)));
    };
    for (const auto& r : all_rows()) {
        // A row counts only when its fe mask has the bit of this mode and is not marked
        // never_written.
        if (!(r.key.fe & mode_bit(mode)) || (r.key.fe & never_written))
            continue;
        switch (r.part) {
        case Part::key:
            add(r.key.section, r.key.name);
            break;
        case Part::list:
            // A list of another kind adds nothing here, not even its length key, so a mode that
            // wrote one would fail the comparison.
            if (r.list == List::places)
                add_list(r.key, s.save_places.size(), place_keys<frontend::TSavePlace>());
            else if (r.list == List::svg_fonts)
                add_list(r.key, s.svg_fonts.size(), svg_font_keys<frontend::TSVGReplaceFonts>());
            else if (r.list == List::plt_pens)
                add_list(r.key, s.plt_pens.size(), plt_pen_keys<frontend::TPLTPens>());
            break;
        case Part::thumbnails:
            for (int set = 0; set < thumb_sets; ++set) {
                for (const auto& t : thumb_keys<TMainSettings>())
                    add(thumb_section(set), t.name);
                // The count key belongs to set 0 alone and comes after the other keys of that
                // section, before the section of set 1 begins.
                if (set == 0)
                    add(thumb_section(set), thumb_count_key);
            }
            break;
        }
    }
    return out;
}

// Gives the names found in a file in the same shape as expected_layout, so that the two compare
// directly. Values are left out; the round trip test covers those.
Layout file_layout(const std::string& file)
{
    plat::IniFile ini(file, plat::TextEncoding::Utf16LE);
    Layout out;
    for (const std::string& s : ini.read_sections())
        out.emplace_back(s, ini.read_section(s));
    return out;
}

// Must be called inside a test body, after SetUp has redirected the environment, because
// SetDefault takes its folders from there and creates the pictures folder when it is missing.
TMainSettings defaults()
{
    TMainSettings s;
    s.SetDefault();
    return s;
}

using SettingsFile = SettingsEnv;

TEST_F(SettingsFile, EachModeWritesItsKeysInOrder)
{
    for (int mode = 1; mode <= 3; ++mode) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        // Each mode gets a file of its own: a write into an existing file leaves the keys of other
        // modes in place, and they would show up in the layout.
        std::string file = path("m" + std::to_string(mode) + ".cfg");
        TMainSettings s = defaults();
        s.write_ini_settings(file, mode);
        // The expected layout is built from the model that was written, because the number of list
        // entries depends on the lengths of its lists.
        EXPECT_EQ(file_layout(file), expected_layout(s, mode));
    }
}

TEST_F(SettingsFile, WrittenAsUtf16WithMarkAndCrLf)
{
    TMainSettings s = defaults();
    // The last character, U+1D11E, takes four bytes in UTF-8 and the surrogate pair D834 DD1E in
    // UTF-16, so a conversion that handles only single 16-bit units would break the comparison
    // further down.
    s.dest_path = "/data/Bilder \xC3\xA4\xE2\x82\xAC\xF0\x9D\x84\x9E"; // a, euro, a character beyond 16 bits
    std::string file = path("enc.cfg");
    s.write_ini_settings(file, 2);
    auto bytes = plat::read_file_bytes(file);
    ASSERT_TRUE(bytes);
    ASSERT_GE(bytes->size(), 2u);
    EXPECT_EQ(bytes->substr(0, 2), "\xFF\xFE");
    std::string text = plat::decode_text(*bytes);
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // that the text begins with these words.
    EXPECT_EQ(text.rfind("[Main]\r\nSource_folder=", 0), 0u) << text.substr(0, 40);
    EXPECT_NE(text.find("\r\n\r\n[Multipage_settings]\r\n"), std::string::npos); // empty line after each section
    // The empty line also follows the last section, so the file ends with two line ends.
    EXPECT_EQ(text.substr(text.size() - 4), "\r\n\r\n");

    TMainSettings back = defaults();
    back.read_ini_settings(file, 2);
    EXPECT_EQ(back.dest_path, s.dest_path);

    // A file without the byte-order mark is still read as UTF-16 LE.
    plat::write_text_file(file, "[Main]\r\nDest_path=/x/\xC3\xA4\r\n", plat::TextEncoding::Utf16LE);
    back.read_ini_settings(file, 2);
    EXPECT_EQ(back.dest_path, "/x/\xC3\xA4");
}

// Every value of a written file is changed to another valid one; reading that
// file and writing it again must give back exactly the changed file. A key
// that is not read, read into the wrong field or written from the wrong one
// shows up as a difference.
TEST_F(SettingsFile, EveryKeyRoundTripsInEachMode)
{
    for (int mode = 1; mode <= 3; ++mode) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        TMainSettings a = defaults();
        // The defaults already hold one place, so this makes two. All three lists need entries,
        // since their numbered keys are written only for entries that exist.
        a.save_places.push_back({"local", "/out", "sub", 2, 0});
        a.svg_fonts = {{"Arial", "Liberation Sans"}, {"Times", "DejaVu Serif"}};
        a.plt_pens = {{1, "0.35", "rgb(1, 2, 3)"}, {7, "1.2", "rgb(255, 0, 9)"}};
        const std::string first = path("first" + std::to_string(mode) + ".cfg");
        const std::string second = path("second" + std::to_string(mode) + ".cfg");
        a.write_ini_settings(first, mode);
        // The returned object holds the same text that was just saved to the first file; it is the
        // reference for the second one. List lengths are left alone, so the reader still looks for
        // the same entries.
        plat::IniFile ini = change_every_value(first);

        // Starting again from the defaults matters: a changed value can reach the second file only
        // by being read from the first.
        TMainSettings b = defaults();
        b.read_ini_settings(first, mode);
        b.write_ini_settings(second, mode);
        // Comparing the whole text checks the order of sections and keys as well as the values.
        EXPECT_EQ(plat::IniFile(second, plat::TextEncoding::Utf16LE).text(), ini.text());

        if (mode != 3) {
            // The single thumbnail fields are a copy of set 0 as read.
            EXPECT_EQ(b.thumb_width, b.thumb_width_arr[0]);
            EXPECT_EQ(b.thumb_folder, b.thumb_folder_arr[0]);
            EXPECT_EQ(b.thumb_ext, b.thumb_ext_arr[0]);
            // changed_value picks one below the top of a limit. The multipage option ends at 4, so
            // it becomes 3, and the flag must follow the number that was read.
            EXPECT_EQ(b.save_separately, true); // [Multipage] Option=3
            // In the same way the colour option has become 2, which stands for optimum colours.
            EXPECT_EQ(b.use_optimum_colors, true);
        }
    }
}

// Three writes go to one file, in modes 1, 2 and 3, and each must replace only the keys of its own
// mode. The checks then tell from the value which write a key came from.
TEST_F(SettingsFile, LaterModesLeaveOtherKeysAsTheyWere)
{
    const std::string file = path("settings.cfg");
    TMainSettings user = defaults();
    user.window_left = 123;
    user.jpg_quality = 42;
    user.ras2vec_option = 5;
    user.exr_hdr_24bit = false;
    user.write_ini_settings(file, 1);
    // This copy is taken before the second write and stays in memory, so it still shows the file
    // as mode 1 left it.
    const plat::IniFile before(file, plat::TextEncoding::Utf16LE);

    // Each field set here differs from the user's value, so a key written in the wrong mode cannot
    // go unnoticed.
    TMainSettings other = defaults();
    other.window_left = 999;
    other.jpg_quality = 7;
    other.ras2vec_option = 1;
    other.exr_hdr_24bit = true;
    other.adobe_res = 150;
    other.write_ini_settings(file, 2);
    plat::IniFile after(file, plat::TextEncoding::Utf16LE);
    // These sections belong to mode 1 alone. Window_left, for example, must still be 123 and not
    // 999.
    for (const char* sec : {"Window", "View", "Formats", "Context_menu", "Watch_folders"})
        EXPECT_EQ(after.read_section_values(sec), before.read_section_values(sec)) << sec;
    EXPECT_EQ(after.read_integer("JPG", "Quality", 0), 7);

    other.jpg_quality = 99;
    other.ras2vec_option = 3;
    other.adobe_res = 600;
    other.write_ini_settings(file, 3);
    after = plat::IniFile(file, plat::TextEncoding::Utf16LE);
    // Mode 3 has no writing options, so the 7 from the mode 2 write stays and the 99 set above
    // never reaches the file.
    EXPECT_EQ(after.read_integer("JPG", "Quality", 0), 7);
    // The 1 comes from the mode 2 write. Mode 3 reads this key but does not write it, so the 3 set
    // above is not saved.
    EXPECT_EQ(after.read_integer("Vec", "Ras2Vec_option", 0), 1);
    EXPECT_EQ(after.read_integer("EXR_HDR", "True_color", 0), 1);
    EXPECT_EQ(after.read_integer("PDF_EPS_PS", "Res", 0), 600);
    EXPECT_EQ(after.read_sections(), before.read_sections()); // no section moved or added

    // Reading in mode 3 takes [VEC] but no writing option; mode 2 no window key.
    TMainSettings r = defaults();
    r.read_ini_settings(file, 3);
    EXPECT_EQ(r.ras2vec_option, 1);
    // 80 is the default; the 7 in the file is not taken in mode 3.
    EXPECT_EQ(r.jpg_quality, 80);
    EXPECT_EQ(r.adobe_res, 600);
    // The same model is read again in a wider mode. Values the new mode does not read stay as they
    // were, so window_left keeps its default of 10 until mode 1 is read.
    r.read_ini_settings(file, 2);
    EXPECT_EQ(r.jpg_quality, 7);
    EXPECT_EQ(r.window_left, 10);
    r.read_ini_settings(file, 1);
    EXPECT_EQ(r.window_left, 123);
}

// Files written by hand or by other programs: the reader keeps the current
// value for what it cannot use and applies its limits.
struct Case {
    const char* name;
    const char* text;
    // A plain function pointer accepts only lambdas without captures, so a check can look at
    // nothing but the loaded model.
    void (*check)(const TMainSettings&);
};

// Each text is loaded in mode 1 over fresh defaults. A check on a key the text does not mention,
// or gives in an unusable form, therefore sees the default value.
const Case kCases[] = {
    {"byte and colour forms", "[Main]\nTransp_red=300\nDest_color=4294354193\n[GIF]\nColor_red=511\n",
     [](const TMainSettings& s) {
         // A byte key keeps the low eight bits instead of stopping at 255: 300 is 256 + 44, which
         // leaves 44.
         EXPECT_EQ(s.transp_red, 44);
         // 4294354193 is 0xFFF6A511. It lies above 2147483647, the largest signed 32-bit number,
         // so a colour has to be parsed in a wider type.
         EXPECT_EQ(s.dest_color, 0xFFF6A511u);
         EXPECT_EQ(s.gif_color_red, 255);
     }},
    {"size units", "[Window]\nLess_bytes=0\nMore_bytes=-1\n",
     [](const TMainSettings& s) {
         EXPECT_EQ(s.less_bytes, 0);
         // A value outside the range is replaced by a fixed one and not moved to the nearest
         // limit: -1 gives 3 here, and 7 gives 1 for Less_bytes in the next case.
         EXPECT_EQ(s.more_bytes, 3);
     }},
    {"size units above", "[Window]\nLess_bytes=7\nMore_bytes=4\n",
     [](const TMainSettings& s) {
         EXPECT_EQ(s.less_bytes, 1);
         EXPECT_EQ(s.more_bytes, 3);
     }},
    {"CAD writing", "[DXF_write]\nVersion=0\nSpline=2\nText=1\n[DWG_write]\nVersion=9\nText=-1\nSpline=0\n",
     [](const TMainSettings& s) {
         // The version ends at 8 from below as well as from above: 0 and 9 give the same result.
         // The spline and text options go to the nearer end, 2 to 1 and -1 to 0.
         EXPECT_EQ(s.dxf_version, 8);
         EXPECT_EQ(s.dwg_version, 8);
         EXPECT_EQ(s.dxf_spline, 1);
         EXPECT_EQ(s.dwg_spline, 0);
         EXPECT_EQ(s.dxf_text, 1);
         EXPECT_EQ(s.dwg_text, 0);
     }},
    {"clamped options",
     "[TIF]\nCompression=12\n[JPG]\nColor_space=-3\n[PDF_write]\nOrientation=5\n[SVG_read]\nSize=5\n"
     "[vec]\nDXF_DWG_Units=0\n[Save]\nSave_path_option=0\n[Main]\nIcons_list_details=9\n",
     [](const TMainSettings& s) {
         // Here the nearest limit is taken, 12 becoming 7 and -3 becoming 0. Options that count
         // from 1 turn 0 into 1.
         EXPECT_EQ(s.tif_compr, 7);
         EXPECT_EQ(s.jpg_color_space, 0);
         EXPECT_EQ(s.pdf_orientation, 1);
         EXPECT_EQ(s.svg_size, 1);
         EXPECT_EQ(s.dxf_dwg_units, 1);
         EXPECT_EQ(s.save_path_info_option, 1);
         EXPECT_EQ(s.icons_list_details, 3);
     }},
    {"choices and their flags", "[Multipage]\nOption=9\nGroup=0\n[Colors]\nOption=2\n[DPI]\nOption=-4\n"
                                "[File_name]\nCase_option=5\n",
     [](const TMainSettings& s) {
         // The flags are set from the corrected number, not the one in the file. Option 9 is first
         // cut to 4, and then only the group flag may be on, so the default convert_one_to_one has
         // to be cleared.
         EXPECT_EQ(s.multipage_option, 4);
         EXPECT_FALSE(s.convert_one_to_one || s.save_all_to_one || s.save_separately);
         EXPECT_TRUE(s.save_group_to_one);
         EXPECT_EQ(s.multipage_group, 1);
         EXPECT_TRUE(s.use_optimum_colors);
         EXPECT_FALSE(s.use_original_colors || s.use_defined_colors);
         // -4 is raised to 1, the choice for the original resolution; the case option below goes
         // from 5 down to 2, lower case.
         EXPECT_EQ(s.dpi_option, 1);
         EXPECT_TRUE(s.use_original_dpi);
         EXPECT_EQ(s.case_option, 2);
         EXPECT_TRUE(s.lower_case_name);
         EXPECT_FALSE(s.upper_case_name);
     }},
    {"thumbnail sets", "[Thumbnails]\nResize_type=6\nCount_more=2\n[Thumbnails_3]\nCreate_thumbnails=1\n"
                       "[Thumbnails_4]\nWidth=64\n",
     [](const TMainSettings& s) {
         // The limit applies to the single field only. Set 0 keeps the 6 from the file while the
         // copy made from it is cut to 3.
         EXPECT_EQ(s.thumb_resize_type, 3);
         EXPECT_EQ(s.thumb_resize_type_arr[0], 6);
         // One set with thumbnails switched on is enough for this flag, here set 3. The single
         // create_thumb follows set 0 and stays off.
         EXPECT_TRUE(s.create_any_thumb);
         EXPECT_FALSE(s.create_thumb);
         EXPECT_EQ(s.thumb_width_arr[4], 64);
         // The 2 in the file is raised to 5, the number of sets.
         EXPECT_EQ(s.count_thumb, 5);
     }},
    {"unreadable values keep the current value",
     "[JPG]\nQuality=high\nProgressive=yes\n[Main]\nScale_koef=big\nDest_color=\nDest_ext=\n",
     [](const TMainSettings& s) {
         EXPECT_EQ(s.jpg_quality, 80);
         EXPECT_FALSE(s.jpg_progressive);
         EXPECT_FLOAT_EQ(s.scale_koef, 1.0f);
         // An empty text is no number, so the colour keeps its value, while the empty extension
         // below is taken as it is.
         EXPECT_EQ(s.dest_color, 0xFFF6A511u);
         EXPECT_EQ(s.dest_ext, ""); // an empty text is a value
     }},
    {"unknown sections and keys, comments, stray lines",
     "junk before any section\n[Nowhere]\nx=1\n[JPG]\n; Quality=1\nNo_such_key=5\nQuality\n  Size  =  77  \n",
     [](const TMainSettings& s) {
         // Neither the line behind the semicolon nor the bare word Quality without an equals sign
         // counts as the key, so the default of 80 stays.
         EXPECT_EQ(s.jpg_quality, 80);
         EXPECT_EQ(s.jpg_size, 77);
     }},
    {"repeated section header: the first block counts", "[JPG]\nQuality=61\n[PNG]\nDelay=3\n[JPG]\nQuality=62\nSize=9\n",
     [](const TMainSettings& s) {
         EXPECT_EQ(s.jpg_quality, 61);
         // Size stands only in the second block, which is ignored as a whole, so the default of 50
         // remains. The [PNG] block between the two is still read.
         EXPECT_EQ(s.jpg_size, 50);
         EXPECT_EQ(s.png_delay, 3);
     }},
    {"blanks around names and values", "[File_name]\nMask_suffix= copy\n  [ Main ]  \n",
     [](const TMainSettings& s) { EXPECT_EQ(s.mask_suffix, "copy"); }},
    {"places fallback from the destination", "[Main]\nSame_as_source=1\nDest_path=/o\n",
     [](const TMainSettings& s) {
         // With no length in [Places], one place is built from the destination folder and replaces
         // the default place. Its number is 0 when the destination is the source and 2 otherwise,
         // as the next case shows.
         ASSERT_EQ(s.save_places.size(), 1u);
         EXPECT_EQ(s.save_places[0], (frontend::TSavePlace{"local", "/o", "", 0, 0}));
     }},
    {"places fallback to a folder", "[Main]\nSame_as_source=0\nDest_path=/o\n[Places]\nCount=0\nType1=x\n",
     [](const TMainSettings& s) {
         // A length of 0 counts as no list. Type1 lies beyond that length and is not read.
         ASSERT_EQ(s.save_places.size(), 1u);
         EXPECT_EQ(s.save_places[0], (frontend::TSavePlace{"local", "/o", "", 2, 0}));
     }},
    {"list entries take fixed defaults", "[Places]\nCount=1\n[SVG]\nCount=3\nFont1_2=A\n[PLT]\nPens_Count=2\nPen_num_1=4\n",
     [](const TMainSettings& s) {
         // Missing keys of an entry take fixed values, not those of the entry the model held
         // before: the default place with its folder Converted leaves no trace.
         EXPECT_EQ(s.save_places, (std::vector<frontend::TSavePlace>{{"", "", "", 2, 2}}));
         // The length alone decides how many entries there are. Only the second font has a key,
         // yet three entries are made.
         ASSERT_EQ(s.svg_fonts.size(), 3u);
         EXPECT_EQ(s.svg_fonts[1], (frontend::TSVGReplaceFonts{"A", ""}));
         EXPECT_EQ(s.plt_pens, (std::vector<frontend::TPLTPens>{{4, "0.4", "rgb(0,0,0)"}, {1, "0.4", "rgb(0,0,0)"}}));
     }},
    {"custom places and log geometry", "[CustomPlaces]\nCount=1\nName1=NAS\nFolder1=/mnt\n[Log]\nLeft=5\nW4=9\n",
     [](const TMainSettings& s) {
         EXPECT_EQ(s.custom_places, (std::vector<frontend::TCustomPlace>{{"NAS", 2, "", "/mnt", false, 0}}));
         EXPECT_EQ(s.log_left, 5);
         EXPECT_EQ(s.log_w4, 9);
     }},
};

TEST_F(SettingsFile, DamagedAndForeignFilesLoadWithCorrections)
{
    // One file serves all cases and is rewritten for each, while the model is made anew, so
    // nothing carries over from one case to the next.
    const std::string file = path("job.cfg");
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(plat::write_text_file(file, c.text, plat::TextEncoding::Utf16LEBom));
        TMainSettings s = defaults();
        s.read_ini_settings(file, 1);
        c.check(s);
    }
}

TEST_F(SettingsFile, RepeatedHeaderIsDroppedByTheNextWrite)
{
    const std::string file = path("twice.cfg");
    plat::write_text_file(file, "[JPG]\nQuality=61\n[JPG]\nQuality=62\nExtra=1\n", plat::TextEncoding::Utf16LEBom);
    TMainSettings s = defaults();
    s.read_ini_settings(file, 1);
    // The write goes into the file that was just read, so it starts from the existing text with
    // its two [JPG] blocks.
    s.write_ini_settings(file, 1);
    std::string text = plat::decode_text(*plat::read_file_bytes(file));
    // The first and last position are equal when the header occurs once, or not at all; the last
    // check below rules out the second.
    EXPECT_EQ(text.find("[JPG]"), text.rfind("[JPG]"));
    EXPECT_EQ(text.find("Extra="), std::string::npos);
    EXPECT_NE(text.find("[JPG]\r\nQuality=61\r\n"), std::string::npos);
}

TEST_F(SettingsFile, MissingFileRebuildsListsOnly)
{
    // Even without a file, reading is not idle: limits are applied to what the model holds, lists
    // are emptied or rebuilt, and some fields are reset. Plain values within their limits stay.
    TMainSettings s = defaults();
    s.jpg_quality = 33;
    s.tif_compr = 20; // set in memory beyond the limit
    s.svg_fonts = {{"a", "b"}};
    s.plt_pens = {{2, "1", "rgb(0,0,0)"}};
    s.custom_places = {{"x", 1, "", "", false, 0}};
    s.same_as_source = true;
    s.only_first_page = true;
    s.preview_max_size = 800;
    s.read_ini_settings(path("nothing-here.cfg"), 1);
    EXPECT_EQ(s.jpg_quality, 33);
    EXPECT_EQ(s.tif_compr, 7);
    EXPECT_TRUE(s.svg_fonts.empty());
    EXPECT_TRUE(s.plt_pens.empty());
    EXPECT_TRUE(s.custom_places.empty());
    // The usual fallback runs here too. Since same_as_source is on, the place gets the destination
    // folder and the number 0.
    EXPECT_EQ(s.save_places, (std::vector<frontend::TSavePlace>{{"local", s.dest_path, "", 0, 0}}));
    // This flag and the preview size below do not keep the value from memory; they go back to
    // false and -1.
    EXPECT_FALSE(s.only_first_page);
    EXPECT_EQ(s.preview_max_size, -1);
}

TEST_F(SettingsFile, NegativeListLengthIsARangeError)
{
    const std::string file = path("neg.cfg");
    plat::write_text_file(file, "[Main]\nDest_ext=PNG\n[SVG]\nCount=-1\n[JPG]\nQuality=5\n", plat::TextEncoding::Utf16LEBom);
    TMainSettings s = defaults();
    // Reading stops in the middle and nothing is rolled back. Fields read before the bad length
    // hold the new values and later ones the old, so a caller that catches the error has a
    // half-loaded model.
    EXPECT_THROW(s.read_ini_settings(file, 2), std::range_error);
    EXPECT_EQ(s.dest_ext, "PNG"); // read before the bad count
    EXPECT_EQ(s.jpg_quality, 80);
}

TEST_F(SettingsFile, BinaryGarbageNeverCrashes)
{
    const std::string file = path("garbage.cfg");
    std::string bytes = "\xFF\xFE";
    // A fixed start value gives the same bytes in every run, so a failure can be repeated.
    unsigned x = 12345;
    for (int i = 0; i < 4000; ++i) {
        x = x * 1103515245u + 12345u;
        bytes += static_cast<char>(x >> 16);
    }
    // The length is given because the text contains zero bytes, at which a plain C string would
    // end. The mark and the 4000 bytes before it are an even number, so this [Main] header starts
    // on a 16-bit unit.
    bytes += std::string("[\0M\0a\0i\0n\0]\0", 12);
    ASSERT_TRUE(plat::write_file_bytes(file, bytes));
    for (int mode = 1; mode <= 3; ++mode) {
        TMainSettings s = defaults();
        try {
            s.read_ini_settings(file, mode);
        } catch (const std::range_error&) {
            // a list length that came out negative
        }
        // Holds after an interrupted read as well: the field has either its default or a value
        // already brought into the range 1 to 4.
        EXPECT_GE(s.multipage_option, 1);
        EXPECT_LE(s.multipage_option, 4);
    }
}

TEST_F(SettingsFile, WriteIntoMissingFolderThrows)
{
    TMainSettings s = defaults();
    // The writer does not create folders; the caller has to make sure that the target folder
    // exists.
    EXPECT_THROW(s.write_ini_settings(path("no/such/folder/job.cfg"), 1), std::runtime_error);
}

TEST_F(SettingsFile, EmptyLanguageIsWrittenAsEnglish)
{
    TMainSettings s = defaults();
    s.lang_file.clear();
    s.write_ini_settings(path("lang.cfg"), 3);
    // The write changes the model too, not just the file, so later code sees the filled-in
    // language.
    EXPECT_EQ(s.lang_file, "english");
    EXPECT_EQ(plat::IniFile(path("lang.cfg"), plat::TextEncoding::Utf16LE).read_string("Main", "Language", ""),
              "english");
}

TEST_F(SettingsFile, UserSettingsNeverHoldThePdfPasswords)
{
    // The user's file lies in the private configuration folder of this test. The writer treats
    // this one path differently from other files, which is why the same model is written to both.
    const std::string user = TMainSettings::user_settings_file(), job = path("job.cfg");
    TMainSettings s = defaults();
    s.pdf_set_user_password = s.pdf_set_owner_password = true;
    s.pdf_user_password = "open s\xC3\xA9same";
    // The equals sign inside the value checks that a line is split at the first one only.
    s.pdf_owner_password = "owner=1";
    s.write_ini_settings(user, 1);
    s.write_ini_settings(job, 1);

    plat::IniFile in_user(user, plat::TextEncoding::Utf16LE), in_job(job, plat::TextEncoding::Utf16LE);
    // The key is written but left empty. Reading with "?" as the fallback tells an empty value
    // from a missing key.
    EXPECT_TRUE(in_user.value_exists("PDF_write", "user_password"));
    EXPECT_EQ(in_user.read_string("PDF_write", "user_password", "?"), "");
    EXPECT_EQ(in_user.read_string("PDF_write", "owner_password", "?"), "");
    EXPECT_EQ(in_job.read_string("PDF_write", "user_password", ""), s.pdf_user_password);
    EXPECT_EQ(in_job.read_string("PDF_write", "owner_password", ""), s.pdf_owner_password);
    const auto others = std::filesystem::perms::group_all | std::filesystem::perms::others_all;
    // The job file does contain the passwords, so no permission bit may be set for the group or
    // for others.
    EXPECT_EQ(std::filesystem::status(job).permissions() & others, std::filesystem::perms::none);

    TMainSettings back = defaults();
    back.read_ini_settings(user, 1);
    // The settings file holds only empty values, yet the passwords come back, so for this file the
    // reader takes them from somewhere else.
    EXPECT_EQ(back.pdf_user_password, s.pdf_user_password);
    EXPECT_EQ(back.pdf_owner_password, s.pdf_owner_password);

    // A value left in the file by an older version is taken.
    in_user.write_string("PDF_write", "user_password", "old");
    ASSERT_TRUE(in_user.update_file());
    back.read_ini_settings(user, 1);
    // A value that is not empty wins over the stored one. The owner key is still empty in the
    // file, so that password keeps coming from the store.
    EXPECT_EQ(back.pdf_user_password, "old");
    EXPECT_EQ(back.pdf_owner_password, s.pdf_owner_password);
}

} // namespace
