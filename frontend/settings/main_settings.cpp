#include "frontend/settings/main_settings.h"

#include "platform/ini.h"
#include "platform/job_file.h"
#include "platform/job_limits.h"
#include "platform/paths.h"
#include "platform/text.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <type_traits>

namespace frontend {

namespace {

using S = TMainSettings;
namespace jf = plat::job_file;

constexpr auto kRows = jf::front_end_rows<S>();

// The two PDF passwords of "settings.cfg" are kept here instead of in the file.
// No secret service runs on this platform build, so they last as long as the
// process does.
class SecretStore {
public:
    void put(const std::string& name, const std::string& value)
    {
        std::lock_guard lock(mutex_);
        values_[name] = value;
    }
    std::string get(const std::string& name) const
    {
        std::lock_guard lock(mutex_);
        auto it = values_.find(name);
        return it == values_.end() ? std::string() : it->second;
    }

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string> values_;
};

SecretStore& secrets()
{
    static SecretStore store;
    return store;
}

bool same_file(const std::string& a, const std::string& b)
{
    std::error_code ec1, ec2;
    auto pa = std::filesystem::weakly_canonical(a, ec1);
    auto pb = std::filesystem::weakly_canonical(b, ec2);
    return !ec1 && !ec2 && pa == pb;
}

std::string secret_name(const jf::Key& k) { return std::string(k.section) + "/" + k.name; }

// Writes the keys of one mode into the INI text.
struct Writer {
    static constexpr bool reading = false;
    plat::IniFile& ini;
    unsigned mode;
    bool user_file; // the per-user settings.cfg

    bool on(const jf::Key& k) const { return !(k.fe & jf::never_written) && (k.fe & jf::M123 & mode) != 0; }

    void key(S& s, const jf::Row<S>& r)
    {
        std::visit(
            [&](auto m) {
                if constexpr (!std::is_same_v<decltype(m), std::monostate>) {
                    using T = std::remove_cvref_t<decltype(s.*m)>;
                    const T& v = s.*m;
                    const jf::Key& k = r.key;
                    if constexpr (std::is_same_v<T, float>) {
                        // The float's own shortest text, so 1.1 is not written as 1.100000023841858.
                        char buf[32];
                        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
                        ini.write_string(k.section, k.name, ec == std::errc() ? std::string(buf, end) : std::string("1"));
                    } else if constexpr (std::is_same_v<T, std::string>) {
                        // The per-user file gets an empty value; the password goes to the store.
                        if ((k.fe & jf::secret) && user_file) {
                            secrets().put(secret_name(k), v);
                            ini.write_string(k.section, k.name, "");
                        } else {
                            jf::write_value(ini, k.section, k.name, k.type, v);
                        }
                    } else {
                        jf::write_value(ini, k.section, k.name, k.type, v);
                    }
                }
            },
            r.field);
    }
    template <class E, class Keys>
    void list(std::vector<E>& list, const jf::Key& k, const Keys& keys)
    {
        jf::write_list(ini, k.section, k.name, list, keys);
    }
    void thumbnails(S& s) { jf::write_thumbnails(s, ini); }
};

// Reads the keys of one mode, each with the field's current value as default.
struct Reader {
    static constexpr bool reading = true;
    const plat::IniFile& ini;
    unsigned mode;
    bool user_file;

    bool on(const jf::Key& k) const
    {
        const unsigned modes = (k.fe & jf::read_in_all_modes) ? jf::M123 : k.fe & jf::M123;
        return (modes & mode) != 0;
    }

