#pragma once
/// The front end's settings model: every option of the program in one plain
/// object, stored in the per-user "settings.cfg" and handed to the engine as a
/// job settings file (UTF-16 LE INI with a byte-order mark). The keys, their
/// defaults, modes and limits are the job file's rows (platform/job_file_keys.inc).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace plat {
class IniFile;
}

namespace frontend {

/// One output place. `option`: 0 the source file's folder, 1 a subfolder of it
/// named by `subfolder`, 2 the folder `folder`.
struct TSavePlace {
    std::string place_type;
    std::string folder;
    std::string subfolder;
    int option = 0;
    int custom_ind = 0;
    bool operator==(const TSavePlace&) const = default;
};

/// A named, user-defined output place; read from [CustomPlaces], never written.
struct TCustomPlace {
    std::string name;
    int option = 0;
    std::string subfolder;
    std::string folder;
    bool deleted = false;
    int ind = 0;
    bool operator==(const TCustomPlace&) const = default;
};

/// Font `font1` of an SVG file being read is replaced by `font2`.
struct TSVGReplaceFonts {
    std::string font1;
    std::string font2;
    bool operator==(const TSVGReplaceFonts&) const = default;
};

/// One pen for reading plotter files: width in millimetres as typed ("0.4"),
/// colour as "rgb(r, g, b)".
struct TPLTPens {
    int num = 0;
    std::string width;
    std::string color;
    bool operator==(const TPLTPens&) const = default;
};

/// The settings model. A new object has every field empty, zero or false;
/// every creator calls SetDefault next.
class TMainSettings {
public:
    /// Gives every field its default (a chosen `lang_file` survives).
    void SetDefault();

    /// Writes the model into `_filename` in mode 1 (full), 2 (item snapshot)
    /// or 3 (reading options only). An existing file is loaded first and keeps
    /// the keys the mode does not write. Throws std::runtime_error when the
    /// file cannot be read or written, and plat::IniValueError (its message
    /// names the setting) when a text holds a line break; the file is then
    /// left as it was.
    bool write_ini_settings(const std::string& _filename, int _ini_cfg);
    /// Reads the file in mode 1, 2 or 3, every key with the field's current
    /// value as default; a missing file reads as an empty one. Throws
    /// std::runtime_error when an existing file cannot be read and
    /// std::range_error for a negative list count (keys before it stay read).
    bool read_ini_settings(const std::string& _filename, int _ini_cfg);
    /// Sets the default log-window geometry from the window rectangle and
    /// stores it in [Log] of `_filename`; false when the file cannot be written.
    bool write_default_log(const std::string& _filename);

    /// The per-user "settings.cfg".
    static std::string user_settings_file();
    /// The front end's shared temporary folder, with a trailing "/".
    static std::string default_temp_folder();

    // Main window, view window and log window (settings.cfg only).
    int window_left = 0, window_top = 0, window_height = 0, window_width = 0;
    bool window_max = false;
    int view_height = 0, view_width = 0, view_left = 0, view_top = 0;
    int log_left = 0, log_top = 0, log_height = 0, log_width = 0;
    int log_w1 = 0, log_w2 = 0, log_w3 = 0, log_w4 = 0;
    int step1_splitter1 = 0, step1_splitter2 = 0, step1_splitter3 = 0, step2_splitter1 = 0;
    bool show_quit_dialog = false, show_clearlist_dialog = false, preview_on_step1 = false;
    bool show_tips = false, show_hidden = false;
    bool preview_on_step2 = false, detail_mode = false, show_file_options = false, show_modify_filename = false;
    int icons_list_details = 0;
    std::string ext11, ext22, ext33, ext44, ext55;
    int ext_index = 0;
    std::string last_exts;
    std::string lang_file;
    std::string dialog_folder, init_folder, source_folder;
    std::string current_folder, source_ext, default_script;
    std::string file_mask;
    bool keep_actions = false;
    std::string adv_folder;
    bool adv_sub_folders = false;
    std::string adv_ext, adv_mask;
    bool size_less = false, size_more = false;
    int less_than = 0, more_than = 0;
    int less_bytes = 0, more_bytes = 0; ///< 0 bytes, 1 KB, 2 MB, 3 GB
    int default_local_option = 0;
    std::string default_local_subfolder, default_local_folder, default_DropBox_folder;
    std::string default_BoxCom_folder, default_SkyDrive_folder, default_GDrive_folder;
    bool context_on = false, wfolders_on = false;

