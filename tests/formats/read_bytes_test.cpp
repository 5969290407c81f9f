// Readers that decode pixels byte by byte: raw bitmaps, ARGB files, frame
// strips, scanner files and pattern collections, each made here from its
// layout and checked against the pixels written into it (ImageMagick reads
// the output back).
#include "engine/formats/qelread.h"
#include "engine/formats/read_patterns.h"
#include "engine/formats/read_rawpixels.h"
#include "formats_test_util.h"
#include "imaging/container/ixbitmap.h"
#include "reader_peers.h"

#include <algorithm>
#include <cstdint>

namespace
{

using tv::TQelRead;
using tvtest::rgba_of;
using tvtest::sh;
using tvtest::sq;

// Builds small picture files byte by byte, runs them through the readers and compares the decoded
// pixels with the values that were written. The little-endian and big-endian helpers put numbers
// into the headers, and format builders such as scn and pattern put whole files together from
// them. Most tests use the fixture's read, which writes the file, runs the reading step and checks
// that the source is unchanged and nothing is left behind. Tests that call a single reader method
// set s_file and take a fresh output name themselves, while the scanner and PackBits edge cases
// call their decoders directly on memory.
std::string le16(unsigned v)
{
    return {char(v & 0xFF), char(v >> 8 & 0xFF)};
}
std::string le32(unsigned v)
{
    // The low half goes first, so 0x01020304 becomes 04 03 02 01.
    return le16(v & 0xFFFF) + le16(v >> 16);
}
// The pattern collections further down store their numbers high byte first, unlike the raw, ARGB
// and frame strip headers.
std::string be16(unsigned v)
{
    return {char(v >> 8 & 0xFF), char(v & 0xFF)};
}
std::string be32(unsigned v)
{
    return be16(v >> 16) + be16(v & 0xFFFF);
}

// Holds one reader and its settings for a whole test. Output names pile up in outputs because
// expect_clean looks at the entire temporary folder, including files from earlier reads.
struct ByteReaders : ::testing::Test {
    tvtest::FormatsScratch scratch;
    TQelRead reader;
    std::vector<std::string> outputs;
    void SetUp() override
    {
        if (!tvtest::have_peers())
            GTEST_SKIP() << "ImageMagick missing";
        reader.pSettings = &scratch.settings;
    }
    /// A new output name for the reader; outputs are the only files it may leave.
    void fresh_output()
    {
        // A new name for each run keeps the output of an earlier read from being taken for the
        // result of a later one.
        reader.o_file = tv::temp_path() + ".tif";
        outputs.push_back(reader.o_file);
    }
    // Only names are compared. An output that was never written is no error here; a file under
    // some other name is.
    void expect_clean()
    {
        for (const std::string& f : scratch.temp_entries())
            EXPECT_NE(std::find(outputs.begin(), outputs.end(), scratch.temp() + f), outputs.end())
                << "left behind: " << f;
    }
    /// The file through the reading step; the output name, or "" on failure.
    std::string read(const std::string& name, const std::string& bytes)
    {
        const std::string source = scratch.path(name);
        tvtest::write_bytes(source, bytes);
        reader.s_file = source;
        fresh_output();
        const int result = reader.Read();
        // A source that has vanished reads as an empty string and so fails this check as well.
        EXPECT_EQ(plat::read_file_bytes(source).value_or(""), bytes) << "the source is never changed";
        expect_clean();
        return result == TQelRead::kOk ? reader.o_file : std::string();
    }
    std::string describe(const std::string& file, int page = 0)
    {
        // Gives for example "100x50 srgb 16": size, channels and depth. The page index is needed
        // because identify would otherwise print one entry per page, run together. Callers that
        // care only about the size compare the beginning of the string.
        return tvtest::run_capture(
            {tvtest::kIdentify, "-format", "%wx%h %[channels] %z", file + "[" + std::to_string(page) + "]"});
    }
};

TEST_F(ByteReaders, RawWithHeaderIsSixteenBitsAndOneByteMoreGoesToTheSettingsReader)
{
    // 100 x 50, three planes of 16-bit samples behind a 16-byte header; the
    // raw loader takes samples high byte first.
    std::string raw = std::string(4, '\0') + le16(100) + le16(0) + le16(50) + std::string(6, '\0');
    // The planes follow one another whole. The largest sample is 2 x 20000 + 4999 x 3 = 54997, so
    // nothing overflows 16 bits, and the 20000 offset shows which plane a value came from.
    for (int plane = 0; plane < 3; ++plane)
        for (int i = 0; i < 100 * 50; ++i)
            raw += be16(unsigned(plane * 20000 + i * 3));
    // The header takes 16 bytes and the samples 3 x 100 x 50 x 2 = 30000. This exact size matters,
    // since one more byte sends the file to the other reader below.
    ASSERT_EQ(raw.size(), 30016u);
    // Switched off first, so that a true raw_16bit_now() after the read can only come from the
    // reader.
    scratch.settings.raw_16bit = false;
    const std::string out = read("a.raw", raw);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(describe(out), "100x50 srgb 16");
    EXPECT_TRUE(scratch.settings.raw_16bit_now());
    // Pixel (x, y) = 3 (y * 100 + x) + 20000 plane.
    const std::string px =
        tvtest::run_capture({tvtest::kConvert, out + "[0]", "-depth", "16", "-crop", "1x1+7+2", "rgb:-"});
    ASSERT_EQ(px.size(), 6u);
    // The first byte of each pair is the high one. The casts keep bytes from 0x80 up from widening
    // as negative numbers where char is signed.
    auto sample = [&](int c) { return unsigned(std::uint8_t(px[2 * c])) << 8 | std::uint8_t(px[2 * c + 1]); };
    // Column 7 of row 2 is sample 2 x 100 + 7 = 207, so the three channels hold 621, 20621 and
    // 40621.
    EXPECT_EQ(sample(0), 3u * 207);
    EXPECT_EQ(sample(1), 20000u + 3 * 207);
    EXPECT_EQ(sample(2), 40000u + 3 * 207);

    // One byte more fails the header test: the job's layout reads it.
    scratch.settings.raw_16bit = false;
    // From here the settings alone describe the file. A row takes 40 x 3 = 120 bytes, already a
    // multiple of 8, so the row alignment adds no padding.
    scratch.settings.raw_bmp_width = 40;
    scratch.settings.raw_bmp_height = 20;
    scratch.settings.raw_bmp_bpc = 12;
    scratch.settings.raw_bmp_order = 2;
    scratch.settings.raw_bmp_ralign = 8;
    // 17 is one more than the real header, so the picture starts in the middle of a 16-bit sample;
    // that shows the bytes are skipped by this setting and not by the header's own size.
    scratch.settings.raw_bmp_hsize = 17;
    const std::string other = read("b.raw", raw + "x");
    ASSERT_FALSE(other.empty());
    EXPECT_EQ(describe(other), "40x20 srgb 8");
    EXPECT_FALSE(scratch.settings.raw_16bit_now()) << "12 bits per channel stay 8-bit";
    const std::string got = tvtest::run_capture({tvtest::kConvert, other + "[0]", "-depth", "8", "rgb:-"});
    // At 12 bits per channel each sample is still one byte, so the page equals 2400 bytes of the
    // file taken straight from offset 17.
    EXPECT_EQ(got, raw.substr(17, 40 * 20 * 3));

    // Only the depth changes. The picture now needs 40 x 20 x 3 x 2 = 4800 bytes, which the file
    // easily holds.
    scratch.settings.raw_bmp_bpc = 16;
    ASSERT_FALSE(read("c.raw", raw + "x").empty());
    EXPECT_TRUE(scratch.settings.raw_16bit_now());
}

TEST_F(ByteReaders, ArgbFileKeepsItsAlphaAndAWrongSizeIsNoFile)
{
    const int w = 5, h = 3;
    // The header is 32 + 2 + 2 + 2 + 10 = 48 bytes, with width at 32 and height at 36. With 15
    // pixels of four bytes the file comes to 108.
    std::string rgb = std::string(32, '\0') + le16(w) + le16(0) + le16(h) + std::string(10, '\0');
    std::string want;
    // Alpha is 128 for the first pixel and runs from 254 down to 241 for the others. None is 255,
    // so a lost alpha channel would show at every pixel.
    for (int i = 0; i < w * h; ++i) {
        const char a = i == 0 ? char(128) : char(255 - i), r = char(10 + i), g = char(20 + i),
                   b = char(30 + i);
        rgb += std::string{a, r, g, b};
        // The file stores alpha first, the comparison wants it last.
        want += std::string{r, g, b, a};
    }
    const std::string out = read("a.rgb", rgb);
    ASSERT_FALSE(out.empty());
    EXPECT_TRUE(rgba_of(out) == want) << "pixels differ";
    // Not 48 plus four bytes per pixel: no reader takes it.
    EXPECT_TRUE(read("b.rgb", rgb + "xy").empty());
}

TEST_F(ByteReaders, FrameStripBecomesOnePagePerFrame)
{
    const std::string png = scratch.path("strip.png");
    ASSERT_TRUE(sh("/usr/bin/convert -seed 4 -size 400x100 plasma:red-green -depth 8 " + sq(png)));
    const std::string body = plat::read_file_bytes(png).value_or("");
    // The picture size lies at offset 6, the frame count at 10 and the PNG itself at 12.
    const auto car = [&](unsigned frames) {
        return "SN" + std::string(4, '\0') + le32(unsigned(body.size())) + le16(frames) + body;
    };
    const std::string out = read("a.car", car(4));
    ASSERT_FALSE(out.empty());
    ASSERT_EQ(tvtest::page_count(out), 4);
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(describe(out, k).substr(0, 7), "100x100");
        // Frame k is the 100-pixel-wide piece that starts at column 100 k of the strip.
        const std::string crop =
            tvtest::run_capture({tvtest::kConvert, png, "-crop", "100x100+" + std::to_string(100 * k) + "+0",
                                 "-depth", "8", "rgba:-"});
        EXPECT_TRUE(rgba_of(out, k) == crop) << "pixels differ";
    }
    // With no frames there is no width to divide the strip into.
    EXPECT_TRUE(read("b.car", car(0)).empty());
    std::string wrongSize = car(4);
    // Offset 6 is the low byte of the stored size, which no longer matches the PNG that follows.
    wrongSize[6] = char(wrongSize[6] + 1);
    EXPECT_TRUE(read("c.car", wrongSize).empty());
}

