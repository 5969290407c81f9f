// A chain of action lines, as a shared or downloaded preset holds them: read by
// the engine's interpreter from a chain file and applied to a tiny page, or
// applied line by line by the preview's dispatcher to a copy of the same page.
// Each input goes to one of the two, by the parity of its length, so that one
// stays quick; a mutation that adds or drops a byte takes it to the other.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/main_settings.h"
#include "engine/edit/declare_edit.h"
#include "engine/edit/qeledit.h"
#include "fuzz_engine_files.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixlibrary.h"
#include "imaging/codecs/codecsupport.h"
#include "imaging/container/ixsettings.h"
#include "imaging/io/imageio.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "previewlib/apply_edit_command.h"

namespace {

/// A 12 x 9 page with a gradient, written as `file`.
void write_page(const std::string& file) {
  TIXBitmap page;
  page.Allocate(12, 9, ix24RGB);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 12; ++x) page.SetPixels(x, y, TRGB{std::uint8_t(x * 20), std::uint8_t(y * 28), 90});
  TImageIO::CreateFromBitmap(&page)->SaveToFile(file);
}

/// The interpreter's input, written once into a folder of its own (the
/// target's folder is emptied after every input). A BMP page reads in a
/// fraction of a TIFF's time, and the chain does the same to either.
const std::string& page_file() {
  static const fuzz_files::Folder fixed;
  static const std::string f = [] {
    const std::string p = fixed.path() + "/page.bmp";
    write_page(p);
    return p;
  }();
  return f;
}

/// The same page as the preview reads it, read once.
TIXBitmap& page_bitmap() {
  static TIXBitmap page;
  static const bool read = (TImageIO::CreateFromBitmap(&page)->LoadFromFile(page_file()), true);
  (void)read;
  return page;
}

/// The settings a job starts from, filled once.
const tv::TMainSettings& default_settings() {
  static const tv::TMainSettings s = [] {
    tv::TMainSettings d;
    d.SetDefault();
    return d;
  }();
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LibraryInitialize();
  // Sizes up to 64 x 64 run, larger ones are refused: one input stays quick
  // (a larger page takes every action through the same code, only slower).
  IXSetPixelBudget(std::int64_t(1) << 12);
  IXGetGlobalSettings()->SetDefTempPath(fuzz_engine::folder() + "/");
  // The picture the seeds' watermark lines name, shared by every run of the
  // target: written under a name of its own and moved into place whole.
  const std::string mark = plat::system_temp_folder() + "/tervalon-fuzz-mark.png";
  if (!plat::file_exists(mark)) {
    const std::string part = fuzz_engine::folder() + "/mark.png";
    write_page(part);
    std::error_code ec;
    std::filesystem::rename(part, mark, ec);
  }
  page_bitmap();
  default_settings();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fuzz_engine;
  if (size > 4096) return 0;  // a chain of a few dozen lines reaches every keyword
  if (size % 2 == 0) {
    const std::string act = put("job.act", data, size);
    tv::TMainSettings settings = default_settings();
    settings.temp_folder = folder() + "/";
    tv::TQelEdit e;
    e.pSettings = &settings;
    e.act_file = act;
    const std::string& page_in = page_file();
    e.s_file = page_in;
    e.file_name = e.s_file;
    e.o_file = folder() + "/out.tif";
    std::string log;
    bool simple = false;
    try {
      e.Edit(log, "Done", "Fail", "Skipped", "Page", simple);
    } catch (const std::exception&) {
      // An action that lets its error out: the worker tries again, then fails the file.
    }
    clear();
    return 0;
  }

  TIXBitmap page;
  page.Assign(&page_bitmap());
  std::vector<std::string> lines;
  // The preview gets the chain as text, whatever encoding the file had.
  const std::string text = plat::decode_text(std::string_view(reinterpret_cast<const char*>(data), size));
  for (std::size_t from = 0; from <= text.size();) {
    std::size_t lf = text.find('\n', from);
    if (lf == std::string::npos) lf = text.size();
    lines.push_back(text.substr(from, lf - from));
    from = lf + 1;
  }
  try {
    tv::apply_edit_lines(lines, 2, 1, page_file(), page, true);
  } catch (const std::exception&) {
  }
  clear();
  return 0;
}
