// Writers through other outside programs: icons of several sizes, the old
// raster formats, CALS raster and PCL, each read back by the packaged tools.
#include "writers_test_util.h"

namespace {

using tv::TQelConvert;
using tvtest::identify_format;
using tvtest::sq;

// Gives each test the same source page, whose 200 x 100 size and 300 pixels per inch are the
// values the tests later look for in the written files.
struct OutsideWriters : tvtest::WriterFixture {
    void SetUp() override
    {
        tvtest::WriterFixture::SetUp();
        // A skip raised in the base SetUp only returns from that function, so without this check
        // the page would still be made after the test was already skipped.
        if (IsSkipped())
            return;
        writer.s_file = make("page.tif", "-units PixelsPerInch -density 300 -size 200x100 xc:white -fill black "
                                         "-draw 'rectangle 20,20 80,80' -type TrueColor -depth 8");
    }
    // A file that cannot be read gives an empty string and one shorter than n comes back whole, so
    // a failed write shows up as a mismatch in the caller.
    static std::string head(const std::string& path, size_t n)
    {
        return plat::read_file_bytes(path).value_or("").substr(0, n);
    }
};

TEST_F(OutsideWriters, IconsCarryTheChosenSizes)
{
    scratch.settings.ico_create_multi_size = true;
    struct Case {
        bool b32, b16;
        const char* sizes;
    } cases[] = {{true, true, "32 16 "}, {true, false, "32 "}, {false, false, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sizes);
        auto& s = scratch.settings;
        // The settings outlive a round, so every size flag is set again here and only the two from
        // the case can be on.
        s.ico_256p = s.ico_128p = s.ico_64p = s.ico_48p = s.ico_24p = false;
        s.ico_32p = c.b32;
        s.ico_16p = c.b16;
        ASSERT_EQ(write_as("ico"), TQelConvert::kOk);
        // The format is printed once per image in the icon, each width followed by a space, so 32
        // and 16 give "32 16 " and the order is compared too.
        const std::string sizes = tvtest::run_capture({tvtest::kIdentify, "-format", "%w ", writer.o_file});
        if (*c.sizes)
            EXPECT_EQ(sizes, c.sizes);
        else
            // Nothing chosen: ImageMagick's own list of sizes, the largest first.
            EXPECT_EQ(sizes.substr(0, 4), "256 ") << sizes;
    }
}

TEST_F(OutsideWriters, OldRasterFormatsReadBackByImageMagick)
{
    for (const std::string ext : {"cin", "dcx", "mtv", "sgi", "dds", "fits", "xbm", "xpm"}) {
        SCOPED_TRACE(ext);
        ASSERT_EQ(write_as(ext), TQelConvert::kOk);
        EXPECT_EQ(identify_format(writer.o_file, "%w x %h"), "200 x 100");
        // Removed in each round, so that the check after the loop finds only what the writer
        // itself left behind.
        plat::delete_file(writer.o_file);
    }
    EXPECT_TRUE(scratch.temp_entries().empty());
}

TEST_F(OutsideWriters, FormatsWithoutAWriterFailAndLeaveNothing)
{
    for (const std::string ext : {"rla", "rad", "pic", "dis", "hru", "db", "prc", "qrt", "wrl", "iff", "wpg"}) {
        SCOPED_TRACE(ext);
        EXPECT_EQ(write_as(ext), TQelConvert::kFailed);
        EXPECT_FALSE(plat::file_exists(writer.o_file)) << "no empty file";
    }
    scratch.settings.gbr_type = 1;
    EXPECT_EQ(write_as("gbr"), TQelConvert::kFailed);
    EXPECT_TRUE(plat::file_exists(writer.s_file)) << "the brush writer never deletes its source";
    EXPECT_TRUE(scratch.temp_entries().empty());
}

TEST_F(OutsideWriters, CalsRasterIsOneBitAtThePagesResolution)
{
    for (const std::string ext : {"cal", "cg4"}) {
        SCOPED_TRACE(ext);
        ASSERT_EQ(write_as(ext), TQelConvert::kOk);
        EXPECT_NE(head(writer.o_file, 200).find("srcdocid"), std::string::npos);
        // The page's density of 300 appears padded to four digits, hence 0300.
        EXPECT_NE(head(writer.o_file, 2048).find("rdensty: 0300"), std::string::npos);
        // The CALS: prefix names the decoder, so the extension plays no part; %z adds the bit
        // depth, the final 1.
        EXPECT_EQ(identify_format("CALS:" + writer.o_file, "%w x %h %z"), "200 x 100 1");
        plat::delete_file(writer.o_file);
    }
    EXPECT_TRUE(scratch.temp_entries().empty());
}

TEST_F(OutsideWriters, PclHeadersAndLaserJetOffsets)
{
    TV_NEED_PROGRAM("/usr/bin/gs");
    scratch.settings.pcl_paper = 4;  // A4 portrait
    scratch.settings.pcl_pos = 3;
    scratch.settings.pcl3_x = 0;
    scratch.settings.pcl3_y = 0;
    scratch.settings.pcl4_x = 10;
    scratch.settings.pcl4_y = 20;
    // The escape and the E are separate literals because E is a hex digit and would otherwise be
    // read as part of \x1B. The two offset pairs differ, which shows the one used: device 2 takes
    // pcl4 (10, 20), device 3 takes pcl3 (0, 0).
    struct Case {
        int device;
        std::string header;
        std::string offset;  ///< empty: no offset command expected
    } cases[] = {{0, "\x1B%-12345X@PJL SET RENDERMODE=COLOR", ""},
                 {1, "\x1B%-12345X@PJL SET RENDERMODE=GRAYSCALE", ""},
                 {2, "\x1B" "E\x1B&l", "\x1B&l10u20Z"},
                 {3, "\x1B" "E\x1B&l", "\x1B&l0u0Z"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        scratch.settings.pcl_mono = c.device;
        ASSERT_EQ(write_as("pcl"), TQelConvert::kOk);
        const std::string start = head(writer.o_file, 1000);
        EXPECT_EQ(start.substr(0, c.header.size()), c.header);
        if (!c.offset.empty()) {
            EXPECT_NE(start.find(c.offset), std::string::npos);
            // The chosen offset must stand instead of this one; a start holding both would pass
            // the check above.
            EXPECT_EQ(start.find("-180u36Z"), std::string::npos);
        }
        plat::delete_file(writer.o_file);
    }
    EXPECT_TRUE(scratch.temp_entries().empty());
}

} // namespace
