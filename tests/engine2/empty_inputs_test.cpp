// Files that hold nothing to convert, as a user's folder has them: empty
// documents, a drawing that draws nothing, a model cut short, a format with no
// converter here. Each fails in one run with a line that says why, the run goes
// on to the next file, and nothing of a failed file is left behind; checking
// each file before the run says why as well.
#include "run_util.h"

#include <filesystem>

namespace {

using tvtest::sh;

class EmptyInputs : public tvtest::RunFixture {
protected:
    std::string temp = s.path("temp");

    void SetUp() override
    {
        for (const char* p : {"/usr/bin/gs", "/usr/bin/assimp", "/usr/bin/qpdf", "/usr/bin/img2dcm", "/usr/bin/gdcmconv"})
            if (::access(p, X_OK) != 0)
                GTEST_SKIP() << p << " is not installed";
        RunFixture::SetUp();
    }
    std::vector<std::string> listed(const std::string& folder) const
    {
        return plat::directory_exists(folder) ? plat::list_folder(folder) : std::vector<std::string>{};
    }
};

TEST_F(EmptyInputs, EachFailsWithItsReasonAndTheRunGoesOn)
{
    const std::string q_src = plat::shell_quote(src);
    // A model assimp writes, cut in half: assimp itself would spin on it.
    ASSERT_TRUE(sh("cd " + q_src +
                   " && printf 'solid t\\nfacet normal 0 0 1\\nouter loop\\nvertex 0 0 0\\nvertex 1 0 0\\n"
                   "vertex 0 1 0\\nendloop\\nendfacet\\nendsolid t\\n' > t.stl && assimp export t.stl whole.ply "
                   ">/dev/null && head -c $(( $(wc -c < whole.ply) / 2 )) whole.ply > cut.ply && rm t.stl whole.ply"));
    const struct {
        const char* name;
        const char* dest;
        std::string content;
        std::string line; ///< the failed step's line, "#" ended where all of it is known
    } cases[] = {
        {"empty.eps", "PDF", "", "   Converting from EPS to PDF... Error: Could not convert file (the file is empty)#"},
        {"empty.ps", "PNG", "", "   Reading file...Fail (the file is empty)#"},
        {"empty.pdf", "JPG", "", "   Reading file...Fail (the file is empty)#"},
        {"empty.svg", "PNG", "", "   Reading file...Fail (the file is empty)#"},
        {"empty.docx", "PDF", "", "   Converting from DOCX to PDF... Error: Could not convert file (the file is empty)#"},
        // Ghostscript would make a blank page of each.
        {"nopages.pdf", "PNG", "", "   Reading file...Fail (the PDF has no pages)#"},
        {"nopages2.pdf", "PS", "", "   Converting from PDF to PS... Error: Could not convert file (the PDF has no pages)#"},
        {"plan.nva", "PDF", "NVA 1\nline 0 0 10 10\n", "Error: Could not convert file (utl/sed.bin: no counterpart"},
        // PostScript that never ends a page and draws nothing: every writer
        // would still make a blank page of it.
        {"nothing.ps", "PDF", "%!PS\n1 1 add pop\n",
         "   Converting from PS to PDF... Error: Could not convert file (the PostScript file draws no page)#"},
        {"nothing2.ps", "PNG", "%!PS\n/unused 1 def\n", "   Reading file...Fail (the PostScript file draws no page)#"},
        {"nothing3.ps", "PS", "%!PS\n0 setgray\n",
         "   Converting from PS to PS... Error: Could not convert file (the PostScript file draws no page)#"},
        {"cut.ply", "PNG", "", "   Reading file...Fail (the file is cut short)#"},
        {"cut.dcm", "PNG", "", "   Reading file...Fail (the file is cut short)#"},
    };
    // An uncompressed DICOM image dcmtk and GDCM make, cut in half.
    ASSERT_TRUE(sh("cd " + q_src + " && /usr/bin/convert -size 64x48 gradient:red-blue g.jpg && img2dcm g.jpg j.dcm && "
                   "gdcmconv --raw j.dcm whole.dcm && head -c $(( $(wc -c < whole.dcm) / 2 )) whole.dcm > cut.dcm && "
                   "rm g.jpg j.dcm whole.dcm"));
    ASSERT_TRUE(sh("cd " + q_src + " && qpdf --empty nopages.pdf && cp nopages.pdf nopages2.pdf"));
    std::vector<std::string> files;
    for (const auto& c : cases) {
        const std::string file = src + "/" + c.name;
        if (!c.content.empty() || std::string(c.name).rfind("empty.", 0) == 0)
            ASSERT_TRUE(plat::write_file_bytes(file, c.content));
        files.push_back(file);
    }
    // One run for each output format; its last file converts: the failures
    // before it stop nothing.
    const std::string good = src + "/good.ps";
    ASSERT_TRUE(plat::write_file_bytes(good, "%!PS\n0 0 moveto 100 100 lineto stroke showpage\n"));
    for (const std::string dest : {"PDF", "PNG", "JPG", "PS"}) {
        SCOPED_TRACE(dest);
        std::vector<size_t> in_run;
        std::vector<std::string> listed_files, before;
        for (size_t i = 0; i < std::size(cases); ++i)
            if (cases[i].dest == dest) {
                in_run.push_back(i);
                listed_files.push_back(files[i]);
                before.push_back(bytes(files[i]));
            }
        listed_files.push_back(good);
        write_list(listed_files);
        j = tvtest::Job();
        RunFixture::SetUp();
        j.set("Main", "Dest_ext", dest);
        plat::delete_file(log);
        std::filesystem::remove_all(out);
        const auto parsed = run();
        ASSERT_EQ(parsed.files.size(), listed_files.size()) << parsed.raw;
        for (size_t k = 0; k < in_run.size(); ++k) {
            const auto& c = cases[in_run[k]];
            SCOPED_TRACE(c.name);
            const std::string key = std::to_string(k + 1) + "*" + std::to_string(k + 1) + "*1";
            const auto& f = parsed.files.at(key);
            EXPECT_EQ(f.end, "_fail") << f.body;
            EXPECT_NE(f.body.find(c.line), std::string::npos) << f.body;
            EXPECT_EQ(bytes(files[in_run[k]]), before[k]);
        }
        const std::string last = std::to_string(listed_files.size());
        EXPECT_EQ(parsed.files.at(last + "*" + last + "*1").end, "_done") << parsed.raw;
        EXPECT_EQ(listed(out), std::vector<std::string>{"good." + plat::lower_ascii(dest)});
        EXPECT_TRUE(listed(temp).empty()) << ::testing::PrintToString(listed(temp));
    }
}

TEST_F(EmptyInputs, PostScriptThatDrawsKeepsItsPagesWithOrWithoutShowpage)
{
    // A drawing that ends without showpage keeps its drawing, as Ghostscript's
    // own writers keep it; files from ps2ps and poppler's cairo writer
    // convert as before.
    const std::string bare = src + "/bare.ps", cairo = src + "/cairo.ps", rewritten = src + "/rewritten.ps";
    const std::string page = src + "/page.ps", pdf = s.path("page.pdf");
    ASSERT_TRUE(plat::write_file_bytes(bare, "%!PS\n0 0 1 setrgbcolor 72 72 144 144 rectfill\n"));
    ASSERT_TRUE(plat::write_file_bytes(page, "%!PS\n1 0 0 setrgbcolor 72 72 144 144 rectfill showpage\n"));
    ASSERT_TRUE(sh("ps2ps " + plat::shell_quote(page) + " " + plat::shell_quote(rewritten) + " && ps2pdf " +
                   plat::shell_quote(page) + " " + plat::shell_quote(pdf) + " && pdftocairo -ps " +
                   plat::shell_quote(pdf) + " " + plat::shell_quote(cairo)));
    write_list({bare, cairo, rewritten});
    for (const std::string dest : {"PDF", "PNG"}) {
        SCOPED_TRACE(dest);
        j.set("Main", "Dest_ext", dest);
        plat::delete_file(log);
        std::filesystem::remove_all(out);
        const auto parsed = run();
        for (const std::string& key : {"1*1*1", "2*2*1", "3*3*1"})
            EXPECT_EQ(parsed.files.at(key).end, "_done") << parsed.files.at(key).body;
        for (const std::string name : {"bare", "cairo", "rewritten"}) {
            const std::string made = out + "/" + name + "." + plat::lower_ascii(dest);
            ASSERT_TRUE(plat::file_exists(made)) << name;
            if (dest == "PDF") {
                EXPECT_TRUE(sh("test \"$(qpdf --show-npages " + plat::shell_quote(made) + ")\" = 1")) << name;
                continue;
            }
            // Something is drawn: red or blue, where the page is white.
            EXPECT_TRUE(sh("test \"$(/usr/bin/convert " + plat::shell_quote(made) +
                           " -format '%[fx:minima.r < 0.5 || minima.g < 0.5]' info:)\" = 1"))
                << name;
        }
    }
    EXPECT_TRUE(listed(temp).empty());
}

TEST_F(EmptyInputs, CheckingEachFileFirstSaysWhyItFails)
{
    const std::string good = src + "/good.png";
    ASSERT_TRUE(sh("/usr/bin/convert -size 40x30 gradient:red-blue " + plat::shell_quote(good)));
    const std::string png = bytes(good);
    const struct {
        const char* name;
        std::string content;
        const char* why;
    } cases[] = {
        {"empty.eps", "", "the file is empty"},
        {"cut.png", png.substr(0, png.size() / 2), "the file is cut short"},
        {"words.jpg", "just some words\n", "not a JPEG file"},
    };
    std::vector<std::string> files;
    for (const auto& c : cases) {
        files.push_back(src + "/" + c.name);
        ASSERT_TRUE(plat::write_file_bytes(files.back(), c.content));
    }
    files.push_back(good);
    write_list(files);
    j.set("Main", "Dest_ext", "PNG").set("Main", "Check_files", "1");
    const auto parsed = run();
    ASSERT_EQ(parsed.files.size(), files.size()) << parsed.raw;
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const auto& f = parsed.files.at(std::to_string(i + 1) + "*" + std::to_string(i + 1) + "*1");
        EXPECT_EQ(f.end, "_fail") << f.body;
        EXPECT_NE(f.body.find("   Checking file...Fail (" + std::string(cases[i].why) + ")#"), std::string::npos)
            << f.body;
    }
    EXPECT_EQ(parsed.files.at("4*4*1").end, "_done") << parsed.raw;
    EXPECT_EQ(listed(out), std::vector<std::string>{"good.png"});
    EXPECT_TRUE(listed(temp).empty()) << ::testing::PrintToString(listed(temp));
}

} // namespace
