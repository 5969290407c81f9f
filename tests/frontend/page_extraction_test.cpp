// Page extraction and the preview bindings: real files through the real
// tools, the library and the engine; and, where only the command line is in
// question, a program folder of recording stand-ins.
#include "frontend_env.h"

#include "../engine2/run_util.h"

#include "frontend/main/declare_new.h"
#include "frontend/main/preview_bindings.h"
#include "frontend/main/ufilepages.h"
#include "frontend/main/vimbra_library.h"
#include "frontend/settings/main_settings.h"
#include "platform/cmdline.h"
#include "platform/paths.h"

#include <QElapsedTimer>
#include <QImage>

#include <chrono>
#include <thread>

using namespace frontend;

namespace {

using tvtest::sh;

// Checks how a source file becomes page images, how previews are edited, and which command lines
// are started for it. Extraction follows one path: Init with the file and settings, Start, wait
// until nothing runs, then read status, n_ready and the page files. One fixture runs the built
// programs and compares pixels with known colours or another decoder's result. The fixture derived
// from it switches the program folder to scripts that log their arguments, so a test can compare
// whole command lines without a page being produced.
std::string sq(const std::string& s) { return plat::shell_quote(s); }

// The built programs' folder as the program folder.
class Bindings : public FrontEnv {
protected:
    void SetUp() override
    {
        FrontEnv::SetUp();
        use_program_folder(TERVALON_BIN_DIR);
        settings.SetDefault();
    }
    // The order matters: the variable is set first and init_paths() then takes it up. The derived
    // fixture calls this a second time to replace the folder chosen here.
    void use_program_folder(const std::string& folder)
    {
        set("TERVALON_PROGRAM_DIR", folder);
        init_paths();
    }
    std::string file(const std::string& name) const { return (dir / name).string(); }
    // Looks at the top level of the temporary folder and only at names starting with "tvp". Paths
    // in keep may stay; they are compared as whole strings, so they must be spelled as the
    // directory iterator gives them.
    bool temp_dir_clean() const
    {
        for (const auto& e : std::filesystem::directory_iterator(temp_dir))
            if (e.path().filename().string().starts_with("tvp") && !keep.count(e.path().string()))
                return false;
        return true;
    }
    // Pixels of an image as ImageMagick decodes it.
    QImage magick(const std::string& path)
    {
        // One fixed name, overwritten by each call; the pixels are in memory by then. "[0]" picks
        // the first page of a file with several, to match page 1 of an extraction.
        const std::string png = file("oracle.png");
        if (!sh("/usr/bin/convert " + sq(path + "[0]") + " -alpha off -depth 8 PNG24:" + sq(png)))
            return {};
        return QImage(QString::fromStdString(png)).convertToFormat(QImage::Format_RGB888);
    }
    static int max_diff(const QImage& a0, const QImage& b0)
    {
        const QImage a = a0.convertToFormat(QImage::Format_RGB888), b = b0.convertToFormat(QImage::Format_RGB888);
        if (a.size() != b.size() || a.isNull())
            return 256;
        int m = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width() * 3; ++x)
                m = std::max(m, std::abs(a.constScanLine(y)[x] - b.constScanLine(y)[x]));
        return m;
    }
    // True says that the extraction has ended, not that it worked; callers look at status for
    // that. False means it was still running after ms milliseconds.
    bool wait_done(const TFilePages& pages, int ms = 20000)
    {
        return wait_until([&] { return !pages.running(); }, ms);
    }

    TMainSettings settings;
    std::set<std::string> keep;
};

