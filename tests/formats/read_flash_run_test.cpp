// A Flash movie in a whole engine run: no SWF tool is on this platform, so
// the movie fails with its own line and the run goes on to its end, leaving
// the source as it was and nothing in the temporary folder.
#include "../engine2/run_util.h"
#include "imaging/container/ixlibrary.h"

#include "engine/formats/library_io.h"
#include "peer_tools.h"

namespace {

using tvtest::sh;

const std::string kIm = "/usr/bin/convert";

TEST(FlashRun, MovieFailsCleanlyAndTheRunGoesOn)
{
    LibraryInitialize();
    if (!tvtest::have_peers() || !tv::library_writes(";png;"))
        GTEST_SKIP() << "needs ImageMagick and the PNG writer";
    tvtest::Scratch s;
    const std::string src = s.path("src"), out = s.path("out"), list = s.path("list.txt");
    plat::force_directories(src);
    const std::string movie = src + "/movie.swf", good = src + "/good.png";
    // An uncompressed movie header with one empty frame.
    ASSERT_TRUE(plat::write_file_bytes(movie, std::string("FWS\x0a\x19\0\0\0\x78\x00\x05\x5f\x00\x00\x0f\xa0\x00"
                                                          "\x00\x18\x01\x00\x40\x00\x00\x00",
                                                          25)));
    ASSERT_TRUE(sh(kIm + " -size 10x10 xc:red " + plat::shell_quote(good)));
    const std::string before = plat::read_file_bytes(movie).value_or("");
    tvtest::write_utf16(list, movie + "\r\n" + good + "\r\n");
    tvtest::Job j;
    j.set("Main", "Temp_folder", s.path("temp"))
        .set("Main", "Cpu_priority", "3")
        .set("Main", "Use_file_list", list)
        .set("Main", "Dest_ext", "PNG")
        .set("Main", "Dest_path", out)
        .set("SWF_read", "Extract_images", "1");
    j.write(s.path("job.cfg"));
    ASSERT_EQ(tvtest::run_program({tvtest::engine(), "1", s.path("job.cfg"), s.path("run.log")}), 0);
    const auto log = tvtest::parse_log(s.path("run.log"));
    ASSERT_EQ(log.keys.size(), 2u) << log.raw;
    const auto& failed = log.files.at(log.keys[0]);
    EXPECT_EQ(failed.end, "_fail") << log.raw;
    EXPECT_NE(failed.body.find("Reading file...Fail"), std::string::npos) << failed.body;
    EXPECT_EQ(log.files.at(log.keys[1]).end, "_done") << log.raw;
    EXPECT_EQ(log.lines.back(), "*_total_done");
    EXPECT_EQ(plat::read_file_bytes(movie).value_or(""), before);
    EXPECT_EQ(plat::list_folder(out), std::vector<std::string>{"good.png"});
    EXPECT_TRUE(plat::list_folder(s.path("temp")).empty()) << ::testing::PrintToString(plat::list_folder(s.path("temp")));
}

} // namespace
