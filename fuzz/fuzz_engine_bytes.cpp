// Reads arbitrary bytes as the engine's byte-level inputs: an ETS slide, a
// CBM archive, an EMF header, a FlashPix file, a wrapper with embedded
// documents, a W2D sheet with an embedded TIFF, hexadecimal picture lines.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_engine_files.h"
#include "fuzz_image_library.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fuzz_engine;
  const std::string in = put("in.bin", data, size);
  const std::string out = folder() + "/out.bin";
  std::filesystem::create_directories(folder() + "/tiles");
  int cols = 0, rows = 0;
  tv::ets_tiles2jpg(in, folder() + "/tiles", cols, rows);
  tv::cbm_unpack(in, out);
  std::int32_t r = 0, b = 0;
  tv::emf_bounds_right_bottom(in, r, b);
  tv::emf_fix_bounds_origin(in, out);
  tv::extract_pdf_part(in, out);
  tv::extract_ole_part(in, out);
  tv::hex_lines_to_file(in, out);
  tv::w2d_tiff_to_page(in, folder() + "/page.tif", 1);
  tv::fpx_mask_resolution_names(in);
  clear();
  return 0;
}
