// Sources whose pages are levels, layers or frames: every row makes a file
// with a packaged tool, reads it through the reading step and holds each page
// against an oracle (the maker's own pages where the encoding is lossless). A
// row whose maker or reader is missing is skipped.
#include "engine/formats/qelread.h"
#include "engine/formats/read_flash.h"
#include "engine/formats/read_frames.h"
#include "formats_test_util.h"
#include "reader_peers.h"

#include <functional>

namespace {

using tv::TQelRead;
using tvtest::have_program;
using tvtest::sh;
using tvtest::sq;

const std::string kIm = "/usr/bin/convert";

/// ImageMagick's formatted description of one page of a file.
std::string page_format(const std::string& file, int page, const std::string& format)
{
    return tvtest::run_capture({tvtest::kIdentify, "-format", format, file + "[" + std::to_string(page) + "]"});
}

/// One expected page: its size and the file (with a page number) whose pixels
/// it must have.
struct Page {
    std::string size;
    std::string oracle;
    int index = 0;
    std::string channels;  ///< identify's %[channels] of the page, when it matters
};

struct Row {
    const char* name;
    std::vector<std::string> needs;  ///< programs of the maker and of the reader
    std::function<void(tv::TMainSettings&)> settings;
    /// Makes the source (returned) and fills in the pages it must read as.
    std::function<std::string(const std::string& dir, std::vector<Page>& pages)> make;
    int tolerance;  ///< largest byte difference accepted
};

std::string frame_png(const std::string& dir, int k, const std::string& fill)
{
    const std::string png = dir + "/f" + tv::zero_pad(k, 2) + ".png";
    sh(kIm + " -size 16x12 " + fill + " -depth 8 PNG32:" + sq(png));
    return png;
}

const std::vector<Row>& rows()
{
    static const std::vector<Row> r = {
        {"FITS through ImageMagick", {"/usr/bin/convert"}, [](tv::TMainSettings& s) { s.fit_option = 1; },
         [](const std::string& d, std::vector<Page>& pages) {
             sh(kIm + " -seed 2 -size 40x30 plasma: -colorspace gray -depth 8 " + sq(d + "/g.png"));
             sh(kIm + " " + sq(d + "/g.png") + " " + sq(d + "/a.fits"));
             pages = {{"40x30", d + "/g.png"}};
             return d + "/a.fits";
         },
         0},
        {"FITS through the FITS converter", {"/usr/bin/convert"}, [](tv::TMainSettings& s) { s.fit_option = 0; },
         [](const std::string& d, std::vector<Page>& pages) {
             sh(kIm + " -seed 5 -size 33x21 plasma: -colorspace gray -depth 8 " + sq(d + "/g.png"));
             sh(kIm + " " + sq(d + "/g.png") + " " + sq(d + "/a.fit"));
             pages = {{"33x21", d + "/g.png"}};
             return d + "/a.fit";
         },
         0},
        {"Aperio pyramid from level 5 down to 3", {"/usr/bin/vips", "/usr/bin/tiffset"},
         [](tv::TMainSettings& s) { s.svs_level = 5; },
         [](const std::string& d, std::vector<Page>& pages) {
             // Four levels (512, 256, 128 and 64 pixels wide): 5 and 4 do not
             // exist, 3 is the first that can be written.
             sh(kIm + " -seed 4 -size 512x384 plasma:red-blue " + sq(d + "/src.png"));
             const std::string svs = d + "/a.svs";
             sh("/usr/bin/vips tiffsave " + sq(d + "/src.png") + " " + sq(svs) +
                " --tile --tile-width 64 --tile-height 64 --pyramid --compression jpeg --Q 90");
             sh("/usr/bin/tiffset -d 0 -s 270 'Aperio Image Library v10.0.0\n512x384 -> 512x384 - |AppMag = 20' " +
                sq(svs));
             const std::string oracle = d + "/level3.png";
             sh("/usr/bin/vips copy " + sq(svs + "[level=3]") + " " + sq(oracle));
             pages = {{"64x48", oracle}};
             return svs;
         },
         0},
        {"Photoshop layers as pages", {"/usr/bin/convert"}, [](tv::TMainSettings& s) { s.psd_load_layers = true; },
         [](const std::string& d, std::vector<Page>& pages) {
             // ImageMagick writes the first image as the composite and the
             // others as layers at their offsets.
             const std::string psd = d + "/a.psd";
             sh(kIm + " -size 60x40 plasma: \\( -size 60x40 gradient:red-blue \\)"
                      " \\( -size 20x10 xc:lime -repage +5+6 \\) \\( -size 30x15 gradient:yellow-black -repage +10+20 \\)"
                      " \\( -size 12x12 xc:navy -repage +40+3 \\) -depth 8 " + sq(psd));
             pages = {{"60x40", psd, 1}, {"20x10", psd, 2}, {"30x15", psd, 3}, {"12x12", psd, 4}};
             return psd;
         },
         0},
        {"animated PNG of 12 frames", {"/usr/bin/apngasm", "/usr/bin/apngdis"}, nullptr,
         [](const std::string& d, std::vector<Page>& pages) {
             // Twelve frames number from 01: the reader finds the width. Frame
             // 3 is partly transparent and keeps its alpha; the others are
             // opaque and lose it.
             std::vector<std::string> frames;
             for (int k = 1; k <= 12; ++k) {
                 const std::string fill = k == 3 ? "gradient:none-red" : "'xc:rgb(" + std::to_string(k * 20) + ",90,200)'";
                 frames.push_back(frame_png(d, k, fill));
                 pages.push_back({"16x12", frames.back(), 0, k == 3 ? "srgba" : "srgb"});
             }
             const std::string apng = d + "/a.png";
             sh("/usr/bin/apngasm " + sq(apng) + " " + sq(frames[0]) + " 1 10 -z0 >/dev/null");
             return apng;
         },
         0},
        {"animated WebP", {"/usr/bin/img2webp", "/usr/bin/apngasm", "/usr/bin/apngdis"}, nullptr,
         [](const std::string& d, std::vector<Page>& pages) {
             std::string args;
             for (int k = 1; k <= 3; ++k) {
                 // Partly transparent frames that do not blend: each page is
                 // its frame alone, not laid over the one before.
                 const std::string f = frame_png(d, k, "plasma:");
                 pages.push_back({"16x12", f});
                 args += " -d " + std::to_string(k * 40) + " " + sq(f);
             }
             sh("/usr/bin/img2webp -loop 0 -lossless" + args + " -o " + sq(d + "/a.webp") + " >/dev/null 2>&1");
             return d + "/a.webp";
         },
         0},
    };
    return r;
}

struct PagesRead : ::testing::Test {
    tvtest::FormatsScratch scratch;
    TQelRead reader;
    void SetUp() override
    {
        if (!tvtest::have_peers())
            GTEST_SKIP() << "ImageMagick missing";
        reader.pSettings = &scratch.settings;
    }
    int read(const std::string& source)
    {
        reader.s_file = source;
        reader.o_file = tv::temp_path() + ".tif";
        return reader.Read();
    }
    void expect_no_leftovers()
    {
        plat::delete_file(reader.o_file);
        const auto left = scratch.temp_entries();
        EXPECT_TRUE(left.empty()) << ::testing::PrintToString(left);
    }
};

TEST_F(PagesRead, EveryLevelLayerAndFrameGivesTheOraclesPages)
{
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.name);
        if (!std::all_of(row.needs.begin(), row.needs.end(), have_program)) {
            std::printf("  skipped: %s (maker or reader missing)\n", row.name);
            continue;
        }
        scratch.settings.SetDefault();
        scratch.settings.temp_folder = scratch.temp();
        if (row.settings)
            row.settings(scratch.settings);
        const std::string dir = scratch.path(row.name);
        plat::force_directories(dir);
        std::vector<Page> pages;
        const std::string source = row.make(dir, pages);
        ASSERT_TRUE(plat::file_exists(source));
        const std::string before = plat::read_file_bytes(source).value_or("");
        ASSERT_EQ(read(source), TQelRead::kOk);
        ASSERT_EQ(tvtest::page_count(reader.o_file), static_cast<int>(pages.size()));
        for (size_t i = 0; i < pages.size(); ++i) {
            SCOPED_TRACE("page " + std::to_string(i + 1));
            const int page = static_cast<int>(i);
            EXPECT_EQ(page_format(reader.o_file, page, "%wx%h"), pages[i].size);
            if (!pages[i].channels.empty())
                EXPECT_EQ(page_format(reader.o_file, page, "%[channels]"), pages[i].channels);
            EXPECT_LE(tvtest::max_difference(tvtest::rgba_of(reader.o_file, static_cast<int>(i)),
                                             tvtest::rgba_of(pages[i].oracle, pages[i].index)),
                      row.tolerance);
        }
        EXPECT_EQ(plat::read_file_bytes(source).value_or(""), before);
        EXPECT_EQ(reader.s_file, source);
        expect_no_leftovers();
    }
}

