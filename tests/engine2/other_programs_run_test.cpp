// Dravik8 on pictures as other programs make them (netpbm, icotool): gray and
// palette pictures with a transparent colour, gray of 1, 2 and 4 bits, icons
// of 4, 8 and 32 bits, gray GIFs and GIFs whose palette is full. Each output
// format that can hold it keeps the pixels and the transparency exactly;
// ImageMagick's decoding of the source is the oracle. And such files cut in
// half fail saying where they end.
#include "run_util.h"

#include "engine/core/declare.h"

#include <cstdio>
#include <unistd.h>

namespace {

using tvtest::sh;

/// RGBA bytes of a file's first image as ImageMagick decodes it.
std::string rgba_of(const std::string& path, const std::string& scratch)
{
    const std::string raw = scratch + "/oracle.rgba";
    std::remove(raw.c_str());
    if (!sh("/usr/bin/convert " + plat::shell_quote(path + "[0]") + " -depth 8 " + plat::shell_quote("rgba:" + raw)))
        return "";
    return plat::read_file_bytes(raw).value_or("");
}

/// Equal alpha, and equal colours where the pixel is not fully transparent.
::testing::AssertionResult same_pixels(const std::string& got, const std::string& want)
{
    if (got.size() != want.size() || want.empty())
        return ::testing::AssertionFailure() << got.size() << " bytes instead of " << want.size();
    for (size_t i = 0; i < want.size(); i += 4) {
        const auto g = reinterpret_cast<const unsigned char*>(got.data() + i);
        const auto w = reinterpret_cast<const unsigned char*>(want.data() + i);
        if (g[3] != w[3] || (w[3] != 0 && (g[0] != w[0] || g[1] != w[1] || g[2] != w[2])))
            return ::testing::AssertionFailure() << "pixel " << i / 4 << ": " << int(g[0]) << " " << int(g[1]) << " "
                                                 << int(g[2]) << " alpha " << int(g[3]) << " instead of " << int(w[0])
                                                 << " " << int(w[1]) << " " << int(w[2]) << " alpha " << int(w[3]);
    }
    return ::testing::AssertionSuccess();
}

class OtherProgramsRun : public tvtest::RunFixture {
protected:
    static inline std::string folder_;
    static inline std::vector<std::string> names_;

    static void SetUpTestSuite()
    {
        char templ[] = "/tmp/tv_other_programs_XXXXXX";
        folder_ = ::mkdtemp(templ);
        const auto f = [](const std::string& name) { return plat::shell_quote(folder_ + "/" + name); };
        // The pictures: gray with levels 17 apart and one more (34 among them),
        // 4-bit gray of ten levels, 2-bit gray, black and white, 40 colours, 256
        // colours, an icon picture of 15 colours (multiples of 17) with a
        // transparent corner.
        const std::string py =
            "import sys\n"
            "d=sys.argv[1]\n"
            "def w(n,h,b): open(d+'/'+n,'wb').write(h+bytes(b))\n"
            "w('g8.pgm',b'P5 16 12 255\\n',[17*((x+y)%15)+y%2 for y in range(12) for x in range(16)])\n"
            "w('g4.pgm',b'P5 16 12 15\\n',[(x+y)%10 for y in range(12) for x in range(16)])\n"
            "w('g2.pgm',b'P5 16 12 3\\n',[(x*y)%4 for y in range(12) for x in range(16)])\n"
            "w('g1.pbm',b'P4 16 12\\n',[0x55^y if x==0 else 0xAA for y in range(12) for x in range(2)])\n"
            "w('c40.ppm',b'P6 16 12 255\\n',[c for y in range(12) for x in range(16) for c in "
            "(((x+3*y)%40*37)%256,((x+3*y)%40*91)%256,((x+3*y)%40*13)%256)])\n"
            "w('c256.ppm',b'P6 16 16 255\\n',[c for i in range(256) for c in ((i*7)%256,(i*29)%256,255-i)])\n"
            "L=[0,51,102,153,204,255]\n"
            "P=b'P7\\nWIDTH 16\\nHEIGHT 16\\nDEPTH 4\\nMAXVAL 255\\nTUPLTYPE RGB_ALPHA\\nENDHDR\\n'\n"
            "def a(x,y): return 0 if x<3 and y<2 else 255\n"
            "w('icon.pam',P,[c for y in range(16) for x in range(16) for c in "
            "(L[(x+2*y)%15%6],L[((x+2*y)%15//2)%6],L[((x+2*y)%15*5)%6],a(x,y))])\n";
        ASSERT_TRUE(sh("python3 -c " + plat::shell_quote(py) + " " + plat::shell_quote(folder_)));
        const std::string steps[] = {
            "pnmtopng -transparent '#222222' " + f("g8.pgm") + " > " + f("gray8 transparent.png"),
            "pnmtopng " + f("g4.pgm") + " > " + f("gray4.png"),
            "pnmtopng " + f("g2.pgm") + " > " + f("gray2.png"),
            "pnmtopng -transparent white " + f("g1.pbm") + " > " + f("gray1 transparent.png"),
            "pnmtopng -transparent 'rgb:25/5b/0d' " + f("c40.ppm") + " > " + f("palette transparent.png"),
            "pamtogif -transparent '#222222' " + f("g8.pgm") + " > " + f("gray transparent.gif"),
            "pamtogif " + f("g8.pgm") + " > " + f("gray.gif"),
            "pamtogif -transparent '#0000ff' " + f("c256.ppm") + " > " + f("255 colours transparent.gif"),
            "pamtopng " + f("icon.pam") + " > " + f("icon.png"),
            "icotool -c -b 4 -o " + f("icon4.ico") + " " + f("icon.png"),
            "icotool -c -b 8 -o " + f("icon8.ico") + " " + f("icon.png"),
            "icotool -c -b 32 -o " + f("icon32.ico") + " " + f("icon.png"),
        };
        for (const std::string& s : steps)
            ASSERT_TRUE(sh(s + " 2>/dev/null")) << s;
        names_ = {"gray8 transparent.png", "gray4.png", "gray2.png", "gray1 transparent.png",
                  "palette transparent.png", "gray transparent.gif", "gray.gif", "255 colours transparent.gif",
                  "icon4.ico", "icon8.ico", "icon32.ico"};
    }
    static void TearDownTestSuite() { tv::delete_tree(folder_); }
};

TEST_F(OtherProgramsRun, EveryOutputThatHoldsItKeepsPixelsAndTransparency)
{
    std::vector<std::string> sources;
    for (const std::string& n : names_)
        sources.push_back(folder_ + "/" + n);
    write_list(sources);
    // Single-size icons, written by the image library at the source's depth.
    j.set("ICO", "create_multi_size", "0");
    for (const char* ext : {"png", "tif", "gif", "ico", "tga", "bmp"}) {
        SCOPED_TRACE(ext);
        tv::delete_tree(out);
        plat::force_directories(out);
        j.set("Main", "Dest_ext", ext);
        const auto log = run();
        for (const std::string& n : names_) {
            // A GIF of 30 levels has a 5-bit palette, which makes a 16-colour icon.
            if (std::string(ext) == "ico" && (n == "gray transparent.gif" || n == "gray.gif"))
                continue;
            SCOPED_TRACE(n);
            const std::string result = out + "/" + plat::change_file_ext(n, std::string(".") + ext);
            ASSERT_TRUE(plat::file_exists(result)) << log.raw;
            EXPECT_TRUE(same_pixels(rgba_of(result, s.dir()), rgba_of(folder_ + "/" + n, s.dir())));
        }
    }
}

} // namespace

