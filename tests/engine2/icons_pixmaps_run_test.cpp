// Dravik8 on icons, cursors, X11 pixmaps and bitmaps as icotool, ImageMagick
// and netpbm make them: every image of an icon becomes a page whose pixels
// and transparency are ImageMagick's, whatever its depth or storage (1 to 32
// bits, PNG entries, several sizes); pixmaps keep their transparent colour.
// Damaged and hostile ones fail saying why, and no output is left.
#include "run_util.h"

#include "engine/core/declare.h"

#include <cstdio>
#include <unistd.h>

namespace {

using tvtest::sh;

/// RGBA bytes of one image of a file as ImageMagick decodes it.
std::string rgba_of(const std::string& path, const std::string& scratch)
{
    const std::string raw = scratch + "/oracle.rgba";
    std::remove(raw.c_str());
    if (!sh("/usr/bin/convert " + plat::shell_quote(path) + " -depth 8 " + plat::shell_quote("rgba:" + raw) +
            " 2>/dev/null"))
        return "";
    return plat::read_file_bytes(raw).value_or("");
}

/// Equal alpha, and colours within `tolerance` where the pixel is not fully
/// transparent.
::testing::AssertionResult same_pixels(const std::string& got, const std::string& want, int tolerance)
{
    if (got.size() != want.size() || want.empty())
        return ::testing::AssertionFailure() << got.size() << " bytes instead of " << want.size();
    for (size_t i = 0; i < want.size(); i += 4) {
        const auto g = reinterpret_cast<const unsigned char*>(got.data() + i);
        const auto w = reinterpret_cast<const unsigned char*>(want.data() + i);
        bool same = g[3] == w[3];
        for (int c = 0; same && w[3] != 0 && c < 3; ++c)
            same = std::abs(g[c] - w[c]) <= tolerance;
        if (!same)
            return ::testing::AssertionFailure() << "pixel " << i / 4 << ": " << int(g[0]) << " " << int(g[1]) << " "
                                                 << int(g[2]) << " alpha " << int(g[3]) << " instead of " << int(w[0])
                                                 << " " << int(w[1]) << " " << int(w[2]) << " alpha " << int(w[3]);
    }
    return ::testing::AssertionSuccess();
}

struct Source {
    std::string name;  ///< file name in the suite's folder
    std::string make;  ///< shell command run in the folder
    int images;        ///< images ImageMagick finds in it
    int tolerance;     ///< levels the colours may differ by
};

class IconPixmapRun : public tvtest::RunFixture {
protected:
    static inline std::string folder_;

    static const std::vector<Source>& sources()
    {
        // Masters: a 2-colour and a 15-colour picture with a transparent
        // corner, and a 32 x 32 gradient with a clear block.
        static const std::vector<Source> list = {
            {"icon1.ico", "icotool -c -b 1 -o icon1.ico bw16.png", 1, 0},
            {"icon4 two sizes.ico", "icotool -c -b 4 -o 'icon4 two sizes.ico' c16.png bw16.png", 2, 0},
            {"icon8.ico", "icotool -c -b 8 -o icon8.ico c16.png", 1, 0},
            {"icon24 two sizes.ico", "icotool -c -b 24 -o 'icon24 two sizes.ico' g32.png c16.png", 2, 0},
            {"icon32.ico", "icotool -c -b 32 -o icon32.ico g32.png", 1, 0},
            {"icon png entries.ico", "icotool -c -o 'icon png entries.ico' -r g32.png -r c16.png", 2, 0},
            {"pointer.cur", "icotool -c --cursor -X 3 -Y 4 -b 32 -o pointer.cur g32.png", 1, 0},
            // A 256-pixel PNG entry first, then 32-bit bitmaps.
            {"magick.ico",
             "convert -size 64x64 xc:none -fill navy -draw 'circle 32,32 32,6' -define icon:auto-resize=256,48,16 "
             "magick.ico",
             3, 0},
            {"plasma.xpm", "convert -seed 4 -size 40x30 plasma:fractal -colors 16 -depth 8 plasma.xpm", 1, 0},
            // Colours of 16 bits, which ImageMagick cuts to 8 where the reader
            // rounds to the nearest level.
            {"plasma16.xpm", "convert -seed 4 -size 16x12 plasma:fractal -colors 40 plasma16.xpm", 1, 1},
            {"named.xpm",
             "convert -size 12x10 xc:none -fill red -draw 'rectangle 2,2 8,6' -fill white -draw 'point 1,1' "
             "-fill black -draw 'point 9,8' named.xpm",
             1, 0},
            {"grey names.xpm", "pgmramp -lr 11 3 | ppmtoxpm > 'grey names.xpm'", 1, 0},
            {"two characters.xpm",
             "convert -seed 2 -size 13x7 plasma:fractal -colors 200 -depth 8 ppm:- | ppmtoxpm -hexonly > "
             "'two characters.xpm'",
             1, 0},
            {"masked.xpm", "ppmtoxpm -alphamask=mask.pgm c10.ppm > masked.xpm", 1, 0},
            {"x11.xbm", "pbmtoxbm line.pbm > x11.xbm", 1, 0},
            {"x10.xbm", "pbmtoxbm -x10 line.pbm > x10.xbm", 1, 0},
            {"circle.xbm", "convert -size 21x9 xc:white -fill black -draw 'circle 10,4 10,1' -monochrome circle.xbm",
             1, 0},
        };
        return list;
    }

