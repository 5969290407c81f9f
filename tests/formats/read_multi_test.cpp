// Rare raster formats read through the multi-format converter: ImageMagick
// makes each file and is the oracle for its pixels; the repairs of the
// converter's output are checked on content disguised under the extensions
// that need them.
#include "imaging/codecs/codecsupport.h"
#include "reader_fixture.h"

#include <filesystem>

namespace {

using tv::TQelRead;
using tvtest::identify_format;
using tvtest::max_difference;
using tvtest::rgba_of;
using tvtest::sh;
using tvtest::sq;

const std::string kIm = "/usr/bin/convert";

struct MultiFormatRead : tvtest::ReaderFixture {
    void TearDown() override { ::setenv("TERVALON_PROGRAM_DIR", TERVALON_BIN_DIR, 1); }

    /// A colour picture of 8 bits per channel.
    std::string picture(const std::string& name, const std::string& size = "60x40")
    {
        const std::string png = scratch.path(name);
        sh(kIm + " -seed 5 -size " + size + " plasma:orange-navy -depth 8 -define png:color-type=2 " + sq(png));
        return png;
    }
};

TEST_F(MultiFormatRead, ImageMagickFormatsGiveItsPixels)
{
    const std::string png = picture("src.png");
    struct Row {
        const char* name;
        std::string options;  ///< ImageMagick's options for the file
        std::string format;   ///< its output format prefix
        std::string junk;   ///< bytes in front of the converter's file
        std::string depth;  ///< the depth the page keeps; empty: any
    };
    const Row rows[] = {
        {"a.sgi", "", "SGI:", "", ""},
        {"a.ras", "", "SUN:", "", ""},
        {"a.xwd", "", "XWD:", "", ""},
        {"a.dpx", "", "DPX:", "", ""},
        // The raster header is found past what precedes it.
        {"a.cal", "-monochrome", "CALS:", "leading text, not a raster\n", ""},
        // A deep TIFF is read again by the converter, which keeps 16 bits.
        {"deep.tif", "-depth 16", "TIFF:", "", "16"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string clean = scratch.path(std::string("clean_") + row.name);
        ASSERT_TRUE(sh(kIm + " " + sq(png) + " " + row.options + " " + row.format + sq(clean)));
        const std::string source = scratch.path(row.name);
        tvtest::write_bytes(source, row.junk + plat::read_file_bytes(clean).value_or(""));
        ASSERT_EQ(read(source), TQelRead::kOk);
        // The picture the file holds (ImageMagick's own dump of a DPX gives
        // its linear values, its TIFF the picture written).
        const std::string& oracle = row.options == "-monochrome" ? clean : png;
        EXPECT_EQ(identify_format(reader.o_file, "%wx%h"), identify_format(oracle, "%wx%h"));
        EXPECT_EQ(max_difference(rgba_of(reader.o_file), rgba_of(oracle)), 0);
        if (!row.depth.empty())
            EXPECT_EQ(identify_format(reader.o_file, "%z"), row.depth);
        plat::delete_file(reader.o_file);
    }
}

TEST_F(MultiFormatRead, RepairsOfDisguisedContent)
{
    // A camera file decoded with half its lines is stretched to 4:3.
    const std::string cam = scratch.path("shot.cam");
    std::filesystem::copy_file(picture("cam.png", "480x240"), cam);
    ASSERT_EQ(read(cam), TQelRead::kOk);
    EXPECT_EQ(identify_format(reader.o_file, "%wx%h"), "480x360");
    plat::delete_file(reader.o_file);

    // A ".c4" picture is taken in black and white.
    const std::string c4 = scratch.path("art.c4");
    std::filesystem::copy_file(picture("c4.png"), c4);
    ASSERT_EQ(read(c4), TQelRead::kOk);
    EXPECT_EQ(identify_format(reader.o_file, "%k"), "2");
    plat::delete_file(reader.o_file);

    // A second page is the first one's transparency, through both readers of
    // the extension; a single page stays as it is.
    const std::string mask = scratch.path("mask.png");
    ASSERT_TRUE(sh(kIm + " -size 60x40 gradient:white-black -colorspace gray -depth 8 " + sq(mask)));
    const std::string hpi = scratch.path("two.hpi");
    ASSERT_TRUE(sh(kIm + " " + sq(picture("hpi.png")) + " " + sq(mask) + " TIFF:" + sq(hpi)));
    const std::string alpha = tvtest::run_capture({kIm, mask, "-depth", "8", "gray:-"});
    for (bool direct : {false, true}) {
        SCOPED_TRACE(direct ? "converter reader" : "chain");
        if (direct) {
            reader.s_file = hpi;
            reader.o_file = tv::temp_path() + ".tif";
            ASSERT_EQ(reader.f300_plus(), TQelRead::kOk);
        } else {
            ASSERT_EQ(read(hpi), TQelRead::kOk);
        }
        EXPECT_EQ(tvtest::page_count(reader.o_file), 1);
        EXPECT_EQ(max_difference(tvtest::run_capture({kIm, reader.o_file + "[0]", "-alpha", "extract", "-depth", "8",
                                                     "gray:-"}),
                                 alpha),
                  0);
        plat::delete_file(reader.o_file);
    }
    const std::string one = scratch.path("one.hpi");
    std::filesystem::copy_file(picture("hpi1.png"), one);
    ASSERT_EQ(read(one), TQelRead::kOk);
    EXPECT_EQ(identify_format(reader.o_file, "%A"), "False");
    EXPECT_EQ(max_difference(rgba_of(reader.o_file), rgba_of(one)), 0);
    plat::delete_file(reader.o_file);

    // A PDF inside an otherwise unreadable file is rendered at 200 dpi,
    // whatever the job's resolution, which stays as it was.
    const std::string pdf = scratch.path("inner.pdf");
    ASSERT_TRUE(sh("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -dDEVICEWIDTHPOINTS=72 "
                   "-dDEVICEHEIGHTPOINTS=36 -dFIXEDMEDIA -o " + sq(pdf) + " -c '0 0 1 setrgbcolor 0 0 36 36 rectfill showpage'"));
    const std::string mag = scratch.path("doc.mag");
    tvtest::write_bytes(mag, std::string("MAG container\x01\x02", 15) + plat::read_file_bytes(pdf).value_or(""));
    scratch.settings.adobe_res = 30;
    ASSERT_EQ(read(mag), TQelRead::kOk);
    EXPECT_EQ(identify_format(reader.o_file, "%wx%h"), "200x100");
    EXPECT_EQ(scratch.settings.adobe_res, 30);
    EXPECT_EQ(reader.s_file, mag);
}

/// A tiled pyramid as the converter writes it: the base size, then the tiles
/// of each level on a 256-pixel grid, row by row.
struct Pyramid {
    std::vector<std::string> pages;
    std::string level1;  ///< the picture of the largest complete level
};

Pyramid make_pyramid(tvtest::FormatsScratch& scratch, bool finest_complete)
{
    Pyramid p;
    const auto png = [&](const std::string& name, const std::string& make) {
        const std::string file = scratch.path(name);
        sh(kIm + " " + make + " -depth 8 -define png:color-type=2 " + sq(file));
        return file;
    };
    p.pages.push_back(png("base.png", "-size 100x60 xc:gray"));
    p.pages.push_back(png("l0.png", "-size 199x119 xc:teal"));
    p.level1 = png("l1.png", "-seed 9 -size 397x237 plasma:red-blue");
    p.pages.push_back(png("l1a.png", sq(p.level1) + " -crop 256x237+0+0 +repage"));
    p.pages.push_back(png("l1b.png", sq(p.level1) + " -crop 141x237+256+0 +repage"));
    // The finest level: 793 x 473, tiles of 256 (the last column 25 wide).
    const int rows = finest_complete ? 2 : 1;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 4; ++c)
            p.pages.push_back(png("l2_" + std::to_string(r) + std::to_string(c) + ".png",
                                  "-size " + std::to_string(c < 3 ? 256 : 25) + "x" + std::to_string(r == 0 ? 256 : 217) +
                                      " xc:yellow"));
    return p;
}

TEST_F(MultiFormatRead, TiledPyramidGivesItsLargestCompleteLevel)
{
    const Pyramid p = make_pyramid(scratch, false);
    std::string pages;
    for (const auto& f : p.pages)
        pages += sq(f) + " ";
    const std::string tjp = scratch.path("pyramid.tjp");
    ASSERT_TRUE(sh(kIm + " " + pages + " TIFF:" + sq(tjp)));
    ASSERT_EQ(read(tjp), TQelRead::kOk);
    EXPECT_EQ(tvtest::page_count(reader.o_file), 1);
    EXPECT_EQ(identify_format(reader.o_file, "%wx%h"), "397x237");
    EXPECT_EQ(max_difference(rgba_of(reader.o_file), rgba_of(p.level1)), 0);
    plat::delete_file(reader.o_file);

    // A level whose canvas would be larger than an image may be made is not
    // built: the level before it stands.
    const std::int64_t budget = IXPixelBudget();
    IXSetPixelBudget(50000);
    const int result = read(tjp);
    IXSetPixelBudget(budget);
    ASSERT_EQ(result, TQelRead::kOk);
    EXPECT_EQ(identify_format(reader.o_file, "%wx%h"), "199x119");
}

TEST_F(MultiFormatRead, MrSidLevelsRunDownToTheFirstThatDecodes)
{
    // The decoder has no counterpart here: a stand-in decodes at level 0
    // only and notes the levels it was asked for.
    const std::string prog = scratch.path("prog");
    std::filesystem::create_directories(prog);
    std::filesystem::copy(std::string(TERVALON_BIN_DIR) + "/utl", prog + "/utl",
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
    const std::string levels = scratch.path("levels.txt");
    const std::string tool = prog + "/utl/sid_read.bin";
    std::filesystem::remove(tool);
    tvtest::write_bytes(tool, "#!/bin/sh\necho \"$2\" >> " + sq(levels) + "\n[ \"$2\" = 0 ] || exit 1\n"
                              "exec /usr/bin/convert \"$5\" \"tiff:$7\"\n");
    std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
    ::setenv("TERVALON_PROGRAM_DIR", prog.c_str(), 1);

    const std::string sid = scratch.path("map.sid");
    std::filesystem::copy_file(picture("sid.png"), sid);
    scratch.settings.sid_level = 2;
    ASSERT_EQ(read(sid), TQelRead::kOk);
    EXPECT_EQ(plat::read_file_bytes(levels).value_or(""), "2\n1\n0\n");
    EXPECT_EQ(max_difference(rgba_of(reader.o_file), rgba_of(sid)), 0);
    plat::delete_file(reader.o_file);

    plat::delete_file(levels);
    scratch.settings.sid_level = -1;
    read(sid);
    EXPECT_FALSE(plat::file_exists(levels));
}

TEST_F(MultiFormatRead, UndecodableFilesFailWithoutLeftovers)
{
    // Junk under the converter's extensions, a CALS name without a CALS
    // header, a MAG file with nothing inside, MrSID (no decoder here).
    for (const char* name : {"bad.sgi", "bad.dpx", "bad.cal", "bad.mag", "bad.tjp", "bad.sid", "bad.hpi", "bad.cam"}) {
        SCOPED_TRACE(name);
        const std::string source = scratch.path(name);
        tvtest::write_bytes(source, std::string("\x00\x01junk", 6) + std::string(700, '\x7f'));
        EXPECT_NE(read(source), TQelRead::kOk);
        EXPECT_FALSE(plat::file_exists(reader.o_file));
    }
    // A large FlashPix file goes to the converter, under its time limit, and
    // then to the FlashPix reader.
    const std::string fpx = scratch.path("big.fpx");
    tvtest::write_bytes(fpx, std::string(1100000, '\x33'));
    EXPECT_NE(read(fpx), TQelRead::kOk);
    EXPECT_FALSE(plat::file_exists(reader.o_file));

    const std::string cal = scratch.path("plain.cal");
    tvtest::write_bytes(cal, "no raster header here\n");
    reader.s_file = cal;
    reader.o_file = tv::temp_path() + ".tif";
    EXPECT_EQ(reader.new_cal_read(), TQelRead::kFailed);
    EXPECT_EQ(reader.s_file, cal);
}

} // namespace
