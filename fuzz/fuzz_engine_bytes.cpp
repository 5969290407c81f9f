// Reads arbitrary bytes as the engine's byte-level inputs: an ETS slide, a
// CBM archive, an EMF header, a wrapper with embedded documents, hexadecimal
// picture lines, a W2D sheet with an embedded TIFF, a FlashPix file. The first
// byte picks the reader (the engine picks one by the file's extension, so each
// must take any content); the rest is the file. One reader per input keeps
// each input quick, as each reads and writes files of its own.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_engine_files.h"
#include "imaging/io/imageio.h"
#include "imaging/io/ioregistry.h"
#include "fuzz_image_library.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fuzz_engine;
  if (size < 1) return 0;
  const unsigned which = data[0] % 8;
  const std::string in = put("in.bin", data + 1, size - 1);
  const std::string out = folder() + "/out.bin";
  switch (which) {
    case 0: {
      std::filesystem::create_directories(folder() + "/tiles");
      int cols = 0, rows = 0;
      tv::ets_tiles2jpg(in, folder() + "/tiles", cols, rows);
      break;
    }
    case 1: tv::cbm_unpack(in, out); break;
    case 2: {
      std::int32_t r = 0, b = 0;
      tv::emf_bounds_right_bottom(in, r, b);
      tv::emf_fix_bounds_origin(in, out);
      break;
    }
    case 3: tv::extract_pdf_part(in, out); break;
    case 4: tv::extract_ole_part(in, out); break;
    case 5: tv::hex_lines_to_file(in, out); break;
    case 6: {
      // The sheet's TIFF begins at its first byte-order mark; one larger than
      // the cap decodes through the same code, only slower.
      const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
      const std::size_t at = bytes.find(std::string_view("II*\0", 4));
      if (at != std::string_view::npos) {
        TImageIO io;
        io.ParamsFromBuffer(data + 1 + at, static_cast<std::int64_t>(size - 1 - at), ftTIFF);
        if (fuzz_image::too_large(io.Params())) break;
      }
      tv::w2d_tiff_to_page(in, folder() + "/page.tif", 1);
      break;
    }
    default: tv::fpx_mask_resolution_names(in); break;
  }
  clear();
  return 0;
}
