// DjVu documents into PDF and the whole-file raster conversions through the
// image converter, compared with what DjVuLibre, DCMTK and ImageMagick read.
#include "tools_util.h"

#include "../raw/raw_files.h"
#include "engine/core/declare.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixlibrary.h"
#include "imaging/io/imageio.h"

#include <cstdio>

namespace {

using tv::TQelDirect;
using tvtest::must;

// Fixture for conversions judged by their pixels. A test writes its source under at(), converts it
// with direct() into s.path(), and holds the output against an oracle picture. That oracle is
// decoded separately from the same source wherever making the source could already lose something,
// so only the conversion's own loss counts.
class RasterRoutes : public tvtest::DirectFixture {
protected:
    void SetUp() override
    {
        // The base is set up before anything can skip, because GoogleTest still runs TearDown
        // after a skipped SetUp.
        DirectFixture::SetUp();
        // GTEST_SKIP returns from SetUp at the first missing program, and the test body is then
        // not run.
        for (const char* p : {"/usr/bin/convert", "/usr/bin/compare", "/usr/bin/identify"})
            if (!tvtest::have(p))
                GTEST_SKIP() << p << " is not installed";
    }
    /// Share of pixels that differ by more than the fuzz.
    double differing(const std::string& a, const std::string& b, const char* fuzz = "10%")
    {
        // ImageMagick's compare prints its count on stderr and exits with 1 when pictures differ,
        // so the shell merges the streams and ends with true. The second "sh" fills $0; paths and
        // fuzz arrive as $1 to $3 and need no quoting for blanks.
        const std::string out = must({"/bin/sh", "-c", "compare -metric AE -fuzz \"$3\" \"$1\" \"$2\" null: 2>&1; true",
                                      "sh", a, b, fuzz});
        int w = 0, h = 0;
        // The [0] keeps identify to the first frame, as the sizes of several frames would run
        // together in one string.
        std::sscanf(must({"identify", "-format", "%w %h", a + "[0]"}).c_str(), "%d %d", &w, &h);
        // A size that could not be read counts as wholly different, which also avoids a division
        // by zero. Otherwise 600 differing pixels of a 300 x 200 picture give 600 / 60000 = 0.01.
        return w * h > 0 ? std::atof(out.c_str()) / (w * h) : 1;
    }
    int width(const std::string& image)
    {
        return std::atoi(must({"identify", "-format", "%w", image}).c_str());
    }
};

TEST_F(RasterRoutes, DjvuPagesBecomePdfPagesOfTheSamePixels)
{
    // c44 and cjb2 encode one page each, djvm bundles them, and ddjvu and gs render the two sides
    // of the comparison.
    for (const char* p : {"/usr/bin/c44", "/usr/bin/cjb2", "/usr/bin/djvm", "/usr/bin/ddjvu", "/usr/bin/gs"})
        TV_NEED(p);
    // One page goes through each DjVu coder: this truecolor one through c44, the bilevel one below
    // through cjb2.
    must({"convert", "-size", "300x200", "xc:white", "-fill", "navy", "-draw", "rectangle 50,50 250,150",
          "-type", "truecolor", s.path("p1.ppm")});
    must({"convert", "-size", "300x200", "xc:white", "-fill", "black", "-draw", "circle 150,100 150,20",
          "-monochrome", s.path("p2.pbm")});
    // At 100 dpi the 300 x 200 pixels make a page of 3 x 2 inches. Rendering the PDF with -r100
    // below therefore gives 300 x 200 pixels again, one for one.
    must({"c44", "-dpi", "100", s.path("p1.ppm"), s.path("p1.djvu")});
    must({"cjb2", "-dpi", "100", s.path("p2.pbm"), s.path("p2.djvu")});
    must({"djvm", "-c", at("two.djvu"), s.path("p1.djvu"), s.path("p2.djvu")});

    const std::string pdf = s.path("two.pdf");
    ASSERT_EQ(direct(at("two.djvu"), pdf), TQelDirect::kOk);
    EXPECT_EQ(tvtest::pdfinfo(pdf, "Pages"), "2");
    for (int page = 1; page <= 2; ++page) {
        SCOPED_TRACE(page);
        const std::string n = std::to_string(page);
        must({"ddjvu", "-format=ppm", "-page=" + n, at("two.djvu"), s.path("d" + n + ".ppm")});
        must({"gs", "-q", "-dBATCH", "-dNOPAUSE", "-sDEVICE=ppmraw", "-r100", "-dFirstPage=" + n,
              "-dLastPage=" + n, "-sOutputFile=" + s.path("g" + n + ".ppm"), pdf});
        // One per cent of 60000 pixels lets up to 600 differ by more than the 10% fuzz, which
        // leaves room for edges and recompression.
        EXPECT_LE(differing(s.path("d" + n + ".ppm"), s.path("g" + n + ".ppm")), 0.01);
    }

    // A damaged document fails and leaves nothing.
    ASSERT_TRUE(plat::write_file_bytes(at("bad.djvu"), "AT&TFORM\x00\x00\x00\x10" "DJVU"));
    EXPECT_EQ(direct(at("bad.djvu"), s.path("bad.pdf")), TQelDirect::kFailed);
    EXPECT_FALSE(plat::file_exists(s.path("bad.pdf")));
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(RasterRoutes, SvgRendersAtTheVectorZoom)
{
    ASSERT_TRUE(plat::write_file_bytes(at("box.svg"), "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"72pt\" "
                                                      "height=\"36pt\" viewBox=\"0 0 72 36\"><rect x=\"8\" y=\"8\" "
                                                      "width=\"50\" height=\"20\" fill=\"red\"/></svg>\n"));
    settings.vector_zoom = 100;
    ASSERT_EQ(direct(at("box.svg"), s.path("z100.png")), TQelDirect::kOk);
    settings.vector_zoom = 25;
    ASSERT_EQ(direct(at("box.svg"), s.path("z25.png")), TQelDirect::kOk);
    // The zooms stand at 100 / 25 = 4, so the widths must too, give or take one pixel of rounding.
    const int big = width(s.path("z100.png")), small = width(s.path("z25.png"));
    // Without this floor, widths of 1 and 0 would also pass the ratio check below.
    EXPECT_GT(small, 10);
    EXPECT_NEAR(big, 4 * small, 1) << big << " " << small;
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(RasterRoutes, DicomAndFitsKeepTheirPixels)
{
    TV_NEED("/usr/bin/img2dcm");
    TV_NEED("/usr/bin/dcmj2pnm");
    must({"convert", "-size", "64x48", "gradient:black-white", "-depth", "8", "-quality", "100",
          s.path("g.jpg")});
    must({"img2dcm", s.path("g.jpg"), at("scan.dcm")});
    // The oracle is read from the DICOM file and not taken from the gradient, so the JPEG loss
    // that came before the conversion does not count.
    must({"dcmj2pnm", "+on", at("scan.dcm"), s.path("oracle.png")});

    ASSERT_EQ(direct(at("scan.dcm"), s.path("scan.fits")), TQelDirect::kOk);
    // The FITS file just written becomes the source of the second conversion, so the TIFF check
    // covers reading FITS as well as writing it.
    ASSERT_TRUE(plat::copy_file(s.path("scan.fits"), at("scan.fits")));
    ASSERT_EQ(direct(at("scan.fits"), s.path("scan.tif")), TQelDirect::kOk);
    // With a fuzz of 0 a single pixel one grey level off fails the test.
    EXPECT_EQ(differing(s.path("oracle.png"), s.path("scan.fits"), "0"), 0);
    EXPECT_EQ(differing(s.path("oracle.png"), s.path("scan.tif"), "0"), 0);

    // A damaged scan fails cleanly.
    ASSERT_TRUE(plat::write_file_bytes(at("bad.dcm"), std::string(128, '\0') + "DICM junk"));
    // The 128-byte preamble and the DICM mark are in place, so it is the data behind them that has
    // to be refused.
    EXPECT_EQ(direct(at("bad.dcm"), s.path("bad.fits")), TQelDirect::kFailed);
    EXPECT_FALSE(plat::file_exists(s.path("bad.fits")));
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(RasterRoutes, HighDynamicRangeImagesBecomePngAndTiff)
{
    const std::string fmt = must({"convert", "-list", "format"});
    // The blanks on both sides keep a word such as OpenEXR in a description from matching.
    if (fmt.find(" EXR ") == std::string::npos)
        GTEST_SKIP() << "ImageMagick reads no EXR here";
    for (const char* src : {"scene.exr", "scene.hdr"}) {
        SCOPED_TRACE(src);
        must({"convert", "-size", "60x40", "gradient:red-blue", at(src)});
        // The oracle is read back from the HDR file, so what that format rounds away is not
        // charged to the conversion.
        must({"convert", at(src), s.path("oracle.png")});
        for (const char* dst : {"out.png", "out.tif"}) {
            SCOPED_TRACE(dst);
            const std::string out = s.path(dst);
            // Both sources use the same output names. A file left by scene.exr could otherwise be
            // taken for the result of scene.hdr.
            plat::delete_file(out);
            ASSERT_EQ(direct(at(src), out), TQelDirect::kOk);
            EXPECT_LE(differing(s.path("oracle.png"), out, "1%"), 0.01);
        }
    }
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(RasterRoutes, Cr3GivesTheJpegOfItsSecondMediaBlock)
{
    TV_NEED("/usr/bin/cjpeg");
    // It has to be a named object: a temporary would be destroyed at the semicolon, before any
    // conversion runs.
    const TIXLibraryScope library;  // the engine's main starts it
    must({"convert", "-size", "96x64", "gradient:orange-teal", "-type", "truecolor", s.path("p.ppm")});
    // cjpeg writes the JPEG to standard output, so the returned string is the binary file itself.
    const std::string preview = must({"cjpeg", "-quality", "98", s.path("p.ppm")});
    ASSERT_TRUE(plat::write_file_bytes(s.path("preview.jpg"), preview));
    // A box header, a first media block of no JPEG, a second with one.
    std::string cr3 = std::string("\x01\x01\x01\x18" "ftypcrx ") + std::string(12, '\0');
    // Only the low length bytes are true: 0x18 is the 24 bytes of the first box and 0x40 the 64
    // bytes of this one. With 01 in the upper bytes the lengths point far beyond the data, so the
    // second block cannot be reached by following them.
    cr3 += std::string("\x01\x01\x01\x40" "mdat") + std::string(8, '\0') + std::string(48, '\x55');
    cr3 += std::string("\x01\x01\x01\x01" "mdat") + std::string(8, '\0') + preview;
    ASSERT_TRUE(plat::write_file_bytes(at("photo.cr3"), cr3));

    settings.jpg_quality = 95;
    settings.jpg_progressive = true;
    settings.jpg_color_space = 0;
    const std::string out = s.path("photo.jpg");
    ASSERT_EQ(direct(at("photo.cr3"), out), TQelDirect::kOk);
    // cjpeg ran without -progressive, so the JPEG interlace, ImageMagick's word for progressive,
    // shows that the preview was encoded anew with these settings and not copied out.
    EXPECT_EQ(must({"identify", "-format", "%[jpeg:sampling-factor] %[interlace]", out}), "1x1,1x1,1x1 JPEG");
    // The preview is the oracle here. 40 dB means a root mean square error of 1% of the range,
    // about 2.5 of 255 levels.
    const std::string psnr = must({"/bin/sh", "-c", "compare -metric PSNR \"$1\" \"$2\" null: 2>&1; true", "sh",
                                   s.path("preview.jpg"), out});
    EXPECT_TRUE(psnr == "inf" || std::atof(psnr.c_str()) >= 40) << psnr;

    // Same source, other colour setting: 4 must give a grey JPEG, where 0 above kept the colours.
    settings.jpg_color_space = 4;
    ASSERT_EQ(direct(at("photo.cr3"), s.path("grey.jpg")), TQelDirect::kOk);
    EXPECT_EQ(must({"identify", "-format", "%[colorspace]", s.path("grey.jpg")}), "Gray");

    // No decodable block: failure and nothing written.
    ASSERT_TRUE(plat::write_file_bytes(at("bad.cr3"), std::string("\x01\x01\x01\x40" "mdat") + std::string(64, 'x')));
    EXPECT_EQ(direct(at("bad.cr3"), s.path("bad.jpg")), TQelDirect::kFailed);
    EXPECT_FALSE(plat::file_exists(s.path("bad.jpg")));
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(RasterRoutes, FaxDocumentsGiveOnePagePerPicture)
{
    TV_NEED("/usr/bin/tiffinfo");
    const TIXLibraryScope library;
    // The two pictures differ in size, depth and compression, so swapped pages or one page written
    // twice would show.
    must({"convert", "-size", "40x30", "xc:white", "-fill", "black", "-draw", "rectangle 5,5 20,20", "-monochrome",
          "-compress", "Group4", s.path("a.tif")});
    must({"convert", "-size", "50x20", "gradient:white-black", "-type", "grayscale", "-depth", "8", "-compress",
          "LZW", s.path("b.tif")});
    // The head is 1 + 1 + 4 + 26 = 32 bytes, and a zero byte follows before each TIFF. Zero bytes
    // are added as counted strings because a plain literal ends at the first one.
    const std::string head = std::string("\x01", 1) + std::string(1, '\0') + "sms:" + std::string(26, 'h');
    const std::string a = tvtest::slurp(s.path("a.tif")), b = tvtest::slurp(s.path("b.tif"));
    ASSERT_TRUE(plat::write_file_bytes(at("fax.001"), head + std::string(1, '\0') + a + std::string(1, '\0') + b));

    const std::string out = s.path("fax.tif");
    ASSERT_EQ(direct(at("fax.001"), out), TQelDirect::kOk);
    // identify prints one index per page, so this proves exactly two pages; trim takes off the
    // last line break.
    EXPECT_EQ(plat::trim(must({"identify", "-format", "%p\n", out})), "0\n1");
    EXPECT_EQ(differing(s.path("a.tif"), out + "[0]", "0"), 0);
    EXPECT_EQ(differing(s.path("b.tif"), out + "[1]", "0"), 0);

    // A LEAD picture that cannot be decoded fails the document instead of
    // leaving it a page short.
    const std::string lead = std::string(1, '\0') + "\xFF\xFE" + std::string(1, '\0') + "\x1F" + std::string(40, 'L');
    // The first picture is good, so a one-page result would be possible and the failure must come
    // from the second.
    ASSERT_TRUE(plat::write_file_bytes(at("lead.001"), head + std::string(1, '\0') + a + lead));
    EXPECT_EQ(direct(at("lead.001"), s.path("lead.tif")), TQelDirect::kFailed);
    EXPECT_FALSE(plat::file_exists(s.path("lead.tif")));
    // No picture at all.
    ASSERT_TRUE(plat::write_file_bytes(at("empty.001"), head + std::string(40, 'x')));
    EXPECT_EQ(direct(at("empty.001"), s.path("empty.tif")), TQelDirect::kFailed);
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(RasterRoutes, CameraRawBecomesFitsThroughTheOwnReader)
{
    const TIXLibraryScope library;
    const rawtest::Bytes raw = rawtest::leaf_file(64, 48, rawtest::ramp(60000));
    ASSERT_TRUE(plat::write_file_bytes(at("leaf.mos"), std::string(raw.begin(), raw.end())));
    // The reader's own decode is the oracle.
    TIXBitmap bmp;
    // io decodes into bmp, so bmp is declared first and then checked for being empty.
    auto io = TImageIO::CreateFromBitmap(&bmp);
    io->LoadFromFileAuto(at("leaf.mos"));
    ASSERT_FALSE(bmp.IsEmpty());
    // The oracle is written with 8 bits per channel, so any other decoded format is converted
    // first.
    if (bmp.PixelFormat() != ix24RGB)
        bmp.SetPixelFormat(ix24RGB);
    // write_ppm gives a value that tests false on success, hence ASSERT_FALSE.
    ASSERT_FALSE(tv::write_ppm(bmp, s.path("oracle.ppm"), 1));

    ASSERT_EQ(direct(at("leaf.mos"), s.path("leaf.fits")), TQelDirect::kOk);
    // The FITS holds the red, green and blue planes one after the other.
    const std::string fits = s.path("leaf.fits");
    // The planes are read as three grey pictures and joined in the order red, green, blue. Setting
    // the colour space first makes them count as sRGB channels.
    must({"convert", fits + "[0]", fits + "[1]", fits + "[2]", "-set", "colorspace", "sRGB", "-combine", "-depth",
          "8", s.path("planes.png")});
    // For 64 x 48 = 3072 pixels this limit allows three that differ by more than 1%.
    EXPECT_LE(differing(s.path("oracle.ppm"), s.path("planes.png"), "1%"), 0.001);

    // A file no reader takes: nothing.
    ASSERT_TRUE(plat::write_file_bytes(at("junk.nef"), "not a camera file"));
    // The camera extension alone must not be enough to produce a file.
    EXPECT_EQ(direct(at("junk.nef"), s.path("junk.fits")), TQelDirect::kFailed);
    EXPECT_FALSE(plat::file_exists(s.path("junk.fits")));
    EXPECT_TRUE(leftovers().empty());
}

} // namespace