    // Sources, destination and run.
    std::string dest_path;
    bool same_as_source = false;
    std::string dest_ext;
    std::uint32_t dest_color = 0; ///< 0xAARRGGBB of the output-format tile
    std::string use_file_list;
    bool read_subfolders = false;
    std::string photoshop_path;
    std::string temp_folder;
    int cpu_priority = 0; ///< 1 low, 2 normal, 3 high
    bool check_files = false;
    std::string s_file, o_file;
    std::vector<TSavePlace> save_places;
    std::vector<TCustomPlace> custom_places;
    float scale_koef = 0;
    bool from_main = false;
    int file_age = 0;

    // Multi-page reading and blank pages.
    int multipage_loading = 0, multipage_actions = 0;
    int multipage_start = 0, multipage_end = 0;
    std::string loading_pages, actions_pages; ///< page lists such as "1, 3, 5-12"
    int pages_limit = 0;
    bool skip_blank = false;
    int skip_blank_accuracy = 0;
    bool only_first_page = false;
    int preview_max_size = 0;

    // Reading options.
    bool show_transp = false;
    std::uint8_t transp_red = 0, transp_green = 0, transp_blue = 0;
    bool psd_load_layers = false, emf_rclbounds = false, emf_xps = false;
    bool svg_replace_fonts = false, svg_remove_back = false, plt_apply_pens = false;
    std::vector<TSVGReplaceFonts> svg_fonts;
    std::vector<TPLTPens> plt_pens;
    int plt_font_scale = 0;
    bool adobe_alpha = false, adobe_extract_images = false, adobe_aa = false;
    bool adobe_crop_eps = false; ///< kept across SetDefault; no option page sets it
    int adobe_res = 0, adobe_color_res = 0;
    std::string adobe_font_path;
    int svg_size = 0;
    int dxf_dwg_units = 0;
    int raw_bmp_width = 0, raw_bmp_height = 0, raw_bmp_hsize = 0, raw_bmp_ralign = 0;
    int raw_bmp_bpc = 0, raw_bmp_order = 0;
    int raw_white_balance = 0, raw_brightness = 0, raw_interpolation = 0;
    bool raw_half_size = false, raw_16bit = false;
    bool raw_auto_color = false, raw_denoise = false, raw_jpeg = false;
    int vector_zoom = 0;
    bool swf_extract_images = false, dxf_dwg_gray = false, dxf_dwg_extract_layers = false;
    int dxf_dwg_line_width = 0, dxf_dwg_layout = 0, dxf_dwg_loading_units = 0;
    int stl_x = 0, stl_y = 0, stl_z = 0;
    bool stl_multi_frames = false;
    int stl_frames = 0;
    bool stl_change_x = false, stl_change_y = false, stl_change_z = false;
    int stl_x_from = 0, stl_x_to = 0, stl_y_from = 0, stl_y_to = 0, stl_z_from = 0, stl_z_to = 0;
    bool v2r_improve = false;
    std::string v2r_formats;
    int v2r_width = 0, v2r_height = 0, v2r_line_width = 0;
    int ras2vec_option = 0, ignore_raster = 0, ras2vec_precision = 0;
    bool rasterize_vector = false;
    int scn_level = 0, svs_level = 0, sid_level = 0;
    int fit_option = 0, txt_paper = 0, txt_font_size = 0, txt_landscape = 0;