TEST_F(Bindings, ExtractionRoutesGiveTheirPages)
{
    VimbraLibrary lib;
    ASSERT_TRUE(lib.loaded());
    const std::string grad = "-size 64x48 gradient:red-blue";
    struct Case {
        std::string name;
        std::string make; ///< ImageMagick or Ghostscript arguments after the program
        int pages;
        bool copied;      ///< the page file holds the source's own bytes
    } cases[] = {
        {"photo.jpg", "/usr/bin/convert " + grad + " -quality 92", 1, true},
        {"three pages.tif", "/usr/bin/convert " + grad + " \\( " + grad + " -negate \\) \\( " + grad +
                                " -rotate 90 \\) -compress lzw",
         3, false},
        {"seven pages.pdf", "", 5, false},
        {"still.webp", "/usr/bin/cwebp -quiet -lossless", 1, false},
        {"photo.avif", "/usr/bin/convert " + grad + " -quality 100", 1, false},
        {"photo.heic", "/usr/bin/convert " + grad + " -quality 100", 1, false},
    };
    // Below the seven pages of the PDF, so the limit itself is tested: five page files are
    // expected from it. The TIFF with three pages stays under it.
    settings.pages_limit = 5;
    settings.adobe_res = 30;
    TFilePages pages(&lib);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string src = file(c.name);
        if (c.name.ends_with(".pdf")) {
            std::string ps = "%!PS\n";
            // Page i has a blue bar i * 10 points wide, so a page can be told from its neighbours.
            // At 30 dpi the bar of page 1 covers about 4 pixels: x 1 is blue and x 40 white, while
            // on page 7 it would reach past 29.
            for (int i = 1; i <= 7; ++i)
                ps += "<< /PageSize [144 72] >> setpagedevice 0 0 1 setrgbcolor 0 0 " + std::to_string(i * 10) +
                      " 72 rectfill showpage\n";
            ASSERT_TRUE(plat::write_file_bytes(file("doc.ps"), ps));
            ASSERT_TRUE(sh("/usr/bin/gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile=" + sq(src) + " " +
                           sq(file("doc.ps"))));
        } else if (c.name.ends_with(".webp")) {
            // cwebp takes its input first and its output after -o, unlike the commands that simply
            // end with the output name, so it needs a PNG made beforehand.
            ASSERT_TRUE(sh("/usr/bin/convert " + grad + " " + sq(file("w.png")) + " && " + c.make + " " +
                           sq(file("w.png")) + " -o " + sq(src)));
        } else {
            ASSERT_TRUE(sh(c.make + " " + sq(src)));
        }
        // Kept for two checks: that a copied page is byte for byte the source, and that extraction
        // leaves the source alone.
        const std::string before = plat::read_file_bytes(src).value_or("");
        // Ends whatever the round before left behind; in the first round there is nothing to stop,
        // which is allowed.
        pages.Stop();
        pages.Init(src, settings);
        pages.Start();
        ASSERT_TRUE(wait_done(pages));
        EXPECT_EQ(pages.status, 0);
        EXPECT_EQ(pages.n_ready, c.pages);
        // Counts the files on disk as well, so n_ready can't run ahead of what was really written.
        EXPECT_EQ(count_tif_files(pages.folder), c.pages);
        ASSERT_FALSE(pages.get_page_name(1).empty());
        if (c.copied) {
            EXPECT_EQ(plat::read_file_bytes(pages.get_page_name(1)), before);
            EXPECT_TRUE(pages.last_file().empty() || pages.last_file() != src) << "the copy records no file";
        } else {
            EXPECT_EQ(pages.last_file(), src);
            EXPECT_TRUE(pages.holds(src));
        }
        const QImage got(QString::fromStdString(pages.get_page_name(1)));
        if (c.name.ends_with(".pdf")) {
            // 144 x 72 points at 30 dpi; page 1 is blue over its first 10 points.
            EXPECT_EQ(got.size(), QSize(60, 30));
            EXPECT_EQ(got.pixelColor(1, 15), QColor(0, 0, 255));
            EXPECT_EQ(got.pixelColor(40, 15), QColor(255, 255, 255));
        } else {
            // The outside AV1 decoder and ImageMagick's turn YUV into RGB
            // with their own rounding: up to 5 levels apart, never more.
            EXPECT_LE(max_diff(got, magick(src)), c.name.ends_with(".avif") ? 5 : 1);
        }
        EXPECT_EQ(plat::read_file_bytes(src).value_or(""), before) << "the source is never changed";
        // Page numbers start at 1, and one past the last has no name; this holds for the PDF cut
        // off at five pages too.
        EXPECT_TRUE(pages.get_page_name(c.pages + 1).empty());
    }
    EXPECT_TRUE(plat::file_exists(file("seven pages.pdf"))) << "a user's PDF stays";

    // A corrupt file: nothing, and no temporary file left behind.
    ASSERT_TRUE(plat::write_file_bytes(file("broken.webp"), "RIFF\x10\0\0\0WEBPVP8 garbage"));
    // The two folders belong to the pages object, which is still alive, so they don't count as
    // left behind.
    keep = {pages.folder, pages.folder_ed};
    pages.Init(file("broken.webp"), settings);
    pages.Start();
    ASSERT_TRUE(wait_done(pages));
    // Three values of status are met in these tests: 0 after success, -1 when no page came out,
    // and 2 after Stop.
    EXPECT_EQ(pages.status, -1);
    EXPECT_EQ(pages.n_ready, 0);
    EXPECT_TRUE(temp_dir_clean());
}