std::string scn(int w, int h, const std::string& samples, bool widthFirst = true)
{
    // The two attributes may come in either order, so the builder can write both forms.
    const std::string size =
        widthFirst ? "pix width=\"" + std::to_string(w) + "\" height=\"" + std::to_string(h) + "\""
                   : "pix height=\"" + std::to_string(h) + "\" width=\"" + std::to_string(w) + "\"";
    return "<scan><" + size + "/>ImageData\r\n\r\n" + samples;
}

TEST_F(ByteReaders, ScannerSamplesAreTwelveBitGrey)
{
    // 0x0A30 shifted right by 4 is 0xA3; 0x0FFF gives 0xFF.
    std::string samples;
    // Samples are stored low byte first, so 30 0A is 0x0A30. The length is given with each literal
    // so that it counts bytes exactly.
    for (int i = 0; i < 6; ++i)
        samples += i % 2 ? std::string("\xFF\x0F", 2) : std::string("\x30\x0A", 2);
    for (bool widthFirst : {true, false}) {
        // Six samples fill 3 x 2 pixels. Because the row length is odd, the alternating values
        // start the second row with FF, which would expose a shifted or repeated row.
        const std::string out = read(widthFirst ? "a.scn" : "b.scn", scn(3, 2, samples, widthFirst));
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(describe(out), "3x2 gray 8");
        EXPECT_EQ(tvtest::run_capture({tvtest::kConvert, out + "[0]", "-depth", "8", "gray:-"}),
                  "\xA3\xFF\xA3\xFF\xA3\xFF");
    }
}

