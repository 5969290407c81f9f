/*
 * Checks how TMainSettings reads a job file, corrects what it finds there and writes it back. One
 * table, rows(), pairs keys with their text in the file and the value expected after reading;
 * job_file_text turns that table into a job file, and both the full read test and the
 * write-and-read-back test run over it. The smaller tests write short files of their own for
 * corrected values, the single-place fallback, encodings, failures and the writer's choice
 * numbers. Settings get SetDefault before they are first read or written, because a key that is
 * absent or unreadable leaves the current value standing.
 */
#include "engine/core/declare.h"
#include "engine/core/main_settings.h"

#include "engine_test_util.h"

#include "platform/ini.h"

#include <functional>
#include <map>
#include <sys/stat.h>

namespace {

using S = tv::TMainSettings;

// The str overloads bring a field into the text form the tables use, picked by the field's
// declared type. A bool becomes 1 or 0, as the job file spells it. A field of a type without a
// close match, such as double, makes the call ambiguous and stops the build; a plain character
// pointer would land here and print 1, so text fields have to be std::string.
std::string str(bool v) { return v ? "1" : "0"; }
std::string str(int v) { return std::to_string(v); }
// Prints the byte as a number, not as a character.
std::string str(std::uint8_t v) { return std::to_string(static_cast<int>(v)); }
// std::to_string would give 2.500000 for 2.5; the tables expect the short form, 2.5, and 1 for a
// whole number.
std::string str(float v) { return plat::format_float(v); }
// Passed through unchanged, so a blank the reader failed to trim shows up as a mismatch.
std::string str(const std::string& v) { return v; }
// Lets a row check the size of a list, as the svg_fonts.size() and plt_pens.size() rows do.
std::string str(size_t v) { return std::to_string(v); }

/// One key of a job file: the section as the front end spells it, the text in
/// the file (nullptr: the key is absent), the field and its value after
/// reading. The defaults are the job file's rows' (tests/settings).
struct Row {
    // Compared letter for letter by job_file_text, so rows that belong together need the same
    // spelling or the file gets two blocks.
    const char* section;
    // Also looked at by the write-and-read-back test, which picks out the keys the writer leaves
    // out by this name.
    const char* key;
    // An empty string is not the same as nullptr: it would write the key with nothing after the
    // equals sign.
    const char* in_file;
    // Takes the settings as an argument, so one row can be evaluated on several objects; the
    // write-and-read-back test compares three of them.
    std::function<std::string(const S&)> get;
    // Used only right after the hand-written file is read. The write-and-read-back test compares
    // objects with each other instead.
    std::string after_read;
};
// The field is pasted behind "s.", so it may be a plain member, an array element such as
// thumb_mask_arr[1] or a call such as svg_fonts.size(). The lambda captures nothing and reads
// whichever object it is given.
#define R(sec, key, val, field, after) {sec, key, val, [](const S& s) { return str(s.field); }, after}
// A key whose value is checked on its own (list entries).
#define X(sec, key, val) {sec, key, val, [](const S&) { return std::string(); }, ""}

// Built once on the first call and returned by reference, so the tests share one table and may
// loop over it without copying. For a new key, choose a file text that differs from the default:
// with the default itself the row would pass even if the key were not read at all. Rows made with
// X compare an empty string with an empty string and only put their key into the file; the read
// test checks those entries by hand.
const std::vector<Row>& rows()
{
    // Rows whose two texts differ show what the reader does to a value. A colour of 511 keeps 511
    // - 256 = 255, and 300 keeps 44. 0x10 is read as 16, and a $ prefix is accepted too. Outer
    // blanks go from an unquoted text, so " copy" becomes "copy", but stay inside quotes, so the
    // first substring keeps its two leading blanks. The doubled quotes in the second substring
    // vanish, giving bc. Rows of one section need not stand together, as File_name, SVG and PLT
    // show.
    static const std::vector<Row> r = {
        R("Main", "Scale_koef", "2.5", scale_koef, "2.5"),
        R("Main", "From_main", "1", from_main, "1"),
        R("Main", "Temp_folder", "/tmp/tv temp/", temp_folder, "/tmp/tv temp/"),
        R("Main", "Cpu_priority", "3", cpu_priority, "3"),
        R("Main", "Language", "deutsch", lang_file, "deutsch"),
        R("Main", "Init_folder", "/init", init_folder, "/init"),
        R("Main", "Source_folder", "/src", source_folder, "/src"),
        R("Main", "Current_folder", "/cur", current_folder, "/cur"),
        R("Main", "Source_ext", " JPG, png ", source_ext, "JPG, png"),
        R("Main", "File_mask", "a*", file_mask, "a*"),
        R("Main", "Dest_path", "/out put", dest_path, "/out put"),
        R("Main", "Sub_folder", "conv", sub_folder, "conv"),
        R("Main", "Same_as_source", "1", same_as_source, "1"),
        R("Main", "Dest_ext", "text>png", dest_ext, "text>png"),
        R("Main", "Dest_color", "4294354193", dest_ext, "text>png"),  // a front-end key the engine passes over
        R("Main", "Use_file_list", "/list.txt", use_file_list, "/list.txt"),
        R("Main", "Read_subfolders", "1", read_subfolders, "1"),
        R("Main", "Photoshop_effects", "/ps", photoshop_path, "/ps"),
        R("Main", "Show_transp", "1", show_transp, "1"),
        R("Main", "Transp_red", "300", transp_red, "44"),   // low 8 bits
        R("Main", "Transp_green", "0x10", transp_green, "16"),
        R("Main", "Transp_blue", "$07", transp_blue, "7"),
        R("Main", "Check_files", "1", check_files, "1"),
        R("Main", "S_file", "/s.jpg", s_file, "/s.jpg"),
        R("Main", "O_file", "/o.png", o_file, "/o.png"),
        R("Context_menu", "On", "0", context_on, "0"),
        R("Window", "Extension1", "jpeg", ext11, "jpeg"),  // stored as written
        R("Window", "Extension2", nullptr, ext22, "PNG"),
        R("Window", "Extension3", nullptr, ext33, "TIF"),
        R("Window", "Extension4", nullptr, ext44, "GIF"),
        R("Window", "Extension5", nullptr, ext55, "BMP"),
        R("Window", "Extension6", "heic", ext66, "heic"),
        R("Multipage_settings", "Pages_limit", "10", pages_limit, "10"),
        R("Multipage_settings", "Loading_option", "2", multipage_loading, "2"),
        R("Multipage_settings", "Actions_option", "1", multipage_actions, "1"),
        R("Multipage_settings", "Loading_pages", "1, 3, 5-12", loading_pages, "1, 3, 5-12"),
        R("Multipage_settings", "Apply_actions_pages", "2-", actions_pages, "2-"),
        R("Skip_blank_settings", "Skip_blank", "1", skip_blank, "1"),
        R("Skip_blank_settings", "Skip_blank_accuracy", "90", skip_blank_accuracy, "90"),
        R("EMF", "rclbounds", "1", emf_rclbounds, "1"),
        R("EMF", "xps", "1", emf_xps, "1"),
        R("SVG", "Replace_fonts", "1", svg_replace_fonts, "1"),
        R("SVG", "Remove_background", "1", svg_remove_back, "1"),
        R("SVG", "Raster", "1", svg_raster, "1"),
        R("SVG", "Raster_lossless", "1", svg_raster_lossless, "1"),
        R("SVG", "Quality", "50", svg_quality, "50"),
        R("SVG", "Compressed", "1", svg_compressed, "1"),
        R("SVG", "Linked_images", "1", svg_linked_images, "1"),
        R("SVG", "Stroke_width", "2.5", svg_sw, "2.5"),
        R("SVG", "Set_stroke_width", "1", svg_set_sw, "1"),
        R("SVG", "Remove_fill", "1", svg_remove_fill, "1"),
        R("SVG", "Color_red", "256", svg_color_r, "0"),
        R("SVG", "Color_green", "1", svg_color_g, "1"),
        R("SVG", "Color_blue", "2", svg_color_b, "2"),
        R("SVG", "Set_color", "1", svg_set_color, "1"),
        R("SVG", "Units", "1", svg_units, "1"),
        R("SVG_read", "Size", "2", svg_size, "2"),
        R("PLT", "Apply_pens_settings", "1", plt_apply_pens, "1"),
        R("PLT", "Font_scale", "50", plt_font_scale, "50"),
        R("PLT", "Optimized", "1", plt_optimized, "1"),
        R("PLT", "Remove_dup", "1", plt_remove_dup, "1"),
        R("PLT", "Rotate", "90", plt_rotate, "90"),
        R("PLT", "PW", "2", plt_pw, "2"),
        R("PLT", "Save_size", "0", plt_save_size, "0"),
        R("PLT", "Hpgl2", "1", plt_hpgl2, "1"),
        R("PSD", "Load_layers", "1", psd_load_layers, "1"),
        R("GIF", "Auto_transp", "0", gif_auto, "0"),
        R("GIF", "Transparent", "1", gif_transpar, "1"),
        R("GIF", "Interlaced", "1", gif_interlaced, "1"),
        R("GIF", "Color_red", "511", gif_color_red, "255"),
        R("GIF", "Color_green", "20", gif_color_green, "20"),
        R("GIF", "Color_blue", "30", gif_color_blue, "30"),
        R("GIF", "Delay_time", "5", gif_delay, "5"),
        R("GIF", "Loop", "0", gif_loop, "0"),
        // [VEC] and [Vec] are one section; the file writes it in lower case.
        R("vec", "Ras2Vec_option", "1", ras2vec_option, "1"),
        R("vec", "Ignore_raster", "1", ignore_raster, "1"),
        R("vec", "Ras2Vec_precision", "50", ras2vec_precision, "50"),
        R("vec", "Rasterize_vector", "1", rasterize_vector, "1"),
        R("vec", "DXF_DWG_Units", "2", dxf_dwg_units, "2"),
        R("Vector", "Zoom", "200", vector_zoom, "200"),
        R("X3D", "Html", "1", x3d_html, "1"),
        R("JPG", "Use_quality", "1", jpg_use_quality, "1"),
        R("JPG", "Quality", "95", jpg_quality, "95"),
        R("JPG", "Size", "10", jpg_size, "10"),
        R("JPG", "Progressive", "1", jpg_progressive, "1"),
        R("JPG", "Color_space", "3", jpg_color_space, "3"),
        R("JPG", "Save_jpeg", "1", jpg_save_jpeg, "1"),
        R("HPG", "Save_hpgl", "1", hpg_save_hpgl, "1"),
        R("TIF", "Compression", "4", tif_compr, "4"),
        R("TIF", "Save_in_cmyk", "1", tif_cmyk, "1"),
        R("TIF", "JPG_Quality", "70", tif_jpg_quality, "70"),
        R("TIF", "Save_tiff", "1", tif_save_tiff, "1"),
        R("PNG", "Auto_transp", "0", png_auto, "0"),
        R("PNG", "Transparent", "1", png_transpar, "1"),
        R("PNG", "Interlaced", "1", png_interlaced, "1"),
        R("PNG", "Color_red", "1", png_color_red, "1"),
        R("PNG", "Color_green", "2", png_color_green, "2"),
        R("PNG", "Color_blue", "3", png_color_blue, "3"),
        R("PNG", "Compression", "6", png_compression, "6"),
        R("PNG", "Animated", "1", png_animated, "1"),
        R("PNG", "Delay", "4", png_delay, "4"),
        R("PNG", "Optimized", "1", png_optimized, "1"),
        R("SWF", "Animated", "0", swf_animated, "0"),
        R("SWF", "Frame_rate", "12", swf_frame_rate, "12"),
        R("SWF", "Quality", "60", swf_quality, "60"),
        R("ICO", "create_multi_size", "0", ico_create_multi_size, "0"),
        R("ICO", "256p", "0", ico_256p, "0"),
        R("ICO", "128p", "0", ico_128p, "0"),
        R("ICO", "64p", "0", ico_64p, "0"),
        R("ICO", "48p", "0", ico_48p, "0"),
        R("ICO", "32p", "0", ico_32p, "0"),
        R("ICO", "24p", "0", ico_24p, "0"),
        R("ICO", "16p", "0", ico_16p, "0"),
        R("BMP", "Compression", "1", bmp_compressed, "1"),
        R("PCX", "Compression", "1", pcx_compressed, "1"),
        R("TGA", "Compression", "1", tga_compressed, "1"),
        R("GBR", "Raster", "1", gbr_raster, "1"),
        R("GBR", "type", "2", gbr_type, "2"),
        R("EXR_HDR", "True_color", "0", exr_hdr_24bit, "0"),
        R("SCN", "Level", "2", scn_level, "2"),
        R("SVS", "Level", "3", svs_level, "3"),
        R("SID", "Level", "4", sid_level, "4"),
        R("FIT", "Option", "1", fit_option, "1"),
        R("TXT", "Paper", "2", txt_paper, "2"),
        R("TXT", "Font_size", "12", txt_font_size, "12"),
        R("TXT", "Landscape", "1", txt_landscape, "1"),
        R("JP2", "Quality", "40", j2000_rate, "40"),
        R("Shp_write", "Prj", "4326", shp_prj, "4326"),
        R("Jxl_write", "Quality", "70", jxl_quality, "70"),
        R("Jxl_write", "Progressive", "1", jxl_progressive, "1"),
        R("Bpg_write", "Quality", "71", bpg_quality, "71"),
        R("Jxr_write", "Quality", "72", jxr_quality, "72"),
        R("Avif_write", "Quality", "73", avif_quality, "73"),
        R("WebP_write", "Quality", "74", webp_quality, "74"),
        R("WebP_write", "Lossless", "1", webp_lossless, "1"),
        R("WebP_write", "Delay", "3", webp_delay, "3"),
        R("PDF_EPS_PS", "Alpha", "1", adobe_alpha, "1"),
        R("PDF_EPS_PS", "Res", "150", adobe_res, "150"),
        R("PDF_EPS_PS", "Color_res", "72", adobe_color_res, "72"),
        R("PDF_EPS_PS", "AA", "0", adobe_aa, "0"),
        R("PDF_EPS_PS", "Crop_eps", "0", adobe_crop_eps, "0"),
        R("PDF_EPS_PS", "Extract_images", "1", adobe_extract_images, "1"),
        R("PDF_EPS_PS", "Font_path", "/fonts", adobe_font_path, "/fonts"),
        R("PDF_write", "Compression", "2", pdf_compression, "2"),
        R("PDF_write", "Paper", "4", pdf_paper, "4"),
        R("PDF_write", "Orientation", "1", pdf_orientation, "1"),
        R("PDF_write", "Jpg_Quality", "60", pdf_jpg_quality, "60"),
        R("PDF_write", "Save_in_cmyk", "1", pdf_cmyk, "1"),
        R("PDF_write", "Default_icc", "0", pdf_default_icc, "0"),
        R("PDF_write", "The_icc", "1", pdf_the_icc, "1"),
        R("PDF_write", "Icc", "/pdf.icc", pdf_icc, "/pdf.icc"),
        R("PDF_write", "set_user_password", "1", pdf_set_user_password, "1"),
        R("PDF_write", "user_password", "u pw", pdf_user_password, "u pw"),
        R("PDF_write", "set_owner_password", "1", pdf_set_owner_password, "1"),
        R("PDF_write", "owner_password", "o;pw", pdf_owner_password, "o;pw"),
        R("PDF_write", "allow_printing", "1", pdf_allow_printing, "1"),
        R("PDF_write", "allow_editing", "1", pdf_allow_editing, "1"),
        R("PDF_write", "allow_copying", "1", pdf_allow_copying, "1"),
        R("PDF_write", "create_pdf_a", "1", create_pdf_a, "1"),
        R("PDF_write", "create_searchable_pdf", "1", create_searchable_pdf, "1"),
        R("PDF_write", "searchable_pdf_lang", "deu", searchable_pdf_lang, "deu"),
        R("PDF_write", "create_linearized_pdf", "1", create_linearized_pdf, "1"),
        R("PDF_write", "rotate_pdf", "90", rotate_pdf, "90"),
        R("PDF_write", "curves_pdf", "1", curves_pdf, "1"),
        R("PDF_write", "image_res_pdf", "200", image_res_pdf, "200"),
        R("EPS_write", "Save_in_cmyk", "1", eps_cmyk, "1"),
        R("EPS_write", "Create_preview", "1", eps_preview, "1"),
        R("AI_write", "Compression", "3", ai_compression, "3"),
        R("AI_write", "Paper", "5", ai_paper, "5"),
        R("AI_write", "Jpg_Quality", "50", ai_jpg_quality, "50"),
        R("AI_write", "Save_in_cmyk", "1", ai_cmyk, "1"),
        R("AI_write", "Default_icc", "0", ai_default_icc, "0"),
        R("AI_write", "The_icc", "1", ai_the_icc, "1"),
        R("AI_write", "Icc", "/ai.icc", ai_icc, "/ai.icc"),
        R("AI_write", "Create_preview", "1", ai_preview, "1"),
        R("AI_write", "Ver", "5", ai_ver, "5"),
        R("DXF_write", "Version", "3", dxf_version, "3"),
        R("DXF_write", "Text", "0", dxf_text, "0"),
        R("DXF_write", "Spline", "0", dxf_spline, "0"),
        R("DWG_write", "Version", "7", dwg_version, "7"),
        R("DWG_write", "Text", "0", dwg_text, "0"),
        R("DWG_write", "Spline", "0", dwg_spline, "0"),
        R("DXF_DWG_read", "Units", "2", dxf_dwg_loading_units, "2"),
        R("DXF_DWG_read", "Extract_layers", "1", dxf_dwg_extract_layers, "1"),
        R("DXF_DWG_read", "Line_width", "3", dxf_dwg_line_width, "3"),
        R("DXF_DWG_read", "Gray", "1", dxf_dwg_gray, "1"),
        R("DXF_DWG_read", "Layout", "2", dxf_dwg_layout, "2"),
        R("RAW_read", "White_balance", "1", raw_white_balance, "1"),
        R("RAW_read", "Brightness", "150", raw_brightness, "150"),
        R("RAW_read", "Interpolation", "2", raw_interpolation, "2"),
        R("RAW_read", "Half_Size", "1", raw_half_size, "1"),
        R("RAW_read", "Auto_color", "0", raw_auto_color, "0"),
        R("RAW_read", "Denoise", "0", raw_denoise, "0"),
        R("RAW_read", "16bit", "1", raw_16bit, "1"),
        R("RAW_read", "jpeg", "1", raw_jpeg, "1"),
        R("SWF_read", "Extract_images", "0", swf_extract_images, "0"),
        R("STL_read", "X", "10", stl_x, "10"),
        R("STL_read", "Y", "20", stl_y, "20"),
        R("STL_read", "Z", "30", stl_z, "30"),
        R("STL_read", "Multi_frames", "1", stl_multi_frames, "1"),
        R("STL_read", "Frames", "9", stl_frames, "9"),
        R("STL_read", "Change_x", "0", stl_change_x, "0"),
        R("STL_read", "Change_y", "0", stl_change_y, "0"),
        R("STL_read", "Change_z", "0", stl_change_z, "0"),
        R("STL_read", "X_from", "5", stl_x_from, "5"),
        R("STL_read", "X_to", "180", stl_x_to, "180"),
        R("STL_read", "Y_from", "6", stl_y_from, "6"),
        R("STL_read", "Y_to", "181", stl_y_to, "181"),
        R("STL_read", "Z_from", "7", stl_z_from, "7"),
        R("STL_read", "Z_to", "182", stl_z_to, "182"),
        R("v2r", "Improve", "0", v2r_improve, "0"),
        R("v2r", "Formats", ";dxf;", v2r_formats, ";dxf;"),
        R("v2r", "Width", "800", v2r_width, "800"),
        R("v2r", "Height", "600", v2r_height, "600"),
        R("v2r", "Line_width", "2", v2r_line_width, "2"),
        R("PCL_write", "Paper", "3", pcl_paper, "3"),
        R("PCL_write", "Position", "1", pcl_pos, "1"),
        R("PCL_write", "Monochrome", "0", pcl_mono, "0"),
        R("PCL_write", "Pcl3_x", "1", pcl3_x, "1"),
        R("PCL_write", "Pcl3_y", "2", pcl3_y, "2"),
        R("PCL_write", "Pcl4_x", "3", pcl4_x, "3"),
        R("PCL_write", "Pcl4_y", "4", pcl4_y, "4"),
        R("Raw_bmp", "Width", "640", raw_bmp_width, "640"),
        R("Raw_bmp", "Height", "480", raw_bmp_height, "480"),
        R("Raw_bmp", "Header_size", "16", raw_bmp_hsize, "16"),
        R("Raw_bmp", "Row_align", "4", raw_bmp_ralign, "4"),
        R("Raw_bmp", "Bits_per_channel", "16", raw_bmp_bpc, "16"),
        R("Raw_bmp", "Order", "2", raw_bmp_order, "2"),
        R("File_name", "Mask", "<filename>_###", mask, "<filename>_###"),
        R("File_name", "Mask_prefix", "a_", mask_prefix, "a_"),
        R("File_name", "Mask_suffix", " copy", mask_suffix, "copy"),
        R("File_name", "Start_number", "5", start_number, "5"),
        R("Multipage", "Option", "3", multipage_option, "3"),
        R("Multipage", "Group", "4", multipage_group, "4"),
        R("Multipage", "Merge_to_one", "3", merge_to_one, "3"),
        R("Colors", "Option", "3", color_option, "3"),
        R("Colors", "Bits_per_sample", "16", bits_per_sample, "16"),
        R("Colors", "Samples_per_pixel", "4", samples_per_pixel, "4"),
        R("DPI", "Option", "2", dpi_option, "2"),
        R("DPI", "X_dpi", "72", output_dpi_x, "72"),
        R("DPI", "Y_dpi", "96", output_dpi_y, "96"),
        R("Save", "Copy_alpha", "0", copy_alpha, "0"),
        R("Save", "Copy_iptc", "0", copy_iptc, "0"),
        R("Save", "Copy_exif", "0", copy_exif, "0"),
        R("Save", "set_exif_title", "1", set_exif_title, "1"),
        R("Save", "set_exif_subject", "1", set_exif_subject, "1"),
        R("Save", "set_exif_keywords", "1", set_exif_keywords, "1"),
        R("Save", "set_exif_comment", "1", set_exif_comment, "1"),
        R("Save", "set_exif_author", "1", set_exif_author, "1"),
        R("Save", "set_exif_copyright", "1", set_exif_copyright, "1"),
        R("Save", "set_exif_color", "1", set_exif_color, "1"),
        R("Save", "exif_title", "Title", exif_title, "Title"),
        R("Save", "exif_subject", "Subj", exif_subject, "Subj"),
        R("Save", "exif_keywords", "k1;k2", exif_keywords, "k1;k2"),
        R("Save", "exif_comment", "Com = ment", exif_comment, "Com = ment"),
        R("Save", "exif_author", "Ä. Author", exif_author, "Ä. Author"),
        R("Save", "exif_copyright", "(c)", exif_copyright, "(c)"),
        R("Save", "exif_color", "5", exif_color, "5"),
        R("Save", "Icc_option", "2", icc_option, "2"),
        R("Save", "Icc_file", "/p.icc", icc_file, "/p.icc"),
        R("Save", "Create_copies", "1", create_copies, "1"),
        R("Save", "Number_of_copies", "3", number_of_copies, "3"),
        R("Save", "Copy_mask", "<filename>_c", copy_mask, "<filename>_c"),
        R("Save", "Copy_counter", "2", copy_counter, "2"),
        R("Save", "OverWrite", "3", replace_ask_skip, "3"),
        R("Save", "Same_date", "1", same_file_date, "1"),
        R("Save", "Save_path", "1", save_path_info, "1"),
        R("Save", "Save_path_option", "2", save_path_info_option, "2"),
        R("Save", "Delete_files", "1", delete_after_conversion, "1"),
        R("Save", "Delete_folders", "1", delete_empty_folders, "1"),
        R("Save", "Move_files", "1", move_after_conversion, "1"),
        R("Save", "Move_files_folder", "/mv", move_after_conversion_folder, "/mv"),
        R("Save", "Move_unprocessed_files", "1", move_after_conversion_unprocessed, "1"),
        R("Save", "Move_unprocessed_files_folder", "/mvu", move_after_conversion_unprocessed_folder, "/mvu"),
        R("Save", "Copy_if_same", "1", copy_if_same, "1"),
        R("File_name", "Replace", "1", replace_file_name, "1"),
        R("File_name", "Substring_1", "\"  a\"", replace_file_name_str1, "  a"),
        R("File_name", "Substring_2", "\"b\"\"c\"", replace_file_name_str2, "bc"),
        R("File_name", "Lower_case_ext", "0", lower_case_ext, "0"),
        R("File_name", "Case_option", "2", case_option, "2"),
        R("File_name", "Change_case", "1", change_case, "1"),
        R("Thumbnails", "Create_thumbnails", "1", create_thumb, "1"),
        R("Thumbnails", "Folder", "/th", thumb_folder, "/th"),
        R("Thumbnails", "Width", "160", thumb_width, "160"),
        R("Thumbnails", "Height", "120", thumb_height, "120"),
        R("Thumbnails", "Resize_type", "6", thumb_resize_type, "3"),  // the single field is clamped
        R("Thumbnails", "Do_not_resize_if_less", "1", thumb_not_resize, "1"),
        R("Thumbnails", "Mask", "t_<filename>", thumb_mask, "t_<filename>"),
        R("Thumbnails", "Counter", "3", thumb_counter, "3"),
        R("Thumbnails", "Ext", "png", thumb_ext, "png"),
        R("Thumbnails", "Jpg_q", "90", thumb_jpg_q_arr[0], "90"),
        R("Thumbnails", "First_p", "1", thumb_first_p_arr[0], "1"),
        R("Thumbnails", "Count_more", "2", count_thumb, "5"),  // not read: always five sets
        R("Thumbnails_1", "Create_thumbnails", "0", create_thumb_arr[1], "0"),
        R("Thumbnails_1", "Folder", "/th1", thumb_folder_arr[1], "/th1"),
        R("Thumbnails_1", "Resize_type", "9", thumb_resize_type_arr[1], "9"),  // array elements are not clamped
        R("Thumbnails_1", "Mask", "<filename>_1", thumb_mask_arr[1], "<filename>_1"),
        R("Thumbnails_3", "Create_thumbnails", "1", create_thumb_arr[3], "1"),
        R("Thumbnails_3", "Width", "33", thumb_width_arr[3], "33"),
        R("Thumbnails_3", "Ext", "webp", thumb_ext_arr[3], "webp"),
        R("Thumbnails_4", "Counter", "44", thumb_counter_arr[4], "44"),
        R("Thumbnails_4", "Jpg_q", "45", thumb_jpg_q_arr[4], "45"),
        R("SVG", "Count", "2", svg_fonts.size(), "2"),
        X("SVG", "Font1_1", "Arial"),
        X("SVG", "Font2_1", "DejaVu Sans"),
        X("SVG", "Font1_2", "Times"),
        R("PLT", "Pens_Count", "2", plt_pens.size(), "2"),
        X("PLT", "Pen_num_1", "4"),
        X("PLT", "Pen_width_1", "0.7"),
        X("PLT", "Pen_color_1", "rgb(255,0,0)"),
    };
    return r;
}

/// The job file as the front end writes it: sections in order of first use,
/// one key per line, an empty line after each section; plus a comment and
/// blanks around "=" that the reader must pass over.
std::string job_file_text(const std::vector<Row>& rs, const std::string& extra = "")
{
    // Keeps the order of first use, which the map below loses because it sorts its keys by name.
    std::vector<std::string> order;
    // Collects the lines of a section even when its rows are scattered over the table, so each
    // section gets a single header.
    std::map<std::string, std::string> body;
    for (const Row& r : rs) {
        // Has to come first: appending a null pointer to a std::string is undefined. It also means
        // that a section whose keys are all absent gets no header.
        if (!r.in_file)
            continue;
        // Must run before the append below, since body[...] creates the entry and the section
        // would then look as if it were already listed.
        if (!body.count(r.section))
            order.push_back(r.section);
        // The row for Colors and Option, for example, adds the line Option=3 to the body of
        // Colors.
        body[r.section] += std::string(r.key) + "=" + r.in_file + "\r\n";
    }
    // A comment line ahead of the first section, which the reader has to skip without taking it
    // for a key.
    std::string text = "; written by hand\r\n";
    for (const auto& sec : order)
        text += "[" + sec + "]\r\n" + body[sec] + "\r\n";
    // The extra text follows the last section, so it must open with a section header of its own;
    // otherwise its keys would fall under whatever section came last.
    return text + extra;
}

// Entries are numbered from 1 in the file and from 0 in save_places. The second place leaves out
// Subfolder2, Option2 and Custom_ind2 so that the read test can see the defaults of a list entry.
// The table has no Places rows, so appending this text does not repeat a section.
const std::string kLists =
    "[Places]\r\nCount=2\r\nType1=local\r\nFolder1=/p1\r\nSubfolder1=s1\r\nOption1=1\r\nCustom_ind1=0\r\n"
    "Type2=custom\r\nFolder2=/p2\r\n\r\n";

// Every key's default is checked against its row in tests/settings.
TEST(JobSettings, DefaultsSetTheChoiceFlagsAndEmptyTheLists)
{
    // Comes before SetDefault because the default Pictures folder lies inside the scratch folder
    // and SetDefault creates it there.
    tvtest::Scratch s;
    S st;
    st.SetDefault();
    // One flag is set in each group of choices. The flags are stored next to the choice numbers,
    // and the writer goes by the flags, so defaults that set only the numbers would not be enough.
    EXPECT_TRUE(st.convert_one_to_one && st.use_original_colors && st.use_original_dpi && st.upper_case_name);
    EXPECT_FALSE(st.save_all_to_one || st.use_optimum_colors || st.use_defined_dpi || st.lower_case_name);
    // Entries found after a read therefore come from the file, either from its counts or from the
    // one place built out of Main.
    EXPECT_TRUE(st.save_places.empty() && st.svg_fonts.empty() && st.plt_pens.empty());
    EXPECT_TRUE(plat::directory_exists(s.path("Pictures"))); // created when missing
}

// Writes the whole table plus the Places text, reads it over the defaults and compares row by row.
// What follows covers values a row cannot express: flags derived from the choice numbers, the
// thumbnail set that is absent from the file, and the list entries.
TEST(JobSettings, HandWrittenJobFileReadsIntoEveryField)
{
    tvtest::Scratch s;
    const std::string job = s.path("job.cfg");
    // Written with a byte-order mark, which write_utf16 adds unless told otherwise; the encodings
    // test covers a file without one.
    tvtest::write_utf16(job, job_file_text(rows(), kLists));
    S st;
    st.SetDefault();
    // False is the result of a normal read here, so it must not be taken for an error code. A file
    // that cannot be used raises EInOutError instead.
    EXPECT_FALSE(st.read_ini_settings(job, 2));
    // The section and key are added to the message because a failed comparison alone would not
    // tell which row it came from.
    for (const Row& r : rows())
        EXPECT_EQ(r.get(st), r.after_read) << "[" << r.section << "] " << r.key;

    // Flags follow the choice numbers; exactly one of each group is set.
    EXPECT_TRUE(st.save_separately && !st.convert_one_to_one && !st.save_all_to_one && !st.save_group_to_one);
    // These flags follow from the rows: Option=3 under Colors means defined colours, Option=2
    // under DPI a defined resolution and Case_option=2 lower case. Under Multipage, 3 means
    // save_separately. Changing one of those rows means changing its line here as well.
    EXPECT_TRUE(st.use_defined_colors && !st.use_original_colors && !st.use_optimum_colors);
    EXPECT_TRUE(st.use_defined_dpi && !st.use_original_dpi);
    EXPECT_TRUE(st.lower_case_name && !st.upper_case_name);
    // Set 2 is missing from the file: its elements keep their defaults.
    EXPECT_EQ(st.thumb_folder_arr[2], s.path("Pictures"));
    // The default width, since neither the file nor any row mentions Thumbnails_2.
    EXPECT_EQ(st.thumb_width_arr[2], 100);
    // The plain Thumbnails section fills two places: the single thumb_ fields, checked by the
    // rows, and element 0 of the arrays, checked here.
    EXPECT_EQ(st.thumb_mask_arr[0], "t_<filename>");
    // The same Resize_type=6 ends up as 3 in the single field and stays 6 in the array element,
    // because only the single field is clamped.
    EXPECT_EQ(st.thumb_resize_type_arr[0], 6);
    // Create_thumbnails is 1 in Thumbnails and Thumbnails_3 and 0 in Thumbnails_1; one set
    // switched off does not clear this flag.
    EXPECT_TRUE(st.create_any_thumb);

    // ASSERT, not EXPECT, because the lines below index the list and would run past its end if the
    // read had produced fewer entries.
    ASSERT_EQ(st.save_places.size(), 2u);
    EXPECT_EQ(st.save_places[0].place_type, "local");
    EXPECT_EQ(st.save_places[0].folder, "/p1");
    EXPECT_EQ(st.save_places[0].subfolder, "s1");
    EXPECT_EQ(st.save_places[0].option, 1);
    EXPECT_EQ(st.save_places[0].custom_ind, 0);
    EXPECT_EQ(st.save_places[1].place_type, "custom");
    // Subfolder2 is not in the file, and the entry does not inherit s1 from the place before it.
    EXPECT_EQ(st.save_places[1].subfolder, "");
    EXPECT_EQ(st.save_places[1].option, 2);  // list entries have fixed defaults
    EXPECT_EQ(st.save_places[1].custom_ind, 2);
    // In the font keys the first digit names the field and the second the entry: Font2_1 is font2
    // of entry 0, Font1_2 is font1 of entry 1. Font2_2 is absent and stays empty.
    ASSERT_EQ(st.svg_fonts.size(), 2u);
    EXPECT_EQ(st.svg_fonts[0].font2, "DejaVu Sans");
    EXPECT_EQ(st.svg_fonts[1].font1, "Times");
    EXPECT_EQ(st.svg_fonts[1].font2, "");
    // Pens_Count asks for two pens while only the first has keys, so the second shows the defaults
    // of a pen: number 1, width 0.4 and black. The width is kept as text, hence the quoted values.
    ASSERT_EQ(st.plt_pens.size(), 2u);
    EXPECT_EQ(st.plt_pens[0].num, 4);
    EXPECT_EQ(st.plt_pens[0].width, "0.7");
    EXPECT_EQ(st.plt_pens[1].num, 1);
    EXPECT_EQ(st.plt_pens[1].width, "0.4");
    EXPECT_EQ(st.plt_pens[1].color, "rgb(0,0,0)");
}

// One short job file and one field to look at after reading it. Two cases may share a file text to
// check both a choice number and the flag that goes with it.
struct CorrectionCase {
    // Whole lines including the section header, without the final line break, which the test adds.
    std::string file;
    std::function<std::string(const S&)> get;
    // In the form str gives, so a set flag is 1 and a list size is a plain number.
    std::string expected;
};
// Works like R, but takes the complete file text in place of a section, key and value. As a macro
// it holds to the end of the file, so nothing below may use C as a function name.
#define C(file, field, exp) {file, [](const S& s) { return str(s.field); }, exp}

// Most numbers are drawn to the nearest end of their range: a Multipage Option of 7 becomes 4 and
// 0 becomes 1, and a TIF Compression of 12 becomes 7 and -2 becomes 0. Some fall back to a fixed
// value instead: a DXF Version of 0 becomes 8, just as 9 does, and an SVG_read Size of 5 becomes 1
// although 2 is accepted in the table.
TEST(JobSettings, OutOfRangeValuesAreCorrected)
{
    // The flag cases show that flags follow the corrected number, not the one in the file:
    // Option=7 sets save_group_to_one, the flag of choice 4. A word such as true is no valid
    // switch, so Read_subfolders keeps 0. An empty number counts as unreadable, while an empty
    // text is a value and replaces the default. List counts are limited at both ends, -1 giving 0
    // and 999999999 giving 65536, so that a wrong count cannot ask for a huge list.
    const CorrectionCase cases[] = {
        C("[Multipage]\r\nOption=7", multipage_option, "4"),
        C("[Multipage]\r\nOption=7", save_group_to_one, "1"),
        C("[Multipage]\r\nOption=0", multipage_option, "1"),
        C("[Multipage]\r\nOption=0", convert_one_to_one, "1"),
        C("[Multipage]\r\nGroup=-3", multipage_group, "1"),
        C("[Colors]\r\nOption=9", color_option, "3"),
        C("[Colors]\r\nOption=2", use_optimum_colors, "1"),
        C("[DPI]\r\nOption=-1", dpi_option, "1"),
        C("[File_name]\r\nCase_option=0", case_option, "1"),
        C("[DXF_write]\r\nVersion=0", dxf_version, "8"),
        C("[DXF_write]\r\nVersion=9", dxf_version, "8"),
        C("[DXF_write]\r\nVersion=3", dxf_version, "3"),
        C("[DWG_write]\r\nVersion=9", dwg_version, "8"),
        C("[DXF_write]\r\nSpline=2", dxf_spline, "1"),
        C("[DWG_write]\r\nText=-1", dwg_text, "0"),
        C("[TIF]\r\nCompression=12", tif_compr, "7"),
        C("[TIF]\r\nCompression=-2", tif_compr, "0"),
        C("[JPG]\r\nColor_space=-3", jpg_color_space, "0"),
        C("[JPG]\r\nColor_space=8", jpg_color_space, "4"),
        C("[PDF_Write]\r\nOrientation=5", pdf_orientation, "1"),
        C("[SVG]\r\nUnits=-1", svg_units, "0"),
        C("[SVG_read]\r\nSize=5", svg_size, "1"),
        C("[Vec]\r\nDXF_DWG_Units=0", dxf_dwg_units, "1"),
        C("[Save]\r\nSave_path_option=0", save_path_info_option, "1"),
        C("[Save]\r\nSave_path_option=4", save_path_info_option, "3"),
        C("[Thumbnails]\r\nResize_type=-1", thumb_resize_type, "0"),
        // Unreadable values keep the current value.
        C("[Main]\r\nCpu_priority=high", cpu_priority, "2"),
        C("[Main]\r\nRead_subfolders=true", read_subfolders, "0"),
        C("[JPG]\r\nQuality=", jpg_quality, "80"),
        C("[Main]\r\nScale_koef=abc", scale_koef, "1"),
        C("[Main]\r\nDest_ext=", dest_ext, ""),  // a present empty text is taken
        // Negative list counts count as none.
        C("[SVG]\r\nCount=-1\r\nFont1_1=a", svg_fonts.size(), "0"),
        C("[SVG]\r\nCount=3", svg_fonts.size(), "3"),
        C("[SVG]\r\nCount=3", plt_pens.size(), "0"),
        C("[PLT]\r\nPens_Count=999999999", plt_pens.size(), "65536"),
    };
    tvtest::Scratch s;
    const std::string job = s.path("job.cfg");
    // The same path is written anew for every case, so a file holds nothing but the text of its
    // own case.
    for (const auto& c : cases) {
        tvtest::write_utf16(job, c.file + "\r\n");
        // A new object for each case: an unreadable value keeps the current one, so a value left
        // over from an earlier case would decide the result.
        S st;
        st.SetDefault();
        st.read_ini_settings(job, 2);
        EXPECT_EQ(c.get(st), c.expected) << c.file;
    }
}

// With no entries under Places, the reader builds a single local place from the Main keys.
// Same_as_source=1 gives option 0 even though a subfolder is named; otherwise a subfolder with
// text gives option 1, and one made only of blanks gives option 2.
TEST(JobSettings, OnePlaceFallback)
{
    struct Case {
        // Further lines for the Main section, placed after the Dest_path line that the cases have
        // in common.
        std::string main;
        int option;
        std::string subfolder;
    } cases[] = {{"Same_as_source=1\r\nSub_folder=x", 0, "x"},
                 {"Same_as_source=0\r\nSub_folder=   ", 2, "   "},
                 {"Same_as_source=0\r\nSub_folder=conv", 1, "conv"}};
    tvtest::Scratch s;
    const std::string job = s.path("job.cfg");
    for (const auto& c : cases) {
        // Count=0 is written out, so the fallback is tested for an empty list that is stated in
        // the file, not for a missing Places section.
        tvtest::write_utf16(job, "[Main]\r\nDest_path=/out\r\n" + c.main + "\r\n[Places]\r\nCount=0\r\n");
        S st;
        st.SetDefault();
        st.read_ini_settings(job, 2);
        // Guards the indexing below; without the fallback the list would be empty.
        ASSERT_EQ(st.save_places.size(), 1u) << c.main;
        EXPECT_EQ(st.save_places[0].place_type, "local");
        EXPECT_EQ(st.save_places[0].folder, "/out");
        EXPECT_EQ(st.save_places[0].option, c.option) << c.main;
        EXPECT_EQ(st.save_places[0].custom_ind, 0);
    }
}

TEST(JobSettings, EncodingsAndUnusableFiles)
{
    tvtest::Scratch s;
    // The literal written below is split after \xA7 because a hex escape takes in every hex digit
    // that follows, and the a of "ais" is one.
    const std::string job = s.path("job.cfg");
    // UTF-8 without a byte-order mark: the 8-bit code page, UTF-8 here.
    tvtest::write_bytes(job, "[Main]\nLanguage=fran\xC3\xA7" "ais\n");
    S st;
    st.SetDefault();
    st.read_ini_settings(job, 2);
    EXPECT_EQ(st.lang_file, "français");
    // The reader tells UTF-16 by its first two bytes. Without them the Greek text must not come
    // out right; what comes out instead is left open.
    tvtest::write_utf16(job, "[Main]\r\nLanguage=ελληνικά\r\n", false); // UTF-16 without BOM is not FF FE
    st.read_ini_settings(job, 2);
    EXPECT_NE(st.lang_file, "ελληνικά");

    // Missing and one-byte files raise before anything changes.
    st.SetDefault();
    // Seven differs from the default of 2, so the last check would notice a read that reset or
    // changed the settings before it raised the error.
    st.cpu_priority = 7;
    EXPECT_THROW(st.read_ini_settings(s.path("none.cfg"), 2), tv::EInOutError);
    // A single byte is too short to hold even a byte-order mark; the reader treats such a file
    // like a missing one.
    tvtest::write_bytes(job, "[");
    EXPECT_THROW(st.read_ini_settings(job, 2), tv::EInOutError);
    EXPECT_EQ(st.cpu_priority, 7);
}

// The path is job file, a, copy, b. Comparing b with a shows that what was read survives writing,
// including corrected and trimmed values, without relying on the expected texts of the table.
TEST(JobSettings, WriteAndReadBack)
{
    tvtest::Scratch s;
    // The copy starts out absent, so what it holds comes from the writer. An existing file can
    // keep keys the writer does not touch, as the next test shows, and would spoil the checks for
    // keys that must be missing.
    const std::string job = s.path("job.cfg"), copy = s.path("copy.tmp");
    tvtest::write_utf16(job, job_file_text(rows(), kLists));
    S a;
    a.SetDefault();
    a.read_ini_settings(job, 2);
    // The checks below depend on this file, so the test stops here if writing fails. Unlike the
    // reader's result above, true is the good outcome.
    ASSERT_TRUE(a.write_ini_settings(copy, 0));

    S b;
    b.SetDefault();
    b.read_ini_settings(copy, 2);
    // Holds the bare defaults, against which the keys that are not written are compared.
    S fresh;
    fresh.SetDefault();
    for (const Row& r : rows()) {
        // A std::string makes == compare the text, where two character pointers would compare
        // addresses. The rfind call below, starting at position 0, asks whether the key begins
        // with Extension.
        const std::string key = r.key;
        // Not written: these keep the reader's own values.
        const bool kept = key == "Pages_limit" || key.rfind("Extension", 0) == 0;
        // Pages_limit shows the difference: a holds 10 from the job file, but the copy lacks the
        // key, so b must match fresh and not a.
        EXPECT_EQ(r.get(b), kept ? r.get(fresh) : r.get(a)) << "[" << r.section << "] " << r.key;
    }
    // The X rows compare nothing, so the lists are checked apart from the loop.
    EXPECT_EQ(b.save_places.size(), 2u);
    EXPECT_EQ(b.svg_fonts.size(), 2u);
    EXPECT_EQ(b.plt_pens.size(), 2u);
    EXPECT_EQ(b.plt_pens[0].color, "rgb(255,0,0)");

    // The file: UTF-16 LE with BOM, the writer's spellings, quoted substrings,
    // owner-only permissions since it carries the PDF passwords.
    const auto bytes = plat::read_file_bytes(copy).value();
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    // Converted from UTF-16 first, since the plain needles below would not be found among two-byte
    // characters.
    const std::string text = tvtest::read_utf16(copy);
    // Searching the raw text pins down the spelling and quoting, which reading back through the
    // same class could not show. Count_more is 5 although the job file said 2, because the number
    // of thumbnail sets is fixed.
    for (const char* needle : {"[Places]\r\nCount=2\r\n", "[Shp_write]", "[Jxl_write]", "[WebP_write]", "[EPS_write]",
                               "[AI_write]", "OverWrite=3", "Same_date=1", "Font_path=/fonts", "type=2",
                               "Substring_1=\"  a\"", "Count_more=5", "[Thumbnails_4]", "Scale_koef=2.5"})
        EXPECT_NE(text.find(needle), std::string::npos) << needle;
    EXPECT_EQ(text.find("Pages_limit"), std::string::npos);
    EXPECT_EQ(text.find("Extension1"), std::string::npos);
    // The word struct is needed because stat is also the name of the function called below. This
    // st is the file's status, not a settings object.
    struct stat st{};
    ASSERT_EQ(::stat(copy.c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions; 0600 is read and write for the
    // owner and nothing for anyone else.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Sets the flags by hand and leaves the choice numbers alone, so the numbers found in the file can
// only come from the flags.
TEST(JobSettings, WriterTakesChoiceNumbersFromFlagsAndKeepsOtherContent)
{
    tvtest::Scratch s;
    const std::string path = s.path("settings.cfg");
    // Starts from an existing file with a section the settings do not know and an old Option=1
    // that has to be replaced.
    tvtest::write_utf16(path, "[View]\r\nLeft=12\r\n[Multipage]\r\nOption=1\r\n");
    S st;
    st.SetDefault();
    // Two flags of one group are set on purpose. Choice 1 belongs to this one and 3 to
    // save_separately, and the file must end up with 3.
    st.convert_one_to_one = true;
    st.save_separately = true;  // the later flag wins
    st.use_original_colors = st.use_optimum_colors = st.use_defined_colors = false;  // none: 2
    st.write_ini_settings(path, 2);
    // Read with the plain ini reader, not with TMainSettings, which would correct a wrong number
    // and hide it.
    plat::IniFile ini(path);
    // The fallback of 0 is not an expected value in any of these three checks, so a missing key
    // fails them.
    EXPECT_EQ(ini.read_integer("Multipage", "Option", 0), 3);
    EXPECT_EQ(ini.read_integer("Colors", "Option", 0), 2);
    EXPECT_EQ(ini.read_integer("View", "Left", 0), 12);
    // The writer does not create missing folders; it raises the same error type as the reader.
    EXPECT_THROW(st.write_ini_settings(s.path("no/folder/x.cfg"), 0), tv::EInOutError);
}

// Converts with an explicit separator first, so those checks do not depend on the machine's number
// format, and then reads a job file with the separator in use.
TEST(JobSettings, ScaleFactorInTheUsersNumberFormat)
{
    double v = 0;
    EXPECT_TRUE(tv::str_to_float_sep("1,5", ',', v));
    EXPECT_DOUBLE_EQ(v, 1.5);
    // Only the given separator is accepted. A point is not taken as a second choice when a comma
    // is asked for, nor the other way round below.
    EXPECT_FALSE(tv::str_to_float_sep("1.5", ',', v));
    EXPECT_FALSE(tv::str_to_float_sep("1,5", '.', v));
    // A whole number is written without a separator or trailing zeros.
    EXPECT_EQ(tv::float_to_str_sep(1.0f, ','), "1");
    EXPECT_EQ(tv::float_to_str_sep(1.25f, ','), "1,25");
    // Runs only where the point is the decimal separator; with a comma, 1,5 would be a valid 1.5
    // and the expectation would not hold.
    if (tv::decimal_separator() == '.') {
        tvtest::Scratch s;
        tvtest::write_utf16(s.path("j.cfg"), "[Main]\r\nScale_koef=1,5\r\n");
        S st;
        st.SetDefault();
        st.read_ini_settings(s.path("j.cfg"), 2);
        // The text is unreadable in this format, so the default factor of 1 stays; it is not cut
        // off at the comma or read as 15.
        EXPECT_EQ(st.scale_koef, 1.0f);
    }
}

} // namespace
