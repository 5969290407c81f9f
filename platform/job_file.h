#pragma once
// The job file, described once: every section and key that the front end and
// the engine read or write, with the value's type, its limits and each
// program's default (the rows are in job_file_keys.inc). Both settings models
// read and write the file through these rows, and the tests take their key
// lists from them, so a key added, changed or removed here reaches both
// programs and the tests at once.
//
// What differs between the programs stays in the row that says so: a default
// of each, a key only one of them reads, a limit only the engine applies. How
// each program reads and writes a value of its own kind (the scale factor's
// number format, the passwords of settings.cfg, quoted substrings) is its own.
#include "platform/ini.h"
#include "platform/job_limits.h"
#include "platform/text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace plat::job_file {

namespace lim = plat::job_limits;

/// The value's form in the file. Byte keeps the low 8 bits of the integer
/// read, Colour the low 32; UpperText is written in upper case and read with
/// the upper-cased current value as default.
enum Type { Bool, Int, Byte, Colour, Float, Text, UpperText };

/// A default as a row gives it.
struct DefVal {
    enum class Kind {
        value,
        pictures,          ///< the program's pictures folder
        temp_folder,       ///< the program's own temporary folder
        kept,              ///< the model's reset leaves the field as it is
        kept_unless_empty, ///< kept, unless empty: then `s`
        derived,           ///< the model's reset works it out from other fields
    };
    Kind kind = Kind::value;
    long long i = 0;
    double f = 0;
    const char* s = "";
    constexpr DefVal(bool v) : i(v ? 1 : 0) {}
    constexpr DefVal(int v) : i(v) {}
    constexpr DefVal(unsigned v) : i(v) {}
    constexpr DefVal(double v) : f(v) {}
    constexpr DefVal(const char* v) : s(v) {}
    constexpr DefVal(Kind k, const char* v = "") : kind(k), s(v) {}
};
inline constexpr DefVal pictures{DefVal::Kind::pictures};
inline constexpr DefVal temp_folder{DefVal::Kind::temp_folder};
inline constexpr DefVal kept{DefVal::Kind::kept};
inline constexpr DefVal derived{DefVal::Kind::derived};
constexpr DefVal kept_unless_empty(const char* v) { return DefVal(DefVal::Kind::kept_unless_empty, v); }

/// The front end's default and the engine's.
struct Defaults {
    DefVal fe, en;
    constexpr Defaults(DefVal both) : fe(both), en(both) {}
    template <class T>
        requires std::is_constructible_v<DefVal, T>
    constexpr Defaults(T both) : fe(both), en(both)
    {
    }
    constexpr Defaults(DefVal f, DefVal e) : fe(f), en(e) {}
};
/// A key whose two defaults differ: the front end's, then the engine's.
constexpr Defaults fe_en(DefVal f, DefVal e) { return Defaults(f, e); }

// The front end: the modes that write a key and read it (bit 0 mode 1, the full
// settings; bit 1 mode 2, item snapshots and job files; bit 2 mode 3, the
// reading options), and more about it.
inline constexpr unsigned M1 = 1, M12 = 3, M123 = 7;
inline constexpr unsigned read_in_all_modes = 8; ///< written in its modes, read in all three
inline constexpr unsigned never_written = 16;    ///< read in its modes, never written
inline constexpr unsigned secret = 32;           ///< settings.cfg keeps the value in the secret store
constexpr unsigned mode_bit(int mode) { return mode >= 1 && mode <= 3 ? 1u << (mode - 1) : 0u; }

/// What the engine does with a key.
struct Engine {
    enum class Use { none, reads, writes, writes_early };
    Use use = Use::none;
    bool in_quotes = false;         ///< written inside double quotes, every quote removed on reading
    const char* spelling = nullptr; ///< the key's name as the engine writes it, where it differs
    constexpr bool reads() const { return use != Use::none; }
    constexpr bool writes() const { return use == Use::writes || use == Use::writes_early; }
    constexpr Engine quoted() const
    {
        Engine e = *this;
        e.in_quotes = true;
        return e;
    }
    constexpr Engine spelled(const char* key) const
    {
        Engine e = *this;
        e.spelling = key;
        return e;
    }
};
inline constexpr Engine no_engine{};
inline constexpr Engine engine{Engine::Use::writes};
inline constexpr Engine engine_early{Engine::Use::writes_early};
inline constexpr Engine engine_reads{Engine::Use::reads};

enum class Program { front_end, engine };