    // Writing options.
    bool gif_transpar = false, gif_interlaced = false, gif_auto = false, gif_loop = false;
    std::uint8_t gif_color_red = 0, gif_color_green = 0, gif_color_blue = 0;
    int gif_delay = 0;
    bool jpg_use_quality = false, jpg_progressive = false, jpg_save_jpeg = false;
    int jpg_quality = 0, jpg_size = 0, jpg_color_space = 0;
    bool hpg_save_hpgl = false;
    bool svg_raster = false, svg_raster_lossless = false, svg_compressed = false;
    bool svg_linked_images = false, svg_set_sw = false, svg_set_color = false;
    int svg_quality = 0, svg_units = 0;
    std::string svg_sw;
    std::uint8_t svg_color_r = 0, svg_color_g = 0, svg_color_b = 0;
    int tif_compr = 0, tif_jpg_quality = 0;
    bool tif_cmyk = false, tif_save_tiff = false;
    bool png_transpar = false, png_interlaced = false, png_animated = false, png_optimized = false;
    bool png_auto = false;
    std::uint8_t png_color_red = 0, png_color_green = 0, png_color_blue = 0;
    int png_compression = 0, png_delay = 0;
    int swf_quality = 0, swf_frame_rate = 0;
    bool swf_animated = false;
    bool ico_create_multi_size = false, ico_256p = false, ico_128p = false, ico_64p = false;
    bool ico_48p = false, ico_32p = false, ico_24p = false, ico_16p = false;
    bool x3d_html = false, bmp_compressed = false, pcx_compressed = false, tga_compressed = false;
    bool plt_hpgl2 = false, plt_optimized = false, plt_remove_dup = false;
    bool plt_save_size = false;
    int plt_rotate = 0, plt_pw = 0;
    bool gbr_raster = false;
    int gbr_type = 0;
    bool exr_hdr_24bit = false;
    int j2000_rate = 0;
    int shp_prj = 0;
    int jxl_quality = 0, avif_quality = 0, bpg_quality = 0, jxr_quality = 0, webp_quality = 0;
    bool jxl_progressive = false, webp_lossless = false;
    int webp_delay = 0;
    int pdf_compression = 0, pdf_paper = 0, pdf_orientation = 0, pdf_jpg_quality = 0;
    bool pdf_cmyk = false, pdf_the_icc = false;
    bool pdf_default_icc = false;
    std::string pdf_icc;
    bool eps_cmyk = false, eps_preview = false;
    int dxf_version = 0, dwg_version = 0;
    int dxf_text = 0, dwg_text = 0;
    int dxf_spline = 0, dwg_spline = 0;
    int ai_compression = 0, ai_paper = 0, ai_jpg_quality = 0, ai_ver = 0;
    bool ai_cmyk = false, ai_the_icc = false, ai_preview = false;
    bool ai_default_icc = false;
    std::string ai_icc;
    bool pdf_set_user_password = false, pdf_set_owner_password = false;
    /// Typed by the user for the PDF files written. Job files carry them as
    /// typed (the engine needs them); "settings.cfg" never holds them.
    std::string pdf_user_password, pdf_owner_password;
    bool pdf_allow_printing = false, pdf_allow_editing = false, pdf_allow_copying = false;
    bool create_pdf_a = false, create_searchable_pdf = false, create_linearized_pdf = false;
    bool curves_pdf = false;
    std::string searchable_pdf_lang;
    int rotate_pdf = 0, image_res_pdf = 0;
    int pcl_paper = 0, pcl_pos = 0, pcl_mono = 0;
    int pcl3_x = 0, pcl3_y = 0, pcl4_x = 0, pcl4_y = 0;

