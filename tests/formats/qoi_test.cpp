// QOI: the own codec against Debian's reference converter (qoiconv) on real
// PNGs, the codec's own decisions on hand-made files, and Dravik8 reading and
// writing QOI.
#include "../engine2/run_util.h"
#include "peer_tools.h"

#include "engine/formats/qelread.h"
#include "imaging/codecs/qoiimage.h"
#include "imaging/container/ixbitmap.h"

#include <cstring>
#include <functional>

namespace {

using namespace std::string_literals;
using tvtest::have_program;
using tvtest::sh;

std::string sq(const std::string& s) { return plat::shell_quote(s); }

/// Equal pixel dumps, or where they first differ.
::testing::AssertionResult same_pixels(const std::string& got, const std::string& want)
{
    if (got.size() != want.size())
        return ::testing::AssertionFailure() << got.size() << " bytes, expected " << want.size();
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i] != want[i])
            return ::testing::AssertionFailure() << "byte " << i << " is " << int(static_cast<unsigned char>(got[i]))
                                                 << ", expected " << int(static_cast<unsigned char>(want[i]));
    return ::testing::AssertionSuccess();
}

/// Pixels of the first page as 8-bit RGBA bytes, as ImageMagick decodes them.
std::string rgba_of(const std::string& file)
{
    return tvtest::run_capture({tvtest::kConvert, file + "[0]", "-depth", "8", "rgba:-"});
}

const std::string kQoiconv = "/usr/bin/qoiconv";
const std::string kOurs = std::string(TERVALON_BIN_DIR) + "/utl/qoiconv.exe";

std::vector<std::uint8_t> bytes_of(const std::string& path)
{
    const std::string s = plat::read_file_bytes(path).value_or("");
    return {s.begin(), s.end()};
}

/// The decoded pixels as 8-bit RGBA bytes, rows top to bottom.
std::string rgba_bytes(const TQoiImageRec& img)
{
    std::string out;
    for (std::uint32_t p : img.Pixels) {
        out += char(p >> 16 & 0xFF);
        out += char(p >> 8 & 0xFF);
        out += char(p & 0xFF);
        out += char(p >> 24);
    }
    return out;
}

TQoiImageRec decode_file(const std::string& path)
{
    const auto b = bytes_of(path);
    return QoiDecode(b.data(), b.size());
}

struct Png {
    const char* name;
    const char* make;  ///< ImageMagick arguments before the output name
    bool opaque;       ///< every alpha 255 (the reference then writes 4 channels, we 3)
};

const Png kPngs[] = {
    {"rgb", "-seed 3 -size 61x47 plasma:red-blue -depth 8 -define png:color-type=2", true},
    {"rgba", "-size 61x47 gradient:red-blue \\( -size 61x47 gradient:white-black \\) -alpha off -compose copy_opacity "
             "-composite -depth 8 -define png:color-type=6",
     false},
    // Long runs of one colour, a stripe, and runs again: run and index chunks.
    {"runs", "-size 200x30 xc:teal -fill orange -draw 'rectangle 50,0 52,29' -draw 'point 150,10' -depth 8 "
             "-define png:color-type=6",
     true},
    // Every alpha value from 0 to 255 along the rows, colours changing too.
    {"alphas", "-size 256x8 gradient:yellow-navy -rotate 90 \\( -size 8x256 gradient:black-white -rotate 90 \\) "
               "-alpha off -compose copy_opacity -composite -depth 8 -define png:color-type=6",
     false},
};

