// QOI encode and decode of one image in-process: the best of N runs each, in
// megapixels per second, as qoibench reports its own.
//   qoi_bench IMAGE [RUNS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "imaging/codecs/qoiimage.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixlibrary.h"
#include "imaging/io/imageio.h"

namespace {

// Keeps the fastest run, since other load on the machine can only lengthen a run. The result of f
// is dropped, so callers store it through a capture; with runs below 1, f is not called and 1e30
// comes back.
template <class F>
double best_seconds(int runs, F&& f) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: qoi_bench IMAGE [RUNS]\n");
    return 2;
  }
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  TIXLibraryScope library;
  TIXBitmap image;
  // Set before the load so that the pixels stay in memory whatever the image's size.
  image.SetMinFileSize(INT64_MAX);
  auto io = TImageIO::CreateFromBitmap(&image);
  io->LoadFromFileAuto(argv[1]);
  // The load's outcome is read from the abort flag and the bitmap.
  if (io->Aborting() || image.IsEmpty()) {
    std::fprintf(stderr, "qoi_bench: cannot read %s\n", argv[1]);
    return 1;
  }
  const TQoiImageRec rec = QoiFromIXBitmap(&image);
  // Widening to double first keeps the product from overflowing int; 6000 x 4000 gives 24.
  const double mp = double(rec.Width) * rec.Height / 1e6;
  std::vector<std::uint8_t> file;
  // Must precede the decode runs, which read the file left by the last encode.
  const double enc = best_seconds(runs, [&] { file = QoiEncode(rec); });
  TQoiImageRec back;
  const double dec = best_seconds(runs, [&] { back = QoiDecode(file.data(), file.size()); });
  // Checked outside the timing, so a lossy round trip prints no figures.
  if (back.Pixels != rec.Pixels) {
    std::fprintf(stderr, "qoi_bench: the round trip changed the pixels\n");
    return 1;
  }
  std::printf("own  %dx%d  encode %.1f ms %.1f MP/s  decode %.1f ms %.1f MP/s  %zu bytes\n", rec.Width, rec.Height,
              enc * 1e3, mp / enc, dec * 1e3, mp / dec, file.size());
  return 0;
}
