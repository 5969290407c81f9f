#pragma once
// The writers that go through outside programs, run as the writing step runs
// them: a scratch job, source pages made by ImageMagick, and the packaged
// tools that read the results back.
#include "engine/formats/qelconvert.h"
#include "formats_test_util.h"
#include "peer_tools.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace tvtest {

/// Skips the test when a packaged program it needs is missing.
#define TV_NEED_PROGRAM(path)                                                                                          \
    do {                                                                                                               \
        if (!tvtest::have_program(path))                                                                               \
            GTEST_SKIP() << (path) << " is not installed";                                                             \
    } while (0)

/// Runs a shell command line for a fixture; true on exit code 0.
inline bool shell(const std::string& command) { return std::system(command.c_str()) == 0; }

inline std::string sq(const std::string& s) { return plat::shell_quote(s); }

/// ImageMagick's comparison of two pictures: "AE" gives differing pixels,
/// "PSNR" decibels ("inf" for equal pictures gives a large number).
inline double compare_metric(const std::string& metric, const std::string& a, const std::string& b)
{
    const std::string out =
        run_capture({"/bin/sh", "-c", "/usr/bin/compare -metric " + metric + " " + sq(a) + " " + sq(b) + " null: 2>&1"});
    if (out.rfind("inf", 0) == 0)
        return 1e9;
    try {
        return std::stod(out);
    } catch (...) {
        return -1;
    }
}

struct WriterFixture : ::testing::Test {
    FormatsScratch scratch;
    tv::TQelConvert writer;

    void SetUp() override
    {
        if (!have_program(kConvert) || !have_program(kIdentify))
            GTEST_SKIP() << "ImageMagick is not installed";
        writer.pSettings = &scratch.settings;
        writer.was_rotate_exif = true;
        writer.original_bs = 8;
        writer.original_sp = 3;
        scratch.settings.multipage_option = 1;
        scratch.settings.ico_create_multi_size = false;
        scratch.settings.create_searchable_pdf = false;
        scratch.settings.svg_raster = false;
        scratch.settings.apply_corrections();
    }
    /// A picture made by ImageMagick from its arguments (the last is the file).
    std::string make(const std::string& name, const std::string& args)
    {
        const std::string path = scratch.path(name);
        EXPECT_TRUE(shell("/usr/bin/convert " + args + " " + sq(path) + " 2>/dev/null")) << args;
        return path;
    }
    /// A three-page TIFF: colour, grey, colour with alpha, each 64 x 48 at 300 dpi.
    std::string three_pages(const std::string& name = "pages.tif")
    {
        return make(name, "-units PixelsPerInch -density 300 "
                          "\\( -size 64x48 gradient:red-blue -depth 8 \\) "
                          "\\( -size 64x48 gradient:white-black -colorspace Gray -depth 8 \\) "
                          "\\( -size 64x48 plasma:fractal -seed 3 -depth 8 -alpha set -channel A -evaluate set 60% +channel \\)");
    }
    /// Runs the writing step for the destination; the source is s_file.
    int write_as(const std::string& ext, const std::string& source_name = "")
    {
        scratch.settings.dest_ext = ext;
        writer.o_file = tv::temp_path() + "." + ext;
        writer.file_name = source_name.empty() ? writer.s_file : source_name;
        return writer.Convert();
    }
    /// Files in the temporary folder other than the listed results.
    std::vector<std::string> leftovers() const
    {
        std::vector<std::string> rest;
        for (const std::string& name : scratch.temp_entries()) {
            bool listed = false;
            for (const tv::TTempFile& f : writer.TempFiles)
                listed = listed || plat::extract_file_name(f.name) == name;
            if (!listed && plat::extract_file_name(writer.o_file) != name)
                rest.push_back(name);
        }
        return rest;
    }
};

} // namespace tvtest
