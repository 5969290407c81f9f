// The job file key by key: every key the front end writes is changed on its
// own, and the engine must read it into the value the front end reads from the
// same file. A key the front end starts to write that the engine does not know
// fails here by name, not later as a setting silently lost in a conversion.
#include "engine/core/main_settings.h"
#include "frontend/settings/main_settings.h"
#include "platform/ini.h"
#include "platform/job_limits.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "settings_env.h"
#include "shared_fields.h"

#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using JobFileKeys = SettingsEnv;

struct Read {
    frontend::TMainSettings fe;
    tv::TMainSettings en;
    std::string en_text; // the engine's model as it writes it back
};

// Keys the engine has no use for: the front end keeps them for its own
// windows, lists and file-list defaults, and writes them in the full mode (the
// tile colour in both).
bool front_end_only(const std::string& section, const std::string& key)
{
    static const std::set<std::string> sections = {"window", "view", "log", "watch_folders"};
    // The recent-format slots of [Window] reach the engine too.
    static const std::set<std::string> engine_reads = {"window/extension1", "window/extension2", "window/extension3",
                                                       "window/extension4", "window/extension5"};
    static const std::set<std::string> keys = {
        "main/dest_color",           "main/default_local_option", "main/default_local_subfolder",
        "main/default_local_folder", "main/default_dropbox_folder", "main/default_boxcom_folder",
        "main/default_skydrive_folder", "main/default_gdrive_folder", "main/default_script",
        "main/detail_mode",          "main/dialog_folder",        "main/icons_list_details",
        "main/image_preview",        "main/image_preview2",       "main/keep_actions",
        "main/show_clearlist_dialog", "main/show_file_options",   "main/show_hidden",
        "main/show_modify_filename", "main/show_quit_dialog",     "main/show_tips",
        "formats/last_exts",
    };
    const std::string name = plat::lower_ascii(section + "/" + key);
    if (engine_reads.count(name))
        return false;
    return sections.count(plat::lower_ascii(section)) || keys.count(name);
}

class Probe {
public:
    // `back` is where the engine writes its model back, for comparing.
    Probe(std::string back, int mode) : back_(std::move(back)), mode_(mode) {}

    Read read(const std::string& file)
    {
        Read r;
        r.fe.SetDefault();
        r.fe.read_ini_settings(file, mode_);
        r.en.SetDefault();
        r.en.read_ini_settings(file, 2);
        std::filesystem::remove(back_);
        r.en.write_ini_settings(back_, 2);
        r.en_text = plat::read_file_bytes(back_).value_or("");
        return r;
    }

private:
    std::string back_;
    int mode_;
};

// The fields of the two models that differ between `a` and `b`, and every
// field where the engine and the front end disagree in `b`.
struct Diff {
    std::vector<std::string> moved_fe, moved_en, disagree;
};