/// The range a read value is held to (platform/job_limits.h).
struct Limit {
    enum class Kind { none, clamped, or_else, at_least };
    Kind kind = Kind::none;
    int lo = 0, hi = 0, other = 0;
    bool engine_only = false;
    constexpr Limit() = default;
    constexpr Limit(lim::Clamped c) : kind(Kind::clamped), lo(c.lo), hi(c.hi) {}
    constexpr Limit(lim::OrElse o) : kind(Kind::or_else), lo(o.lo), hi(o.hi), other(o.other) {}
    constexpr Limit(lim::AtLeast a) : kind(Kind::at_least), lo(a.lo) {}
    constexpr bool held_by(Program p) const { return kind != Kind::none && (!engine_only || p == Program::engine); }
    constexpr int operator()(int v) const
    {
        switch (kind) {
        case Kind::clamped:
            return lim::Clamped{lo, hi}(v);
        case Kind::or_else:
            return lim::OrElse{lo, hi, other}(v);
        case Kind::at_least:
            return lim::AtLeast{lo}(v);
        case Kind::none:
            break;
        }
        return v;
    }
};
constexpr Limit engine_only(Limit l)
{
    l.engine_only = true;
    return l;
}

/// One row without its field.
struct Key {
    const char* section;
    const char* name;
    Type type;
    Defaults def;
    unsigned fe = 0; ///< the front end's modes and ways; 0: not the front end's
    Engine en = {};
    Limit limit = {};
};

/// What a row describes: a key, a numbered list, or the thumbnail sets.
enum class Part { key, list, thumbnails };
enum class List { places, custom_places, svg_fonts, plt_pens };

template <class S>
using FieldRef =
    std::variant<std::monostate, bool S::*, int S::*, std::uint8_t S::*, std::uint32_t S::*, float S::*, std::string S::*>;

template <class T>
constexpr bool fits(Type t)
{
    if constexpr (std::is_same_v<T, bool>)
        return t == Bool;
    else if constexpr (std::is_same_v<T, int>)
        return t == Int;
    else if constexpr (std::is_same_v<T, std::uint8_t>)
        return t == Byte;
    else if constexpr (std::is_same_v<T, std::uint32_t>)
        return t == Colour;
    else if constexpr (std::is_same_v<T, float>)
        return t == Float;
    else if constexpr (std::is_same_v<T, std::string>)
        return t == Text || t == UpperText;
    else
        return false;
}

/// A row bound to the fields of one program's model `S`.
template <class S>
struct Row {
    Part part = Part::key;
    List list = List::places;
    const char* field_name = "";
    FieldRef<S> field;
    Key key;

    template <class T>
    constexpr Row(const char* name, T S::* f, const Key& k) : field_name(name), field(f), key(k)
    {
        // Evaluated while the rows are built at compile time: a row whose type
        // does not fit its field does not compile.
        if (!fits<T>(k.type))
            throw std::logic_error("the row's type does not fit its field");
    }
    /// The other program's key: it has no field here.
    constexpr explicit Row(const Key& k) : key(k) {}
    constexpr Row(List l, const Key& k) : part(Part::list), list(l), key(k) {}
    constexpr Row(Part p, const Key& k) : part(p), key(k) {}
};

/// A row of one program's alone: bound to its field in that program's model,
/// without a field in the other's (whose model has no such member).
template <Program owner, Program p, class S, class Member>
constexpr Row<S> own_row(const char* name, Member member, const Key& k)
{
    if constexpr (owner == p)
        return Row<S>(name, member(static_cast<S*>(nullptr)), k);
    else
        return Row<S>(k);
}

