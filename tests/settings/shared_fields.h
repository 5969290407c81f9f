#pragma once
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