TEST(Qoi, AgreesWithTheReferenceConverter)
{
    if (!have_program(kQoiconv) || !tvtest::have_peers())
        GTEST_SKIP() << "qoiconv or ImageMagick missing";
    tvtest::Scratch s;
    for (const Png& p : kPngs) {
        SCOPED_TRACE(p.name);
        const std::string png = s.path(std::string(p.name) + ".png");
        const std::string ref = s.path(std::string(p.name) + ".ref.qoi");
        const std::string ours = s.path(std::string(p.name) + ".our.qoi");
        const std::string back = s.path(std::string(p.name) + ".back.png");
        ASSERT_TRUE(sh("/usr/bin/convert " + std::string(p.make) + " PNG32:" + sq(png)));
        ASSERT_TRUE(sh(kQoiconv + " " + sq(png) + " " + sq(ref) + " >/dev/null"));
        const std::string want = rgba_of(png);

        // The reference's file decodes to the PNG's pixels.
        const TQoiImageRec img = decode_file(ref);
        EXPECT_TRUE(same_pixels(rgba_bytes(img), want));
        EXPECT_EQ(img.HasTransparency, !p.opaque);

        // Our file is the reference's byte for byte, but for the channel byte
        // of an image whose alpha is all 255.
        ASSERT_TRUE(sh(sq(kOurs) + " " + sq(png) + " " + sq(ours)));
        auto r = bytes_of(ref), o = bytes_of(ours);
        ASSERT_EQ(o.size(), r.size());
        EXPECT_EQ(o[12], p.opaque ? 3 : 4);
        r[12] = o[12];
        EXPECT_TRUE(o == r);

        // And the reference reads ours back to the PNG's pixels.
        ASSERT_TRUE(sh(kQoiconv + " " + sq(ours) + " " + sq(back) + " >/dev/null"));
        EXPECT_TRUE(same_pixels(rgba_of(back), want));
    }
}

std::vector<std::uint8_t> header(std::uint32_t w, std::uint32_t h, std::uint8_t channels, std::uint8_t space = 0)
{
    std::vector<std::uint8_t> b = {'q', 'o', 'i', 'f'};
    for (std::uint32_t v : {w, h})
        for (int k = 3; k >= 0; --k)
            b.push_back(std::uint8_t(v >> (8 * k)));
    b.push_back(channels);
    b.push_back(space);
    return b;
}

std::vector<std::uint8_t> with_end(std::vector<std::uint8_t> b, std::initializer_list<std::uint8_t> chunks)
{
    b.insert(b.end(), chunks);
    for (std::uint8_t e : {0, 0, 0, 0, 0, 0, 0, 1})
        b.push_back(e);
    return b;
}

TEST(Qoi, KnownAnswers)
{
    // One RGB chunk: red, opaque.
    const auto red = with_end(header(1, 1, 3), {0xFE, 255, 0, 0});
    TQoiImageRec img = QoiDecode(red.data(), red.size());
    ASSERT_EQ(img.Width, 1);
    EXPECT_EQ(img.Pixels.at(0), 0xFFFF0000u);
    EXPECT_FALSE(img.HasTransparency);

    // Four channels in the header, no alpha in the chunks: not transparent.
    const auto four = with_end(header(2, 1, 4), {0xFE, 1, 2, 3, 0xC0});
    img = QoiDecode(four.data(), four.size());
    ASSERT_EQ(img.Pixels.size(), 2u);
    EXPECT_FALSE(img.HasTransparency);

    // 100 pixels of one colour: its chunk, then runs of 62 and 37; 100 opaque
    // black pixels (the starting pixel) are runs of 62 and 38.
    TQoiImageRec flat;
    flat.Width = 100;
    flat.Height = 1;
    flat.Pixels.assign(100, 0xFF102030u);
    EXPECT_EQ(QoiEncode(flat), with_end(header(100, 1, 3), {0xFE, 0x10, 0x20, 0x30, 0xC0 | 61, 0xC0 | 36}));
    flat.Pixels.assign(100, 0xFF000000u);
    EXPECT_EQ(QoiEncode(flat), with_end(header(100, 1, 3), {0xC0 | 61, 0xC0 | 37}));

    // A different alpha in every pixel: five bytes each, and back unchanged.
    TQoiImageRec alphas;
    alphas.Width = 256;
    alphas.Height = 1;
    alphas.HasTransparency = true;
    for (std::uint32_t a = 0; a < 256; ++a)
        alphas.Pixels.push_back(a << 24 | (a * 7 & 0xFF) << 16 | (a * 13 & 0xFF));
    const auto enc = QoiEncode(alphas);
    EXPECT_LE(enc.size(), 14 + 5 * 256 + 8u);
    img = QoiDecode(enc.data(), enc.size());
    EXPECT_EQ(img.Pixels, alphas.Pixels);
    EXPECT_TRUE(img.HasTransparency);

    // An empty image is the 14-byte header with no size and the end marker.
    EXPECT_EQ(QoiEncode(TQoiImageRec{}), with_end(header(0, 0, 3), {}));
}

