// Real jobs of one action through Dravik8, each against ImageMagick doing the
// same on the same source: a 3-page TIFF (page 2 with alpha) and a JPEG stored
// turned (EXIF orientation 6).
#include "../engine2/run_util.h"
#include "decoded.h"

#include "engine/core/declare.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <map>

namespace {

using tvtest::sh;

using tvtest::compare;
using tvtest::decode;
using tvtest::Pixels;

/// ImageMagick's -extent places the old image at minus the offset it is
/// given; the anchors put it at NW div 2 - W div 2.
std::string extent(int nw, int nh, int w, int h)
{
    // Each half is rounded down before the subtraction, which can differ from halving the
    // difference: for 50 and 47 this gives 25 - 23 = 2, not 3 / 2 = 1. Putting 64 x 48 on 71 x 51
    // gives x = 35 - 32 = 3 and y = 25 - 24 = 1.
    const int x = nw / 2 - w / 2, y = nh / 2 - h / 2;
    char buf[64];
    // The %+d prints a sign even for 0, as the geometry syntax needs: the example above becomes
    // "-extent 71x51-3-1", and a cut from 64 x 48 to 48 x 48 becomes "-extent 48x48+8+0".
    std::snprintf(buf, sizeof buf, "-extent %dx%d%+d%+d", nw, nh, -x, -y);
    return buf;
}

class Jobs : public tvtest::RunFixture {};

// Each action runs as a job of its own on both sources, and its pages are compared with what
// ImageMagick makes of the same source page. The sources must come out byte for byte unchanged.
TEST_F(Jobs, OneActionAgainstImageMagick)
{
    // Smooth, photo-like pages of 64 x 48; the middle one half transparent.
    const std::string tif = src + "/pages.tif", jpg = src + "/turned.jpg";
    // The fixed seed makes the plasma repeatable. The third page is its negative, so an output
    // that repeats page 1 in its place shows up.
    const std::string smooth = "-seed 3 -size 64x48 plasma:fractal -blur 0x3";
    ASSERT_TRUE(sh("/usr/bin/convert \\( " + smooth + " \\) \\( " + smooth +
                   " -alpha set -channel A -evaluate set 60% +channel \\) \\( " + smooth +
                   " -negate \\) -depth 8 -compress none " + plat::shell_quote(tif)));
    // The # makes exiftool write the number 6 itself. Only the tag changes, the stored pixels stay
    // 64 x 48, so the engine has to turn them before the action applies.
    ASSERT_TRUE(sh("/usr/bin/convert " + smooth + " -quality 95 " + plat::shell_quote(jpg) +
                   " && /usr/bin/exiftool -q -overwrite_original -Orientation#=6 " + plat::shell_quote(jpg)));
    // Kept to prove after each job that the source was not written to.
    const std::string tif_bytes = bytes(tif), jpg_bytes = bytes(jpg);

    // An empty magick text is filled in by the loop, because those arguments depend on the size of
    // the page.
    struct Case {
        const char* what;
        const char* line;
        std::string magick;  ///< what ImageMagick does after -auto-orient
        double min_psnr;     ///< 0: identical
    } cases[] = {
        {"resize to an exact size, filter 0", "resize2(30;50;-1;1;1;1;0;0)", "-filter Lanczos -resize 50x30!", 40},
        {"resize by percent", "resize(50;50;2;1;0;0)", "-filter Lanczos -resize 50%", 40},
        {"rotate 90 turns counter-clockwise", "rotate(90;0;0;0)", "-rotate -90", 0},
        {"rotate reversed", "rotate(90;0;0;0;-1)", "-rotate 90", 0},
        {"crop by margins", "crop(5;6;7;8)", "", 0},
        {"mirror vertically", "mirror(1)", "-flip", 0},
        {"mirror horizontally", "mirror(0)", "-flop", 0},
        {"border", "add_border(3;255;0;0;0)", "-bordercolor 'rgb(255,0,0)' -border 3", 0},
        {"canvas", "canvas_size(51;71;5;0;255;0)", "", 0},
        {"square of the smaller side", "square(1;0;0;255;3)", "", 0},
    };
    // Every job starts again from this copy, so that settings changed for one source do not reach
    // the next.
    const tvtest::Job base = j;
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& source : {tif, jpg}) {
            // W and H are the sizes as the page stands after turning, since the reference also
            // applies -auto-orient before its own action.
            const bool turned = source == jpg;
            // The JPEG's pixels are 64 x 48 turned to stand 48 x 64.
            const int W = turned ? 48 : 64, H = turned ? 64 : 48;
            // The crop margins are top 5, bottom 6, left 7, right 8: a 64 x 48 page leaves 49 x 37
            // at +7+5. The canvas line gives height 51 before width 71, hence 71 x 51 here. The
            // square takes the smaller side, 48 for both sources.
            std::string magick = c.magick;
            if (std::string(c.line).starts_with("crop"))
                magick = "-crop " + std::to_string(W - 7 - 8) + "x" + std::to_string(H - 5 - 6) + "+7+5 +repage";
            else if (std::string(c.line).starts_with("canvas"))
                magick = "-background 'rgb(0,255,0)' " + extent(71, 51, W, H);
            else if (std::string(c.line).starts_with("square"))
                magick = "-background 'rgb(0,0,255)' " + extent(std::min(W, H), std::min(W, H), W, H);

            // Without this an output left by the previous case could be decoded in place of a
            // missing one.
            tv::delete_tree(out);
            write_list({source});
            j = base;
            // PNG spares the JPEG source a second lossy compression, which would blur the
            // comparison; TIF keeps all three pages in one file.
            j.set("Main", "Dest_ext", turned ? "PNG" : "TIF");
            tvtest::write_utf16(act, std::string(c.line) + "\r\n");
            const auto log = run("1", true);
            // The first list entry has the key "1*1*1". A missing entry makes at() throw, which
            // fails the test here.
            const auto& f = log.files.at("1*1*1");
            ASSERT_EQ(f.end, "_done") << f.body;
            const std::string dest = out + (turned ? "/turned.png" : "/pages.tif");
            for (int page = 0; page < (turned ? 1 : 3); ++page) {
                SCOPED_TRACE(source + " page " + std::to_string(page + 1));
                const Pixels want = decode(source, page, s.dir(), "-auto-orient " + magick);
                const Pixels got = decode(dest, page, s.dir());
                ASSERT_EQ(got.width, want.width);
                ASSERT_EQ(got.height, want.height);
                if (page == 1)
                    continue;  // colour under alpha: the sizes tell
                // A resize is judged by its PSNR, since two resamplers do not agree to the last
                // bit. The other actions only move or fill pixels, so on the TIFF not a single
                // sample may differ.
                const auto [max, psnr] = compare(want, got);
                if (c.min_psnr > 0)
                    EXPECT_GE(psnr, c.min_psnr);
                else if (turned)
                    EXPECT_LE(max, 4) << "two JPEG decoders: rounding only";
                else
                    EXPECT_EQ(max, 0);
            }
            EXPECT_EQ(bytes(tif), tif_bytes);
            EXPECT_EQ(bytes(jpg), jpg_bytes);
            EXPECT_TRUE(plat::list_folder(s.path("temp")).empty());
        }
    }
}

