// Image pages into PDF, read back with pdfinfo and pdfimages; the canvas
// placement on coordinate-coded bitmaps; page splitting.
#include "helpers_util.h"

#include "imaging/container/ixbitmap.h"
#include "imaging/io/imageio.h"

namespace {

using tvtest::must;
using tvtest::pdfinfo;

/// A little-endian TIFF whose page `page` (from 0) claims a size no file of
/// its length can hold.
std::string impossible_size(std::string t, int page)
{
    const auto u16 = [&](size_t at) { return std::uint32_t(std::uint8_t(t[at])) | std::uint32_t(std::uint8_t(t[at + 1])) << 8; };
    const auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    const auto put32 = [&](size_t at, std::uint32_t v) {  // a SHORT value keeps its high half zero
        for (int i = 0; i < 4; ++i)
            t[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    size_t ifd = u32(4);
    for (int p = 0; p < page; ++p)
        ifd = u32(ifd + 2 + 12 * u16(ifd));
    const std::uint32_t n = u16(ifd);
    for (std::uint32_t e = 0; e < n; ++e) {
        const size_t entry = ifd + 2 + 12 * e;
        if (u16(entry) == 256 || u16(entry) == 257)
            put32(entry + 8, 65000);  // SHORT or LONG, low bytes first
    }
    return t;
}

class Tif2Pdf : public tvtest::OddScratch {
protected:
    void SetUp() override
    {
        OddScratch::SetUp();
        for (const char* p : {"/usr/bin/gm", "/usr/bin/gs", "/usr/bin/pdfinfo", "/usr/bin/qpdf"})
            if (!tvtest::have(p))
                GTEST_SKIP() << p << " is not installed";
    }
    int run(const std::string& src, const std::string& dst, int compression, int paper, int position,
            int orientation, int* pages_out = nullptr)
    {
        int res = 0, pages = -1;
        const int r = tv::tif2pdf(src, dst, compression, paper, 80, 300, false, position, orientation, res, pages);
        if (pages_out)
            *pages_out = pages;
        return r;
    }
};

TEST_F(Tif2Pdf, OwnSizePagesGoThroughTheConverter)
{
    // 1000 x 500 pixels at 100 dpi: 720 x 360 points.
    must({"gm", "convert", "-size", "1000x500", "xc:white", "-fill", "black", "-draw", "rectangle 10,10 200,200",
          "-density", "100", "-units", "PixelsPerInch", at("page.tif")});
    int pages = 0;
    EXPECT_EQ(run(at("page.tif"), at("own.pdf"), 2, 12, 0, 0, &pages), 0);
    EXPECT_EQ(pages, 1);
    EXPECT_EQ(pdfinfo(at("own.pdf"), "size", 1).substr(0, 9), "720 x 360");
    EXPECT_NE(must({"pdfimages", "-list", at("own.pdf")}).find("ccitt"), std::string::npos);
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(Tif2Pdf, APageThatFailsLeavesNoDocument)
{
    // Page 2 names strips past the end of the file.
    must({"gm", "convert", "-size", "64x48", "xc:red", "-size", "64x48", "xc:blue", "-compress", "none",
          at("two.tif")});
    tvtest::write_bytes(at("cut.tif"), impossible_size(tvtest::slurp(at("two.tif")), 1));
    for (int paper : {12, 4}) {
        int pages = -1;
        EXPECT_EQ(run(at("cut.tif"), at("cut.pdf"), 4, paper, 3, 0, &pages), 1) << paper;
        EXPECT_FALSE(plat::file_exists(at("cut.pdf"))) << paper;
        EXPECT_EQ(pages, 0);
    }
    EXPECT_EQ(run(at("missing.tif"), at("none.pdf"), 4, 4, 3, 0), 1);
    EXPECT_FALSE(plat::file_exists(at("none.pdf")));
}

TEST_F(Tif2Pdf, AutomaticCompressionPerPageOnCentredA4Pages)
{
    TV_NEED("/usr/bin/pdfimages");
    // A grey page of four levels, a colour page, a black-and-white page, each
    // made on its own (a drawing option reaches every page made before it).
    must({"gm", "convert", "-size", "300x200", "xc:gray25", "-fill", "gray75", "-draw", "rectangle 0,0 150,100",
          "-fill", "black", "-draw", "rectangle 150,100 300,200", "-fill", "white", "-draw", "rectangle 0,100 50,200",
          "-type", "Grayscale", at("p1.png")});
    must({"gm", "convert", "-size", "300x200", "gradient:red-blue", at("p2.png")});
    // Drawn without anti-aliasing, so that the page holds only black and white.
    must({"gm", "convert", "-size", "200x300", "xc:white", "+antialias", "-fill", "black", "-draw",
          "circle 100,150 100,50", at("p3.png")});
    must({"gm", "convert", at("p1.png"), at("p2.png"), at("p3.png"), "-density", "150", at("three.tif")});
    int pages = 0;
    EXPECT_EQ(run(at("three.tif"), at("three.pdf"), 6, 4, 3, 0, &pages), 0);
    EXPECT_EQ(pages, 3);
    EXPECT_EQ(pdfinfo(at("three.pdf"), "Pages"), "3");
    for (int p = 1; p <= 3; ++p)
        EXPECT_EQ(pdfinfo(at("three.pdf"), "size", p).substr(0, 9), "595 x 842") << p;
    const std::string list = must({"pdfimages", "-list", at("three.pdf")});
    const auto lines = plat::split_lines(list);
    ASSERT_EQ(lines.size(), 5u) << list;
    EXPECT_NE(lines[2].find("ccitt"), std::string::npos) << list;
    EXPECT_NE(lines[3].find("jpeg"), std::string::npos) << list;
    EXPECT_NE(lines[4].find("ccitt"), std::string::npos) << list;
}

TEST_F(Tif2Pdf, OrientationTurnsThePaper)
{
    must({"gm", "convert", "-size", "80x60", "xc:red", at("p.tif")});
    struct Case {
        int paper, orientation;
        const char* size;
    };
    for (const Case& c : {Case{4, 1, "842 x 595"}, Case{4, 0, "595 x 842"}, Case{10, 0, "792 x 1224"},
                          Case{10, 1, "1224 x 792"}}) {
        const std::string out = at("o" + std::to_string(c.paper) + std::to_string(c.orientation) + ".pdf");
        EXPECT_EQ(run(at("p.tif"), out, 4, c.paper, 0, c.orientation), 0);
        EXPECT_EQ(pdfinfo(out, "size", 1).substr(0, std::string(c.size).size()), c.size);
    }
}

/// Pixel (x, y) of a 24-bit bitmap as 0xRRGGBB.
std::uint32_t px(TIXBitmap& b, int x, int y)
{
    const std::uint8_t* row = b.ScanLine(y);
    return (row[3 * x + 2] << 16) | (row[3 * x + 1] << 8) | row[3 * x];
}

TEST(PlaceOnCanvas, NineAnchorsAndTheFill)
{
    struct Case {
        int anchor;
        int x, y;  // where the source's top-left pixel lands on a 10 x 8 canvas
    };
    const Case cases[] = {{1, 0, 0}, {2, 3, 0}, {3, 6, 0}, {4, 0, 3}, {5, 3, 3},
                          {6, 6, 3}, {7, 0, 6}, {8, 3, 6}, {9, 6, 6}};
    for (const auto& c : cases) {
        TIXBitmap b;
        b.Allocate(4, 2, ix24RGB);
        b.Fill(0x0000FF);  // red as a colour value
        b.ScanLine(0)[2] = 7;  // the top-left pixel tells where it went
        EXPECT_EQ(tv::place_on_canvas(b, 0, 0, 10, 8, 72, c.anchor, 0xFF0000), 0);
        ASSERT_EQ(b.Width(), 10);
        ASSERT_EQ(b.Height(), 8);
        EXPECT_EQ(px(b, c.x, c.y), 0x070000u) << c.anchor;
        EXPECT_EQ(px(b, c.x + 3, c.y + 1), 0xFF0000u) << c.anchor;
        EXPECT_EQ(px(b, c.x == 0 ? 9 : 0, c.y == 0 ? 7 : 0), 0x0000FFu) << "blue fill, anchor " << c.anchor;
    }
}

TEST(PlaceOnCanvas, UnitsResolutionAndAlpha)
{
    // A landscape image on an A4 portrait canvas at 10 dpi, centred: white
    // above and below.
    TIXBitmap b;
    b.Allocate(60, 40, ix24RGB);
    b.Fill(0);
    b.AlphaChannel()->Fill(200);
    tv::place_on_canvas(b, 1, 2, 8.27f, 11.69f, 10, 5, 0xFFFFFF);
    EXPECT_EQ(b.Width(), 83);
    EXPECT_EQ(b.Height(), 117);
    EXPECT_EQ(px(b, 41, 0), 0xFFFFFFu);
    EXPECT_EQ(px(b, 41, 116), 0xFFFFFFu);
    EXPECT_EQ(px(b, 41, 58), 0u);
    ASSERT_TRUE(b.HasAlphaChannel());
    EXPECT_EQ(b.AlphaChannel()->ScanLine(0)[41], 0) << "the new area is transparent";
    EXPECT_EQ(b.AlphaChannel()->ScanLine(58)[41], 200);

    // Centimetres with a resolution per centimetre: 2 cm at 10 px/cm.
    TIXBitmap c;
    c.Allocate(5, 5, ix8g);
    c.Fill(0);
    tv::place_on_canvas(c, 2, 1, 2, 1, 10, 1, 0xFFFFFF);
    EXPECT_EQ(c.Width(), 20);
    EXPECT_EQ(c.Height(), 10);
    EXPECT_EQ(c.PixelFormat(), ix8g) << "the canvas takes the source's pixel format";

    // Wider than the canvas and lower: cut at both sides, filled above and below.
    TIXBitmap e;
    e.Allocate(10, 4, ix24RGB);
    e.Fill(0);
    e.ScanLine(0)[3 * 1 + 2] = 9;  // (1, 0) lands at (0, 2)
    tv::place_on_canvas(e, 0, 0, 8, 8, 72, 5, 0xFFFFFF);
    ASSERT_EQ(e.Width(), 8);
    ASSERT_EQ(e.Height(), 8);
    for (int x : {0, 7}) {
        EXPECT_EQ(px(e, x, 1), 0xFFFFFFu) << x;
        EXPECT_EQ(px(e, x, 6), 0xFFFFFFu) << x;
        EXPECT_EQ(px(e, x, 5), 0u) << x;
    }
    EXPECT_EQ(px(e, 0, 2), 0x090000u);

    // A page of the canvas's size stays as it is at any anchor, alpha and all.
    for (int anchor : {1, 5, 9}) {
        TIXBitmap d;
        d.Allocate(10, 8, ix24RGB);
        d.Fill(0x123456);
        d.ScanLine(7)[29] = 9;
        d.AlphaChannel()->Fill(100);
        tv::place_on_canvas(d, 0, 0, 10, 8, 72, anchor, 0xFFFFFF);
        ASSERT_EQ(d.Width(), 10);
        ASSERT_EQ(d.Height(), 8);
        EXPECT_EQ(px(d, 0, 0), 0x563412u) << anchor;
        EXPECT_EQ(px(d, 9, 7), 0x093412u) << anchor;
        EXPECT_EQ(d.AlphaChannel()->ScanLine(7)[9], 100) << anchor;
    }
}

TEST_F(Tif2Pdf, SplitsEveryPageIntoAnLzwTiff)
{
    TV_NEED("/usr/bin/tiffinfo");
    must({"gm", "convert", "-size", "30x20", "xc:red", "-size", "20x30", "xc:blue", "-size", "10x10", "xc:green",
          at("three.tif")});
    const std::string folder = at("pages");
    plat::force_directories(folder);
    EXPECT_EQ(tv::split_tiff_pages(at("three.tif"), folder), 3);
    EXPECT_EQ(plat::list_folder(folder), (std::vector<std::string>{"page_0000000001.tif", "page_0000000002.tif",
                                                                     "page_0000000003.tif"}));
    const std::string info = must({"tiffinfo", folder + "/page_0000000002.tif"});
    EXPECT_NE(info.find("Image Width: 20 Image Length: 30"), std::string::npos) << info;
    EXPECT_NE(info.find("LZW"), std::string::npos) << info;

    must({"gm", "convert", "-size", "8x8", "xc:red", at("one.png")});
    EXPECT_EQ(tv::split_tiff_pages(at("one.png"), at("other")), 1);
}

} // namespace