TEST(Qoi, BadHeadersAndCutDataGiveNoImage)
{
    const auto good = with_end(header(3, 2, 4), {0xFE, 9, 8, 7, 0xC0 | 4});
    struct Case {
        const char* name;
        std::vector<std::uint8_t> data;
    };
    std::vector<std::uint8_t> magic = good;
    magic[0] = 'Q';
    std::vector<std::uint8_t> cut(good.begin(), good.begin() + 16);  // inside the RGB chunk
    const Case cases[] = {
        {"shorter than a header and its end", std::vector<std::uint8_t>(good.begin(), good.begin() + 21)},
        {"another magic", magic},
        {"zero width", with_end(header(0, 5, 4), {})},
        {"zero height", with_end(header(5, 0, 3), {})},
        {"five channels", with_end(header(1, 1, 5), {0xFE, 1, 2, 3})},
        {"colour space 2", with_end(header(1, 1, 3, 2), {0xFE, 1, 2, 3})},
        // 22 bytes that claim four gigapixels: no image, nothing allocated.
        {"huge", with_end(header(65535, 65535, 4), {})},
        {"huge runs", with_end(header(0x7FFFFFFF, 0x7FFFFFFF, 4), {0xFD, 0xFD})},
        {"chunks cut short", cut},
        {"pixels missing", with_end(header(50, 50, 3), {0xFE, 1, 2, 3})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An exact heap copy: a read past the end is a read past the block.
        std::vector<std::uint8_t> exact(c.data);
        const TQoiImageRec img = QoiDecode(exact.data(), exact.size());
        EXPECT_EQ(img.Width, 0);
        EXPECT_EQ(img.Height, 0);
        EXPECT_TRUE(img.Pixels.empty());
    }
    const TQoiImageRec ok = QoiDecode(good.data(), good.size());
    EXPECT_EQ(ok.Pixels.size(), 6u);
}

TEST(Qoi, PictureClass)
{
    // Registered for its extension.
    const auto kind = TPicture::FindFileFormat(".qoi");
    ASSERT_TRUE(kind.has_value());
    EXPECT_EQ(kind->Description, "QOI image file");
    EXPECT_NE(dynamic_cast<TQoiImage*>(kind->Create().get()), nullptr);

    // The stream test looks without moving.
    TMemoryStream png;
    png.Write("\x89PNG\r\n\x1a\n", 8);
    png.SetPosition(2);
    EXPECT_FALSE(TQoiImage::CanLoadFromStream(&png));
    EXPECT_EQ(png.Position(), 2);
    TMemoryStream qoi;
    const auto red = with_end(header(1, 1, 3), {0xFE, 255, 0, 0});
    qoi.Write(red.data(), std::int32_t(red.size()));
    qoi.SetPosition(0);
    EXPECT_TRUE(TQoiImage::CanLoadFromStream(&qoi));
    TQoiImage picture;
    int changes = 0;
    picture.OnChange = [&](TGraphic*) { ++changes; };
    picture.LoadFromStream(&qoi);
    EXPECT_EQ(picture.Width(), 1);
    EXPECT_EQ(changes, 1);
    // Nothing left to read is an error.
    EXPECT_THROW(picture.LoadFromStream(&qoi), EReadError);

    // A 32-bit bitmap whose alpha is all 0 never set it: opaque.
    TBitmap bmp;
    bmp.SetPixelFormat(pf32bit);
    bmp.SetSize(2, 2);
    for (int y = 0; y < 2; ++y)
        std::memset(bmp.ScanLine(y), 0x40, 8), bmp.ScanLine(y)[3] = 0, bmp.ScanLine(y)[7] = 0;
    picture.Assign(&bmp);
    EXPECT_FALSE(picture.GetTransparent());
    for (std::uint32_t p : picture.ImageRec().Pixels)
        EXPECT_EQ(p, 0xFF404040u);
    // Half 0, half 255: real transparency.
    bmp.ScanLine(0)[3] = 255;
    picture.Assign(&bmp);
    EXPECT_TRUE(picture.GetTransparent());

    // Drawn with its transparency over a white canvas.
    TQoiImageRec half;
    half.Width = half.Height = 1;
    half.HasTransparency = true;
    half.Pixels = {0x80000000u};  // black at half alpha
    picture.SetImageRec(half);
    TBitmap target;
    target.SetPixelFormat(pf24bit);
    target.SetSize(2, 1);
    target.Canvas()->Brush()->SetColor(clWhite);
    target.Canvas()->FillRect(Rect(0, 0, 2, 1));
    picture.Draw(target.Canvas(), Rect(0, 0, 2, 1));
    EXPECT_EQ(target.ScanLine(0)[0], 127);
    EXPECT_EQ(target.ScanLine(0)[3], 255);  // outside the picture's own size
    // And assignment to another kind is refused.
    EXPECT_THROW(picture.AssignTo(static_cast<TGraphic*>(nullptr)), EConvertError);
}

class QoiRun : public tvtest::RunFixture {};

TEST_F(QoiRun, EngineReadsAndWritesQoi)
{
    if (!have_program(kQoiconv) || !tvtest::have_peers())
        GTEST_SKIP() << "qoiconv or ImageMagick missing";
    // QOI in: the reference's file of an RGBA PNG becomes a PNG of its pixels.
    const std::string png = src + "/a.png";
    ASSERT_TRUE(sh("/usr/bin/convert " + std::string(kPngs[1].make) + " PNG32:" + sq(png)));
    ASSERT_TRUE(sh(kQoiconv + " " + sq(png) + " " + sq(src + "/b.qoi") + " >/dev/null"));
    // A bad one beside it fails on its own line; the run goes on.
    ASSERT_TRUE(plat::write_file_bytes(src + "/bad.qoi", "qoif\0\0\0\0\0\0\0\0\3\0\0\0\0\0\0\0\0\1"s));
    write_list({src + "/b.qoi", src + "/bad.qoi"});
    j.set("Main", "Dest_ext", "PNG");
    auto log = run();
    EXPECT_TRUE(same_pixels(rgba_of(out + "/b.png"), rgba_of(png)));
    EXPECT_FALSE(plat::file_exists(out + "/bad.png"));
    int failed = 0;
    for (const auto& [key, f] : log.files)
        if (f.end == "_fail") {
            ++failed;
            EXPECT_NE(f.body.find("Reading file...Fail"), std::string::npos) << f.body;
        }
    EXPECT_EQ(failed, 1);

    // QOI out: the PNG becomes the reference's QOI file.
    write_list({png});
    j.set("Main", "Dest_ext", "QOI");
    run();
    ASSERT_TRUE(sh(kQoiconv + " " + sq(out + "/a.qoi") + " " + sq(s.path("back.png")) + " >/dev/null"));
    EXPECT_TRUE(same_pixels(rgba_of(s.path("back.png")), rgba_of(png)));
    ASSERT_TRUE(sh(kQoiconv + " " + sq(png) + " " + sq(s.path("ref.qoi")) + " >/dev/null"));
    EXPECT_EQ(bytes(out + "/a.qoi"), bytes(s.path("ref.qoi")));
}

} // namespace