/// The levels below which, and above which, more than 0.5 % of the pixels'
/// gray levels lie: the cut points of auto_colors.
std::pair<int, int> cut_points(const Pixels& p)
{
    // The weights add up to 100, so white lands at (21 + 71 + 8) * 255 / 100 = 255, the last
    // entry. The samples are cast to unsigned char because as plain char a value above 127 could
    // turn negative and index outside the array.
    std::array<long, 256> hist{};
    for (size_t i = 0; i + 2 < p.rgb.size(); i += 3) {
        const int r = static_cast<unsigned char>(p.rgb[i]), g = static_cast<unsigned char>(p.rgb[i + 1]),
                  b = static_cast<unsigned char>(p.rgb[i + 2]);
        ++hist[static_cast<size_t>((21 * r + 71 * g + 8 * b) / 100)];
    }
    // For 64 x 48 pixels, 0.5 % of 3072 is 15.36, rounded to 15. Level low is then the first one
    // at which the running count passes 15, so the 16th darkest pixel sets it.
    const double cut = std::nearbyint(p.rgb.size() / 3 * 0.5 / 100);
    int low = 0, high = 0;
    long sum = 0;
    for (int i = 0; i < 256; ++i)
        if ((sum += hist[static_cast<size_t>(i)]) > cut) {
            low = i;
            break;
        }
    // The count starts anew for the scan from the bright end; a leftover sum would already pass
    // the cut at level 255. With no pixels neither scan finds a level and both results stay 0.
    sum = 0;
    for (int i = 255; i >= 0; --i)
        if ((sum += hist[static_cast<size_t>(i)]) > cut) {
            high = i;
            break;
        }
    return {low, high};
}

