#pragma once
// A reading step on a scratch folder, with the image library started as the
// engine starts it, for the tests of readers that ImageMagick checks.
#include "engine/formats/qelread.h"
#include "formats_test_util.h"
#include "reader_peers.h"

namespace tvtest {

struct ReaderFixture : ::testing::Test {
    FormatsScratch scratch;
    tv::TQelRead reader;

    void SetUp() override
    {
        if (!have_peers())
            GTEST_SKIP() << "ImageMagick missing";
        LibraryInitialize();
        reader.pSettings = &scratch.settings;
    }
    /// Reads the source through the reading step; the source stays as it was
    /// and the temporary folder holds nothing but the output afterwards.
    int read(const std::string& source)
    {
        const std::string before = plat::read_file_bytes(source).value_or("");
        reader.s_file = source;
        reader.o_file = tv::temp_path() + ".tif";
        const int result = reader.Read();
        EXPECT_EQ(plat::read_file_bytes(source).value_or(""), before);
        auto left = scratch.temp_entries();
        std::erase(left, plat::extract_file_name(reader.o_file));
        EXPECT_TRUE(left.empty()) << ::testing::PrintToString(left);
        return result;
    }
};

} // namespace tvtest