TEST_F(PagesRead, StillPngKeepsItsDepthAndGrey)
{
    // Only animations go through the frame splitter, whose frames are 8-bit
    // RGBA: a still grey PNG is read whole, 8 or 16 bits as it is.
    const struct {
        const char* name;
        const char* make;
        const char* depth;
    } cases[] = {
        {"grey.png", "-size 30x20 gradient:black-white -colorspace gray -depth 8 -define png:color-type=0 ", "gray 8"},
        {"grey16.png", "-size 30x20 gradient:black-white -colorspace gray -depth 16 ", "gray 16"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string png = scratch.path(c.name);
        ASSERT_TRUE(sh(kIm + " " + c.make + sq(png)));
        ASSERT_FALSE(tv::png_is_animated(png));
        ASSERT_EQ(read(png), TQelRead::kOk);
        EXPECT_EQ(tvtest::identify_format(reader.o_file, "%[channels] %z"), c.depth);
        EXPECT_EQ(tvtest::max_difference(tvtest::rgba_of(reader.o_file), tvtest::rgba_of(png)), 0);
        expect_no_leftovers();
    }
}

TEST_F(PagesRead, LayersOffReadsThePhotoshopComposite)
{
    const std::string psd = scratch.path("a.psd");
    ASSERT_TRUE(sh(kIm + " -size 30x20 xc:teal \\( -size 30x20 xc:teal \\) \\( -size 8x8 xc:red -repage +2+2 \\)"
                         " -depth 8 " + sq(psd)));
    scratch.settings.psd_load_layers = false;
    ASSERT_EQ(read(psd), TQelRead::kOk);
    EXPECT_EQ(tvtest::page_count(reader.o_file), 1);
    EXPECT_EQ(tvtest::identify_format(reader.o_file, "%wx%h"), "30x20");
    expect_no_leftovers();
}

TEST_F(PagesRead, UnreadableSourcesFailWithoutLeftovers)
{
    // Damaged content under each reader's extensions, with every option that
    // picks another reader.
    scratch.settings.psd_load_layers = true;
    scratch.settings.svs_level = 3;
    for (int fit_option : {0, 1}) {
        scratch.settings.fit_option = fit_option;
        for (const char* name : {"bad.fits", "bad.fts", "bad.cpa", "bad.svs", "bad.scn", "bad.psd", "bad.webp"}) {
            SCOPED_TRACE(name);
            const std::string source = scratch.path(name);
            tvtest::write_bytes(source, std::string("\x00\x01junk", 6) + std::string(500, '\x7f'));
            EXPECT_NE(read(source), TQelRead::kOk);
            EXPECT_FALSE(plat::file_exists(reader.o_file));
            expect_no_leftovers();
        }
    }
    // An animated PNG cut short after its animation control chunk.
    const std::string cut = scratch.path("cut.png");
    tvtest::write_bytes(cut, std::string("\x89PNG\r\n\x1a\n\0\0\0\x08" "acTL\0\0\0\x02\0\0\0\0xxxx", 28));
    ASSERT_TRUE(tv::png_is_animated(cut));
    EXPECT_NE(read(cut), TQelRead::kOk);
    expect_no_leftovers();
}

TEST(FramePages, ZeroPrefixPadsToTheWidthWithAtMostFourZeros)
{
    const struct {
        long long n;
        int w;
        const char* zeros;
    } cases[] = {{1, 1, ""}, {1, 2, "0"}, {7, 4, "000"}, {12, 2, ""}, {12, 1, ""}, {123, 2, ""}, {1, 9, "0000"}};
    for (const auto& c : cases)
        EXPECT_EQ(tv::zero_prefix(c.n, c.w), c.zeros) << c.n << " to " << c.w;
}

TEST(FlashPages, ObjectListGivesTheLastJpegThenPngLineAndOnlyNumbers)
{
    const std::string listing = "Objects in file movie.swf:\n"
                                " [-i] 1 Shape: ID(s) 1\n"
                                " [-j] 1 JPEG: ID(s) 9\n"
                                " [-j] 2 JPEGs: ID(s) 3, 7\r\n"
                                " [-p] 2 PNGs: ID(s) 11, 4 -o /etc/passwd, 12\n"
                                " [-f] 1 Frame: ID(s) 0\n";
    const std::vector<std::pair<std::string, std::string>> want = {{"-j", "3"}, {"-j", "7"}, {"-p", "11"}, {"-p", "12"}};
    EXPECT_EQ(tv::swf_object_items(listing), want);
    EXPECT_TRUE(tv::swf_object_items("no objects\n").empty());
}

} // namespace