TEST_F(Jobs, ToneAndFilterActionsAgainstImageMagick)
{
    // The photo has colours, the ramp is a pure gray gradient of the same 64 x 48 once rotated.
    // Cases marked gray_only run on the ramp alone.
    const std::string photo = src + "/photo.png", ramp = src + "/ramp.png";
    ASSERT_TRUE(sh("/usr/bin/convert -seed 5 -size 64x48 plasma:fractal -blur 0x2 -depth 8 " + plat::shell_quote(photo)));
    ASSERT_TRUE(sh("/usr/bin/convert -size 48x64 gradient:black-white -rotate 90 -type TrueColor -depth 8 " +
                   plat::shell_quote(ramp)));
    // Turns a level of 0 to 255 into ImageMagick's percentage: 51 becomes "20.000000%".
    const auto pct = [](double level) { return std::to_string(level / 255.0 * 100.0) + "%"; };
    // When min_psnr is above 0 it decides alone and max_diff is not looked at, so the 255 of the
    // unsharp mask is no limit. In "gamma(2,2)" the comma is a decimal sign, since parameters are
    // split at semicolons. Darkness 50 maps white to 255 - 50 = 205. The solarise formula comes to
    // 128 / 7, about 18.29 %, which is a gray level of about 46.6.
    struct Case {
        const char* what;
        const char* line;
        std::string magick;
        int max_diff;     ///< largest difference of a sample allowed
        double min_psnr;  ///< or, when above 0, the PSNR it must reach
        bool gray_only;
    } cases[] = {
        {"invert", "invert", "-negate", 0, 0, false},
        {"the negative keyword", "CHANGE_TO_NEGATIVE", "-negate", 0, 0, false},
        {"gamma", "gamma(2,2)", "-gamma 2.2", 1, 0, false},
        {"lightness", "lightness(50)", "+level " + pct(50) + ",100%", 1, 0, false},
        {"darkness", "darkness(50)", "+level 0," + pct(205), 1, 0, false},
        {"gray by the weights 21, 71, 8", "CHANGE_TO_GRAY24",
         "-color-matrix '0.21 0.71 0.08 0.21 0.71 0.08 0.21 0.71 0.08'", 1, 0, false},
        {"solarise on gray", "solorize(50)", "-solarize " + std::to_string((255 - 255 * (100 - 128 / 7.0f) / 100) / 2.55) + "%", 0, 0, true},
        {"blur", "blur(3)", "-blur 0x3", 1, 0, false},
        {"unsharp mask", "unsharp_mask(20)", "-unsharp 0x4+1+0.05", 255, 45, false},
        {"auto colors", "auto_colors", "", 1, 0, false},
        // ImageMagick rounds the products that the action truncates.
        {"white balance", "white_balance(200;190;170)", "gains", 1, 0, false},
    };
    j.set("Main", "Dest_ext", "PNG");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& source : {photo, ramp}) {
            if (c.gray_only && source == photo)
                continue;
            SCOPED_TRACE(source);
            std::string magick = c.magick;
            if (magick.empty()) {
                // The cut points come from the source of this very run, because each picture has
                // its own. Levels 20 and 230 would give a stretch from about 7.84 % to 90.2 %.
                const auto [low, high] = cut_points(decode(source, 0, s.dir()));
                magick = "-level " + pct(low) + "," + pct(high);
            } else if (magick == "gains") {
                // Each channel's largest value over its part of 200, 190, 170.
                const Pixels p = decode(source, 0, s.dir());
                // The samples lie as R, G, B in turn, so i % 3 names the channel. If the largest
                // red value were 240, red would be multiplied by 240 / 200 = 1.2.
                int max[3] = {0, 0, 0};
                for (size_t i = 0; i < p.rgb.size(); ++i)
                    max[i % 3] = std::max(max[i % 3], int(static_cast<unsigned char>(p.rgb[i])));
                // A gray PNG stays gray in ImageMagick unless told otherwise.
                magick = "-colorspace sRGB ";
                const char* channel[] = {"R", "G", "B"};
                const double white[] = {200, 190, 170};
                // This c hides the case of the outer loop, so inside here it is the channel's
                // number.
                for (int c = 0; c < 3; ++c)
                    magick += std::string("-channel ") + channel[c] + " -evaluate multiply " +
                              std::to_string(max[c] / white[c]) + " ";
                // Ends the restriction to a single channel, so that whatever decode adds behind
                // these arguments acts on all of them again.
                magick += "+channel";
            }
            tv::delete_tree(out);
            write_list({source});
            tvtest::write_utf16(act, std::string(c.line) + "\r\n");
            const auto log = run("1", true);
            ASSERT_EQ(log.files.at("1*1*1").end, "_done") << log.files.at("1*1*1").body;
            const std::string dest = out + (source == photo ? "/photo.png" : "/ramp.png");
            const Pixels want = decode(source, 0, s.dir(), magick), got = decode(dest, 0, s.dir());
            ASSERT_EQ(got.width, want.width);
            const auto [max, psnr] = compare(want, got);
            // Most cases allow a difference of 1 per sample, for rounding; only the exact ones
            // demand 0.
            if (c.min_psnr > 0)
                EXPECT_GE(psnr, c.min_psnr);
            else
                EXPECT_LE(max, c.max_diff) << "PSNR " << psnr;
        }
    }
}

