// Decodes arbitrary bytes as QOI, directly and through the picture class; what
// decodes is encoded again and must decode to the same pixels.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "imaging/codecs/codecsupport.h"
#include "imaging/codecs/qoiimage.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  IXSetPixelBudget(std::int64_t(1) << 22);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact copy: a read past the end is a read past the block.
  const std::vector<std::uint8_t> bytes(data, data + size);
  const TQoiImageRec img = QoiDecode(bytes.data(), bytes.size());
  if (!img.Pixels.empty()) {
    const std::vector<std::uint8_t> again = QoiEncode(img);
    const TQoiImageRec back = QoiDecode(again.data(), again.size());
    if (back.Pixels != img.Pixels || back.Width != img.Width || back.Height != img.Height) std::abort();
  }
  TMemoryStream stream;
  if (size) stream.Write(data, std::int32_t(size));
  stream.SetPosition(0);
  TQoiImage picture;
  try {
    if (TQoiImage::CanLoadFromStream(&stream)) picture.LoadFromStream(&stream);
  } catch (const EReadError&) {
  }
  return 0;
}
