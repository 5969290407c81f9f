// One test over both settings models: a job file that the front end writes
// (a Convert's job in the full mode, an item snapshot in the item mode) is read
// by the engine into the same values, so the two programs cannot drift apart.
#include "engine/core/main_settings.h"
#include "frontend/settings/main_settings.h"
#include "platform/paths.h"
#include "settings_env.h"
#include "shared_fields.h"

#include <array>
#include <functional>
#include <tuple>

namespace {

using BothModels = SettingsEnv;

TEST_F(BothModels, EngineReadsTheFrontEndsJobFileIntoTheSameValues)
{
    for (int mode : {1, 2}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        // A front-end model with no field left at its default: its own file,
        // every value changed, read back.
        frontend::TMainSettings fe;
        fe.SetDefault();
        fe.save_places.push_back({"local", "/out", "sub", 2, 0});
        fe.svg_fonts = {{"Arial", "Liberation Sans"}, {"Times", "DejaVu Serif"}};
        fe.plt_pens = {{1, "0.35", "rgb(1, 2, 3)"}, {7, "1.2", "rgb(255, 0, 9)"}};
        const std::string changed = path("changed" + std::to_string(mode) + ".cfg");
        fe.write_ini_settings(changed, mode);
        change_every_value(changed);
        fe.read_ini_settings(changed, mode);

        const std::string job = path("job" + std::to_string(mode) + ".cfg");
        fe.write_ini_settings(job, mode);
        tv::TMainSettings en;
        en.SetDefault();
        en.read_ini_settings(job, 2);

        tvtest::for_each_shared_field(en, fe, [](const char* field, const auto& e, const auto& f) {
            EXPECT_EQ(e, f) << field;
        });
        if (mode == 1) { // the recent-format slots live in [Window]
            EXPECT_EQ((std::array{en.ext11, en.ext22, en.ext33, en.ext44, en.ext55}),
                      (std::array{fe.ext11, fe.ext22, fe.ext33, fe.ext44, fe.ext55}));
        }

        ASSERT_EQ(en.save_places.size(), fe.save_places.size());
        for (size_t i = 0; i < fe.save_places.size(); ++i) {
            const tv::TSavePlace& e = en.save_places[i];
            const frontend::TSavePlace& f = fe.save_places[i];
            EXPECT_EQ(std::tie(e.place_type, e.folder, e.subfolder, e.option, e.custom_ind),
                      std::tie(f.place_type, f.folder, f.subfolder, f.option, f.custom_ind));
        }
        ASSERT_EQ(en.svg_fonts.size(), fe.svg_fonts.size());
        for (size_t i = 0; i < fe.svg_fonts.size(); ++i)
            EXPECT_EQ(std::tie(en.svg_fonts[i].font1, en.svg_fonts[i].font2),
                      std::tie(fe.svg_fonts[i].font1, fe.svg_fonts[i].font2));
        ASSERT_EQ(en.plt_pens.size(), fe.plt_pens.size());
        for (size_t i = 0; i < fe.plt_pens.size(); ++i)
            EXPECT_EQ(std::tie(en.plt_pens[i].num, en.plt_pens[i].width, en.plt_pens[i].color),
                      std::tie(fe.plt_pens[i].num, fe.plt_pens[i].width, fe.plt_pens[i].color));
    }
}

// A text with a line break, typed or taken from a folder or file name, would
// come back from the job file as a key of its own: the deletion of the sources
// switched on by a name. Each model's writer refuses it and leaves the file.
TEST_F(BothModels, ALineBreakInATextIsRefusedAndTheFileStaysAsItWas)
{
    const std::string forged = "x\nDelete_after_conversion=1";
    const std::string forged_crlf = "x\r\n[Save]\r\nDelete_after_conversion=1";
    struct FrontCase {
        const char* field;
        std::function<void(frontend::TMainSettings&, const std::string&)> set;
    };
    const FrontCase front[] = {
        {"dest_path", [](auto& m, const auto& v) { m.dest_path = v; }},
        {"save place folder", [](auto& m, const auto& v) { m.save_places.push_back({"local", v, "", 2, 0}); }},
        {"mask", [](auto& m, const auto& v) { m.mask = v; }},
        {"exif_title", [](auto& m, const auto& v) { m.exif_title = v; }},
        {"svg font", [](auto& m, const auto& v) { m.svg_fonts = {{"Arial", v}}; }},
        {"thumbnail folder of set 3", [](auto& m, const auto& v) { m.thumb_folder_arr[2] = v; }},
        {"pdf_user_password", [](auto& m, const auto& v) { m.pdf_user_password = v; }},
    };
    struct EngineCase {
        const char* field;
        std::function<void(tv::TMainSettings&, const std::string&)> set;
    };
    const EngineCase engine[] = {
        {"s_file", [](auto& m, const auto& v) { m.s_file = v; }},
        {"save place folder", [](auto& m, const auto& v) { m.save_places = {{"local", v, "", 2, 0}}; }},
        {"plt pen width", [](auto& m, const auto& v) { m.plt_pens = {{1, v, "rgb(0,0,0)"}}; }},
        {"thumb_mask of set 1", [](auto& m, const auto& v) { m.thumb_mask_arr[0] = v; }},
    };
    const auto unchanged = [](const std::string& file, const std::string& before, const std::string& what) {
        EXPECT_EQ(plat::read_file_bytes(file).value_or("<gone>"), before) << what;
        tv::TMainSettings back;
        back.SetDefault();
        back.read_ini_settings(file, 2);
        EXPECT_FALSE(back.delete_after_conversion) << what;
    };
    for (const std::string& value : {forged, forged_crlf, std::string("x\ry")}) {
        for (const FrontCase& c : front) {
            for (int mode : {1, 2}) {
                const std::string what = std::string(c.field) + " in mode " + std::to_string(mode);
                const std::string job = path("front.cfg");
                frontend::TMainSettings m;
                m.SetDefault();
                m.write_ini_settings(job, mode);
                const std::string before = plat::read_file_bytes(job).value();
                c.set(m, value);
                EXPECT_THROW(m.write_ini_settings(job, mode), plat::IniValueError) << what;
                unchanged(job, before, what);
                // Nor is a new file begun.
                EXPECT_THROW(m.write_ini_settings(path("new.cfg"), mode), plat::IniValueError) << what;
                EXPECT_FALSE(plat::file_exists(path("new.cfg"))) << what;
            }
        }
        for (const EngineCase& c : engine) {
            const std::string job = path("engine.cfg");
            tv::TMainSettings m;
            m.SetDefault();
            m.write_ini_settings(job, 2);
            const std::string before = plat::read_file_bytes(job).value();
            c.set(m, value);
            EXPECT_THROW(m.write_ini_settings(job, 2), plat::IniValueError) << c.field;
            unchanged(job, before, c.field);
        }
    }
}

} // namespace
