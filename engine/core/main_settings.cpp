// The engine's job settings: defaults, reading with the corrections, writing.
#include "engine/core/main_settings.h"

#include "engine/core/declare.h"
#include "platform/ini.h"
#include "platform/job_limits.h"
#include "platform/paths.h"
#include "platform/text.h"

#include <algorithm>
#include <sys/stat.h>
#include <variant>

namespace tv {

namespace {

using S = TMainSettings;
using FieldRef = std::variant<bool S::*, int S::*, std::uint8_t S::*, std::string S::*, float S::*>;

/// A field's default as the table writes it; the field's type picks the member.
struct DefVal {
    constexpr DefVal(bool b) : i(b ? 1 : 0) {}
    constexpr DefVal(int v) : i(v) {}
    constexpr DefVal(double v) : f(v) {}
    constexpr DefVal(const char* v) : s(v) {}
    long long i = 0;
    double f = 0;
    const char* s = "";
};

enum : unsigned {
    kNoWrite = 1,        // read but never written
    kUpperDefault = 2,   // read with the current value in upper case as default
    kQuoted = 4,         // written inside double quotes, every quote removed on reading
    kEarly = 8,          // written with the lists at the start, not in the main pass
    kPictures = 16,      // default: the pictures folder
    kTempDefault = 32,   // default: the common data folder's temp folder
};

struct KeyDef {
    const char* section;
    const char* key;
    FieldRef field;
    DefVal def;
    unsigned flags = 0;
    const char* wsection = nullptr;  // spelling under which the writer puts it
    const char* wkey = nullptr;
};

// Every key of the job file the engine reads, in the order of the model.
const KeyDef kKeys[] = {
    {"Main", "Scale_koef", &S::scale_koef, 1.0},
    {"Main", "From_main", &S::from_main, false},
    {"Main", "Temp_folder", &S::temp_folder, "", kTempDefault},
    {"Main", "Cpu_priority", &S::cpu_priority, 2},
    {"Main", "Language", &S::lang_file, "english"},
    {"Main", "Init_folder", &S::init_folder, "", kPictures},
    {"Main", "Source_folder", &S::source_folder, "", kPictures},
    {"Main", "Current_folder", &S::current_folder, ""},
    {"Main", "Source_ext", &S::source_ext, ""},
    {"Main", "File_mask", &S::file_mask, "*"},
    {"Main", "Dest_path", &S::dest_path, "", kPictures},
    {"Main", "Sub_folder", &S::sub_folder, ""},
    {"Main", "Same_as_source", &S::same_as_source, false},
    {"Main", "Dest_ext", &S::dest_ext, "JPG"},
    {"Main", "Use_file_list", &S::use_file_list, ""},
    {"Main", "Read_subfolders", &S::read_subfolders, false},
    {"Main", "Photoshop_effects", &S::photoshop_path, ""},
    {"Main", "Show_transp", &S::show_transp, false},
    {"Main", "Transp_red", &S::transp_red, 255},
    {"Main", "Transp_green", &S::transp_green, 255},
    {"Main", "Transp_blue", &S::transp_blue, 255},
    {"Main", "Check_files", &S::check_files, false},
    {"Main", "S_file", &S::s_file, ""},
    {"Main", "O_file", &S::o_file, ""},
    {"Context_menu", "On", &S::context_on, true},
    {"Window", "Extension1", &S::ext11, "JPG", kUpperDefault | kNoWrite},
    {"Window", "Extension2", &S::ext22, "PNG", kUpperDefault | kNoWrite},
    {"Window", "Extension3", &S::ext33, "TIF", kUpperDefault | kNoWrite},
    {"Window", "Extension4", &S::ext44, "GIF", kUpperDefault | kNoWrite},
    {"Window", "Extension5", &S::ext55, "BMP", kUpperDefault | kNoWrite},
    {"Window", "Extension6", &S::ext66, "AVIF", kUpperDefault | kNoWrite},

    {"Multipage_settings", "Loading_option", &S::multipage_loading, 0},
    {"Multipage_settings", "Actions_option", &S::multipage_actions, 0},
    {"Multipage_settings", "Loading_pages", &S::loading_pages, ""},
    {"Multipage_settings", "Apply_actions_pages", &S::actions_pages, ""},
    {"Multipage_settings", "Pages_limit", &S::pages_limit, 3000, kNoWrite},
    {"Skip_blank_settings", "Skip_blank", &S::skip_blank, false},
    {"Skip_blank_settings", "Skip_blank_accuracy", &S::skip_blank_accuracy, 80},

    {"File_name", "Mask", &S::mask, "<filename>"},
    {"File_name", "Mask_prefix", &S::mask_prefix, ""},
    {"File_name", "Mask_suffix", &S::mask_suffix, ""},
    {"File_name", "Start_number", &S::start_number, 1},
    {"File_name", "Replace", &S::replace_file_name, false},
    {"File_name", "Substring_1", &S::replace_file_name_str1, "", kQuoted},
    {"File_name", "Substring_2", &S::replace_file_name_str2, "", kQuoted},
    {"File_name", "Case_option", &S::case_option, 1},
    {"File_name", "Change_case", &S::change_case, false},
    {"File_name", "Lower_case_ext", &S::lower_case_ext, true},

    {"Multipage", "Option", &S::multipage_option, 1},
    {"Multipage", "Merge_to_one", &S::merge_to_one, -1},
    {"Multipage", "Group", &S::multipage_group, 2},
    {"Colors", "Bits_per_sample", &S::bits_per_sample, 8},
    {"Colors", "Samples_per_pixel", &S::samples_per_pixel, 3},
    {"Colors", "Option", &S::color_option, 1},
    {"DPI", "X_dpi", &S::output_dpi_x, 300},
    {"DPI", "Y_dpi", &S::output_dpi_y, 300},
    {"DPI", "Option", &S::dpi_option, 1},

    {"Save", "Overwrite", &S::replace_ask_skip, 1, 0, nullptr, "OverWrite"},
    {"Save", "Copy_alpha", &S::copy_alpha, true},
    {"Save", "Copy_iptc", &S::copy_iptc, true},
    {"Save", "Copy_exif", &S::copy_exif, true},
    {"Save", "set_exif_title", &S::set_exif_title, false},
    {"Save", "set_exif_subject", &S::set_exif_subject, false},
    {"Save", "set_exif_keywords", &S::set_exif_keywords, false},
    {"Save", "set_exif_comment", &S::set_exif_comment, false},
    {"Save", "set_exif_author", &S::set_exif_author, false},
    {"Save", "set_exif_copyright", &S::set_exif_copyright, false},
    {"Save", "set_exif_color", &S::set_exif_color, false},
    {"Save", "exif_title", &S::exif_title, ""},
    {"Save", "exif_subject", &S::exif_subject, ""},
    {"Save", "exif_keywords", &S::exif_keywords, ""},
    {"Save", "exif_comment", &S::exif_comment, ""},
    {"Save", "exif_author", &S::exif_author, ""},
    {"Save", "exif_copyright", &S::exif_copyright, ""},
    {"Save", "exif_color", &S::exif_color, 0},
    {"Save", "Icc_option", &S::icc_option, 1},
    {"Save", "Icc_file", &S::icc_file, ""},
    {"Save", "Create_copies", &S::create_copies, false},
    {"Save", "Number_of_copies", &S::number_of_copies, 1},
    {"Save", "Copy_mask", &S::copy_mask, "<filename>"},
    {"Save", "Copy_counter", &S::copy_counter, 0},
    {"Save", "Same_Date", &S::same_file_date, 0, 0, nullptr, "Same_date"},
    {"Save", "Save_path", &S::save_path_info, false},
    {"Save", "Save_path_option", &S::save_path_info_option, 1},
    {"Save", "Delete_files", &S::delete_after_conversion, false},
    {"Save", "Delete_folders", &S::delete_empty_folders, false},
    {"Save", "Move_files", &S::move_after_conversion, false},
    {"Save", "Move_files_folder", &S::move_after_conversion_folder, "", kPictures},
    {"Save", "Move_unprocessed_files", &S::move_after_conversion_unprocessed, false},
    {"Save", "Move_unprocessed_files_folder", &S::move_after_conversion_unprocessed_folder, "", kPictures},
    {"Save", "Copy_if_same", &S::copy_if_same, false},

    {"EMF", "rclbounds", &S::emf_rclbounds, false, kEarly},
    {"EMF", "xps", &S::emf_xps, false, kEarly},
    {"SVG", "Replace_fonts", &S::svg_replace_fonts, false, kEarly},
    {"SVG", "Remove_background", &S::svg_remove_back, false, kEarly},
    {"SVG", "Raster", &S::svg_raster, false},
    {"SVG", "Raster_lossless", &S::svg_raster_lossless, false},
    {"SVG", "Quality", &S::svg_quality, 80},
    {"SVG", "Compressed", &S::svg_compressed, false},
    {"SVG", "Linked_images", &S::svg_linked_images, false},
    {"SVG", "Stroke_width", &S::svg_sw, "1"},
    {"SVG", "Set_stroke_width", &S::svg_set_sw, false},
    {"SVG", "Remove_fill", &S::svg_remove_fill, false},
    {"SVG", "Color_red", &S::svg_color_r, 255},
    {"SVG", "Color_green", &S::svg_color_g, 255},
    {"SVG", "Color_blue", &S::svg_color_b, 255},
    {"SVG", "Set_color", &S::svg_set_color, false},
    {"SVG", "Units", &S::svg_units, 0},
    {"SVG_read", "Size", &S::svg_size, 1},
    {"PLT", "Apply_pens_settings", &S::plt_alply_pens, false, kEarly},
    {"PLT", "Font_Scale", &S::plt_font_scale, -100, kEarly},
    {"PLT", "Optimized", &S::plt_optimized, false},
    {"PLT", "Remove_dup", &S::plt_remove_dup, false},
    {"PLT", "Rotate", &S::plt_rotate, 0},
    {"PLT", "PW", &S::plt_pw, -1},
    {"PLT", "Save_size", &S::plt_save_size, true},
    {"PLT", "Hpgl2", &S::plt_hpgl2, false},
    {"PSD", "Load_layers", &S::psd_load_layers, false},
    {"GIF", "Auto_transp", &S::gif_auto, true},
    {"GIF", "Transparent", &S::gif_transpar, false},
    {"GIF", "Interlaced", &S::gif_interlaced, false},
    {"GIF", "Color_red", &S::gif_color_red, 255},
    {"GIF", "Color_green", &S::gif_color_green, 255},
    {"GIF", "Color_blue", &S::gif_color_blue, 255},
    {"GIF", "Delay_time", &S::gif_delay, 1},
    {"GIF", "Loop", &S::gif_loop, true},
    {"VEC", "Ras2Vec_option", &S::ras2vec_option, 2},
    {"VEC", "Ignore_raster", &S::ignore_raster, 0},
    {"VEC", "Ras2Vec_precision", &S::ras2vec_precision, 90},
    {"VEC", "Rasterize_vector", &S::rasterize_vector, false},
    {"Vec", "DXF_DWG_Units", &S::dxf_dwg_units, 1},
    {"Vector", "Zoom", &S::vector_zoom, 100},
    {"X3D", "Html", &S::x3d_html, false},
    {"JPG", "Use_quality", &S::jpg_use_quality, false},
    {"JPG", "Quality", &S::jpg_quality, 80},
    {"JPG", "Size", &S::jpg_size, 50},
    {"JPG", "Progressive", &S::jpg_progressive, false},
    {"JPG", "Color_space", &S::jpg_color_space, 0},
    {"JPG", "Save_jpeg", &S::jpg_save_jpeg, false},
    {"HPG", "Save_hpgl", &S::hpg_save_hpgl, false},
    {"TIF", "Compression", &S::tif_compr, 7},
    {"TIF", "Save_in_cmyk", &S::tif_cmyk, false},
    {"TIF", "JPG_Quality", &S::tif_jpg_quality, 80},
    {"TIF", "Save_tiff", &S::tif_save_tiff, false},
    {"PNG", "Auto_transp", &S::png_auto, true},
    {"PNG", "Transparent", &S::png_transpar, false},
    {"PNG", "Interlaced", &S::png_interlaced, false},
    {"PNG", "Color_red", &S::png_color_red, 255},
    {"PNG", "Color_green", &S::png_color_green, 255},
    {"PNG", "Color_blue", &S::png_color_blue, 255},
    {"PNG", "Compression", &S::png_compression, 9},
    {"PNG", "Animated", &S::png_animated, false},
    {"PNG", "Delay", &S::png_delay, 1},
    {"PNG", "Optimized", &S::png_optimized, false},
    {"SWF", "Animated", &S::swf_animated, true},
    {"SWF", "Frame_rate", &S::swf_frame_rate, 1},
    {"SWF", "Quality", &S::swf_quality, 85},
    {"ICO", "create_multi_size", &S::ico_create_multi_size, true},
    {"ICO", "256p", &S::ico_256p, true},
    {"ICO", "128p", &S::ico_128p, true},
    {"ICO", "64p", &S::ico_64p, true},
    {"ICO", "48p", &S::ico_48p, true},
    {"ICO", "32p", &S::ico_32p, true},
    {"ICO", "24p", &S::ico_24p, true},
    {"ICO", "16p", &S::ico_16p, true},
    {"BMP", "Compression", &S::bmp_compressed, false},
    {"PCX", "Compression", &S::pcx_compressed, false},
    {"TGA", "Compression", &S::tga_compressed, false},
    {"GBR", "Raster", &S::gbr_raster, false},
    {"GBR", "Type", &S::gbr_type, 0, 0, nullptr, "type"},
    {"EXR_HDR", "True_color", &S::exr_hdr_24bit, true},
    {"SCN", "Level", &S::scn_level, 1},
    {"SVS", "Level", &S::svs_level, 1},
    {"SID", "Level", &S::sid_level, 1},
    {"FIT", "Option", &S::fit_option, 0},
    {"TXT", "Paper", &S::txt_paper, 0},
    {"TXT", "Font_size", &S::txt_font_size, 10},
    {"TXT", "Landscape", &S::txt_landscape, 0},
    {"JP2", "Quality", &S::j2000_rate, 80},
    {"Shp_Write", "Prj", &S::shp_prj, -3857, 0, "Shp_write"},
    {"Jxl_Write", "Quality", &S::jxl_quality, 80, 0, "Jxl_write"},
    {"Jxl_Write", "Progressive", &S::jxl_progressive, false, 0, "Jxl_write"},
    {"Bpg_Write", "Quality", &S::bpg_quality, 80, 0, "Bpg_write"},
    {"Jxr_Write", "Quality", &S::jxr_quality, 80, 0, "Jxr_write"},
    {"Avif_Write", "Quality", &S::avif_quality, 80, 0, "Avif_write"},
    {"WebP_Write", "Quality", &S::webp_quality, 80, 0, "WebP_write"},
    {"WebP_Write", "Lossless", &S::webp_lossless, false, 0, "WebP_write"},
    {"WebP_Write", "Delay", &S::webp_delay, 1, 0, "WebP_write"},
    {"PDF_EPS_PS", "Alpha", &S::adobe_alpha, false},
    {"PDF_EPS_PS", "Res", &S::adobe_res, 300},
    {"PDF_EPS_PS", "Color_res", &S::adobe_color_res, 0},
    {"PDF_EPS_PS", "AA", &S::adobe_aa, true},
    {"PDF_EPS_PS", "Crop_eps", &S::adobe_crop_eps, true},
    {"PDF_EPS_PS", "Extract_images", &S::adobe_extract_images, false},
    {"PDF_EPS_PS", "font_path", &S::adobe_font_path, "", 0, nullptr, "Font_path"},
    {"PDF_Write", "Compression", &S::pdf_compression, 6, 0, "PDF_write"},
    {"PDF_Write", "Paper", &S::pdf_paper, 12, 0, "PDF_write"},
    {"PDF_Write", "Orientation", &S::pdf_orientation, 0, 0, "PDF_write"},
    {"PDF_Write", "Jpg_Quality", &S::pdf_jpg_quality, 80, 0, "PDF_write"},
    {"PDF_Write", "Save_in_cmyk", &S::pdf_cmyk, false, 0, "PDF_write"},
    {"PDF_Write", "Default_icc", &S::pdf_default_icc, true, 0, "PDF_write"},
    {"PDF_Write", "The_icc", &S::pdf_the_icc, false, 0, "PDF_write"},
    {"PDF_Write", "Icc", &S::pdf_icc, "", 0, "PDF_write"},
    {"PDF_write", "set_user_password", &S::pdf_set_user_password, false},
    {"PDF_write", "user_password", &S::pdf_user_password, ""},
    {"PDF_write", "set_owner_password", &S::pdf_set_owner_password, false},
    {"PDF_write", "owner_password", &S::pdf_owner_password, ""},
    {"PDF_write", "allow_printing", &S::pdf_allow_printing, false},
    {"PDF_write", "allow_editing", &S::pdf_allow_editing, false},
    {"PDF_write", "allow_copying", &S::pdf_allow_copying, false},
    {"PDF_write", "create_pdf_a", &S::create_pdf_a, false},
    {"PDF_write", "create_searchable_pdf", &S::create_searchable_pdf, false},
    {"PDF_write", "searchable_pdf_lang", &S::searchable_pdf_lang, "eng"},
    {"PDF_write", "create_linearized_pdf", &S::create_linearized_pdf, false},
    {"PDF_write", "rotate_pdf", &S::rotate_pdf, -1},
    {"PDF_write", "curves_pdf", &S::curves_pdf, false},
    {"PDF_write", "image_res_pdf", &S::image_res_pdf, -1},
    {"EPS_Write", "Save_in_cmyk", &S::eps_cmyk, false, 0, "EPS_write"},
    {"EPS_Write", "Create_preview", &S::eps_preview, false, 0, "EPS_write"},
    {"AI_Write", "Compression", &S::ai_compression, 6, 0, "AI_write"},
    {"AI_Write", "Paper", &S::ai_paper, 12, 0, "AI_write"},
    {"AI_Write", "Jpg_Quality", &S::ai_jpg_quality, 85, 0, "AI_write"},
    {"AI_Write", "Save_in_cmyk", &S::ai_cmyk, false, 0, "AI_write"},
    {"AI_Write", "Default_icc", &S::ai_default_icc, true, 0, "AI_write"},
    {"AI_Write", "The_icc", &S::ai_the_icc, false, 0, "AI_write"},
    {"AI_Write", "Icc", &S::ai_icc, "", 0, "AI_write"},
    {"AI_Write", "Create_preview", &S::ai_preview, false, 0, "AI_write"},
    {"AI_Write", "Ver", &S::ai_ver, 3, 0, "AI_write"},
    {"DXF_write", "Version", &S::dxf_version, 5},
    {"DXF_write", "Text", &S::dxf_text, 1},
    {"DXF_write", "Spline", &S::dxf_spline, 1},
    {"DWG_write", "Version", &S::dwg_version, 5},
    {"DWG_write", "Text", &S::dwg_text, 1},
    {"DWG_write", "Spline", &S::dwg_spline, 1},
    {"DXF_DWG_read", "Units", &S::dxf_dwg_loading_units, -1},
    {"DXF_DWG_read", "Extract_layers", &S::dxf_dwg_extract_layers, false},
    {"DXF_DWG_read", "Line_width", &S::dxf_dwg_line_width, 1},
    {"DXF_DWG_read", "Gray", &S::dxf_dwg_gray, false},
    {"DXF_DWG_read", "Layout", &S::dxf_dwg_layout, 1},
    {"RAW_read", "White_balance", &S::raw_white_balance, 3},
    {"RAW_read", "Brightness", &S::raw_brightness, 100},
    {"RAW_read", "Interpolation", &S::raw_interpolation, 0},
    {"RAW_read", "Half_Size", &S::raw_half_size, false},
    {"RAW_read", "Auto_color", &S::raw_auto_color, true},
    {"RAW_read", "Denoise", &S::raw_denoise, true},
    {"RAW_read", "16bit", &S::raw_16bit, false},
    {"RAW_read", "jpeg", &S::raw_jpeg, false},
    {"SWF_read", "Extract_images", &S::swf_extract_images, true},
    {"STL_read", "X", &S::stl_x, 0},
    {"STL_read", "Y", &S::stl_y, 0},
    {"STL_read", "Z", &S::stl_z, 0},
    {"STL_read", "Multi_frames", &S::stl_multi_frames, false},
    {"STL_read", "Frames", &S::stl_frames, 5},
    {"STL_read", "Change_x", &S::stl_change_x, true},
    {"STL_read", "Change_y", &S::stl_change_y, true},
    {"STL_read", "Change_z", &S::stl_change_z, true},
    {"STL_read", "X_from", &S::stl_x_from, 0},
    {"STL_read", "X_to", &S::stl_x_to, 360},
    {"STL_read", "Y_from", &S::stl_y_from, 0},
    {"STL_read", "Y_to", &S::stl_y_to, 360},
    {"STL_read", "Z_from", &S::stl_z_from, 0},
    {"STL_read", "Z_to", &S::stl_z_to, 360},
    {"v2r", "Improve", &S::v2r_improve, true},
    {"v2r", "Formats", &S::v2r_formats, ";dxf;dwg;dwf;cgm;gbr;"},
    {"v2r", "Width", &S::v2r_width, 1000},
    {"v2r", "Height", &S::v2r_height, 1000},
    {"v2r", "Line_width", &S::v2r_line_width, 3},
    {"PCL_write", "Paper", &S::pcl_paper, 12},
    {"PCL_write", "Position", &S::pcl_pos, 3},
    {"PCL_write", "Monochrome", &S::pcl_mono, 2},
    {"PCL_write", "Pcl3_x", &S::pcl3_x, -36},
    {"PCL_write", "Pcl3_y", &S::pcl3_y, 180},
    {"PCL_write", "Pcl4_x", &S::pcl4_x, -180},
    {"PCL_write", "Pcl4_y", &S::pcl4_y, 0},
    {"Raw_bmp", "Width", &S::raw_bmp_width, 1},
    {"Raw_bmp", "Height", &S::raw_bmp_height, 1},
    {"Raw_bmp", "Header_size", &S::raw_bmp_hsize, 0},
    {"Raw_bmp", "Row_align", &S::raw_bmp_ralign, 8},
    {"Raw_bmp", "Bits_per_channel", &S::raw_bmp_bpc, 8},
    {"Raw_bmp", "Order", &S::raw_bmp_order, 1},
};

// A list count beyond this cannot come from a real job; it would only make the
// reader allocate without bound.
constexpr int kMaxListEntries = 65536;

std::string strip_quotes(std::string s)
{
    s.erase(std::remove(s.begin(), s.end(), '"'), s.end());
    return s;
}

std::string default_temp_folder() { return plat::with_slash(plat::common_data_folder()) + "temp/"; }

void set_default(S& s, const KeyDef& k)
{
    std::visit(
        [&](auto member) {
            using T = std::remove_cvref_t<decltype(s.*member)>;
            if constexpr (std::is_same_v<T, std::string>) {
                if (k.flags & kPictures)
                    s.*member = pictures_folder();
                else if (k.flags & kTempDefault)
                    s.*member = default_temp_folder();
                else
                    s.*member = k.def.s;
            } else if constexpr (std::is_same_v<T, float>) {
                s.*member = static_cast<float>(k.def.f);
            } else if constexpr (std::is_same_v<T, bool>) {
                s.*member = k.def.i != 0;
            } else {
                s.*member = static_cast<T>(k.def.i);
            }
        },
        k.field);
}

void read_key(S& s, const plat::IniFile& ini, const KeyDef& k)
{
    std::visit(
        [&](auto member) {
            using T = std::remove_cvref_t<decltype(s.*member)>;
            T& f = s.*member;
            if constexpr (std::is_same_v<T, std::string>) {
                f = ini.read_string(k.section, k.key, (k.flags & kUpperDefault) ? plat::upper_ascii(f) : f);
                if (k.flags & kQuoted)
                    f = strip_quotes(f);
            } else if constexpr (std::is_same_v<T, float>) {
                // Written in the user's number format.
                double v = 0;
                if (ini.value_exists(k.section, k.key) &&
                    str_to_float_sep(ini.read_string(k.section, k.key, ""), decimal_separator(), v))
                    f = static_cast<float>(v);
            } else if constexpr (std::is_same_v<T, bool>) {
                f = ini.read_bool(k.section, k.key, f);
            } else if constexpr (std::is_same_v<T, std::uint8_t>) {
                f = static_cast<std::uint8_t>(ini.read_integer(k.section, k.key, f) & 0xFF);
            } else {
                f = ini.read_integer(k.section, k.key, f);
            }
        },
        k.field);
}

void write_key(const S& s, plat::IniFile& ini, const KeyDef& k)
{
    const char* sec = k.wsection ? k.wsection : k.section;
    const char* key = k.wkey ? k.wkey : k.key;
    std::visit(
        [&](auto member) {
            using T = std::remove_cvref_t<decltype(s.*member)>;
            const T& f = s.*member;
            if constexpr (std::is_same_v<T, std::string>) {
                ini.write_string(sec, key, (k.flags & kQuoted) ? "\"" + f + "\"" : f);
            } else if constexpr (std::is_same_v<T, float>) {
                ini.write_string(sec, key, float_to_str_sep(f, decimal_separator()));
            } else if constexpr (std::is_same_v<T, bool>) {
                ini.write_bool(sec, key, f);
            } else {
                ini.write_integer(sec, key, f);
            }
        },
        k.field);
}

const KeyDef& key_def(std::string_view section, std::string_view key)
{
    for (const KeyDef& k : kKeys)
        if (plat::iequals(k.section, section) && plat::iequals(k.key, key))
            return k;
    throw std::logic_error("unknown settings key");
}

int list_count(const plat::IniFile& ini, const char* section, const char* key)
{
    return std::min(std::max(ini.read_integer(section, key, 0), 0), kMaxListEntries);
}

std::string thumb_section(int set) { return set == 0 ? std::string("Thumbnails") : "Thumbnails_" + std::to_string(set); }

void read_thumb_set(S& s, const plat::IniFile& ini, int i)
{
    const std::string sec = thumb_section(i);
    s.create_thumb_arr[i] = ini.read_bool(sec, "Create_thumbnails", s.create_thumb_arr[i]);
    s.thumb_folder_arr[i] = ini.read_string(sec, "Folder", s.thumb_folder_arr[i]);
    s.thumb_width_arr[i] = ini.read_integer(sec, "Width", s.thumb_width_arr[i]);
    s.thumb_height_arr[i] = ini.read_integer(sec, "Height", s.thumb_height_arr[i]);
    s.thumb_resize_type_arr[i] = ini.read_integer(sec, "Resize_type", s.thumb_resize_type_arr[i]);
    s.thumb_not_resize_arr[i] = ini.read_bool(sec, "Do_not_resize_if_less", s.thumb_not_resize_arr[i]);
    s.thumb_mask_arr[i] = ini.read_string(sec, "Mask", s.thumb_mask_arr[i]);
    s.thumb_counter_arr[i] = ini.read_integer(sec, "Counter", s.thumb_counter_arr[i]);
    s.thumb_ext_arr[i] = ini.read_string(sec, "Ext", s.thumb_ext_arr[i]);
    s.thumb_jpg_q_arr[i] = ini.read_integer(sec, "Jpg_q", s.thumb_jpg_q_arr[i]);
    s.thumb_first_p_arr[i] = ini.read_bool(sec, "First_p", s.thumb_first_p_arr[i]);
}

void write_thumb_set(const S& s, plat::IniFile& ini, int i)
{
    const std::string sec = thumb_section(i);
    ini.write_bool(sec, "Create_thumbnails", s.create_thumb_arr[i]);
    ini.write_string(sec, "Folder", s.thumb_folder_arr[i]);
    ini.write_integer(sec, "Width", s.thumb_width_arr[i]);
    ini.write_integer(sec, "Height", s.thumb_height_arr[i]);
    ini.write_integer(sec, "Resize_type", s.thumb_resize_type_arr[i]);
    ini.write_bool(sec, "Do_not_resize_if_less", s.thumb_not_resize_arr[i]);
    ini.write_string(sec, "Mask", s.thumb_mask_arr[i]);
    ini.write_integer(sec, "Counter", s.thumb_counter_arr[i]);
    ini.write_string(sec, "Ext", s.thumb_ext_arr[i]);
    ini.write_integer(sec, "Jpg_q", s.thumb_jpg_q_arr[i]);
    ini.write_bool(sec, "First_p", s.thumb_first_p_arr[i]);
}

} // namespace

void TMainSettings::SetDefault()
{
    for (const KeyDef& k : kKeys)
        set_default(*this, k);
    save_places.clear();
    svg_fonts.clear();
    plt_pens.clear();

    const std::string pictures = pictures_folder();
    create_thumb = false;
    thumb_folder = pictures;
    thumb_width = 100;
    thumb_height = 100;
    thumb_resize_type = 0;
    thumb_not_resize = false;
    thumb_mask = "<filename>_thumb";
    thumb_counter = 0;
    thumb_ext = "jpg";
    count_thumb = kThumbSets;
    for (int i = 0; i < kThumbSets; ++i) {
        create_thumb_arr[i] = false;
        thumb_folder_arr[i] = pictures;
        thumb_width_arr[i] = 100;
        thumb_height_arr[i] = 100;
        thumb_resize_type_arr[i] = 0;
        thumb_not_resize_arr[i] = false;
        thumb_mask_arr[i] = "<filename>_thumb";
        thumb_counter_arr[i] = 0;
        thumb_ext_arr[i] = "jpg";
        thumb_jpg_q_arr[i] = 80;
        thumb_first_p_arr[i] = false;
    }
    create_any_thumb = false;
    cfg_file.clear();
    counter = 0;
    to_one_was_changed = false;
    apply_corrections();
}

void TMainSettings::apply_corrections()
{
    plat::job_limits::hold_shared(*this);
    svg_units = plat::job_limits::svg_units(svg_units);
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

    for (const KeyDef& k : kKeys)
        read_key(*this, ini, k);

    // Places come after Dest_path, Same_as_source and Sub_folder, which the
    // one-place fallback uses.
    save_places.clear();
    const int places = list_count(ini, "Places", "Count");
    for (int n = 1; n <= places; ++n) {
        const std::string i = std::to_string(n);
        // A count past the places the file holds names no place: saving the
        // result again for each of them would only repeat the first write.
        if (!ini.value_exists("Places", "Type" + i) && !ini.value_exists("Places", "Folder" + i))
            continue;
        TSavePlace p;
        p.place_type = ini.read_string("Places", "Type" + i, "");
        p.folder = ini.read_string("Places", "Folder" + i, "");
        p.subfolder = ini.read_string("Places", "Subfolder" + i, "");
        p.option = ini.read_integer("Places", "Option" + i, 2);
        p.custom_ind = ini.read_integer("Places", "Custom_ind" + i, 2);
        save_places.push_back(p);
    }
    if (save_places.empty()) {
        TSavePlace p;
        p.place_type = "local";
        p.folder = dest_path;
        p.subfolder = sub_folder;
        p.option = same_as_source ? 0 : (!plat::trim(sub_folder).empty() ? 1 : 2);
        p.custom_ind = 0;
        save_places.push_back(p);
    }

    svg_fonts.clear();
    const int fonts = list_count(ini, "SVG", "Count");
    for (int n = 1; n <= fonts; ++n) {
        const std::string i = std::to_string(n);
        svg_fonts.push_back({ini.read_string("SVG", "Font1_" + i, ""), ini.read_string("SVG", "Font2_" + i, "")});
    }

    plt_pens.clear();
    const int pens = list_count(ini, "PLT", "Pens_Count");
    for (int n = 1; n <= pens; ++n) {
        const std::string i = std::to_string(n);
        plt_pens.push_back({ini.read_integer("PLT", "Pen_num_" + i, 1), ini.read_string("PLT", "Pen_width_" + i, "0.4"),
                            ini.read_string("PLT", "Pen_color_" + i, "rgb(0,0,0)")});
    }

    // [Thumbnails] fills the single fields and set 0 of the arrays.
    create_thumb = ini.read_bool("Thumbnails", "Create_thumbnails", create_thumb);
    thumb_folder = ini.read_string("Thumbnails", "Folder", thumb_folder);
    thumb_width = ini.read_integer("Thumbnails", "Width", thumb_width);
    thumb_height = ini.read_integer("Thumbnails", "Height", thumb_height);
    thumb_resize_type = ini.read_integer("Thumbnails", "Resize_type", thumb_resize_type);
    thumb_not_resize = ini.read_bool("Thumbnails", "Do_not_resize_if_less", thumb_not_resize);
    thumb_mask = ini.read_string("Thumbnails", "Mask", thumb_mask);
    thumb_counter = ini.read_integer("Thumbnails", "Counter", thumb_counter);
    thumb_ext = ini.read_string("Thumbnails", "Ext", thumb_ext);
    count_thumb = kThumbSets;
    for (int i = 0; i < kThumbSets; ++i)
        read_thumb_set(*this, ini, i);
    create_any_thumb = std::any_of(create_thumb_arr.begin(), create_thumb_arr.end(), [](bool b) { return b; });

    apply_corrections();
    return false;
}

bool TMainSettings::write_ini_settings(const std::string& _filename, int /*_ini_cfg*/)
{
    options_from_flags();
    plat::IniFile ini(_filename);

    ini.write_integer("Places", "Count", static_cast<long long>(save_places.size()));
    for (size_t n = 0; n < save_places.size(); ++n) {
        const std::string i = std::to_string(n + 1);
        const TSavePlace& p = save_places[n];
        ini.write_string("Places", "Type" + i, p.place_type);
        ini.write_string("Places", "Folder" + i, p.folder);
        ini.write_string("Places", "Subfolder" + i, p.subfolder);
        ini.write_integer("Places", "Option" + i, p.option);
        ini.write_integer("Places", "Custom_ind" + i, p.custom_ind);
    }
    write_key(*this, ini, key_def("EMF", "rclbounds"));
    write_key(*this, ini, key_def("EMF", "xps"));
    write_key(*this, ini, key_def("SVG", "Replace_fonts"));
    ini.write_integer("SVG", "Count", static_cast<long long>(svg_fonts.size()));
    for (size_t n = 0; n < svg_fonts.size(); ++n) {
        const std::string i = std::to_string(n + 1);
        ini.write_string("SVG", "Font1_" + i, svg_fonts[n].font1);
        ini.write_string("SVG", "Font2_" + i, svg_fonts[n].font2);
    }
    write_key(*this, ini, key_def("SVG", "Remove_background"));
    write_key(*this, ini, key_def("PLT", "Apply_pens_settings"));
    ini.write_integer("PLT", "Pens_Count", static_cast<long long>(plt_pens.size()));
    for (size_t n = 0; n < plt_pens.size(); ++n) {
        const std::string i = std::to_string(n + 1);
        ini.write_integer("PLT", "Pen_num_" + i, plt_pens[n].num);
        ini.write_string("PLT", "Pen_width_" + i, plt_pens[n].width);
        ini.write_string("PLT", "Pen_color_" + i, plt_pens[n].color);
    }
    write_key(*this, ini, key_def("PLT", "Font_Scale"));

    for (const KeyDef& k : kKeys)
        if (!(k.flags & (kNoWrite | kEarly)))
            write_key(*this, ini, k);

    // [Thumbnails] carries set 0; the single fields are not written.
    count_thumb = kThumbSets;
    write_thumb_set(*this, ini, 0);
    ini.write_integer("Thumbnails", "Count_more", kThumbSets);
    for (int i = 1; i < kThumbSets; ++i)
        write_thumb_set(*this, ini, i);

    // The copy holds the PDF passwords as typed: readable by the owner only,
    // from its first byte on.
    if (!ini.save_as(_filename, plat::FileAccess::OwnerOnly))
        throw EInOutError("Cannot write the settings file " + _filename);
    return true;
}

} // namespace tv
