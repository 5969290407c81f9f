// Placing results at their destinations: the overwrite rules, companion
// files, names claimed by other results of the run, and source moves that
// never replace a file.
#include "run_util.h"

#include "engine/core/declare.h"
#include "engine/core/main_settings.h"
#include "engine/core/pthread.h"

#include <map>

#include <unistd.h>

namespace tv {

// Drives one worker object inside the test process, with TPThreadAccess passing calls on to its
// inner methods. A test puts parts with known bytes into tmp, perhaps older files into out, sets
// options, saves or moves, and then compares what the folders hold. The worker works on the
// fixture's settings and on shared, whose claimed names carry over from one save to the next and
// have to be cleared when a test starts again with an empty folder.
struct TPThreadAccess {
    static void set_source(TPThread& w, const std::string& src) { w.file_name = w.original_file_name = src; }
    // last says that no further place follows, and the temporary parts then go with this save.
    // With false they stay for the next place.
    static TPThread::Saved save(TPThread& w, std::string temp, const std::string& dest, bool last = true)
    {
        return w.Save(temp, dest, false, true, last);
    }
    static bool move(TPThread& w, const std::string& from, const std::string& to)
    {
        std::string why;
        return w.My_RenameFile(from, to, why);
    }
    static void after_places(TPThread& w, bool shared_placed)
    {
        // The shared file is noted as placed before after_places runs, because that call decides
        // whether the waiting sources may be deleted.
        if (shared_placed)
            w.note_shared(TPThread::Saved::placed);
        w.after_places();
    }
    static void reset(TPThread& w, const std::string& src)
    {
        // Gives the same worker its next source. What was recorded about earlier sources has to
        // outlive this call, as the shared-output test shows.
        w.set_parameters(0, src, 2, src, false, src, src, src, src);
    }
};

} // namespace tv

namespace {

using tv::TPThread;
using A = tv::TPThreadAccess;
using Files = std::map<std::string, std::string>;  // name -> bytes

class Placing : public ::testing::Test {
protected:
    // The order of these members matters: the paths are initialised through s, and w, declared
    // last, is destroyed before the shared state and the settings it was built on.
    tvtest::Scratch s;
    std::string tmp = s.path("tmp"), out = s.path("out");
    tv::TRunShared shared;
    tv::TMainSettings settings;
    std::unique_ptr<TPThread> w;

    void SetUp() override
    {
        plat::force_directories(tmp);
        plat::force_directories(out);
        settings.SetDefault();
        settings.temp_folder = s.path("temp");
        tv::set_declare_temp_folder(settings.temp_folder);
        // The worker gets the address of settings, so a test can change an option later and the
        // next save follows it.
        w = std::make_unique<TPThread>(shared, &settings, "", "", "", 1, false);
        A::set_source(*w, s.path("source.dat"));
    }