TEST_F(Bindings, AnOldExtractionNeverFillsTheNextFilesFolder)
{
    VimbraLibrary lib;
    TFilePages pages(&lib);
    // Many pages, slowly: the first extraction is still at work when the
    // next file comes.
    std::string ps = "%!PS\n";
    for (int i = 0; i < 40; ++i)
        ps += "<< /PageSize [600 600] >> setpagedevice 0 0 600 600 rectfill showpage\n";
    ASSERT_TRUE(plat::write_file_bytes(file("many.ps"), ps));
    ASSERT_TRUE(sh("/usr/bin/gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile=" + sq(file("many.pdf")) +
                   " " + sq(file("many.ps"))));
    ASSERT_TRUE(sh("/usr/bin/convert -size 20x10 xc:green " + sq(file("next.jpg"))));
    // 600 points at 150 dpi make 1250 pixels a side, for 40 pages, which gives the test time to
    // step in.
    settings.adobe_res = 150;
    pages.Init(file("many.pdf"), settings);
    pages.Start();
    // Waits for a first page, so the old extraction is certain to have been writing when it is
    // stopped.
    ASSERT_TRUE(wait_until([&] { return pages.n_ready >= 1; }, 20000));
    // The new file follows at once, without waiting for the old run to end; that overlap is what
    // the test is about.
    pages.Stop();
    pages.Init(file("next.jpg"), settings);
    pages.Start();
    // Waits for the success status and not just for an end, so a second extraction that fails runs
    // into the timeout here.
    ASSERT_TRUE(wait_until([&] { return pages.status == 0; }, 20000));
    EXPECT_EQ(pages.n_ready, 1);
    // A late page of the PDF in this folder would make the count more than 1.
    EXPECT_EQ(count_tif_files(pages.folder), 1);
    EXPECT_EQ(QImage(QString::fromStdString(pages.get_page_name(1))).size(), QSize(20, 10));
    EXPECT_NE(pages.last_file(), file("many.pdf"));

    // Stop with nothing running leaves status 2.
    pages.Stop();
    EXPECT_EQ(pages.status, 2);
}

