// Pages into one PDF: 100 A4 pages at 300 dpi (2480 x 3508), once as bilevel
// Group 4 TIFFs written as Group 4 pages, once as photo-like JPEGs written as
// JPEG pages at quality 90, by the library's PDF writer (load each page, add
// it, close the document) beside ImageMagick and GraphicsMagick converting the
// same files in the same run. Each tool runs as a process of its own, so its
// peak memory is its own; the library's run also reports the files it holds
// open, at 25 and at 100 pages, to show both stay flat in the page count.
// Debian's ImageMagick policy caps its pixel cache at 1 GiB of disk, which 100
// such pages pass, and bars its PDF coder; a policy of the user's own
// (MAGICK_CONFIGURE_PATH) lifts the cache cap (2 GiB of memory, 32 GiB of disk
// in the scratch folder) but not the bar, so ImageMagick writes through its
// PDFA coder, the same PDF writer with the archival metadata added, which the
// policy leaves open and which puts every page into one document.
//
//   build-bench/bin/pdf_bench [pages [runs]]     (runs per tool: 3, the median shown)
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "imaging/codecs/pdf.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixlibrary.h"
#include "imaging/container/ixstreams.h"
#include "imaging/io/imageio.h"
#include "imaging/io/ioparams.h"

namespace {

constexpr int W = 2480, H = 3508;

/// A page of text: lines of word-like runs of glyph boxes, in P4.
void TextPage(const std::string& Path) {
  std::vector<std::uint8_t> rows(std::size_t((W + 7) / 8) * H, 0);
  std::uint32_t seed = 7;
  auto rnd = [&seed](int n) {
    seed = seed * 1664525u + 1013904223u;
    return int((seed >> 8) % std::uint32_t(n));
  };
  for (int line = 200; line + 40 < H - 200; line += 58) {
    int x = 180 + rnd(40);
    while (x < W - 260) {
      const int word = 3 + rnd(8);
      for (int g = 0; g < word && x < W - 200; ++g) {
        const int gw = 14 + rnd(12), gh = 24 + rnd(14), top = line + 38 - gh;
        for (int y = top; y < line + 38; ++y)
          for (int xx = x; xx < x + gw; ++xx)
            if ((xx - x) < 3 || (y - top) < 3 || rnd(5) == 0) rows[std::size_t(y) * ((W + 7) / 8) + xx / 8] |= std::uint8_t(0x80 >> (xx % 8));
        x += gw + 4;
      }
      x += 22 + rnd(14);
    }
  }
  std::ofstream f(Path, std::ios::binary);
  f << "P4\n" << W << " " << H << "\n";
  f.write(reinterpret_cast<const char*>(rows.data()), std::streamsize(rows.size()));
}

/// A photo-like colour page in P6.
void PhotoPage(const std::string& Path) {
  std::vector<std::uint8_t> px(std::size_t(W) * H * 3);
  std::uint32_t seed = 12345;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) BenchGrainPixel(x, y, W, H, seed, &px[(std::size_t(y) * W + std::size_t(x)) * 3]);
  std::ofstream f(Path, std::ios::binary);
  f << "P6\n" << W << " " << H << "\n255\n";
  f.write(reinterpret_cast<const char*>(px.data()), std::streamsize(px.size()));
}

int OpenFiles() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