// Checks that the whole chain runs on a page before the next page begins, and that the job's log
// holds the report of each page followed by the conversion line.
TEST_F(Jobs, AChainOverEveryPageOfATiff)
{
    const std::string tif = src + "/pages.tif";
    ASSERT_TRUE(sh("/usr/bin/convert -size 40x30 xc:red xc:lime \\( xc:blue -alpha set \\) " +
                   plat::shell_quote(tif)));
    write_list({tif});
    j.set("Main", "Dest_ext", "TIF");
    // The resize makes 20 x 15 of each 40 x 30 page, height first, and the quarter turn then
    // stands it at 15 x 20.
    tvtest::write_utf16(act, "resize(15;20;1;1;0;0)\r\nrotate(90;0;0;0)\r\n");
    const auto log = run("1", true);
    const auto& f = log.files.at("1*1*1");
    // The body is searched with "#" where the log has line breaks, as in the expected text.
    EXPECT_NE(f.body.find("   Applying editing actions:#     Page 1:#     Resize...Done#     Rotate...Done#     "
                          "Page 2:#     Resize...Done#     Rotate...Done#     Page 3:#     Resize...Done#     "
                          "Rotate...Done#   Converting to TIF...Done (3 of 3 pages)#"),
              std::string::npos)
        << f.body;
    EXPECT_EQ(f.end, "_done");
    // Pages count from 0, so 2 is the last one; its size shows that both actions reached the end
    // of the file.
    const Pixels p = decode(out + "/pages.tif", 2, s.dir());
    EXPECT_EQ(p.width, 15);
    EXPECT_EQ(p.height, 20);
}

TEST_F(Jobs, AnAnimationThroughAChainKeepsEachFramesDelay)
{
    // The edited pages pass through a TIFF, which holds no timing.
    const std::string gif = src + "/anim.gif";
    // Three different delays, in hundredths of a second, so that a lost, swapped or averaged one
    // shows up.
    ASSERT_TRUE(sh("/usr/bin/convert -size 20x10 -delay 7 xc:red -delay 25 xc:lime -delay 150 xc:blue -loop 0 " +
                   plat::shell_quote(gif)));
    write_list({gif});
    j.set("Main", "Dest_ext", "GIF");
    tvtest::write_utf16(act, "rotate(90;0;0;0)\r\n");
    const auto log = run("1", true);
    const auto& f = log.files.at("1*1*1");
    EXPECT_EQ(f.end, "_done") << f.body;
    const std::string txt = s.path("delays.txt");
    ASSERT_TRUE(sh("/usr/bin/identify -format '%T %w %h ' " + plat::shell_quote(out + "/anim.gif") + " > " +
                   plat::shell_quote(txt)));
    // Each frame gives its delay, width and height; the turn makes 10 x 20 of 20 x 10 and must
    // leave the delays alone.
    EXPECT_EQ(plat::read_file_bytes(txt).value_or(""), "7 10 20 25 10 20 150 10 20 ");
}