TEST_F(Bindings, LibraryCallsAndPixelHelpers)
{
    VimbraLibrary lib;
    // Paired with free_bmp() below. The preview calls in between work on the library's image, so
    // they have to stay inside this pair.
    lib.create_bmp();
    ASSERT_TRUE(plat::write_file_bytes(file("text.jpg"), "just text"));
    // Starting at -1 shows that the zeros below were written by the call and not left over from
    // before.
    int w = -1, h = -1;
    EXPECT_EQ(image_info(lib, file("text.jpg"), w, h), 1);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    ASSERT_TRUE(sh("/usr/bin/convert -size 30x20 xc:red -size 30x20 xc:blue " + sq(file("two.tif"))));
    EXPECT_EQ(image_info(lib, file("two.tif"), w, h), 2);
    EXPECT_EQ(QSize(w, h), QSize(30, 20));
    // The target folder doesn't exist yet, so the call has to create it. Page 2 is the blue one;
    // counting from 0 would not find it.
    extract_page(lib, file("two.tif"), file("new folder/p2.tif"), 2);
    EXPECT_EQ(QImage(QString::fromStdString(file("new folder/p2.tif"))).pixelColor(0, 0), QColor(0, 0, 255));

    // The working image, a chain on it, and the stylize picture.
    QImage img(40, 20, QImage::Format_RGB32);
    img.fill(QColor(10, 20, 30));
    resize_and_set_preview(lib, img, 20, 10);
    EXPECT_EQ(img.size(), QSize(20, 10));
    QImage edited;
    edit_preview(lib, img, edited, "invert\n", file("x.png"), 40, 20);
    // Each channel is 255 less the fill: 10, 20, 30 become 245, 235, 225.
    EXPECT_EQ(edited.pixelColor(5, 5), QColor(245, 235, 225));
    edit_preview(lib, img, edited, "no_such_action(1)\n", file("x.png"), 40, 20);
    // The result of the call before was inverted, so the plain colour also proves that edited was
    // filled anew from the image.
    EXPECT_EQ(edited.pixelColor(5, 5), QColor(10, 20, 30)) << "a failing line is skipped";
    {
        // The raw library call bypasses the helpers, so it takes the image lock itself. The braces
        // release it before stylize_preview runs.
        const std::lock_guard lock(vimbra_image_lock());
        reinterpret_cast<uint32_t (*)()>(lib.symbol("set_bmp_stylize"))();
    }
    QImage thumb;
    stylize_preview(lib, thumb, "invert");
    EXPECT_EQ(thumb.width(), 162);
    EXPECT_EQ(thumb.pixelColor(80, 40), QColor(245, 235, 225));
    lib.free_bmp();

    // flatten_alpha: transparent on white is white, half is a blend, opaque stays.
    QImage a(3, 1, QImage::Format_ARGB32);
    a.setPixel(0, 0, qRgba(0, 0, 0, 0));
    a.setPixel(1, 0, qRgba(0, 100, 200, 128));
    a.setPixel(2, 0, qRgba(1, 2, 3, 255));
    flatten_alpha(a, Qt::white);
    EXPECT_EQ(a.pixel(0, 0), qRgba(255, 255, 255, 255));
    // Alpha 128 of 255 is about half: white gives 127, and the colour adds 0, 50 and 100, so 127,
    // 177, 227.
    EXPECT_EQ(a.pixel(1, 0), qRgba(127, 177, 227, 255));
    EXPECT_EQ(a.pixel(2, 0), qRgba(1, 2, 3, 255));

    // is_animated_png: a still PNG, an APNG, a missing file.
    ASSERT_TRUE(sh("/usr/bin/convert -size 4x4 xc:red " + sq(file("still $1.png"))));
    std::string apng = plat::read_file_bytes(file("still $1.png")).value_or("");
    // An acTL chunk right after IHDR (8 + 25 bytes) is what marks an animation.
    apng.insert(33, std::string("\0\0\0\x08" "acTL\0\0\0\x01\0\0\0\0\xde\xad\xbe\xef", 20));
    ASSERT_TRUE(plat::write_file_bytes(file("moving's.png"), apng));
    EXPECT_FALSE(is_animated_png(file("still $1.png")));
    EXPECT_TRUE(is_animated_png(file("moving's.png")));
    EXPECT_FALSE(is_animated_png(file("missing.png")));
    EXPECT_TRUE(temp_dir_clean());
}

