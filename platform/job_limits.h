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

// Read by both programs.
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

// Read by the engine only.
inline constexpr Clamped svg_units{0, 1};

// Read by the front end only (the main window's own choices).
inline constexpr OrElse less_bytes{0, 3, 1};
inline constexpr OrElse more_bytes{0, 3, 3};
inline constexpr Clamped icons_list_details{0, 3};

/// Holds a model's four one-of choices to their limits and sets the flags the
/// model keeps beside each (one flag per choice, exactly one of them true).
template <class Settings>
void settle_choices(Settings& s)
{
    s.multipage_option = multipage_option(s.multipage_option);
    s.convert_one_to_one = s.multipage_option == 1;
    s.save_all_to_one = s.multipage_option == 2;
    s.save_separately = s.multipage_option == 3;
    s.save_group_to_one = s.multipage_option == 4;
    s.multipage_group = multipage_group(s.multipage_group);
    s.color_option = color_option(s.color_option);
    s.use_original_colors = s.color_option == 1;
    s.use_optimum_colors = s.color_option == 2;
    s.use_defined_colors = s.color_option == 3;
    s.dpi_option = dpi_option(s.dpi_option);
    s.use_original_dpi = s.dpi_option == 1;
    s.use_defined_dpi = s.dpi_option == 2;
    s.case_option = case_option(s.case_option);
    s.upper_case_name = s.case_option == 1;
    s.lower_case_name = s.case_option == 2;
}

/// Holds every choice both models read to its limit (each model then holds
/// the few of its own).
template <class Settings>
void hold_shared(Settings& s)
{
    s.pdf_orientation = pdf_orientation(s.pdf_orientation);
    s.dxf_version = cad_version(s.dxf_version);
    s.dwg_version = cad_version(s.dwg_version);
    s.dxf_text = cad_text(s.dxf_text);
    s.dwg_text = cad_text(s.dwg_text);
    s.dxf_spline = cad_spline(s.dxf_spline);
    s.dwg_spline = cad_spline(s.dwg_spline);
    s.svg_size = svg_size(s.svg_size);
    s.dxf_dwg_units = dxf_dwg_units(s.dxf_dwg_units);
    s.jpg_color_space = jpg_color_space(s.jpg_color_space);
    s.tif_compr = tif_compr(s.tif_compr);
    s.save_path_info_option = save_path_info_option(s.save_path_info_option);
    settle_choices(s);
    s.thumb_resize_type = thumb_resize_type(s.thumb_resize_type);
}

} // namespace plat::job_limits
