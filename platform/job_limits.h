#pragma once
// The limits a job file's choices are held to when read. The front end and the
// engine both read job files; the limits live here once so the two programs
// cannot come to disagree on what a stored value means.

namespace plat::job_limits {

/// A value outside [lo, hi] is moved to the nearer end.
struct Clamped {
    int lo, hi;
    constexpr int operator()(int v) const { return v < lo ? lo : (v > hi ? hi : v); }
};

/// A value outside [lo, hi] is replaced by `other`, a choice of its own.
struct OrElse {
    int lo, hi, other;
    constexpr int operator()(int v) const { return v < lo || v > hi ? other : v; }
};

/// A value below `lo` becomes `lo`.
struct AtLeast {
    int lo;
    constexpr int operator()(int v) const { return v < lo ? lo : v; }
};

// The rows of the job file (platform/job_file_keys.inc) name the limit of each
// key they hold.
inline constexpr Clamped pdf_orientation{0, 1};
inline constexpr OrElse cad_version{1, 8, 8}; // DXF and DWG
inline constexpr OrElse cad_text{0, 1, 0};
inline constexpr OrElse cad_spline{0, 1, 1};
inline constexpr OrElse svg_size{1, 2, 1};
inline constexpr OrElse dxf_dwg_units{1, 3, 1};
inline constexpr Clamped jpg_color_space{0, 4};
inline constexpr Clamped tif_compr{0, 7};
inline constexpr Clamped save_path_info_option{1, 3};
inline constexpr Clamped multipage_option{1, 4};
inline constexpr AtLeast multipage_group{1};
inline constexpr Clamped color_option{1, 3};
inline constexpr Clamped dpi_option{1, 2};
inline constexpr Clamped case_option{1, 2};
inline constexpr Clamped thumb_resize_type{0, 3};
inline constexpr Clamped svg_units{0, 1};
inline constexpr OrElse less_bytes{0, 3, 1};
inline constexpr OrElse more_bytes{0, 3, 3};
inline constexpr Clamped icons_list_details{0, 3};

/// Sets the flags a model keeps beside each of its four one-of choices (one
/// flag per value, exactly one of them true), from the choices held to their
/// limits.
template <class Settings>
void set_choice_flags(Settings& s)
{
    s.convert_one_to_one = s.multipage_option == 1;
    s.save_all_to_one = s.multipage_option == 2;
    s.save_separately = s.multipage_option == 3;
    s.save_group_to_one = s.multipage_option == 4;
    s.use_original_colors = s.color_option == 1;
    s.use_optimum_colors = s.color_option == 2;
    s.use_defined_colors = s.color_option == 3;
    s.use_original_dpi = s.dpi_option == 1;
    s.use_defined_dpi = s.dpi_option == 2;
    s.upper_case_name = s.case_option == 1;
    s.lower_case_name = s.case_option == 2;
}

} // namespace plat::job_limits
