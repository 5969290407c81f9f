// The engine's job settings: defaults, reading with the corrections, writing.
#include "engine/core/main_settings.h"

#include "engine/core/declare.h"
#include "platform/ini.h"
#include "platform/job_file.h"
#include "platform/job_limits.h"
#include "platform/paths.h"
#include "platform/text.h"

#include <algorithm>
#include <functional>
#include <sys/stat.h>
#include <variant>
#include <vector>

namespace tv {

namespace {

using S = TMainSettings;
namespace jf = plat::job_file;

constexpr auto kRows = jf::engine_rows<S>();

// A list count beyond this cannot come from a real job; it would only make the
// reader allocate without bound.
constexpr int kMaxListEntries = 65536;

std::string strip_quotes(std::string s)
{
    s.erase(std::remove(s.begin(), s.end(), '"'), s.end());
    return s;
}

std::string default_temp_folder() { return plat::with_slash(plat::common_data_folder()) + "temp/"; }

void read_key(S& s, const plat::IniFile& ini, const jf::Key& k, const jf::FieldRef<S>& field)
{
    std::visit(
        [&](auto member) {
            if constexpr (!std::is_same_v<decltype(member), std::monostate>) {
                using T = std::remove_cvref_t<decltype(s.*member)>;
                T& f = s.*member;
                if constexpr (std::is_same_v<T, float>) {
                    // Written in the user's number format.
                    double v = 0;
                    if (ini.value_exists(k.section, k.name) &&
                        str_to_float_sep(ini.read_string(k.section, k.name, ""), decimal_separator(), v))
                        f = static_cast<float>(v);
                } else {
                    jf::read_value(ini, k.section, k.name, k.type, f);
                    if constexpr (std::is_same_v<T, std::string>)
                        if (k.en.in_quotes)
                            f = strip_quotes(f);
                }
            }
        },
        field);
}

void write_key(const S& s, plat::IniFile& ini, const jf::Key& k, const jf::FieldRef<S>& field)
{
    const char* key = k.en.spelling ? k.en.spelling : k.name;
    std::visit(
        [&](auto member) {
            if constexpr (!std::is_same_v<decltype(member), std::monostate>) {
                using T = std::remove_cvref_t<decltype(s.*member)>;
                const T& f = s.*member;
                if constexpr (std::is_same_v<T, float>)
                    ini.write_string(k.section, key, float_to_str_sep(f, decimal_separator()));
                else if constexpr (std::is_same_v<T, std::string>)
                    jf::write_value(ini, k.section, key, k.type, k.en.in_quotes ? "\"" + f + "\"" : f);
                else
                    jf::write_value(ini, k.section, key, k.type, f);
            }
        },
        field);
}

int list_count(const plat::IniFile& ini, const jf::Key& k)
{
    return std::min(std::max(ini.read_integer(k.section, k.name, 0), 0), kMaxListEntries);
}

template <class E, class Keys>
void read_list(std::vector<E>& list, const plat::IniFile& ini, const jf::Key& k, const Keys& keys)
{
    list.clear();
    const int n = list_count(ini, k);
    for (int i = 1; i <= n; ++i) {
        E e = jf::default_entry<E>(keys);
        jf::read_entry(ini, k.section, i, e, keys);
        list.push_back(std::move(e));
    }
}

void read_places(S& s, const plat::IniFile& ini, const jf::Key& k)
{
    // Read after Dest_path, Same_as_source and Sub_folder, which the one-place
    // fallback uses.
    constexpr auto keys = jf::place_keys<TSavePlace>();
    s.save_places.clear();
    const int n = list_count(ini, k);
    for (int i = 1; i <= n; ++i) {
        // A count past the places the file holds names no place: saving the
        // result again for each of them would only repeat the first write.
        if (!jf::entry_named(ini, k.section, i, keys))
            continue;
        TSavePlace p = jf::default_entry<TSavePlace>(keys);
        jf::read_entry(ini, k.section, i, p, keys);
        s.save_places.push_back(p);
    }
    if (s.save_places.empty()) {
        TSavePlace p;
        p.place_type = "local";
        p.folder = s.dest_path;
        p.subfolder = s.sub_folder;
        p.option = s.same_as_source ? 0 : (!plat::trim(s.sub_folder).empty() ? 1 : 2);
        p.custom_ind = 0;
        s.save_places.push_back(p);
    }
}

void read_lists(S& s, const plat::IniFile& ini)
{
    for (const auto& r : kRows) {
        if (r.part != jf::Part::list || !r.key.en.reads())
            continue;
        switch (r.list) {
        case jf::List::places:
            read_places(s, ini, r.key);
            break;
        case jf::List::svg_fonts:
            read_list(s.svg_fonts, ini, r.key, jf::svg_font_keys<TSVGReplaceFonts>());
            break;
        case jf::List::plt_pens:
            read_list(s.plt_pens, ini, r.key, jf::plt_pen_keys<TPLTPens>());
            break;
        case jf::List::custom_places:
            break; // the front end's alone
        }
    }
}

void write_list(const S& s, plat::IniFile& ini, const jf::Row<S>& r)
{
    switch (r.list) {
    case jf::List::places:
        jf::write_list(ini, r.key.section, r.key.name, s.save_places, jf::place_keys<TSavePlace>());
        break;
    case jf::List::svg_fonts:
        jf::write_list(ini, r.key.section, r.key.name, s.svg_fonts, jf::svg_font_keys<TSVGReplaceFonts>());
        break;
    case jf::List::plt_pens:
        jf::write_list(ini, r.key.section, r.key.name, s.plt_pens, jf::plt_pen_keys<TPLTPens>());
        break;
    case jf::List::custom_places:
        break;
    }
}

/// The keys the engine writes in its main pass, in the order of the model's
/// fields: members declared later lie at higher addresses.
const std::vector<const jf::Row<S>*>& keys_in_model_order()
{
    static const std::vector<const jf::Row<S>*> order = [] {
        static const S probe{};
        const auto address = [](const jf::Row<S>* r) {
            return std::visit(
                [](auto member) -> const void* {
                    if constexpr (std::is_same_v<decltype(member), std::monostate>)
                        return nullptr;
                    else
                        return &(probe.*member);
                },
                r->field);
        };
        std::vector<const jf::Row<S>*> v;
        for (const auto& r : kRows)
            if (r.part == jf::Part::key && r.key.en.use == jf::Engine::Use::writes)
                v.push_back(&r);
        std::sort(v.begin(), v.end(), [&](const jf::Row<S>* a, const jf::Row<S>* b) {
            return std::less<const void*>()(address(a), address(b));
        });
        return v;
    }();
    return order;
}

} // namespace

void TMainSettings::SetDefault()
{
    jf::set_defaults(*this, kRows, jf::Program::engine, {pictures_folder(), default_temp_folder()});
    save_places.clear();
    svg_fonts.clear();
    plt_pens.clear();
    cfg_file.clear();
    counter = 0;
    to_one_was_changed = false;
    apply_corrections();
}

void TMainSettings::apply_corrections()
{
    jf::hold_to_limits(*this, kRows, jf::Program::engine);
    plat::job_limits::set_choice_flags(*this);
}

void TMainSettings::options_from_flags()
{
    // The later flag wins when several are set.
    int m = 1;
    if (convert_one_to_one) m = 1;
    if (save_all_to_one) m = 2;
    if (save_separately) m = 3;
    if (save_group_to_one) m = 4;
    multipage_option = m;
    int c = 2;
    if (use_original_colors) c = 1;
    if (use_optimum_colors) c = 2;
    if (use_defined_colors) c = 3;
    color_option = c;
    int d = 1;
    if (use_original_dpi) d = 1;
    if (use_defined_dpi) d = 2;
    dpi_option = d;
    int k = 1;
    if (upper_case_name) k = 1;
    if (lower_case_name) k = 2;
    case_option = k;
}

bool TMainSettings::read_ini_settings(const std::string& _filename, int /*_ini_cfg*/)
{
    // Read the whole file once: the two-byte test and the decoding see the
    // same bytes, and nothing changes when the file is unusable.
    const auto bytes = plat::read_file_bytes(_filename);
    if (!bytes)
        throw EInOutError("Cannot open the job file " + _filename);
    if (bytes->size() < 2)
        throw EInOutError("The job file is too short: " + _filename);
    const bool utf16 = static_cast<unsigned char>((*bytes)[0]) == 0xFF && static_cast<unsigned char>((*bytes)[1]) == 0xFE;
    // FF FE means UTF-16 LE; otherwise a byte-order mark picks the encoding,
    // else the 8-bit code page, which is UTF-8 here.
    plat::IniFile ini;
    ini.set_text(plat::decode_text(*bytes, utf16 ? plat::TextEncoding::Utf16LE : plat::TextEncoding::Utf8));

    for (const auto& r : kRows)
        if (r.part == jf::Part::key && r.key.en.reads())
            read_key(*this, ini, r.key, r.field);
    read_lists(*this, ini);
    jf::read_thumbnails(*this, ini);

    apply_corrections();
    return false;
}

bool TMainSettings::write_ini_settings(const std::string& _filename, int /*_ini_cfg*/)
{
    options_from_flags();
    plat::IniFile ini(_filename);

    // The lists first, each with the keys written beside it, then every other
    // key, then the thumbnail sets.
    for (const auto& r : kRows) {
        if (r.part == jf::Part::list && r.key.en.writes())
            write_list(*this, ini, r);
        else if (r.part == jf::Part::key && r.key.en.use == jf::Engine::Use::writes_early)
            write_key(*this, ini, r.key, r.field);
    }
    for (const jf::Row<S>* r : keys_in_model_order())
        write_key(*this, ini, r->key, r->field);
    jf::write_thumbnails(*this, ini);

    // The copy holds the PDF passwords as typed: readable by the owner only,
    // from its first byte on.
    if (!ini.save_as(_filename, plat::FileAccess::OwnerOnly))
        throw EInOutError("Cannot write the settings file " + _filename);
    return true;
}

} // namespace tv