Diff diff(const Read& a, const Read& b)
{
    Diff d;
#define TV_DIFF(field)                                                                                      \
    if (!(a.fe.field == b.fe.field)) d.moved_fe.push_back(#field);                                          \
    if (!(a.en.field == b.en.field)) d.moved_en.push_back(#field);                                          \
    if (!(b.en.field == b.fe.field)) d.disagree.push_back(#field);
    TV_SHARED_FIELDS(TV_DIFF)
#undef TV_DIFF
    // Fields the two models name differently.
    const auto pair = [&](const char* name, auto fe_of, auto en_of) {
        if (!(fe_of(a.fe) == fe_of(b.fe))) d.moved_fe.push_back(name);
        if (!(en_of(a.en) == en_of(b.en))) d.moved_en.push_back(name);
        if (!(en_of(b.en) == fe_of(b.fe))) d.disagree.push_back(name);
    };
    pair("plt_apply_pens", [](const auto& m) { return m.plt_apply_pens; }, [](const auto& m) { return m.plt_alply_pens; });
    pair("context_on", [](const auto& m) { return m.context_on; }, [](const auto& m) { return m.context_on; });
    // The lists, entry by entry.
    const auto places = [](const auto& m) {
        std::vector<std::tuple<std::string, std::string, std::string, int, int>> v;
        for (const auto& p : m.save_places)
            v.emplace_back(p.place_type, p.folder, p.subfolder, p.option, p.custom_ind);
        return v;
    };
    pair("save_places", places, places);
    const auto fonts = [](const auto& m) {
        std::vector<std::pair<std::string, std::string>> v;
        for (const auto& f : m.svg_fonts)
            v.emplace_back(f.font1, f.font2);
        return v;
    };
    pair("svg_fonts", fonts, fonts);
    const auto pens = [](const auto& m) {
        std::vector<std::tuple<int, std::string, std::string>> v;
        for (const auto& p : m.plt_pens)
            v.emplace_back(p.num, p.width, p.color);
        return v;
    };
    pair("plt_pens", pens, pens);
    // The recent-format slots: not a shared field list of their own, but read by both.
    const auto slots = [](const auto& m) { return std::vector{m.ext11, m.ext22, m.ext33, m.ext44, m.ext55}; };
    pair("ext11..ext55", slots, slots);
    if (a.en_text != b.en_text && d.moved_en.empty())
        d.moved_en.push_back("(a field of the engine's own)");
    return d;
}

std::string join(const std::vector<std::string>& v)
{
    std::string s;
    for (const auto& x : v)
        s += (s.empty() ? "" : ", ") + x;
    return s.empty() ? "nothing" : s;
}

TEST_F(JobFileKeys, EveryKeyTheFrontEndWritesReachesTheEngineWithItsValue)
{
    for (int mode : {1, 2}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        frontend::TMainSettings fe;
        fe.SetDefault();
        fe.save_places.push_back({"local", "/out", "sub", 2, 0});
        fe.svg_fonts = {{"Arial", "Liberation Sans"}};
        fe.plt_pens = {{1, "0.35", "rgb(1, 2, 3)"}};
        const std::string base = path("base.cfg");
        std::filesystem::remove(base);
        fe.write_ini_settings(base, mode);

        Probe probe(path("engine_back.cfg"), mode);
        const Read before = probe.read(base);
        ASSERT_TRUE(diff(before, before).disagree.empty()) << join(diff(before, before).disagree);

        const plat::IniFile written(base, plat::TextEncoding::Utf16LE);
        int n = 0, keys = 0;
        for (const std::string& sec : written.read_sections()) {
            for (const auto& [key, value] : written.read_section_values(sec)) {
                if (is_list_length(sec, key))
                    continue;
                const std::string what = "[" + sec + "] " + key;
                const std::string probe_file = path("probe.cfg");
                std::filesystem::copy_file(base, probe_file, std::filesystem::copy_options::overwrite_existing);
                plat::IniFile ini(probe_file, plat::TextEncoding::Utf16LE);
                ini.write_string(sec, key, changed_value(sec, key, value, n++));
                ASSERT_TRUE(ini.update_file()) << what;
                ++keys;

                const Read after = probe.read(probe_file);
                const Diff d = diff(before, after);
                EXPECT_TRUE(d.disagree.empty()) << what << ": the models disagree on " << join(d.disagree);
                if (front_end_only(sec, key)) {
                    EXPECT_TRUE(d.moved_en.empty()) << what << " is read by the engine: " << join(d.moved_en);
                } else {
                    EXPECT_FALSE(d.moved_en.empty()) << what << " does not reach the engine";
                    EXPECT_EQ(join(d.moved_en), join(d.moved_fe)) << what << ": the models read it into other fields";
                }
            }
        }
        EXPECT_GT(keys, 200); // the walk saw the whole file, not an empty one
    }
}

// The limits both programs apply to a stored choice: any value a job file can
// hold, in range or not, reads as the same choice in both models.
TEST_F(JobFileKeys, OutOfRangeChoicesReadAsTheSameChoiceInBothModels)
{
    struct Case {
        const char* section;
        const char* key;
    };
    const Case cases[] = {
        {"PDF_write", "Orientation"}, {"DXF_write", "Version"}, {"DWG_write", "Version"},
        {"DXF_write", "Text"},        {"DWG_write", "Text"},    {"DXF_write", "Spline"},
        {"DWG_write", "Spline"},      {"SVG_read", "Size"},     {"Vec", "DXF_DWG_Units"},
        {"JPG", "Color_space"},       {"TIF", "Compression"},   {"Save", "Save_path_option"},
        {"Multipage", "Option"},      {"Multipage", "Group"},   {"Colors", "Option"},
        {"DPI", "Option"},            {"File_name", "Case_option"}, {"Thumbnails", "Resize_type"},
    };
    frontend::TMainSettings fe;
    fe.SetDefault();
    const std::string base = path("base.cfg");
    fe.write_ini_settings(base, 2);
    Probe probe(path("engine_back.cfg"), 2);
    for (const Case& c : cases) {
        for (const char* raw : {"-7", "-1", "0", "1", "2", "3", "4", "5", "8", "9", "99"}) {
            const std::string what = std::string("[") + c.section + "] " + c.key + "=" + raw;
            const std::string file = path("limits.cfg");
            std::filesystem::copy_file(base, file, std::filesystem::copy_options::overwrite_existing);
            plat::IniFile ini(file, plat::TextEncoding::Utf16LE);
            ASSERT_TRUE(ini.value_exists(c.section, c.key)) << what;
            ini.write_string(c.section, c.key, raw);
            ASSERT_TRUE(ini.update_file()) << what;
            const Read r = probe.read(file);
            EXPECT_TRUE(diff(r, r).disagree.empty()) << what << ": " << join(diff(r, r).disagree);
        }
    }
    // The limits themselves, where a value outside them becomes another choice
    // and not the nearer end.
    namespace lim = plat::job_limits;
    EXPECT_EQ(lim::cad_version(0), 8);
    EXPECT_EQ(lim::cad_version(9), 8);
    EXPECT_EQ(lim::cad_spline(-1), 1);
    EXPECT_EQ(lim::tif_compr(9), 7);
    EXPECT_EQ(lim::multipage_group(-3), 1);
}

} // namespace
