#include "frontend/settings/main_settings.h"

#include "platform/ini.h"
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

// Modes as bits, so that a key names the modes that write (and read) it.
constexpr unsigned M1 = 1, M2 = 2, M3 = 4, M12 = M1 | M2, M123 = M1 | M2 | M3;

unsigned mode_bit(int mode) { return mode >= 1 && mode <= 3 ? 1u << (mode - 1) : 0u; }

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

std::string numbered(const char* word, int n) { return word + std::to_string(n); }

// Writes the keys of one mode into the INI text.
struct Writer {
    static constexpr bool reading = false;
    plat::IniFile& ini;
    unsigned mode;
    bool user_file; // the per-user settings.cfg

    bool on(unsigned modes, unsigned = 0) const { return (modes & mode) != 0; }

    template <class T>
    [[gnu::noinline]] void operator()(unsigned modes, std::string_view sec, std::string_view key, T& v, unsigned = 0)
    {
        if (!on(modes))
            return;
        if constexpr (std::is_same_v<T, std::string>) {
            ini.write_string(sec, key, v);
        } else if constexpr (std::is_same_v<T, bool>) {
            ini.write_bool(sec, key, v);
        } else if constexpr (std::is_same_v<T, float>) {
            // The float's own shortest text, so 1.1 is not written as 1.100000023841858.
            char buf[32];
            auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
            ini.write_string(sec, key, ec == std::errc() ? std::string(buf, end) : std::string("1"));
        } else {
            static_assert(std::is_integral_v<T>);
            ini.write_integer(sec, key, static_cast<long long>(v));
        }
    }
    /// Extension1 to Extension5: always upper case in the file.
    void upper(unsigned modes, std::string_view sec, std::string_view key, std::string& v)
    {
        if (on(modes))
            ini.write_string(sec, key, plat::upper_ascii(v));
    }
    /// The per-user file gets an empty value; the password goes to the store.
    void password(unsigned modes, std::string_view sec, std::string_view key, std::string& v)
    {
        if (!on(modes))
            return;
        if (user_file) {
            secrets().put(std::string(sec) + "/" + std::string(key), v);
            ini.write_string(sec, key, "");
        } else {
            ini.write_string(sec, key, v);
        }
    }
    template <class T>
    bool count(unsigned modes, std::string_view sec, std::string_view key, std::vector<T>& list, const T&)
    {
        if (!on(modes))
            return false;
        ini.write_integer(sec, key, static_cast<long long>(list.size()));
        return true;
    }
};

// Reads the keys of one mode, each with the field's current value as default.
struct Reader {
    static constexpr bool reading = true;
    const plat::IniFile& ini;
    unsigned mode;
    bool user_file;

    // `read_modes` widens the modes that read a key beyond those that write it.
    bool on(unsigned modes, unsigned read_modes) const { return ((modes | read_modes) & mode) != 0; }

    template <class T>
    [[gnu::noinline]] void operator()(unsigned modes, std::string_view sec, std::string_view key, T& v, unsigned rm = 0)
    {
        if (!on(modes, rm))
            return;
        if constexpr (std::is_same_v<T, std::string>)
            v = ini.read_string(sec, key, v);
        else if constexpr (std::is_same_v<T, bool>)
            v = ini.read_bool(sec, key, v);
        else if constexpr (std::is_same_v<T, float>)
            v = static_cast<float>(ini.read_float(sec, key, v));
        else if constexpr (std::is_same_v<T, std::uint8_t>)
            v = static_cast<std::uint8_t>(ini.read_integer(sec, key, v) & 0xFF); // only the low 8 bits count
        else if constexpr (std::is_same_v<T, std::uint32_t>)
            v = static_cast<std::uint32_t>(ini.read_int64(sec, key, v) & 0xFFFFFFFFLL); // colours
        else {
            static_assert(std::is_same_v<T, int>);
            v = ini.read_integer(sec, key, v);
        }
    }
    void upper(unsigned modes, std::string_view sec, std::string_view key, std::string& v)
    {
        if (on(modes, 0))
            v = ini.read_string(sec, key, plat::upper_ascii(v));
    }
    /// In the per-user file a value is only left by an older version; without
    /// one the stored password counts.
    void password(unsigned modes, std::string_view sec, std::string_view key, std::string& v)
    {
        if (!on(modes, 0))
            return;
        v = ini.read_string(sec, key, v);
        if (user_file && v.empty())
            v = secrets().get(std::string(sec) + "/" + std::string(key));
    }
    /// Rebuilds a list from its count (0 when missing), every entry `def`.
    template <class T>
    bool count(unsigned modes, std::string_view sec, std::string_view key, std::vector<T>& list, const T& def)
    {
        if (!on(modes, 0))
            return false;
        int n = ini.read_integer(sec, key, 0);
        if (n < 0)
            throw std::range_error("Invalid list length " + std::to_string(n) + " in [" + std::string(sec) + "] " + std::string(key));
        list.assign(static_cast<size_t>(n), def);
        return true;
    }
};

