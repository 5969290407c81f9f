// The image-library writers through the writing step: result codes and what
// reaches the written file, read back by ImageMagick and ExifTool.
#include "engine/formats/library_io.h"
#include "imaging/container/ixlibrary.h"
#include "engine/formats/qelconvert.h"
#include "formats_test_util.h"
#include "imaging/io/iocodecs.h"
#include "peer_tools.h"

namespace {

using tv::TQelConvert;

// Destination formats the image library writes, as the job names them.
const char* const kLibraryFormats[] = {"jpg", "png", "gif", "tif", "bmp", "ico", "tga", "pcx", "psd", "jp2"};

bool writes(const std::string& ext)
{
    LibraryInitialize();
    return tv::library_writes(";" + ext + ";");
}

struct LibraryWriteFixture : ::testing::Test {
    tvtest::FormatsScratch scratch;
    TQelConvert writer;

    void SetUp() override
    {
        writer.pSettings = &scratch.settings;
        writer.was_rotate_exif = true;
        writer.original_bs = 8;
        writer.original_sp = 3;
        scratch.settings.multipage_option = 1;
        // A multi-size icon is made by an outside program; one size is the library's.
        scratch.settings.ico_create_multi_size = false;
        scratch.settings.apply_corrections();
    }
    /// A 64 x 48 colour page made by ImageMagick; empty when the library
    /// reads none of the formats ImageMagick could give it.
    std::string make_page()
    {
        const std::string ext = tvtest::readable_page_ext();
        if (ext.empty() || !tvtest::have_peers())
            return "";
        const std::string page = scratch.path("page." + ext);
        tvtest::run_capture({tvtest::kConvert, "-size", "64x48", "gradient:red-blue", "-depth", "8", page});
        return plat::file_exists(page) ? page : "";
    }
    int write_as(const std::string& ext, const std::string& out)
    {
        scratch.settings.dest_ext = ext;
        writer.o_file = out;
        writer.file_name = writer.s_file;
        return writer.Convert();
    }
};

TEST_F(LibraryWriteFixture, FormatWithoutItsCodecGivesNinetyEightAndWritesNothing)
{
    // A real page where the library reads one: the format alone decides.
    writer.s_file = make_page();
    if (writer.s_file.empty()) {
        writer.s_file = scratch.path("page.tif");
        tvtest::write_bytes(writer.s_file, "II*\0");
    }
    int checked = 0;
    for (const char* ext : kLibraryFormats) {
        // Photoshop output is ImageMagick's, whatever the library has.
        if (writes(ext) || std::string(ext) == "psd")
            continue;
        SCOPED_TRACE(ext);
        const std::string out = tv::temp_path() + "." + ext;
        EXPECT_EQ(write_as(ext, out), TQelConvert::kNoWriter);
        EXPECT_FALSE(plat::file_exists(out));
        ++checked;
    }
    EXPECT_TRUE(scratch.temp_entries().empty()) << "nothing half-written in the temporary folder";
    if (checked == 0)
        GTEST_SKIP() << "every library format has its codec";
}

TEST_F(LibraryWriteFixture, UnwritableDestinationFolderGivesOneAndLeavesNothing)
{
    writer.s_file = make_page();
    if (writer.s_file.empty())
        GTEST_SKIP() << "the library reads no page format yet";
    // A folder that is a file cannot take a new entry, whoever runs the test.
    const std::string not_a_folder = scratch.path("blocked");
    tvtest::write_bytes(not_a_folder, "x");
    int checked = 0;
    for (const char* ext : kLibraryFormats) {
        if (!writes(ext))
            continue;
        SCOPED_TRACE(ext);
        EXPECT_EQ(write_as(ext, not_a_folder + "/out." + ext), TQelConvert::kFailed);
        ++checked;
    }
    EXPECT_TRUE(scratch.temp_entries().empty());
    if (checked == 0)
        GTEST_SKIP() << "no library format has its codec yet";
}

TEST_F(LibraryWriteFixture, UnreadablePageGivesOneAndLeavesNothing)
{
    writer.s_file = scratch.path("broken.tif");
    tvtest::write_bytes(writer.s_file, "II*\0garbage that is no TIFF directory");
    int checked = 0;
    for (const char* ext : kLibraryFormats) {
        if (!writes(ext))
            continue;
        SCOPED_TRACE(ext);
        const std::string out = tv::temp_path() + "." + ext;
        EXPECT_EQ(write_as(ext, out), TQelConvert::kFailed);
        EXPECT_FALSE(plat::file_exists(out));
        ++checked;
    }
    if (checked == 0)
        GTEST_SKIP() << "no library format has its codec yet";
}

TEST_F(LibraryWriteFixture, SixteenBitReadIsCopiedIntoATiffAsItIs)
{
    writer.s_file = scratch.path("deep.tif");
    const std::string bytes = std::string("II*\0") + std::string(500, '\x7f');
    tvtest::write_bytes(writer.s_file, bytes);
    writer.read_16_bit = true;
    const std::string out = tv::temp_path() + ".tif";
    ASSERT_EQ(write_as("tif", out), TQelConvert::kOk);
    EXPECT_EQ(plat::read_file_bytes(out).value_or(""), bytes);
    // "tiff" is written by the library, with at most 8 bits per sample.
    const std::string other = tv::temp_path() + ".tiff";
    EXPECT_NE(write_as("tiff", other), TQelConvert::kOk);
}

/// The colour of a pixel as ImageMagick reads it, each channel rounded to a
/// multiple of 10 on a scale of 0 to 250 (JPEG's small errors vanish).
std::string pixel_colour(const std::string& path)
{
    return tvtest::identify_format(path, "%[fx:int(r*25+0.5)*10],%[fx:int(g*25+0.5)*10],%[fx:int(b*25+0.5)*10]");
}

TEST_F(LibraryWriteFixture, PagesOfAMultiPageSourceAsOneFileOrOneFileEach)
{
    LibraryInitialize();
    // The page count comes through the TIFF content test.
    if (!IXCodecs().TIFFRead || !IXCodecs().TIFFProbe || !writes("jpg") || !tvtest::have_peers())
        GTEST_SKIP() << "needs the TIFF reader and the JPEG writer";
    writer.s_file = scratch.path("three.tif");
    tvtest::run_capture({tvtest::kConvert, "-size", "20x10", "xc:red", "xc:lime", "xc:blue", writer.s_file});
    ASSERT_TRUE(plat::file_exists(writer.s_file));

    // One file: each page replaces the one before, the last stays.
    scratch.settings.multipage_option = 1;
    const std::string single = tv::temp_path() + ".jpg";
    ASSERT_EQ(write_as("jpg", single), TQelConvert::kOk);
    EXPECT_EQ(pixel_colour(single), "0,0,250");

    // One file per page: each further page gets a new name and an entry.
    scratch.settings.multipage_option = 3;
    const std::string first = tv::temp_path() + ".jpg";
    ASSERT_EQ(write_as("jpg", first), TQelConvert::kOk);
    ASSERT_EQ(writer.TempFiles.size(), 3u);
    const char* colours[] = {"250,0,0", "0,250,0", "0,0,250"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(writer.TempFiles[i].page, i);
        EXPECT_EQ(pixel_colour(writer.TempFiles[i].name), colours[i]);
    }
    EXPECT_EQ(writer.TempFiles[0].name, first);

    // The page limit cuts the source.
    scratch.settings.pages_limit = 2;
    ASSERT_EQ(write_as("jpg", tv::temp_path() + ".jpg"), TQelConvert::kOk);
    EXPECT_EQ(writer.TempFiles.size(), 2u);
}

} // namespace

namespace {

TEST_F(LibraryWriteFixture, TwoColourPaletteSourceKeepsItsColoursAtTheOriginalDepth)
{
    if (!writes("png") || !tvtest::have_peers())
        GTEST_SKIP() << "no PNG codec or no ImageMagick";
    // A two-colour palette source is read as 1 bit per sample.
    writer.s_file = scratch.path("two.png");
    tvtest::run_capture({tvtest::kConvert, "-size", "4x4", "xc:red", "-size", "4x4", "xc:blue", "+append",
                         "PNG8:" + writer.s_file});
    writer.original_bs = 1;
    writer.original_sp = 1;
    for (const char* ext : {"png", "tif", "bmp"}) {
        if (!writes(ext))
            continue;
        const std::string out = tv::temp_path() + "." + ext;
        ASSERT_EQ(write_as(ext, out), TQelConvert::kOk) << ext;
        EXPECT_EQ(tvtest::identify_format(out, "%[pixel:p{1,1}] %[pixel:p{6,1}]"), "srgb(255,0,0) srgb(0,0,255)")
            << ext;
        std::remove(out.c_str());
    }
}

}  // namespace
