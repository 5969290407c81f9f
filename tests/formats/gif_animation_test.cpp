// Animations through the writing step: every frame keeps its delay and looks
// as the source's does once composed, checked by ImageMagick and gifsicle's
// gifdiff on animations they made.
#include "engine/formats/library_io.h"
#include "engine/formats/qelconvert.h"
#include "formats_test_util.h"
#include "imaging/container/ixlibrary.h"
#include "peer_tools.h"

#include <sys/wait.h>

namespace {

using tv::TQelConvert;

const std::string kGifsicle = "/usr/bin/gifsicle";
const std::string kGifdiff = "/usr/bin/gifdiff";

bool sh(const std::string& command) { return std::system(command.c_str()) == 0; }

/// gifdiff's verdict: "" when both animations show the same frames for the
/// same times, else what it found different.
std::string gif_differences(const std::string& a, const std::string& b)
{
    const std::string out = tvtest::run_capture({kGifdiff, a, b});
    const int status = std::system((plat::shell_quote(kGifdiff) + " -q " + plat::shell_quote(a) + " " +
                                    plat::shell_quote(b) + " >/dev/null 2>&1")
                                       .c_str());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "" : "differ:\n" + out;
}

std::string delays_of(const std::string& gif) { return tvtest::run_capture({tvtest::kIdentify, "-format", "%T ", gif}); }

struct GifAnimation : ::testing::Test {
    tvtest::FormatsScratch scratch;
    TQelConvert writer;

    void SetUp() override
    {
        LibraryInitialize();
        if (!IXCodecs().GIFRead || !tv::library_writes(";gif;"))
            GTEST_SKIP() << "no GIF reader or writer in the image library";
        if (!tvtest::have_program(tvtest::kConvert) || !tvtest::have_program(kGifsicle) ||
            !tvtest::have_program(kGifdiff))
            GTEST_SKIP() << "ImageMagick or gifsicle missing";
        writer.pSettings = &scratch.settings;
        writer.was_rotate_exif = true;
        writer.original_bs = 8;
        writer.original_sp = 3;
        scratch.settings.multipage_option = 1;
        scratch.settings.dest_ext = "gif";
        scratch.settings.gif_delay = 40;
        scratch.settings.apply_corrections();
    }
    int write(const std::string& source, const std::string& out)
    {
        writer.s_file = writer.file_name = source;
        writer.o_file = out;
        return writer.Convert();
    }
};

TEST_F(GifAnimation, FramesKeepTheirDelaysAndLookAsTheSourcesDo)
{
    // Three sprite frames on a photo-like screen: drawn whole, as ImageMagick
    // optimises them (sub-rectangles, transparent unchanged pixels) and as
    // gifsicle assembles and optimises them; one on a transparent screen that
    // later frames clear again (an opaque pixel becoming transparent); frames
    // of 256 colours each (none to spare for transparency), the second moved
    // by a pixel, the third with one pixel changed.
    const std::string base = "-seed 5 -size 48x36 plasma:fractal -colors 40";
    const std::string sprites = "\\( +clone -fill red -draw 'circle 12,12 12,4' -set delay 7 \\) "
                                "\\( +clone -fill blue -draw 'rectangle 20,8 40,24' -set delay 25 \\) "
                                "\\( +clone -fill yellow -draw 'point 3,30' -set delay 150 \\) -delete 0";
    const struct {
        const char* name;
        std::string make;  ///< run in the scratch folder, makes the named file
    } sources[] = {
        {"whole.gif", "convert " + base + " " + sprites + " -loop 0 whole.gif"},
        {"optimised.gif", "convert " + base + " " + sprites + " -loop 0 -layers Optimize optimised.gif"},
        {"gifsicle.gif",
         "convert " + base + " " + sprites + " +adjoin g%d.gif && gifsicle -O2 -l -d 3 g0.gif -d 60 g1.gif -d 12 g2.gif "
                                             "> gifsicle.gif"},
        {"transparent.gif",
         "convert -size 40x30 -dispose Background -delay 9 xc:none -fill red -draw 'rectangle 2,2 20,20' "
         "-delay 21 \\( -size 40x30 xc:none -fill blue -draw 'circle 28,18 28,8' \\) "
         "-delay 33 \\( -size 40x30 xc:none -fill red -draw 'rectangle 10,10 38,28' \\) -loop 0 transparent.gif"},
        {"colours256.gif",
         "convert -size 16x16 xc: -channel R -fx 'i/15' -channel G -fx 'j/15' -channel B -fx '(i+j)/30' +channel "
         "-depth 8 \\( +clone -roll +1+0 \\) \\( +clone -fill white -draw 'point 0,0' \\) -set delay 5 -loop 0 "
         "colours256.gif"},
    };
    for (const auto& src : sources) {
        SCOPED_TRACE(src.name);
        ASSERT_TRUE(sh("cd " + plat::shell_quote(scratch.dir()) + " && " + src.make));
        const std::string in = scratch.path(src.name), out = scratch.path(std::string("out_") + src.name);
        ASSERT_EQ(write(in, out), TQelConvert::kOk);
        EXPECT_EQ(delays_of(out), delays_of(in));
        EXPECT_EQ(gif_differences(in, out), "");
        // Each frame holds what changed, in a table of the colours it uses,
        // as the source's do.
        EXPECT_LE(plat::file_size_of(out), plat::file_size_of(in) * 3 / 2 + 64);
    }
    EXPECT_TRUE(scratch.temp_entries().empty());
}

TEST_F(GifAnimation, PagesWithoutTimingTakeTheJobsDelay)
{
    const std::string tif = scratch.path("pages.tif"), out = scratch.path("pages.gif");
    ASSERT_TRUE(sh(tvtest::kConvert + " -size 20x10 xc:red xc:lime xc:blue " + plat::shell_quote(tif)));
    ASSERT_EQ(write(tif, out), TQelConvert::kOk);
    EXPECT_EQ(delays_of(out), "40 40 40 ");
}

} // namespace
