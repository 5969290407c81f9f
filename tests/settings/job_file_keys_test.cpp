// The job file key by key: every key the front end writes is changed on its
// own, and the engine must read it into the value the front end reads from the
// same file. A key the front end starts to write that the engine does not know
// fails here by name, not later as a setting silently lost in a conversion.
#include "engine/core/main_settings.h"
#include "frontend/settings/main_settings.h"
#include "platform/ini.h"
#include "platform/job_file.h"
#include "platform/job_limits.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "settings_env.h"
#include "shared_fields.h"

#include <set>
#include <string>
#include <type_traits>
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

// Keys the engine has no use for, as their rows say: the front end keeps them
// for its own windows, lists and file-list defaults.
bool front_end_only(const std::string& section, const std::string& key)
{
    for (const auto& r : plat::job_file::all_rows())
        if (r.part == plat::job_file::Part::key && plat::iequals(r.key.section, section) &&
            plat::iequals(r.key.name, key))
            return !r.key.en.reads();
    // List entries and the thumbnail sets go with their list's row.
    for (const auto& r : plat::job_file::all_rows()) {
        if (r.part == plat::job_file::Part::list && plat::iequals(r.key.section, section))
            return !r.key.en.reads();
        if (r.part == plat::job_file::Part::thumbnails)
            for (int set = 0; set < plat::job_file::thumb_sets; ++set)
                if (plat::iequals(plat::job_file::thumb_section(set), section))
                    return !r.key.en.reads();
    }
    ADD_FAILURE() << "[" << section << "] " << key << " has no row";
    return false;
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
    const auto into = [](std::vector<std::string>& v) {
        return [&v](const char* field, const auto& x, const auto& y) {
            if (!(x == y))
                v.push_back(field);
        };
    };
    tvtest::for_each_shared_field(a.fe, b.fe, into(d.moved_fe));
    tvtest::for_each_shared_field(a.en, b.en, into(d.moved_en));
    tvtest::for_each_shared_field(b.en, b.fe, into(d.disagree));
    // Fields the two models name differently.
    const auto pair = [&](const char* name, auto fe_of, auto en_of) {
        if (!(fe_of(a.fe) == fe_of(b.fe))) d.moved_fe.push_back(name);
        if (!(en_of(a.en) == en_of(b.en))) d.moved_en.push_back(name);
        if (!(en_of(b.en) == fe_of(b.fe))) d.disagree.push_back(name);
    };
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
    namespace jf = plat::job_file;
    // Every key with a limit that both programs read and hold to it.
    struct Case {
        std::string section, key;
    };
    std::vector<Case> cases;
    for (const auto& r : jf::all_rows())
        if (r.part == jf::Part::key && r.key.fe && r.key.en.reads() && r.key.limit.held_by(jf::Program::front_end))
            cases.push_back({r.key.section, r.key.name});
    for (const auto& t : jf::thumb_keys<tv::TMainSettings>())
        if (t.single_limit.held_by(jf::Program::front_end))
            cases.push_back({jf::thumb_section(0), t.name});
    ASSERT_FALSE(cases.empty());
    frontend::TMainSettings fe;
    fe.SetDefault();
    const std::string base = path("base.cfg");
    fe.write_ini_settings(base, 2);
    Probe probe(path("engine_back.cfg"), 2);
    for (const Case& c : cases) {
        for (const char* raw : {"-7", "-1", "0", "1", "2", "3", "4", "5", "8", "9", "99"}) {
            const std::string what = "[" + c.section + "] " + c.key + "=" + raw;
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

// A key's default as its row gives it, for a field that holds `before`.
template <class T>
T row_default(const plat::job_file::DefVal& d, const plat::job_file::Folders& folders, const T& before)
{
    using K = plat::job_file::DefVal::Kind;
    if constexpr (std::is_same_v<T, std::string>) {
        switch (d.kind) {
        case K::value:
            return d.s;
        case K::pictures:
            return folders.pictures;
        case K::temp_folder:
            return folders.temp;
        case K::kept_unless_empty:
            return before.empty() ? std::string(d.s) : before;
        case K::kept:
        case K::derived:
            return before;
        }
        return before;
    } else if constexpr (std::is_same_v<T, float>) {
        return d.kind == K::value ? static_cast<float>(d.f) : before;
    } else {
        return d.kind == K::value ? static_cast<T>(d.i) : before;
    }
}

// The defaults: a job file holding only [Main] leaves every key the engine
// reads at the engine's default, and a new job of the front end holds the
// front end's default for every key, which the engine then takes over (its own
// defaults only stand for keys a file lacks). Both as the rows give them.
TEST_F(JobFileKeys, DefaultsAreTheRowsOwn)
{
    namespace jf = plat::job_file;
    const std::string pictures = (dir / "home" / "Pictures").string();
    const std::string common = (dir / "common").string();
    set("XDG_PICTURES_DIR", pictures); // where the engine looks first
    const auto check = [](const auto& model, const auto& rows, bool front_end, const jf::Folders& folders,
                          const std::string& who) {
        int keys = 0;
        for (const auto& r : rows)
            std::visit(
                [&](auto m) {
                    if constexpr (!std::is_same_v<decltype(m), std::monostate>) {
                        const jf::DefVal& d = front_end ? r.key.def.fe : r.key.def.en;
                        if (d.kind == jf::DefVal::Kind::derived)
                            return;
                        using T = std::remove_cvref_t<decltype(model.*m)>;
                        EXPECT_EQ(model.*m, row_default<T>(d, folders, T{}))
                            << who << ": [" << r.key.section << "] " << r.key.name;
                        ++keys;
                    }
                },
                r.field);
        for (const auto& t : jf::thumb_keys<std::remove_cvref_t<decltype(model)>>())
            std::visit(
                [&](auto m) {
                    for (const auto& v : model.*m)
                        EXPECT_EQ(v, row_default(t.def, folders, v)) << who << ": [Thumbnails] " << t.name;
                },
                t.sets);
        EXPECT_GT(keys, 200) << who;
    };

    // The engine, for a file that lacks every key.
    const std::string only_main = path("only_main.cfg");
    ASSERT_TRUE(plat::write_text_file(only_main, "[Main]\r\n", plat::TextEncoding::Utf16LEBom));
    tv::TMainSettings en;
    en.SetDefault();
    en.read_ini_settings(only_main, 2);
    const auto en_rows = jf::engine_rows<tv::TMainSettings>();
    std::vector<jf::Row<tv::TMainSettings>> read_by_engine;
    for (const auto& r : en_rows)
        if (r.key.en.reads())
            read_by_engine.push_back(r);
    check(en, read_by_engine, false, jf::Folders{pictures, common + "/temp/"}, "engine");

    // A new job of the front end (a Convert writes it in the full mode).
    frontend::TMainSettings fe;
    fe.SetDefault();
    check(fe, jf::front_end_rows<frontend::TMainSettings>(), true, jf::Folders{pictures, common + "/Tervalon8/temp/"},
          "front end");
    const std::string job = path("new_job.cfg");
    fe.write_ini_settings(job, 1);
    tv::TMainSettings from_job;
    from_job.SetDefault();
    from_job.read_ini_settings(job, 2);
    int differing = 0;
    for (const auto& r : en_rows)
        if ((r.key.fe & jf::mode_bit(1)) && r.key.en.reads())
            std::visit(
                [&](auto m) {
                    if constexpr (!std::is_same_v<decltype(m), std::monostate>) {
                        using T = std::remove_cvref_t<decltype(from_job.*m)>;
                        const T fe_default = row_default<T>(r.key.def.fe, {pictures, common + "/Tervalon8/temp/"}, T{});
                        EXPECT_EQ(from_job.*m, fe_default) << "[" << r.key.section << "] " << r.key.name;
                        differing += !(fe_default == row_default<T>(r.key.def.en, {pictures, common + "/temp/"}, T{}));
                    }
                },
                r.field);
    EXPECT_GT(differing, 0); // among them the keys whose two defaults differ
}

// Each key has one row in each program, whatever the spelling.
TEST_F(JobFileKeys, EveryKeyHasOneRow)
{
    namespace jf = plat::job_file;
    for (const jf::Program p : {jf::Program::front_end, jf::Program::engine}) {
        std::set<std::string> seen;
        for (const auto& r : jf::all_rows()) {
            const bool mine = p == jf::Program::front_end ? r.key.fe != 0 : r.key.en.reads();
            if (!mine || r.part == jf::Part::thumbnails)
                continue;
            const std::string name = plat::lower_ascii(std::string(r.key.section) + "/" + r.key.name);
            EXPECT_TRUE(seen.insert(name).second) << name << " has two rows";
        }
    }
}

} // namespace
