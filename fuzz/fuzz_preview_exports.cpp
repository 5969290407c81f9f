// The preview library's exports on arbitrary buffers: an image file (as the
// front end hands over what it read) given to get_info and save_page as a file,
// or to resize_and_set_bmp, edit_file or edit_file_new as a buffer, with a chain
// of action lines for the edits. Input: preview width, height, page-and-export
// and scale-and-extension bytes, the image, then optionally "\n#!" and the
// action lines (the first three count). Each input goes to one export, so that
// one stays quick.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>

#include "fuzz_engine_files.h"
#include "imaging/codecs/codecsupport.h"
#include "imaging/container/ixsettings.h"
#include "imaging/container/ixvcl.h"
#include "imaging/io/imageio.h"
#include "imaging/io/ioregistry.h"
#include "platform/text.h"
#include "previewlib/vimbra.h"

namespace {
constexpr std::int64_t kMostPixels = std::int64_t(1) << 14;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  create_bmp();
  // Sizes up to 128 x 128 run, larger ones are refused: one input stays quick
  // (the actions of a chain each work on the whole picture).
  IXSetPixelBudget(kMostPixels);
  IXGetGlobalSettings()->SetDefTempPath(fuzz_engine::folder() + "/");
  // One core, as a fuzzer runs one process per core: starting threads for a
  // picture of this size costs more than its share of the work.
  IXGetGlobalSettings()->SetDefaultCoresCount(1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fuzz_engine;
  if (size < 4 || size > 1 << 18) return 0;
  const int width = data[0] % 64 - 2, height = data[1] % 64 - 2, page = data[2] % 4 - 1, scale = data[3] % 4 + 1;
  const int which = data[2] / 4 % 4;
  const std::string_view all(reinterpret_cast<const char*>(data) + 4, size - 4);
  const std::size_t cut = all.find("\n#!");
  const std::string_view image = all.substr(0, cut);
  // At most three action lines: each works on the whole picture, and a chain
  // of three already meets what one action leaves for the next.
  std::string actions = cut == std::string_view::npos ? std::string() : std::string(all.substr(cut + 3)) + "\n";
  for (std::size_t at = 0, lines = 0; (at = actions.find('\n', at)) != std::string::npos; ++at)
    if (++lines == 3) {
      actions.resize(at + 1);
      break;
    }

  // Pictures over 128 x 128 go through the same code as small ones, only slower;
  // the exports' own tests take the large ones.
  {
    TMemoryStream s;
    if (!image.empty()) s.Write(image.data(), static_cast<std::int32_t>(image.size()));
    s.SetPosition(0);
    TImageIO io;
    io.ParamsFromBuffer(image.data(), static_cast<std::int64_t>(image.size()), DetectStreamFileType(&s));
    if (std::int64_t(io.Params().Width()) * io.Params().Height() > kMostPixels) return 0;
  }
  // The exports that take a file name read it by its extension.
  static constexpr const char* kExt[] = {".tif", ".png", ".jpg", ".bmp", ".gif", ".pcx", ".tga", ".ico", ".jp2",
                                         ".ppm", ".wbmp", ".psd", ".dib", ".webp", ".heic", ".lyr"};
  const std::string name = std::string("in") + kExt[(data[3] / 4) % std::size(kExt)];
  const std::u16string file = plat::to_utf16(put(name, reinterpret_cast<const uint8_t*>(image.data()),
                                                 image.size()));
  const std::u16string dest = plat::to_utf16(folder() + "/page.png"), temp = plat::to_utf16(folder() + "/");
  void* out = nullptr;
  std::int32_t n = static_cast<std::int32_t>(image.size());
  const std::u16string lines = plat::to_utf16(actions);
  switch (which) {
    case 0: {
      std::int32_t w = 0, h = 0, pages = 0;
      get_info(file.c_str(), &w, &h, &pages);
      save_page(file.c_str(), page, dest.c_str());
      break;
    }
    case 1:
      resize_and_set_bmp(image.data(), &out, &n, width, height);
      break;
    case 2:
      edit_file(image.data(), &out, &n, lines.c_str(), scale, 1, temp.c_str());
      break;
    default:
      edit_file_new(&out, &n, lines.c_str(), 1, scale, temp.c_str(), file.c_str());
      break;
  }
  if (out) FreeProcessBuff(out);
  clear();
  return 0;
}