    // Naming, colours, resolution, metadata and file handling.
    std::string mask;
    std::string mask_prefix, mask_suffix;
    int start_number = 0;
    int multipage_option = 0; ///< 1 to 4
    int multipage_group = 0;
    int merge_to_one = 0;
    bool convert_one_to_one = false, save_all_to_one = false, save_separately = false, save_group_to_one = false;
    int color_option = 0; ///< 1 to 3
    bool use_original_colors = false, use_optimum_colors = false, use_defined_colors = false;
    int bits_per_sample = 0, samples_per_pixel = 0;
    int dpi_option = 0; ///< 1 or 2
    bool use_original_dpi = false, use_defined_dpi = false;
    int output_dpi_x = 0, output_dpi_y = 0;
    bool copy_alpha = false, copy_iptc = false, copy_exif = false;
    bool set_exif_title = false, set_exif_subject = false, set_exif_keywords = false, set_exif_comment = false;
    bool set_exif_author = false, set_exif_copyright = false, set_exif_color = false;
    std::string exif_title, exif_subject, exif_keywords, exif_comment, exif_author, exif_copyright;
    int exif_color = 0;
    int icc_option = 0;
    std::string icc_file;
    bool create_copies = false;
    int number_of_copies = 0, copy_counter = 0;
    std::string copy_mask;
    int replace_ask_skip = 0; ///< what to do when the output file exists
    int same_file_date = 0;
    bool save_path_info = false;
    int save_path_info_option = 0; ///< 1 to 3
    bool replace_file_name = false;
    std::string replace_file_name_str1, replace_file_name_str2;
    bool delete_after_conversion = false, delete_empty_folders = false, move_after_conversion = false;
    bool move_after_conversion_unprocessed = false, copy_if_same = false, change_case = false;
    std::string move_after_conversion_folder, move_after_conversion_unprocessed_folder;
    bool lower_case_ext = false;
    int case_option = 0; ///< 1 or 2
    bool upper_case_name = false, lower_case_name = false;

    // Thumbnails: element 0 is [Thumbnails], elements 1 to 4 [Thumbnails_1] to
    // [Thumbnails_4]; the single-set fields hold set 0 as last read.
    static constexpr int thumb_sets = 5;
    std::array<bool, thumb_sets> create_thumb_arr{};
    std::array<std::string, thumb_sets> thumb_folder_arr{};
    std::array<int, thumb_sets> thumb_width_arr{}, thumb_height_arr{};
    std::array<int, thumb_sets> thumb_resize_type_arr{};
    std::array<bool, thumb_sets> thumb_not_resize_arr{};
    std::array<std::string, thumb_sets> thumb_mask_arr{};
    std::array<int, thumb_sets> thumb_counter_arr{};
    std::array<std::string, thumb_sets> thumb_ext_arr{};
    std::array<int, thumb_sets> thumb_jpg_q_arr{};
    std::array<bool, thumb_sets> thumb_first_p_arr{};
    std::array<std::string, thumb_sets> thumb_filename_arr{};
    int count_thumb = 0;
    bool create_any_thumb = false;
    bool create_thumb = false, thumb_not_resize = false;
    std::string thumb_folder;
    int thumb_width = 0, thumb_height = 0, thumb_resize_type = 0, thumb_counter = 0;
    std::string thumb_mask, thumb_ext;
    std::string thumb_filename;
    int replace_ask_skip_thumb = 0;

    // Run state of one conversion job; not stored.
    std::string one_file_name, cfg_file, act_file;
    std::vector<std::string> s_files, o_files, actions;
    bool dest_png_psd_webp = false, one_pdf = false, changed_multipage_option = false, print_log = false;
    std::string orig_dest_ext, apng_temp, one_pdf_temp, subfolder, temp_multi_file, result_multi_file;
    std::string prev_suffix, converted_folder;
    int apng_counter = 0, param1 = 0;

private:
    /// The four choice numbers into their ranges, then their flags.
    void normalise_choices();
    void apply_limits();
};

/// Writes the log window's place, size and column widths (Name, Status,
/// Progress, Processing time) into [Log]: the first set the front end writes
/// and the log window's own.
void write_log_geometry(plat::IniFile& ini, int left, int top, int height, int width,
                        const std::array<int, 4>& columns);

} // namespace frontend