TEST_F(Bindings, FullSizePreviewThroughTheConsoleBuild)
{
    // Quotes, a dollar sign, spaces and an accented letter have to reach the program unchanged.
    const std::string page = file("page one.png"), src = file("src \"q\" $x é.png");
    ASSERT_TRUE(sh("/usr/bin/convert -size 8x6 xc:'rgb(10,20,30)' " + sq(page)));
    ASSERT_TRUE(plat::copy_file(page, src));
    const std::string work = file("work");
    plat::force_directories(work);
    QImage result;
    // A flag shared outside the test; it is cleared so that an earlier stop can't cut this run
    // short.
    stop_full_edit = false;
    edit_preview_exe(result, full_size_actions({"invert", "mirror(1)"}), src, page, work, 1, 1);
    ASSERT_FALSE(result.isNull());
    EXPECT_EQ(result.size(), QSize(8, 6));
    EXPECT_EQ(result.pixelColor(0, 0), QColor(245, 235, 225));
    // The picture was read into memory first, so the folder can be empty while result is still
    // usable.
    EXPECT_TRUE(plat::list_folder(work).empty()) << "the output is deleted";
}

// A program folder whose tools and engine only write down how they were
// called (and, for the engine, the job it was given).
class Recorded : public Bindings {
protected:
    void SetUp() override
    {
        // Runs first because it sets up the test's own folder, where the recorders go, and the
        // settings.
        Bindings::SetUp();
        rec = file("rec program");
        calls = file("calls.txt");
        // Creates utl on the way to shims, so the recorders below have a folder to be written to.
        plat::force_directories(rec + "/utl/shims");
        for (const char* tool : {"utl/pdfpsai.bin", "utl/gswin32c.exe", "utl/spdf.exe", "utl/webp_read.bin",
                                 "utl/avifdec.exe", "utl/convert.bin", "utl/f300_uni.exe", "Dravik8", "Vimbrex"})
            write_recorder(rec + "/" + tool);
        ASSERT_TRUE(plat::copy_file(std::string(TERVALON_BIN_DIR) + "/utl/shims/find.exe", rec + "/utl/shims/find.exe"));
        ::chmod((rec + "/utl/shims/find.exe").c_str(), 0755);
        // Comes last, when the folder is complete, and replaces the built programs chosen by the
        // base fixture.
        use_program_folder(rec);
    }
    void write_recorder(const std::string& path)
    {
        // Each call: the program's name, then every argument in brackets; the
        // engine also keeps its job file, which it would delete.
        const std::string text = "#!/bin/sh\n{ printf '%s\\n' \"${0##*/}\"; for a do printf '[%s]\\n' \"$a\"; done; } >> " +
                                 sq(calls) + "\ncase $1 in 1) cp -- \"$2\" " + sq(file("job.cfg")) +
                                 " 2>/dev/null; rm -f -- \"$2\";; esac\n"
                                 "[ -n \"$TV_REC_SLEEP\" ] && sleep \"$TV_REC_SLEEP\"\nexit 0\n";
        ASSERT_TRUE(plat::write_file_bytes(path, text));
        ::chmod(path.c_str(), 0755);
    }
    // Removes the log after reading, so the next case sees its own calls alone. If nothing was
    // called there is no log, and the list is empty.
    std::vector<std::string> take_calls()
    {
        auto lines = plat::read_lines(calls).value_or(std::vector<std::string>{});
        plat::delete_file(calls);
        return lines;
    }
    std::string rec, calls;
};

