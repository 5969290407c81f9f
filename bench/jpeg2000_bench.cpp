// JPEG 2000 encoding and decoding of a 24-megapixel photo-like picture (6000 x
// 4000, lossless, one layer) by the library in-process beside OpenJPEG's own
// opj_compress and opj_decompress on the same files in the same run, with the
// same thread count on both sides (the library through OPJ_NUM_THREADS, the
// tools through -threads). The tools are timed as whole processes that read or
// write a PPM; the library reads and writes its file through a file stream.
//
//   build-bench/bin/jpeg2000_bench [threads ...]     (default: 1 and 4)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_bitmap.h"
#include "imaging/codecs/jpeg2000.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixlibrary.h"
#include "imaging/container/ixstreams.h"
#include "imaging/io/imageio.h"
#include "imaging/io/ioparams.h"

namespace {

constexpr int W = 6000, H = 4000;

void WritePPM(TIXBitmap& b, const std::string& Path) {
  std::ofstream f(Path, std::ios::binary);
  f << "P6\n" << W << " " << H << "\n255\n";
  std::vector<char> row(std::size_t(W) * 3);
  for (int y = 0; y < H; ++y) {
    const std::uint8_t* p = b.ScanLine(y);
    for (int x = 0; x < W; ++x) {
      row[std::size_t(x) * 3] = char(p[x * 3 + 2]);
      row[std::size_t(x) * 3 + 1] = char(p[x * 3 + 1]);
      row[std::size_t(x) * 3 + 2] = char(p[x * 3]);
    }
    f.write(row.data(), std::streamsize(row.size()));
  }
}

double Median3(const std::function<double()>& f) {
  std::vector<double> t = {f(), f(), f()};
  std::sort(t.begin(), t.end());
  return t[1];
}

}  // namespace

int main(int argc, char** argv) {
  LibraryInitialize();
  std::vector<int> threads;
  for (int i = 1; i < argc; ++i) threads.push_back(std::max(1, std::atoi(argv[i])));
  if (threads.empty()) threads = {1, 4};
  TBenchScratch dir("tv_j2k_bench");
  TIXBitmap picture;
  BenchPaintPhoto(picture, W, H);
  const std::string ppm = dir.Path + "/p.ppm", peer = dir.Path + "/peer.jp2", ours = dir.Path + "/ours.jp2";
  WritePPM(picture, ppm);
  std::printf("%d x %d RGB, lossless, one layer; median of 3 runs (seconds)\n\n", W, H);
  std::printf("%-8s %-10s %12s %12s %8s\n", "threads", "step", "library", "OpenJPEG", "ratio");
  for (int n : threads) {
    const std::string ns = std::to_string(n);
    ::setenv("OPJ_NUM_THREADS", ns.c_str(), 1);
    const double peerEnc = Median3([&] {
      return BenchRun({"opj_compress", "-threads", ns, "-i", ppm, "-o", peer}).Seconds;
    });
    const double ourEnc = Median3([&] {
      return BenchSeconds([&] {
        TIOParamBlock params(nullptr);
        params.SetJ2000_Rate(1);
        TIXWideFileStream out(ours, fmCreate);
        TProgressRec p;
        IXJ2000Write(&out, &picture, params, p, 0);
      });
    });
    const double peerDec = Median3([&] {
      return BenchRun({"opj_decompress", "-threads", ns, "-i", peer, "-o", dir.Path + "/d.ppm"}).Seconds;
    });
    const double ourDec = Median3([&] {
      return BenchSeconds([&] {
        TIOParamBlock params(nullptr);
        TIXBitmap b;
        TIXWideFileStream in(peer, fmOpenRead);
        TProgressRec p;
        IXJ2000Read(&in, &b, params, p, false);
      });
    });
    std::printf("%-8d %-10s %12.2f %12.2f %8.2f\n", n, "encode", ourEnc, peerEnc, ourEnc / peerEnc);
    std::printf("%-8d %-10s %12.2f %12.2f %8.2f\n", n, "decode", ourDec, peerDec, ourDec / peerDec);
  }
  std::printf("\nfile sizes: library %lld bytes, OpenJPEG %lld bytes\n",
              static_cast<long long>(std::filesystem::file_size(ours)),
              static_cast<long long>(std::filesystem::file_size(peer)));
  return 0;
}
