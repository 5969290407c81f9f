// Multi-page TIFF assembly read back with tiffinfo, and the small raster
// writers byte for byte.
#include "helpers_util.h"

#include "imaging/container/ixbitmap.h"

#include <regex>

namespace {

using namespace std::string_literals;
using tvtest::must;
using tvtest::slurp;

class Tiffs : public tvtest::OddScratch {
protected:
    void SetUp() override
    {
        OddScratch::SetUp();
        // A skip inside SetUp keeps the test body from running. Tools that only some tests need
        // are asked for in those tests.
        for (const char* p : {"/usr/bin/gm", "/usr/bin/tiffinfo"})
            if (!tvtest::have(p))
                GTEST_SKIP() << p << " is not installed";
    }
    /// "WxH" of every page of a TIFF, blank-separated.
    static std::string page_sizes(const std::string& tif)
    {
        const std::string info = must({"tiffinfo", tif});
        std::string sizes;
        // tiffinfo prints one such line per page in file order, so the matches also give the page
        // order.
        const std::regex re("Image Width: (\\d+) Image Length: (\\d+)");
        // The iterator keeps a pointer to the expression, so re has to be a named object that
        // outlives the loop.
        for (auto it = std::sregex_iterator(info.begin(), info.end(), re); it != std::sregex_iterator(); ++it)
            sizes += (sizes.empty() ? "" : " ") + (*it)[1].str() + "x" + (*it)[2].str();
        return sizes;
    }
    // Pages differ only in size, which is how the tests below recognise them after merging.
    std::string tiff(const std::string& name, const std::string& size)
    {
        must({"gm", "convert", "-size", size, "xc:gray", "-compress", "none", at(name)});
        return at(name);
    }
};

// Low byte first, higher bits cut off. The braces build a string of exactly two characters, so
// zero bytes are kept.
std::string le16(unsigned v) { return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
std::string le32(unsigned v) { return le16(v & 0xFFFF) + le16(v >> 16); }

/// A placeable WMF of 1 x 0.5 inch with a red rectangle over all of it.
std::string wmf()
{
    // The 20 bytes the checksum covers. The box is 1440 x 720 at 1440 units per inch, which makes
    // 1 x 0.5 inch.
    std::string ph = le32(0x9AC6CDD7) + le16(0) + le16(0) + le16(0) + le16(1440) + le16(720) + le16(1440) + le32(0);
    unsigned sum = 0;
    // XOR over the ten 16-bit words so far. The unsigned casts keep a byte such as 0xD7 from
    // turning negative and spoiling the high half.
    for (size_t i = 0; i < 20; i += 2)
        sum ^= static_cast<unsigned char>(ph[i]) | static_cast<unsigned char>(ph[i + 1]) << 8;
    ph += le16(sum);
    // Each record starts with its length in 16-bit words, counting the length field itself: the
    // window extent is 4 + 2 + 2 + 2 = 10 bytes, so 5. Arguments stand in reverse order, y before
    // x, and the rectangle gives bottom, right, top, left. A changed record needs its length
    // changed too.
    const std::string records = le32(5) + le16(0x020B) + le16(0) + le16(0) +          // window origin
                                le32(5) + le16(0x020C) + le16(720) + le16(1440) +     // window extent
                                le32(7) + le16(0x02FC) + le16(0) + le32(0x0000FF) + le16(0) +  // red brush
                                le32(4) + le16(0x012D) + le16(0) +                    // select it
                                le32(7) + le16(0x041B) + le16(720) + le16(1440) + le16(0) + le16(0) +
                                le32(3) + le16(0);
    // The size counts words, not bytes: 9 for this header plus 31 for the records gives 40. The 7
    // is the longest record, and the placeable part in front is not counted.
    const std::string header = le16(1) + le16(9) + le16(0x0300) + le32(9 + static_cast<unsigned>(records.size()) / 2) +
                               le16(1) + le32(7) + le16(0);
    return ph + header + records;
}

std::string hex_lines(const std::string& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Without the unsigned type a byte from 0x80 up would give a negative index into digits.
        const auto b = static_cast<unsigned char>(bytes[i]);
        out += digits[b >> 4];
        out += digits[b & 15];
        // A break after 32 bytes, or 64 digits. The metafile's 102 bytes make three full lines and
        // one of 6 bytes.
        if (i % 32 == 31)
            out += "\n";
    }
    return out + "\n";
}

TEST_F(Tiffs, PagesAppendedByTheOutsideTool)
{
    TV_NEED("/usr/bin/tiffcp");
    tiff("a.tif", "10x10");
    tiff("b.tif", "20x10");
    // Source first, target second: the target grows in place, and its old pages stay in front.
    tv::add_to_tiff(at("b.tif"), at("a.tif"));
    EXPECT_EQ(page_sizes(at("a.tif")), "10x10 20x10");
    // A target that does not exist yet is created with the source's pages alone.
    tv::add_to_tiff(at("b.tif"), at("new.tif"));
    EXPECT_EQ(page_sizes(at("new.tif")), "20x10");
    // A file that is no TIFF leaves the target as it was.
    tvtest::write_bytes(at("bad.tif"), "II*\0broken"s);
    // The bytes are compared, not the page list, so even a rewrite with the same pages would be
    // noticed.
    const std::string before = slurp(at("a.tif"));
    tv::add_to_tiff(at("bad.tif"), at("a.tif"));
    EXPECT_EQ(slurp(at("a.tif")), before);
}

TEST_F(Tiffs, RasterSheetsOfADwfBecomePagesInListingOrder)
{
    TV_NEED("/usr/bin/7z");
    const std::string sheets = at("sheets");
    plat::force_directories(sheets + "/one");
    plat::force_directories(sheets + "/two");
    // A sheet is a short text header with the TIFF simply appended, so the raster has to be found
    // inside the file.
    const auto w2d = [&](const std::string& name, const std::string& tif) {
        tvtest::write_bytes(sheets + "/" + name, "(W2D V06.00)\x01\x02 vector data "s + (tif.empty() ? "" : slurp(tif)));
    };
    w2d("one/a.w2d", tiff("a.tif", "10x10"));
    w2d("two/b.w2d", "");  // vector only
    w2d("two/c.w2d", tiff("c.tif", "20x10"));
    w2d("one/d.w2d", tiff("d.tif", "30x10"));
    // It starts with the TIFF signature but is no .w2d file, so it must not become a page.
    tvtest::write_bytes(sheets + "/one/notes.txt", "II*\0 not a sheet"s);
    must({"7z", "a", "-tzip", "-bd", at("plot.zip"), sheets + "/*"});
    // The container is a 12-byte header followed by a plain zip archive.
    tvtest::write_bytes(at("plot.dwf"), "(DWF V06.00)" + slurp(at("plot.zip")));
    // False means success here, true failure, as the missing file below shows.
    EXPECT_FALSE(tv::dwf2tif(at("plot.dwf"), at("plot.tif")));
    // Pages follow the file names a, c, d across both folders; going folder by folder would give
    // 10x10 30x10 20x10. Sheet b holds no raster and adds no page.
    EXPECT_EQ(page_sizes(at("plot.tif")), "10x10 20x10 30x10");
    EXPECT_TRUE(tv::dwf2tif(at("missing.dwf"), at("none.tif")));
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(Tiffs, WmfPicturesOfAnRtfBecomePages)
{
    for (const char* p : {"/usr/bin/wmf2svg", "/usr/bin/rsvg-convert", "/usr/bin/convert"})
        if (!tvtest::have(p))
            GTEST_SKIP() << p << " is not installed";
    const std::string pict = hex_lines(wmf());
    // Two pictures from the same bytes. Only the stated goal width differs, so a difference in
    // page width comes from the RTF and not from the metafile.
    tvtest::write_bytes(at("doc.rtf"), "{\\rtf1\\ansi\n\\par\n}\\par\n"
                                       "{\\pict\\wmetafile8\\picw1440\\pich720\\picwgoal1440\\pichgoal720\n" +
                                           pict + "}\\par\n{\\pict\\wmetafile8\\picwgoalXX\\pichgoal720\n" + pict +
                                           "}\\par\n}\n");
    // The last argument is a scale in percent, and the result 1 tells success: two pages are
    // written.
    EXPECT_EQ(tv::rtf_wmf2tif(at("doc.rtf"), at("doc.tif"), 100), 1);
    // 1440 twips are 96 pixels; a width that is no number counts 100 twips.
    EXPECT_EQ(page_sizes(at("doc.tif")), "96x48 7x48");
    EXPECT_NE(must({"tiffinfo", at("doc.tif")}).find("LZW"), std::string::npos);
    EXPECT_EQ(tv::rtf_wmf2tif(at("doc.rtf"), at("big.tif"), 200), 1);
    // The scale is applied before rounding: 100 twips are 6.67 pixels, doubled 13.33, so 13 and
    // not twice 7.
    EXPECT_EQ(page_sizes(at("big.tif")), "192x96 13x96");
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(Tiffs, HexLinesUncompressedCopiesAndColourCounts)
{
    // Pairs are formed within each line. The odd digits 7 and 3 at line ends give no byte, blank
    // lines are passed over, and the pair zz, which is no hex, comes out as 0x80.
    tvtest::write_bytes(at("hex.txt"), "0aFf7\nzz10\n\n3");
    tv::hex_lines_to_file(at("hex.txt"), at("bytes.bin"));
    EXPECT_EQ(slurp(at("bytes.bin")), "\x0a\xff\x80\x10"s);

    // Red ground, a blue and a lime square: three colours, and LZW at the start so that the
    // uncompressed copy is a real change.
    must({"gm", "convert", "-size", "30x20", "xc:red", "-fill", "blue", "-draw", "rectangle 0,0 9,9", "-fill",
          "lime", "-draw", "rectangle 20,10 29,19", "-compress", "lzw", at("three.tif")});
    EXPECT_EQ(tv::save_uncompressed_tiff(at("three.tif"), at("plain.tif")), 0);
    EXPECT_NE(must({"tiffinfo", at("plain.tif")}).find("Compression Scheme: None"), std::string::npos);
    EXPECT_EQ(tv::count_colors_max256(at("three.tif")), 3);
    must({"gm", "convert", "-size", "256x256", "gradient:red-blue", at("many.png")});
    EXPECT_EQ(tv::count_colors_max256(at("many.png")), 256);
    // A missing file answers 0, a count no readable picture can have.
    EXPECT_EQ(tv::count_colors_max256(at("missing.png")), 0);
}

TEST(SmallWriters, PlainAndRawPpmAndPgm)
{
    tvtest::Scratch s;
    TIXBitmap b;
    b.Allocate(2, 1, ix24RGB);
    std::uint8_t* row = b.ScanLine(0);
    // blue, green, red in memory: black, then pure red.
    const std::uint8_t px[6] = {0, 0, 0, 0, 0, 255};
    std::copy(px, px + 6, row);
    struct Case {
        bool (*write)(TIXBitmap&, const std::string&, int);
        int mode;
        std::string bytes;
    };
    // Colour output turns the order round, so 0, 0, 255 in memory is written as 255 0 0. The two
    // grey modes differ: plain text weighs red as 0.299 * 255 = 76, raw takes the mean, 255 / 3 =
    // 85 or 0x55. The s suffix keeps the zero bytes in the expected text.
    const Case cases[] = {
        {tv::write_ppm, 0, "P3\n2 1\n255\n0 0 0 255 0 0\n"},
        {tv::write_ppm, 1, "P6\n2 1\n255\n\0\0\0\xFF\0\0"s},
        {tv::write_pgm, 0, "P2\n2 1\n255\n0 76\n"},
        {tv::write_pgm, 1, "P5\n2 1\n255\n\0\x55"s},
    };
    for (const auto& c : cases) {
        // Each case writes over the file of the one before, so a writer must replace and not
        // append.
        const std::string path = s.path("out.pnm");
        EXPECT_FALSE(c.write(b, path, c.mode));
        EXPECT_EQ(slurp(path), c.bytes) << c.bytes.substr(0, 2);
    }
    // An unknown mode is no failure by its result, so only the absence of the file tells that
    // nothing was written.
    EXPECT_FALSE(tv::write_ppm(b, s.path("none.ppm"), 2));
    EXPECT_FALSE(plat::file_exists(s.path("none.ppm"))) << "another mode writes nothing";
    // Here true reports the failure: the folder does not exist and the file cannot be opened.
    EXPECT_TRUE(tv::write_pgm(b, s.path("no such folder/x.pgm"), 0));
    EXPECT_EQ(tv::bitmap2swf(b, s.path("out.swf")), 1) << "no SWF encoder here";
    EXPECT_FALSE(plat::file_exists(s.path("out.swf")));
}

} // namespace
