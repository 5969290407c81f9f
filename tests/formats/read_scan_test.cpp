// Containers around ordinary images, built here from ImageMagick's JPEG,
// BMP and TIFF files: each image inside becomes a page, in file order, with
// the pixels ImageMagick decodes from the image itself.
#include "engine/formats/read_scan.h"
#include "reader_fixture.h"

namespace {

using tv::TQelRead;
using tvtest::max_difference;
using tvtest::rgba_of;
using tvtest::sh;
using tvtest::sq;

const std::string kIm = "/usr/bin/convert";

/// The Webshots head scrambling, undone by the reader: byte k of the first
/// 100 is stored as NOT(byte k XOR byte k + 100 XOR key).
std::string scrambled(const std::string& jpeg, bool kind1)
{
    const unsigned char key = kind1 ? 0xF2 : 0xA4;
    std::string out = jpeg;
    for (size_t k = 0; k < 100; ++k)
        out[k] = static_cast<char>(~(static_cast<unsigned char>(jpeg[k]) ^ static_cast<unsigned char>(jpeg[100 + k]) ^ key));
    return (kind1 ? "WWBB1111" : "WWBB0000") + out;
}

/// The JPEG with a second, small JPEG inside an application segment past its
/// first 200 bytes, as a thumbnail is carried.
std::string with_thumbnail(const std::string& jpeg, const std::string& thumbnail)
{
    const std::string payload = std::string(250, '\0') + thumbnail;
    const size_t length = payload.size() + 2;
    std::string segment = "\xFF\xE2";
    segment += static_cast<char>(length >> 8);
    segment += static_cast<char>(length & 0xFF);
    // After the start marker and the JFIF segment (2 + 18 bytes).
    return jpeg.substr(0, 20) + segment + payload + jpeg.substr(20);
}

struct EmbeddedScan : tvtest::ReaderFixture {
    /// An ImageMagick file of the picture; its path.
    std::string image(const std::string& name, const std::string& make)
    {
        const std::string file = scratch.path(name);
        EXPECT_TRUE(sh(kIm + " " + make + " " + sq(file)));
        return file;
    }
    std::string bytes_of(const std::string& file) { return plat::read_file_bytes(file).value_or(""); }
    /// Writes the container and reads it through the reading step.
    int read(const std::string& name, const std::string& content)
    {
        const std::string source = scratch.path(name);
        tvtest::write_bytes(source, content);
        return ReaderFixture::read(source);
    }
    /// The pages of o_file are the images, in order.
    void expect_pages(const std::vector<std::string>& images, int tolerance)
    {
        ASSERT_EQ(tvtest::page_count(reader.o_file), int(images.size()));
        for (size_t k = 0; k < images.size(); ++k)
            EXPECT_LE(max_difference(rgba_of(reader.o_file, int(k)), rgba_of(images[k])), tolerance) << "page " << k;
    }
};

TEST_F(EmbeddedScan, WebshotsPackageGivesItsPicturesInOrder)
{
    const std::string a = image("a.jpg", "-seed 1 -size 48x32 plasma:red-green -quality 90");
    const std::string b = image("b.jpg", "-seed 2 -size 30x40 plasma:blue-yellow -quality 90");
    const std::string c = image("c.jpg", "-seed 3 -size 40x40 plasma:white-purple -quality 90");
    const std::string thumb = image("t.jpg", "-size 8x8 xc:red -quality 90");
    const std::string nested = scratch.path("nested.jpg");
    tvtest::write_bytes(nested, with_thumbnail(bytes_of(c), bytes_of(thumb)));
    ASSERT_EQ(tvtest::identify_format(nested, "%wx%h"), "40x40");
    // Kind 1, plain, and kind 0 holding a thumbnail, which ends the file.
    const std::string package = std::string("Webshots package\x01\x02\x03", 19) + scrambled(bytes_of(a), true) +
                                "between" + bytes_of(b) + std::string(33, '\x05') +
                                scrambled(bytes_of(nested), false);
    ASSERT_EQ(tv::webshots_images(package).size(), 3u);
    for (const char* name : {"set.wbc", "set.wb1"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(read(name, package), TQelRead::kOk);
        expect_pages({a, b, c}, 3);
        plat::delete_file(reader.o_file);
    }
}

TEST_F(EmbeddedScan, WebshotsPicturesTooNearTheEndAreNoPictures)
{
    // A start whose scrambled head would run past the end ends the scan:
    // the pictures before it stay, and a file of none fails.
    const std::string a = image("a.jpg", "-seed 1 -size 48x32 plasma: -quality 90");
    const std::string whole = "hdr" + bytes_of(a);
    for (size_t tail : {size_t(10), size_t(150), size_t(199)}) {
        SCOPED_TRACE(tail);
        const std::string start = "WWBB1111" + std::string(tail, '\xFF');
        EXPECT_EQ(tv::webshots_images(whole + start).size(), 1u);
        EXPECT_NE(read("near.wbc", "hdr" + start), TQelRead::kOk);
        EXPECT_FALSE(plat::file_exists(reader.o_file));
    }
    // A picture without its end marker is no picture either.
    const std::string jpeg = bytes_of(a);
    EXPECT_TRUE(tv::webshots_images(jpeg.substr(0, jpeg.size() - 2)).empty());
}

TEST_F(EmbeddedScan, BifThumbnailsAreThePagesInFileOrder)
{
    std::string make = "-size 12x10";
    for (int k = 0; k < 120; ++k)
        make += " 'xc:rgb(" + std::to_string(2 * k) + "," + std::to_string(255 - 2 * k) + "," + std::to_string(k) + ")'";
    ASSERT_TRUE(sh(kIm + " " + make + " -quality 95 " + sq(scratch.path("t_%03d.jpg"))));
    std::string bif = std::string("BIF\x89\x01", 5) + std::string(59, '\0');
    std::vector<std::string> thumbs;
    for (int k = 0; k < 120; ++k) {
        const std::string name = scratch.path("t_" + std::string(k < 10 ? "00" : k < 100 ? "0" : "") + std::to_string(k) + ".jpg");
        thumbs.push_back(name);
        bif += bytes_of(name);
    }
    ASSERT_EQ(read("index.bif", bif), TQelRead::kOk);
    ASSERT_EQ(tvtest::page_count(reader.o_file), 120);
    for (int k : {0, 1, 59, 119})
        EXPECT_LE(max_difference(rgba_of(reader.o_file, k), rgba_of(thumbs[k])), 3) << "page " << k;
}

TEST_F(EmbeddedScan, OneImageFilesTakeTheirImage)
{
    const std::string thumb = image("thumb.jpg", "-size 16x12 xc:navy -quality 90");
    const std::string main = image("main.jpg", "-seed 4 -size 64x48 plasma: -quality 90");
    const std::string bmp = scratch.path("pic.bmp");
    ASSERT_TRUE(sh(kIm + " -seed 5 -size 33x21 plasma: -type truecolor BMP3:" + sq(bmp)));
    // A false "BM" with an impossible header inside the data before the
    // bitmap: the next signature is tried.
    const std::string false_bm = "BM" + std::string(12, '\xEE') + std::string(4, '\x7F') + "data";
    const struct {
        const char* name;
        std::string content;
        std::string image;
        int tolerance;
    } found[] = {
        {"second of two.psp", "PSP head" + bytes_of(thumb) + "x" + bytes_of(main), main, 3},
        {"picture.mix", std::string("MIX\x00\x01", 5) + bytes_of(main), main, 3},
        {"studio.psf", "PhotoStudio " + false_bm + bytes_of(bmp), bmp, 0},
    };
    for (const auto& c : found) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(read(c.name, c.content), TQelRead::kOk);
        expect_pages({c.image}, c.tolerance);
        plat::delete_file(reader.o_file);
    }
    // Without the image they look for, the readers fail and write nothing
    // (the reading step then goes on to the image library).
    const struct {
        const char* name;
        std::string content;
        int (TQelRead::*reader)();
    } missing[] = {
        {"only one.psp", "PSP head" + bytes_of(main), &TQelRead::psp_read},
        {"none.mix", "MIX head, no picture", &TQelRead::mix_read},
        {"none.psf", "PhotoStudio " + false_bm, &TQelRead::psf_read},
        {"none.bif", "BIF head, no picture", &TQelRead::bif_read},
        {"none.001", std::string("\x01\x00\x73\x6D\x73\x3A", 6) + "no pictures", &TQelRead::new_001_read},
    };
    for (const auto& c : missing) {
        SCOPED_TRACE(c.name);
        reader.s_file = scratch.path(c.name);
        tvtest::write_bytes(reader.s_file, c.content);
        reader.o_file = tv::temp_path() + ".tif";
        EXPECT_EQ((reader.*c.reader)(), TQelRead::kFailed);
        EXPECT_FALSE(plat::file_exists(reader.o_file));
        EXPECT_TRUE(scratch.temp_entries().empty());
    }
}

TEST_F(EmbeddedScan, FaxDocumentGivesItsTiffPagesInOrder)
{
    // Two TIFFs (the first of two pages, the second big-endian) behind a
    // zero byte each, a LEAD picture between them (no decoder here: left
    // out), the last TIFF running to the end of the file.
    const std::string p1 = image("p1.png", "-size 30x20 xc:red -depth 8");
    const std::string p2 = image("p2.png", "-size 30x20 xc:lime -depth 8");
    const std::string p3 = image("p3.png", "-seed 6 -size 25x35 plasma: -depth 8");
    const std::string first = image("first.tif", sq(p1) + " " + sq(p2) + " -define tiff:endian=lsb -compress lzw");
    const std::string second = image("second.tif", sq(p3) + " -define tiff:endian=msb -compress none");
    const std::string doc = std::string("\x01\x00\x73\x6D\x73\x3A", 6) + "fax header" + '\0' + bytes_of(first) +
                            std::string("\x00\xFF\xFE\x00\x1F", 5) + std::string(40, '\x11') + '\0' + bytes_of(second);
    ASSERT_EQ(read("fax.001", doc), TQelRead::kOk);
    expect_pages({p1, p2, p3}, 0);
}

} // namespace
