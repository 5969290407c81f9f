// The preview library as the front end uses it: loaded with dlopen, called on
// real files, its buffers decoded by ImageMagick and its chains compared with
// what Dravik8 writes for the same action file.
#include "preview_util.h"

#include <atomic>
#include <set>
#include <sstream>
#include <thread>

namespace {

using tvtest::Buffer;
using tvtest::decode;
using tvtest::decode_bytes;
using tvtest::max_difference;
using tvtest::Pixels;
using tvtest::sh;
using tvtest::u16;

// Gives each test a scratch folder and the looked-up exports. The calls take no handle: the
// working image belongs to the library, which stays mapped after dlclose, so it outlives a test
// unless free_bmp is called. Tests that make one therefore free it at their end.
class VimbraTest : public ::testing::Test {
protected:
    tvtest::Scratch s;
    tvtest::VimbraApi api;

    void SetUp() override
    {
        // Checked first, while dlerror still describes the failed load. A fatal failure here skips
        // the test body, which would otherwise call through null pointers.
        ASSERT_NE(api.handle, nullptr) << ::dlerror();
        ASSERT_EQ(api.found, 16);
    }
    // Runs ImageMagick's identify and returns what it printed, or an empty string when there is no
    // output file. The format goes between single quotes as it is, so it must not contain one.
    std::string identify(const std::string& path, const std::string& format)
    {
        const std::string txt = s.path("identify.txt");
        sh("/usr/bin/identify -format '" + format + "' " + plat::shell_quote(path) + " > " + plat::shell_quote(txt));
        return plat::read_file_bytes(txt).value_or("");
    }
    /// Makes the working image the given image file.
    std::string load_work(const std::string& path)
    {
        const std::string bytes = plat::read_file_bytes(path).value_or("");
        // Leaves a working image that already exists in place, so a test can load several pictures
        // one after the other; set_bmp then replaces the content.
        api.create_bmp();
        EXPECT_EQ(api.set_bmp(bytes.data(), static_cast<std::int32_t>(bytes.size())), 0u);
        return bytes;
    }
    /// edit_file_new on the working image; the result decoded.
    Pixels edit_new(const std::string& chain, int a = 1, int b = 1, std::string* format = nullptr)
    {
        Buffer out(api);
        // The converted strings are temporaries that live until the end of this full expression,
        // so the pointers stay valid for the whole call.
        EXPECT_EQ(api.edit_file_new(&out.data, &out.size, u16(chain).c_str(), a, b, u16(s.path("")).c_str(),
                                    u"source.tif"),
                  0u);
        // Empty pixels count as a difference of 256 in max_difference, so a missing result cannot
        // pass for an unchanged image.
        if (!out.data)
            return {};
        // The first two bytes tell the file type: BM for a bitmap, FF D8 for a JPEG.
        if (format)
            *format = out.bytes().substr(0, 2);
        return decode_bytes(out.bytes(), s.dir());
    }
    /// The file edit_file hands out for an image file; empty on an error.
    std::string edit_file_bytes(const std::string& image, const std::string& chain, int a = 1)
    {
        Buffer out(api);
        // The size works both ways: it goes in as the length of the input image and comes back as
        // the length of the result.
        out.size = static_cast<std::int32_t>(image.size());
        const std::uint32_t status =
            api.edit_file(image.data(), &out.data, &out.size, u16(chain).c_str(), a, 1, u"");
        EXPECT_EQ(status, 0u);
        return status == 0 ? out.bytes() : std::string();
    }
};

// Reads the library's symbol table instead of looking names up, so an export too many fails as
// well as a missing one.
TEST_F(VimbraTest, ExportsExactlyItsSixteenFunctions)
{
    const std::string listing = s.path("nm.txt");
    ASSERT_TRUE(sh("nm -D --defined-only " + plat::shell_quote(tvtest::VimbraApi::path()) + " > " + listing));
    std::set<std::string> functions;
    std::istringstream in(plat::read_file_bytes(listing).value_or(""));
    for (std::string line; std::getline(in, line);) {
        std::istringstream f(line);
        std::string addr, type, name;
        f >> addr >> type >> name;
        // T is a global function, W a weak symbol and i an indirect function. Other types, such as
        // data, are left out of the comparison.
        if (type == "T" || type == "W" || type == "i")
            functions.insert(name);
    }
    const std::set<std::string> want = {"FreeProcessBuff", "Process", "save_page", "get_info",
                                        "edit_file_new", "edit_file", "resize_and_set_bmp", "read_file",
                                        "edit_file_stylize", "set_bmp_stylize", "stop", "set_bmp",
                                        "create_bmp", "set_bmp_size", "get_bmp_size", "free_bmp"};
    EXPECT_EQ(functions, want);
}

TEST_F(VimbraTest, InformationPagesAndBuffersOfRealFiles)
{
    const std::string jpg = s.path("photo.jpg"), png = s.path("photo.png"), tif = s.path("pages.tif");
    ASSERT_TRUE(tvtest::make_photo(jpg, 120, 80, "-quality 90"));
    ASSERT_TRUE(tvtest::make_photo(png, 64, 48));
    // Three pages of different sizes, 50 x 40, 70 x 30 and 20 x 90, so picking the wrong page
    // shows in the size alone.
    ASSERT_TRUE(sh("/usr/bin/convert -size 50x40 gradient:red-blue \\( -size 70x30 plasma:fractal \\) "
                   "\\( -size 20x90 gradient:green-yellow \\) -depth 8 -compress lzw " + plat::shell_quote(tif)));

    struct Case {
        std::string file;
        int pages;
    } cases[] = {{jpg, 1}, {tif, 3}, {png, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Values no image can have, which prove that the call filled in all three.
        std::int32_t w = -5, h = -5, n = -5;
        ASSERT_EQ(api.get_info(u16(c.file).c_str(), &w, &h, &n), 0u);
        // For a file of several pages the size is that of the first one, hence the [0].
        EXPECT_EQ(std::to_string(w) + "x" + std::to_string(h), identify(c.file + "[0]", "%wx%h"));
        EXPECT_EQ(n, c.pages);
        // identify prints the page count once per page, so the TIFF gives 3 three times; the first
        // character is enough for counts below 10.
        EXPECT_EQ(std::to_string(n), identify(c.file, "%n\\n").substr(0, 1));
    }

    // Page 2 of the TIFF, written where the destination's extension says.
    const std::string page2 = s.path("page2.png");
    // Pages count from 0 both here and in ImageMagick's brackets, so 1 is the second page.
    ASSERT_EQ(api.save_page(u16(tif).c_str(), 1, u16(page2).c_str()), 0u);
    EXPECT_EQ(max_difference(decode(page2, s.dir()), decode(tif + "[1]", s.dir())), 0);
    // Beyond the last page the load gives nothing, and nothing is written.
    const std::string none = s.path("none.png");
    EXPECT_EQ(api.save_page(u16(tif).c_str(), 7, u16(none).c_str()), 0u);
    EXPECT_FALSE(plat::file_exists(none));

    {
        Buffer b(api);
        ASSERT_EQ(api.read_file(u16(tif).c_str(), 2, &b.data, &b.size), 0u);
        const Pixels p = decode_bytes(b.bytes(), s.dir());
        EXPECT_TRUE(p.format.starts_with("BMP")) << p.format;
        EXPECT_EQ(max_difference(p, decode(tif + "[2]", s.dir())), 0);
    }

    // The live preview: a working image of 30 x 20, its stylize thumbnail.
    const std::string jpg_bytes = plat::read_file_bytes(jpg).value_or("");
    api.create_bmp();
    {
        Buffer b(api);
        // The JPEG's length goes in here; the call replaces it with the length of the preview.
        b.size = static_cast<std::int32_t>(jpg_bytes.size());
        ASSERT_EQ(api.resize_and_set_bmp(jpg_bytes.data(), &b.data, &b.size, 30, 20), 0u);
        const Pixels p = decode_bytes(b.bytes(), s.dir());
        EXPECT_TRUE(p.format.starts_with("BMP")) << p.format;
        EXPECT_EQ(p.width, 30);
        EXPECT_EQ(p.height, 20);
        // The scaled picture, not the full-size one, has become the working image.
        std::int32_t w = 0, h = 0;
        api.get_bmp_size(&w, &h);
        EXPECT_EQ(w, 30);
        EXPECT_EQ(h, 20);
    }
    ASSERT_TRUE(tvtest::make_photo(png, 400, 200));
    load_work(png);
    // Prepares the thumbnail from the working image. edit_file_stylize takes no picture of its
    // own, so this call has to come first.
    ASSERT_EQ(api.set_bmp_stylize(), 0u);
    {
        Buffer b(api);
        ASSERT_EQ(api.edit_file_stylize(&b.data, &b.size, u"mirror(1)"), 0u);
        const Pixels p = decode_bytes(b.bytes(), s.dir());
        EXPECT_TRUE(p.format.starts_with("BMP")) << p.format;
        // The 400 x 200 picture keeps its shape: both sides are scaled by 0.405, to 162 and 81.
        EXPECT_EQ(p.width, 162);
        EXPECT_EQ(p.height, 81);
    }
    {
        Buffer b(api);
        // The error status comes together with a filled buffer, which Buffer releases like any
        // other.
        EXPECT_EQ(api.Process(3, 4, &b.data, &b.size), VIMBRA_E_UNEXPECTED);
        // Fatal on a mismatch, so the loop below cannot read past the end of the buffer.
        ASSERT_EQ(b.size, 20);
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(static_cast<unsigned char*>(b.data)[i], i);
    }
    api.free_bmp();
}

// Puts the library next to the engine's fixture, so one test can run the same chain through both.
// It has no SetUp check of the exports, so the test asserts their number itself.
class VimbraChain : public tvtest::EngineChain {
protected:
    tvtest::VimbraApi api;
};

TEST_F(VimbraChain, FullSizeEditMatchesTheEngine)
{
    ASSERT_EQ(api.found, 16);
    const std::string bmp = src + "/page.bmp";
    // An uncompressed 24-bit source gives both sides the same pixels to start from, so a
    // difference must come from the actions.
    ASSERT_TRUE(tvtest::make_photo(bmp, 1000, 700, "-type TrueColor"));
    const std::string bytes = plat::read_file_bytes(bmp).value_or("");
    const std::string logo = src + "/logo.png", background = src + "/background.png";
    ASSERT_TRUE(sh("/usr/bin/convert -size 120x80 gradient:white-navy -fill white -draw 'circle 60,40 60,10' " +
                   plat::shell_quote(logo)));
    ASSERT_TRUE(tvtest::make_photo(background, 1100, 800, "-negate"));
    // Each action ends with a line feed, without which it would not run. Semicolons separate the
    // parameters, which leaves the comma free as the decimal mark, as in gamma(1,4).
    const struct {
        const char* what;
        std::string chain;
        int width;  ///< of the result; 0: not checked
    } chains[] = {
        {"geometry",
         "rotate(90;0;0;0)\r\nadd_border(12;10;300;30;0)\r\ncrop(5;6;7;8)\r\nmirror(1)\r\n"
         "resize2(600;450;-1;1;1;1;0;0)\r\n",
         450},
        {"colour and tone",
         "bc(10;20)\r\ngamma(1,4)\r\nhue_sat(30;20)\r\nhls(-20;0;-10)\r\nwhite_balance(240;230;250)\r\n"
         "auto_white\r\nauto_colors\r\nexposure(15)\r\nphoto_filter(0;236;138;0;25;1)\r\n"
         "color_replace(200;60;40;40;60;200;30)\r\nlightness(20)\r\nsolorize(30)\r\nposterize(40)\r\n",
         0},
        {"filters and distortions",
         "blur(2,5)\r\nunsharp_mask(20)\r\nsharpen(3)\r\njpeg_repair(5;4)\r\nsplit_blur(2)\r\nfisheye(10)\r\n"
         "twist(30)\r\nmosaic(3)\r\ntile(2)\r\ntrace(3)\r\nripple_triangle(4)\r\n",
         0},
        {"black and white", "CHANGE_TO_GRAY24\r\nconvert_to_black_white(2)\r\nremove_noise(3;1)\r\n", 0},
        {"pictures, text, stylize and sheets",
         "watermark3(" + logo + ";30;40;70;100;15;0)\r\n"
         "watermark4(" + logo + ";80;80;60;255;255;255;40;100;0;0;20)\r\n"
         "static_background(" + background + ";50;50;90;0)\r\n"
         "text_watermark2(Tervalon ##;50;50;80;DejaVu Sans;40;200;30;30;1;0;0;0;0;10;0;0)\r\n"
         "stylize2(5;60)\r\nclone(700;1000;-1;1;1;2;2;255;255;255;1)\r\nseparate_rgb(0;1;0)\r\n",
         1000},
    };
    for (const auto& c : chains) {
        SCOPED_TRACE(c.what);
        const Pixels want = engine_result(bmp, c.chain);
        // Guards against an engine run that skipped its actions. The geometry chain ends in
        // resize2(600;450;...), which takes the height first, so its width must be 450; the last
        // chain's clone(700;1000;...) gives 1000.
        if (c.width) {
            ASSERT_EQ(want.width, c.width);
        }
        // The previous round freed the working image, so every chain starts from a new one.
        api.create_bmp();
        ASSERT_EQ(api.set_bmp(bytes.data(), static_cast<std::int32_t>(bytes.size())), 0u);
        Buffer b(api);
        ASSERT_EQ(api.edit_file_new(&b.data, &b.size, u16(c.chain).c_str(), 1, 1, u16(s.path("temp/")).c_str(),
                                    u16(bmp).c_str()),
                  0u);
        // A difference in size counts as 256, so this bound checks the dimensions along with the
        // pixels.
        EXPECT_LE(max_difference(decode_bytes(b.bytes(), s.dir()), want), 1);

        Buffer e(api);
        e.size = static_cast<std::int32_t>(bytes.size());
        ASSERT_EQ(api.edit_file(bytes.data(), &e.data, &e.size, u16(c.chain).c_str(), 1, 1,
                                u16(s.path("temp/")).c_str()),
                  0u);
        // edit_file gets the picture as an argument and edit_file_new takes the working image, yet
        // the same source and chain must give the same file, byte for byte.
        EXPECT_EQ(e.bytes(), b.bytes());
        api.free_bmp();
    }
}

TEST_F(VimbraTest, ActionLinesAndTheirEdgeCases)
{
    const std::string png = s.path("work.png");
    ASSERT_TRUE(tvtest::make_photo(png, 40, 30));
    const std::string bytes = load_work(png);
    const Pixels original = decode(png, s.dir());

    // Each row starts from the same 40 x 30 picture, because edit_file_new leaves the working
    // image as it was. The rows can therefore stand in any order.
    struct Case {
        const char* what;
        std::string chain;
        // Pixel sizes are divided by a / b. A border of 12 at 2000 / 500 is 12 / 4 = 3 pixels on
        // each side, so 40 x 30 becomes 46 x 36.
        int a, b;
        // Actions name the height first: resize(20;10;...) gives width 10 and height 20. With four
        // parameters crop takes edges off instead: crop(1;2;3;4) leaves 30 - 1 - 2 = 27 rows and
        // 40 - 3 - 4 = 33 columns.
        int width, height;  ///< 0: the unchanged working image
    } cases[] = {
        {"text without a line feed", "rotate(90;0;0;0)", 1, 1, 0, 0},
        {"empty text", "", 1, 1, 0, 0},
        {"one line", "rotate(90;0;0;0)\n", 1, 1, 30, 40},
        {"a carriage return stays in the line", "rotate(90;0;0;0)\r\n", 1, 1, 30, 40},
        {"resize with 5 parameters", "resize(20;10;1;1;0)\n", 1, 1, 10, 20},
        {"resize with 6 parameters", "resize(20;10;1;1;0;1)\n", 1, 1, 10, 20},
        {"resize whose filter is no number", "resize(20;10;1;1;0;x)\n", 1, 1, 0, 0},
        {"crop with 2 parameters", "crop(10;20)\n", 1, 1, 20, 10},
        {"crop with 3 parameters", "crop(5;6;7)\n", 1, 1, 0, 0},
        {"crop with 4 parameters", "crop(1;2;3;4)\n", 1, 1, 33, 27},
        {"add_border with 4 parameters", "add_border(3;255;0;0)\n", 1, 1, 0, 0},
        {"add_border with 5 parameters", "add_border(3;255;0;0;0)\n", 1, 1, 46, 36},
        {"pixel sizes divided by A / B", "add_border(12;255;0;0;0)\n", 2000, 500, 46, 36},
        {"names in any case", "RESIZE2(15;25;-1;1;1;1;0;0)\n", 1, 1, 25, 15},
        {"a blank before the bracket", "resize2 (15;25;-1;1;1;1;0;0)\n", 1, 1, 0, 0},
        {"a comment", "//rotate(90;0;0;0)\n", 1, 1, 0, 0},
        {"empty brackets", "invert()\n", 1, 1, 0, 0},
        {"unknown names", "no_such_action(1)\nnull\n", 1, 1, 0, 0},
        {"upscale with the factor alone", "upscale(2)\n", 1, 1, 0, 0},
        {"upscale with its model", "upscale(2;2)\n", 1, 1, 80, 60},
        {"square with a letter: the next line runs", "square(1;a;0;0;3)\nmirror(1)\nrotate(90;0;0;0)\n", 1, 1,
         30, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Pixels p = edit_new(c.chain, c.a, c.b);
        if (c.width == 0) {
            // Compared pixel by pixel, since an action such as invert would change the picture but
            // not its size.
            EXPECT_EQ(max_difference(p, original), 0);
        } else {
            EXPECT_EQ(p.width, c.width);
            EXPECT_EQ(p.height, c.height);
        }
    }

    // A colour component of 300 is its low 8 bits, 44.
    const Pixels red = edit_new("add_border(2;300;0;0;0)\n");
    // This 44 is the width, 40 + 2 * 2; that it equals the colour value is chance.
    ASSERT_EQ(red.width, 44);
    // The first pixel lies in the border. The length is given because the literal contains zero
    // bytes, at which a plain string would end.
    EXPECT_EQ(red.rgb.substr(0, 3), std::string("\x2c\x00\x00", 3));

    // edit_file lets the unguarded square's conversion error end the call.
    Buffer e(api);
    e.size = static_cast<std::int32_t>(bytes.size());
    EXPECT_EQ(api.edit_file(bytes.data(), &e.data, &e.size, u"square(1;a;0;0;3)\n", 1, 1, u""), VIMBRA_E_UNEXPECTED);
    EXPECT_EQ(e.data, nullptr);

    // Results from 5000 pixels on are JPEG files; a 1-bit result comes back in 24 bits.
    ASSERT_TRUE(sh("/usr/bin/convert -size 5000x10 gradient: -type TrueColor " + plat::shell_quote(png)));
    load_work(png);
    std::string magic;
    // The width of the result decides the file type, not that of the source: an empty chain keeps
    // 5000 and gives a JPEG, while cropping the same picture to 4999 gives a bitmap.
    EXPECT_EQ(edit_new("", 1, 1, &magic).width, 5000);
    EXPECT_EQ(magic, "\xff\xd8");
    EXPECT_EQ(edit_new("crop(10;4999)\n", 1, 1, &magic).width, 4999);
    EXPECT_EQ(magic, "BM");
    const std::string mono = s.path("mono.bmp");
    ASSERT_TRUE(sh("/usr/bin/convert -size 16x8 pattern:checkerboard -monochrome -type bilevel " +
                   plat::shell_quote(mono)));
    const std::string mono_bytes = plat::read_file_bytes(mono).value_or("");
    // Byte 28 of a BMP file is the low byte of its bits per pixel. Checking it here makes sure the
    // input really has 1 bit before the 24 below means anything.
    ASSERT_EQ(mono_bytes[28], 1);
    Buffer m(api);
    m.size = static_cast<std::int32_t>(mono_bytes.size());
    ASSERT_EQ(api.edit_file(mono_bytes.data(), &m.data, &m.size, u"", 1, 1, u""), 0u);
    EXPECT_EQ(m.bytes()[28], 24);
    EXPECT_EQ(max_difference(decode_bytes(m.bytes(), s.dir()), decode(mono, s.dir())), 0);
    api.free_bmp();
}

TEST_F(VimbraTest, WorkingImageLifecycle)
{
    std::int32_t w = 0, h = 0;
    // With no working image both sides read as -1, which tells this state from an image of size 0.
    api.get_bmp_size(&w, &h);
    EXPECT_EQ(w, -1);
    EXPECT_EQ(h, -1);

    // Without create_bmp there is no stylize image, and create_bmp makes none
    // while the working image exists.
    api.set_bmp_size(30, 20);
    api.get_bmp_size(&w, &h);
    EXPECT_EQ(w, 30);
    EXPECT_EQ(h, 20);
    api.create_bmp();
    api.set_bmp_stylize();
    // A pointer and a size that the library would not produce. With no image to work on, the call
    // returns 0 and leaves both alone, so status 0 does not promise a buffer: a caller has to set
    // its pointer to null beforehand to tell the cases apart.
    void* untouched = &w;
    std::int32_t size = 77;
    EXPECT_EQ(api.edit_file_stylize(&untouched, &size, u"mirror(1)"), 0u);
    EXPECT_EQ(untouched, &w);
    EXPECT_EQ(size, 77);

    api.free_bmp();
    api.get_bmp_size(&w, &h);
    EXPECT_EQ(w, -1);
    // The same holds for edit_file_new once the working image is gone.
    EXPECT_EQ(api.edit_file_new(&untouched, &size, u"mirror(1)\n", 1, 1, u"", u""), 0u);
    EXPECT_EQ(untouched, &w);

    // free_bmp then create_bmp: two new empty images; a second create_bmp keeps them.
    api.create_bmp();
    // An odd size that a newly created empty image would not have, so the next create_bmp is seen
    // to change nothing.
    api.set_bmp_size(8, 6);
    api.create_bmp();
    api.get_bmp_size(&w, &h);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 6);
    api.free_bmp();
}

// The first preview of a JPEG decodes it no larger than the preview needs:
// the result has the exact size and stays close to the same picture handed
// over at full size (a BMP of it); a box larger than half the picture keeps
// the full decode, pixel for pixel.
TEST_F(VimbraTest, AJpegPreviewDecodesAtTheScaleThatCoversIt)
{
    const std::string jpg = s.path("photo.jpg"), bmp = s.path("photo.bmp");
    ASSERT_TRUE(tvtest::make_photo(jpg, 1600, 1200, "-quality 95"));
    // Converted from the JPEG itself, so both files show the same picture and only the decoding
    // differs.
    ASSERT_TRUE(sh("/usr/bin/convert " + plat::shell_quote(jpg) + " -type truecolor " + plat::shell_quote(bmp)));
    const std::string jpg_bytes = plat::read_file_bytes(jpg).value_or("");
    const std::string bmp_bytes = plat::read_file_bytes(bmp).value_or("");
    const auto preview = [&](const std::string& file, int w, int h) {
        Buffer b(api);
        b.size = static_cast<std::int32_t>(file.size());
        EXPECT_EQ(api.resize_and_set_bmp(file.data(), &b.data, &b.size, w, h), 0u);
        return b.data ? decode_bytes(b.bytes(), s.dir()) : Pixels{};
    };
    api.create_bmp();
    // Half of 1600 x 1200 is 800 x 600. The first box is exactly an eighth of the picture, the
    // second just fits into a quarter (400 x 300), and the third is one pixel wider than half.
    struct {
        int w, h;
        bool reduced;
    } cases[] = {{200, 150, true}, {390, 290, true}, {801, 600, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        // The two previews run from left to right and each replaces the working image, so the size
        // read below is that of the one made from the BMP.
        const Pixels got = preview(jpg_bytes, c.w, c.h), full = preview(bmp_bytes, c.w, c.h);
        ASSERT_EQ(got.width, c.w);
        ASSERT_EQ(got.height, c.h);
        std::int32_t w = 0, h = 0;
        api.get_bmp_size(&w, &h);
        EXPECT_EQ(w, c.w);
        const int diff = max_difference(got, full);
        if (c.reduced) {
            EXPECT_GT(diff, 0) << "decoded at full size";
            EXPECT_LE(diff, 16) << "measured 8: a nearest pixel against a scaled block";
        } else {
            EXPECT_LE(diff, 2) << "two JPEG decoders: rounding only";
        }
    }
    api.free_bmp();
}

TEST_F(VimbraTest, StopEndsOnlyAFullSizeEdit)
{
    const std::string png = s.path("small.png");
    ASSERT_TRUE(tvtest::make_photo(png, 16, 16));
    load_work(png);
    // Every action widens the picture by 2 pixels, so the final width tells how many of them ran:
    // all 200 give 16 + 400 = 416.
    std::string chain;
    for (int i = 0; i < 200; ++i)
        chain += "add_border(1;0;0;0;0)\n";
    const int all = 16 + 2 * 200;
    // a / b is 1 both times, so the borders are equally thick. Only the value 1 itself marks a
    // full-size edit, and with 2 the stop calls must have no effect.
    for (const int ab : {1, 2}) {
        SCOPED_TRACE(ab == 1 ? "full size" : "preview");
        std::atomic<bool> done{false};
        // A single call could fall before the edit has begun, so the thread repeats it until the
        // edit has returned.
        std::thread stopper([&] {
            while (!done.load())
                api.stop();
        });
        Buffer b(api);
        api.edit_file_new(&b.data, &b.size, u16(chain).c_str(), ab, ab, u"", u"");
        done = true;
        // Joined before the assertion below: a fatal failure returns at once, and destroying a
        // thread that is still joinable ends the whole process.
        stopper.join();
        ASSERT_NE(b.data, nullptr) << "the partly edited image is still returned";
        const Pixels p = decode_bytes(b.bytes(), s.dir());
        if (ab == 1) {
            // Less than the full width means that at least one action was dropped, and 16 is the
            // width when none ran.
            EXPECT_LT(p.width, all);
            EXPECT_GE(p.width, 16);
        } else {
            EXPECT_EQ(p.width, all);
        }
    }
    api.free_bmp();
}

TEST_F(VimbraTest, PictureActionsWhosePictureDoesNotLoadLeaveThePage)
{
    const std::string png = s.path("page.png");
    ASSERT_TRUE(tvtest::make_photo(png, 48, 32));
    const std::string bytes = plat::read_file_bytes(png).value_or("");
    // The reference goes through edit_file with an empty chain, so the results can be compared as
    // whole files, headers included.
    const std::string unchanged = edit_file_bytes(bytes, "");
    ASSERT_FALSE(unchanged.empty());
    const std::string missing = s.path("missing.png"), empty = s.path("empty.png"), corrupt = s.path("corrupt.png"),
                      cut = s.path("cut.png"), logo = s.path("logo.png");
    plat::write_file_bytes(empty, "");
    plat::write_file_bytes(corrupt, std::string(300, '\x5a'));
    ASSERT_TRUE(tvtest::make_photo(logo, 16, 16));
    // Twenty bytes hold the PNG signature and the start of its header chunk, so the file looks
    // like a PNG but breaks off before the height.
    plat::write_file_bytes(cut, plat::read_file_bytes(logo).value_or("").substr(0, 20));

    // Each action in its short and its long form; edit_file lets no error of
    // these unguarded rows pass, so any that escaped would show.
    const std::string forms[] = {
        "static_background(F;50;50;80;0)",  "static_background(F;50;50;80;255;255;255;10;0)",
        "watermark(F;50;50;80;0)",          "watermark(F;50;50;80;255;255;255;10;0)",
        "watermark2(F;50;50;80;100;0)",     "watermark2(F;50;50;80;255;255;255;10;100;0)",
        "watermark3(F;50;50;80;100;0;0)",   "watermark3(F;50;50;80;255;255;255;10;100;0;0)",
        "watermark4(F;50;50;80;100;0;0;20)", "watermark4(F;50;50;80;255;255;255;10;100;0;0;20)",
    };
    for (const std::string& file : {missing, empty, corrupt, cut}) {
        // Takes a copy of each form, so the placeholder F is there again for the next file. It is
        // the only capital letter in the forms, so the search cannot hit an action's name.
        for (std::string line : forms) {
            line.replace(line.find('F'), 1, file);
            SCOPED_TRACE(line);
            EXPECT_EQ(edit_file_bytes(bytes, line + "\n"), unchanged);
        }
    }

    // Without its file, a background or scaled picture converts nothing; the
    // first two watermarks still read their numbers.
    const struct {
        // The x stands where a number belongs, so the status reveals whether the parameters were
        // converted at all. The last row uses a picture that loads: there watermark3 does fail, so
        // its 0 above comes from the missing file.
        std::string line;
        std::uint32_t status;
    } letters[] = {
        {"static_background(" + missing + ";x;50;80;0)", 0u},
        {"watermark3(" + missing + ";x;50;80;100;0;0)", 0u},
        {"watermark4(" + missing + ";x;50;80;100;0;0;20)", 0u},
        {"watermark(" + missing + ";x;50;80;0)", VIMBRA_E_UNEXPECTED},
        {"watermark2(" + missing + ";x;50;80;100;0)", VIMBRA_E_UNEXPECTED},
        {"watermark3(" + logo + ";x;50;80;100;0;0)", VIMBRA_E_UNEXPECTED},
    };
    for (const auto& c : letters) {
        SCOPED_TRACE(c.line);
        Buffer e(api);
        e.size = static_cast<std::int32_t>(bytes.size());
        EXPECT_EQ(api.edit_file(bytes.data(), &e.data, &e.size, u16(c.line + "\n").c_str(), 1, 1, u""), c.status);
        // A buffer is handed out exactly when the status is 0.
        EXPECT_EQ(e.data != nullptr, c.status == 0u);
    }
}

TEST_F(VimbraTest, BadValuesInLinesThatReachTheCallerStillGiveAResult)
{
    const std::string png = s.path("page.png"), logo = s.path("logo.png");
    ASSERT_TRUE(tvtest::make_photo(png, 64, 40));
    ASSERT_TRUE(tvtest::make_photo(logo, 12, 12));
    const std::string bytes = plat::read_file_bytes(png).value_or("");
    const std::string text = "text_watermark2(T;50;50;80;DejaVu Sans;20;0;0;0;0;0;0;0;0;0;0;0)";
    // Returns the text line with its nth parameter replaced, counting from 1. It steps over n - 1
    // semicolons and replaces up to the next semicolon or the closing bracket: with(4, "250")
    // turns the 80 into 250. n must not exceed the number of parameters, because a failed find
    // plus 1 is 0 and the search would start again at the head of the line.
    const auto with = [&](int n, const std::string& value) {
        std::string line = text;
        std::size_t at = line.find('(') + 1;
        for (int i = 1; i < n; ++i)
            at = line.find(';', at) + 1;
        line.replace(at, line.find_first_of(";)", at) - at, value);
        return line;
    };
    // edit_file runs these rows without a guard: anything thrown would give
    // the error status instead of a picture.
    const std::string lines[] = {
        with(5, "No Such Font 123"),
        with(1, std::string(300, 'W')),
        with(1, "   "),
        with(14, "2"),  // a field of a source that is not there
        with(14, "12"),
        with(4, "250"),
        with(4, "-40"),
        with(6, "0"),
        with(6, "2000000"),
        with(6, "-3"),
        with(15, "-725"),
        "watermark3(" + logo + ";50;50;250;255;255;255;500;100;0;0)",
        "watermark3(" + logo + ";50;50;-40;255;255;255;-3;0;0;0)",
        "watermark4(" + logo + ";150;-50;80;100;45;1;-20)",
        "watermark(" + logo + ";50;50;300;255;255;255;300;-90)",
        "watermark2(" + logo + ";50;50;-1;0;0;0;-5;0;1)",
        "static_background(" + logo + ";50;50;400;0;0;0;900;1)",
        "square(1;300;-2;0;9)",
        "canvas_size(0;-5;12;0;0;0)",
    };
    for (const std::string& line : lines) {
        SCOPED_TRACE(line.substr(0, 80));
        // Runs with a = 4 and b = 1, so the odd values also go through the division of pixel
        // sizes. An error would come back as an empty string, which is not BM.
        EXPECT_EQ(edit_file_bytes(bytes, line + "\n", 4).substr(0, 2), "BM");
    }
}

TEST_F(VimbraTest, BadInputGivesTheStatusOrNoBuffer)
{
    const std::string jpg = s.path("photo.jpg");
    ASSERT_TRUE(tvtest::make_photo(jpg, 64, 48));
    // Besides giving the bytes, this leaves a 64 x 48 working image, which the failing calls below
    // must not disturb.
    const std::string good = load_work(jpg);
    const std::string truncated = good.substr(0, good.size() / 3), garbage(500, '\x55');

    for (const std::string& bad : {truncated, garbage, std::string()}) {
        SCOPED_TRACE(bad.size());
        Buffer b(api);
        b.data = &b;  // what the caller had there before
        b.size = static_cast<std::int32_t>(bad.size());
        api.resize_and_set_bmp(bad.data(), &b.data, &b.size, 20, 10);
        // The null matters to the test itself as well: Buffer's destructor would otherwise pass a
        // pointer to FreeProcessBuff that the library did not hand out.
        EXPECT_EQ(b.data, nullptr);
        EXPECT_EQ(b.size, 0);
        // Set again because the failed call has just reset it to 0.
        b.size = static_cast<std::int32_t>(bad.size());
        EXPECT_EQ(api.edit_file(bad.data(), &b.data, &b.size, u"mirror(1)\n", 1, 1, u""), VIMBRA_E_UNEXPECTED);
        EXPECT_EQ(b.data, nullptr);
        // set_bmp keeps the working image.
        api.set_bmp(bad.data(), static_cast<std::int32_t>(bad.size()));
        std::int32_t w = 0, h = 0;
        api.get_bmp_size(&w, &h);
        // Still the width of the picture loaded at the start: neither the failed preview, which
        // asked for 20 x 10, nor the failed set_bmp has replaced it.
        EXPECT_EQ(w, 64);
    }
    // Zero and negative values on either side of the ratio, by which pixel sizes would be divided.
    for (const auto& [a, b] : {std::pair{0, 1}, {1, 0}, {-3, 5}, {5, -3}}) {
        Buffer out(api);
        out.data = &out;
        api.edit_file_new(&out.data, &out.size, u"add_border(4;0;0;0;0)\n", a, b, u"", u"");
        // Here a working image exists, and the failed edit clears the pointer. Without a working
        // image the call leaves it alone, as WorkingImageLifecycle checks.
        EXPECT_EQ(out.data, nullptr);
        out.size = static_cast<std::int32_t>(good.size());
        EXPECT_EQ(api.edit_file(good.data(), &out.data, &out.size, u"mirror(1)\n", a, b, u""), VIMBRA_E_UNEXPECTED);
        // Dropped so that the destructor has nothing to release.
        out.data = nullptr;
    }
    // A missing watermark picture and too many parameters do nothing.
    EXPECT_EQ(edit_new("watermark(" + s.path("missing.png") + ";0;0;50;0)\n" +
                       "watermark3(" + s.path("missing.png") + ";0;0;50;0;100;0)\n" +
                       "mirror(1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1)\n").width,
              64);

    std::int32_t w = 9, h = 9, n = 9;
    EXPECT_EQ(api.get_info(u16(s.path("missing.jpg")).c_str(), &w, &h, &n), VIMBRA_E_UNEXPECTED);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    // A file that cannot be read still counts as one page, so a caller has to look at the status
    // or the size, not at the page count.
    EXPECT_EQ(n, 1);
    const std::string bad_file = s.path("bad.jpg");
    plat::write_file_bytes(bad_file, truncated);
    Buffer r(api);
    EXPECT_EQ(api.read_file(u16(s.path("missing.jpg")).c_str(), 0, &r.data, &r.size), VIMBRA_E_UNEXPECTED);
    EXPECT_EQ(r.data, nullptr);
    // The status is left open here; what counts is that a page that cannot be decoded leaves no
    // output file.
    api.save_page(u16(bad_file).c_str(), 0, u16(s.path("out.png")).c_str());
    EXPECT_FALSE(plat::file_exists(s.path("out.png")));
    // Releasing null is allowed and reports success, so a caller need not check its pointer first.
    EXPECT_EQ(api.FreeProcessBuff(nullptr), 0u);
    api.free_bmp();
}

} // namespace