    void key(S& s, const jf::Row<S>& r)
    {
        std::visit(
            [&](auto m) {
                if constexpr (!std::is_same_v<decltype(m), std::monostate>) {
                    using T = std::remove_cvref_t<decltype(s.*m)>;
                    T& v = s.*m;
                    const jf::Key& k = r.key;
                    if constexpr (std::is_same_v<T, float>) {
                        v = static_cast<float>(ini.read_float(k.section, k.name, v));
                    } else {
                        jf::read_value(ini, k.section, k.name, k.type, v);
                        // In the per-user file a password is only left by an
                        // older version; without one the stored password counts.
                        if constexpr (std::is_same_v<T, std::string>)
                            if ((k.fe & jf::secret) && user_file && v.empty())
                                v = secrets().get(secret_name(k));
                    }
                }
            },
            r.field);
    }
    /// Rebuilds a list from its count (0 when missing), every entry read with
    /// the entries' fixed defaults.
    template <class E, class Keys>
    void list(std::vector<E>& list, const jf::Key& k, const Keys& keys)
    {
        const int n = ini.read_integer(k.section, k.name, 0);
        if (n < 0)
            throw std::range_error("Invalid list length " + std::to_string(n) + " in [" + k.section + "] " + k.name);
        list.assign(static_cast<size_t>(n), jf::default_entry<E>(keys));
        for (int i = 1; i <= n; ++i)
            jf::read_entry(ini, k.section, i, list[static_cast<size_t>(i - 1)], keys);
    }
    void thumbnails(S& s) { jf::read_thumbnails(s, ini); }
};

template <class Io>
void exchange_list(S& s, Io& io, const jf::Row<S>& r)
{
    switch (r.list) {
    case jf::List::places:
        io.list(s.save_places, r.key, jf::place_keys<TSavePlace>());
        if (Io::reading && s.save_places.empty())
            s.save_places.push_back(TSavePlace{"local", s.dest_path, "", s.same_as_source ? 0 : 2, 0});
        break;
    case jf::List::custom_places:
        io.list(s.custom_places, r.key, jf::custom_place_keys<TCustomPlace>());
        break;
    case jf::List::svg_fonts:
        io.list(s.svg_fonts, r.key, jf::svg_font_keys<TSVGReplaceFonts>());
        break;
    case jf::List::plt_pens:
        io.list(s.plt_pens, r.key, jf::plt_pen_keys<TPLTPens>());
        break;
    }
}

// Every key of the mode, in the rows' order; the reader takes the same walk,
// so [Places] comes after Dest_path and Same_as_source, and the thumbnail sets
// after the other naming keys.
template <class Io>
void exchange(S& s, Io& io)
{
    for (const auto& r : kRows) {
        if (!io.on(r.key))
            continue;
        switch (r.part) {
        case jf::Part::key:
            io.key(s, r);
            break;
        case jf::Part::list:
            exchange_list(s, io, r);
            break;
        case jf::Part::thumbnails:
            io.thumbnails(s);
            break;
        }
    }
}

} // namespace

std::string TMainSettings::user_settings_file() { return plat::user_data_folder() + "/settings.cfg"; }

std::string TMainSettings::default_temp_folder()
{
    // Not created here: the main window makes its shared folders at start-up.
    // A blank in the path needs no detour to the drive root here, since every
    // path reaches outside programs quoted.
    return plat::with_slash(plat::trim(plat::common_data_folder())) + "Tervalon8/temp/";
}

void TMainSettings::SetDefault()
{
    jf::set_defaults(*this, kRows, jf::Program::front_end, {plat::pictures_folder(), default_temp_folder()});
    // The 700 x 500 view centred on the window; C++ division truncates toward
    // zero, as the centring wants.
    view_left = window_left + (window_width - 700) / 2;
    view_top = window_top + (window_height - 500) / 2;

    cfg_file.clear();
    only_first_page = false;
    preview_max_size = -1;
    custom_places.clear();
    save_places.assign(1, TSavePlace{"local", "", "Converted", 1, 0});
    svg_fonts.clear();
    plt_pens.clear();
    file_age = -1;
    multipage_start = multipage_end = 1;

    normalise_choices();
}

void TMainSettings::normalise_choices() { plat::job_limits::set_choice_flags(*this); }

void TMainSettings::apply_limits()
{
    jf::hold_to_limits(*this, kRows, jf::Program::front_end);
    plat::job_limits::set_choice_flags(*this);
}

bool TMainSettings::write_ini_settings(const std::string& _filename, int _ini_cfg)
{
    plat::IniFile ini;
    ini.set_file_name(_filename);
    if (plat::file_exists(_filename) && !ini.load(_filename, plat::TextEncoding::Utf16LE))
        throw std::runtime_error("Could not read the settings file " + _filename);
    if (lang_file.empty())
        lang_file = "english";
    Writer io{ini, jf::mode_bit(_ini_cfg), same_file(_filename, user_settings_file())};
    try {
        exchange(*this, io);
    } catch (const plat::IniValueError&) {
        // A text with a line break would forge keys: the file stays as it was.
        throw;
    } catch (...) {
        ini.update_file(); // what was set so far still reaches the file
        throw;
    }
    // A job file has to carry the PDF passwords as typed, so at least no other
    // user may read it, not even while it is being written.
    const bool passwords = !pdf_user_password.empty() || !pdf_owner_password.empty();
    const bool secret = passwords && !io.user_file && (io.mode & jf::M12);
    if (!ini.update_file(secret ? plat::FileAccess::OwnerOnly : plat::FileAccess::Default))
        throw std::runtime_error("Could not write the settings file " + _filename);
    return true;
}

bool TMainSettings::read_ini_settings(const std::string& _filename, int _ini_cfg)
{
    only_first_page = false;
    preview_max_size = -1;
    plat::IniFile ini;
    // A missing file reads as an empty one.
    if (plat::file_exists(_filename) && !ini.load(_filename, plat::TextEncoding::Utf16LE))
        throw std::runtime_error("Could not read the settings file " + _filename);
    Reader io{ini, jf::mode_bit(_ini_cfg), same_file(_filename, user_settings_file())};
    exchange(*this, io);
    apply_limits();
    return true;
}

bool TMainSettings::write_default_log(const std::string& _filename)
{
    log_height = 455;
    log_width = 688;
    log_left = window_left + (window_width - 688) / 2;
    log_top = window_top + (window_height - 455) / 2;
    log_w1 = log_w2 = log_w3 = log_w4 = 0;

    plat::IniFile ini;
    ini.set_file_name(_filename);
    if (plat::file_exists(_filename))
        ini.load(_filename, plat::TextEncoding::Utf16LE);
    ini.write_string("Main", "Source_folder", "");
    write_log_geometry(ini, log_left, log_top, log_height, log_width, {log_w1, log_w2, log_w3, log_w4});
    return ini.update_file();
}

void write_log_geometry(plat::IniFile& ini, int left, int top, int height, int width,
                        const std::array<int, 4>& columns)
{
    ini.write_integer("Log", "Left", left);
    ini.write_integer("Log", "Top", top);
    ini.write_integer("Log", "Height", height);
    ini.write_integer("Log", "Width", width);
    ini.write_integer("Log", "W1", columns[0]);
    ini.write_integer("Log", "W2", columns[1]);
    ini.write_integer("Log", "W3", columns[2]);
    ini.write_integer("Log", "W4", columns[3]);
}

} // namespace frontend
