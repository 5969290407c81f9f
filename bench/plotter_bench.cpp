// A plain program: one plotter rewrite on a file, as the engine runs it, and
// prints "lines seconds cpu-seconds", or "failed" when nothing was written.
//
//   plotter_bench arcs|duplicates|optimize|svg SOURCE.plt DEST
// "arcs" and "svg" write DEST from SOURCE; "duplicates" and "optimize" copy
// SOURCE to DEST first (outside the timing) and rewrite DEST in place.
#include "engine/core/declare.h"
#include "engine/core/main_settings.h"
#include "engine/tools/qeldirect.h"
#include "platform/paths.h"
#include "platform/text.h"

#include <chrono>
#include <ctime>
#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    const std::string k = argc == 4 ? argv[1] : "";
    if (k != "arcs" && k != "duplicates" && k != "optimize" && k != "svg") {
        std::fprintf(stderr, "usage: plotter_bench arcs|duplicates|optimize|svg SOURCE.plt DEST\n");
        return 2;
    }
    const std::string kind = argv[1], source = argv[2], dest = argv[3];
    tv::set_declare_temp_folder(plat::with_slash(plat::extract_file_dir(dest)));
    tv::TMainSettings settings;
    settings.SetDefault();
    tv::TQelDirect d;
    d.pSettings = &settings;
    plat::delete_file(dest);
    const bool in_place = kind == "duplicates" || kind == "optimize";
    if (in_place && !plat::copy_file(source, dest)) {
        std::printf("failed\n");
        return 1;
    }
    const std::clock_t cpu_start = std::clock();
    const auto start = std::chrono::steady_clock::now();
    if (kind == "arcs")
        d.plt_fix_aa(source, dest);
    else if (kind == "duplicates")
        d.plt_remove_dublicated(dest);
    else if (kind == "optimize")
        d.plt_optimize(dest);
    else
        d.convert_plt2svg(source, dest);
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = double(std::clock() - cpu_start) / CLOCKS_PER_SEC;
    const auto text = plat::read_file_bytes(dest);
    if (!text) {
        std::printf("failed\n");
        return 1;
    }
    size_t lines = 0;
    for (const char c : *text)
        lines += c == '\n';
    std::printf("%zu %.3f %.3f\n", lines, secs, cpu);
    return 0;
}
