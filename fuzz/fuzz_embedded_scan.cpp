// Reads arbitrary bytes as picture containers: the signature scans of
// Webshots packages, BIF, PSP, MIX and PSF files and ".001" fax documents,
// and the readers that turn what they find into pages of a TIFF.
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fuzz_engine;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const std::string& jpeg : tv::webshots_images(bytes))
    if (jpeg.size() < 2 || static_cast<unsigned char>(jpeg.back()) != 0xD9) __builtin_trap();
  tv::jfif_starts(bytes);
  tv::bitmap_starts(bytes);

  tv::TQelRead reader;
  int (tv::TQelRead::*const readers[])() = {&tv::TQelRead::webshots, &tv::TQelRead::bif_read,
                                            &tv::TQelRead::psp_read, &tv::TQelRead::mix_read,
                                            &tv::TQelRead::psf_read};
  reader.s_file = put("in.bin", data, size);
  int n = 0;
  for (auto read : readers) {
    reader.o_file = folder() + "/out" + std::to_string(n++) + ".tif";
    (reader.*read)();
  }
  // The fax document's segments, each checked as a TIFF (their LEAD
  // pictures and the page appending run outside programs, left out here).
  std::vector<tv::TOo1Segment> segments;
  tv::scan_001_segments(reader.s_file, segments);
  for (size_t k = 0; k < segments.size() && k < 4; ++k) {
    const std::string t = folder() + "/seg.tif";
    if (!segments[k].lead && tv::copy_byte_range(reader.s_file, segments[k].first, segments[k].last, t))
      tv::is_tiff_file(t);
  }
  clear();
  return 0;
}
