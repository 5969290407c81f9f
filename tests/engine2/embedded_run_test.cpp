// Whole runs of Dravik8 on picture packages: the pictures found inside become
// the pages, and a package whose only picture starts too near its end fails
// with its line, unchanged and with nothing left behind; so does a MrSID
// image, which nothing here decodes.
#include "run_util.h"

namespace {

using tvtest::sh;

class EmbeddedRun : public tvtest::RunFixture {
protected:
    void SetUp() override
    {
        if (::access("/usr/bin/convert", X_OK) != 0)
            GTEST_SKIP() << "ImageMagick is not installed";
        RunFixture::SetUp();
    }
    std::vector<std::string> temp_left() const
    {
        const std::string temp = s.path("temp");
        return plat::directory_exists(temp) ? plat::list_folder(temp) : std::vector<std::string>{};
    }
    std::string jpeg(const std::string& name, const std::string& make)
    {
        const std::string file = s.path(name);
        EXPECT_TRUE(sh("/usr/bin/convert " + make + " -quality 90 " + plat::shell_quote(file)));
        return bytes(file);
    }
};

TEST_F(EmbeddedRun, PackagesGiveTheirPicturesAndOneStartingAtTheEndFails)
{
    const std::string a = jpeg("a.jpg", "-seed 1 -size 48x32 plasma:");
    const std::string b = jpeg("b.jpg", "-seed 2 -size 30x40 plasma:");
    const std::string good = src + "/set.wbc";
    ASSERT_TRUE(plat::write_file_bytes(good, "WBC header " + a + "gap" + b + "trailer"));
    // The start of a scrambled picture 60 bytes before the end of the file.
    const std::string near_end = src + "/cut \"short\".wbc";
    const std::string cut = "WBC header " + std::string(300, '\x01') + "WWBB1111" + std::string(60, '\xFF');
    ASSERT_TRUE(plat::write_file_bytes(near_end, cut));
    write_list({good, near_end});
    j.set("Main", "Dest_ext", "TIF");
    const auto log = run();
    ASSERT_EQ(log.keys.size(), 2u) << log.raw;

    EXPECT_EQ(log.files.at(log.keys[0]).end, "_done") << log.raw;
    const std::string listing = s.path("pages.txt");
    ASSERT_TRUE(sh("/usr/bin/identify -format '%wx%h ' " + plat::shell_quote(out + "/set.tif") + " > " +
                   plat::shell_quote(listing)));
    EXPECT_EQ(bytes(listing), "48x32 30x40 ");

    const auto& failed = log.files.at(log.keys[1]);
    EXPECT_EQ(failed.end, "_fail") << failed.body;
    EXPECT_NE(failed.body.find("   Reading file...Fail"), std::string::npos) << failed.body;
    EXPECT_FALSE(plat::file_exists(out + "/cut \"short\".tif"));
    EXPECT_EQ(bytes(near_end), cut);
    EXPECT_TRUE(temp_left().empty()) << ::testing::PrintToString(temp_left());
}

} // namespace

namespace {

TEST_F(EmbeddedRun, MrSidImagesFailWithTheirLine)
{
    // No MrSID decoder on this platform: its stub fails, and so the file.
    const std::string sid = src + "/map.sid";
    const std::string content = "msid" + std::string(400, '\x02');
    ASSERT_TRUE(plat::write_file_bytes(sid, content));
    write_list({sid});
    j.set("Main", "Dest_ext", "TIF").set("SID", "Level", "2");
    const auto log = run();
    ASSERT_EQ(log.keys.size(), 1u) << log.raw;
    const auto& f = log.files.at(log.keys[0]);
    EXPECT_EQ(f.end, "_fail") << f.body;
    EXPECT_NE(f.body.find("   Reading file...Fail"), std::string::npos) << f.body;
    EXPECT_EQ(bytes(sid), content);
    EXPECT_TRUE(temp_left().empty()) << ::testing::PrintToString(temp_left());
}

} // namespace