    /// Writes the files into a folder; names relative to it.
    static void put(const std::string& folder, const Files& files)
    {
        for (const auto& [name, bytes] : files)
            tvtest::write_bytes(folder + "/" + name, bytes);
    }
    // Reads a folder into a map so that it can be compared whole. An entry that cannot be read as
    // a file appears as "<dir>", so a stray subfolder fails the comparison instead of being
    // overlooked.
    static Files content(const std::string& folder)
    {
        Files f;
        for (const auto& name : plat::list_folder(folder))
            f[name] = plat::read_file_bytes(folder + "/" + name).value_or("<dir>");
        return f;
    }
};

struct CompanionCase {
    const char* what;
    int rule;          // 1 replace, 2 keep both, 3 skip
    Files existing;    // in the destination folder before the save
    TPThread::Saved saved;
    Files after;       // the destination folder afterwards
};

TEST_F(Placing, CompanionFilesFollowTheOverwriteRule)
{
    const Files result = {{"r.shp", "new shp"}, {"r.dbf", "new dbf"}, {"r.shx", "new shx"}, {"r.prj", "new prj"}};
    const CompanionCase cases[] = {
        {"skip: a taken companion keeps the whole set out", 3, {{"a.dbf", "old dbf"}}, TPThread::Saved::skipped,
         {{"a.dbf", "old dbf"}}},
        {"keep both: the set moves to a free name", 2, {{"a.shp", "old shp"}, {"a.prj", "old prj"}},
         TPThread::Saved::placed,
         {{"a.shp", "old shp"},
          {"a.prj", "old prj"},
          {"a(processed).shp", "new shp"},
          {"a(processed).dbf", "new dbf"},
          {"a(processed).shx", "new shx"},
          {"a(processed).prj", "new prj"}}},
        {"keep both: a taken companion alone makes the name taken", 2, {{"a.shx", "old shx"}},
         TPThread::Saved::placed,
         {{"a.shx", "old shx"},
          {"a(processed).shp", "new shp"},
          {"a(processed).dbf", "new dbf"},
          {"a(processed).shx", "new shx"},
          {"a(processed).prj", "new prj"}}},
        {"replace: asked for, so the old set goes", 1, {{"a.shp", "old shp"}, {"a.dbf", "old dbf"}},
         TPThread::Saved::placed,
         {{"a.shp", "new shp"}, {"a.dbf", "new dbf"}, {"a.shx", "new shx"}, {"a.prj", "new prj"}}},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(out);
        plat::force_directories(out);
        // Claims outlast the files. The second row takes a(processed), and if that claim stayed,
        // the third row would find the name in use and move on to another one, although the folder
        // has been emptied.
        shared.claimed_names.clear();
        put(tmp, result);
        put(out, c.existing);
        settings.replace_ask_skip = c.rule;
        EXPECT_EQ(A::save(*w, tmp + "/r.shp", out + "/a.shp"), c.saved) << c.what;
        EXPECT_EQ(content(out), c.after) << c.what;
        // The last place takes every temporary part with it.
        EXPECT_TRUE(plat::list_folder(tmp).empty()) << c.what << ::testing::PrintToString(plat::list_folder(tmp));
    }
}

TEST_F(Placing, GltfTextNamesItsCompanionAtEveryPlace)
{
    put(tmp, {{"t.gltf", R"({"buffers":[{"uri":"t.bin"}]})"}, {"t.bin", "data"}});
    put(out, {{"m.gltf", "old"}});
    settings.replace_ask_skip = 2;
    // last is false, so both parts stay for the second place. m.gltf is taken here, so the pair
    // becomes m(processed), and the uri inside the text has to follow the new name.
    EXPECT_EQ(A::save(*w, tmp + "/t.gltf", out + "/m.gltf", false), TPThread::Saved::placed);
    const std::string second = s.path("out2");
    // This folder holds nothing, so the pair gets the plain name m. The uri must come out as
    // m.bin, which shows that the renaming done for the first place did not carry over.
    EXPECT_EQ(A::save(*w, tmp + "/t.gltf", second + "/m.gltf", true), TPThread::Saved::placed);
    EXPECT_EQ(content(out), (Files{{"m.gltf", "old"},
                                   {"m(processed).gltf", R"({"buffers":[{"uri":"m(processed).bin"}]})"},
                                   {"m(processed).bin", "data"}}));
    EXPECT_EQ(content(second), (Files{{"m.gltf", R"({"buffers":[{"uri":"m.bin"}]})"}, {"m.bin", "data"}}));
    EXPECT_TRUE(plat::list_folder(tmp).empty());
}

TEST_F(Placing, LinkedSvgImagesLieBesideEveryPlace)
{
    plat::force_directories(settings.temp_folder);
    settings.svg_linked_images = true;
    const std::string png1x1 =
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==";
    const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">\n"
                            "<image xlink:href=\"data:image/png;base64," + png1x1 + "\"/>\n</svg>\n";
    put(tmp, {{"t.svg", svg}});
    const std::string second = s.path("out2");
    EXPECT_EQ(A::save(*w, tmp + "/t.svg", out + "/m.svg", false), TPThread::Saved::placed);
    EXPECT_EQ(A::save(*w, tmp + "/t.svg", second + "/m.svg", true), TPThread::Saved::placed);
    for (const std::string& folder : {out, second}) {
        const Files f = content(folder);
        ASSERT_EQ(f.size(), 2u) << ::testing::PrintToString(f);
        // The escape ends after 89 because P is not a hex digit, so the literal is the four bytes
        // that open a PNG file.
        EXPECT_EQ(f.at("m_image_1.png").substr(0, 4), "\x89PNG");
        EXPECT_NE(f.at("m.svg").find("xlink:href=\"file:m_image_1.png\""), std::string::npos) << f.at("m.svg");
    }
    EXPECT_TRUE(plat::list_folder(tmp).empty());
}

/// A PDF of one page made by Ghostscript, under the given name.
bool gs_pdf(const std::string& path, int w, int h)
{
    const std::string ps = path + ".ps";
    plat::write_file_bytes(ps, "%!PS\n<< /PageSize [" + std::to_string(w) + " " + std::to_string(h) +
                                   "] >> setpagedevice 10 10 20 20 rectfill showpage\n");
    const bool ok = tvtest::run_program({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite",
                                         "-sOutputFile=" + path, ps}) == 0;
    // The PostScript source lies beside the PDF in tmp; left behind, it would break the caller's
    // final check that tmp is empty.
    plat::delete_file(ps);
    return ok;
}

// Returns what a tool prints. The shell is needed for the redirection, so the arguments are quoted
// one by one. The exit code is ignored: a tool that fails leaves text in which the caller's search
// finds nothing.
std::string tool_out(const std::vector<std::string>& argv, const std::string& scratch)
{
    const std::string out = scratch + "/tool.txt";
    std::string cmd;
    for (const auto& a : argv)
        cmd += plat::shell_quote(a) + " ";
    tvtest::run_program({"/bin/sh", "-c", cmd + "> " + plat::shell_quote(out) + " 2>/dev/null"});
    return plat::read_file_bytes(out).value_or("");
}

TEST_F(Placing, PdfResultsAreTurnedAndIllustratorFilesTakeTheirLevel)
{
    for (const char* p : {"/usr/bin/gs", "/usr/bin/qpdf", "/usr/bin/pdfinfo", "/usr/bin/exiftool"})
        if (::access(p, X_OK) != 0)
            GTEST_SKIP() << p << " is not installed";
    plat::force_directories(settings.temp_folder);
    settings.rotate_pdf = 1;
    ASSERT_TRUE(gs_pdf(tmp + "/r.pdf", 200, 100));
    EXPECT_EQ(A::save(*w, tmp + "/r.pdf", out + "/r.pdf"), TPThread::Saved::placed);
    EXPECT_NE(tool_out({"pdfinfo", "-f", "1", "-l", "1", out + "/r.pdf"}, s.dir()).find("rot:   90"), std::string::npos);

    // Turning is switched off so that the second half tests the Illustrator options alone: ai_ver
    // = 1 must give a file beginning with %PDF-1.3, and ai_preview a thumbnail 160 wide.
    settings.rotate_pdf = 0;
    settings.ai_ver = 1;
    settings.ai_preview = true;
    ASSERT_TRUE(gs_pdf(tmp + "/a.ai", 200, 100));
    EXPECT_EQ(A::save(*w, tmp + "/a.ai", out + "/a.ai"), TPThread::Saved::placed);
    EXPECT_EQ(plat::read_file_bytes(out + "/a.ai").value_or("").substr(0, 8), "%PDF-1.3");
    EXPECT_NE(tool_out({"exiftool", "-XMP-xmp:ThumbnailWidth", out + "/a.ai"}, s.dir()).find(": 160"),
              std::string::npos);
    EXPECT_TRUE(plat::list_folder(tmp).empty());
}

TEST_F(Placing, NamesOfOtherResultsAndProcessedNamesAreNeverWrittenOver)
{
    // Replacing is asked for, but a name another result of this run holds
    // is not "an existing file": the second result takes a free name.
    settings.replace_ask_skip = 1;
    put(out, {{"a.png", "from before the run"}});
    put(tmp, {{"1.png", "first"}, {"2.png", "second"}});
    // The older a.png is not claimed by a result of this run, so rule 1 replaces it. This save
    // claims the name, which is why the next one ends up as a(processed).png.
    EXPECT_EQ(A::save(*w, tmp + "/1.png", out + "/a.png"), TPThread::Saved::placed);
    EXPECT_EQ(A::save(*w, tmp + "/2.png", out + "/a.png"), TPThread::Saved::placed);
    EXPECT_EQ(content(out), (Files{{"a.png", "first"}, {"a(processed).png", "second"}}));

    // Keeping both: a taken "(processed)" name is not replaced either.
    std::filesystem::remove_all(out);
    plat::force_directories(out);
    shared.claimed_names.clear();
    settings.replace_ask_skip = 2;
    put(out, {{"b.png", "old"}, {"b(processed).png", "older result"}});
    put(tmp, {{"3.png", "third"}});
    // Both b.png and b(processed).png are taken, so the suffix is added once more, giving
    // b(processed)(processed).png.
    EXPECT_EQ(A::save(*w, tmp + "/3.png", out + "/b.png"), TPThread::Saved::placed);
    EXPECT_EQ(content(out),
              (Files{{"b.png", "old"}, {"b(processed).png", "older result"}, {"b(processed)(processed).png", "third"}}));
}

TEST_F(Placing, MovingNeverReplacesAFileInTheTargetFolder)
{
    put(s.dir(), {{"src.jpg", "source"}});
    put(out, {{"src.jpg", "someone else's"}});
    EXPECT_FALSE(A::move(*w, s.path("src.jpg"), out + "/src.jpg"));
    EXPECT_EQ(plat::read_file_bytes(s.path("src.jpg")).value_or(""), "source");
    EXPECT_EQ(plat::read_file_bytes(out + "/src.jpg").value_or(""), "someone else's");
    // This can succeed only if the refused move above left the source in place.
    EXPECT_TRUE(A::move(*w, s.path("src.jpg"), out + "/other.jpg"));
    EXPECT_FALSE(plat::file_exists(s.path("src.jpg")));
    EXPECT_EQ(plat::read_file_bytes(out + "/other.jpg").value_or(""), "source");
}

TEST_F(Placing, SourcesOfASharedOutputStayUntilItIsPlaced)
{
    settings.multipage_option = 2;
    settings.delete_after_conversion = true;
    put(s.dir(), {{"p1.tif", "page 1"}, {"p2.tif", "page 2"}});
    // The first file's pages went into the shared file, which is not placed yet.
    A::reset(*w, s.path("p1.tif"));
    // Deletion is switched on, yet p1.tif must stay: its pages exist only in a file that has not
    // reached its destination.
    A::after_places(*w, false);
    EXPECT_TRUE(plat::file_exists(s.path("p1.tif")));
    // The last file placed it: now both sources go, as the job asks.
    A::reset(*w, s.path("p2.tif"));
    // Deleting p1.tif here means that it was remembered across the reset to p2.tif, and that
    // placing the shared file released both.
    A::after_places(*w, true);
    EXPECT_FALSE(plat::file_exists(s.path("p1.tif")));
    EXPECT_FALSE(plat::file_exists(s.path("p2.tif")));
}

} // namespace
