// One test over both settings models: a job file that the front end writes
// (a Convert's job in the full mode, an item snapshot in the item mode) is read
// by the engine into the same values, so the two programs cannot drift apart.
#include "engine/core/main_settings.h"
#include "frontend/settings/main_settings.h"
#include "platform/paths.h"
#include "settings_env.h"

#include <array>
#include <functional>
#include <tuple>

namespace {

// Every field the two models share under the same name.
#define TV_SHARED_FIELDS(X)                                                                                    \
    X(scale_koef) X(from_main) X(temp_folder) X(cpu_priority) X(lang_file) X(init_folder) X(source_folder)     \
    X(current_folder) X(source_ext) X(file_mask) X(dest_path) X(same_as_source) X(dest_ext) X(use_file_list)   \
    X(read_subfolders) X(photoshop_path) X(show_transp) X(transp_red) X(transp_green) X(transp_blue)           \
    X(check_files) X(s_file) X(o_file) X(multipage_loading) X(multipage_actions) X(loading_pages)              \
    X(actions_pages) X(pages_limit) X(skip_blank) X(skip_blank_accuracy) X(mask) X(mask_prefix) X(mask_suffix) \
    X(start_number) X(replace_file_name) X(replace_file_name_str1) X(replace_file_name_str2) X(case_option)     \
    X(change_case) X(lower_case_ext) X(multipage_option) X(merge_to_one) X(multipage_group) X(bits_per_sample) \
    X(samples_per_pixel) X(color_option) X(output_dpi_x) X(output_dpi_y) X(dpi_option) X(replace_ask_skip)     \
    X(copy_alpha) X(copy_iptc) X(copy_exif) X(set_exif_title) X(set_exif_subject) X(set_exif_keywords)         \
    X(set_exif_comment) X(set_exif_author) X(set_exif_copyright) X(set_exif_color) X(exif_title)               \
    X(exif_subject) X(exif_keywords) X(exif_comment) X(exif_author) X(exif_copyright) X(exif_color)            \
    X(icc_option) X(icc_file) X(create_copies) X(number_of_copies) X(copy_mask) X(copy_counter)                \
    X(same_file_date) X(save_path_info) X(save_path_info_option) X(delete_after_conversion)                    \
    X(delete_empty_folders) X(move_after_conversion) X(move_after_conversion_folder)                           \
    X(move_after_conversion_unprocessed) X(move_after_conversion_unprocessed_folder) X(copy_if_same)           \
    X(emf_rclbounds) X(emf_xps) X(svg_replace_fonts) X(svg_remove_back) X(svg_raster) X(svg_raster_lossless)   \
    X(svg_quality) X(svg_compressed) X(svg_linked_images) X(svg_sw) X(svg_set_sw) X(svg_color_r)              \
    X(svg_color_g) X(svg_color_b) X(svg_set_color) X(svg_units) X(svg_size) X(plt_font_scale)                  \
    X(plt_optimized) X(plt_remove_dup) X(plt_rotate) X(plt_pw) X(plt_save_size) X(plt_hpgl2)                   \
    X(psd_load_layers) X(gif_auto) X(gif_transpar) X(gif_interlaced) X(gif_color_red) X(gif_color_green)       \
    X(gif_color_blue) X(gif_delay) X(gif_loop) X(ras2vec_option) X(ignore_raster) X(ras2vec_precision)         \
    X(rasterize_vector) X(dxf_dwg_units) X(vector_zoom) X(x3d_html) X(jpg_use_quality) X(jpg_quality)         \
    X(jpg_size) X(jpg_progressive) X(jpg_color_space) X(jpg_save_jpeg) X(hpg_save_hpgl) X(tif_compr)           \
    X(tif_cmyk) X(tif_jpg_quality) X(tif_save_tiff) X(png_auto) X(png_transpar) X(png_interlaced)              \
    X(png_color_red) X(png_color_green) X(png_color_blue) X(png_compression) X(png_animated) X(png_delay)      \
    X(png_optimized) X(swf_animated) X(swf_frame_rate) X(swf_quality) X(ico_create_multi_size) X(ico_256p)     \
    X(ico_128p) X(ico_64p) X(ico_48p) X(ico_32p) X(ico_24p) X(ico_16p) X(bmp_compressed) X(pcx_compressed)     \
    X(tga_compressed) X(gbr_raster) X(gbr_type) X(exr_hdr_24bit) X(scn_level) X(svs_level) X(sid_level)        \
    X(fit_option) X(txt_paper) X(txt_font_size) X(txt_landscape) X(j2000_rate) X(shp_prj) X(jxl_quality)      \
    X(jxl_progressive) X(bpg_quality) X(jxr_quality) X(avif_quality) X(webp_quality) X(webp_lossless)         \
    X(webp_delay) X(adobe_alpha) X(adobe_res) X(adobe_color_res) X(adobe_aa) X(adobe_crop_eps)                 \
    X(adobe_extract_images) X(adobe_font_path) X(pdf_compression) X(pdf_paper) X(pdf_orientation)             \
    X(pdf_jpg_quality) X(pdf_cmyk) X(pdf_default_icc) X(pdf_the_icc) X(pdf_icc) X(pdf_set_user_password)       \
    X(pdf_user_password) X(pdf_set_owner_password) X(pdf_owner_password) X(pdf_allow_printing)                 \
    X(pdf_allow_editing) X(pdf_allow_copying) X(create_pdf_a) X(create_searchable_pdf) X(searchable_pdf_lang)  \
    X(create_linearized_pdf) X(rotate_pdf) X(curves_pdf) X(image_res_pdf) X(eps_cmyk) X(eps_preview)          \
    X(ai_compression) X(ai_paper) X(ai_jpg_quality) X(ai_cmyk) X(ai_default_icc) X(ai_the_icc) X(ai_icc)      \
    X(ai_preview) X(ai_ver) X(dxf_version) X(dxf_text) X(dxf_spline) X(dwg_version) X(dwg_text) X(dwg_spline)  \
    X(dxf_dwg_loading_units) X(dxf_dwg_extract_layers) X(dxf_dwg_line_width) X(dxf_dwg_gray) X(dxf_dwg_layout) \
    X(raw_white_balance) X(raw_brightness) X(raw_interpolation) X(raw_half_size) X(raw_auto_color)             \
    X(raw_denoise) X(raw_16bit) X(raw_jpeg) X(swf_extract_images) X(stl_x) X(stl_y) X(stl_z)                   \
    X(stl_multi_frames) X(stl_frames) X(stl_change_x) X(stl_change_y) X(stl_change_z) X(stl_x_from)            \
    X(stl_x_to) X(stl_y_from) X(stl_y_to) X(stl_z_from) X(stl_z_to) X(v2r_improve) X(v2r_formats)              \
    X(v2r_width) X(v2r_height) X(v2r_line_width) X(pcl_paper) X(pcl_pos) X(pcl_mono) X(pcl3_x) X(pcl3_y)       \
    X(pcl4_x) X(pcl4_y) X(raw_bmp_width) X(raw_bmp_height) X(raw_bmp_hsize) X(raw_bmp_ralign) X(raw_bmp_bpc)   \
    X(raw_bmp_order) X(create_thumb) X(thumb_folder) X(thumb_width) X(thumb_height) X(thumb_resize_type)       \
    X(thumb_not_resize) X(thumb_mask) X(thumb_counter) X(thumb_ext) X(count_thumb) X(create_thumb_arr)         \
    X(thumb_folder_arr) X(thumb_width_arr) X(thumb_height_arr) X(thumb_resize_type_arr)                        \
    X(thumb_not_resize_arr) X(thumb_mask_arr) X(thumb_counter_arr) X(thumb_ext_arr) X(thumb_jpg_q_arr)         \
    X(thumb_first_p_arr) X(create_any_thumb) X(convert_one_to_one) X(save_all_to_one) X(save_separately)       \
    X(save_group_to_one) X(use_original_colors) X(use_optimum_colors) X(use_defined_colors)                    \
    X(use_original_dpi) X(use_defined_dpi) X(upper_case_name) X(lower_case_name)

using BothModels = SettingsEnv;

TEST_F(BothModels, EngineReadsTheFrontEndsJobFileIntoTheSameValues)
{
    for (int mode : {1, 2}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        // A front-end model with no field left at its default: its own file,
        // every value changed, read back.
        frontend::TMainSettings fe;
        fe.SetDefault();
        fe.save_places.push_back({"local", "/out", "sub", 2, 0});
        fe.svg_fonts = {{"Arial", "Liberation Sans"}, {"Times", "DejaVu Serif"}};
        fe.plt_pens = {{1, "0.35", "rgb(1, 2, 3)"}, {7, "1.2", "rgb(255, 0, 9)"}};
        const std::string changed = path("changed" + std::to_string(mode) + ".cfg");
        fe.write_ini_settings(changed, mode);
        change_every_value(changed);
        fe.read_ini_settings(changed, mode);

        const std::string job = path("job" + std::to_string(mode) + ".cfg");
        fe.write_ini_settings(job, mode);
        tv::TMainSettings en;
        en.SetDefault();
        en.read_ini_settings(job, 2);

#define TV_SAME(field) EXPECT_EQ(en.field, fe.field) << #field;
        TV_SHARED_FIELDS(TV_SAME)
#undef TV_SAME
        EXPECT_EQ(en.plt_alply_pens, fe.plt_apply_pens);
        if (mode == 1) { // the recent-format slots live in [Window]
            EXPECT_EQ((std::array{en.ext11, en.ext22, en.ext33, en.ext44, en.ext55}),
                      (std::array{fe.ext11, fe.ext22, fe.ext33, fe.ext44, fe.ext55}));
        }

        ASSERT_EQ(en.save_places.size(), fe.save_places.size());
        for (size_t i = 0; i < fe.save_places.size(); ++i) {
            const tv::TSavePlace& e = en.save_places[i];
            const frontend::TSavePlace& f = fe.save_places[i];
            EXPECT_EQ(std::tie(e.place_type, e.folder, e.subfolder, e.option, e.custom_ind),
                      std::tie(f.place_type, f.folder, f.subfolder, f.option, f.custom_ind));
        }
        ASSERT_EQ(en.svg_fonts.size(), fe.svg_fonts.size());
        for (size_t i = 0; i < fe.svg_fonts.size(); ++i)
            EXPECT_EQ(std::tie(en.svg_fonts[i].font1, en.svg_fonts[i].font2),
                      std::tie(fe.svg_fonts[i].font1, fe.svg_fonts[i].font2));
        ASSERT_EQ(en.plt_pens.size(), fe.plt_pens.size());
        for (size_t i = 0; i < fe.plt_pens.size(); ++i)
            EXPECT_EQ(std::tie(en.plt_pens[i].num, en.plt_pens[i].width, en.plt_pens[i].color),
                      std::tie(fe.plt_pens[i].num, fe.plt_pens[i].width, fe.plt_pens[i].color));
    }
}

// A text with a line break, typed or taken from a folder or file name, would
// come back from the job file as a key of its own: the deletion of the sources
// switched on by a name. Each model's writer refuses it and leaves the file.
TEST_F(BothModels, ALineBreakInATextIsRefusedAndTheFileStaysAsItWas)
{
    const std::string forged = "x\nDelete_after_conversion=1";
    const std::string forged_crlf = "x\r\n[Save]\r\nDelete_after_conversion=1";
    struct FrontCase {
        const char* field;
        std::function<void(frontend::TMainSettings&, const std::string&)> set;
    };
    const FrontCase front[] = {
        {"dest_path", [](auto& m, const auto& v) { m.dest_path = v; }},
        {"save place folder", [](auto& m, const auto& v) { m.save_places.push_back({"local", v, "", 2, 0}); }},
        {"mask", [](auto& m, const auto& v) { m.mask = v; }},
        {"exif_title", [](auto& m, const auto& v) { m.exif_title = v; }},
        {"svg font", [](auto& m, const auto& v) { m.svg_fonts = {{"Arial", v}}; }},
        {"thumbnail folder of set 3", [](auto& m, const auto& v) { m.thumb_folder_arr[2] = v; }},
        {"pdf_user_password", [](auto& m, const auto& v) { m.pdf_user_password = v; }},
    };
    struct EngineCase {
        const char* field;
        std::function<void(tv::TMainSettings&, const std::string&)> set;
    };
    const EngineCase engine[] = {
        {"s_file", [](auto& m, const auto& v) { m.s_file = v; }},
        {"save place folder", [](auto& m, const auto& v) { m.save_places = {{"local", v, "", 2, 0}}; }},
        {"plt pen width", [](auto& m, const auto& v) { m.plt_pens = {{1, v, "rgb(0,0,0)"}}; }},
        {"thumb_mask of set 1", [](auto& m, const auto& v) { m.thumb_mask_arr[0] = v; }},
    };
    const auto unchanged = [](const std::string& file, const std::string& before, const std::string& what) {
        EXPECT_EQ(plat::read_file_bytes(file).value_or("<gone>"), before) << what;
        tv::TMainSettings back;
        back.SetDefault();
        back.read_ini_settings(file, 2);
        EXPECT_FALSE(back.delete_after_conversion) << what;
    };
    for (const std::string& value : {forged, forged_crlf, std::string("x\ry")}) {
        for (const FrontCase& c : front) {
            for (int mode : {1, 2}) {
                const std::string what = std::string(c.field) + " in mode " + std::to_string(mode);
                const std::string job = path("front.cfg");
                frontend::TMainSettings m;
                m.SetDefault();
                m.write_ini_settings(job, mode);
                const std::string before = plat::read_file_bytes(job).value();
                c.set(m, value);
                EXPECT_THROW(m.write_ini_settings(job, mode), plat::IniValueError) << what;
                unchanged(job, before, what);
                // Nor is a new file begun.
                EXPECT_THROW(m.write_ini_settings(path("new.cfg"), mode), plat::IniValueError) << what;
                EXPECT_FALSE(plat::file_exists(path("new.cfg"))) << what;
            }
        }
        for (const EngineCase& c : engine) {
            const std::string job = path("engine.cfg");
            tv::TMainSettings m;
            m.SetDefault();
            m.write_ini_settings(job, 2);
            const std::string before = plat::read_file_bytes(job).value();
            c.set(m, value);
            EXPECT_THROW(m.write_ini_settings(job, 2), plat::IniValueError) << c.field;
            unchanged(job, before, c.field);
        }
    }
}

} // namespace