TEST_F(ByteReaders, ScannerFileCutInsideASampleEndsTheRow)
{
    TIXBitmap b;
    // The last sample has its first byte only: the row ends there.
    ASSERT_TRUE(tv::decode_scn(scn(2, 2, std::string("\x30\x0A\x30\x0A\x30\x0A\x30", 7)), b));
    // Four samples need 8 bytes and there are 7. The third sample is complete and opens row 1; the
    // fourth, whose first byte lies at offset 3 of the row, stays 0.
    EXPECT_EQ(b.ScanLine(1)[0], 0xA3);
    EXPECT_EQ(b.ScanLine(1)[3], 0);
    // Sizes the data cannot fill, and files without size or data, are no scan.
    for (const std::string& bad :
         {scn(60000, 60000, "\x01\x02"), scn(0, 5, "\x01\x02"), std::string("ImageData\r\n\r\n\x01\x02"),
          std::string("pix width=\"2\" height=\"1\"")}) {
        // A new bitmap for each case shows that a refused file leaves it empty. The first case
        // claims 60000 x 60000 samples, about 7.2 GB, with two bytes of data behind it.
        TIXBitmap none;
        EXPECT_FALSE(tv::decode_scn(bad, none));
        EXPECT_TRUE(none.IsEmpty());
    }
}

