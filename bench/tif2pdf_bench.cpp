// A plain program: writes the pages of a TIFF into a PDF with tif2pdf, as
// the engine's second stage does (300 dpi, A4, centred), and prints
// "pages seconds", or "failed" when no PDF was written.
//
//   tif2pdf_bench SOURCE.tif DEST.pdf COMPRESSION
#include "engine/core/declare.h"
#include "imaging/container/ixlibrary.h"
#include "platform/paths.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: tif2pdf_bench SOURCE.tif DEST.pdf COMPRESSION\n");
        return 2;
    }
    LibraryInitialize();
    tv::set_declare_temp_folder(plat::with_slash(plat::extract_file_dir(argv[2])));
    int resolution = 0, pages = 0;
    const auto start = std::chrono::steady_clock::now();
    const int rc = tv::tif2pdf(argv[1], argv[2], std::atoi(argv[3]), 4, 80, 300, true, 3, 0, resolution, pages);
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (rc != 0) {
        std::printf("failed\n");
        return 1;
    }
    std::printf("%d %.3f\n", pages, secs);
    return 0;
}
