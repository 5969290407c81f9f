// Reads arbitrary bytes as the text files the engine rewrites line by line:
// SVG (every rewrite that needs no outside program), DXF layer tables, HP-GL,
// X3D, Gerber, RTF picture lines and list files.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_engine_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fuzz_engine;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto fresh = [&] { return put("in.svg", data, size); };
  const std::string out = folder() + "/out.svg";
  std::string w, h;
  int iw = 0, ih = 0;
  bool nested = false;
  tv::svg_header_size_text(text, w, h);
  tv::svg_size_strings(fresh(), w, h);
  tv::svg_dimensions(fresh(), iw, ih);
  tv::svg_add_background(fresh(), 1, 2, 3);
  tv::svg_set_stroke_width(fresh(), "1");
  tv::svg_fills_to_outlines(fresh());
  tv::svg_colors_to_black(fresh());
  tv::svg_strip_pt(fresh());
  tv::svg_pt_to_mm(fresh());
  tv::svg_set_traced_header(fresh(), 10, 10, 20, 20);
  tv::svg_fit_letter_page(fresh(), 300, 400);
  tv::svg_remove_background_rect(fresh(), out);
  tv::svg_extract_data_images(fresh(), out);
  tv::svg_move_style_block(fresh(), out);
  tv::svg_count_embedded(fresh(), nested);
  std::filesystem::create_directories(folder() + "/docs");
  tv::svg_split_embedded(fresh(), folder() + "/docs");
  std::vector<std::string> names;
  tv::dxf_layer_names(fresh(), names);
  tv::hpgl_add_corner_marks(fresh());
  tv::x3d_strip_ids_groups(fresh());
  tv::x3d_set_generator(fresh());
  tv::gerber_set_creator(fresh());
  tv::strip_leading_form_feed(fresh(), out);
  tv::replace_in_file_head(fresh(), out, "-180u36Z", "-360u72Z");
  tv::replace_name_in_list_file(fresh(), "/a/in.svg", "/b/out.svg");
  clear();
  return 0;
}