// Pattern collections.

std::string channel(int side, const std::string& data, bool packed)
{
    // The fixed part is 31 bytes long: 12 zeros, the corners 0, 0, side, side, a 16-bit 8, and
    // then the flag for packed data. Unpacked samples follow directly.
    std::string c =
        std::string(12, '\0') + be32(0) + be32(0) + be32(unsigned(side)) + be32(unsigned(side)) + be16(8);
    c += char(packed ? 1 : 0);
    if (!packed)
        return c + data;
    // One PackBits run of 128-byte pieces per row, with a 0x80 no-op in front.
    std::string table, code;
    // Each row is packed on its own, because the table stores one length per row. All lengths come
    // before the code, hence the two separate strings.
    for (int y = 0; y < side; ++y) {
        std::string row = "\x80";
        for (int x = 0; x < side;) {
            // One control byte covers at most 128 bytes, so longer rows are split into pieces.
            const int n = std::min(128, side - x);
            const std::string piece = data.substr(std::size_t(y * side + x), std::size_t(n));
            if (piece.find_first_not_of(piece[0]) == std::string::npos) {
                // A piece of 32 equal bytes gets control byte -31 and one value. A single byte
                // gives 0, which PackBits reads as one literal, so that case comes out right too.
                row += char(1 - n);
                row += piece[0];
            } else {
                // The control byte of a literal piece is its length less one: 31 for 32 bytes.
                row += char(n - 1) + piece;
            }
            x += n;
        }
        // The length includes the no-op byte in front: a literal row of 32 takes 34 bytes, a flat
        // one 3.
        table += be16(unsigned(row.size()));
        code += row;
    }
    return c + table + code;
}

/// A pattern of the given mode and rectangle; `planes` holds the channels.
std::string pattern(int mode, int width, int height, const std::vector<std::string>& planes, bool packed)
{
    std::string body =
        be32(0) + be32(0) + be32(unsigned(height)) + be32(unsigned(width)) + be32(unsigned(planes.size()));
    // Every channel is built as a square with the pattern's width as its side, so each plane must
    // hold width x width bytes even when the pattern's height is smaller.
    for (const std::string& p : planes)
        body += channel(width, p, packed);
    // The name's length counts two-byte characters, so 2 stands for the four bytes of "AB". The
    // size in front of the body lets a reader step over a pattern it does not want.
    return be32(1) + be32(unsigned(mode)) + be16(unsigned(height)) + be16(unsigned(width)) + be32(2) +
           std::string("\0A\0B", 4) + std::string(37, '\0') + be32(3) + be32(unsigned(body.size())) + body;
}

std::string plane(int side, int seed)
{
    std::string p;
    // Seed 3 gives 21, 24, 27 and so on. Neighbours differ, so these planes are packed as
    // literals, and since no row length used here is a multiple of 251, each row differs from the
    // next.
    for (int i = 0; i < side * side; ++i)
        p += char((i * seed + seed * 7) % 251);
    return p;
}

