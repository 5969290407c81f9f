// Photoshop files of every layout the library writes, with layers and a layer
// mask, converted by Dravik8 to PNG: each result must be the file's composite
// as ImageMagick reads it. ImageMagick reads no indexed Photoshop file, and
// turns CMYK and Lab into RGB by its own formulas rather than through the
// colour profile the library uses, so those three are held against the
// library's own reading of the file (their channels against ImageMagick's are
// checked by the codec tests).
#include "run_util.h"

#include "engine/formats/library_io.h"

#include "imaging/codecs/psd/psd.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixlibrary.h"
#include "imaging/container/ixstreams.h"
#include "imaging/io/imageio.h"
#include "imaging/io/ioparams.h"
#include "imaging/processing/ixview.h"

namespace {

using tvtest::Job;
using tvtest::sh;

std::string rgb_of(const std::string& path, const std::string& scratch)
{
    const std::string raw = scratch + "/pixels.rgb";
    if (!sh("/usr/bin/convert " + plat::shell_quote(path) + " -alpha off -depth 8 " + plat::shell_quote("rgb:" + raw)))
        return {};
    return plat::read_file_bytes(raw).value_or("");
}

std::string rgb_of(TIXBitmap& b)
{
    std::string out;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) {
            const TRGB c = b.GetPixels(x, y);
            out += {char(c.r), char(c.g), char(c.b)};
        }
    return out;
}

/// Our document of that layout: a picture, a half-transparent layer at an
/// offset followed by its mask, and a hidden layer.
std::vector<std::uint8_t> document(TIXPixelFormat pf)
{
    const int w = 29, h = 19;
    TIXBitmap merged(w, h, ix24RGB);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int band = pf == ix8p ? ((x / 4 + y) % 9) * 28 : -1;
            merged.SetPixels_ix24RGB(x, y, band >= 0 ? IXMakeRGB(std::uint8_t(band), std::uint8_t(255 - band), 90)
                                                     : IXMakeRGB(std::uint8_t(x * 8), std::uint8_t(y * 13),
                                                                 std::uint8_t((x * y) & 255)));
        }
    merged.SetPixelFormat(pf);
    TIXLayer a(nullptr, std::make_unique<TIXBitmap>(&merged));
    a.Bitmap->SetWidth(12);
    a.Bitmap->SetHeight(8);
    a.PosX = 5;
    a.PosY = 4;
    a.Name = "Layer";
    TIXBitmap* alpha = a.Bitmap->GetAlphaChannel();
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 12; ++x)
            alpha->ScanLine(y)[x] = std::uint8_t(x * 20);
    alpha->SetFull(false);
    TIXLayer mask(nullptr, std::make_unique<TIXBitmap>(7, 5, ix8g));
    mask.IsMask = true;
    mask.PosX = 6;
    mask.PosY = 5;
    mask.Bitmap->Fill(128);
    TIXLayer hidden(nullptr, std::make_unique<TIXBitmap>(&merged));
    hidden.Visible = false;
    TIOParamBlock params(nullptr);
    bool aborted = false;
    TProgressRec p;
    p.Aborting = &aborted;
    TMemoryStream out;
    IXPSDWrite(&out, params, p, &merged, {&a, &mask, &hidden});
    if (aborted)
        return {};
    const auto* bytes = static_cast<const std::uint8_t*>(out.Memory());
    return std::vector<std::uint8_t>(bytes, bytes + out.Size());
}

TEST(ConvertPhotoshop, OurDocumentsOfEveryLayoutBecomeTheirComposite)
{
    LibraryInitialize();
    if (!tv::library_writes(";png;") || !tv::library_writes(";tif;"))
        GTEST_SKIP() << "no PNG or TIFF writer in the image library yet";
    tvtest::Scratch s;
    const std::string src = s.path("src"), out = s.path("out"), list = s.path("list.txt");
    plat::force_directories(src);
    struct Layout {
        const char* name;
        TIXPixelFormat format;
        int tolerance;  // against ImageMagick: its rounding of 16-bit samples
    };
    const std::vector<Layout> layouts = {
        {"bilevel", ix1g, 0}, {"indexed", ix8p, 0}, {"gray8", ix8g, 0},  {"gray16", ix16g, 1},  {"rgb24", ix24RGB, 0},
        {"rgb48", ix48RGB, 1}, {"rgb32", ix32RGB, 0}, {"cmyk", ixCMYK, 0}, {"lab", ixCIELab, 0},
    };
    std::string listing;
    for (const auto& l : layouts) {
        const auto bytes = document(l.format);
        ASSERT_FALSE(bytes.empty()) << l.name;
        const std::string path = src + "/" + l.name + ".psd";
        ASSERT_TRUE(plat::write_file_bytes(path, std::string(bytes.begin(), bytes.end())));
        listing += path + "\r\n";
    }
    tvtest::write_utf16(list, listing);
    Job j;
    j.set("Main", "Temp_folder", s.path("temp"))
        .set("Main", "Cpu_priority", "3")
        .set("Main", "Use_file_list", list)
        .set("Main", "Dest_ext", "PNG")
        .set("Main", "Dest_path", out);
    j.write(s.path("job.cfg"));
    ASSERT_EQ(tvtest::run_program({tvtest::engine(), "1", s.path("job.cfg"), s.path("job.act"), s.path("run.log")}),
              0);
    const auto log = tvtest::parse_log(s.path("run.log"));
    for (size_t i = 0; i < layouts.size(); ++i) {
        const Layout& l = layouts[i];
        SCOPED_TRACE(l.name);
        const std::string key = std::to_string(i + 1) + "*" + std::to_string(i + 1) + "*1";
        ASSERT_TRUE(log.files.count(key)) << log.raw;
        EXPECT_EQ(log.files.at(key).end, "_done") << log.files.at(key).body;
        const std::string psd = src + "/" + l.name + ".psd";
        std::string want;
        if (l.format == ix8p || l.format == ixCMYK || l.format == ixCIELab) {
            TIXBitmap b;
            TIOParamBlock params(nullptr);
            bool aborted = false;
            TProgressRec p;
            p.Aborting = &aborted;
            TIXWideFileStream f(psd, fmOpenRead);
            IXPSDRead(&f, &b, params, p, false, nullptr);
            ASSERT_FALSE(aborted);
            want = rgb_of(b);
        } else {
            want = rgb_of(psd + "[0]", s.dir());
        }
        ASSERT_FALSE(want.empty());
        EXPECT_LE(tvtest::max_diff(rgb_of(out + "/" + l.name + ".png", s.dir()), want), l.tolerance);
    }
}

} // namespace
