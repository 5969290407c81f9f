// Raster formats read through one outside decoder each: every row makes a
// file with a packaged encoder, reads it through the reading step and checks
// the pixels against an oracle (the source itself where the encoding is
// lossless). A row whose maker or decoder is missing is skipped.
#include "engine/formats/qelread.h"
#include "formats_test_util.h"
#include "reader_peers.h"

#include <functional>

namespace {

using tv::TQelRead;
using tvtest::have_program;
using tvtest::rgba_of;
using tvtest::sh;
using tvtest::sq;

// Aggregate whose initialisers in rows() follow this field order. The name also becomes the row's
// scratch subfolder, so paths can hold spaces and every command line quotes them with sq.
struct Row {
    const char* name;
    // Full paths, all of which must be present or the row is skipped. ImageMagick is not listed,
    // because the fixture's SetUp already skips without it.
    std::vector<std::string> needs;  ///< programs of the maker and of the decoder
    /// Makes the source (returned) and the oracle file from the scratch folder.
    std::function<std::string(const std::string& dir, std::string& oracle)> make;
    // 0 demands identical bytes. The rows with 1 and 2 leave room for rounding between two
    // decoders of the same lossy data.
    int tolerance;  ///< largest byte difference accepted
};

const std::string kIm = "/usr/bin/convert";

// Returns the path whether or not the encoder worked: the result of sh is dropped here and in the
// makers below, and the test notices a failure by the missing file.
std::string source_png(const std::string& dir)
{
    const std::string png = dir + "/src.png";
    // The fixed seed gives each run the same plasma, and it has to stand before plasma: to take
    // effect. Colour type 2 is RGB without alpha or palette, so no maker has to deal with
    // transparency.
    sh(kIm + " -seed 3 -size 120x90 plasma:red-blue -depth 8 -define png:color-type=2 " + sq(png));
    return png;
}

// Built on the first call and kept. The lambdas capture nothing and start no program until the
// test calls make, so a row with missing tools costs nothing.
const std::vector<Row>& rows()
{
    static const std::vector<Row> r = {
        {"AVIF lossless", {"/usr/bin/avifenc", "/usr/bin/avifdec"},
         [](const std::string& d, std::string& oracle) {
             oracle = source_png(d);
             sh("/usr/bin/avifenc -l -s 10 " + sq(oracle) + " " + sq(d + "/a.avif") + " >/dev/null");
             return d + "/a.avif";
         },
         0},
        {"SVG at zoom 150", {"/usr/bin/rsvg-convert"},
         [](const std::string& d, std::string& oracle) {
             tvtest::write_bytes(d + "/a.svg",
                                 "<svg xmlns='http://www.w3.org/2000/svg' width='0.5in' height='0.25in' "
                                 "viewBox='0 0 40 20'><circle cx='20' cy='10' r='8' fill='teal'/></svg>");
             oracle = d + "/oracle.png";
             // 144 dpi is 150 % of the 96 dpi that CSS gives an inch, matching the vector_zoom of
             // 150 set by the test: 0.5in by 0.25in becomes 72x36 pixels. White is laid under the
             // parts the circle leaves transparent.
             sh("/usr/bin/rsvg-convert -b white -d 144 -p 144 -f png -o " + sq(oracle) + " " + sq(d + "/a.svg"));
             return d + "/a.svg";
         },
         0},
        {"JPEG 2000 lossless", {"/usr/bin/opj_compress", "/usr/bin/opj_decompress", "/usr/bin/vips"},
         [](const std::string& d, std::string& oracle) {
             sh("/usr/bin/opj_compress -n 3 -i " + sq(source_png(d)) + " -o " + sq(d + "/a.jp2") + " >/dev/null");
             // The codec's own decoder: the encoder's colour handling of PNG
             // input is not the reader's business.
             oracle = d + "/oracle.png";
             sh("/usr/bin/opj_decompress -i " + sq(d + "/a.jp2") + " -o " + sq(oracle) + " >/dev/null");
             return d + "/a.jp2";
         },
         0},
        {"DjVu", {"/usr/bin/c44", "/usr/bin/ddjvu"},
         [](const std::string& d, std::string& oracle) {
             // c44 takes PPM but not PNG, hence the detour. Its wavelet coding is lossy, so the
             // oracle is ddjvu's decoding and not the source; with tolerance 0, the scale and
             // quality options there have to agree with the reader's result.
             sh(kIm + " " + sq(source_png(d)) + " " + sq(d + "/src.ppm"));
             sh("/usr/bin/c44 " + sq(d + "/src.ppm") + " " + sq(d + "/a.djvu"));
             oracle = d + "/oracle.tif";
             sh("/usr/bin/ddjvu -2 -quality=50 -format=tiff " + sq(d + "/a.djvu") + " " + sq(oracle));
             return d + "/a.djvu";
         },
         0},
        {"HEIC", {"/usr/bin/heif-enc"},
         [](const std::string& d, std::string& oracle) {
             sh("/usr/bin/heif-enc -L " + sq(source_png(d)) + " -o " + sq(d + "/a.heic") + " >/dev/null");
             // heif-enc subsamples the chroma even when lossless: the oracle
             // is ImageMagick's decoding of the file.
             oracle = d + "/oracle.png";
             sh(kIm + " " + sq(d + "/a.heic") + " " + sq(oracle));
             return d + "/a.heic";
         },
         1},
        {"DICOM", {"/usr/bin/img2dcm"},
         [](const std::string& d, std::string& oracle) {
             sh(kIm + " " + sq(source_png(d)) + " -quality 95 " + sq(d + "/src.jpg"));
             // img2dcm wraps the JPEG stream without decoding it, so the JPEG itself can serve as
             // the oracle.
             sh("/usr/bin/img2dcm " + sq(d + "/src.jpg") + " " + sq(d + "/a.dcm"));
             oracle = d + "/src.jpg";
             return d + "/a.dcm";
         },
         2},
        {"JBIG", {"/usr/bin/pbmtojbg"},
         [](const std::string& d, std::string& oracle) {
             oracle = d + "/src.pbm";
             // JBIG as pbmtojbg writes it holds bilevel pictures without loss, so the picture is
             // thresholded first and that bitmap is the oracle.
             sh(kIm + " " + sq(source_png(d)) + " -colorspace gray -threshold 50% " + sq(oracle));
             sh("/usr/bin/pbmtojbg " + sq(oracle) + " " + sq(d + "/a.jbg"));
             return d + "/a.jbg";
         },
         0},
        {"HD Photo lossless", {"/usr/bin/JxrEncApp", "/usr/bin/JxrDecApp"},
         [](const std::string& d, std::string& oracle) {
             oracle = d + "/src.bmp";
             sh(kIm + " " + sq(source_png(d)) + " -type truecolor BMP3:" + sq(oracle));
             // Quality 1 is the encoder's lossless setting, which lets the BMP it was fed stand as
             // the oracle.
             sh("/usr/bin/JxrEncApp -i " + sq(oracle) + " -o " + sq(d + "/a.wdp") + " -q 1 >/dev/null 2>&1");
             return d + "/a.wdp";
         },
         0},
        {"xfig drawing", {"/usr/bin/fig2dev", "/usr/bin/gs"},
         [](const std::string& d, std::string& oracle) {
             const std::string fig = d + "/a.xfig";
             tvtest::write_bytes(fig, "#FIG 3.2\nLandscape\nCenter\nInches\nLetter\n100.00\nSingle\n-2\n1200 2\n"
                                      "2 2 0 4 0 7 50 -1 20 0.000 0 0 -1 0 0 5\n"
                                      "\t 1200 1200 2400 1200 2400 1800 1200 1800 1200 1200\n");
             // The drawing as PostScript, rendered as the reader renders it:
             // black on white is black and white.
             sh("/usr/bin/fig2dev -L ps " + sq(fig) + " " + sq(d + "/oracle.ps"));
             oracle = d + "/oracle.tif";
             // The 30 dpi must equal the adobe_res set by the test. At 1200 units to the inch the
             // box is 1200 by 600 units, about 30x15 pixels plus the line width, and EPSCrop trims
             // the page to it.
             sh("/usr/bin/gs -q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -sDEVICE=tiffg4 -dGraphicsAlphaBits=4 "
                "-dTextAlphaBits=4 -r30 -sOutputFile=" + sq(oracle) + " " + sq(d + "/oracle.ps"));
             return fig;
         },
         0},
        {"MPEG frame", {"/usr/bin/ffmpeg"},
         [](const std::string& d, std::string& oracle) {
             // The format is named explicitly because ffmpeg cannot derive it from .dat. One
             // second holds 25 frames, of which only the first is compared.
             sh("/usr/bin/ffmpeg -nostdin -loglevel error -f lavfi -i testsrc=size=64x48:rate=25 -t 1 -f mpeg " +
                sq(d + "/a.dat"));
             oracle = d + "/oracle.png";
             sh("/usr/bin/ffmpeg -nostdin -loglevel error -i " + sq(d + "/a.dat") + " -frames:v 1 " + sq(oracle));
             return d + "/a.dat";
         },
         0},
    };
    return r;
}

// Each test gets its own scratch folder and reader. The reader points into scratch, so scratch is
// declared first and outlives it.
struct SingleToolRead : ::testing::Test {
    tvtest::FormatsScratch scratch;
    TQelRead reader;
    void SetUp() override
    {
        if (!tvtest::have_peers())
            GTEST_SKIP() << "ImageMagick missing";
        // A pointer, not a copy: settings that a test body changes later still reach the reader.
        reader.pSettings = &scratch.settings;
    }
};

TEST_F(SingleToolRead, EachDecoderGivesTheOraclesPixels)
{
    // Both values are tied to oracles in rows(): 150 to the 144 dpi of the SVG row, 30 to the -r30
    // of the xfig row. Change them together.
    scratch.settings.vector_zoom = 150;
    scratch.settings.adobe_res = 30;
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.name);
        if (!std::all_of(row.needs.begin(), row.needs.end(), have_program)) {
            std::printf("  skipped: %s (maker or decoder missing)\n", row.name);
            continue;
        }
        // A folder for each row keeps the makers' fixed names, such as src.png and oracle.png,
        // from meeting those of another row.
        const std::string dir = scratch.path(row.name);
        plat::force_directories(dir);
        std::string oracle;
        const std::string source = row.make(dir, oracle);
        // The only check that the maker's commands worked. A failure here ends the whole test, so
        // the rows after it do not run.
        ASSERT_TRUE(plat::file_exists(source));
        ASSERT_TRUE(plat::file_exists(oracle));
        const std::string before = plat::read_file_bytes(source).value_or("");
        reader.s_file = source;
        // A new name for each row, since Read judges success by the presence of the output and an
        // old file would pass for a result.
        reader.o_file = tv::temp_path() + ".tif";
        ASSERT_EQ(reader.Read(), TQelRead::kOk);
        EXPECT_EQ(tvtest::identify_format(reader.o_file, "%wx%h"), tvtest::identify_format(oracle, "%wx%h"));
        EXPECT_LE(tvtest::max_difference(rgba_of(reader.o_file), rgba_of(oracle)), row.tolerance);
        // Reading must leave the user's file untouched, byte for byte.
        EXPECT_EQ(plat::read_file_bytes(source).value_or(""), before);
        // Removed before the temp folder is listed, so that whatever remains there was left behind
        // by the reader.
        plat::delete_file(reader.o_file);
        const auto left = scratch.temp_entries();
        EXPECT_TRUE(left.empty()) << ::testing::PrintToString(left);
    }
}