TEST_F(ByteReaders, PatternCollectionGivesEverySquarePatternAsAPage)
{
    const std::vector<std::string> rgb1 = {plane(32, 3), plane(32, 5), plane(32, 7)};
    // Two flat planes around a varied one make a packed pattern hold both runs and literals.
    const std::vector<std::string> rgb2 = {std::string(32 * 32, char(200)), plane(32, 11),
                                           std::string(32 * 32, char(9))};
    const std::string grey = plane(64, 13);
    // Five patterns are announced but only the first, fourth and fifth are square and not empty.
    // The skipped ones lie between them, so the later pages are right only if the reader steps
    // over these correctly.
    const std::string file = std::string("8BPT") + be16(1) + be32(5) + pattern(3, 32, 32, rgb1, false) +
                             pattern(3, 64, 32, {plane(64, 1), plane(64, 1), plane(64, 1)}, false) +
                             pattern(3, 0, 0, {}, false) + pattern(3, 32, 32, rgb2, true) +
                             pattern(1, 64, 64, {grey}, true);
    const std::string pat = scratch.path("a.pat");
    tvtest::write_bytes(pat, file);
    reader.s_file = pat;
    fresh_output();
    ASSERT_EQ(reader.new_pat_read(), TQelRead::kOk);
    ASSERT_EQ(tvtest::page_count(reader.o_file), 3) << "the 64 x 32 and the empty pattern are skipped";
    auto interleave = [](const std::vector<std::string>& p) {
        std::string out;
        // A pattern with one plane repeats it for red, green and blue, which is how ImageMagick
        // writes a grey page as RGB.
        for (std::size_t i = 0; i < p[0].size(); ++i)
            out += std::string{p[0][i], p[p.size() > 1 ? 1 : 0][i], p[p.size() > 2 ? 2 : 0][i]};
        return out;
    };
    auto rgb_page = [&](int page) {
        return tvtest::run_capture(
            {tvtest::kConvert, reader.o_file + "[" + std::to_string(page) + "]", "-depth", "8", "rgb:-"});
    };
    EXPECT_EQ(rgb_page(0), interleave(rgb1));
    EXPECT_EQ(rgb_page(1), interleave(rgb2));
    EXPECT_EQ(rgb_page(2), interleave({grey}));
    // The multi-format converter hands a collection to this reader first.
    fresh_output();
    ASSERT_EQ(reader.f300_plus(), TQelRead::kOk);
    EXPECT_EQ(tvtest::page_count(reader.o_file), 3);
    EXPECT_EQ(rgb_page(1), interleave(rgb2));

    // Not a collection, a wrong version, or none of its patterns square: no file.
    for (const std::string& bad :
         {std::string("8BPS") + file.substr(4), std::string("8BPT") + be16(2) + file.substr(6),
          std::string("8BPT") + be16(1) + be32(1) + pattern(3, 64, 32, {plane(64, 1)}, false)}) {
        // The same path is overwritten, so reader.s_file still points at the file under test.
        tvtest::write_bytes(pat, bad);
        fresh_output();
        EXPECT_EQ(reader.new_pat_read(), TQelRead::kFailed);
        EXPECT_FALSE(plat::file_exists(reader.o_file));
    }
}

TEST_F(ByteReaders, PackBitsControlBytes)
{
    // The literals are split after the control byte because a and b are hexadecimal digits and
    // would be drawn into the escape. Explicit lengths say exactly how many bytes each code has.
    struct Case {
        std::string in, out;
    } cases[] = {
        {std::string("\x80", 1), ""},                 // -128 consumes itself only
        {std::string("\xFE\x07", 2), "\x07\x07\x07"}, // -2: three copies
        {std::string("\x02"
                     "abc",
                     4),
         "abc"}, // 2: three literals
        {std::string("\x05"
                     "ab",
                     3),
         "ab"},                       // literals cut by the end of the code
        {std::string("\x81", 1), ""}, // a run without its byte
    };
    for (const Case& c : cases) {
        std::string out;
        tv::unpack_bits(c.in, out, 100);
        EXPECT_EQ(out, c.out);
    }
    std::string limited;
    // 0x81 is -127 and means 128 copies. Two such runs would give 256 bytes, so the second is cut
    // off after 72.
    tv::unpack_bits(std::string("\x81\x01\x81\x01", 4), limited, 200);
    EXPECT_EQ(limited.size(), 200u) << "output never beyond its buffer";
}

