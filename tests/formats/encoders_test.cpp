// The command-line encoders of the newer raster formats: each written file is
// the encoder's own output for the derived arguments, the lossless settings
// decode to the source pixels, and formats without an encoder here fail
// cleanly.
#include "writers_test_util.h"

namespace {

using tv::TQelConvert;
using tvtest::sq;

// Holds a three-page source and its first page as a PNG. The tests compare the writer's files with
// what the encoders make of that PNG, or decode them back to it.
struct Encoders : tvtest::WriterFixture {
    std::string rgb_png;  ///< the first page as the encoders get it: 24-bit PNG

    void SetUp() override
    {
        tvtest::WriterFixture::SetUp();
        if (IsSkipped())
            return;
        writer.s_file = three_pages();
        // Colour type 2 forces plain RGB even where ImageMagick would pick a palette or gray, and
        // -strip keeps metadata out of the encoder's input. Either would change the bytes compared
        // below.
        rgb_png = make("first.png", sq(writer.s_file + "[0]") + " -strip -type TrueColor -define png:color-type=2");
        scratch.settings.copy_alpha = true;
        scratch.settings.dpi_option = 1;
    }
    // A missing file reads as a marker text, so it cannot equal a real encoder file.
    static std::string bytes(const std::string& path) { return plat::read_file_bytes(path).value_or("<missing>"); }
};

TEST_F(Encoders, FilesEqualTheEncoderRunWithTheDerivedArguments)
{
    // The rows pin how settings become arguments. AVIF quality 50 gives the quantizer range 30 to
    // 32 and quality 99 gives 1 to 3, lower being finer, with the same range for alpha. WebP and
    // JPEG XL pass their quality on as it is.
    struct Case {
        const char* ext;
        const char* program;
        std::function<void(tv::TMainSettings&)> set;
        std::string args;  ///< with @IN@ and @OUT@ standing for the files
    } cases[] = {
        {"avif", "/usr/bin/avifenc", [](tv::TMainSettings& s) { s.avif_quality = 50; },
         "--min 30 --max 32 --minalpha 30 --maxalpha 32 @IN@ @OUT@"},
        {"avif", "/usr/bin/avifenc", [](tv::TMainSettings& s) { s.avif_quality = 99; },
         "--min 1 --max 3 --minalpha 1 --maxalpha 3 @IN@ @OUT@"},
        {"webp", "/usr/bin/cwebp",
         [](tv::TMainSettings& s) {
             s.webp_lossless = false;
             s.webp_quality = 70;
             s.copy_alpha = false;
         },
         "-quiet -noalpha -alpha_q 99 -q 70 @IN@ -o @OUT@"},
        {"jxl", "/usr/bin/cjxl",
         [](tv::TMainSettings& s) {
             s.jxl_quality = 90;
             s.jxl_progressive = true;
         },
         "--quiet @IN@ @OUT@ -p -q 90"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ext) + " " + c.args);
        if (!tvtest::have_program(c.program))
            continue;
        c.set(scratch.settings);
        ASSERT_EQ(write_as(c.ext), TQelConvert::kOk);
        std::string args = c.args;
        const std::string expected = scratch.path(std::string("expected.") + c.ext);
        // The numbers are the lengths of the marks, and each mark stands once in a row's
        // arguments.
        args.replace(args.find("@IN@"), 4, sq(rgb_png));
        args.replace(args.find("@OUT@"), 5, sq(expected));
        ASSERT_TRUE(tvtest::shell(std::string(c.program) + " " + args + " >/dev/null 2>&1"));
        // Equal bytes show both that the arguments are the expected ones and that the encoder was
        // given the same picture as the reference run.
        EXPECT_EQ(bytes(writer.o_file), bytes(expected));
        plat::delete_file(writer.o_file);
        EXPECT_TRUE(scratch.temp_entries().empty()) << "the intermediate is deleted";
        // The rows share one settings object and the WebP row turns alpha copying off, so it is
        // put back for the rows after it.
        scratch.settings.copy_alpha = true;
    }
}

