// Split, separation and clone: the routines on coordinate-coded pages, and
// real Dravik8 jobs whose extra pages reach the output file.
#include "../engine2/run_util.h"

#include "engine/core/declare.h"
#include "engine/edit/declare_edit.h"
#include "engine/edit/edit_split.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/io/imageio.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

namespace {

using namespace tv;
using tvtest::sh;

/// Red = x, green = y, blue 7.
void code(TIXBitmap& b, int w, int h)
{
    b.Allocate(w, h, ix24RGB);
    // The initialiser lists blue first, so x lands in red. Both coordinates are cut to 8 bits, so
    // the codes would repeat on a page wider or taller than 256.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixels(x, y, TRGB{7, std::uint8_t(y), std::uint8_t(x)});
}

/// "WxH+R+G" of every page of a TIFF: size and the top-left pixel's red and green.
std::string tiff_pages(const std::string& file)
{
    std::string s;
    TIXBitmap b;
    auto io = TImageIO::CreateFromBitmap(&b);
    // The page count has to be read before the loop. Each pass then picks an index and loads that
    // page into the same bitmap b, which replaces the page before it.
    io->ParamsFromFile(file);
    const int n = io->Params().TIFF_ImageCount();
    for (int i = 0; i < n; ++i) {
        io->Params().SetImageIndex(i);
        io->LoadFromFile(file);
        const TRGB c = b.GetPixels(0, 0);
        // The blank goes between pages only, so the result has no trailing one, unlike the text
        // from SplitJobs::sizes.
        s += (i ? " " : "") + std::to_string(b.Width()) + "x" + std::to_string(b.Height()) + "+" +
             std::to_string(c.r) + "+" + std::to_string(c.g);
    }
    return s;
}

class Split : public ::testing::Test {
protected:
    // Must stay above temp, whose initialiser calls s.path; members are initialised in the order
    // of their declaration.
    tvtest::Scratch s;
    std::string temp = s.path("temp");
    void SetUp() override
    {
        // The edits get a folder of this test's own for their side files, so a later check that it
        // is empty shows whether one was left behind.
        plat::force_directories(temp);
        set_declare_temp_folder(temp);
    }
};

TEST_F(Split, TilesRowByRowWithTheRestInTheLastOnes)
{
    TIXBitmap page;
    code(page, 100, 60);
    const std::string f = s.path("tiles.tif");
    ASSERT_EQ(edit_split(page, 2, 3, f), 0);
    // Each tile's top-left code is its position on the page. 100 / 3 gives cuts at 33 and 66 and
    // the last column takes the remaining 34; 60 / 2 gives rows at 0 and 30.
    EXPECT_EQ(tiff_pages(f), "33x30+0+0 33x30+33+0 34x30+66+0 33x30+0+30 33x30+33+30 34x30+66+30");
    EXPECT_EQ(page.Width(), 100) << "the page itself stays";

    // Counts that divide by zero or leave a tile without pixels write nothing.
    struct {
        // The last three fail through rounding of the tile width. 5 / 6 becomes 1, and five tiles
        // use up all 5 pixels; 6 / 4 becomes 2, and three tiles use up all 6; 9 / 6 becomes 2, and
        // five tiles would already need 10.
        int w, rows, columns;
    } bad[] = {{100, 0, 3}, {100, 2, 0}, {100, -1, 3}, {5, 1, 6}, {6, 1, 4}, {9, 1, 6}};
    for (const auto& c : bad) {
        SCOPED_TRACE(std::to_string(c.w) + " / " + std::to_string(c.rows) + " x " + std::to_string(c.columns));
        TIXBitmap p;
        code(p, c.w, 10);
        const std::string g = s.path("bad.tif");
        EXPECT_EQ(edit_split(p, c.rows, c.columns, g), 1);
        EXPECT_FALSE(plat::file_exists(g));
        // The grid refuses only counts below 1. Widths too small for a split, such as 5 pixels in
        // 6 columns, still return 0 because no tile has to be made.
        EXPECT_EQ(edit_split_grid(p, c.rows, c.columns), c.rows < 1 || c.columns < 1 ? 1 : 0);
    }
}

TEST_F(Split, TheGridFallsWhereTheCutsWould)
{
    TIXBitmap page;
    page.Allocate(10, 9, ix24RGB);
    page.Fill(0xFFFFFF);
    ASSERT_EQ(edit_split_grid(page, 2, 3), 0);
    // Across 10 / 3 accumulated: 3.33, 6.67; down the rounded step 4 (4.5).
    std::string across, down;
    // Row 0 and column 0 lie on no cut line of their own direction, so a black pixel in the row
    // marks a vertical line and one in the column a horizontal line.
    for (int x = 0; x < 10; ++x)
        across += page.GetPixels(x, 0).r == 0 ? '|' : '.';
    for (int y = 0; y < 9; ++y)
        down += page.GetPixels(0, y).r == 0 ? '-' : '.';
    EXPECT_EQ(across, "...|...|..");
    EXPECT_EQ(down, "....-....");
}

TEST_F(Split, SeparationsAreGrayPagesOfTheChosenChannels)
{
    TIXBitmap page;
    code(page, 20, 10);
    const std::string f = s.path("planes.tif");
    ASSERT_EQ(edit_separate_rgb(page, 1, 0, 1, f), 0);
    // Red (x), then blue (7).
    EXPECT_EQ(tiff_pages(f), "20x10+0+0 20x10+7+7");
    TIXBitmap second;
    auto io = TImageIO::CreateFromBitmap(&second);
    io->Params().SetImageIndex(0);
    io->LoadFromFile(f);
    // The top-left pixel is 0 in both the red and the green plane and cannot tell them apart. At
    // (13, 4) red gives 13 and green would give 4.
    EXPECT_EQ(second.GetPixels(13, 4).r, 13);

    ASSERT_EQ(edit_separate_cmyk(page, 1, 1, 1, 1, s.path("ink.tif")), 0);
    TIXBitmap plane;
    auto pio = TImageIO::CreateFromBitmap(&plane);
    pio->ParamsFromFile(s.path("ink.tif"));
    EXPECT_EQ(pio->Params().TIFF_ImageCount(), 4);
    EXPECT_EQ(edit_separate_rgb(page, 0, 0, 0, s.path("none.tif")), 1);
    EXPECT_FALSE(plat::file_exists(s.path("none.tif")));
    // The 2 counts as not chosen, which leaves no channel at all and fails like the three zeros
    // above.
    EXPECT_EQ(edit_separate_rgb(page, 2, 0, 0, s.path("none.tif")), 1) << "only 1 selects";

    // Without a file the page shows its first chosen channel.
    ASSERT_EQ(edit_separate_rgb(page, 0, 1, 0, ""), 0);
    // At (3, 6) the codes are red 3, green 6, blue 7, so 6 in both red and blue means the green
    // plane now fills the whole page.
    EXPECT_EQ(page.GetPixels(3, 6).r, 6);
    EXPECT_EQ(page.GetPixels(3, 6).b, 6);
    EXPECT_TRUE(plat::list_folder(temp).empty());
}

TEST_F(Split, CloneFillsASheetOfCells)
{
    // 2 x 2 cells of 100 x 50 on 200 x 100; the 400 x 400 page fits at 50 x 50,
    // centred 25 px into each cell.
    TIXBitmap page;
    page.Allocate(400, 400, ix24RGB);
    page.Fill(0x0000FF);
    ASSERT_EQ(edit_clone(page, 0, 0, 200, 100, -1, 2, 2, 0x00FF00, true), 0);
    EXPECT_EQ(page.Width(), 200);
    EXPECT_EQ(page.Height(), 100);
    EXPECT_FALSE(page.HasAlphaChannel());
    std::string row;
    // One sample every 5 px: 5 green are the 25 px margin, 10 red the 50 px copy, and the 10 green
    // between them the right margin of one cell plus the left margin of the next. Fill takes red
    // from the low byte, so 0x0000FF is red.
    for (int x = 0; x < 200; x += 5)
        row += page.GetPixels(x, 25).r == 255 ? 'r' : page.GetPixels(x, 25).g == 255 ? 'g' : '?';
    EXPECT_EQ(row, "gggggrrrrrrrrrrggggggggggrrrrrrrrrrggggg");

    // Kept at its size the page overlaps its neighbours: the later copy wins.
    TIXBitmap coded;
    code(coded, 60, 30);
    // Two cells of 50 px each receive a copy 60 px wide, so both copies cover columns 50 to 59. At
    // 55 the first would show 55 and the second shows 5.
    ASSERT_EQ(edit_clone(coded, 0, 0, 100, 30, -1, 1, 2, 0, false), 0);
    EXPECT_EQ(coded.GetPixels(55, 0).r, 5) << "the second copy starts at 50";
    // The first copy starts at 0: a page wider than its cell is not centred, or this code would be
    // shifted.
    EXPECT_EQ(coded.GetPixels(49, 0).r, 49);

    // One inch at 100 per cm is 254 px.
    TIXBitmap small;
    code(small, 4, 4);
    ASSERT_EQ(edit_clone(small, 1, 1, 1, 1, 100, 1, 1, 0, false), 0);
    EXPECT_EQ(small.Width(), 254);

    for (const auto& [rows, columns] : {std::pair{0, 2}, {2, 0}, {-1, -1}}) {
        TIXBitmap p;
        code(p, 8, 8);
        EXPECT_EQ(edit_clone(p, 0, 0, 100, 100, -1, rows, columns, 0, true), 1);
        // The old width shows that the counts are refused before the page is replaced by the
        // sheet.
        EXPECT_EQ(p.Width(), 8);
    }
    TIXBitmap p;
    code(p, 8, 8);
    EXPECT_EQ(edit_clone(p, 0, 0, 0, 100, -1, 1, 1, 0, true), 1) << "an empty canvas";
    EXPECT_EQ(p.Width(), 8);
}

TEST_F(Split, EveryActionOfThisFamilyRefusesAnEmptyPage)
{
    // Edits that must return 1 on an empty page and leave it empty. The grid is tested apart below
    // because it returns 0 there.
    const std::function<int(TIXBitmap&)> acts[] = {
        [&](TIXBitmap& b) { return edit_split(b, 2, 2, s.path("e.tif")); },
        [](TIXBitmap& b) { return edit_separate_rgb(b, 1, 1, 1, ""); },
        [&](TIXBitmap& b) { return edit_separate_cmyk(b, 1, 0, 0, 0, s.path("e.tif")); },
        [](TIXBitmap& b) { return edit_clone(b, 0, 0, 50, 50, -1, 2, 2, 0, true); },
    };
    for (const auto& act : acts) {
        TIXBitmap empty;
        EXPECT_EQ(act(empty), 1);
        EXPECT_TRUE(empty.IsEmpty());
    }
    TIXBitmap empty;
    EXPECT_EQ(edit_split_grid(empty, 2, 2), 0) << "no line to draw";
    EXPECT_FALSE(plat::file_exists(s.path("e.tif")));
    EXPECT_TRUE(plat::list_folder(temp).empty());
}

class SplitJobs : public tvtest::RunFixture {
protected:
    /// "WxH" of every page of an image, by ImageMagick.
    std::string sizes(const std::string& file)
    {
        // Every call reuses this file; the shell's redirection truncates it first. The format ends
        // each page with a blank, hence the trailing blanks in the expected texts. A missing image
        // makes identify fail and yields the marker that the failing jobs expect.
        const std::string txt = s.path("sizes.txt");
        if (!sh("/usr/bin/identify -format '%wx%h ' " + plat::shell_quote(file) + " > " + plat::shell_quote(txt) +
                " 2>/dev/null"))
            return "<unreadable>";
        return plat::read_file_bytes(txt).value_or("");
    }
    std::string raw(const std::string& file, const std::string& ops)
    {
        // Gray at depth 8 is one byte per pixel without a header, so comparing two results
        // compares every pixel.
        const std::string r = s.path("pix.gray");
        if (!sh("/usr/bin/convert " + plat::shell_quote(file) + " " + ops + " -depth 8 " +
                plat::shell_quote("gray:" + r)))
            return "<unreadable>";
        return plat::read_file_bytes(r).value_or("");
    }
};

TEST_F(SplitJobs, ExtraPagesReachTheOutput)
{
    const std::string tif = src + "/two.tif", png = src + "/photo.png";
    ASSERT_TRUE(sh("/usr/bin/convert -size 100x60 xc:red xc:blue -depth 8 " + plat::shell_quote(tif)));
    ASSERT_TRUE(sh("/usr/bin/convert -seed 2 -size 40x30 plasma:fractal -depth 8 " + plat::shell_quote(png)));
    // The PNG source is therefore written as photo.tif, the name that the destination below relies
    // on.
    j.set("Main", "Dest_ext", "TIF");
    // The chain runs for each page of the source: two pages of 2 x 3 tiles make the 12 sizes of
    // the first case. The report needs to be only a part of the log text.
    struct Case {
        const char* chain;
        std::string source;
        std::string sizes;
        const char* report;
    } cases[] = {
        {"split(2;3)\r\n", tif,
         "33x30 33x30 34x30 33x30 33x30 34x30 33x30 33x30 34x30 33x30 33x30 34x30 ", "Split...Done#     Page 2:"},
        // Only the last line's side file reaches the output.
        {"split(2;3)\r\nmirror(1)\r\n", png, "40x30 ", "Split...Done#     Mirror...Done"},
        // A second split of one page fails, and with it the file.
        {"split(1;2)\r\nsplit(2;1)\r\n", png, "<unreadable>", "Split...Done#     Split...Fail"},
        {"separate_rgb(1;1;1)\r\n", png, "40x30 40x30 40x30 ", "Separate RGB...Done"},
        {"clone(60;80;-1;1;1;2;2;0;0;0;1)\r\n", png, "80x60 ", "Clone...Done"},
        {"split(0;3)\r\n", png, "<unreadable>", "Split...Fail"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chain);
        // The cases share output names. Without this, a job that should write nothing would find
        // the photo.tif of the case before it.
        tv::delete_tree(out);
        write_list({c.source});
        tvtest::write_utf16(act, c.chain);
        const auto log = run("1", true);
        // The at call throws if the log has no entry under this key, which ends the test here.
        const auto& f = log.files.at("1*1*1");
        EXPECT_NE(f.body.find(c.report), std::string::npos) << f.body;
        const std::string dest = out + (c.source == tif ? "/two.tif" : "/photo.tif");
        EXPECT_EQ(sizes(dest), c.sizes);
        // Holds for the failing chains too: side files may not outlive the job.
        EXPECT_TRUE(plat::list_folder(s.path("temp")).empty());
    }

    // The green separation is ImageMagick's green channel.
    tv::delete_tree(out);
    write_list({png});
    tvtest::write_utf16(act, "separate_rgb(0;1;0)\r\n");
    ASSERT_EQ(run("1", true).files.at("1*1*1").end, "_done");
    EXPECT_EQ(sizes(out + "/photo.tif"), "40x30 ");
    EXPECT_EQ(raw(out + "/photo.tif", ""), raw(png, "-channel G -separate"));

    // A run from the main window's preview only draws the cut lines.
    tv::delete_tree(out);
    write_list({tif});
    // The setting stays in j for every later run, so this job has to come last.
    j.set("Main", "From_main", "1");
    tvtest::write_utf16(act, "split(2;3)\r\n");
    ASSERT_EQ(run("1", true).files.at("1*1*1").end, "_done");
    EXPECT_EQ(sizes(out + "/two.tif"), "100x60 100x60 ");
    // Column 33 is the first cut of 100 / 3, and row 10 is well away from the horizontal cut at
    // 30. The page is red there, which is not 0 in gray, so a zero byte can only be the line.
    EXPECT_EQ(raw(out + "/two.tif[0]", "-crop 1x1+33+10 -colorspace gray"), std::string(1, '\0'));
}

} // namespace
