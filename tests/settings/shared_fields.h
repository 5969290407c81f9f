#pragma once
// The fields the two settings models share, taken from the job file's rows:
// every key both programs read that the front end writes into its item
// snapshots and job files, the thumbnail sets, and the flags of the four
// one-of choices.
#include "platform/job_file.h"

// The rows are expanded inside plat::job_file so that their words (engine,
// pictures, M123...) are that namespace's even where a test has names of its
// own such as tvtest::engine().
namespace plat::job_file::shared_rows {

constexpr bool shared_key(const Key& k)
{
    return (k.fe & mode_bit(2)) && !(k.fe & never_written) && k.en.reads();
}

template <class A, class B, class F>
void for_each_key(const A& a, const B& b, F&& f)
{
#define TV_BOTH(field, sec, name, type, def, fe, en, ...)                                                        \
    if (shared_key(Key{sec, name, type, def, fe, en}))                                                           \
        f(#field, a.field, b.field);
#include "platform/job_file_keys.inc"
}

} // namespace plat::job_file::shared_rows

namespace tvtest {

/// Calls `f(name, a.field, b.field)` for every shared field; `a` and `b` may be
/// either model.
template <class A, class B, class F>
void for_each_shared_field(const A& a, const B& b, F&& f)
{
    using namespace plat::job_file;
    shared_rows::for_each_key(a, b, f);
    const auto ta = thumb_keys<A>();
    const auto tb = thumb_keys<B>();
    for (size_t i = 0; i < ta.size(); ++i) {
        const std::string name = std::string("[Thumbnails] ") + ta[i].name;
        std::visit(
            [&](auto ma, auto mb) {
                if constexpr (std::is_same_v<decltype(a.*ma), decltype(b.*mb)>)
                    f((name + " of the five sets").c_str(), a.*ma, b.*mb);
            },
            ta[i].sets, tb[i].sets);
        std::visit(
            [&](auto ma, auto mb) {
                if constexpr (!std::is_same_v<decltype(ma), std::monostate> &&
                              !std::is_same_v<decltype(mb), std::monostate>)
                    if constexpr (std::is_same_v<decltype(a.*ma), decltype(b.*mb)>)
                        f((name + " as last read").c_str(), a.*ma, b.*mb);
            },
            ta[i].single, tb[i].single);
    }
#define TV_SAME(field) f(#field, a.field, b.field);
    TV_SAME(count_thumb) TV_SAME(create_any_thumb)
    TV_SAME(convert_one_to_one) TV_SAME(save_all_to_one) TV_SAME(save_separately) TV_SAME(save_group_to_one)
    TV_SAME(use_original_colors) TV_SAME(use_optimum_colors) TV_SAME(use_defined_colors)
    TV_SAME(use_original_dpi) TV_SAME(use_defined_dpi) TV_SAME(upper_case_name) TV_SAME(lower_case_name)
#undef TV_SAME
}

} // namespace tvtest