TEST_F(Recorded, ToolCommandLinesAreExact)
{
    // The brackets in the log show that such a name arrives as one argument, with nothing split,
    // expanded or dropped.
    const std::string odd = file("a \"b\" $c é's.x");
    const std::string out = file("out dir/o $1.tif");
    // The first entry of want is the program's bare name, the others are bracketed arguments in
    // order. An entry that starts with "*" stands for a temporary name that can't be known
    // beforehand.
    struct Case {
        const char* what;
        std::function<void()> run;
        std::vector<std::string> want;
    } cases[] = {
        {"a Ghostscript page",
         [&] { gs_rasterize_page(odd + ".pdf", out, 3, 8, 150, false); },
         {"pdfpsai.bin", "[-dSAFER]", "[-dBATCH]", "[-dNOPAUSE]", "[-sDEVICE=tiffgray]", "[-sCompression=lzw]",
          "[-dEPSCrop]", "[-dGraphicsAlphaBits=1]", "[-dTextAlphaBits=1]", "[-r150]", "[-dFirstPage=3]",
          "[-dLastPage=3]", "[-sOutputFile=" + out + "]", "[" + odd + ".pdf]"}},
        {"WebP", [&] { read_with_external_tool(odd + ".webp", out, 0, settings); },
         {"webp_read.bin", "[" + odd + ".webp]", "[-o]", "*.png"}},
        {"AVIF", [&] { read_with_external_tool(odd + ".AVIF", out, 1, settings); },
         {"avifdec.exe", "[--png-compress]", "[0]", "[-d]", "[8]", "[" + odd + ".AVIF]", "*.png"}},
        {"HEIC", [&] { read_with_external_tool(odd + ".heif", out, 0, settings); },
         {"convert.bin", "[" + odd + ".heif]", "[-depth]", "[8]", "*.tif"}},
        {"camera RAW", [&] { read_with_external_tool(odd + ".nef", out, 0, settings); },
         {"f300_uni.exe", "[-embedded_jpeg]", "[-npcd]", "[4]", "[-ignore_errors]", "[-quiet]", "[-multi]", "[-out]",
          "[tiff]", "[-c]", "[0]", "[-o]", "[" + out + "]", "[" + odd + ".nef]"}},
        {"the console build", [&] {
             QImage r;
             // Each action must become one argument of its own, with its quotes kept and $HOME not
             // replaced by the shell.
             edit_preview_exe(r, full_size_actions({"text_watermark(\"Hi\";$HOME)", "invert"}), odd, odd + ".tif",
                              file("work"), 1, 1);
         },
         {"Vimbrex", "[" + odd + "]", "[" + odd + ".tif]", "*.bmp", "[1]", "[1]", "[" + file("work") + "/]",
          "[text_watermark(\"Hi\";$HOME)]", "[invert]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.run();
        const std::vector<std::string> got = take_calls();
        // Has to stop the test on a mismatch, because the loop below uses the index of got to read
        // want as well.
        ASSERT_EQ(got.size(), c.want.size()) << ::testing::PrintToString(got);
        for (size_t i = 0; i < got.size(); ++i) {
            // For "*.png" the argument has to begin in the temporary or the work folder and end in
            // ".png]"; the part between is left open.
            if (c.want[i].starts_with("*")) {
                EXPECT_TRUE(got[i].starts_with("[" + temp_dir) || got[i].starts_with("[" + file("work")))
                    << got[i];
                EXPECT_TRUE(got[i].ends_with(c.want[i].substr(1) + "]")) << got[i];
            } else {
                EXPECT_EQ(got[i], c.want[i]);
            }
        }
    }

    // The improved drawing route: fit, thicken, render; nothing left behind
    // when a step writes no file.
    EXPECT_EQ(improve_vector_page(odd + ".pdf", out, 2, 1000, 500, 3), 1);
    const std::vector<std::string> fit = take_calls();
    // Other calls may follow the first, so this is a lower limit. It must be an ASSERT because the
    // next check reads 15 entries.
    ASSERT_GE(fit.size(), 15u);
    // fit[13] is compared with itself: that argument is left open, while its place between its
    // neighbours is still checked.
    EXPECT_EQ(std::vector<std::string>(fit.begin(), fit.begin() + 15),
              (std::vector<std::string>{"gswin32c.exe", "[-q]", "[-dNOPAUSE]", "[-dBATCH]", "[-sDEVICE=pdfwrite]",
                                        "[-dSAFER]", "[-dCompatibilityLevel=1.5]", "[-dDEVICEWIDTHPOINTS=240]",
                                        "[-dDEVICEHEIGHTPOINTS=120]", "[-dFirstPage=2]", "[-dLastPage=2]",
                                        "[-dFIXEDMEDIA]", "[-dPDFFitPage]", fit[13], "[-f]"}));
    EXPECT_TRUE(temp_dir_clean());
}

TEST_F(Recorded, DrawingsAndAnimationsGoTheirWay)
{
    struct Case {
        const char* name;
        const char* program; ///< the first program the extraction starts
        int option;          ///< the engine job's [Multipage] Option, 0 when no engine run
    } cases[] = {
        {"plan.svg", "Dravik8", 3},   {"plot.plt", "Dravik8", 3}, {"moving.png", "Dravik8", 3},
        {"plan.svgz", "Dravik8", 1},  {"drawing.dxf", "Dravik8", 1}, {"doc.pdf", "pdfpsai.bin", 0},
    };
    VimbraLibrary lib;
    TFilePages pages(&lib);
    ASSERT_TRUE(sh("/usr/bin/convert -size 4x4 xc:red " + sq(file("still.png"))));
    std::string apng = plat::read_file_bytes(file("still.png")).value_or("");
    apng.insert(33, std::string("\0\0\0\x08" "acTL\0\0\0\x01\0\0\0\0\xde\xad\xbe\xef", 20));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One byte is enough where the name decides the route. The PNG needs real content, because
        // the animation chunk is what sets it apart from a still picture.
        ASSERT_TRUE(plat::write_file_bytes(file(c.name), std::string(c.name) == "moving.png" ? apng : "x"));
        // Without this a case that starts no engine, or fails to, would be judged by the job file
        // of the case before.
        plat::delete_file(file("job.cfg"));
        pages.Init(file(c.name), settings);
        pages.Start();
        ASSERT_TRUE(wait_done(pages));
        std::vector<std::string> got = take_calls();
        // These lines say nothing about the route; with them gone, got[0] is the first program of
        // the extraction itself.
        got.erase(std::remove_if(got.begin(), got.end(), [](const std::string& l) { return l == "find.exe"; }),
                  got.end());
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got[0], c.program);
        if (c.option) {
            plat::IniFile job(file("job.cfg"), plat::TextEncoding::Utf16LE);
            // The fallback 0 is no expected value inside this branch, so a missing file or key
            // fails instead of passing.
            EXPECT_EQ(job.read_integer("Multipage", "Option", 0), c.option);
            EXPECT_EQ(job.read_string("Main", "S_file", ""), file(c.name));
        }
        EXPECT_EQ(pages.status, -1) << "the stand-ins write no page";
    }
}