namespace {

TEST_F(OtherProgramsRun, FilesCutInHalfFailSayingWhereTheyEnd)
{
    // Real files cut in half as an interrupted copy leaves them, beside an
    // intact one: each fails naming the part the end falls in, leaves no
    // output and is not touched, and the run goes on.
    struct Case {
        std::string name, make, why;
    };
    const auto f = [](const std::string& name) { return plat::shell_quote(folder_ + "/" + name); };
    const std::string im = "/usr/bin/convert -size 120x90 gradient:red-blue ";
    const std::vector<Case> cases = {
        {"cut.gif", im + "GIF:-", "the file is cut short in its image data"},
        {"cut24.bmp", im + "BMP3:-", "the file is cut short in its pixel data"},
        // 256 palette entries take more than half of this small one.
        {"cut table.bmp", "/usr/bin/convert -size 40x30 gradient:red-blue -colors 64 -type palette BMP3:-",
         "the file is cut short in its colour table"},
        {"cut runs.bmp", im + "-colors 64 -type palette -compress RLE BMP3:-",
         "the file is cut short in its pixel data"},
        {"cut.pgm", "pgmramp -lr 40 30", "the file is cut short in its pixel data"},
        {"cut plain.ppm", "pnmtoplainpnm " + f("c40.ppm"), "the file is cut short in its pixel data"},
        {"cut4.ico", "cat " + f("icon4.ico"), "the file is cut short in its pixel data"},
        {"cut32.ico", "cat " + f("icon32.ico"), "the file is cut short in its pixel data"},
        {"cut png.ico", "icotool -c -r " + f("icon.png") + " -o /dev/stdout", "the file is cut short"},
    };
    std::vector<std::string> files = {folder_ + "/icon.png"};
    std::vector<std::string> cut;
    for (const Case& c : cases) {
        const std::string whole = s.path("whole");
        ASSERT_TRUE(sh(c.make + " > " + plat::shell_quote(whole) + " 2>/dev/null")) << c.make;
        const std::string b = bytes(whole);
        files.push_back(src + "/" + c.name);
        cut.push_back(b.substr(0, b.size() / 2));
        ASSERT_TRUE(plat::write_file_bytes(files.back(), cut.back()));
    }
    write_list(files);
    j.set("Main", "Dest_ext", "png");
    const auto log = run();
    ASSERT_EQ(log.keys.size(), files.size()) << log.raw;
    EXPECT_EQ(log.files.at("1*1*1").end, "_done") << log.raw;
    EXPECT_TRUE(plat::file_exists(out + "/icon.png"));
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const auto& report = log.files.at(std::to_string(i + 2) + "*" + std::to_string(i + 2) + "*1");
        EXPECT_EQ(report.end, "_fail");
        EXPECT_NE(report.body.find(" (" + c.why + ")#"), std::string::npos) << report.body;
        EXPECT_FALSE(plat::file_exists(out + "/" + plat::change_file_ext(c.name, ".png")));
        EXPECT_EQ(bytes(files[i + 1]), cut[i]);
    }
}

} // namespace