/// The library's side: every listed page into one PDF; prints the open files
/// after the last page is added.
int WriteDocument(const std::string& Mode, const std::string& Out, const std::vector<std::string>& Pages) {
  LibraryInitialize();
  TIOParamBlock params(nullptr);
  params.SetPDF_Compression(Mode == "g4" ? ioPDF_G4FAX : ioPDF_JPEG);
  params.SetJPEG_Quality(90);
  auto handle = IXPDFWriterOpen(params);
  bool aborting = false;
  TProgressRec progress;
  progress.Aborting = &aborting;
  for (const auto& page : Pages) {
    TImageIO io;
    io.LoadFromFileAuto(page);
    TIXBitmap* b = io.IXBitmap();
    if (b->IsEmpty()) return 1;
    if (b->PixelFormat() != ix1g && b->PixelFormat() != ix24RGB) b->SetPixelFormat(ix24RGB);
    IXPDFWriterAddPage(handle.get(), b, params, progress);
    if (aborting) return 1;
  }
  std::printf("%d\n", OpenFiles());
  TIXWideFileStream out(Out, fmCreate);
  IXPDFWriterClose(std::move(handle), &out, params);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::strcmp(argv[1], "--write") == 0)
    return WriteDocument(argv[2], argv[3], std::vector<std::string>(argv + 4, argv + argc));
  const int pages = argc > 1 ? std::max(25, std::atoi(argv[1])) : 100;
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  TBenchScratch dir("tv_pdf_bench");
  {
    std::ofstream policy(dir.Path + "/policy.xml");
    policy << "<policymap>\n"
              "  <policy domain=\"resource\" name=\"memory\" value=\"2GiB\"/>\n"
              "  <policy domain=\"resource\" name=\"map\" value=\"4GiB\"/>\n"
              "  <policy domain=\"resource\" name=\"disk\" value=\"32GiB\"/>\n"
              "  <policy domain=\"resource\" name=\"area\" value=\"1GP\"/>\n"
              "</policymap>\n";
  }
  ::setenv("MAGICK_CONFIGURE_PATH", dir.Path.c_str(), 1);
  ::setenv("MAGICK_TEMPORARY_PATH", dir.Path.c_str(), 1);
  const std::string self = std::filesystem::canonical("/proc/self/exe").string();
  std::printf("pages: %d of %d x %d pixels; one process per tool, median of %d runs\n\n", pages, W, H, runs);
  std::printf("%-6s %-22s %9s %9s %10s %6s\n", "pages", "tool", "seconds", "pages/s", "peak MB", "files");
  for (const std::string mode : {"g4", "jpeg"}) {
    const std::string ext = mode == "g4" ? ".tif" : ".jpg";
    const std::string proto = dir.Path + "/proto" + ext;
    if (mode == "g4") {
      TextPage(dir.Path + "/proto.pbm");
      BenchSh("/usr/bin/convert " + dir.Path + "/proto.pbm -compress Group4 " + proto);
    } else {
      PhotoPage(dir.Path + "/proto.ppm");
      BenchSh("/usr/bin/convert " + dir.Path + "/proto.ppm -quality 90 " + proto);
    }
    std::vector<std::string> files;
    for (int i = 0; i < pages; ++i) {
      char name[64];
      std::snprintf(name, sizeof name, "/p%03d%s", i, ext.c_str());
      files.push_back(dir.Path + name);
      std::filesystem::copy_file(proto, files.back(), std::filesystem::copy_options::overwrite_existing);
    }
    const std::string out = dir.Path + "/out.pdf";
    for (int n : {25, pages}) {
      const std::vector<std::string> some(files.begin(), files.begin() + n);
      auto median = [](std::vector<TBenchRun> r) {
        std::sort(r.begin(), r.end(), [](const TBenchRun& a, const TBenchRun& b) { return a.Seconds < b.Seconds; });
        return r[r.size() / 2];
      };
      struct Tool {
        std::string name;
        std::vector<std::string> argv;
      };
      std::vector<std::string> ours = {self, "--write", mode, out};
      ours.insert(ours.end(), some.begin(), some.end());
      std::vector<std::string> im = {"/usr/bin/convert"};
      im.insert(im.end(), some.begin(), some.end());
      std::vector<std::string> gm = {"/usr/bin/gm", "convert"};
      gm.insert(gm.end(), some.begin(), some.end());
      for (auto* v : {&im, &gm}) {
        if (mode == "g4") v->insert(v->end(), {"-compress", "Group4"});
        else v->insert(v->end(), {"-compress", "JPEG", "-quality", "90"});
      }
      im.push_back("PDFA:" + out);
      gm.push_back(out);
      for (const Tool& t : {Tool{"library " + mode, ours}, Tool{"ImageMagick convert", im}, Tool{"gm convert", gm}}) {
        std::vector<TBenchRun> each;
        for (int k = 0; k < runs; ++k) each.push_back(BenchRun(t.argv));
        const TBenchRun r = median(each);
        std::printf("%-6d %-22s %9.2f %9.2f %10.1f %6s%s\n", n, t.name.c_str(), r.Seconds, n / r.Seconds,
                    r.PeakKB / 1024.0, t.name.rfind("library", 0) == 0 ? r.Output.substr(0, r.Output.find('\n')).c_str() : "",
                    r.Ok ? "" : "  (failed)");
      }
    }
    std::printf("\n");
  }
  return 0;
}
