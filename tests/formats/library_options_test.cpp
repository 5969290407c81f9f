// The job's format options reach the files the image-library writers make,
// read back by ImageMagick and ExifTool. A row whose writer (or whose page
// reader) is not in this build is skipped, never passed.
#include "engine/formats/library_io.h"
#include "imaging/container/ixlibrary.h"
#include "engine/formats/qelconvert.h"
#include "formats_test_util.h"
#include "imaging/io/iocodecs.h"
#include "peer_tools.h"

#include <functional>

namespace {

using tv::TMainSettings;
using tv::TQelConvert;

/// Byte `at` of a file, -1 when the file is shorter.
int file_byte(const std::string& path, size_t at)
{
    const auto bytes = plat::read_file_bytes(path);
    // The cast keeps bytes from 128 up positive, so that a byte of 255 is not taken for the -1 of
    // a short or unreadable file.
    return bytes && bytes->size() > at ? static_cast<unsigned char>((*bytes)[at]) : -1;
}

/// "stored" when the file is at least as large as its raw pixels, else "packed".
std::string stored_or_packed(const std::string& path, size_t raw)
{
    const auto bytes = plat::read_file_bytes(path);
    // An unreadable file also counts as packed, so the probe relies on the test having asserted a
    // successful write first.
    return bytes && bytes->size() >= raw ? "stored" : "packed";
}

// One option checked end to end: set changes the job, the page is converted, probe reads one or
// more properties of the file as text, and that text must equal expected.
struct OptionRow {
    const char* name;
    const char* ext;
    std::function<void(TMainSettings&)> set;
    std::function<std::string(const std::string&)> probe;
    const char* expected;
    /// Written through an outside program, whatever the library has.
    bool through_tools = false;
};

std::string im(const std::string& path, const char* format) { return tvtest::identify_format(path, format); }
std::string tag(const std::string& path, const char* name) { return tvtest::exif_tag(path, name); }
bool verbose_has(const std::string& path, const std::string& text)
{
    return tvtest::identify_verbose(path).find(text) != std::string::npos;
}

// The table is built on the first call, so the suite registration below can ask for its size
// whatever the order in which static objects are set up.
const std::vector<OptionRow>& option_rows()
{
    // Tests find a row by its index, so a new row needs no other change. Names matter, though: the
    // test looks for "tiff jpeg", for "colour profile from a file" and for names starting with
    // "exif" to decide what a row needs, so renaming one of these loses its skip.
    static const std::vector<OptionRow> rows = {
        {"jpeg quality", "jpg", [](TMainSettings& s) { s.jpg_quality = 90; },
         [](const std::string& p) { return im(p, "%Q"); }, "90"},
        // Below 80 the file is first written near-lossless for the re-encoder;
        // the asked quality still reaches the file.
        {"jpeg low quality", "jpg", [](TMainSettings& s) { s.jpg_quality = 50; },
         [](const std::string& p) { return im(p, "%Q"); }, "50"},
        {"jpeg progressive", "jpg", [](TMainSettings& s) { s.jpg_progressive = true; },
         [](const std::string& p) { return verbose_has(p, "Interlace: JPEG") ? "yes" : "no"; }, "yes"},
        {"jpeg gray", "jpg", [](TMainSettings& s) { s.jpg_color_space = 4; },
         [](const std::string& p) { return im(p, "%[colorspace]"); }, "Gray"},
        {"jpeg resolution", "jpg",
         [](TMainSettings& s) {
             // A defined resolution needs the original one switched off as well. The two axes
             // differ so that swapped values would show.
             s.use_original_dpi = false;
             s.use_defined_dpi = true;
             s.output_dpi_x = 150;
             s.output_dpi_y = 72;
         },
         [](const std::string& p) { return tag(p, "XResolution") + "x" + tag(p, "YResolution"); }, "150x72"},
        {"exif author and title", "jpg",
         [](TMainSettings& s) {
             // Both texts are probed in one string, so losing or swapping either fails the row.
             s.set_exif_author = true;
             s.exif_author = "Ana Test";
             s.set_exif_title = true;
             s.exif_title = "A gradient";
         },
         [](const std::string& p) { return tag(p, "XPAuthor") + "/" + tag(p, "XPTitle"); }, "Ana Test/A gradient"},
        {"exif copyright", "jpg",
         [](TMainSettings& s) {
             s.set_exif_copyright = true;
             s.exif_copyright = "(c) Tervalon tests";
         },
         [](const std::string& p) { return tag(p, "Copyright"); }, "(c) Tervalon tests"},
        {"exif colour space", "jpg",
         [](TMainSettings& s) {
             // The setting is not the tag's own value. In EXIF a ColorSpace of 1 reads as sRGB,
             // while setting 1 must come out as Uncalibrated, which is stored as 65535.
             s.set_exif_color = true;
             s.exif_color = 1;
         },
         [](const std::string& p) { return tag(p, "ColorSpace"); }, "Uncalibrated"},
        {"colour profile from a file", "jpg",
         [](TMainSettings& s) {
             // Option 3 takes the profile from icc_file. The description read back belongs to that
             // very profile, so another embedded profile would not pass.
             s.icc_option = 3;
             s.icc_file = "/usr/share/color/icc/ghostscript/a98.icc";
         },
         [](const std::string& p) { return tag(p, "ProfileDescription"); }, "Artifex Software A98 ICC Profile"},
        {"png interlaced", "png", [](TMainSettings& s) { s.png_interlaced = true; },
         [](const std::string& p) { return verbose_has(p, "Interlace: PNG") ? "yes" : "no"; }, "yes"},
        {"png one bit", "png",
         [](TMainSettings& s) {
             // One sample of one bit must give a gray PNG and not a two-colour palette, hence the
             // colour type in the probe.
             s.use_original_colors = false;
             s.use_defined_colors = true;
             s.bits_per_sample = 1;
             s.samples_per_pixel = 1;
         },
         [](const std::string& p) { return tag(p, "BitDepth") + " " + tag(p, "ColorType"); }, "1 Grayscale"},
        // 48 colours: a palette, at the least depth PNG has that holds them.
        {"png optimum colours", "png",
         [](TMainSettings& s) {
             // The test page is a vertical gradient 48 rows high with one colour per row. A 4-bit
             // palette ends at 16 colours and PNG has no depth between 4 and 8, so 48 colours need
             // 8 bits.
             s.use_original_colors = false;
             s.use_optimum_colors = true;
         },
         [](const std::string& p) { return tag(p, "BitDepth") + " " + tag(p, "ColorType"); }, "8 Palette"},
        {"png keyed transparency", "png",
         [](TMainSettings& s) {
             // The page itself has no alpha, so an alpha channel in the result comes from these
             // two switches.
             s.png_transpar = true;
             s.png_auto = true;
         },
         [](const std::string& p) { return tag(p, "ColorType"); }, "RGB with Alpha"},
        {"png resolution", "png",
         [](TMainSettings& s) {
             // PNG stores whole pixels per metre: 200 / 0.0254 is 7874.02, kept as 7874.
             s.use_original_dpi = false;
             s.use_defined_dpi = true;
             s.output_dpi_x = 200;
             s.output_dpi_y = 200;
         },
         [](const std::string& p) { return tag(p, "PixelsPerUnitX"); }, "7874"},  // 200 dpi in pixels per metre
        // Level 0 stores the 64 x 48 x 3 bytes as they are; level 9 packs the
        // page's constant rows into far less.
        {"png no compression", "png", [](TMainSettings& s) { s.png_compression = 0; },
         [](const std::string& p) { return stored_or_packed(p, 64 * 48 * 3); }, "stored"},
        {"png best compression", "png", [](TMainSettings& s) { s.png_compression = 9; },
         [](const std::string& p) { return stored_or_packed(p, 64 * 48 * 3); }, "packed"},
        {"gif interlaced", "gif", [](TMainSettings& s) { s.gif_interlaced = true; },
         [](const std::string& p) { return verbose_has(p, "Interlace: GIF") ? "yes" : "no"; }, "yes"},
        {"gif palette", "gif", [](TMainSettings&) {}, [](const std::string& p) { return im(p, "%[type]"); },
         "Palette"},
        {"tiff lzw", "tif", [](TMainSettings& s) { s.tif_compr = 7; },
         [](const std::string& p) { return tag(p, "Compression"); }, "LZW"},
        {"tiff uncompressed", "tif", [](TMainSettings& s) { s.tif_compr = 0; },
         [](const std::string& p) { return tag(p, "Compression"); }, "Uncompressed"},
        {"tiff packbits", "tif", [](TMainSettings& s) { s.tif_compr = 2; },
         [](const std::string& p) { return tag(p, "Compression"); }, "PackBits"},
        {"tiff group 4 is black and white", "tif",
         [](TMainSettings& s) {
             // Group 4 codes black and white alone, so the 8-bit colour page must come down to one
             // bit. The CMYK switch is on to show that it does not get in the way.
             s.tif_compr = 5;
             s.tif_cmyk = true;  // not used for fax compressions
         },
         [](const std::string& p) { return tag(p, "Compression") + " " + tag(p, "BitsPerSample"); },
         "T6/Group 4 Fax 1"},
        // JPEG pages are written with three samples of 8 bits; whether the
        // TIFF writer can compress them is the codec's matter.
        {"tiff jpeg", "tif", [](TMainSettings& s) { s.tif_compr = 6; },
         [](const std::string& p) { return tag(p, "SamplesPerPixel") + " " + tag(p, "BitsPerSample"); }, "3 8 8 8"},
        {"tiff cmyk", "tif",
         [](TMainSettings& s) {
             // CMYK is paired with compression 7, the LZW of an earlier row, since the fax
             // compressions leave the switch unused.
             s.tif_compr = 7;
             s.tif_cmyk = true;
         },
         [](const std::string& p) { return tag(p, "PhotometricInterpretation"); }, "CMYK"},
        {"tiff one bit", "tif",
         [](TMainSettings& s) {
             // The photometric value is probed too: with one bit per pixel it decides which of the
             // two values is black.
             s.tif_compr = 7;
             s.use_original_colors = false;
             s.use_defined_colors = true;
             s.bits_per_sample = 1;
             s.samples_per_pixel = 1;
         },
         [](const std::string& p) { return tag(p, "BitsPerSample") + " " + tag(p, "PhotometricInterpretation"); },
         "1 BlackIsZero"},
        {"tiff exif author", "tif",
         [](TMainSettings& s) {
             s.set_exif_author = true;
             s.exif_author = "Ana Test";
         },
         [](const std::string& p) { return tag(p, "XPAuthor"); }, "Ana Test"},
        {"tiff resolution", "tif",
         [](TMainSettings& s) {
             // TIFF keeps dots per inch here, so the numbers come back unconverted, and the
             // unequal axes show a swap.
             s.use_original_dpi = false;
             s.use_defined_dpi = true;
             s.output_dpi_x = 600;
             s.output_dpi_y = 300;
         },
         [](const std::string& p) { return tag(p, "XResolution") + "x" + tag(p, "YResolution"); }, "600x300"},
        {"bmp rle", "bmp", [](TMainSettings& s) { s.bmp_compressed = true; },
         [](const std::string& p) { return tag(p, "Compression"); }, "8-Bit RLE"},
        {"bmp plain", "bmp", [](TMainSettings& s) { s.bmp_compressed = false; },
         [](const std::string& p) { return tag(p, "Compression"); }, "None"},
        {"bmp defined 8 bits", "bmp",
         [](TMainSettings& s) {
             // One sample of 8 bits instead of the page's three gives an 8-bit bitmap, where the
             // original colours would need 24.
             s.use_original_colors = false;
             s.use_defined_colors = true;
             s.bits_per_sample = 8;
             s.samples_per_pixel = 1;
         },
         [](const std::string& p) { return tag(p, "BitDepth"); }, "8"},
        {"bmp resolution", "bmp",
         [](TMainSettings& s) {
             // BMP also counts in pixels per metre, rounded to the nearest: 300 / 0.0254 is
             // 11811.02 and gives 11811, 150 / 0.0254 is 5905.51 and gives 5906. Cutting the
             // fraction off would give 5905.
             s.use_original_dpi = false;
             s.use_defined_dpi = true;
             s.output_dpi_x = 300;
             s.output_dpi_y = 150;
         },
         [](const std::string& p) { return tag(p, "PixelsPerMeterX") + "x" + tag(p, "PixelsPerMeterY"); },
         "11811x5906"},  // 300 and 150 dpi in pixels per metre
        {"targa compressed", "tga", [](TMainSettings& s) { s.tga_compressed = true; },
         [](const std::string& p) { return im(p, "%C"); }, "RLE"},
        {"targa plain", "tga", [](TMainSettings& s) { s.tga_compressed = false; },
         [](const std::string& p) { return im(p, "%C"); }, "None"},
        // The PCX header's encoding byte: 1 run-length, 0 none.
        {"pcx compressed", "pcx", [](TMainSettings& s) { s.pcx_compressed = true; },
         [](const std::string& p) { return std::to_string(file_byte(p, 2)); }, "1"},
        {"pcx plain", "pcx", [](TMainSettings& s) { s.pcx_compressed = false; },
         [](const std::string& p) { return std::to_string(file_byte(p, 2)); }, "0"},
        {"icon of the page's size", "ico", [](TMainSettings& s) { s.ico_create_multi_size = false; },
         [](const std::string& p) { return im(p, "%wx%h"); }, "64x48"},
        {"jpeg 2000", "jp2", [](TMainSettings& s) { s.j2000_rate = 50; },
         [](const std::string& p) { return im(p, "%m %wx%h"); }, "JP2 64x48"},
        // Photoshop output is ImageMagick's, run-length compressed.
        {"photoshop", "psd", [](TMainSettings&) {}, [](const std::string& p) { return im(p, "%m %wx%h %C"); },
         "PSD 64x48 RLE", true},
    };
    return rows;
}

// The parameter is an index into option_rows(), and each row runs with its own scratch folder and
// writer, so settings do not leak from one row to the next.
class LibraryOptions : public ::testing::TestWithParam<size_t> {
protected:
    // Declared before the writer, so it is destroyed after it: the writer holds a pointer to the
    // settings inside.
    tvtest::FormatsScratch scratch;
    TQelConvert writer;
};

TEST_P(LibraryOptions, ReachTheWrittenFile)
{
    const OptionRow& row = option_rows()[GetParam()];
    LibraryInitialize();
    // A row written through an outside program does not depend on the library's writers, so it
    // skips this check.
    if (!row.through_tools && !tv::library_writes(std::string(";") + row.ext + ";"))
        GTEST_SKIP() << "no " << row.ext << " writer in this build";
    if (std::string(row.name) == "tiff jpeg" && !IXCodecs().JpegWrite)
        GTEST_SKIP() << "JPEG pages in TIFF need the JPEG writer";
    const std::string page_ext = tvtest::readable_page_ext();
    if (page_ext.empty() || !tvtest::have_peers())
        GTEST_SKIP() << "no readable page format or no peer tools";
    // rfind with position 0 tests for a prefix. The TIFF row with an EXIF author does not start
    // with "exif", but it has already passed the check for a TIFF writer above.
    if (std::string(row.name).rfind("exif", 0) == 0 && !IXCodecs().TIFFWrite)
        GTEST_SKIP() << "EXIF blocks are built by the TIFF writer";

    const std::string page = scratch.path("page." + page_ext);
    // The gradient runs from top to bottom, so each row of pixels has one colour. The palette and
    // compression rows of the table count on this and on the 64 x 48 size.
    tvtest::run_capture({tvtest::kConvert, "-size", "64x48", "gradient:red-blue", "-depth", "8", page});
    ASSERT_TRUE(plat::file_exists(page));

    TMainSettings& s = scratch.settings;
    if (std::string(row.name) == "colour profile from a file" &&
        !plat::file_exists("/usr/share/color/icc/ghostscript/a98.icc"))
        GTEST_SKIP() << "no profile file to embed";
    s.dest_ext = row.ext;
    s.multipage_option = 1;
    // Common settings come before row.set, so that a row can override them.
    s.ico_create_multi_size = false;
    row.set(s);
    writer.pSettings = &s;
    // No reading step runs in this test, so the page serves both as the file to read and as the
    // named source.
    writer.s_file = page;
    writer.file_name = page;
    // These describe the page made above, three samples of 8 bits, for the rows that keep the
    // original colours.
    writer.original_bs = 8;
    writer.original_sp = 3;
    writer.was_rotate_exif = true;
    writer.o_file = scratch.path(std::string("out.") + row.ext);

    ASSERT_EQ(writer.Convert(), TQelConvert::kOk);
    // One page must give one entry; the assert also guards the index on the next line.
    ASSERT_EQ(writer.TempFiles.size(), 1u);
    EXPECT_EQ(writer.TempFiles[0].name, writer.o_file);
    // The probe returns a std::string, so the comparison with the expected C string is by content.
    EXPECT_EQ(row.probe(writer.o_file), row.expected);
}

// The range ends before the table's size, so each row becomes one test.
INSTANTIATE_TEST_SUITE_P(Rows, LibraryOptions, ::testing::Range<size_t>(0, option_rows().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             // GoogleTest takes letters, digits and underscores in a test name and
                             // wants each name once: "jpeg low quality" becomes
                             // "jpeg_low_quality". Two rows that differ in punctuation alone would
                             // therefore clash.
                             std::string n = option_rows()[info.param].name;
                             // The cast is needed because isalnum is undefined for negative
                             // character values.
                             for (char& c : n)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return n;
                         });

/// A page that carries an EXIF artist, for the metadata switches.
class ExifCopy : public ::testing::TestWithParam<bool> {
protected:
    tvtest::FormatsScratch scratch;
    TQelConvert writer;
};

TEST_P(ExifCopy, FollowsTheCopySwitch)
{
    const bool copy = GetParam();
    LibraryInitialize();
    if (!tv::library_writes(";jpg;") || !IXCodecs().JpegRead || !tvtest::have_peers())
        GTEST_SKIP() << "needs the JPEG reader and writer";
    if (!IXCodecs().TIFFWrite)
        GTEST_SKIP() << "EXIF blocks are read and built by the TIFF codec";
    const std::string page = scratch.path("page.jpg");
    tvtest::run_capture({tvtest::kConvert, "-size", "64x48", "gradient:red-blue", page});
    // -overwrite_original keeps ExifTool from leaving a backup copy beside the page.
    tvtest::run_capture({tvtest::kExiftool, "-overwrite_original", "-Artist=Page Maker", page});
    // Makes sure that the tag is there to be copied; otherwise the run with the switch off would
    // pass without proving anything.
    ASSERT_EQ(tvtest::exif_tag(page, "Artist"), "Page Maker");

    TMainSettings& s = scratch.settings;
    s.dest_ext = "jpg";
    s.multipage_option = 1;
    s.copy_exif = copy;
    writer.pSettings = &s;
    writer.s_file = page;
    writer.file_name = page;
    writer.original_bs = 8;
    writer.original_sp = 3;
    writer.o_file = scratch.path("out.jpg");
    ASSERT_EQ(writer.Convert(), TQelConvert::kOk);
    EXPECT_EQ(tvtest::exif_tag(writer.o_file, "Artist"), copy ? "Page Maker" : "");
    // The page was given an artist but no orientation by hand, yet the copied block must carry the
    // upright one. With the switch off the tag is absent altogether.
    EXPECT_EQ(tvtest::exif_tag(writer.o_file, "Orientation"), copy ? "Horizontal (normal)" : "");
}

// Bool() runs the test once with false and once with true, named "off" and "on".
INSTANTIATE_TEST_SUITE_P(Switch, ExifCopy, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "on" : "off"; });

} // namespace
