// Whole engine runs into destination formats that nothing in this build
// writes: every file fails with its own failure line, the run goes on to its
// end, and neither the destination nor the temporary folder keeps anything.
#include "../engine2/run_util.h"
#include "imaging/container/ixlibrary.h"

#include "engine/formats/library_io.h"
#include "imaging/io/iocodecs.h"
#include "peer_tools.h"

namespace {

// Drives the real engine program with a job file for each format that has no writer, then judges
// the run by its log, its folders and its untouched sources.
TEST(EngineRun, DestinationWithoutAWriterFailsEveryFileCleanly)
{
    LibraryInitialize();
    // The sources must pass the reading step, which may leave its TIFF
    // through the library.
    if (!IXCodecs().TIFFRead || !IXCodecs().TIFFWrite || !tvtest::have_peers())
        GTEST_SKIP() << "needs the TIFF reader and writer for the sources";
    int checked = 0;
    for (const std::string ext : {"GIF", "ICO", "TGA", "PCX", "JP2", "PPM"}) {
        // The writer list is asked with lower-case names between semicolons, such as ";gif;",
        // while the job takes the upper-case form. A format that has a writer would succeed, so it
        // is passed over.
        if (tv::library_writes(";" + plat::lower_ascii(ext) + ";"))
            continue;
        SCOPED_TRACE(ext);
        // A new scratch folder per format, so the emptiness checks at the end see this run's files
        // alone.
        tvtest::Scratch s;
        const std::string src = s.path("src"), out = s.path("out"), list = s.path("list.txt");
        plat::force_directories(src);
        std::string listing;
        std::vector<std::string> sources, before;
        for (const char* name : {"a.tif", "b.tif"}) {
            const std::string path = src + "/" + name;
            tvtest::run_capture({tvtest::kConvert, "-size", "24x16", "gradient:red-blue", "-compress", "lzw", path});
            ASSERT_TRUE(plat::file_exists(path));
            sources.push_back(path);
            before.push_back(plat::read_file_bytes(path).value_or(""));
            listing += path + "\r\n";
        }
        tvtest::write_utf16(list, listing);
        tvtest::Job j;
        j.set("Main", "Temp_folder", s.path("temp"))
            .set("Main", "Cpu_priority", "3")
            .set("Main", "Use_file_list", list)
            .set("Main", "Dest_ext", ext)
            .set("Main", "Dest_path", out);
        j.write(s.path("job.cfg"));
        // The exit code is 0 although both files fail: failures of single files are told in the
        // log, not by the program's result.
        ASSERT_EQ(tvtest::run_program({tvtest::engine(), "1", s.path("job.cfg"), s.path("run.log")}), 0);

        const auto log = tvtest::parse_log(s.path("run.log"));
        ASSERT_EQ(log.keys.size(), 2u) << log.raw;
        for (const std::string& key : log.keys) {
            EXPECT_EQ(log.files.at(key).end, "_fail") << log.raw;
            // This line shows that the file got as far as the conversion, so the failure is not
            // one of reading the source.
            EXPECT_NE(log.files.at(key).body.find("Converting to " + ext + "..."), std::string::npos) << log.raw;
        }
        EXPECT_NE(log.raw.find("0 of 2 files were successfully processed."), std::string::npos) << log.raw;
        // The closing mark comes last, which proves that the first failure did not stop the run.
        EXPECT_EQ(log.lines.back(), "*_total_done");
        EXPECT_TRUE(plat::list_folder(out).empty()) << ::testing::PrintToString(plat::list_folder(out));
        EXPECT_TRUE(plat::list_folder(s.path("temp")).empty())
            << ::testing::PrintToString(plat::list_folder(s.path("temp")));
        for (size_t i = 0; i < sources.size(); ++i)
            EXPECT_EQ(plat::read_file_bytes(sources[i]).value_or(""), before[i]) << "the source is never changed";
        ++checked;
    }
    // Without this a build with writers for the whole list would pass having checked nothing.
    if (checked == 0)
        GTEST_SKIP() << "every one of these formats has its writer";
}

} // namespace
