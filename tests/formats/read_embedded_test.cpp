// Wrapped image streams: each file is built around an image that ImageMagick
// made, read through the reading step, and its pixels compared with
// ImageMagick's decode of the inner image.
#include "engine/formats/qelread.h"
#include "engine/formats/read_embedded.h"
#include "formats_test_util.h"
#include "reader_peers.h"

#include <algorithm>

namespace
{

using tv::TQelRead;
using tvtest::rgba_of;
using tvtest::sh;
using tvtest::sq;

// Byte order is most significant first, so 24 becomes 00 00 00 18 in hex.
std::string be32(unsigned v)
{
    return {char(v >> 24), char(v >> 16 & 0xFF), char(v >> 8 & 0xFF), char(v & 0xFF)};
}

// `reader` is declared after `scratch` because SetUp gives it a pointer into the scratch settings.
// Members are destroyed in reverse order, so the reader goes before the settings it points to.
struct EmbeddedReaders : ::testing::Test {
    tvtest::FormatsScratch scratch;
    TQelRead reader;
    std::vector<std::string> outputs;
    void SetUp() override
    {
        // A skip raised in SetUp keeps the test body from running, so no test meets a reader whose
        // settings pointer was not set here.
        if (!tvtest::have_peers() || !tvtest::have_program("/usr/bin/7z"))
            GTEST_SKIP() << "ImageMagick, ExifTool or 7-Zip missing";
        reader.pSettings = &scratch.settings;
    }
    std::string image(const std::string& name, const std::string& spec)
    {
        const std::string path = scratch.path(name);
        EXPECT_TRUE(sh("/usr/bin/convert " + spec + " " + sq(path)));
        return path;
    }
    std::string bytes_of(const std::string& path) { return plat::read_file_bytes(path).value_or(""); }
    /// Reads the file through the reading step; "" on failure.
    std::string read(const std::string& source)
    {
        const std::string before = bytes_of(source);
        reader.s_file = source;
        reader.o_file = tv::temp_path() + ".tif";
        // The list grows over the whole test: a loop may read several files, and the results of
        // earlier reads still lie in the temporary folder when a later one is checked.
        outputs.push_back(reader.o_file);
        const int result = reader.Read();
        EXPECT_EQ(bytes_of(source), before) << "the source is never changed";
        for (const std::string& f : scratch.temp_entries())
            EXPECT_NE(std::find(outputs.begin(), outputs.end(), scratch.temp() + f), outputs.end())
                << "left behind: " << f;
        // Callers tell failure from success by the empty string, so they assert on it before
        // handing the path to a tool.
        return result == TQelRead::kOk ? reader.o_file : std::string();
    }
    std::string write(const std::string& name, const std::string& bytes)
    {
        tvtest::write_bytes(scratch.path(name), bytes);
        return scratch.path(name);
    }
};

/// An ISO media box.
std::string box(const std::string& type, const std::string& payload)
{
    // The size field counts its own four bytes and the four of the type: a payload of 100 gives
    // 108.
    return be32(unsigned(8 + payload.size())) + type + payload;
}
/// A media-data box whose picture starts 12 bytes after the "mdat".
std::string mdat(const std::string& jpeg)
{
    // The 16 is the size field, the type and eight zero bytes, so a picture of 100 bytes gives a
    // box of 116.
    return be32(unsigned(16 + jpeg.size())) + "mdat" + std::string(8, '\0') + jpeg;
}

TEST_F(EmbeddedReaders, Cr3TakesTheFirstPictureLargerThanOnePixelAndItsDate)
{
    const std::string big = image("big.jpg", "-seed 1 -size 40x30 plasma:red-blue -quality 95");
    const std::string tiny = image("tiny.jpg", "-size 1x1 xc:green");
    // The explicit length 16 is needed because the text holds zero bytes, where a plain C string
    // would end. The 1 x 1 picture comes before the big one, so taking the first picture found
    // would fail the size check below.
    const std::string cr3 = write("a.cr3", box("ftyp", std::string("crx \0\0\0\1crx isom", 16)) +
                                               box("moov", box("mvhd", std::string(100, '\0'))) +
                                               mdat(bytes_of(tiny)) + mdat(bytes_of(big)));
    ASSERT_TRUE(
        sh("/usr/bin/exiftool -q -overwrite_original '-DateTimeOriginal=2021:02:03 04:05:06' " + sq(cr3)));
    const std::string out = read(cr3);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(tvtest::identify_format(out, "%wx%h"), "40x30");
    // A difference of 2 is allowed because JPEG decoding and colour conversion may round
    // differently; the lossless cases in this file demand equality.
    EXPECT_LE(tvtest::max_difference(rgba_of(out), rgba_of(big)), 2);
    EXPECT_EQ(tvtest::run_capture({tvtest::kExiftool, "-s3", "-CreateDate", out}), "2021:02:03 04:05:06\n");
    EXPECT_FALSE(plat::file_exists(out + "_exiftool_tmp"));

    // Only a 1 x 1 picture: no result from the extractor, and the camera
    // reader is next.
    reader.s_file = write("b.cr3", box("ftyp", std::string("crx \0\0\0\1", 8)) + mdat(bytes_of(tiny)));
    reader.o_file = tv::temp_path() + ".tif";
    // The extractor is called directly rather than through Read(), so its own result is seen and
    // not that of a reader tried after it.
    EXPECT_EQ(reader.cr3_read(), TQelRead::kFailed);
    EXPECT_FALSE(plat::file_exists(reader.o_file));
}

TEST_F(EmbeddedReaders, HeaderRepairsAndCutsGiveTheInnerPicture)
{
    const std::string jpg = image("in.jpg", "-seed 5 -size 36x24 plasma:yellow-purple -quality 95");
    const std::string png = image("in.png", "-seed 6 -size 20x14 plasma:white-black -depth 8");
    // This picture is put behind the 20 x 14 one in a.dat; its 7 x 7 size would show up if the
    // wrong signature were chosen.
    const std::string other = image("other.png", "-size 7x7 xc:red");
    const std::string bmp = image("in.bmp", "-seed 7 -size 17x9 plasma:green-blue -type truecolor");

    // A JPEG whose application segment is 248 bytes long (an empty tag
    // block), behind a foreign first 12 bytes.
    std::string exif = std::string("II*\0", 4) + std::string("\x08\0\0\0\0\0\0\0\0\0", 10);
    // The 14 bytes so far are a little-endian TIFF header pointing to offset 8, a directory of
    // zero entries and a zero link. Padding to 240, plus the two length bytes and the six of the
    // Exif identifier, makes the segment length 248.
    exif.resize(240, '\0');
    const std::string body = bytes_of(jpg);
    // The JPEG's two start bytes are dropped. The 12 foreign bytes stand where start marker,
    // segment marker, length and Exif identifier (2 + 2 + 2 + 6) would be, so the reader has to
    // supply all of these.
    const std::string pentax = "PENTAXPENTAX" + exif + body.substr(2);
    ASSERT_EQ(pentax.size(), body.size() - 2 + 12 + 240);

    std::string upi = bytes_of(bmp);
    // Just the two signature bytes "BM" are overwritten; the rest of the bitmap stays valid.
    upi[0] = 'U';
    upi[1] = 'P';

    struct Case {
        const char* name;
        std::string bytes, oracle;
        int tolerance;
    } cases[] = {
        {"a.pen", pentax, jpg, 2},
        {"a.dat", std::string(300, '\x11') + bytes_of(png) + bytes_of(other), png, 0},
        {"a.upi", upi, bmp, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = read(write(c.name, c.bytes));
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(tvtest::identify_format(out, "%wx%h"), tvtest::identify_format(c.oracle, "%wx%h"));
        EXPECT_LE(tvtest::max_difference(rgba_of(out), rgba_of(c.oracle)), c.tolerance);
    }
    // With no picture signature in the data the read has to fail, and the checks inside read()
    // still apply to the source and the temporary folder.
    EXPECT_TRUE(read(write("b.dat", std::string(300, '\x11'))).empty());
}

TEST_F(EmbeddedReaders, CbmIsAnInflatedBitmap)
{
    const std::string bmp = image("in.bmp", "-seed 8 -size 21x13 plasma:red-white -type truecolor");
    const std::string cbm = scratch.path("a.cbm");
    // The layout is three letters, ten zero bytes and the inflated size as a little-endian 32-bit
    // number, so the zlib stream starts at offset 17.
    ASSERT_TRUE(sh(
        "/usr/bin/python3 -c 'import sys,zlib,struct; d=open(sys.argv[1],\"rb\").read(); "
        "open(sys.argv[2],\"wb\").write(b\"CBM\"+bytes(10)+struct.pack(\"<I\",len(d))+zlib.compress(d))' " +
        sq(bmp) + " " + sq(cbm)));
    const std::string out = read(cbm);
    ASSERT_FALSE(out.empty());
    EXPECT_TRUE(rgba_of(out) == rgba_of(bmp)) << "pixels differ";
}

TEST_F(EmbeddedReaders, PictureArchiveIsCutAtTheRightSignature)
{
    // A flat TIFF (no signature inside its data), placed behind stray signatures.
    const std::string tif = image("in.tif", "-size 16x8 xc:#336699 -depth 8 -compress none");
    const std::string inner = bytes_of(tif);
    // A second signature inside the TIFF would be another candidate for the cut and make the
    // expected positions below wrong.
    ASSERT_EQ(inner.find("II*", 1), std::string::npos);
    auto contents = [&](std::size_t stray, std::size_t at) {
        std::string c(at, 'z');
        c.replace(stray, 3, "II*");
        return c + inner;
    };
    // In the first pair the real start, 3000, lies beyond 2000 and the stray at 100 is passed
    // over. In the second both lie below 2000, and the later one, 900, is expected.
    for (auto [stray, at] : {std::pair<std::size_t, std::size_t>{100, 3000}, {100, 900}}) {
        SCOPED_TRACE(at);
        const std::string c = contents(stray, at);
        EXPECT_EQ(tv::tiff_cut_position(c), at);
        const std::string dir = scratch.path("php" + std::to_string(at));
        plat::force_directories(dir);
        tvtest::write_bytes(dir + "/contents", c);
        tvtest::write_bytes(dir + "/other", "II*" + inner);
        const std::string php = scratch.path("a" + std::to_string(at) + ".php");
        // Changing into the folder first lets the entries be stored under their bare names.
        ASSERT_TRUE(
            sh("cd " + sq(dir) + " && /usr/bin/7z a -tzip " + sq(php) + " other contents >/dev/null"));
        const std::string out = read(php);
        ASSERT_FALSE(out.empty());
        EXPECT_TRUE(rgba_of(out) == rgba_of(tif)) << "pixels differ";
    }
    // Signatures from 2000 on: the first of them; none: no cut.
    std::string late(2500, 'z');
    late.replace(10, 3, "II*");
    late.replace(2100, 3, "II*");
    late.replace(2300, 3, "II*");
    EXPECT_EQ(tv::tiff_cut_position(late), 2100u);
    EXPECT_EQ(tv::tiff_cut_position(std::string(50, 'z')), std::string::npos);
}

TEST_F(EmbeddedReaders, StripsOfOneWidthAreStackedUpwards)
{
    // Widths 800, 800, 800, 600: two pictures, the third strip on top.
    const std::string strips = scratch.path("strips.tif");
    ASSERT_TRUE(sh("/usr/bin/convert -size 800x10 xc:red -size 800x20 xc:lime -size 800x30 xc:blue -size "
                   "600x40 xc:yellow " +
                   sq(strips)));
    const std::string out = tv::temp_path() + ".tif";
    ASSERT_TRUE(tv::join_strips(strips, out));
    ASSERT_EQ(tvtest::page_count(out), 2);
    EXPECT_EQ(tvtest::identify_format(out, "%wx%h"), "800x60");
    const std::string oracle = scratch.path("oracle.png");
    // -append stacks from top to bottom, so the strips are listed in reverse order; their heights
    // 30 + 20 + 10 give the 60 checked above.
    ASSERT_TRUE(sh("/usr/bin/convert -size 800x30 xc:blue -size 800x20 xc:lime -size 800x10 xc:red -append " +
                   sq(oracle)));
    EXPECT_TRUE(rgba_of(out, 0) == rgba_of(oracle)) << "pixels differ";
    // ImageMagick counts pages from zero, so [1] is the second picture, begun where the width
    // changes from 800 to 600.
    EXPECT_EQ(tvtest::run_capture({tvtest::kIdentify, "-format", "%wx%h", out + "[1]"}), "600x40");
    EXPECT_TRUE(rgba_of(out, 1) == tvtest::run_capture({tvtest::kConvert, "-size", "600x40", "xc:yellow",
                                                        "-depth", "8", "rgba:-"}))
        << "pixels differ";
}

} // namespace