TEST_F(Recorded, StopEndsAGhostscriptRunAtOnce)
{
    set("TV_REC_SLEEP", "20");
    settings.adobe_res = 72;
    // The content doesn't matter: the recorder never opens the file, and the name leads to
    // Ghostscript.
    ASSERT_TRUE(plat::write_file_bytes(file("slow.pdf"), "%PDF-1.4"));
    VimbraLibrary lib;
    TFilePages pages(&lib);
    pages.Init(file("slow.pdf"), settings);
    pages.Start();
    // The script writes its log before it sleeps, so once the file exists the tool is running and
    // about to wait for 20 seconds.
    ASSERT_TRUE(wait_until([&] { return plat::file_exists(calls); }, 10000));
    QElapsedTimer t;
    // Started right before Stop, so the time measured is that of stopping, without the start of
    // the tool.
    t.start();
    pages.Stop();
    // 10 seconds is less than the script's sleep, so waiting for the tool to finish by itself
    // can't pass here.
    ASSERT_TRUE(wait_done(pages, 10000));
    EXPECT_LT(t.elapsed(), 2000) << "the runner ends the tool at its next poll";
    EXPECT_EQ(pages.status, -1);
    std::printf("Stop to end of extraction: %lld ms\n", static_cast<long long>(t.elapsed()));
}

} // namespace
