#pragma once
/// The engine's settings model of one conversion job (`main_settings`): read
/// from the job file, shared by reference with every worker and step, which
/// read its fields. Destination names and file-name masks are built here too.
/// The keys, their defaults and limits are the job file's rows
/// (platform/job_file_keys.inc); the copies the engine writes list the keys in
/// the order their fields are declared here.
#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace tv {

/// One place where results are saved.
struct TSavePlace {
    std::string place_type;  ///< "local" or "custom"
    std::string folder;
    std::string subfolder;
    int option = 0;
    int custom_ind = 0;
};

/// One font replacement for SVG input.
struct TSVGReplaceFonts {
    std::string font1;  ///< font named in the file
    std::string font2;  ///< font used instead
};

/// One pen of a plotter drawing.
struct TPLTPens {
    int num = 0;
    std::string width;  ///< "0.4" when absent from the file
    std::string color;  ///< "rgb(0,0,0)" when absent from the file
};

constexpr int kThumbSets = 5;

/// Header facts of an image file, as far as they are known.
struct TImageHeader {
    bool known = false;
    int file_type = 0;   ///< image file type number, 0 when unknown
    int width = 0;
    int height = 0;
};

class TMainSettings {
public:
    /// Every field of the job tables to its default, lists emptied, the five
    /// thumbnail sets to their defaults, the choice flags set from their numbers.
    void SetDefault();
    /// Reads the job file (mode 2) with the corrections. Always returns false.
    /// Throws EInOutError when the file cannot be opened or is shorter than
    /// two bytes, before any field changes.
    bool read_ini_settings(const std::string& _filename, int _ini_cfg);
    /// Writes the settings (modes 0 and 2 give the same file) as UTF-16 LE with
    /// a byte-order mark, keeping other content of an existing file. True when
    /// written; throws EInOutError when the file cannot be saved, and
    /// plat::IniValueError, leaving the file as it was, when a text holds a
    /// line break.
    bool write_ini_settings(const std::string& _filename, int _ini_cfg);

    /// Whether a page number is in a page list such as "1, 3, 5-12".
    bool in_list(int _page, const std::string& _list) const;
    /// Full path of the destination of a source file; the five thumbnail paths
    /// come back in `thumb_filename_arr` when it is given. Reads the settings
    /// only, so workers may call it at the same time.
    std::string create_dest_filename(const std::string& _filename, int _n_pr, int _page_index,
                                     const std::string& _path,
                                     std::array<std::string, kThumbSets>* thumb_filename_arr = nullptr) const;
    /// Expands a file-name mask for one source.
    std::string ParseFileMask(const std::string& _filename, const std::string& _mask,
                              const std::string& _mask_prefix, const std::string& _mask_suffix, int _index,
                              int _page_index, const std::string& _ext, int _nx, int _ny,
                              const std::string& _full_name) const;

    /// Applies the corrections of reading (clamps and the choice flags).
    void apply_corrections();
    /// Sets the four choice numbers from their flags, as the writer does.
    void options_from_flags();

    // Job, sources and run
    float scale_koef = 0;
    bool from_main = false;
    std::string temp_folder;
    int cpu_priority = 0;
    std::string lang_file;
    std::string init_folder;
    std::string source_folder;
    std::string current_folder;
    std::string source_ext;
    std::string file_mask;
    std::string dest_path;
    std::string sub_folder;
    bool same_as_source = false;
    std::string dest_ext;
    std::string use_file_list;
    bool read_subfolders = false;
    std::string photoshop_path;
    bool show_transp = false;
    std::uint8_t transp_red = 0, transp_green = 0, transp_blue = 0;
    bool check_files = false;
    std::string s_file;
    std::string o_file;
    bool context_on = false;
    std::string ext11, ext22, ext33, ext44, ext55, ext66;

    // Page choice
    int multipage_loading = 0;
    int multipage_actions = 0;
    std::string loading_pages;
    std::string actions_pages;
    int pages_limit = 0;
    bool skip_blank = false;
    int skip_blank_accuracy = 0;

    // Destination names
    std::string mask;
    std::string mask_prefix;
    std::string mask_suffix;
    int start_number = 0;
    bool replace_file_name = false;
    std::string replace_file_name_str1;
    std::string replace_file_name_str2;
    int case_option = 0;
    bool change_case = false;
    bool lower_case_ext = false;

    // Multi-page output, colours, resolution
    int multipage_option = 0;
    int merge_to_one = 0;
    int multipage_group = 0;
    int bits_per_sample = 0;
    int samples_per_pixel = 0;
    int color_option = 0;
    int output_dpi_x = 0;
    int output_dpi_y = 0;
    int dpi_option = 0;