TEST_F(SingleToolRead, LargeTiffIsCopiedAndSmallOnesKeepTheirDepth)
{
    // Over 5 MiB: the file itself. Under: a grey page stays grey (the RGBA
    // rewrite is only for TIFFs the image library cannot read).
    const std::string big = scratch.path("big.tif");
    // Uncompressed, 2000 x 1500 x 3 bytes is 9,000,000, well above the limit of 5,242,880; with
    // compression the size would depend on the noise.
    ASSERT_TRUE(sh(kIm + " -size 2000x1500 xc:gray50 +noise Random -type TrueColor -depth 8 -compress none " + sq(big)));
    ASSERT_GT(plat::file_size_of(big), 5 * 1048576);
    reader.s_file = big;
    reader.o_file = tv::temp_path() + ".tif";
    ASSERT_EQ(reader.Read(), TQelRead::kOk);
    EXPECT_TRUE(plat::read_file_bytes(reader.o_file) == plat::read_file_bytes(big));

    const std::string grey = scratch.path("grey.tif");
    ASSERT_TRUE(sh(kIm + " -size 30x20 gradient:black-white -colorspace gray -depth 8 " + sq(grey)));
    reader.s_file = grey;
    reader.o_file = tv::temp_path() + ".tif";
    ASSERT_EQ(reader.Read(), TQelRead::kOk);
    // One grey channel at 8 bits: a rewrite to RGBA would show here as other channels.
    EXPECT_EQ(tvtest::identify_format(reader.o_file, "%[channels] %z"), "gray 8");
}

TEST_F(SingleToolRead, UndecodableFilesFailWithoutLeftovers)
{
    // Damaged content under each decoder's extension.
    for (const char* name : {"bad.avif", "bad.heic", "bad.djvu", "bad.jbg", "bad.wdp", "bad.svg", "bad.jp2"}) {
        SCOPED_TRACE(name);
        const std::string source = scratch.path(name);
        // The length 6 is needed because the text starts with a zero byte, at which a plain C
        // string would end. The file is 506 bytes long.
        tvtest::write_bytes(source, std::string("\x00\x01junk", 6) + std::string(500, '\x7f'));
        reader.s_file = source;
        reader.o_file = tv::temp_path() + ".tif";
        // Any code but success will do, as the failure may come from the decoder or from a later
        // step of the chain.
        EXPECT_NE(reader.Read(), TQelRead::kOk);
        EXPECT_FALSE(plat::file_exists(reader.o_file));
        // No output is deleted first here, so a partial output or an intermediate file would both
        // show up.
        const auto left = scratch.temp_entries();
        EXPECT_TRUE(left.empty()) << ::testing::PrintToString(left);
    }
}

} // namespace