    static void SetUpTestSuite()
    {
        char templ[] = "/tmp/tv_icon_pixmap_XXXXXX";
        folder_ = ::mkdtemp(templ);
        const std::string masters =
            "convert -size 16x16 xc:none -fill black -draw 'rectangle 2,2 12,12' -fill white "
            "-draw 'rectangle 5,5 9,9' PNG32:bw16.png && "
            "convert -size 16x16 xc:none -fill '#336699' -draw 'rectangle 3,0 15,15' -fill '#cc3300' "
            "-draw 'circle 9,9 9,4' -fill '#ffcc00' -draw 'point 10,10' PNG32:c16.png && "
            "convert -size 32x32 gradient:red-blue -alpha set -region 6x5+0+0 -alpha transparent PNG32:g32.png && "
            "convert -size 10x6 xc:blue -fill yellow -draw 'rectangle 2,1 6,4' ppm:c10.ppm && "
            "convert -size 10x6 xc:white -fill black -draw 'rectangle 0,0 3,2' pgm:mask.pgm && "
            "convert -size 19x7 xc:white -fill black -draw 'line 0,0 18,6' -monochrome pbm:line.pbm";
        ASSERT_TRUE(sh("cd " + plat::shell_quote(folder_) + " && " + masters));
        for (const Source& s : sources())
            ASSERT_TRUE(sh("cd " + plat::shell_quote(folder_) + " && " + s.make + " 2>/dev/null")) << s.make;
    }
    static void TearDownTestSuite() { tv::delete_tree(folder_); }
};

TEST_F(IconPixmapRun, EveryImageKeepsImageMagicksPixelsAndTransparency)
{
    std::vector<std::string> paths;
    for (const Source& f : sources())
        paths.push_back(folder_ + "/" + f.name);
    write_list(paths);
    j.set("Main", "Dest_ext", "png");
    const auto log = run();
    for (const Source& f : sources()) {
        SCOPED_TRACE(f.name);
        const std::string stem = plat::change_file_ext(f.name, "");
        const std::string source = folder_ + "/" + f.name;
        char page[32];
        for (int i = 0; i < f.images; ++i) {
            std::snprintf(page, sizeof page, "_page_%02d", i + 1);
            const std::string result = out + "/" + stem + (f.images > 1 ? page : "") + ".png";
            ASSERT_TRUE(plat::file_exists(result)) << result << "\n" << log.raw;
            EXPECT_TRUE(same_pixels(rgba_of(result, s.dir()), rgba_of(source + "[" + std::to_string(i) + "]", s.dir()),
                                    f.tolerance))
                << "image " << i;
        }
        // No page beyond the images the file holds.
        std::snprintf(page, sizeof page, "_page_%02d", f.images + 1);
        EXPECT_FALSE(plat::file_exists(out + "/" + stem + page + ".png"));
    }
}

TEST_F(IconPixmapRun, DamagedOrUnreadableFilesFailSayingWhy)
{
    // Beside an intact pixmap: each fails naming why, leaves no output and
    // is not touched, and the run goes on.
    struct Case {
        std::string name, bytes, why;
    };
    const auto half = [](const std::string& path) {
        const std::string b = plat::read_file_bytes(path).value_or("");
        return b.substr(0, b.size() / 2);
    };
    // An icon of 16-bit pixels, which the icon decoder has no decoding for,
    // nor ImageMagick: the reason stands after the outside reader failed too.
    std::string icon16 = std::string("\0\0\1\0\1\0\2\1\0\0\1\0\x10\0", 14);
    const std::string image = std::string("\x28\0\0\0\2\0\0\0\2\0\0\0\1\0\x10\0", 16) + std::string(24, '\0') +
                              std::string(4, '\x1f') + std::string(4, '\0');
    icon16 += std::string(1, char(image.size())) + std::string(3, '\0') + std::string("\x16\0\0\0", 4) + image;
    const std::string head = "/* XPM */\nstatic char *x[] = {\n";
    const std::vector<Case> cases = {
        {"cut.xpm", half(folder_ + "/plasma.xpm"), "the file is cut short in its pixel data"},
        {"cut table.xpm", half(folder_ + "/two characters.xpm"), "the file is cut short in its colour table"},
        {"cut.xbm", half(folder_ + "/circle.xbm"), "the file is cut short in its pixel data"},
        {"claims a gigapixel.xpm", head + "\"60000 60000 1 1\",\n\"a c red\",\n\"a\"};\n",
         "too large: the header claims 60000 x 60000 pixels"},
        {"unknown colour.xpm", head + "\"2 1 2 1\",\n\"a c blurple\",\n\"b c red\",\n\"ab\"};\n",
         "a colour name it does not know: blurple"},
        {"sixteen bits.ico", icon16, "16 bits per pixel, which icons do not use"},
    };
    std::vector<std::string> files = {folder_ + "/named.xpm"};
    for (const Case& c : cases) {
        files.push_back(src + "/" + c.name);
        ASSERT_TRUE(plat::write_file_bytes(files.back(), c.bytes));
    }
    write_list(files);
    j.set("Main", "Dest_ext", "png");
    const auto log = run();
    ASSERT_EQ(log.keys.size(), files.size()) << log.raw;
    EXPECT_EQ(log.files.at("1*1*1").end, "_done") << log.raw;
    EXPECT_TRUE(plat::file_exists(out + "/named.png"));
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const auto& report = log.files.at(std::to_string(i + 2) + "*" + std::to_string(i + 2) + "*1");
        EXPECT_EQ(report.end, "_fail");
        EXPECT_NE(report.body.find(" (" + c.why + ")#"), std::string::npos) << report.body;
        EXPECT_FALSE(plat::file_exists(out + "/" + plat::change_file_ext(c.name, ".png")));
        EXPECT_EQ(bytes(files[i + 1]), c.bytes);
    }
}

} // namespace