/// Program `p`'s rows, bound to its model `S`, in the front end's order.
template <class S, Program p>
constexpr auto rows()
{
#define TV_JOB_MEMBER(field) [](auto* s) { return &std::remove_pointer_t<decltype(s)>::field; }
#define TV_BOTH(field, sec, name, type, def, fe, en, ...)                                                        \
    Row<S>{#field, &S::field, Key{sec, name, type, def, fe, en __VA_OPT__(, ) __VA_ARGS__}},
#define TV_FRONT(field, sec, name, type, def, fe, ...)                                                           \
    own_row<Program::front_end, p, S>(#field, TV_JOB_MEMBER(field),                                             \
                                      Key{sec, name, type, def, fe, no_engine __VA_OPT__(, ) __VA_ARGS__}),
#define TV_ENGINE(field, sec, name, type, def, en, ...)                                                          \
    own_row<Program::engine, p, S>(#field, TV_JOB_MEMBER(field),                                                \
                                   Key{sec, name, type, def, 0, en __VA_OPT__(, ) __VA_ARGS__}),
#define TV_LIST(which, sec, name, fe, en) Row<S>{List::which, Key{sec, name, Int, 0, fe, en}},
#define TV_THUMBS(fe, en) Row<S>{Part::thumbnails, Key{"Thumbnails", "", Int, 0, fe, en}},
    return std::to_array<Row<S>>({
#include "platform/job_file_keys.inc"
    });
#undef TV_JOB_MEMBER
}

template <class S>
constexpr auto front_end_rows()
{
    return rows<S, Program::front_end>();
}
template <class S>
constexpr auto engine_rows()
{
    return rows<S, Program::engine>();
}

/// A row of either program with the name of its field, for looking at the
/// whole table (the tests).
struct AnyRow {
    Part part;
    List list;
    const char* field_name;
    Key key;
};

constexpr auto all_rows()
{
#define TV_BOTH(field, sec, name, type, def, fe, en, ...)                                                     \
    AnyRow{Part::key, List::places, #field, Key{sec, name, type, def, fe, en __VA_OPT__(, ) __VA_ARGS__}},
#define TV_FRONT(field, sec, name, type, def, fe, ...)                                                        \
    AnyRow{Part::key, List::places, #field, Key{sec, name, type, def, fe, no_engine __VA_OPT__(, ) __VA_ARGS__}},
#define TV_ENGINE(field, sec, name, type, def, en, ...)                                                       \
    AnyRow{Part::key, List::places, #field, Key{sec, name, type, def, 0, en __VA_OPT__(, ) __VA_ARGS__}},
#define TV_LIST(which, sec, name, fe, en) AnyRow{Part::list, List::which, #which, Key{sec, name, Int, 0, fe, en}},
#define TV_THUMBS(fe, en) AnyRow{Part::thumbnails, List::places, "", Key{"Thumbnails", "", Int, 0, fe, en}},
    return std::to_array<AnyRow>({
#include "platform/job_file_keys.inc"
    });
}

// ---- Thumbnail sets -------------------------------------------------------

inline constexpr int thumb_sets = 5;
/// [Thumbnails] holds set 0, [Thumbnails_1] to [Thumbnails_4] sets 1 to 4.
inline std::string thumb_section(int set) { return set == 0 ? std::string("Thumbnails") : "Thumbnails_" + std::to_string(set); }
/// Written after set 0 for older readers, always 5; never read: the sets are always five.
inline constexpr const char* thumb_count_key = "Count_more";

template <class S>
using SetRef = std::variant<std::array<bool, thumb_sets> S::*, std::array<int, thumb_sets> S::*,
                            std::array<std::string, thumb_sets> S::*>;
template <class S>
using SingleRef = std::variant<std::monostate, bool S::*, int S::*, std::string S::*>;

/// One key of every set: the five-element field, and the single field that
/// holds set 0 as last read, where the model has one. A limit holds only the
/// single field; the sets keep what they read.
template <class S>
struct ThumbKey {
    const char* name;
    Type type;
    DefVal def;
    SetRef<S> sets;
    SingleRef<S> single;
    Limit single_limit = {};
};

template <class S>
constexpr auto thumb_keys()
{
    return std::to_array<ThumbKey<S>>({
        {"Create_thumbnails", Bool, false, &S::create_thumb_arr, &S::create_thumb},
        {"Folder", Text, pictures, &S::thumb_folder_arr, &S::thumb_folder},
        {"Width", Int, 100, &S::thumb_width_arr, &S::thumb_width},
        {"Height", Int, 100, &S::thumb_height_arr, &S::thumb_height},
        {"Resize_type", Int, 0, &S::thumb_resize_type_arr, &S::thumb_resize_type, lim::thumb_resize_type},
        {"Do_not_resize_if_less", Bool, false, &S::thumb_not_resize_arr, &S::thumb_not_resize},
        {"Mask", Text, "<filename>_thumb", &S::thumb_mask_arr, &S::thumb_mask},
        {"Counter", Int, 0, &S::thumb_counter_arr, &S::thumb_counter},
        {"Ext", Text, "jpg", &S::thumb_ext_arr, &S::thumb_ext},
        {"Jpg_q", Int, 80, &S::thumb_jpg_q_arr, {}},
        {"First_p", Bool, false, &S::thumb_first_p_arr, {}},
    });
}

// ---- Entries of the numbered lists ------------------------------------------

/// One key of a list entry: the word before the entry's number (Folder1,
/// Pen_width_12), the entry's field and its default when the key is missing.
template <class E>
struct EntryKey {
    const char* word;
    std::variant<int E::*, std::string E::*> field;
    DefVal def;
    bool names_entry = false; ///< an entry without any such key in the file is no entry (engine)
};

template <class E>
constexpr auto place_keys()
{
    return std::to_array<EntryKey<E>>({
        {"Type", &E::place_type, "", true},
        {"Folder", &E::folder, "", true},
        {"Subfolder", &E::subfolder, ""},
        {"Option", &E::option, 2},
        {"Custom_ind", &E::custom_ind, 2},
    });
}

/// [CustomPlaces]: the front end's named places, read in mode 1 only.
template <class E>
constexpr auto custom_place_keys()
{
    return std::to_array<EntryKey<E>>({
        {"Name", &E::name, ""},
        {"Folder", &E::folder, ""},
        {"Subfolder", &E::subfolder, ""},
        {"Option", &E::option, 2},
    });
}

template <class E>
constexpr auto svg_font_keys()
{
    return std::to_array<EntryKey<E>>({
        {"Font1_", &E::font1, ""},
        {"Font2_", &E::font2, ""},
    });
}

template <class E>
constexpr auto plt_pen_keys()
{
    return std::to_array<EntryKey<E>>({
        {"Pen_num_", &E::num, 1},
        {"Pen_width_", &E::width, "0.4"},
        {"Pen_color_", &E::color, "rgb(0,0,0)"},
    });
}

inline std::string numbered(const char* word, int n) { return word + std::to_string(n); }

// ---- Reading, writing and defaults shared by both programs ------------------

template <class>
inline constexpr bool always_false = false;

/// Reads one value with its current value as the default; `type` only tells
/// text from upper-case text. Floats are each program's own (their number
/// formats differ).
template <class T>
void read_value(const IniFile& ini, std::string_view section, std::string_view key, Type type, T& v)
{
    if constexpr (std::is_same_v<T, std::string>)
        v = ini.read_string(section, key, type == UpperText ? upper_ascii(v) : v);
    else if constexpr (std::is_same_v<T, bool>)
        v = ini.read_bool(section, key, v);
    else if constexpr (std::is_same_v<T, std::uint8_t>)
        v = static_cast<std::uint8_t>(ini.read_integer(section, key, v) & 0xFF);
    else if constexpr (std::is_same_v<T, std::uint32_t>)
        v = static_cast<std::uint32_t>(ini.read_int64(section, key, v) & 0xFFFFFFFFLL);
    else if constexpr (std::is_same_v<T, int>)
        v = ini.read_integer(section, key, v);
    else
        static_assert(always_false<T>, "each program reads its floats itself");
}

template <class T>
void write_value(IniFile& ini, std::string_view section, std::string_view key, Type type, const T& v)
{
    if constexpr (std::is_same_v<T, std::string>)
        ini.write_string(section, key, type == UpperText ? upper_ascii(v) : v);
    else if constexpr (std::is_same_v<T, bool>)
        ini.write_bool(section, key, v);
    else if constexpr (std::is_integral_v<T>)
        ini.write_integer(section, key, static_cast<long long>(v));
    else
        static_assert(always_false<T>, "each program writes its floats itself");
}

/// The folders a default may name, as the program finds them.
struct Folders {
    std::string pictures;
    std::string temp;
};

template <class T>
void set_default(T& f, const DefVal& d, const Folders& folders)
{
    using K = DefVal::Kind;
    if constexpr (std::is_same_v<T, std::string>) {
        switch (d.kind) {
        case K::value:
            f = d.s;
            break;
        case K::pictures:
            f = folders.pictures;
            break;
        case K::temp_folder:
            f = folders.temp;
            break;
        case K::kept_unless_empty:
            if (f.empty())
                f = d.s;
            break;
        case K::kept:
        case K::derived:
            break;
        }
    } else if (d.kind == K::value) {
        if constexpr (std::is_same_v<T, float>)
            f = static_cast<float>(d.f);
        else if constexpr (std::is_same_v<T, bool>)
            f = d.i != 0;
        else
            f = static_cast<T>(d.i);
    }
}

/// The five thumbnail sets and the single fields to their defaults.
template <class S>
void set_thumb_defaults(S& s, const Folders& folders)
{
    for (const auto& t : thumb_keys<S>()) {
        std::visit(
            [&](auto m) {
                for (auto& x : s.*m)
                    set_default(x, t.def, folders);
            },
            t.sets);
        std::visit(
            [&](auto m) {
                if constexpr (!std::is_same_v<decltype(m), std::monostate>)
                    set_default(s.*m, t.def, folders);
            },
            t.single);
    }
    s.count_thumb = thumb_sets;
    s.create_any_thumb = false;
}

/// Every field of `rows` and of the thumbnail sets to the program's default.
template <class S, class Rows>
void set_defaults(S& s, const Rows& rows, Program program, const Folders& folders)
{
    for (const auto& r : rows)
        std::visit(
            [&](auto m) {
                if constexpr (!std::is_same_v<decltype(m), std::monostate>)
                    set_default(s.*m, program == Program::front_end ? r.key.def.fe : r.key.def.en, folders);
            },
            r.field);
    set_thumb_defaults(s, folders);
}

/// Holds every field of `rows` that has a limit the program applies.
template <class S, class Rows>
void hold_to_limits(S& s, const Rows& rows, Program program)
{
    for (const auto& r : rows)
        if (r.part == Part::key && r.key.limit.held_by(program))
            if (auto* m = std::get_if<int S::*>(&r.field))
                s.*(*m) = r.key.limit(s.*(*m));
    for (const auto& t : thumb_keys<S>())
        if (auto* m = std::get_if<int S::*>(&t.single); m && t.single_limit.held_by(program))
            s.*(*m) = t.single_limit(s.*(*m));
}

/// Reads [Thumbnails] into the single fields, then the five sets.
template <class S>
void read_thumbnails(S& s, const IniFile& ini)
{
    for (const auto& t : thumb_keys<S>())
        std::visit(
            [&](auto m) {
                if constexpr (!std::is_same_v<decltype(m), std::monostate>)
                    read_value(ini, thumb_section(0), t.name, t.type, s.*m);
            },
            t.single);
    for (int set = 0; set < thumb_sets; ++set) {
        const std::string section = thumb_section(set);
        for (const auto& t : thumb_keys<S>())
            std::visit([&](auto m) { read_value(ini, section, t.name, t.type, (s.*m)[set]); }, t.sets);
    }
    s.count_thumb = thumb_sets;
    s.create_any_thumb = std::any_of(s.create_thumb_arr.begin(), s.create_thumb_arr.end(), [](bool b) { return b; });
}

/// Writes the five sets from the five-element fields; the single fields are
/// not written.
template <class S>
void write_thumbnails(S& s, IniFile& ini)
{
    s.count_thumb = thumb_sets;
    for (int set = 0; set < thumb_sets; ++set) {
        const std::string section = thumb_section(set);
        for (const auto& t : thumb_keys<S>())
            std::visit([&](auto m) { write_value(ini, section, t.name, t.type, (s.*m)[set]); }, t.sets);
        if (set == 0)
            ini.write_integer(section, thumb_count_key, s.count_thumb);
    }
}

/// A list entry with every field at its default.
template <class E, class Keys>
E default_entry(const Keys& keys)
{
    E e{};
    for (const auto& k : keys)
        std::visit([&](auto m) { set_default(e.*m, k.def, Folders{}); }, k.field);
    return e;
}

/// Reads entry `n` (counting from 1) with its current values as defaults.
template <class E, class Keys>
void read_entry(const IniFile& ini, std::string_view section, int n, E& e, const Keys& keys)
{
    for (const auto& k : keys)
        std::visit([&](auto m) { read_value(ini, section, numbered(k.word, n), Text, e.*m); }, k.field);
}

/// Writes the count, then every entry.
template <class E, class Keys>
void write_list(IniFile& ini, std::string_view section, std::string_view count_key, const std::vector<E>& list,
                const Keys& keys)
{
    ini.write_integer(section, count_key, static_cast<long long>(list.size()));
    for (size_t i = 0; i < list.size(); ++i)
        for (const auto& k : keys)
            std::visit([&](auto m) { write_value(ini, section, numbered(k.word, static_cast<int>(i) + 1), Text, list[i].*m); },
                       k.field);
}

/// True when the file holds a key that names entry `n`.
template <class Keys>
bool entry_named(const IniFile& ini, std::string_view section, int n, const Keys& keys)
{
    for (const auto& k : keys)
        if (k.names_entry && ini.value_exists(section, numbered(k.word, n)))
            return true;
    return false;
}

} // namespace plat::job_file
