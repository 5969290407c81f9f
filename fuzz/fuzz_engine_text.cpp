// Reads arbitrary bytes as the text files the engine rewrites line by line:
// SVG (every rewrite that needs no outside program), DXF layer tables, HP-GL,
// X3D, Gerber, RTF picture lines and list files. The helpers take paths and
// rewrite files in place, so each input goes through one of them, picked by its
// last byte: a file written and read back per helper would otherwise be most of
// an input's time.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_engine_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fuzz_engine;
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string w, h;
  tv::svg_header_size_text(text, w, h);
  if (size == 0) return 0;
  const std::string in = put("in.svg", data, size);
  const std::string out = folder() + "/out.svg";
  int iw = 0, ih = 0;
  bool nested = false;
  std::vector<std::string> names;
  const std::function<void()> helpers[] = {
      [&] { tv::svg_size_strings(in, w, h); },
      [&] { tv::svg_dimensions(in, iw, ih); },
      [&] { tv::svg_add_background(in, 1, 2, 3); },
      [&] { tv::svg_set_stroke_width(in, "1"); },
      [&] { tv::svg_fills_to_outlines(in); },
      [&] { tv::svg_colors_to_black(in); },
      [&] { tv::svg_strip_pt(in); },
      [&] { tv::svg_pt_to_mm(in); },
      [&] { tv::svg_set_traced_header(in, 10, 10, 20, 20); },
      [&] { tv::svg_fit_letter_page(in, 300, 400); },
      [&] { tv::svg_remove_background_rect(in, out); },
      [&] { tv::svg_extract_data_images(in, out); },
      [&] { tv::svg_move_style_block(in, out); },
      [&] { tv::svg_count_embedded(in, nested); },
      [&] {
        std::filesystem::create_directories(folder() + "/docs");
        tv::svg_split_embedded(in, folder() + "/docs");
      },
      [&] { tv::dxf_layer_names(in, names); },
      [&] { tv::hpgl_add_corner_marks(in); },
      [&] { tv::x3d_strip_ids_groups(in); },
      [&] { tv::x3d_set_generator(in); },
      [&] { tv::gerber_set_creator(in); },
      [&] { tv::strip_leading_form_feed(in, out); },
      [&] { tv::replace_in_file_head(in, out, "-180u36Z", "-360u72Z"); },
      [&] { tv::replace_name_in_list_file(in, "/a/in.svg", "/b/out.svg"); },
  };
  helpers[data[size - 1] % std::size(helpers)]();
  clear();
  return 0;
}
