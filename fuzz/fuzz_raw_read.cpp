// Reads arbitrary bytes as an image's RAW form, from a bounded block and from a
// stream; an image that was read must save and read back to the same form.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "imaging/container/ixbitmap.h"

namespace {
bool Load(TIXBitmap& bmp, const uint8_t* data, size_t size, bool viaStream) {
  bmp.SetLocation(ixMemory);
  if (!viaStream) return bmp.LoadRAWFromBufferOrStream(data, nullptr, std::int64_t(size));
  TMemoryStream s;
  s.WriteBuffer(data, std::int32_t(size));
  s.SetPosition(0);
  return bmp.LoadRAWFromBufferOrStream(nullptr, &s);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  for (bool viaStream : {false, true}) {
    TIXBitmap bmp;
    if (!Load(bmp, data, size, viaStream)) continue;
    std::vector<std::uint8_t> again(std::size_t(bmp.CalcRAWSize()));
    bmp.SaveRAWToBufferOrStream(again.data(), nullptr, false);
    TIXBitmap back;
    if (!Load(back, again.data(), again.size(), viaStream) || back.CalcRAWSize() != std::int64_t(again.size()))
      __builtin_trap();
    std::vector<std::uint8_t> third(again.size());
    back.SaveRAWToBufferOrStream(third.data(), nullptr, false);
    if (third != again) __builtin_trap();
  }
  return 0;
}
