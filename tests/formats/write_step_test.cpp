// The writing step's dispatch: result codes and the list of written files.
#include "engine/formats/qelconvert.h"
#include "formats_test_util.h"

namespace {

using tv::TQelConvert;

// The writer holds a pointer into scratch.settings. Members are destroyed in reverse order, so
// scratch must stay declared before writer to outlive it.
struct WriteFixture : ::testing::Test {
    tvtest::FormatsScratch scratch;
    TQelConvert writer;

    void SetUp() override
    {
        writer.pSettings = &scratch.settings;
        writer.s_file = scratch.path("page.tif");
        writer.file_name = scratch.path("source.png");
        writer.was_rotate_exif = true;
    }
    // Sets the destination and the output name together before running the step. Only the file
    // name gets the lower-case extension; dest_ext keeps the spelling passed in.
    int convert_to(const std::string& ext)
    {
        scratch.settings.dest_ext = ext;
        writer.o_file = tv::temp_path() + "." + plat::lower_ascii(ext);
        return writer.Convert();
    }
};

TEST_F(WriteFixture, DestinationsWithoutAWriterGiveNinetyEight)
{
    for (const std::string ext : {"xyz", "", "abc"}) {
        SCOPED_TRACE(ext);
        EXPECT_EQ(convert_to(ext), TQelConvert::kNoWriter);
        EXPECT_FALSE(plat::file_exists(writer.o_file));
        EXPECT_EQ(writer.result_pages, -1);
    }
}

TEST_F(WriteFixture, TwoStepOutputWithoutItsIntermediateGivesNinetyNine)
{
    // EPS goes through a PDF, EMF through an SVG; neither intermediate can be
    // made here, and the output name is given back unchanged.
    for (const std::string ext : {"eps", "ps", "epi", "emf", "wmf"}) {
        SCOPED_TRACE(ext);
        const int code = convert_to(ext);
        const std::string expected_out = writer.o_file;
        EXPECT_EQ(code, TQelConvert::kNoIntermediate);
        EXPECT_EQ(writer.o_file, expected_out);
        // The same writer serves the next destination in the loop, so the flag must not carry over
        // from a failed run.
        EXPECT_FALSE(writer.to_eps);
    }
    EXPECT_TRUE(scratch.temp_entries().empty()) << "no intermediate is left behind";
}

TEST_F(WriteFixture, MultipageOptionDecidesTheListedFile)
{
    // Options 1 and 3 list the job's own output, 2 and 4 list the shared multipage file, and 0
    // lists nothing.
    struct Case {
        int option;
        bool listed;
        bool shared;
    } cases[] = {{1, true, false}, {2, true, true}, {3, true, false}, {4, true, true}, {0, false, false}};
    scratch.settings.temp_multi_file = scratch.path("shared.tif");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        scratch.settings.multipage_option = c.option;
        // Kept in a local because Convert may point o_file at the shared file, as the last check
        // in the loop expects for options 2 and 4.
        const std::string own = tv::temp_path() + ".xyz";
        writer.o_file = own;
        scratch.settings.dest_ext = "xyz";
        // Convert must drop entries from an earlier run: if this one survived, the size would be 2
        // or 1 instead of 1 or 0.
        writer.TempFiles.push_back({"stale", 7, "layer"});
        // The result code is ignored because "xyz" has no writer; the list is expected to be
        // settled all the same.
        writer.Convert();
        ASSERT_EQ(writer.TempFiles.size(), c.listed ? 1u : 0u);
        if (c.listed) {
            EXPECT_EQ(writer.TempFiles[0].name, c.shared ? scratch.settings.temp_multi_file : own);
            EXPECT_EQ(writer.TempFiles[0].page, 0);
            EXPECT_EQ(writer.o_file, writer.TempFiles[0].name);
        }
    }
}

} // namespace

namespace {

TEST(JfifUnits, ClearedInPlaceAndTooShortFilesRaise)
{
    tvtest::FormatsScratch scratch;
    const std::string jpeg = scratch.path("a.jpg");
    // The explicit length is needed because the data holds zero bytes, which would otherwise end
    // the string early.
    std::string head("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x02\x01\x00\x48\x00\x48", 20);
    tvtest::write_bytes(jpeg, head);
    EXPECT_FALSE(tv::jfif_units_unset(jpeg));
    tv::jfif_clear_units(jpeg);
    EXPECT_TRUE(tv::jfif_units_unset(jpeg));
    // The expected copy is edited after the file was written, so the comparison covers all 20
    // bytes and allows a difference at offset 13 alone.
    head[13] = '\0';
    EXPECT_EQ(plat::read_file_bytes(jpeg).value_or(""), head) << "only the units byte changes";

    const std::string tiny = scratch.path("tiny.jpg");
    tvtest::write_bytes(tiny, "\xFF\xD8");
    // Two bytes cannot reach offset 13. The error must leave the file as it was, and for a missing
    // file it must not create one.
    EXPECT_THROW(tv::jfif_clear_units(tiny), tv::EInOutError);
    EXPECT_EQ(plat::read_file_bytes(tiny).value_or(""), "\xFF\xD8");
    EXPECT_THROW(tv::jfif_clear_units(scratch.path("missing.jpg")), tv::EInOutError);
    EXPECT_FALSE(plat::file_exists(scratch.path("missing.jpg")));
}

} // namespace
