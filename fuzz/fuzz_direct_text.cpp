// Reads arbitrary bytes as the files the whole-file step rewrites or judges
// itself, without outside programs: a DXF scaled to a width and marked as
// millimetres, and the first line that tells a PDF's version.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/core/main_settings.h"
#include "engine/tools/qeldirect.h"
#include "fuzz_engine_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fuzz_engine;
  static tv::TMainSettings settings;
  tv::TQelDirect d;
  d.pSettings = &settings;
  const auto fresh = [&] { return put("in.dxf", data, size); };
  d.scale_dxf(fresh(), 50.0);
  d.scale_dxf(fresh(), 0.0);
  d.set_dxf_mm(fresh());
  d.is_pdf(fresh());
  d.is_pdf1_567(fresh());
  const std::string text(reinterpret_cast<const char*>(data), size);
  tv::TQelDirect::route_row(tv::TQelDirect::family_of(text), tv::TQelDirect::family_of("a.dxf"));
  clear();
  return 0;
}
