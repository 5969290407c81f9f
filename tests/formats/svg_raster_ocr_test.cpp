// SVG files around the page image and searchable PDFs through Tesseract.
#include "writers_test_util.h"

#include <cstdlib>
#include <regex>

namespace {

using tv::TQelConvert;
using tvtest::run_capture;
using tvtest::sq;

struct SvgRaster : tvtest::WriterFixture {
    void SetUp() override
    {
        tvtest::WriterFixture::SetUp();
        // A skip in the base SetUp only returns from that function, so without this check the
        // set-up would go on here.
        if (IsSkipped())
            return;
        TV_NEED_PROGRAM("/usr/bin/rsvg-convert");
        scratch.settings.svg_raster = true;
        scratch.settings.svg_quality = 90;
    }
    /// The Base64 text of the first data URI of that MIME type, decoded.
    std::string embedded(const std::string& svg, const std::string& mime, int which = 0)
    {
        const std::string text = plat::read_file_bytes(svg).value_or("");
        const std::string mark = "data:" + mime + ";base64,";
        size_t at = 0;
        // which counts from 0: every pass finds one mark and steps past it, so which = 1 stops
        // behind the second. Too few marks give an empty string.
        for (int i = 0; i <= which; ++i) {
            at = text.find(mark, at);
            if (at == std::string::npos)
                return "";
            at += mark.size();
        }
        const std::string b64 = text.substr(at, text.find('"', at) - at);
        const std::string file = scratch.path("embedded.b64");
        tvtest::write_bytes(file, b64);
        return run_capture({"/usr/bin/base64", "-d", file});
    }
    std::string rendered(const std::string& svg)
    {
        const std::string png = scratch.path(plat::extract_file_name(svg) + ".png");
        EXPECT_TRUE(tvtest::shell("/usr/bin/rsvg-convert -b white -o " + sq(png) + " " + sq(svg)));
        return png;
    }
};

TEST_F(SvgRaster, LosslessEmbedsPngquantsPng)
{
    TV_NEED_PROGRAM("/usr/bin/pngquant");
    writer.s_file = make("page.tif", "-size 64x48 gradient:red-blue -depth 8");
    scratch.settings.svg_raster_lossless = true;
    ASSERT_EQ(write_as("svg"), TQelConvert::kOk);
    const std::string svg = plat::read_file_bytes(writer.o_file).value_or("");
    // rfind with position 0 tests only the start of the text, so this is a starts-with check. View
    // box and size are both 64 by 48, one unit per pixel.
    EXPECT_EQ(svg.rfind("<svg xmlns:xlink=\"http://www.w3.org/1999/xlink\"  viewBox=\"0 0 64 48\" width=\"64\" "
                        "height=\"48\" xmlns=\"http://www.w3.org/2000/svg\">\r\n  <image id=\"bitmap\"",
                        0),
              0u)
        << svg.substr(0, 200);
    EXPECT_EQ(svg.substr(svg.size() - 8), "</svg>\r\n");

    // The same PNG the quantiser makes from the page.
    const std::string page_png = make("page.png", sq(writer.s_file) + " -quality 95");
    const std::string expected = scratch.path("expected.png");
    tvtest::shell("/usr/bin/pngquant " + sq(page_png) + " -o " + sq(expected) + " --quality=85 -f");
    ASSERT_TRUE(plat::file_exists(expected));
    const std::string png = scratch.path("embedded.png");
    tvtest::write_bytes(png, embedded(writer.o_file, "image/png"));
    // AE counts differing pixels, so 0 means the same picture even if the PNG bytes differ. The
    // second comparison shows that the SVG draws it unscaled.
    EXPECT_EQ(tvtest::compare_metric("AE", png, expected), 0);
    EXPECT_EQ(tvtest::compare_metric("AE", rendered(writer.o_file), png), 0);
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(SvgRaster, LossyHasAMaskOnlyForAlphaPages)
{
    scratch.settings.svg_raster_lossless = false;
    // In alpha.png columns 0 to 31 are opaque and 32 to 63 fully transparent, so the mask has half
    // the page to hide; opaque.png is written with its alpha off.
    struct Case {
        const char* name;
        const char* args;
        bool mask;
    } cases[] = {{"opaque.png", "-size 64x48 gradient:red-blue -fill white -draw 'circle 32,24 44,24' -blur 0x1.5 -alpha off", false},
                 {"alpha.png", "-size 64x48 gradient:red-blue -alpha set -channel A -fx 'i<32?1:0' +channel", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writer.s_file = make(c.name, c.args);
        ASSERT_EQ(write_as("svg"), TQelConvert::kOk);
        const std::string svg = plat::read_file_bytes(writer.o_file).value_or("");
        // Only the mask element depends on the page: the image's style names #a in both cases, and
        // the PSNR check below shows that the opaque page is drawn all the same.
        EXPECT_EQ(svg.find("<mask") != std::string::npos, c.mask);
        EXPECT_NE(svg.find("<image style=\"mask: url(#a);\"\r\n    xlink:href=\"data:image/jpeg;base64,"),
                  std::string::npos);
        // The page as it would lie on white paper.
        const std::string flat = scratch.path(std::string("flat-") + c.name);
        tvtest::shell("/usr/bin/convert " + sq(writer.s_file) + " -background white -flatten " + sq(flat));
        // JPEG is lossy, so closeness is asked instead of equality: 30 dB is a root mean square
        // error of about 8 levels in 255.
        EXPECT_GE(tvtest::compare_metric("PSNR", rendered(writer.o_file), flat), 30.0);
        plat::delete_file(writer.o_file);
        EXPECT_TRUE(scratch.temp_entries().empty());
    }
}

TEST_F(SvgRaster, OneSvgPerPage)
{
    scratch.settings.svg_raster_lossless = true;
    writer.s_file = three_pages();
    ASSERT_EQ(write_as("svg"), TQelConvert::kOk);
    // Stops the test before the loop could index past the end of TempFiles; page counts from 0 in
    // source order.
    ASSERT_EQ(writer.TempFiles.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(writer.TempFiles[k].page, k);
        EXPECT_NE(plat::read_file_bytes(writer.TempFiles[k].name).value_or("").find("data:image/png;base64,"),
                  std::string::npos);
    }
}

struct Ocr : tvtest::WriterFixture {
    std::string words_tif;
    // One word per page, each different, so a page's text shows its place. With twelve pages,
    // names sorted as text (10 before 2) would give wrong words. The tests below rely on exactly
    // twelve.
    const std::vector<std::string> words = {"APPLE", "BRIDGE", "CANDLE", "DRAGON", "EAGLE",  "FOREST",
                                            "GARDEN", "HAMMER", "ISLAND", "JUNGLE", "KETTLE", "LEMON"};

    void SetUp() override
    {
        tvtest::WriterFixture::SetUp();
        if (IsSkipped())
            return;
        TV_NEED_PROGRAM("/usr/bin/tesseract");
        TV_NEED_PROGRAM("/usr/bin/pdftotext");
        scratch.settings.create_searchable_pdf = true;
        scratch.settings.searchable_pdf_lang = "eng";
        std::string args = "-units PixelsPerInch -density 150";
        // 48 points at 150 dpi make letters on a 100-pixel em, on a baseline 100 pixels down a
        // strip 160 high.
        for (const std::string& w : words)
            args += " \\( -size 600x160 xc:white -font DejaVu-Sans -pointsize 48 -fill black -annotate +40+100 " + w +
                    " \\)";
        words_tif = make("words.tif", args + " -depth 8");
        writer.s_file = words_tif;
    }
    /// Lays the wrapper as a user does, with the set-up script, into the
    /// common data folder of this test.
    void lay_ocr()
    {
        const std::string command = "TERVALON_COMMON_DIR=" + plat::quote_argument(scratch.dir() + "/common") +
                                    " sh " + plat::quote_argument(std::string(TERVALON_SOURCE_DIR) + "/scripts/lay-ocr.sh") +
                                    " " + plat::quote_argument(TERVALON_BIN_DIR) + " >/dev/null";
        // An ASSERT here returns from lay_ocr only, not from the calling test, which then goes on
        // without the engine.
        ASSERT_EQ(std::system(command.c_str()), 0);
        ASSERT_TRUE(plat::file_exists(scratch.dir() + "/common/Tervalon8/tesseract/tesseract.exe"));
    }
    static std::string page_text(const std::string& pdf, int page)
    {
        // Equal first and last page limit the text to that page, counted from 1; the final - sends
        // it to standard output.
        return run_capture({"/usr/bin/pdftotext", "-f", std::to_string(page), "-l", std::to_string(page), pdf, "-"});
    }
};

TEST_F(Ocr, TwelvePagesIntoOneSearchablePdfInOrder)
{
    lay_ocr();
    ASSERT_EQ(write_as("pdf"), TQelConvert::kOk);
    for (int k = 1; k <= 12; ++k) {
        SCOPED_TRACE(k);
        EXPECT_NE(page_text(writer.o_file, k).find(words[k - 1]), std::string::npos) << page_text(writer.o_file, k);
    }
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(Ocr, OptionThreeGivesOnePdfPerPage)
{
    lay_ocr();
    scratch.settings.multipage_option = 3;
    ASSERT_EQ(write_as("pdf"), TQelConvert::kOk);
    ASSERT_EQ(writer.TempFiles.size(), 12u);
    // The step of 11 visits only the first and the last file, k = 0 and 11. Page numbers start
    // again in each PDF, so the word is looked for on page 1.
    for (int k = 0; k < 12; k += 11) {
        EXPECT_EQ(writer.TempFiles[k].page, k);
        EXPECT_NE(page_text(writer.TempFiles[k].name, 1).find(words[k]), std::string::npos);
    }
}

TEST_F(Ocr, WithoutTheOcrEngineOrAPageNothingIsWritten)
{
    // No Tesseract in the common data folder.
    ASSERT_EQ(write_as("pdf"), TQelConvert::kFailed);
    // This half must come before lay_ocr, which would put the engine in place.
    EXPECT_FALSE(plat::file_exists(writer.o_file));
    EXPECT_TRUE(scratch.temp_entries().empty());

    // A source without TIFF pages.
    lay_ocr();
    writer.s_file = scratch.path("broken.tif");
    // The length is given because a plain literal would end at the zero byte, after three
    // characters. The first four bytes are a little-endian TIFF signature, but the next four,
    // brok, are no usable directory offset.
    tvtest::write_bytes(writer.s_file, std::string("II*\0broken", 10));
    EXPECT_EQ(write_as("pdf"), TQelConvert::kFailed);
    EXPECT_FALSE(plat::file_exists(writer.o_file));
    EXPECT_TRUE(scratch.temp_entries().empty());
}

} // namespace
