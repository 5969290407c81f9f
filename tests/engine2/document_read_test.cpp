// Whole runs of Dravik8 that read PDF and EPS pages into TIFF: many workers
// at once, an EPS (whose reader renders with its own colour depth) beside
// PDFs, and a damaged PDF that fails with nothing left behind.
#include "run_util.h"

#include "../formats/peer_tools.h"

#include <regex>

namespace {

class DocumentRead : public tvtest::RunFixture {
protected:
    void SetUp() override
    {
        for (const char* p : {"/usr/bin/gs", "/usr/bin/tiffinfo", "/usr/bin/identify"})
            if (::access(p, X_OK) != 0)
                GTEST_SKIP() << p << " is not installed";
        RunFixture::SetUp();
        // These settings follow the base SetUp so that nothing it does to the job can replace
        // them.
        j.set("Main", "Dest_ext", "TIF").set("Main", "Cpu_priority", "3");
        j.set("PDF_EPS_PS", "Res", "72").set("PDF_EPS_PS", "Color_res", "8");
    }
    /// "bits/samples" of every page.
    static std::string formats(const std::string& tif)
    {
        const std::string info = tvtest::run_capture({"/usr/bin/tiffinfo", tif});
        std::string out;
        // Carries the depth from a Bits/Sample line to the Samples/Pixel line that follows it in
        // tiffinfo's output, where the page's entry is added. Three pages of 8 bits and one sample
        // thus give "8/1 8/1 8/1".
        int bits = 0;
        const std::regex line("(Bits/Sample|Samples/Pixel): ([0-9]+)");
        for (auto it = std::sregex_iterator(info.begin(), info.end(), line); it != std::sregex_iterator(); ++it) {
            if ((*it)[1] == "Bits/Sample")
                bits = std::stoi((*it)[2]);
            else
                out += (out.empty() ? "" : " ") + std::to_string(bits) + "/" + (*it)[2].str();
        }
        return out;
    }
};

TEST_F(DocumentRead, EveryPdfPageKeepsTheJobsDepthBesideAnEps)
{
    const std::string ps = s.path("three.ps");
    // The first page is partly red and the others are grey and black. One sample on all three
    // therefore shows that the depth comes from the job and not from the colours on a page.
    ASSERT_TRUE(plat::write_file_bytes(
        ps, "%!PS\n<< /PageSize [144 108] >> setpagedevice\n1 0 0 setrgbcolor 0 0 72 108 rectfill showpage\n"
            "0.5 setgray 0 0 100 50 rectfill showpage\n0 setgray 10 10 20 20 rectfill showpage\n"));
    const std::string pdf = src + "/doc0.pdf";
    ASSERT_TRUE(tvtest::sh("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -o " + plat::shell_quote(pdf) + " " +
                           plat::shell_quote(ps)));
    std::vector<std::string> list = {src + "/drawing.eps"};
    ASSERT_TRUE(plat::write_file_bytes(list[0], "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 60 40\n"
                                                "0 0 1 setrgbcolor 0 0 60 40 rectfill showpage\n"));
    // Seven PDFs of the same content keep several documents in one run. Number 0 is the file
    // Ghostscript wrote, so it is listed but not copied onto itself.
    for (int i = 0; i < 7; ++i) {
        const std::string copy = src + "/doc" + std::to_string(i) + ".pdf";
        if (i)
            plat::copy_file(pdf, copy);
        list.push_back(copy);
    }
    const std::string cut = src + "/cut.pdf";
    const std::string whole = plat::read_file_bytes(pdf).value_or("");
    // The first 150 bytes keep the start of the PDF but lose its end, where the cross-reference
    // data that a reader needs is found.
    ASSERT_TRUE(plat::write_file_bytes(cut, whole.substr(0, 150)));
    list.push_back(cut);
    write_list(list);

    const auto log = run();
    ASSERT_EQ(log.keys.size(), list.size()) << log.raw;
    int done = 0;
    for (const auto& [key, report] : log.files) {
        // The damaged file is known by its name in the report, so the check does not depend on the
        // order of the entries.
        const bool is_cut = report.body.find("cut.pdf") != std::string::npos;
        EXPECT_EQ(report.end, is_cut ? "_fail" : "_done") << report.body;
        done += report.end == "_done";
    }
    // Eight is the EPS and the seven PDFs. If no report named cut.pdf and all nine files were
    // done, the loop above would pass and only this count would fail.
    EXPECT_EQ(done, 8);
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(formats(out + "/doc" + std::to_string(i) + ".tif"), "8/1 8/1 8/1");
    }
    EXPECT_TRUE(plat::file_exists(out + "/drawing.tif"));
    EXPECT_FALSE(plat::file_exists(out + "/cut.tif"));
    // The damaged source must still hold its 150 bytes: a failed file is neither repaired nor
    // removed.
    EXPECT_EQ(plat::read_file_bytes(cut).value_or(""), whole.substr(0, 150));
    EXPECT_TRUE(plat::list_folder(s.path("temp")).empty()) << ::testing::PrintToString(plat::list_folder(s.path("temp")));
}

} // namespace