// Every key of the file, once, in the order the writer sets them; the reader
// takes the same walk, so [Places] comes after Dest_path and Same_as_source,
// and the thumbnail sets after the other naming keys.
// Section and key go as views and each key is one call, not inlined: the walk
// is hundreds of keys, and strings built and inlined code at every one of them
// made this file take minutes to compile, for code that runs once per file.
template <class Io>
void exchange(TMainSettings& s, Io& io)
{
    // Step 1: sources, destination, places and the first reading options.
    io(M123, "Main", "Source_folder", s.source_folder);
    io(M123, "Main", "Init_folder", s.init_folder);
    io(M123, "Main", "Current_folder", s.current_folder);
    io(M123, "Main", "Source_ext", s.source_ext);
    io(M123, "Main", "File_mask", s.file_mask);
    io(M123, "Main", "Dest_path", s.dest_path);
    io(M123, "Main", "Same_as_source", s.same_as_source);
    io(M123, "Main", "Dest_ext", s.dest_ext);
    io(M123, "Main", "Dest_color", s.dest_color);
    io(M123, "Main", "Use_file_list", s.use_file_list);
    io(M123, "Main", "Photoshop_effects", s.photoshop_path);
    io(M123, "Main", "Show_transp", s.show_transp);
    io(M123, "Main", "Transp_red", s.transp_red);
    io(M123, "Main", "Transp_green", s.transp_green);
    io(M123, "Main", "Transp_blue", s.transp_blue);
    io(M123, "Main", "Cpu_priority", s.cpu_priority);
    io(M123, "Multipage_settings", "Pages_limit", s.pages_limit);
    io(M123, "Main", "Read_subfolders", s.read_subfolders);
    io(M123, "Main", "Temp_folder", s.temp_folder);

    if (io.count(M123, "Places", "Count", s.save_places, TSavePlace{"", "", "", 2, 2})) {
        for (int n = 1; n <= static_cast<int>(s.save_places.size()); ++n) {
            TSavePlace& p = s.save_places[n - 1];
            io(M123, "Places", numbered("Type", n), p.place_type);
            io(M123, "Places", numbered("Folder", n), p.folder);
            io(M123, "Places", numbered("Subfolder", n), p.subfolder);
            io(M123, "Places", numbered("Option", n), p.option);
            io(M123, "Places", numbered("Custom_ind", n), p.custom_ind);
        }
        if (Io::reading && s.save_places.empty())
            s.save_places.push_back(TSavePlace{"local", s.dest_path, "", s.same_as_source ? 0 : 2, 0});
    }
    if constexpr (Io::reading) {
        // Never written by the front end; settings.cfg may hold them.
        io(M1, "Log", "Left", s.log_left);
        io(M1, "Log", "Top", s.log_top);
        io(M1, "Log", "Height", s.log_height);
        io(M1, "Log", "Width", s.log_width);
        io(M1, "Log", "W1", s.log_w1);
        io(M1, "Log", "W2", s.log_w2);
        io(M1, "Log", "W3", s.log_w3);
        io(M1, "Log", "W4", s.log_w4);
        if (io.count(M1, "CustomPlaces", "Count", s.custom_places, TCustomPlace{"", 2, "", "", false, 0})) {
            for (int n = 1; n <= static_cast<int>(s.custom_places.size()); ++n) {
                TCustomPlace& p = s.custom_places[n - 1];
                io(M1, "CustomPlaces", numbered("Name", n), p.name);
                io(M1, "CustomPlaces", numbered("Folder", n), p.folder);
                io(M1, "CustomPlaces", numbered("Subfolder", n), p.subfolder);
                io(M1, "CustomPlaces", numbered("Option", n), p.option);
            }
        }
    }

    io(M123, "EMF", "rclbounds", s.emf_rclbounds);
    io(M123, "EMF", "xps", s.emf_xps);
    io(M123, "SVG", "Replace_fonts", s.svg_replace_fonts);
    if (io.count(M123, "SVG", "Count", s.svg_fonts, TSVGReplaceFonts{}))
        for (int n = 1; n <= static_cast<int>(s.svg_fonts.size()); ++n) {
            io(M123, "SVG", numbered("Font1_", n), s.svg_fonts[n - 1].font1);
            io(M123, "SVG", numbered("Font2_", n), s.svg_fonts[n - 1].font2);
        }
    io(M123, "SVG", "Remove_background", s.svg_remove_back);
    io(M123, "PLT", "Apply_pens_settings", s.plt_apply_pens);
    if (io.count(M123, "PLT", "Pens_Count", s.plt_pens, TPLTPens{1, "0.4", "rgb(0,0,0)"}))
        for (int n = 1; n <= static_cast<int>(s.plt_pens.size()); ++n) {
            io(M123, "PLT", numbered("Pen_num_", n), s.plt_pens[n - 1].num);
            io(M123, "PLT", numbered("Pen_width_", n), s.plt_pens[n - 1].width);
            io(M123, "PLT", numbered("Pen_color_", n), s.plt_pens[n - 1].color);
        }
    io(M123, "PLT", "Font_scale", s.plt_font_scale);

    // Step 2: formats written through external encoders, first document keys.
    io(M12, "Shp_write", "Prj", s.shp_prj);
    io(M12, "Jxl_write", "Quality", s.jxl_quality);
    io(M12, "Jxl_write", "Progressive", s.jxl_progressive);
    io(M12, "Avif_write", "Quality", s.avif_quality);
    io(M12, "Bpg_write", "Quality", s.bpg_quality);
    io(M12, "Jxr_write", "Quality", s.jxr_quality);
    io(M12, "WebP_write", "Quality", s.webp_quality);
    io(M12, "WebP_write", "Delay", s.webp_delay);
    io(M12, "WebP_write", "Lossless", s.webp_lossless);
    io(M12, "PDF_write", "Compression", s.pdf_compression);
    io(M12, "PDF_write", "Paper", s.pdf_paper);
    io(M12, "PDF_write", "Orientation", s.pdf_orientation);
    io(M12, "PDF_write", "Jpg_Quality", s.pdf_jpg_quality);
    io(M12, "PDF_write", "Save_in_cmyk", s.pdf_cmyk);
    io(M12, "PDF_write", "Default_icc", s.pdf_default_icc);
    io(M12, "PDF_write", "The_icc", s.pdf_the_icc);
    io(M12, "PDF_write", "Icc", s.pdf_icc);
    io(M12, "EPS_write", "Save_in_cmyk", s.eps_cmyk);
    io(M12, "EPS_write", "Create_preview", s.eps_preview);
    io(M12, "DXF_write", "Version", s.dxf_version);
    io(M12, "DWG_write", "Version", s.dwg_version);
    io(M12, "DXF_write", "Text", s.dxf_text);
    io(M12, "DWG_write", "Text", s.dwg_text);
    io(M12, "DXF_write", "Spline", s.dxf_spline);
    io(M12, "DWG_write", "Spline", s.dwg_spline);

    // Step 3: document rasterising.
    io(M123, "PDF_EPS_PS", "Res", s.adobe_res);
    io(M123, "PDF_EPS_PS", "Color_res", s.adobe_color_res);
    io(M123, "PDF_EPS_PS", "AA", s.adobe_aa);
    io(M123, "PDF_EPS_PS", "Crop_eps", s.adobe_crop_eps);
    io(M123, "PDF_EPS_PS", "Alpha", s.adobe_alpha);
    io(M123, "PDF_EPS_PS", "Extract_images", s.adobe_extract_images);
    io(M123, "PDF_EPS_PS", "Font_path", s.adobe_font_path);
    io(M123, "SVG_read", "Size", s.svg_size);
    io(M123, "Vec", "DXF_DWG_Units", s.dxf_dwg_units);

    // Step 4: Illustrator output, PDF protection and PCL.
    io(M12, "AI_write", "Compression", s.ai_compression);
    io(M12, "AI_write", "Paper", s.ai_paper);
    io(M12, "AI_write", "Jpg_Quality", s.ai_jpg_quality);
    io(M12, "AI_write", "Save_in_cmyk", s.ai_cmyk);
    io(M12, "AI_write", "Default_icc", s.ai_default_icc);
    io(M12, "AI_write", "The_icc", s.ai_the_icc);
    io(M12, "AI_write", "Icc", s.ai_icc);
    io(M12, "AI_write", "Create_preview", s.ai_preview);
    io(M12, "AI_write", "Ver", s.ai_ver);
    io(M12, "PDF_write", "set_user_password", s.pdf_set_user_password);
    io.password(M12, "PDF_write", "user_password", s.pdf_user_password);
    io(M12, "PDF_write", "set_owner_password", s.pdf_set_owner_password);
    io.password(M12, "PDF_write", "owner_password", s.pdf_owner_password);
    io(M12, "PDF_write", "allow_printing", s.pdf_allow_printing);
    io(M12, "PDF_write", "allow_editing", s.pdf_allow_editing);
    io(M12, "PDF_write", "allow_copying", s.pdf_allow_copying);
    io(M12, "PDF_write", "create_pdf_a", s.create_pdf_a);
    io(M12, "PDF_write", "create_searchable_pdf", s.create_searchable_pdf);
    io(M12, "PDF_write", "searchable_pdf_lang", s.searchable_pdf_lang);
    io(M12, "PDF_write", "create_linearized_pdf", s.create_linearized_pdf);
    io(M12, "PDF_write", "rotate_pdf", s.rotate_pdf);
    io(M12, "PDF_write", "curves_pdf", s.curves_pdf);
    io(M12, "PDF_write", "image_res_pdf", s.image_res_pdf);
    io(M12, "PCL_write", "Paper", s.pcl_paper);
    io(M12, "PCL_write", "Position", s.pcl_pos);
    io(M12, "PCL_write", "Monochrome", s.pcl_mono);
    io(M12, "PCL_write", "Pcl3_x", s.pcl3_x);
    io(M12, "PCL_write", "Pcl3_y", s.pcl3_y);
    io(M12, "PCL_write", "Pcl4_x", s.pcl4_x);
    io(M12, "PCL_write", "Pcl4_y", s.pcl4_y);

    // Step 5: raw, camera, vector, CAD and 3D reading; the job's single files.
    io(M123, "Raw_bmp", "Width", s.raw_bmp_width);
    io(M123, "Raw_bmp", "Height", s.raw_bmp_height);
    io(M123, "Raw_bmp", "Header_size", s.raw_bmp_hsize);
    io(M123, "Raw_bmp", "Row_align", s.raw_bmp_ralign);
    io(M123, "Raw_bmp", "Bits_per_channel", s.raw_bmp_bpc);
    io(M123, "Raw_bmp", "Order", s.raw_bmp_order);
    io(M123, "RAW_read", "White_balance", s.raw_white_balance);
    io(M123, "RAW_read", "Brightness", s.raw_brightness);
    io(M123, "RAW_read", "Interpolation", s.raw_interpolation);
    io(M123, "RAW_read", "Half_Size", s.raw_half_size);
    io(M123, "RAW_read", "Auto_color", s.raw_auto_color);
    io(M123, "RAW_read", "Denoise", s.raw_denoise);
    io(M123, "RAW_read", "16bit", s.raw_16bit);
    io(M123, "RAW_read", "jpeg", s.raw_jpeg);
    io(M123, "Vector", "Zoom", s.vector_zoom);
    io(M123, "SWF_read", "Extract_images", s.swf_extract_images);
    io(M123, "DXF_DWG_read", "Gray", s.dxf_dwg_gray);
    io(M123, "DXF_DWG_read", "Line_width", s.dxf_dwg_line_width);
    io(M123, "STL_read", "X", s.stl_x);
    io(M123, "STL_read", "Y", s.stl_y);
    io(M123, "STL_read", "Z", s.stl_z);
    io(M123, "DXF_DWG_read", "Layout", s.dxf_dwg_layout);
    io(M123, "DXF_DWG_read", "Units", s.dxf_dwg_loading_units);
    io(M123, "DXF_DWG_read", "Extract_layers", s.dxf_dwg_extract_layers);
    io(M123, "v2r", "Improve", s.v2r_improve);
    io(M123, "v2r", "Formats", s.v2r_formats);
    io(M123, "v2r", "Width", s.v2r_width);
    io(M123, "v2r", "Height", s.v2r_height);
    io(M123, "v2r", "Line_width", s.v2r_line_width);
    io(M123, "STL_read", "Multi_frames", s.stl_multi_frames);
    io(M123, "STL_read", "Change_x", s.stl_change_x);
    io(M123, "STL_read", "Change_y", s.stl_change_y);
    io(M123, "STL_read", "Change_z", s.stl_change_z);
    io(M123, "STL_read", "Frames", s.stl_frames);
    io(M123, "STL_read", "X_from", s.stl_x_from);
    io(M123, "STL_read", "X_to", s.stl_x_to);
    io(M123, "STL_read", "Y_from", s.stl_y_from);
    io(M123, "STL_read", "Y_to", s.stl_y_to);
    io(M123, "STL_read", "Z_from", s.stl_z_from);
    io(M123, "STL_read", "Z_to", s.stl_z_to);
    io(M123, "Main", "S_file", s.s_file);
    io(M123, "Main", "O_file", s.o_file);

    // Step 6: the front end's own window state.
    io(M1, "Main", "Default_local_option", s.default_local_option);
    io(M1, "Main", "Default_local_subfolder", s.default_local_subfolder);
    io(M1, "Main", "Default_local_folder", s.default_local_folder);
    io(M1, "Main", "Default_DropBox_folder", s.default_DropBox_folder);
    io(M1, "Main", "Default_BoxCom_folder", s.default_BoxCom_folder);
    io(M1, "Main", "Default_SkyDrive_folder", s.default_SkyDrive_folder);
    io(M1, "Main", "Default_GDrive_folder", s.default_GDrive_folder);
    io(M1, "Formats", "Last_exts", s.last_exts);
    io(M1, "Window", "Left", s.window_left);
    io(M1, "Window", "Top", s.window_top);
    io(M1, "Window", "Height", s.window_height);
    io(M1, "Window", "Width", s.window_width);
    io(M1, "Window", "Max", s.window_max);
    io(M1, "View", "Left", s.view_left);
    io(M1, "View", "Top", s.view_top);
    io(M1, "View", "Height", s.view_height);
    io(M1, "View", "Width", s.view_width);
    io(M1, "Window", "Ext_index", s.ext_index);
    io.upper(M1, "Window", "Extension1", s.ext11);
    io.upper(M1, "Window", "Extension2", s.ext22);
    io.upper(M1, "Window", "Extension3", s.ext33);
    io.upper(M1, "Window", "Extension4", s.ext44);
    io.upper(M1, "Window", "Extension5", s.ext55);
    io(M1, "Window", "Adv_folder", s.adv_folder);
    io(M1, "Window", "Adv_sub_folders", s.adv_sub_folders);
    io(M1, "Window", "Adv_ext", s.adv_ext);
    io(M1, "Window", "Adv_mask", s.adv_mask);
    io(M1, "Window", "Size_less", s.size_less);
    io(M1, "Window", "Size_more", s.size_more);
    io(M1, "Window", "Less_than", s.less_than);
    io(M1, "Window", "More_than", s.more_than);
    io(M1, "Window", "Less_bytes", s.less_bytes);
    io(M1, "Window", "More_bytes", s.more_bytes);
    io(M1, "Window", "Step1_splitter1", s.step1_splitter1);
    io(M1, "Window", "Step1_splitter2", s.step1_splitter2);
    io(M1, "Window", "Step1_splitter3", s.step1_splitter3);
    io(M1, "Window", "Step2_splitter1", s.step2_splitter1);
    io(M1, "Main", "Show_tips", s.show_tips);
    io(M1, "Main", "Image_preview", s.preview_on_step1);
    io(M1, "Main", "Image_preview2", s.preview_on_step2);
    io(M1, "Main", "Show_quit_dialog", s.show_quit_dialog);
    io(M1, "Main", "Show_clearlist_dialog", s.show_clearlist_dialog);
    io(M1, "Main", "Show_file_options", s.show_file_options);
    io(M1, "Main", "Show_modify_filename", s.show_modify_filename);
    io(M1, "Main", "Show_hidden", s.show_hidden);
    io(M1, "Main", "Detail_mode", s.detail_mode);

    // Step 7.
    io(M123, "Main", "Scale_koef", s.scale_koef);
    io(M123, "Main", "From_main", s.from_main);
    io(M1, "Main", "Icons_list_details", s.icons_list_details);
    io(M123, "Main", "Language", s.lang_file);
    io(M1, "Main", "Dialog_folder", s.dialog_folder);
    io(M1, "Main", "Default_script", s.default_script);
    io(M1, "Main", "Keep_actions", s.keep_actions);

    // Step 8: page options.
    io(M123, "Multipage_settings", "Loading_option", s.multipage_loading);
    io(M123, "Multipage_settings", "Actions_option", s.multipage_actions);
    io(M123, "Multipage_settings", "Loading_pages", s.loading_pages);
    io(M123, "Multipage_settings", "Apply_actions_pages", s.actions_pages);
    io(M123, "Skip_blank_settings", "Skip_blank", s.skip_blank);
    io(M123, "Skip_blank_settings", "Skip_blank_accuracy", s.skip_blank_accuracy);
    io(M123, "PSD", "Load_layers", s.psd_load_layers);

    // Step 9: image and drawing formats.
    io(M12, "GIF", "Transparent", s.gif_transpar);
    io(M12, "GIF", "Auto_transp", s.gif_auto);
    io(M12, "GIF", "Color_red", s.gif_color_red);
    io(M12, "GIF", "Color_green", s.gif_color_green);
    io(M12, "GIF", "Color_blue", s.gif_color_blue);
    io(M12, "GIF", "Interlaced", s.gif_interlaced);
    io(M12, "GIF", "Delay_time", s.gif_delay);
    io(M12, "GIF", "Loop", s.gif_loop);
    // Written with the writing options but read in every mode. The section is
    // [Vec] of step 3 (names ignore case).
    io(M12, "VEC", "Ras2Vec_option", s.ras2vec_option, M123);
    io(M12, "VEC", "Ignore_raster", s.ignore_raster, M123);
    io(M12, "VEC", "Ras2Vec_precision", s.ras2vec_precision, M123);
    io(M12, "VEC", "Rasterize_vector", s.rasterize_vector, M123);
    io(M12, "JPG", "Use_quality", s.jpg_use_quality);
    io(M12, "JPG", "Quality", s.jpg_quality);
    io(M12, "JPG", "Size", s.jpg_size);
    io(M12, "JPG", "Progressive", s.jpg_progressive);
    io(M12, "JPG", "Color_space", s.jpg_color_space);
    io(M12, "JPG", "Save_jpeg", s.jpg_save_jpeg);
    io(M12, "HPG", "Save_hpgl", s.hpg_save_hpgl);
    io(M12, "SVG", "Raster", s.svg_raster);
    io(M12, "SVG", "Raster_lossless", s.svg_raster_lossless);
    io(M12, "SVG", "Quality", s.svg_quality);
    io(M12, "SVG", "Units", s.svg_units);
    io(M12, "SVG", "Compressed", s.svg_compressed);
    io(M12, "SVG", "Linked_images", s.svg_linked_images);
    io(M12, "SVG", "Stroke_width", s.svg_sw);
    io(M12, "SVG", "Set_stroke_width", s.svg_set_sw);
    io(M12, "SVG", "Color_red", s.svg_color_r);
    io(M12, "SVG", "Color_green", s.svg_color_g);
    io(M12, "SVG", "Color_blue", s.svg_color_b);
    io(M12, "SVG", "Set_color", s.svg_set_color);
    io(M12, "TIF", "Compression", s.tif_compr);
    io(M12, "TIF", "Save_in_cmyk", s.tif_cmyk);
    io(M12, "TIF", "JPG_Quality", s.tif_jpg_quality);
    io(M12, "TIF", "Save_tiff", s.tif_save_tiff);
    io(M12, "PNG", "Transparent", s.png_transpar);
    io(M12, "PNG", "Auto_transp", s.png_auto);
    io(M12, "PNG", "Color_red", s.png_color_red);
    io(M12, "PNG", "Color_green", s.png_color_green);
    io(M12, "PNG", "Color_blue", s.png_color_blue);
    io(M12, "PNG", "Interlaced", s.png_interlaced);
    io(M12, "PNG", "Compression", s.png_compression);
    io(M12, "PNG", "Animated", s.png_animated);
    io(M12, "PNG", "Delay", s.png_delay);
    io(M12, "PNG", "Optimized", s.png_optimized);
    io(M12, "SWF", "Quality", s.swf_quality);
    io(M12, "SWF", "Animated", s.swf_animated);
    io(M12, "SWF", "Frame_rate", s.swf_frame_rate);
    io(M12, "ICO", "create_multi_size", s.ico_create_multi_size);
    io(M12, "ICO", "256p", s.ico_256p);
    io(M12, "ICO", "128p", s.ico_128p);
    io(M12, "ICO", "64p", s.ico_64p);
    io(M12, "ICO", "48p", s.ico_48p);
    io(M12, "ICO", "32p", s.ico_32p);
    io(M12, "ICO", "24p", s.ico_24p);
    io(M12, "ICO", "16p", s.ico_16p);
    io(M12, "X3D", "Html", s.x3d_html);
    io(M12, "BMP", "Compression", s.bmp_compressed);
    io(M12, "PCX", "Compression", s.pcx_compressed);
    io(M12, "TGA", "Compression", s.tga_compressed);
    io(M12, "PLT", "Hpgl2", s.plt_hpgl2);
    io(M12, "PLT", "Optimized", s.plt_optimized);
    io(M12, "PLT", "Remove_dup", s.plt_remove_dup);
    io(M12, "PLT", "Rotate", s.plt_rotate);
    io(M12, "PLT", "PW", s.plt_pw);
    io(M12, "PLT", "Save_size", s.plt_save_size);
    io(M12, "GBR", "Raster", s.gbr_raster);
    io(M12, "GBR", "type", s.gbr_type);
    io(M12, "Main", "Check_files", s.check_files);
    io(M12, "EXR_HDR", "True_color", s.exr_hdr_24bit);
    io(M12, "JP2", "Quality", s.j2000_rate);

    // Step 10: pyramid levels and text pages.
    io(M123, "SCN", "Level", s.scn_level);
    io(M123, "SVS", "Level", s.svs_level);
    io(M123, "SID", "Level", s.sid_level);
    io(M123, "FIT", "Option", s.fit_option);
    io(M123, "TXT", "Paper", s.txt_paper);
    io(M123, "TXT", "Font_size", s.txt_font_size);
    io(M123, "TXT", "Landscape", s.txt_landscape);

    // Step 11: naming, saving and thumbnails.
    io(M12, "File_name", "Mask", s.mask);
    io(M12, "File_name", "Mask_prefix", s.mask_prefix);
    io(M12, "File_name", "Mask_suffix", s.mask_suffix);
    io(M12, "File_name", "Start_number", s.start_number);
    io(M12, "Multipage", "Option", s.multipage_option);
    io(M12, "Multipage", "Group", s.multipage_group);
    io(M12, "Multipage", "Merge_to_one", s.merge_to_one);
    io(M12, "Colors", "Option", s.color_option);
    io(M12, "Colors", "Bits_per_sample", s.bits_per_sample);
    io(M12, "Colors", "Samples_per_pixel", s.samples_per_pixel);
    io(M12, "DPI", "Option", s.dpi_option);
    io(M12, "DPI", "X_dpi", s.output_dpi_x);
    io(M12, "DPI", "Y_dpi", s.output_dpi_y);
    io(M12, "Save", "Copy_alpha", s.copy_alpha);
    io(M12, "Save", "Copy_iptc", s.copy_iptc);
    io(M12, "Save", "Copy_exif", s.copy_exif);
    io(M12, "Save", "set_exif_title", s.set_exif_title);
    io(M12, "Save", "set_exif_subject", s.set_exif_subject);
    io(M12, "Save", "set_exif_keywords", s.set_exif_keywords);
    io(M12, "Save", "set_exif_comment", s.set_exif_comment);
    io(M12, "Save", "set_exif_author", s.set_exif_author);
    io(M12, "Save", "set_exif_copyright", s.set_exif_copyright);
    io(M12, "Save", "set_exif_color", s.set_exif_color);
    io(M12, "Save", "exif_title", s.exif_title);
    io(M12, "Save", "exif_subject", s.exif_subject);
    io(M12, "Save", "exif_keywords", s.exif_keywords);
    io(M12, "Save", "exif_comment", s.exif_comment);
    io(M12, "Save", "exif_author", s.exif_author);
    io(M12, "Save", "exif_copyright", s.exif_copyright);
    io(M12, "Save", "exif_color", s.exif_color);
    io(M12, "Save", "Icc_option", s.icc_option);
    io(M12, "Save", "Icc_file", s.icc_file);
    io(M12, "Save", "Create_copies", s.create_copies);
    io(M12, "Save", "Number_of_copies", s.number_of_copies);
    io(M12, "Save", "Copy_mask", s.copy_mask);
    io(M12, "Save", "Copy_counter", s.copy_counter);
    io(M12, "Save", "OverWrite", s.replace_ask_skip);
    io(M12, "Save", "Same_date", s.same_file_date);
    io(M12, "Save", "Save_path", s.save_path_info);
    io(M12, "Save", "Save_path_option", s.save_path_info_option);
    io(M12, "Save", "Delete_files", s.delete_after_conversion);
    io(M12, "Save", "Delete_folders", s.delete_empty_folders);
    io(M12, "Save", "Move_files", s.move_after_conversion);
    io(M12, "Save", "Move_files_folder", s.move_after_conversion_folder);
    io(M12, "Save", "Move_unprocessed_files", s.move_after_conversion_unprocessed);
    io(M12, "Save", "Move_unprocessed_files_folder", s.move_after_conversion_unprocessed_folder);
    io(M12, "Save", "Copy_if_same", s.copy_if_same);
    io(M12, "File_name", "Replace", s.replace_file_name);
    io(M12, "File_name", "Substring_1", s.replace_file_name_str1);
    io(M12, "File_name", "Substring_2", s.replace_file_name_str2);
    io(M12, "File_name", "Lower_case_ext", s.lower_case_ext);
    io(M12, "File_name", "Case_option", s.case_option);
    io(M12, "File_name", "Change_case", s.change_case);

    if constexpr (Io::reading) {
        // The single-set fields take set 0 first.
        io(M12, "Thumbnails", "Create_thumbnails", s.create_thumb);
        io(M12, "Thumbnails", "Folder", s.thumb_folder);
        io(M12, "Thumbnails", "Width", s.thumb_width);
        io(M12, "Thumbnails", "Height", s.thumb_height);
        io(M12, "Thumbnails", "Resize_type", s.thumb_resize_type);
        io(M12, "Thumbnails", "Do_not_resize_if_less", s.thumb_not_resize);
        io(M12, "Thumbnails", "Mask", s.thumb_mask);
        io(M12, "Thumbnails", "Counter", s.thumb_counter);
        io(M12, "Thumbnails", "Ext", s.thumb_ext);
    }
    for (int k = 0; k < TMainSettings::thumb_sets; ++k) {
        const std::string sec = k == 0 ? std::string("Thumbnails") : numbered("Thumbnails_", k);
        io(M12, sec, "Create_thumbnails", s.create_thumb_arr[k]);
        io(M12, sec, "Folder", s.thumb_folder_arr[k]);
        io(M12, sec, "Width", s.thumb_width_arr[k]);
        io(M12, sec, "Height", s.thumb_height_arr[k]);
        io(M12, sec, "Resize_type", s.thumb_resize_type_arr[k]);
        io(M12, sec, "Do_not_resize_if_less", s.thumb_not_resize_arr[k]);
        io(M12, sec, "Mask", s.thumb_mask_arr[k]);
        io(M12, sec, "Counter", s.thumb_counter_arr[k]);
        io(M12, sec, "Ext", s.thumb_ext_arr[k]);
        io(M12, sec, "Jpg_q", s.thumb_jpg_q_arr[k]);
        io(M12, sec, "First_p", s.thumb_first_p_arr[k]);
        if (k == 0 && io.on(M12, 0)) {
            s.count_thumb = TMainSettings::thumb_sets;
            // Count_more is written for older readers only; the sets are always five.
            if constexpr (!Io::reading)
                io(M12, sec, "Count_more", s.count_thumb);
        }
    }
    if constexpr (Io::reading)
        if (io.on(M12, 0))
            s.create_any_thumb = std::any_of(s.create_thumb_arr.begin(), s.create_thumb_arr.end(),
                                             [](bool b) { return b; });

    // Step 12.
    io(M1, "Context_menu", "On", s.context_on);
    io(M1, "Watch_folders", "On", s.wfolders_on);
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
    cfg_file.clear();
    only_first_page = false;
    preview_max_size = -1;
    temp_folder = default_temp_folder();
    if (lang_file.empty())
        lang_file = "english";

    custom_places.clear();
    save_places.assign(1, TSavePlace{"local", "", "Converted", 1, 0});
    svg_fonts.clear();
    plt_pens.clear();

    window_left = 10;
    window_top = 10;
    window_height = 600;
    window_width = 800;
    window_max = false;
    view_height = 500;
    view_width = 700;
    // C++ division truncates toward zero, as the centring wants.
    view_left = window_left + (window_width - 700) / 2;
    view_top = window_top + (window_height - 500) / 2;

    const std::string pictures = plat::pictures_folder();

    step1_splitter1 = 210;
    step1_splitter2 = -1;
    step1_splitter3 = 210;
    step2_splitter1 = 401;
    show_quit_dialog = show_clearlist_dialog = preview_on_step1 = show_tips = show_hidden = true;
    preview_on_step2 = detail_mode = show_file_options = show_modify_filename = false;
    icons_list_details = 2;
    ext11 = "JPG";
    ext22 = "PNG";
    ext33 = "TIF";
    ext44 = "GIF";
    ext55 = "BMP";
    ext_index = 0;
    last_exts = "JPG;PNG;TIF;GIF;BMP;";
    dialog_folder = init_folder = source_folder = pictures;
    current_folder.clear();
    source_ext.clear();
    default_script.clear();
    file_mask = "*";
    keep_actions = false;
    adv_folder = pictures;
    adv_sub_folders = true;
    adv_ext.clear();
    adv_mask.clear();
    size_less = size_more = false;
    less_than = 1;
    more_than = 100;
    less_bytes = 2;
    more_bytes = 1;
    default_local_option = 1;
    default_local_subfolder.clear();
    default_local_folder.clear();
    default_DropBox_folder.clear();
    default_BoxCom_folder.clear();
    default_SkyDrive_folder.clear();
    default_GDrive_folder.clear();
    context_on = wfolders_on = true;

    dest_path = pictures;
    same_as_source = false;
    dest_ext = "JPG";
    dest_color = 0xFFF6A511u;
    use_file_list.clear();
    read_subfolders = false;
    photoshop_path.clear();
    cpu_priority = 2;
    check_files = false;
    s_file.clear();
    o_file.clear();
    scale_koef = 1.0f;
    from_main = false;
    file_age = -1;

    multipage_loading = multipage_actions = 0;
    multipage_start = multipage_end = 1;
    loading_pages.clear();
    actions_pages.clear();
    pages_limit = 3000;
    skip_blank = false;
    skip_blank_accuracy = 80;

    show_transp = false;
    transp_red = transp_green = transp_blue = 255;
    psd_load_layers = emf_rclbounds = emf_xps = svg_replace_fonts = svg_remove_back = plt_apply_pens = false;
    plt_font_scale = -100;
    adobe_alpha = adobe_extract_images = false;
    adobe_aa = true;
    adobe_res = 300;
    adobe_color_res = 0;
    adobe_font_path.clear();
    svg_size = 1;
    dxf_dwg_units = 1;
    raw_bmp_width = 1;
    raw_bmp_height = 1;
    raw_bmp_hsize = 0;
    raw_bmp_ralign = 8;
    raw_bmp_bpc = 8;
    raw_bmp_order = 1;
    raw_white_balance = 3;
    raw_brightness = 100;
    raw_interpolation = 0;
    raw_half_size = raw_16bit = false;
    raw_auto_color = raw_denoise = raw_jpeg = true;
    vector_zoom = 100;
    swf_extract_images = dxf_dwg_gray = dxf_dwg_extract_layers = false;
    dxf_dwg_line_width = 1;
    dxf_dwg_layout = 1;
    dxf_dwg_loading_units = -1;
    stl_x = stl_y = stl_z = 0;
    stl_multi_frames = false;
    stl_frames = 5;
    stl_change_x = stl_change_y = stl_change_z = true;
    stl_x_from = stl_y_from = stl_z_from = 0;
    stl_x_to = stl_y_to = stl_z_to = 360;
    v2r_improve = true;
    v2r_formats = ";dxf;dwg;dwf;cgm;gbr;";
    v2r_width = 1000;
    v2r_height = 1000;
    v2r_line_width = 3;
    ras2vec_option = 2;
    ignore_raster = 0;
    ras2vec_precision = 90;
    rasterize_vector = false;
    scn_level = svs_level = sid_level = 1;
    fit_option = 0;
    txt_paper = 0;
    txt_font_size = 10;
    txt_landscape = 0;

    gif_transpar = gif_interlaced = false;
    gif_auto = gif_loop = true;
    gif_color_red = gif_color_green = gif_color_blue = 255;
    gif_delay = 50;
    jpg_use_quality = jpg_progressive = jpg_save_jpeg = false;
    jpg_quality = 80;
    jpg_size = 50;
    jpg_color_space = 0;
    hpg_save_hpgl = false;
    svg_raster = svg_raster_lossless = svg_compressed = svg_linked_images = svg_set_sw = svg_set_color = false;
    svg_quality = 80;
    svg_units = 0;
    svg_sw = "1";
    svg_color_r = svg_color_g = svg_color_b = 255;
    tif_compr = 0;
    tif_jpg_quality = 80;
    tif_cmyk = tif_save_tiff = false;
    png_transpar = png_interlaced = png_animated = png_optimized = false;
    png_auto = true;
    png_color_red = png_color_green = png_color_blue = 255;
    png_compression = 9;
    png_delay = 1;
    swf_quality = 85;
    swf_frame_rate = 1;
    swf_animated = true;
    ico_create_multi_size = ico_256p = ico_128p = ico_64p = ico_48p = ico_32p = ico_24p = ico_16p = true;
    x3d_html = bmp_compressed = pcx_compressed = tga_compressed = false;
    plt_hpgl2 = plt_optimized = plt_remove_dup = false;
    plt_save_size = true;
    plt_rotate = 0;
    plt_pw = -1;
    gbr_raster = false;
    gbr_type = 0;
    exr_hdr_24bit = true;
    j2000_rate = 80;
    shp_prj = -3857;
    jxl_quality = 80;
    avif_quality = 85;
    bpg_quality = 80;
    jxr_quality = 80;
    webp_quality = 80;
    jxl_progressive = webp_lossless = false;
    webp_delay = 1;
    pdf_compression = 6;
    pdf_paper = 12;
    pdf_orientation = 0;
    pdf_jpg_quality = 85;
    pdf_cmyk = pdf_the_icc = false;
    pdf_default_icc = true;
    pdf_icc.clear();
    eps_cmyk = eps_preview = false;
    dxf_version = dwg_version = 5;
    dxf_text = dwg_text = 0;
    dxf_spline = dwg_spline = 1;
    ai_compression = 6;
    ai_paper = 12;
    ai_jpg_quality = 85;
    ai_ver = 3;
    ai_cmyk = ai_the_icc = ai_preview = false;
    ai_default_icc = true;
    ai_icc.clear();
    pdf_set_user_password = pdf_set_owner_password = false;
    pdf_user_password.clear();
    pdf_owner_password.clear();
    pdf_allow_printing = pdf_allow_editing = pdf_allow_copying = false;
    create_pdf_a = create_searchable_pdf = create_linearized_pdf = curves_pdf = false;
    searchable_pdf_lang = "eng";
    rotate_pdf = image_res_pdf = -1;
    pcl_paper = 4;
    pcl_pos = 3;
    pcl_mono = 2;
    pcl3_x = -36;
    pcl3_y = 180;
    pcl4_x = -180;
    pcl4_y = 0;

    mask = "<filename>";
    mask_prefix.clear();
    mask_suffix.clear();
    start_number = 1;
    multipage_option = 1;
    multipage_group = 2;
    merge_to_one = -1;
    color_option = 1;
    bits_per_sample = 8;
    samples_per_pixel = 3;
    dpi_option = 1;
    output_dpi_x = output_dpi_y = 300;
    copy_alpha = copy_iptc = copy_exif = true;
    set_exif_title = set_exif_subject = set_exif_keywords = set_exif_comment = false;
    set_exif_author = set_exif_copyright = set_exif_color = false;
    exif_title.clear();
    exif_subject.clear();
    exif_keywords.clear();
    exif_comment.clear();
    exif_author.clear();
    exif_copyright.clear();
    exif_color = 0;
    icc_option = 1;
    icc_file.clear();
    create_copies = false;
    number_of_copies = 1;
    copy_counter = 0;
    copy_mask = "<filename>";
    replace_ask_skip = 1;
    same_file_date = 0;
    save_path_info = false;
    save_path_info_option = 1;
    replace_file_name = false;
    replace_file_name_str1.clear();
    replace_file_name_str2.clear();
    delete_after_conversion = delete_empty_folders = move_after_conversion = false;
    move_after_conversion_unprocessed = copy_if_same = change_case = false;
    move_after_conversion_folder = move_after_conversion_unprocessed_folder = pictures;
    lower_case_ext = true;
    case_option = 1;

    for (int k = 0; k < thumb_sets; ++k) {
        create_thumb_arr[k] = false;
        thumb_folder_arr[k] = pictures;
        thumb_width_arr[k] = thumb_height_arr[k] = 100;
        thumb_resize_type_arr[k] = 0;
        thumb_not_resize_arr[k] = false;
        thumb_mask_arr[k] = "<filename>_thumb";
        thumb_counter_arr[k] = 0;
        thumb_ext_arr[k] = "jpg";
        thumb_jpg_q_arr[k] = 80;
        thumb_first_p_arr[k] = false;
    }
    count_thumb = thumb_sets;
    create_any_thumb = false;
    create_thumb = thumb_not_resize = false;
    thumb_folder = pictures;
    thumb_width = thumb_height = 100;
    thumb_resize_type = thumb_counter = 0;
    thumb_mask = "<filename>_thumb";
    thumb_ext = "jpg";

    normalise_choices();
}

void TMainSettings::normalise_choices() { plat::job_limits::settle_choices(*this); }

void TMainSettings::apply_limits()
{
    namespace lim = plat::job_limits;
    lim::hold_shared(*this);
    less_bytes = lim::less_bytes(less_bytes);
    more_bytes = lim::more_bytes(more_bytes);
    icons_list_details = lim::icons_list_details(icons_list_details);
}

bool TMainSettings::write_ini_settings(const std::string& _filename, int _ini_cfg)
{
    plat::IniFile ini;
    ini.set_file_name(_filename);
    if (plat::file_exists(_filename) && !ini.load(_filename, plat::TextEncoding::Utf16LE))
        throw std::runtime_error("Could not read the settings file " + _filename);
    if (lang_file.empty())
        lang_file = "english";
    Writer io{ini, mode_bit(_ini_cfg), same_file(_filename, user_settings_file())};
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
    const bool secret = passwords && !io.user_file && (io.mode & M12);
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
    Reader io{ini, mode_bit(_ini_cfg), same_file(_filename, user_settings_file())};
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
