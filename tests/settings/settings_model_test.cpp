// Defaults of the settings model and the log window's default geometry.
#include "frontend/settings/main_settings.h"
#include "platform/ini.h"
#include "settings_env.h"

#include <array>
#include <fstream>

namespace {

using frontend::TMainSettings;
using SettingsModel = SettingsEnv;

TEST_F(SettingsModel, DefaultsDeriveFromTheWindowAndThePlatformFolders)
{
    TMainSettings s;
    // These three fields are set beforehand to tell apart what SetDefault keeps and what it
    // overwrites: the language and the crop flag survive, the file name is cleared.
    s.adobe_crop_eps = true;
    s.lang_file = "german";
    s.cfg_file = "/tmp/x.cfg";
    s.SetDefault();
    EXPECT_EQ(s.lang_file, "german");
    EXPECT_TRUE(s.adobe_crop_eps);
    EXPECT_EQ(s.cfg_file, "");
    EXPECT_EQ((std::array{s.view_left, s.view_top, s.view_width, s.view_height}), (std::array{60, 60, 700, 500}));

    // No user-dirs.dirs exists in the test's configuration folder, so the pictures folder falls
    // back to Pictures below the private home.
    const std::string pictures = (dir / "home" / "Pictures").string();
    EXPECT_TRUE(std::filesystem::is_directory(pictures)); // created when missing
    for (const std::string* f : {&s.dest_path, &s.dialog_folder, &s.init_folder, &s.source_folder, &s.adv_folder,
                                 &s.move_after_conversion_folder, &s.move_after_conversion_unprocessed_folder,
                                 &s.thumb_folder, &s.thumb_folder_arr[4]})
        EXPECT_EQ(*f, pictures);
    EXPECT_EQ(s.temp_folder, (dir / "common").string() + "/Tervalon8/temp/");
    EXPECT_EQ(s.save_places, (std::vector<frontend::TSavePlace>{{"local", "", "Converted", 1, 0}}));
    EXPECT_TRUE(s.convert_one_to_one && s.use_original_colors && s.use_original_dpi && s.upper_case_name);
    EXPECT_EQ(s.dest_color, 0xFFF6A511u);

    // A model with nothing set beforehand shows the values used when there is nothing to keep.
    TMainSettings fresh;
    fresh.SetDefault();
    EXPECT_EQ(fresh.lang_file, "english");
    EXPECT_FALSE(fresh.adobe_crop_eps);
}

TEST_F(SettingsModel, PicturesFolderFollowsTheDesktopsChoice)
{
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before SetDefault reads it.
    std::ofstream(dir / "config" / "user-dirs.dirs") << "# made by xdg-user-dirs\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
    TMainSettings s;
    s.SetDefault();
    EXPECT_EQ(s.dest_path, (dir / "home" / "Bilder").string());
}

TEST_F(SettingsModel, DefaultLogGeometryIsCentredOnTheWindow)
{
    // The log window is 688 by 455 and is placed at the window's corner plus half the difference
    // in size. First row: 10 + (800 - 688) / 2 = 66 and 10 + (600 - 455) / 2 = 82. A smaller
    // window gives a negative offset: (300 - 455) / 2 = -77.
    struct {
        int left, top, width, height, log_left, log_top;
    } cases[] = {
        {10, 10, 800, 600, 66, 82},
        {10, 10, 599, 600, 10 - 44, 82}, // half of -89 truncates toward zero
        {0, 0, 688, 300, 0, -77},
    };
    const std::string file = (dir / "config" / "Tervalon" / "settings.cfg").string();
    for (const auto& c : cases) {
        TMainSettings s;
        s.SetDefault();
        s.window_left = c.left;
        s.window_top = c.top;
        s.window_width = c.width;
        s.window_height = c.height;
        // Sets the log fields of the model and saves them as well; both results are checked.
        ASSERT_TRUE(s.write_default_log(file));
        EXPECT_EQ((std::array{s.log_left, s.log_top, s.log_width, s.log_height}),
                  (std::array{c.log_left, c.log_top, 688, 455}));

        TMainSettings back;
        back.read_ini_settings(file, 1);
        EXPECT_EQ((std::array{back.log_left, back.log_top, back.log_width, back.log_height, back.log_w1}),
                  (std::array{c.log_left, c.log_top, 688, 455, 0}));
    }
    // The log keys live beside a written settings file and are only read in mode 1.
    TMainSettings s;
    s.SetDefault();
    // The file still holds the log keys of the last case, and this write must leave them alone,
    // hence the -77 below.
    s.write_ini_settings(file, 1);
    plat::IniFile ini(file, plat::TextEncoding::Utf16LE);
    EXPECT_EQ(ini.read_integer("Log", "Top", 0), -77);
    TMainSettings item;
    item.read_ini_settings(file, 2);
    // The model was never given defaults, so 0 is its initial value, untouched by a read in mode
    // 2.
    EXPECT_EQ(item.log_top, 0);
}

} // namespace
