// Reads arbitrary bytes as a PE file: lists its resources, and walks every type,
// name and group frame of it through the resource extractor.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/container/ixresources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<TIXPEResourceType> types;
  IXReadPEResources(data, size, types);
  for (const auto& t : types)
    for (const auto& r : t.Names)
      if (r.Offset >= 0 && std::uint64_t(r.Offset) + std::uint32_t(r.Size) > size) __builtin_trap();

  // The extractor reads a file: hand it the bytes through an anonymous one.
  const int fd = ::memfd_create("pe", 0);
  if (fd < 0) return 0;
  if (::write(fd, data, size) == ssize_t(size)) {
    TIXResourceExtractor ex("/proc/self/fd/" + std::to_string(fd));
    int len = 0, gt = 0, g = 0, gf = 0;
    for (int t = 0; t < ex.TypesCount(); ++t)
      for (int n = 0; n < ex.NamesCount(t); ++n) {
        ex.GetBuffer(t, n, len);
        ex.GetGroupAndFrame(t, n, gt, g, gf);
        for (int f = 0; f < ex.GroupCountFrames(t, n) && f < 64; ++f) {
          ex.GroupFrameWidth(t, n, f);
          ex.GroupFrameHeight(t, n, f);
          ex.GroupFrameDepth(t, n, f);
          ex.GetBuffer(ex.GetResourceBookmark(t, n, f), len);
        }
      }
  }
  ::close(fd);
  return 0;
}
