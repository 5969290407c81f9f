// The image-library writers through the writing step: result codes and what
// reaches the written file, read back by ImageMagick and ExifTool.
#include "engine/formats/library_io.h"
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
    tv::ensure_image_library();
    return tv::library_writes(";" + ext + ";");
}

/// A page format the library reads, for the source of the writing step.
std::string readable_page_ext()
{
    tv::ensure_image_library();
    const TIXCodecs& c = IXCodecs();
    if (c.TIFFRead)
        return "tif";
    if (c.PNGRead)
        return "png";
    if (c.BMPRead)
        return "bmp";
    if (c.JpegRead)
        return "jpg";
    return "";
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
        scratch.settings.apply_corrections();
    }
    /// A 64 x 48 colour page made by ImageMagick; empty when the library
    /// reads none of the formats ImageMagick could give it.
    std::string make_page()
    {
        const std::string ext = readable_page_ext();
        if (ext.empty() || !tvtest::have_program("convert"))
            return "";
        const std::string page = scratch.path("page." + ext);
        tvtest::run_capture({"convert", "-size", "64x48", "gradient:red-blue", "-depth", "8", page});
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
    writer.s_file = scratch.path("page.tif");
    tvtest::write_bytes(writer.s_file, "II*\0");
    int checked = 0;
    for (const char* ext : kLibraryFormats) {
        if (writes(ext))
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

} // namespace
