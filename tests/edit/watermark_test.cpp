// Picture and text watermarks: real Dravik8 jobs against ImageMagick's
// composite and annotate, frames of a multi-page picture, keyed and turned
// pictures, texts read back by Tesseract, and pictures or texts that are bad.
#include "decoded.h"

#include "engine/core/declare.h"
#include "engine/edit/declare_edit.h"
#include "engine/edit/edit_support.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixlibrary.h"
#include "imaging/io/imageio.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{

using tvtest::compare;
using tvtest::decode;
using tvtest::Pixels;
using tvtest::sh;

// The font file of the face that the actions are given by the name DejaVu Sans. ImageMagick gets
// the path, so both sides draw the same glyphs.
const std::string kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::string q(const std::string& s)
{
    return plat::shell_quote(s);
}

// The change to 24 bits is needed by at() and pixels(), which take three bytes for each pixel. A
// file that does not load is recorded as a failure, but the function goes on and returns b.
TIXBitmap& load(TIXBitmap& b, const std::string& file)
{
    EXPECT_TRUE(tv::edit::load_picture(file, b)) << file;
    tv::page_to_24bit(b);
    return b;
}

// The row is read as TRGB, so the page must have 24 bits, and x and y must lie on it.
TRGB at(TIXBitmap& b, int x, int y)
{
    return reinterpret_cast<TRGB*>(b.ScanLine(y))[x];
}
bool same(TRGB a, TRGB b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

/// A digest of the pixels, short enough to print when two pages differ.
std::string pixels(TIXBitmap& b)
{
    // The size is not part of the digest, so it can only compare pages of equal width and height.
    // The value of std::hash may change from one run of the program to the next and cannot serve
    // as a stored expectation.
    std::string s;
    for (int y = 0; y < b.Height(); ++y)
        s.append(reinterpret_cast<const char*>(b.ScanLine(y)), static_cast<size_t>(b.Width()) * 3);
    return std::to_string(std::hash<std::string>{}(s));
}

// A failed ASSERT leaves only this function: the test is marked as failed, but the caller runs on.
void save(TIXBitmap& b, const std::string& file)
{
    auto io = TImageIO::CreateFromBitmap(&b);
    io->SaveToFile(file);
    ASSERT_FALSE(io->Aborting()) << file;
}

/// The inked box (non-white pixels) of an image file: width, height, left, top.
std::array<int, 4> ink_box(const std::string& file, const std::string& scratch)
{
    const std::string txt = scratch + "/box.txt";
    // The zeros stay when convert fails. %X and %Y print the offset with its sign, such as +21,
    // which sscanf reads as a plain number. The fuzz of 10% lets trimming also cut off pixels that
    // are nearly white.
    std::array<int, 4> box{};
    if (sh("/usr/bin/convert " + q(file) + " -fuzz 10% -trim -format '%w %h %X %Y' info: > " + q(txt)))
        std::sscanf(plat::read_file_bytes(txt).value_or("").c_str(), "%d %d %d %d", &box[0], &box[1], &box[2],
                    &box[3]);
    return box;
}

/// What Tesseract reads on an image file, blanks and line breaks trimmed.
std::string ocr(const std::string& file, const std::string& scratch)
{
    const std::string base = scratch + "/ocr";
    // Page mode 7 treats the picture as a single line of text, so pages read this way must hold
    // one line. The failure text cannot match an expected reading, and the test's message then
    // shows that the program failed and not the drawing.
    if (!sh("OMP_THREAD_LIMIT=1 /usr/bin/tesseract " + q(file) + " " + q(base) + " --psm 7 >/dev/null 2>&1"))
        return "<tesseract failed>";
    return plat::trim(plat::read_file_bytes(base + ".txt").value_or(""));
}

// Tests built on this work at two levels: convert_one() runs a whole job and gives back its
// report, while other tests call the edit routines directly on bitmaps in this process, with the
// library initialised by SetUp.
class Watermarks : public tvtest::RunFixture
{
  protected:
    void SetUp() override
    {
        RunFixture::SetUp();
        LibraryInitialize();
    }

    /// Runs a chain on one source; returns the file's report.
    tvtest::FileReport convert_one(const std::string& source, const std::string& chain,
                                   const std::string& dest = "PNG")
    {
        // The output folder is emptied first, so a file found there afterwards comes from this
        // run. The report is looked up under 1*1*1, and at() throws if the log has no such entry.
        tv::delete_tree(out);
        write_list({source});
        j.set("Main", "Dest_ext", dest);
        tvtest::write_utf16(act, chain + "\r\n");
        const auto log = run("1", true);
        EXPECT_TRUE(plat::list_folder(s.path("temp")).empty()) << "temporary files remain";
        return log.files.at("1*1*1");
    }
};

TEST_F(Watermarks, Watermark3WithoutKeyIsCompositeDissolve)
{
    const std::string page = src + "/photo.png", logo = s.path("logo.png");
    ASSERT_TRUE(sh("/usr/bin/convert -seed 4 -size 64x48 plasma:fractal -blur 0x2 -depth 8 " + q(page)));
    ASSERT_TRUE(sh("/usr/bin/convert -seed 9 -size 20x12 plasma:fractal -depth 8 " + q(logo)));
    const std::string page_bytes = bytes(page);
    struct Case {
        const char* what;
        const char* place; ///< x; y; opacity; scale; angle; placement
        // On the page of 64 by 48 the logo of 20 by 12 is centred on the percent point: 50;50
        // gives 32 - 10 = 22 and 24 - 6 = 18. For 0;0 that would be -10 and -6, which is raised to
        // 0 and 0. The far limit is 64 - 20 = 44 and 48 - 12 = 36, for pixel placement too.
        int gx, gy;        ///< where composite puts the logo
        int dissolve;
    } cases[] = {
        {"centred by percent", "50;50;60;100;0;0", 22, 18, 60},
        {"percent 0/0 clamps to the top-left corner", "0;0;60;100;0;0", 0, 0, 60},
        {"percent 100/100 lies against the far corner", "100;100;35;100;0;0", 44, 36, 35},
        {"pixel placement", "5;7;100;100;0;1", 5, 7, 100},
        {"pixel placement past the edge is clamped", "60;60;80;100;0;1", 44, 36, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto f = convert_one(page, "Watermark3(" + logo + ";" + c.place + ")");
        ASSERT_EQ(f.end, "_done") << f.body;
        const std::string want = s.path("want.png");
        ASSERT_TRUE(sh("/usr/bin/composite -dissolve " + std::to_string(c.dissolve) + " -geometry +" +
                       std::to_string(c.gx) + "+" + std::to_string(c.gy) + " " + q(logo) + " " + q(page) +
                       " " + q(want)));
        const auto [max, psnr] = compare(decode(want, 0, s.dir()), decode(out + "/photo.png", 0, s.dir()));
        // One level per channel is allowed, since the two programs may round a blend differently.
        EXPECT_LE(max, 1) << "PSNR " << psnr;
    }
    EXPECT_EQ(bytes(page), page_bytes);
}

TEST_F(Watermarks, AMultiPagePictureGivesAPagePerFrame)
{
    const std::string page = src + "/page.png";
    ASSERT_TRUE(sh("/usr/bin/convert -size 40x30 xc:white " + q(page)));
    // Red, lime, blue and yellow as RGB bytes, in the order of the frames made below. They hold
    // zero bytes, so the comparison passes the length 3 and does not rely on a terminator.
    const char* colours[] = {"\xff\x00\x00", "\x00\xff\x00", "\x00\x00\xff", "\xff\xff\x00"};
    for (const char* ext : {".tif", ".gif"}) {
        SCOPED_TRACE(ext);
        const std::string frames = s.path(std::string("frames") + ext);
        ASSERT_TRUE(sh("/usr/bin/convert -size 10x10 xc:red xc:lime xc:blue xc:yellow " + q(frames)));
        const auto f = convert_one(page, "Watermark3(" + frames + ";50;50;100;100;0;0)", "TIF");
        ASSERT_EQ(f.end, "_done") << f.body;
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE("page " + std::to_string(i + 1));
            const Pixels p = decode(out + "/page.tif", i, s.dir());
            ASSERT_EQ(p.width, 40);
            // The index is that of pixel 20,15 at three bytes each. The centred picture of 10 by
            // 10 covers x 15 to 24 and y 10 to 19, so this pixel shows the frame, while the first
            // pixel of the page stays white.
            EXPECT_EQ(p.rgb.substr((15 * 40 + 20) * 3, 3), std::string(colours[i], 3));
            EXPECT_EQ(p.rgb.substr(0, 3), "\xff\xff\xff");
        }
        const std::string count = s.path("count.txt");
        // identify prints a line for each page. The loop above would not notice a fifth page; the
        // count does.
        ASSERT_TRUE(sh("/usr/bin/identify " + q(out + "/page.tif") + " | wc -l > " + q(count)));
        EXPECT_EQ(plat::trim(bytes(count)), "4");
    }
}

TEST_F(Watermarks, KeyedTurnedAndBackgroundPictures)
{
    TIXBitmap base, disc;
    const std::string page_file = s.path("page.png"), disc_file = s.path("disc.png");
    ASSERT_TRUE(sh("/usr/bin/convert -size 80x80 gradient:red-yellow -rotate 90 -depth 8 " + q(page_file)));
    // The blue disc has its centre at 10,10 and a radius of 6, so the corners of its square remain
    // white, the key colour of the cases below.
    ASSERT_TRUE(
        sh("/usr/bin/convert -size 21x21 xc:white -fill blue -draw 'circle 10,10 10,4' " + q(disc_file)));
    load(base, page_file);
    load(disc, disc_file);
    const TRGB blue{255, 0, 0};
    // The disc centred on the page lies at 30 .. 50.
    struct Case {
        const char* what;
        int (*apply)(TIXBitmap& page, TIXBitmap& picture);
        bool corner_kept; ///< the disc's white corner leaves the page alone
    } cases[] = {
        {"watermark3, soft key",
         [](TIXBitmap& p, TIXBitmap& d) {
             return tv::edit_watermark3(p, d, 50, 50, 100, 50, true, 0xFFFFFF, 100, 0, false, -1);
         },
         true},
        {"watermark2, tolerance 1 keys the exact colour",
         [](TIXBitmap& p, TIXBitmap& d) {
             return tv::edit_watermark2(p, d, 50, 50, 100, 1, true, 0xFFFFFF, 100, false);
         },
         true},
        {"watermark2, tolerance 0 keys nothing",
         [](TIXBitmap& p, TIXBitmap& d) {
             // Tolerance 0 switches the key off even though the flag before the colour is true, so
             // the white corner is drawn too.
             return tv::edit_watermark2(p, d, 50, 50, 100, 0, true, 0xFFFFFF, 100, false);
         },
         false},
        {"watermark, per-pixel key",
         [](TIXBitmap& p, TIXBitmap& d) {
             return tv::edit_watermark(p, d, 50, 50, 100, 1, true, 0xFFFFFF, 0);
         },
         true},
        {"watermark, tolerance 0 keys nothing",
         [](TIXBitmap& p, TIXBitmap& d) {
             return tv::edit_watermark(p, d, 50, 50, 100, 0, true, 0xFFFFFF, 0);
         },
         false},
        {"watermark4 fits the disc into a quarter of the page",
         [](TIXBitmap& p, TIXBitmap& d) {
             // The last argument, -1 in the other call of this routine above, is 25 here. A
             // quarter of 80 is 20 pixels, so the disc's square lies at about 30 to 49, and the
             // probe at 31,31 still falls on its white corner.
             return tv::edit_watermark3(p, d, 50, 50, 100, 50, true, 0xFFFFFF, 100, 0, false, 25);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TIXBitmap page, picture;
        // Each case works on copies, because the routines draw into the page and base is needed
        // again for the comparison.
        page.Assign(&base);
        picture.Assign(&disc);
        ASSERT_EQ(c.apply(page, picture), 0);
        EXPECT_TRUE(same(at(page, 40, 40), blue));
        EXPECT_EQ(same(at(page, 31, 31), at(base, 31, 31)), c.corner_kept);
        EXPECT_TRUE(same(at(page, 5, 5), at(base, 5, 5)));
    }

    // Turned by 45 degrees the corner triangles keep the page; at 90 the
    // whole square is drawn.
    TIXBitmap square;
    square.Allocate(20, 20, ix24RGB);
    tv::edit::each_row(square, [&](TRGB* row, int w) { std::fill(row, row + w, blue); });
    for (const int angle : {45, -315, 90}) {
        SCOPED_TRACE("angle " + std::to_string(angle));
        TIXBitmap page, picture;
        page.Assign(&base);
        picture.Assign(&square);
        ASSERT_EQ(tv::edit_watermark3(page, picture, 50, 50, 100, 0, false, 0, 100, angle, false, -1), 0);
        // The width is read after the call, so the probes follow the picture if turning has
        // enlarged it: 20 pixels put the box at 30, about 28 (20 times 1.41) would put it at 26.
        const int half = picture.Width() / 2, o = 40 - half;
        EXPECT_TRUE(same(at(page, 40, 40), blue));
        EXPECT_EQ(same(at(page, o + 1, o + 1), at(base, o + 1, o + 1)), angle != 90);
        EXPECT_EQ(same(at(page, o + 2 * half - 2, o + 1), at(base, o + 2 * half - 2, o + 1)), angle != 90);
        EXPECT_TRUE(same(at(page, 40, o + 1), blue) || angle == 90); // the top tip
    }

    // static_background: the result takes the background's size.
    TIXBitmap page, background;
    // The disc is the page here and the gradient the background. The result is left in page, which
    // grows from 21 to 80 pixels.
    page.Assign(&disc);
    background.Assign(&base);
    ASSERT_EQ(tv::edit_static_background(background, page, 50, 50, 100, 0, false, 0, false), 0);
    EXPECT_EQ(page.Width(), 80);
    EXPECT_EQ(page.Height(), 80);
    EXPECT_TRUE(same(at(page, 40, 40), blue));
    EXPECT_TRUE(same(at(page, 5, 70), at(base, 5, 70)));
}

TEST_F(Watermarks, PageAlphaAndTheBackgroundsSize)
{
    // A transparent page: opacity 0 leaves its colours but makes the
    // picture's area opaque; a keyed picture raises the alpha only where it
    // is drawn.
    TIXBitmap base, disc;
    ASSERT_TRUE(sh("/usr/bin/convert -size 40x40 xc:red " + q(s.path("red.png")) +
                   " && /usr/bin/convert -size 21x21 xc:white -fill blue -draw 'circle 10,10 10,4' " +
                   q(s.path("disc.png"))));
    load(base, s.path("red.png"));
    load(disc, s.path("disc.png"));
    // The whole page starts transparent. The picture of 21 pixels lies centred at 10 to 30, so
    // below 11,11 is on its white corner and 5,5 is outside it.
    base.AlphaChannel()->Fill(0);
    const auto alpha = [](TIXBitmap& b, int x, int y) { return b.AlphaChannel()->ScanLine(y)[x]; };
    {
        TIXBitmap page, picture;
        page.Assign(&base);
        picture.Assign(&disc);
        ASSERT_EQ(tv::edit_watermark3(page, picture, 50, 50, 0, 0, false, 0, 100, 0, false, -1), 0);
        EXPECT_TRUE(same(at(page, 20, 20), at(base, 20, 20)));
        EXPECT_EQ(alpha(page, 20, 20), 255);
        EXPECT_EQ(alpha(page, 11, 11), 255);
        EXPECT_EQ(alpha(page, 5, 5), 0);
    }
    {
        TIXBitmap page, picture;
        page.Assign(&base);
        picture.Assign(&disc);
        ASSERT_EQ(tv::edit_watermark3(page, picture, 50, 50, 100, 50, true, 0xFFFFFF, 100, 0, false, -1), 0);
        EXPECT_EQ(alpha(page, 20, 20), 255);
        EXPECT_EQ(alpha(page, 11, 11), 0) << "the keyed corner stays transparent";
    }

    // A real job: the result takes the background's size, the page over its
    // centre.
    const std::string small = src + "/small.png", back = s.path("back.png");
    ASSERT_TRUE(sh("/usr/bin/convert -seed 2 -size 32x24 plasma:fractal -depth 8 " + q(small) +
                   " && /usr/bin/convert -size 50x40 xc:lime " + q(back)));
    const auto f = convert_one(small, "Static_background(" + back + ";50;50;100;0)");
    ASSERT_EQ(f.end, "_done") << f.body;
    const Pixels p = decode(out + "/small.png", 0, s.dir()), page = decode(small, 0, s.dir());
    // The index further down counts rows of 50 pixels, so a wrong width has to end the test first.
    ASSERT_EQ(p.width, 50);
    EXPECT_EQ(p.height, 40);
    EXPECT_EQ(p.rgb.substr(0, 3), std::string("\x00\xff\x00", 3));
    // The page's top-left pixel lands at (25 - 16, 20 - 12).
    EXPECT_EQ(p.rgb.substr((8 * 50 + 9) * 3, 3), page.rgb.substr(0, 3));
}

TEST_F(Watermarks, BadPicturesFailTheLineAndLeaveThePage)
{
    const std::string page = src + "/page.jpg", corrupt = s.path("corrupt.png"), empty = s.path("empty.png");
    ASSERT_TRUE(sh("/usr/bin/convert -size 32x24 xc:gray " + q(page)));
    // The file opens with the PNG signature and goes on with garbage, so looking at its first
    // bytes is not enough to find it bad.
    tvtest::write_bytes(corrupt, std::string("\x89PNG\r\n\x1a\n garbage", 17));
    tvtest::write_bytes(empty, "");
    const std::string missing = s.path("missing.png"), before = bytes(page);
    const std::string gone = " is not there)#", unreadable = " cannot be read)#";
    const struct {
        // caption is the name under which the report lists the action, and why is the text that
        // follows "the picture", the full path included. A missing file and one that exists but
        // cannot be read give different messages.
        std::string line, caption, why;
    } cases[] = {
        {"Watermark3(" + missing + ";50;50;60;100;0;0)", "Image Watermark", missing + gone},
        {"Watermark3(" + corrupt + ";50;50;60;100;0;0)", "Image Watermark", corrupt + unreadable},
        {"watermark(" + empty + ";50;50;60;0)", "Image Watermark", empty + unreadable},
        {"watermark2(" + corrupt + ";50;50;60;100;0)", "Image Watermark", corrupt + unreadable},
        {"watermark4(" + missing + ";50;50;60;100;0;0;30)", "watermark4", missing + gone},
        {"Static_background(" + missing + ";0;0;100;0)", "Static Background", missing + gone},
        {"Static_background(" + empty + ";0;0;100;0)", "Static Background", empty + unreadable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const auto f = convert_one(page, c.line);
        EXPECT_NE(f.body.find("     " + c.caption + "...Fail (the picture " + c.why), std::string::npos) << f.body;
        EXPECT_EQ(f.end, "_fail");
        EXPECT_FALSE(plat::file_exists(out + "/page.png"));
    }
    EXPECT_EQ(bytes(page), before);

    // The routines alone: an empty picture or background changes nothing.
    TIXBitmap p, none;
    load(p, page);
    const std::string pixels_before = pixels(p);
    // The empty bitmap is the background in the first call and the picture in the second. One
    // comparison after both calls shows that neither has touched p.
    EXPECT_EQ(tv::edit_static_background(none, p, 0, 0, 100, 0, false, 0, false), 1);
    EXPECT_EQ(tv::edit_watermark3(p, none, 50, 50, 100, 0, false, 0, 100, 0, false, -1), 1);
    EXPECT_EQ(pixels(p), pixels_before);
}

TEST_F(Watermarks, AmountsOutOfRangeAreClamped)
{
    TIXBitmap base, logo;
    ASSERT_TRUE(sh("/usr/bin/convert -size 16x16 xc:red " + q(s.path("p.png")) +
                   " && /usr/bin/convert -size 4x4 "
                   "xc:blue " +
                   q(s.path("l.png"))));
    load(base, s.path("p.png"));
    load(logo, s.path("l.png"));
    const TRGB red{0, 0, 255}, blue{255, 0, 0};
    // Amounts out of range must act like the nearest limit: opacity 150 draws blue as 100 does,
    // and -20 leaves the red page as 0 does. Scale 0 or -50, and a fit of 1 percent, which is 0.16
    // of the 16 pixels, must still leave a picture that covers the centre.
    struct Case {
        int opacity, tolerance, scale, percent;
        TRGB centre;
    } cases[] = {
        {150, 0, 100, -1, blue}, {-20, 0, 100, -1, red},  {100, 500, 100, -1, blue}, {100, -3, 100, -1, blue},
        {100, 0, 0, -1, blue},   {100, 0, -50, -1, blue}, {100, 0, 5000, -1, blue},  {100, 0, 100, 1, blue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.opacity) + " " + std::to_string(c.tolerance) + " " +
                     std::to_string(c.scale));
        for (const bool key : {false, true}) {
            TIXBitmap page, picture;
            page.Assign(&base);
            picture.Assign(&logo);
            ASSERT_EQ(tv::edit_watermark3(page, picture, 50, 50, c.opacity, c.tolerance, key, 0xFFFFFF,
                                          c.scale, 0, false, c.percent),
                      0);
            // The colour is only checked without a key. With one, a tolerance as high as 500 may
            // key the logo away, so just the result 0 is asked for.
            EXPECT_TRUE(same(at(page, 8, 8), c.centre) || key);
            page.Assign(&base);
            picture.Assign(&logo);
            EXPECT_EQ(tv::edit_watermark2(page, picture, 50, 50, c.opacity, c.tolerance, key, 0xFFFFFF,
                                          c.scale, false),
                      0);
            page.Assign(&base);
            picture.Assign(&logo);
            EXPECT_EQ(
                tv::edit_watermark(page, picture, 50, 50, c.opacity, c.tolerance, key, 0xFFFFFF, c.scale), 0);
        }
    }
}

// ---------------------------------------------------------------------------
// Text

TEST(TextFields, HashCounterAndUtf8)
{
    // A run of # takes the counter, filled with zeros to the length of the run: ### and 7 give
    // 007. A number longer than its run is written in full, so # and 12 give 12. Each run in a
    // text gets the same counter.
    EXPECT_EQ(tv::fill_hash_counter("IMG_###", 7), "IMG_007");
    EXPECT_EQ(tv::fill_hash_counter("#", 12), "12");
    EXPECT_EQ(tv::fill_hash_counter("a##b#c", 3), "a03b3c");
    EXPECT_EQ(tv::fill_hash_counter("no runs", 3), "no runs");
    // Long texts keep every character, runs past the 256th included.
    const std::string longer = std::string(300, 'x') + "###";
    EXPECT_EQ(tv::fill_hash_counter(longer, 5), std::string(300, 'x') + "005");

    EXPECT_EQ(tv::decode_utf8_text("Caf\xc3\xa9"), "Caf\xc3\xa9");
    // A lone byte E9 is not valid UTF-8, so it is taken as Latin-1 and becomes the bytes C3 A9.
    // Valid UTF-8, as in the line above, passes unchanged.
    EXPECT_EQ(tv::decode_utf8_text("Caf\xe9"), "Caf\xc3\xa9");
    EXPECT_EQ(tv::decode_utf8_text("plain"), "plain");
}

class TextWatermarks : public Watermarks
{
  protected:
    static void white(TIXBitmap& b, int w, int h)
    {
        b.Allocate(w, h, ix24RGB);
        tv::edit::each_row(b, [](TRGB* row, int n) { std::fill(row, row + n, TRGB{255, 255, 255}); });
    }
    // The digest of an untouched white page. Tests compare it with a page of the same size to see
    // whether anything was drawn.
    static std::string blank(int w, int h)
    {
        TIXBitmap b;
        white(b, w, h);
        return pixels(b);
    }

    /// text_watermark2 in black at 40 pixels, centred.
    static int draw2(TIXBitmap& page, const std::string& text, const std::string& source, int counter,
                     int mode, int size = 40, const std::string& font = "DejaVu Sans", int opacity = 100)
    {
        return tv::edit_text_watermark2(page, text, font, source, counter, 50, 50, opacity, size, mode, false,
                                        false, false, false, 0, 0, 0, 0);
    }
};

TEST_F(TextWatermarks, FieldsReadBackByTesseract)
{
    const std::string jpg = src + "/harbour view.jpg";
    ASSERT_TRUE(sh("/usr/bin/convert -size 700x120 xc:white " + q(jpg) +
                   " && /usr/bin/exiftool -q -overwrite_original -Copyright='Tervalon Studio' " + q(jpg)));
    const struct {
        int mode;
        const char* text;
        const char* read;
    } cases[] = {
        {0, "Page ##", "Page 01"},
        {1, "", "harbour view.jpg"},
        {2, "", "Tervalon Studio"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.read);
        const auto f = convert_one(jpg, "Text_watermark2(" + std::string(c.text) +
                                            ";50;50;100;DejaVu Sans;40;0;0;0;2;2;2;2;" +
                                            std::to_string(c.mode) + ";0;0;0)");
        ASSERT_EQ(f.end, "_done") << f.body;
        EXPECT_EQ(ocr(out + "/harbour view.png", s.dir()), c.read);
    }

    // A DICOM source named with blanks, quotes and "$".
    const std::string dcm = s.path("scan 'a' $HOME.dcm");
    ASSERT_TRUE(sh("/usr/bin/convert -size 16x16 xc:gray " + q(s.path("d.jpg")) +
                   " && /usr/bin/img2dcm -k "
                   "'PatientName=Anna Smith' -k PatientBirthDate=19700102 " +
                   q(s.path("d.jpg")) + " " + q(dcm)));
    ::setenv("TERVALON_PROGRAM_DIR", TERVALON_BIN_DIR, 1);
    const struct {
        // Modes 11 and 12 take the patient's name and birth date from the source. The date is
        // stored as 19700102 and drawn as 1970.01.02.
        int mode;
        const char* read;
    } dicom[] = {{11, "Anna Smith"}, {12, "1970.01.02"}};
    for (const auto& c : dicom) {
        SCOPED_TRACE(c.read);
        TIXBitmap page;
        white(page, 700, 120);
        ASSERT_EQ(draw2(page, "", dcm, 1, c.mode), 0);
        save(page, s.path("dicom.png"));
        EXPECT_EQ(ocr(s.path("dicom.png"), s.dir()), c.read);
    }
    // A file the dumper cannot read draws nothing.
    TIXBitmap page;
    white(page, 100, 40);
    // The source is a JPEG here. The result is still 0, and the text x is not drawn in place of
    // the field.
    EXPECT_EQ(draw2(page, "x", jpg, 1, 11), 0);
    EXPECT_EQ(pixels(page), blank(100, 40));
    ::unsetenv("TERVALON_PROGRAM_DIR");
}

TEST_F(TextWatermarks, InkedBoxAsAnnotateAndAutomaticSize)
{
    const std::string text = "Tervalon 42";
    TIXBitmap page;
    white(page, 400, 120);
    ASSERT_EQ(tv::edit_text_watermark2(page, text, "DejaVu Sans", "", 1, 20, 20, 100, 40, 0, false, false,
                                       false, false, 0, 0, 0, 1),
              0);
    save(page, s.path("ours.png"));
    const std::string theirs = s.path("theirs.png");
    // At a density of 72 one point is one pixel, so both sides draw at 40 pixels. -annotate counts
    // y to the baseline and not to the top of the line, so 58 stands against the 20 above: 38
    // pixels more for the part over the baseline.
    ASSERT_TRUE(sh("/usr/bin/convert -size 400x120 xc:white -font " + q(kFontFile) +
                   " -density 72 -pointsize 40 -fill black -annotate +21+58 " + q(text) + " " + q(theirs)));
    const auto a = ink_box(s.path("ours.png"), s.dir()), b = ink_box(theirs, s.dir());
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(a[static_cast<size_t>(i)], b[static_cast<size_t>(i)], 2) << "box value " << i;

    // Size -3 makes the line, measured on "O", a fifth of the page's height:
    // two lines lie 600 pixels apart on a 3000-pixel page.
    TIXBitmap tall;
    white(tall, 700, 3000);
    // The text holds a backslash and an n, not a line feed; the drawing takes the pair as its line
    // separator.
    ASSERT_EQ(draw2(tall, "O\\nO", "", 1, 0, -3), 0);
    std::vector<int> tops;
    bool inked_before = false;
    for (int y = 0; y < tall.Height(); ++y) {
        const TRGB* row = reinterpret_cast<TRGB*>(tall.ScanLine(y));
        bool inked = false;
        for (int x = 0; x < tall.Width() && !inked; ++x)
            inked = row[x].g < 128;
        // A row with ink below a row without opens a new line of text. The letter O has ink in
        // each row from its top to its bottom, so it counts once.
        if (inked && !inked_before)
            tops.push_back(y);
        inked_before = inked;
    }
    ASSERT_EQ(tops.size(), 2u);
    EXPECT_NEAR(tops[1] - tops[0], 600, 30);
}

TEST_F(TextWatermarks, GlyphsLargerThanThePageStillCoverIt)
{
    // A full block on a small page: once its glyph is larger than the page,
    // the part of it on the page is inked all over.
    const std::string block = "\xE2\x96\x88";
    const struct {
        int size;
        bool covers;
    } cases[] = {{40, false}, {600, true}, {3000, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        TIXBitmap page;
        white(page, 300, 200);
        ASSERT_EQ(draw2(page, block, "", 1, 0, c.size), 0);
        std::int64_t inked = 0;
        for (int y = 0; y < page.Height(); ++y) {
            const TRGB* row = reinterpret_cast<TRGB*>(page.ScanLine(y));
            for (int x = 0; x < page.Width(); ++x)
                inked += row[x].g < 128;
        }
        // All 60000 pixels must be dark once the glyph is larger than the page. At size 40 the
        // block is smaller than the page, and only some ink is asked for.
        if (c.covers)
            EXPECT_EQ(inked, 300 * 200);
        else
            EXPECT_GT(inked, 0);
    }
}

TEST_F(TextWatermarks, CountersLinesAndTheOlderAction)
{
    // Drawings are compared by digest, with no reading of glyphs: equal pages mean that the fields
    // were filled in alike.
    const auto drawn2 = [&](const std::string& text, int counter, int mode) {
        TIXBitmap page;
        white(page, 300, 200);
        EXPECT_EQ(draw2(page, text, "", counter, mode, 12), 0);
        return pixels(page);
    };
    EXPECT_EQ(drawn2("", 1, 9), drawn2("1", 1, 0)) << "the page number is the counter";
    EXPECT_EQ(drawn2("Page ##", 5, 0), drawn2("Page 01", 5, 0)) << "the counter of a text is 1";
    std::string a29, a30;
    for (int i = 0; i < 29; ++i)
        a29 += "A\\n";
    // a29 ends in its 29th separator. With one more A it has 30 lines and 29 separators; a30 adds
    // a 30th separator and ZZZ, which must not show.
    a30 = a29 + "A\\nZZZ";
    EXPECT_EQ(drawn2(a29 + "A", 1, 0), drawn2(a30, 1, 0)) << "the text after the 30th separator is dropped";
    // Without this check, a limit that dropped the 30th line as well could pass.
    EXPECT_NE(drawn2(a29 + "A", 1, 0), drawn2(a29, 1, 0));

    const auto drawn1 = [&](const std::string& text, int counter, int mode, std::uint32_t colour) {
        TIXBitmap page;
        white(page, 200, 60);
        EXPECT_EQ(tv::edit_text_watermark(page, text, "DejaVu Sans", "", counter, 50, 50, 100, 20, mode, true,
                                          false, false, false, colour, 0),
                  0);
        return pixels(page);
    };
    const std::string empty = blank(200, 60);
    EXPECT_EQ(drawn1("", 1, 9, 0), drawn1("2", 1, 0, 0)) << "the older action counts from the next page";
    // In the older action ## takes the counter that is passed, 7 here, unlike the newer one, where
    // a text counts as 1.
    EXPECT_EQ(drawn1("IMG_##", 7, 0, 0), drawn1("IMG_07", 1, 0, 0));
    // Two blank pages would be equal as well, so a drawing also has to differ from the blank page.
    EXPECT_NE(drawn1("Tervalon", 1, 0, 0), empty);
    // White text is drawn on a box of gray 165 keyed away with tolerance 60:
    // on a white page the box leaves no trace, only the lightest edges of the
    // glyphs stay.
    TIXBitmap white_text;
    white(white_text, 200, 60);
    ASSERT_EQ(tv::edit_text_watermark(white_text, "Tervalon", "DejaVu Sans", "", 1, 50, 50, 100, 20, 0, true,
                                      false, false, false, 0xFFFFFF, 0),
              0);
    int darkest = 255;
    tv::edit::each_row(white_text, [&](TRGB* row, int w) {
        for (int x = 0; x < w; ++x)
            darkest = std::min(darkest, static_cast<int>(row[x].g));
    });
    // Keying removes what lies within 60 of 165, so a pixel that remains has at least 225. A value
    // below 255 shows that something was drawn at all.
    EXPECT_GE(darkest, 165 + 60);
    EXPECT_LT(darkest, 255);
    // Turned text.
    TIXBitmap page;
    white(page, 200, 200);
    EXPECT_EQ(tv::edit_text_watermark(page, "Tervalon", "DejaVu Sans", "", 1, 50, 50, 100, 20, 0, false,
                                      false, false, false, 0, 30),
              0);
    EXPECT_NE(pixels(page), blank(200, 200));
}

TEST_F(TextWatermarks, OnlyTheChosenPageOfTheFile)
{
    const std::string tif = src + "/pages.tif";
    ASSERT_TRUE(sh("/usr/bin/convert -size 120x60 xc:white xc:white xc:white -depth 8 " + q(tif)));
    // The 2 before the closing 0 is the page to draw on.
    const auto f =
        convert_one(tif, "Text_watermark2(Tervalon;50;50;100;DejaVu Sans;30;0;0;0;2;2;2;2;0;0;2;0)", "TIF");
    ASSERT_EQ(f.end, "_done") << f.body;
    // The pages passed over are reported as Done too, so only the pixels compared below tell which
    // page was drawn on.
    EXPECT_NE(
        f.body.find("Page 1:#     Text Watermark...Done#     Page 2:#     Text Watermark...Done#     Page 3:#"
                    "     Text Watermark...Done#"),
        std::string::npos)
        << f.body;
    // The three pages of the source are alike, so the first serves as the reference for all of
    // them.
    const Pixels blank = decode(tif, 0, s.dir());
    EXPECT_EQ(decode(out + "/pages.tif", 0, s.dir()).rgb, blank.rgb);
    EXPECT_NE(decode(out + "/pages.tif", 1, s.dir()).rgb, blank.rgb);
    EXPECT_EQ(decode(out + "/pages.tif", 2, s.dir()).rgb, blank.rgb);
}

TEST_F(TextWatermarks, BadTextsAndFields)
{
    const std::string plain = s.path("plain.png");
    ASSERT_TRUE(sh("/usr/bin/convert -size 20x20 xc:white " + q(plain)));
    const std::string empty = blank(400, 80);
    const struct {
        const char* what;
        std::string text, font, source;
        int mode, size, opacity, result;
        // Kept apart from result because a call can succeed without ink: blank text, a missing
        // field or opacity below 0 return 0 and leave the page white. Of these cases only the two
        // unusable sizes return 1.
        bool drawn;
    } cases[] = {
        {"an unknown font falls back", "Tervalon", "No Such Font 123", "", 0, 30, 100, 0, true},
        {"a text of 300 characters", std::string(300, 'W'), "DejaVu Sans", "", 0, 10, 100, 0, true},
        {"blanks only", "   ", "DejaVu Sans", "", 0, 30, 100, 0, false},
        {"a source without EXIF", "x", "DejaVu Sans", plain, 2, 30, 100, 0, false},
        {"a missing source", "x", "DejaVu Sans", s.path("gone.jpg"), 3, 30, 100, 0, false},
        {"the date of a source without EXIF is today's", "x", "DejaVu Sans", plain, 4, 30, 100, 0, true},
        {"opacity above 100", "Tervalon", "DejaVu Sans", "", 0, 30, 250, 0, true},
        {"opacity below 0", "Tervalon", "DejaVu Sans", "", 0, 30, -40, 0, false},
        {"size 0", "Tervalon", "DejaVu Sans", "", 0, 0, 100, 1, false},
        {"a size too large to draw", "Tervalon", "DejaVu Sans", "", 0, 2000000, 100, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TIXBitmap page;
        white(page, 400, 80);
        EXPECT_EQ(draw2(page, c.text, c.source, 1, c.mode, c.size, c.font, c.opacity), c.result);
        EXPECT_EQ(pixels(page) != empty, c.drawn);
        TIXBitmap old;
        white(old, 400, 80);
        // The older action has to return the same value as the newer one for each case; its pixels
        // are not compared.
        EXPECT_EQ(tv::edit_text_watermark(old, c.text, c.font, c.source, 1, 50, 50, c.opacity, c.size, c.mode,
                                          false, false, false, false, 0, 0),
                  c.result);
    }
}

} // namespace