TEST_F(Encoders, LosslessSettingsDecodeToTheFirstPage)
{
    // Each row sets the value that makes its format lossless and names a decoder. The JPEG XR
    // decoder writes a TIFF here, which ImageMagick then turns into the PNG to compare.
    struct Case {
        const char* ext;
        const char* decoder;
        std::function<void(tv::TMainSettings&)> set;
        std::string decode;  ///< @IN@, @OUT@ and @TIF@ stand for the files
    } cases[] = {
        {"webp", "/usr/bin/dwebp", [](tv::TMainSettings& s) { s.webp_lossless = true; }, "/usr/bin/dwebp @IN@ -o @OUT@"},
        {"avif", "/usr/bin/avifdec", [](tv::TMainSettings& s) { s.avif_quality = 100; },
         "/usr/bin/avifdec @IN@ @OUT@"},
        {"jxl", "/usr/bin/djxl", [](tv::TMainSettings& s) { s.jxl_quality = 100; }, "/usr/bin/djxl @IN@ @OUT@"},
        {"jxr", "/usr/bin/JxrDecApp", [](tv::TMainSettings& s) { s.jxr_quality = 100; },
         "/usr/bin/JxrDecApp -i @IN@ -o @TIF@ && /usr/bin/convert @TIF@ @OUT@"},
    };
    // Counts the rows really decoded, so that a machine without decoders reports a skip and not a
    // pass.
    int ran = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ext);
        if (!tvtest::have_program(c.decoder))
            continue;
        c.set(scratch.settings);
        ASSERT_EQ(write_as(c.ext), TQelConvert::kOk);
        // The loop below replaces each occurrence of a mark, as the JPEG XR command uses @TIF@
        // twice: once as the decoder's output and once as ImageMagick's input.
        std::string cmd = c.decode;
        const std::string out = scratch.path(std::string("decoded-") + c.ext + ".png");
        for (const auto& [mark, path] : {std::pair<std::string, std::string>{"@IN@", writer.o_file},
                                         {"@OUT@", out}, {"@TIF@", out + ".tif"}})
            for (size_t at; (at = cmd.find(mark)) != std::string::npos;)
                cmd.replace(at, mark.size(), sq(path));
        ASSERT_TRUE(tvtest::shell(cmd + " >/dev/null 2>&1")) << cmd;
        // The source has three pages and the format files take the first, so the reference is page
        // 0. An AE of 0 means that no pixel differs.
        EXPECT_EQ(tvtest::compare_metric("AE", rgb_png, out), 0) << "only the first page, exactly";
        ++ran;
    }
    if (ran == 0)
        GTEST_SKIP() << "no decoder installed";
}

TEST_F(Encoders, AlphaIsDroppedWhenNotCopied)
{
    TV_NEED_PROGRAM("/usr/bin/avifdec");
    // The third page has alpha; a one-page source of it.
    writer.s_file = make("alpha.png", sq(scratch.path("pages.tif") + "[2]"));
    scratch.settings.avif_quality = 100;
    // The same page is written both ways, so the switch is what makes the difference in the
    // result.
    for (const bool copy : {true, false}) {
        SCOPED_TRACE(copy);
        scratch.settings.copy_alpha = copy;
        ASSERT_EQ(write_as("avif"), TQelConvert::kOk);
        const std::string out = scratch.path(copy ? "with.png" : "without.png");
        ASSERT_TRUE(tvtest::shell("/usr/bin/avifdec " + sq(writer.o_file) + " " + sq(out) + " >/dev/null 2>&1"));
        // ImageMagick reports a picture as opaque when no pixel is transparent: kept alpha gives
        // false, dropped alpha gives true. The case is folded because its releases spell the word
        // differently.
        EXPECT_EQ(plat::lower_ascii(tvtest::identify_format(out, "%[opaque]")), copy ? "false" : "true");
    }
}

TEST_F(Encoders, NoEncoderOrNoPageFailsAndLeavesNothing)
{
    const std::string good = writer.s_file;
    const std::string broken_bytes("II*\0broken", 10);
    const std::string broken = scratch.path("broken.tif");
    tvtest::write_bytes(broken, broken_bytes);
    struct Case {
        const char* ext;
        // The first two rows fail on a readable source, for want of an encoder; the other four get
        // a source whose page cannot be read.
        std::string source;
    } cases[] = {{"bpg", good}, {"flif", good}, {"webp", broken}, {"avif", broken}, {"jxl", broken}, {"jxr", broken}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ext) + " " + c.source);
        writer.s_file = c.source;
        EXPECT_EQ(write_as(c.ext), TQelConvert::kFailed);
        EXPECT_FALSE(plat::file_exists(writer.o_file));
        EXPECT_TRUE(scratch.temp_entries().empty()) << "no intermediate left";
    }
    // A failed write must leave the source as it was.
    EXPECT_EQ(plat::read_file_bytes(broken).value_or(""), broken_bytes);
}

} // namespace