// A chain that begins with a strong reduction may decode the JPEG at a smaller scale. The test
// compares this with the same chain on a full-size page, and also checks which chains must not
// take that route.
TEST_F(Jobs, AFarDownscaleOfAJpegMatchesTheFullDecode)
{
    // A photo-like JPEG of 1024 x 768, and the same one stored turned (EXIF
    // orientation 6) to stand 768 x 1024. The full-size route is the same
    // chain run on a lossless page of each as this engine decodes it at full
    // size (a chain that begins with no resize); PNG output on both sides.
    const std::string flat = src + "/flat.jpg", turned = src + "/turned.jpg";
    // The noise adds fine detail that a smooth plasma lacks. The second file is a copy of the
    // first with only its orientation tag changed, so both hold the same stored pixels.
    ASSERT_TRUE(sh("/usr/bin/convert -seed 5 -size 256x192 plasma:fractal -blur 0x2 -resize 1024x768! -attenuate 0.3 "
                   "+noise Gaussian -quality 92 " + plat::shell_quote(flat) + " && cp " + plat::shell_quote(flat) +
                   " " + plat::shell_quote(turned) + " && /usr/bin/exiftool -q -overwrite_original -Orientation#=6 " +
                   plat::shell_quote(turned)));
    const std::string flat_bytes = bytes(flat), turned_bytes = bytes(turned);
    j.set("Main", "Dest_ext", "PNG");
    // Gives the path of the job's output for a source: flat.jpg is written as flat.png in the
    // output folder.
    const auto png_of = [&](const std::string& source) {
        return out + "/" + plat::change_file_ext(plat::extract_file_name(source), ".png");
    };
    // One run of the chain over the sources; their results in order.
    const auto convert = [&](const std::vector<std::string>& sources, const std::string& chain) {
        // Each call wipes the results of the one before, so the caller must copy a file that it
        // still needs. The returned pixels are already in memory and stay valid.
        tv::delete_tree(out);
        write_list(sources);
        tvtest::write_utf16(act, chain + "\r\n");
        const auto log = run("1", true);
        std::vector<Pixels> results;
        for (std::size_t i = 0; i < sources.size(); ++i) {
            // The key repeats the source's place in the list, counted from 1: the second source is
            // found under "2*2*1".
            const auto& f = log.files.at(std::to_string(i + 1) + "*" + std::to_string(i + 1) + "*1");
            EXPECT_EQ(f.end, "_done") << f.body;
            results.push_back(decode(png_of(sources[i]), 0, s.dir()));
        }
        return results;
    };
    std::map<std::string, std::string> full;  // source -> its full decode as PNG
    // Two equal mirrors cancel out, so the pixels stay as decoded, while the chain does not begin
    // with a resize and so forces the full-size decode.
    convert({flat, turned}, "mirror(1)\r\nmirror(1)");
    for (const std::string& source : {flat, turned}) {
        full[source] = src + "/full_" + plat::extract_file_name(png_of(source));
        // Copied out of the output folder because the next convert call deletes that folder.
        ASSERT_TRUE(plat::copy_file(png_of(source), full[source], true));
    }

    // In the reduced rows the scale is the smallest of 1/8, 1/4 and 1/2 that is not below the
    // target: for a width of 200, 128 is too small and 256 serves; for 500 it is 512. A width of
    // 600 exceeds 512 and needs the full page. By percent the sizes are cut off, not rounded: 15 %
    // of 1024 is 153.6 and gives 153.
    struct Case {
        const char* what;
        const std::string* source;
        const char* chain;
        int width, height;
        bool reduced;  ///< false: the full-size route, pixel for pixel
    } cases[] = {
        {"by width, Lanczos: quarter scale", &flat, "resize2(0;200;-1;1;1;3;0;0)", 200, 150, true},
        {"by percent: quarter scale", &flat, "resize(15;15;2;1;0;0)", 153, 115, true},
        {"linear filter: eighth scale", &flat, "resize2(0;120;-1;1;1;3;0;1)", 120, 90, true},
        {"turned source, sides swapped", &turned, "resize2(0;150;-1;1;1;3;0;0)", 150, 200, true},
        {"then more actions", &flat, "resize2(0;200;-1;1;1;3;0;0)\r\nmirror(0)", 200, 150, true},
        {"just under half: half scale", &flat, "resize2(0;500;-1;1;1;3;0;0)", 500, 375, true},
        {"over half: full decode", &flat, "resize2(0;600;-1;1;1;3;0;0)", 600, 450, false},
        {"no smoothing filter", &flat, "resize2(0;120;-1;1;1;3;0;2)", 120, 90, false},
        {"resize not first", &flat, "mirror(1)\r\nresize2(0;120;-1;1;1;3;0;0)", 120, 90, false},
        {"fit that does not shrink", &flat, "resize(2000;2000;1;4;1;0)", 1024, 768, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both sources go through one run of the same chain: r[0] comes from the JPEG, r[1] from
        // its full-size PNG. Their order follows the list.
        const std::vector<Pixels> r = convert({*c.source, full[*c.source]}, c.chain);
        const Pixels &got = r[0], &want = r[1];
        ASSERT_EQ(got.width, c.width);
        ASSERT_EQ(got.height, c.height);
        ASSERT_EQ(want.width, c.width);
        ASSERT_EQ(want.height, c.height);
        const auto [max, psnr] = compare(want, got);
        if (c.reduced) {
            // Measured 42.9 to 53 dB: closer than two Lanczos resizers of the
            // full page are to each other (ours and ImageMagick's: about 40).
            EXPECT_GT(max, 0) << "the reduced decode was not taken";
            EXPECT_LE(max, 12);
            EXPECT_GE(psnr, 40.0);
        } else {
            // On the full-size route both inputs hold the same pixels, so the same chain must give
            // the same result to the last bit.
            EXPECT_EQ(max, 0);
        }
    }
    EXPECT_EQ(bytes(flat), flat_bytes);
    EXPECT_EQ(bytes(turned), turned_bytes);
}

TEST_F(Jobs, AFailedLineFailsTheFileSaysWhyAndWritesNothing)
{
    const std::string jpg = src + "/a.jpg";
    ASSERT_TRUE(sh("/usr/bin/convert -size 16x16 xc:gray " + plat::shell_quote(jpg)));
    const std::string before = bytes(jpg);
    // This picture is never made, and the blanks in its name must come back unchanged in the
    // reason.
    const std::string missing = s.path("no such mark.png");
    // Each failed line ends in its reason, and the file's failure line names
    // the action and the same reason.
    struct {
        // The text in why is only the start of the reason, so several stop before a limit that may
        // change. For the huge border the sum is 16 + 2 * 2147483647 = 4294967310, which does not
        // fit in 32 bits and so shows that the size is worked out in a wider type. The tile chain
        // shows that one good line before the bad one does not save the file.
        std::string chain, line, why;
    } cases[] = {
        {"# a note\r\n", "null", "there is no action of that name"},
        // Not contained: the error ends the chain, still with its line.
        {"bc(x;1)\r\n", "Brightness/Contrast", "'x' is not a valid integer value"},
        {"add_border(1;2)\r\n", "Border", "the line has 2 parameters, which this action does not take"},
        {"jpeg_resize(0;80)\r\n", "Jpeg Resize", "a target size of 0 KB is no size"},
        {"resize(0;0;1;1;0;0)\r\n", "Resize", "the result would be 0 x 0 pixels: a page needs at least one pixel each way"},
        {"add_border(-5;0;0;0;0)\r\n", "Border", "a border width of -5 is less than 0"},
        {"add_border(2147483647;0;0;0;0)\r\n", "Border", "the result would be 4294967310 x 4294967310 pixels, more than"},
        {"crop(0;0)\r\n", "Crop", "the crop leaves nothing of the 16 x 16 page"},
        {"mirror(1)\r\ntile(0)\r\n", "Tile", "0 tiles are no tiling: at least 1 is needed"},
        {"watermark(" + missing + ";50;50;100;0)\r\n", "Image Watermark", "the picture " + missing + " is not there"},
        {"stylize2(99;50)\r\n", "Stylize", "style 99 is not one of the styles 0 to"},
    };
    j.set("Main", "Dest_ext", "PNG");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chain);
        tv::delete_tree(out);
        write_list({jpg});
        tvtest::write_utf16(act, c.chain);
        plat::delete_file(log);  // the engine appends to it
        const auto parsed = run("1", true);
        const auto& f = parsed.files.at("1*1*1");
        // The leading "#" ties the match to the start of a line, so the name cannot be found in
        // the middle of another text.
        EXPECT_NE(f.body.find("#     " + c.line + "...Fail (" + c.why), std::string::npos) << f.body;
        EXPECT_NE(f.body.find("#     Error: Could not apply editing action(s) (" + c.line + ": " + c.why),
                  std::string::npos)
            << f.body;
        EXPECT_EQ(f.end, "_fail");
        // The output folder may be absent or empty; it is listed only if it exists.
        EXPECT_FALSE(plat::directory_exists(out) && !plat::list_folder(out).empty());
        EXPECT_EQ(bytes(jpg), before);
        EXPECT_TRUE(plat::list_folder(s.path("temp")).empty());
    }
}

} // namespace
