// The preview library's exports on arbitrary buffers: an image file (as the
// front end hands over what it read) given to get_info and save_page as a file
// and to resize_and_set_bmp and edit_file as a buffer, with a chain of action
// lines for edit_file. Input: preview width, height, page and scale-and-extension bytes, the
// image, then optionally "\n#!" and the action lines.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>

#include "fuzz_engine_files.h"
#include "imaging/codecs/codecsupport.h"
#include "imaging/container/ixsettings.h"
#include "platform/text.h"
#include "previewlib/vimbra.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  create_bmp();
  // Sizes up to 512 x 512 run, larger ones are refused: one input stays quick.
  IXSetPixelBudget(std::int64_t(1) << 18);
  IXGetGlobalSettings()->SetDefTempPath(fuzz_engine::folder() + "/");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fuzz_engine;
  if (size < 4 || size > 1 << 18) return 0;
  const int width = data[0] % 64 - 2, height = data[1] % 64 - 2, page = data[2] % 4 - 1, scale = data[3] % 4 + 1;
  const std::string_view all(reinterpret_cast<const char*>(data) + 4, size - 4);
  const std::size_t cut = all.find("\n#!");
  const std::string_view image = all.substr(0, cut);
  const std::string actions = cut == std::string_view::npos ? std::string() : std::string(all.substr(cut + 3)) + "\n";

  // The exports that take a file name read it by its extension.
  static constexpr const char* kExt[] = {".tif", ".png", ".jpg", ".bmp", ".gif", ".pcx", ".tga", ".ico", ".jp2",
                                         ".ppm", ".wbmp", ".psd", ".dib", ".webp", ".heic", ".lyr"};
  const std::string name = std::string("in") + kExt[(data[3] / 4) % std::size(kExt)];
  const std::u16string file = plat::to_utf16(put(name, reinterpret_cast<const uint8_t*>(image.data()),
                                                 image.size()));
  const std::u16string dest = plat::to_utf16(folder() + "/page.png"), temp = plat::to_utf16(folder() + "/");
  std::int32_t w = 0, h = 0, pages = 0;
  get_info(file.c_str(), &w, &h, &pages);
  save_page(file.c_str(), page, dest.c_str());

  void* out = nullptr;
  std::int32_t n = static_cast<std::int32_t>(image.size());
  resize_and_set_bmp(image.data(), &out, &n, width, height);
  if (out) {
    FreeProcessBuff(out);
    out = nullptr;
  }
  const std::u16string lines = plat::to_utf16(actions);
  n = static_cast<std::int32_t>(image.size());
  edit_file(image.data(), &out, &n, lines.c_str(), scale, 1, temp.c_str());
  if (out) FreeProcessBuff(out);
  out = nullptr;
  edit_file_new(&out, &n, lines.c_str(), 1, scale, temp.c_str(), file.c_str());
  if (out) FreeProcessBuff(out);
  clear();
  return 0;
}
