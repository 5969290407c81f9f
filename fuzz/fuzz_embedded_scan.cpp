// Reads arbitrary bytes as picture containers: the signature scans of
// Webshots packages, BIF, PSP, MIX and PSF files and ".001" fax documents,
// and the readers that turn what they find into pages of a TIFF. The first
// byte picks the reader (the engine picks one by the file's extension, so
// each must take any content); the rest is the file. One reader per input
// keeps each input quick.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/formats/qelread.h"
#include "engine/formats/read_scan.h"
#include "engine/tools/oo1_scan.h"
#include "fuzz_engine_files.h"
#include "fuzz_image_library.h"
#include "imaging/io/imageio.h"
#include "imaging/io/ioregistry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fuzz_engine;
  if (size < 1) return 0;
  const unsigned which = data[0] % 6;
  ++data;
  --size;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  tv::TQelRead reader;
  reader.s_file = put("in.bin", data, size);
  reader.o_file = folder() + "/out.tif";
  switch (which) {
    case 0:
      for (const std::string& jpeg : tv::webshots_images(bytes))
        if (jpeg.size() < 2 || static_cast<unsigned char>(jpeg.back()) != 0xD9) __builtin_trap();
      reader.webshots();
      break;
    case 1: reader.bif_read(); break;
    case 2: reader.psp_read(); break;
    case 3: reader.mix_read(); break;
    case 4: {
      // Every bitmap the file may hold within the pixel cap: a larger one
      // decodes and is written through the same code, only slower.
      bool small = true;
      for (std::size_t at = bytes.find("BM"); small && at != std::string_view::npos; at = bytes.find("BM", at + 1)) {
        TImageIO io;
        io.ParamsFromBuffer(data + at, static_cast<std::int64_t>(size - at), ftBMP);
        small = !fuzz_image::too_large(io.Params());
      }
      if (small) reader.psf_read();
      break;
    }
    default: {
      // The fax document's segments, each checked as a TIFF (their LEAD
      // pictures and the page appending run outside programs, left out here).
      std::vector<tv::TOo1Segment> segments;
      tv::scan_001_segments(reader.s_file, segments);
      for (size_t k = 0; k < segments.size() && k < 4; ++k) {
        const std::string t = folder() + "/seg.tif";
        if (!segments[k].lead && tv::copy_byte_range(reader.s_file, segments[k].first, segments[k].last, t))
          tv::is_tiff_file(t);
      }
      break;
    }
  }
  clear();
  return 0;
}