    // Saving, metadata, sources
    int replace_ask_skip = 0;
    bool copy_alpha = false, copy_iptc = false, copy_exif = false;
    bool set_exif_title = false, set_exif_subject = false, set_exif_keywords = false, set_exif_comment = false;
    bool set_exif_author = false, set_exif_copyright = false, set_exif_color = false;
    std::string exif_title, exif_subject, exif_keywords, exif_comment, exif_author, exif_copyright;
    int exif_color = 0;
    int icc_option = 0;
    std::string icc_file;
    bool create_copies = false;
    int number_of_copies = 0;
    std::string copy_mask;
    int copy_counter = 0;
    int same_file_date = 0;
    bool save_path_info = false;
    int save_path_info_option = 0;
    bool delete_after_conversion = false;
    bool delete_empty_folders = false;
    bool move_after_conversion = false;
    std::string move_after_conversion_folder;
    bool move_after_conversion_unprocessed = false;
    std::string move_after_conversion_unprocessed_folder;
    bool copy_if_same = false;

    // Reading and writing options of the formats
    bool emf_rclbounds = false, emf_xps = false;
    bool svg_replace_fonts = false, svg_remove_back = false, svg_raster = false, svg_raster_lossless = false;
    int svg_quality = 0;
    bool svg_compressed = false, svg_linked_images = false;
    std::string svg_sw;
    bool svg_set_sw = false, svg_remove_fill = false;
    std::uint8_t svg_color_r = 0, svg_color_g = 0, svg_color_b = 0;
    bool svg_set_color = false;
    int svg_units = 0;
    int svg_size = 0;
    bool plt_apply_pens = false;
    int plt_font_scale = 0;
    bool plt_optimized = false, plt_remove_dup = false;
    int plt_rotate = 0, plt_pw = 0;
    bool plt_save_size = false, plt_hpgl2 = false;
    bool psd_load_layers = false;
    bool gif_auto = false, gif_transpar = false, gif_interlaced = false;
    std::uint8_t gif_color_red = 0, gif_color_green = 0, gif_color_blue = 0;
    int gif_delay = 0;
    bool gif_loop = false;
    int ras2vec_option = 0, ignore_raster = 0, ras2vec_precision = 0;
    bool rasterize_vector = false;
    int dxf_dwg_units = 0;
    int vector_zoom = 0;
    bool x3d_html = false;
    bool jpg_use_quality = false;
    int jpg_quality = 0, jpg_size = 0;
    bool jpg_progressive = false;
    int jpg_color_space = 0;
    bool jpg_save_jpeg = false;
    bool hpg_save_hpgl = false;
    int tif_compr = 0;
    bool tif_cmyk = false;
    int tif_jpg_quality = 0;
    bool tif_save_tiff = false;
    bool png_auto = false, png_transpar = false, png_interlaced = false;
    std::uint8_t png_color_red = 0, png_color_green = 0, png_color_blue = 0;
    int png_compression = 0;
    bool png_animated = false;
    int png_delay = 0;
    bool png_optimized = false;
    bool swf_animated = false;
    int swf_frame_rate = 0, swf_quality = 0;
    bool ico_create_multi_size = false, ico_256p = false, ico_128p = false, ico_64p = false, ico_48p = false;
    bool ico_32p = false, ico_24p = false, ico_16p = false;
    bool bmp_compressed = false, pcx_compressed = false, tga_compressed = false;
    bool gbr_raster = false;
    int gbr_type = 0;
    bool exr_hdr_24bit = false;
    int scn_level = 0, svs_level = 0, sid_level = 0;
    int fit_option = 0;
    int txt_paper = 0, txt_font_size = 0, txt_landscape = 0;
    int j2000_rate = 0;
    int shp_prj = 0;
    int jxl_quality = 0;
    bool jxl_progressive = false;
    int bpg_quality = 0, jxr_quality = 0, avif_quality = 0, webp_quality = 0;
    bool webp_lossless = false;
    int webp_delay = 0;
    bool adobe_alpha = false;
    int adobe_res = 0, adobe_color_res = 0;
    bool adobe_aa = false, adobe_crop_eps = false, adobe_extract_images = false;
    std::string adobe_font_path;
    int pdf_compression = 0, pdf_paper = 0, pdf_orientation = 0, pdf_jpg_quality = 0;
    bool pdf_cmyk = false, pdf_default_icc = false, pdf_the_icc = false;
    std::string pdf_icc;
    bool pdf_set_user_password = false;
    std::string pdf_user_password;
    bool pdf_set_owner_password = false;
    std::string pdf_owner_password;
    bool pdf_allow_printing = false, pdf_allow_editing = false, pdf_allow_copying = false;
    bool create_pdf_a = false, create_searchable_pdf = false;
    std::string searchable_pdf_lang;
    bool create_linearized_pdf = false;
    int rotate_pdf = 0;
    bool curves_pdf = false;
    int image_res_pdf = 0;
    bool eps_cmyk = false, eps_preview = false;
    int ai_compression = 0, ai_paper = 0, ai_jpg_quality = 0;
    bool ai_cmyk = false, ai_default_icc = false, ai_the_icc = false;
    std::string ai_icc;
    bool ai_preview = false;
    int ai_ver = 0;
    int dxf_version = 0, dxf_text = 0, dxf_spline = 0;
    int dwg_version = 0, dwg_text = 0, dwg_spline = 0;
    int dxf_dwg_loading_units = 0;
    bool dxf_dwg_extract_layers = false;
    int dxf_dwg_line_width = 0;
    bool dxf_dwg_gray = false;
    int dxf_dwg_layout = 0;
    int raw_white_balance = 0, raw_brightness = 0, raw_interpolation = 0;
    bool raw_half_size = false, raw_auto_color = false, raw_denoise = false, raw_16bit = false, raw_jpeg = false;
    /// [RAW_read] 16bit while workers run: a raw-bitmap reader of one worker
    /// may set it as others read it, and once set it stays set.
    bool raw_16bit_now() const { return std::atomic_ref<bool>(const_cast<bool&>(raw_16bit)).load(); }
    void set_raw_16bit_now() { std::atomic_ref<bool>(raw_16bit).store(true); }
    bool swf_extract_images = false;
    int stl_x = 0, stl_y = 0, stl_z = 0;
    bool stl_multi_frames = false;
    int stl_frames = 0;
    bool stl_change_x = false, stl_change_y = false, stl_change_z = false;
    int stl_x_from = 0, stl_x_to = 0, stl_y_from = 0, stl_y_to = 0, stl_z_from = 0, stl_z_to = 0;
    bool v2r_improve = false;
    std::string v2r_formats;
    int v2r_width = 0, v2r_height = 0, v2r_line_width = 0;
    int pcl_paper = 0, pcl_pos = 0, pcl_mono = 0, pcl3_x = 0, pcl3_y = 0, pcl4_x = 0, pcl4_y = 0;
    int raw_bmp_width = 0, raw_bmp_height = 0, raw_bmp_hsize = 0, raw_bmp_ralign = 0, raw_bmp_bpc = 0;
    int raw_bmp_order = 0;

