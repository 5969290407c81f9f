// DICOM and Photoshop decoding beside the peers, in the same run on the same
// files: a 4096 x 4096 16-bit frame in lossless JPEG and in RLE read by the
// library (decode and display mapping) against dcmtk's dcmdjpeg / dcmdrle and
// GDCM's gdcmconv --raw, and a 24-megapixel RGB Photoshop file with PackBits
// channels read and written by the library against ImageMagick. The library is
// timed in-process on file streams, the tools as whole processes; each figure
// is the best of three.
//
//   build-bench/bin/dicom_psd_bench
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_bitmap.h"
#include "bench/bench_util.h"
#include "imaging/codecs/dicom/dicom.h"
#include "imaging/codecs/psd/psd.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixlibrary.h"
#include "imaging/container/ixstreams.h"
#include "imaging/io/imageio.h"
#include "imaging/io/ioparams.h"
#include "tests/codecs/dicom_fixture.h"

namespace {

double Best3(const std::function<double()>& f) {
  double b = 1e30;
  for (int i = 0; i < 3; ++i) b = std::min(b, f());
  return b;
}

double Tool(const std::string& cmd) {
  return Best3([&] { return BenchSeconds([&] { BenchSh(cmd); }); });
}

double OursDicom(const std::string& path) {
  return Best3([&] {
    return BenchSeconds([&] {
      TIXWideFileStream f(path, fmOpenRead | fmShareDenyWrite);
      TIXBitmap b;
      TIOParamBlock p(nullptr);
      bool aborted = false;
      TProgressRec pr;
      pr.Aborting = &aborted;
      IXDICOMRead(&f, p, &b, pr, false);
      if (aborted || b.Width() != 4096) std::fprintf(stderr, "decode failed: %s\n", path.c_str());
    });
  });
}

void Line(const char* what, double ours, const std::vector<std::pair<std::string, double>>& peers) {
  double fastest = 1e30;
  std::printf("%-34s ours %7.3f s", what, ours);
  for (const auto& [name, t] : peers) {
    std::printf("  %s %7.3f s", name.c_str(), t);
    fastest = std::min(fastest, t);
  }
  std::printf("  -> %.2fx the fastest\n", fastest / ours);
}

}  // namespace

int main() {
  LibraryInitialize();
  TBenchScratch dir("tv_dicom_psd_bench");
  const int n = 4096;
  // A CT-like 16-bit frame: smooth anatomy and grain, 12 bits used.
  dicomtest::Image im;
  im.width = im.height = n;
  im.bitsStored = 16;
  im.pixels.resize(std::size_t(n) * n * 2);
  std::uint32_t seed = 7;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const double r = std::hypot(x - n / 2.0, y - n / 2.0) / (n / 2.0);
      int v = int(1000 + 1800 * std::cos(r * 3.0) * std::exp(-r) + 300 * std::sin(x / 97.0) * std::cos(y / 61.0)) +
              int(seed >> 28);
      v = std::clamp(v, 0, 4095);
      im.pixels[2 * (std::size_t(y) * n + x)] = std::uint8_t(v);
      im.pixels[2 * (std::size_t(y) * n + x) + 1] = std::uint8_t(v >> 8);
    }
  const std::string native = dir.Path + "/native.dcm", ljpeg = dir.Path + "/ljpeg.dcm", rle = dir.Path + "/rle.dcm";
  {
    const auto bytes = dicomtest::File(im);
    FILE* f = std::fopen(native.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  BenchSh("dcmcjpeg +e1 '" + native + "' '" + ljpeg + "'");
  BenchSh("dcmcrle '" + native + "' '" + rle + "'");
  const std::string out = dir.Path + "/out.dcm";
  Line("DICOM 4096x4096 16-bit lossless JPEG", OursDicom(ljpeg),
       {{"dcmdjpeg", Tool("dcmdjpeg '" + ljpeg + "' '" + out + "'")},
        {"gdcmconv --raw", Tool("gdcmconv --raw '" + ljpeg + "' '" + out + "'")}});
  Line("DICOM 4096x4096 16-bit RLE", OursDicom(rle),
       {{"dcmdrle", Tool("dcmdrle '" + rle + "' '" + out + "'")},
        {"gdcmconv --raw", Tool("gdcmconv --raw '" + rle + "' '" + out + "'")}});

  // Photoshop: 6000 x 4000 RGB.
  TIXBitmap photo;
  BenchPaintPhoto(photo, 6000, 4000);
  const std::string ours = dir.Path + "/ours.psd", ppm = dir.Path + "/p.ppm", peer = dir.Path + "/peer.psd";
  {
    TIXBitmap copy;
    copy.Assign(&photo);
    TIOParamBlock p(nullptr);
    copy.Write(ppm, &p);
  }
  const double write = Best3([&] {
    return BenchSeconds([&] {
      TIXWideFileStream f(ours, fmCreate);
      TIOParamBlock p(nullptr);
      bool aborted = false;
      TProgressRec pr;
      pr.Aborting = &aborted;
      IXPSDWrite(&f, p, pr, &photo, {});
    });
  });
  const double read = Best3([&] {
    return BenchSeconds([&] {
      TIXWideFileStream f(ours, fmOpenRead | fmShareDenyWrite);
      TIXBitmap b;
      TIOParamBlock p(nullptr);
      bool aborted = false;
      TProgressRec pr;
      pr.Aborting = &aborted;
      IXPSDRead(&f, &b, p, pr, false, nullptr);
      if (aborted || b.Width() != 6000) std::fprintf(stderr, "PSD read failed\n");
    });
  });
  Line("PSD 24 MP RGB PackBits write", write,
       {{"ImageMagick", Tool("/usr/bin/convert '" + ppm + "' -compress RLE '" + peer + "'")}});
  Line("PSD 24 MP RGB PackBits read", read,
       {{"ImageMagick", Tool("/usr/bin/convert '" + ours + "[0]' '" + dir.Path + "/back.ppm'")}});
  return 0;
}
