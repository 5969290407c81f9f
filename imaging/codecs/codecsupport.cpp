/*
 * Keeps the process-wide pixel budget and small helpers the codecs share: the byte count left in a
 * stream, a buffered byte reader, and setters for size and resolution. The reader fetches ahead,
 * so the stream stands past the bytes taken until Release seeks back; call that before anything
 * else reads the stream.
 */
#include "imaging/codecs/codecsupport.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>

#include "imaging/container/ixsettings.h"
#include "imaging/container/ixvcl.h"
#include "imaging/io/ioparams.h"

namespace {
std::atomic<std::int64_t> gPixelBudget{std::int64_t(1) << 28};
}  // namespace

std::int64_t IXPixelBudget() { return gPixelBudget.load(std::memory_order_relaxed); }
void IXSetPixelBudget(std::int64_t Pixels) { gPixelBudget.store(Pixels, std::memory_order_relaxed); }

// Existing can lift the limit but not lower it, so an image already over the budget can still be
// remade at its own size.
bool IXWithinPixelBudget(std::int64_t Width, std::int64_t Height, std::int64_t Existing) {
  return IXPlausibleImageSize(Width, Height, 0, 0, std::max(IXPixelBudget(), Existing));
}

std::int64_t IXStreamBytesLeft(TStream* Stream) {
  try {
    const std::int64_t pos = Stream->Position();
    const std::int64_t size = Stream->Size();
    return size > pos ? size - pos : 0;
  } catch (...) {
    return 0;
  }
}

bool TIXByteReader::Refill() {
  fAt = 0;
  fLen = fS->Read(fBuf, sizeof fBuf);
  if (fLen > 0) return true;
  fLen = 0;
  return false;
}

void TIXByteReader::Release() {
  // With 8192 bytes buffered and 100 taken, this seeks back 8092.
  if (fLen > fAt) fS->Seek(-(fLen - fAt), soCurrent);
  fAt = fLen = 0;
}

std::int32_t TIXByteReader::Read(void* Buffer, std::int32_t Count) {
  auto* out = static_cast<std::uint8_t*>(Buffer);
  std::int32_t done = 0;
  while (done < Count) {
    if (fAt == fLen && !Refill()) break;
    const std::int32_t n = std::min(Count - done, fLen - fAt);
    std::memcpy(out + done, fBuf + fAt, std::size_t(n));
    fAt += n;
    done += n;
  }
  return done;
}

void IXSetReadSize(TIOParamBlock& Params, int Width, int Height) {
  Params.SetWidth(Width);
  Params.SetHeight(Height);
  Params.SetOriginalWidth(Width);
  Params.SetOriginalHeight(Height);
}

void IXSetDefaultResolution(TIOParamBlock& Params) {
  Params.SetDpiX(IXGetGlobalSettings()->DefaultDPIX());
  Params.SetDpiY(IXGetGlobalSettings()->DefaultDPIY());
}