    // Thumbnail sets: the single fields mirror set 0 as read from [Thumbnails].
    bool create_thumb = false;
    std::string thumb_folder;
    int thumb_width = 0, thumb_height = 0, thumb_resize_type = 0;
    bool thumb_not_resize = false;
    std::string thumb_mask;
    int thumb_counter = 0;
    std::string thumb_ext;
    int count_thumb = 0;
    std::array<bool, kThumbSets> create_thumb_arr{};
    std::array<std::string, kThumbSets> thumb_folder_arr;
    std::array<int, kThumbSets> thumb_width_arr{};
    std::array<int, kThumbSets> thumb_height_arr{};
    std::array<int, kThumbSets> thumb_resize_type_arr{};
    std::array<bool, kThumbSets> thumb_not_resize_arr{};
    std::array<std::string, kThumbSets> thumb_mask_arr;
    std::array<int, kThumbSets> thumb_counter_arr{};
    std::array<std::string, kThumbSets> thumb_ext_arr;
    std::array<int, kThumbSets> thumb_jpg_q_arr{};
    std::array<bool, kThumbSets> thumb_first_p_arr{};
    bool create_any_thumb = false;

    // Lists
    std::vector<TSavePlace> save_places;
    std::vector<TSVGReplaceFonts> svg_fonts;
    std::vector<TPLTPens> plt_pens;

    // Choice flags, one per value of their number
    bool convert_one_to_one = false, save_all_to_one = false, save_separately = false, save_group_to_one = false;
    bool use_original_colors = false, use_optimum_colors = false, use_defined_colors = false;
    bool use_original_dpi = false, use_defined_dpi = false;
    bool upper_case_name = false, lower_case_name = false;

    // Working fields of the run
    std::string cfg_file;
    std::string subfolder;
    int counter = 0;
    bool print_log = false;
    bool one_pdf = false, one_dwf = false, to_one_was_changed = false, dest_png_psd_webp = false;
    bool changed_multipage_option = false;
    std::string orig_dest_ext, one_pdf_temp, temp_multi_file, result_multi_file, prev_suffix, apng_temp;
    int apng_counter = 0;
    /// Pages edited so far in the run; the workers advance it through
    /// std::atomic_ref, since they share it.
    int page_counter = 0;
};

/// Header facts of an image file through the image library; answers "not
/// known" until the library's front door can read headers.
TImageHeader image_header_of(const std::string& path);

} // namespace tv