TEST_F(ByteReaders, PppFilesGiveTheirPng)
{
    const std::string png = scratch.path("inner.png");
    ASSERT_TRUE(sh("/usr/bin/convert -seed 2 -size 30x20 plasma:blue-yellow -depth 8 " + sq(png)));
    const std::string body = plat::read_file_bytes(png).value_or("");
    // Four signature bytes and 196 of filling put the PNG at offset 200.
    const std::string file = "lsdf" + std::string(196, 'z') + body; // the PNG at 200
    const std::string ppp = scratch.path("a.ppp");
    tvtest::write_bytes(ppp, file);
    reader.s_file = ppp;
    fresh_output();
    ASSERT_EQ(reader.new_ppp_read(), TQelRead::kOk);
    EXPECT_TRUE(rgba_of(reader.o_file) == rgba_of(png)) << "pixels differ";

    // Another signature fails at once; a ".pat" needs none.
    tvtest::write_bytes(ppp, "lsdX" + file.substr(4));
    fresh_output();
    EXPECT_EQ(reader.new_ppp_read(), TQelRead::kFailed);
    // This goes through the whole reading step under a .pat name, with the same broken signature
    // that was refused above.
    const std::string pat = read("b.pat", "lsdX" + file.substr(4));
    ASSERT_FALSE(pat.empty());
    EXPECT_TRUE(rgba_of(pat) == rgba_of(png)) << "pixels differ";

    // The archive form: the pages under images/, else the preview.
    const std::string dir = scratch.path("pk");
    plat::force_directories(dir + "/images");
    ASSERT_TRUE(sh("/usr/bin/convert -size 8x6 xc:red " + sq(dir + "/images/1.png") +
                   " && /usr/bin/convert -size 9x7 xc:blue " + sq(dir + "/images/2.bmp") + " && echo x > " +
                   sq(dir + "/images/3.txt") + " && /usr/bin/convert -size 5x5 xc:green " +
                   sq(dir + "/preview.png")));
    // The relative path puts the archive next to the pk folder, where scratch.path looks for it.
    // The type is named because .ppp does not tell 7-Zip which format to write.
    ASSERT_TRUE(sh("cd " + sq(dir) + " && /usr/bin/7z a -tzip ../b.ppp images preview.png >/dev/null"));
    reader.s_file = scratch.path("b.ppp");
    fresh_output();
    ASSERT_EQ(reader.new_new_ppp_read(), TQelRead::kOk);
    // The text file gives no page, and the preview is left out as long as images/ supplies
    // pictures.
    ASSERT_EQ(tvtest::page_count(reader.o_file), 2);
    EXPECT_EQ(describe(reader.o_file, 1).substr(0, 3), "9x7");
    // The multi-format converter tries the cut-out PNG first, then the archive.
    fresh_output();
    ASSERT_EQ(reader.f300_plus(), TQelRead::kOk);
    ASSERT_EQ(tvtest::page_count(reader.o_file), 2);
    EXPECT_EQ(describe(reader.o_file, 1).substr(0, 3), "9x7");
    // The same preview without the images folder now has to become the page, recognisable by its 5
    // x 5 size.
    ASSERT_TRUE(sh("cd " + sq(dir) + " && /usr/bin/7z a -tzip ../c.ppp preview.png >/dev/null"));
    reader.s_file = scratch.path("c.ppp");
    fresh_output();
    ASSERT_EQ(reader.new_new_ppp_read(), TQelRead::kOk);
    EXPECT_EQ(describe(reader.o_file).substr(0, 3), "5x5");
    // The reader methods were mostly called directly here, without the check inside read, so
    // leftovers are looked for once at the end.
    expect_clean();
}

} // namespace
