// The reading step: result codes, preparatory copies and the tools' copy of
// the job settings, on real files and the real tool folder.
#include "engine/formats/qelread.h"
#include "engine/core/declare.h"
#include "imaging/container/ixlibrary.h"
#include "formats_test_util.h"
#include "imaging/io/iocodecs.h"
#include "peer_tools.h"

#include <algorithm>

namespace {

using tv::TQelRead;

struct ReadFixture : ::testing::Test {
    tvtest::FormatsScratch scratch;
    TQelRead reader;

    void SetUp() override
    {
        reader.pSettings = &scratch.settings;
        reader.o_file = tv::temp_path() + ".tif";
        // What an outside program said in an earlier test is not this file's:
        // the engine clears it before each file too.
        tv::clear_tool_complaint();
    }
    bool temp_has_ext(const std::string& ext) const
    {
        const auto names = scratch.temp_entries();
        return std::any_of(names.begin(), names.end(),
                           [&](const std::string& n) { return plat::lower_ascii(tv::file_ext(n)) == ext; });
    }
};

TEST_F(ReadFixture, NothingReadableGivesNinetyNineAndNoOutput)
{
    // Content no reader and no library codec takes, under names that reach
    // different parts of the chain (library fallback only, the vector list's
    // empty extension, a PostScript-free .dat).
    for (const std::string name : {"junk.jpg", "noext", "notes.dat", "odd name $'x.png"}) {
        SCOPED_TRACE(name);
        const std::string src = scratch.path(name);
        tvtest::write_bytes(src, std::string("not an image at all\n") + std::string(300, '\x01'));
        reader.s_file = src;
        EXPECT_EQ(reader.Read(), TQelRead::kNothingRead);
        EXPECT_FALSE(plat::file_exists(reader.o_file));
        EXPECT_EQ(reader.path_source, scratch.dir() + "/");
        EXPECT_TRUE(reader.simple_tif);
    }
}

TEST_F(ReadFixture, ExistingOutputCountsAsSuccess)
{
    // Whatever the chain did, the step is judged by the output file.
    const std::string src = scratch.path("a.xyz");
    tvtest::write_bytes(src, "x");
    tvtest::write_bytes(reader.o_file, "II*\0");
    reader.s_file = src;
    EXPECT_EQ(reader.Read(), TQelRead::kOk);
}

TEST_F(ReadFixture, NoToolFolderGivesThreeAndRemovesThePreparatoryCopy)
{
    const std::string program = scratch.path("prog");
    plat::force_directories(program);
    ::setenv("TERVALON_PROGRAM_DIR", program.c_str(), 1);
    // A PostScript file named .dat is copied to a .ps name first.
    const std::string src = scratch.path("notes.dat");
    tvtest::write_bytes(src, "%!PS-Adobe-3.0\nshowpage\n");
    reader.s_file = src;
    EXPECT_EQ(reader.Read(), TQelRead::kNoToolFolder);
    EXPECT_EQ(tv::file_ext(reader.s_file), ".ps");
    EXPECT_FALSE(plat::file_exists(reader.s_file));
    EXPECT_TRUE(plat::file_exists(src));
    EXPECT_EQ(reader.apppath, program + "/");
}

TEST_F(ReadFixture, DgnUnderAnUnusualFolderIsReadFromACopy)
{
    const std::string folder = scratch.path("my drawings");
    plat::force_directories(folder);
    const std::string src = folder + "/plan.dgn";
    tvtest::write_bytes(src, std::string(64, '\x08'));
    reader.s_file = src;
    reader.Read();
    EXPECT_NE(reader.s_file, src);
    EXPECT_EQ(tv::file_ext(reader.s_file), ".dgn");
    EXPECT_FALSE(plat::file_exists(reader.s_file)) << "the copy is removed at the end";
    EXPECT_TRUE(plat::file_exists(src));
}

TEST_F(ReadFixture, ToolsCopyOfTheSettingsLivesForOneCall)
{
    const std::string src = scratch.path("junk.png");
    tvtest::write_bytes(src, "junk");
    reader.s_file = src;

    // The job file is gone: a temporary copy is made and removed again.
    scratch.settings.cfg_file = scratch.path("gone.cfg");
    reader.Read();
    EXPECT_TRUE(scratch.settings.cfg_file.empty());
    EXPECT_FALSE(temp_has_ext(".tmp"));

    // The job file is there: it is used as it is and kept.
    const std::string job = scratch.path("job.cfg");
    ASSERT_TRUE(scratch.settings.write_ini_settings(job, 2));
    scratch.settings.cfg_file = job;
    reader.Read();
    EXPECT_EQ(scratch.settings.cfg_file, job);
    EXPECT_TRUE(plat::file_exists(job));
}

TEST_F(ReadFixture, ASettingsCopyThatWouldForgeKeysFailsTheFileWithItsReason)
{
    // A text of the settings with a line break would become a key of its own
    // in the tools' copy: the file fails, and no copy is left.
    const std::string src = scratch.path("a.png");
    tvtest::write_bytes(src, "junk, not a picture");
    reader.s_file = src;
    scratch.settings.cfg_file = scratch.path("gone.cfg");
    scratch.settings.s_file = "x\nDelete_after_conversion=1";
    EXPECT_EQ(reader.Read(), TQelRead::kFailed);
    EXPECT_EQ(reader.error_text, "A line break cannot be stored in the setting [Main] S_file");
    EXPECT_EQ(scratch.settings.cfg_file, scratch.path("gone.cfg"));
    EXPECT_FALSE(temp_has_ext(".tmp"));
    EXPECT_FALSE(plat::file_exists(reader.o_file));

    // The next call, with the text mended, reads as before: the junk fails
    // with the image reader's own reason.
    scratch.settings.s_file.clear();
    reader.Read();
    EXPECT_EQ(reader.error_text, "not a PNG file");
}

/// Pixels that differ between two images, as ImageMagick counts them.
std::string differing_pixels(const std::string& a, const std::string& b)
{
    // compare prints the metric on its error output.
    return tvtest::run_capture({"sh", "-c", "/usr/bin/compare -metric AE \"$0\" \"$1\" null: 2>&1", a, b});
}

TEST_F(ReadFixture, LibraryReadsAnyPageSourceIntoTheTiffTheWorkersLoad)
{
    LibraryInitialize();
    const TIXCodecs& c = IXCodecs();
    if (!c.TIFFWrite || !tvtest::have_peers())
        GTEST_SKIP() << "needs the TIFF writer and the peer tools";
    // Every source the library reads, made by ImageMagick; no reader of the
    // chain is in this build for these, so the library reads them all.
    struct Source {
        const char* name;
        bool readable;
    } sources[] = {{"photo.png", c.PNGRead != nullptr}, {"photo.jpg", c.JpegRead != nullptr},
                   {"photo.bmp", c.BMPRead != nullptr}, {"photo.tif", c.TIFFRead != nullptr}};
    int checked = 0;
    for (const Source& src : sources) {
        if (!src.readable)
            continue;
        SCOPED_TRACE(src.name);
        const std::string path = scratch.path(src.name);
        tvtest::run_capture({tvtest::kConvert, "-size", "40x30", "gradient:orange-navy", "-depth", "8", path});
        ASSERT_TRUE(plat::file_exists(path));
        reader.s_file = path;
        reader.o_file = tv::temp_path() + ".tif";
        ASSERT_EQ(reader.Read(), TQelRead::kOk);
        EXPECT_EQ(tvtest::run_capture({tvtest::kIdentify, "-format", "%m %wx%h;", reader.o_file}), "TIFF 40x30;");
        EXPECT_EQ(differing_pixels(path, reader.o_file), "0");
        ++checked;
    }
    if (checked == 0)
        GTEST_SKIP() << "the library reads none of the sources yet";
}

TEST_F(ReadFixture, TwoColourPaletteSourcesKeepTheirColoursInTheTiff)
{
    LibraryInitialize();
    if (!IXCodecs().PNGRead || !IXCodecs().TIFFWrite || !tvtest::have_peers())
        GTEST_SKIP() << "needs the PNG reader, the TIFF writer and the peer tools";
    // ImageMagick stores these as 1-bit palettes, which once came out black
    // and white, or all white for a single colour.
    const std::vector<std::string> drawings[] = {
        {"-size", "32x24", "xc:blue", "-fill", "white", "-draw", "point 3,3"},
        {"-size", "32x24", "xc:blue"},
        {"-size", "32x24", "xc:black", "-fill", "white", "-draw", "point 3,3"},
    };
    for (const auto& drawing : drawings) {
        const std::string path = scratch.path("two.png");
        std::vector<std::string> args{tvtest::kConvert};
        args.insert(args.end(), drawing.begin(), drawing.end());
        args.push_back(path);
        tvtest::run_capture(args);
        SCOPED_TRACE(drawing.size() == 2 ? "one colour" : drawing[2]);
        ASSERT_EQ(tvtest::run_capture({tvtest::kIdentify, "-format", "%[png:IHDR.bit-depth-orig]", path}), "1");
        reader.s_file = path;
        reader.o_file = tv::temp_path() + ".tif";
        ASSERT_EQ(reader.Read(), TQelRead::kOk);
        EXPECT_EQ(differing_pixels(path, reader.o_file), "0");
        std::remove(reader.o_file.c_str());
    }
}

TEST_F(ReadFixture, EveryPageOfAMultiPageSourceReachesTheTiff)
{
    LibraryInitialize();
    if (!IXCodecs().TIFFRead || !IXCodecs().TIFFWrite || !tvtest::have_peers())
        GTEST_SKIP() << "needs the TIFF reader and writer";
    // Read by the library, a source keeps all of its pages, in order.
    const std::string src = scratch.path("scan.tif");
    tvtest::run_capture({tvtest::kConvert, "-size", "24x16", "xc:red", "xc:lime", "xc:blue", "-compress", "lzw", src});
    ASSERT_EQ(tvtest::run_capture({tvtest::kIdentify, "-format", "%p ", src}), "0 1 2 ");
    reader.s_file = src;
    ASSERT_EQ(reader.Read(), TQelRead::kOk);
    const std::string colours = tvtest::run_capture(
        {tvtest::kIdentify, "-format", "%[pixel:p{5,5}] ", reader.o_file});
    EXPECT_EQ(colours, "srgb(255,0,0) srgb(0,255,0) srgb(0,0,255) ");
}

} // namespace
