// Pictures that carry a colour profile of their own (Adobe RGB), made by
// ImageMagick and cwebp, converted by Dravik8 into every output that
// can hold a profile, under each of the three profile options:
//   1 "apply and remove": the pixels are converted to sRGB, as LittleCMS's
//     own tificc converts them, and no profile is left in the file;
//   2 "copy and retain": the pixels stay as they are and the file carries the
//     source's profile byte for byte;
//   3 "assign": the pixels stay as they are and the file carries the job's
//     profile file byte for byte.
// One run per option and output format, with all the sources in it.
#include "run_util.h"

#include <cstdlib>
#include <filesystem>
#include <map>

namespace {

using tvtest::sh;

const std::string kAdobe = std::string(TERVALON_SOURCE_DIR) + "/utl/AdobeRGB1998.icc";
// ROMM RGB (ProPhoto), a profile none of the sources carries.
const std::string kAssigned = "/usr/share/color/icc/ghostscript/rommrgb.icc";

std::string q(const std::string& s) { return plat::shell_quote(s); }

std::string bytes_of(const std::string& path) { return plat::read_file_bytes(path).value_or(""); }

struct Source {
    const char* name;     // file name in the source folder
    const char* command;  // makes it from master.tif (an Adobe RGB TIFF) in the folder
};

const Source kSources[] = {
    {"rgb.png", "convert master.tif rgb.png"},
    {"pal.png", "convert master.tif -colors 16 PNG8:pal.png"},
    {"photo.jpg", "convert master.tif -quality 100 -sampling-factor 1x1 photo.jpg"},
    {"page.tif", "convert master.tif -compress lzw page.tif"},
    {"layers.psd", "convert master.tif layers.psd"},
    {"still.webp", "cwebp -quiet -lossless -metadata icc rgb.png -o still.webp"},
};

std::string stem(const std::string& name) { return name.substr(0, name.rfind('.')); }

/// Output formats, with how far the decoded pixels may stray from the
/// expected ones (the lossy encoder at its best quality adds its own error;
/// WebP's adds more than the conversion moves, and ImageMagick decodes
/// neither AVIF nor JPEG XL: for these only the profile counts).
struct Output {
    const char* ext;
    int tolerance;
};

const Output kOutputs[] = {{"jpg", 5}, {"png", 2}, {"tif", 2}, {"psd", 2}, {"jp2", 2}, {"webp", -1},
                           {"avif", -1}, {"jxl", -1}};

/// 8-bit R, G, B of the first image of the file, without any profile applied.
std::string pixels_of(const std::string& path, const std::string& scratch)
{
    const std::string raw = scratch + "/pixels.rgb";
    plat::delete_file(raw);
    if (!sh("convert " + q(path + "[0]") + " -alpha off -depth 8 " + q("rgb:" + raw) + " 2>/dev/null"))
        return {};
    return bytes_of(raw);
}

/// The embedded profile's bytes, empty when there is none. ExifTool does not
/// take it out of a JPEG XL file: the decoder's PNG carries it, or, for a file
/// that names sRGB instead of holding a profile, one the decoder makes up.
std::string profile_of(const std::string& path, const std::string& scratch)
{
    const std::string icc = scratch + "/profile.icc", png = scratch + "/decoded.png";
    plat::delete_file(icc);
    plat::delete_file(png);
    const bool jxl = plat::lower_ascii(plat::extract_file_ext(path)) == ".jxl";
    if (jxl && !sh("djxl " + q(path) + " " + q(png) + " >/dev/null 2>&1"))
        return "<undecodable>";
    if (!sh("exiftool -q -b -ICC_Profile " + q(jxl ? png : path) + " > " + q(icc)))
        return "<unreadable>";
    const std::string description = scratch + "/description.txt";
    if (jxl && sh("exiftool -s3 -ProfileDescription " + q(png) + " > " + q(description)) &&
        bytes_of(description).starts_with("RGB_D65_SRG"))
        return {};
    return bytes_of(icc);
}

/// The sources, made once, with their pixels as they are and as tificc
/// converts them from their profile into sRGB.
class ProfileRun : public tvtest::RunFixture {
protected:
    static void SetUpTestSuite()
    {
        folder_ = new tvtest::Scratch;
        const std::string d = folder_->path("sources");
        plat::force_directories(d);
        if (!sh("cd " + q(d) + " && cp " + q(kAdobe) + " master.icc && convert -size 8x8 "
                "gradient:'rgb(40,60,200)-rgb(200,180,30)' -profile master.icc master.tif"))
            return;
        for (const Source& s : kSources) {
            if (!sh("cd " + q(d) + " && " + s.command + " >/dev/null 2>&1"))
                continue;
            const std::string path = d + "/" + s.name;
            // The oracle converts a lossless copy with the same pixels and profile.
            const std::string copy = d + "/" + stem(s.name) + "_copy.tif";
            const std::string srgb = d + "/" + stem(s.name) + "_srgb.tif";
            if (!sh("convert " + q(path + "[0]") + " -alpha off -type TrueColor " + q(copy) + " 2>/dev/null && tificc " + q(copy) +
                    " " + q(srgb) + " >/dev/null 2>&1"))
                continue;
            as_is_[s.name] = pixels_of(path, d);
            srgb_[s.name] = pixels_of(srgb, d);
        }
    }
    static void TearDownTestSuite()
    {
        delete folder_;
        folder_ = nullptr;
    }

    /// Every source through every output under one option, checked by `check`.
    void run_all(int option)
    {
        const std::string d = folder_->path("sources");
        ASSERT_EQ(as_is_.size(), std::size(kSources)) << "a source could not be made";
        // The test is only worth something where the conversion moves the colours.
        for (const Source& s : kSources)
            ASSERT_GT(tvtest::max_diff(as_is_[s.name], srgb_[s.name]), 12) << s.name;
        std::vector<std::string> paths;
        for (const Source& s : kSources) {
            paths.push_back(src + "/" + s.name);
            plat::copy_file(d + "/" + s.name, paths.back());
        }
        write_list(paths);
        const std::string adobe = bytes_of(kAdobe), assigned = bytes_of(kAssigned);
        ASSERT_FALSE(assigned.empty()) << kAssigned;
        j.set("Save", "Icc_option", std::to_string(option))
            .set("Save", "Icc_file", kAssigned)
            .set("JPG", "Quality", "100")
            .set("JP2", "Quality", "100")
            .set("WebP_Write", "Quality", "100")
            .set("Avif_Write", "Quality", "100")
            .set("Jxl_Write", "Quality", "100");
        for (const Output& o : kOutputs) {
            std::filesystem::remove_all(out);
            plat::force_directories(out);
            j.set("Main", "Dest_ext", o.ext);
            const tvtest::ParsedLog log = run();
            for (const Source& s : kSources) {
                // ImageMagick writes an 8-bit picture of few colours as an
                // indexed Photoshop file that it cannot read back.
                if (o.ext == std::string("psd") && (s.name == std::string("pal.png") || s.name == std::string("still.webp")))
                    continue;
                SCOPED_TRACE(std::string(s.name) + " to " + o.ext + ", option " + std::to_string(option));
                const std::string result = out + "/" + stem(s.name) + "." + o.ext;
                if (!plat::file_exists(result)) {
                    ADD_FAILURE() << "no result\n" << log.raw;
                    continue;
                }
                const std::string profile = profile_of(result, s_.dir());
                const std::string& expected = option == 1 ? srgb_[s.name] : as_is_[s.name];
                if (o.tolerance >= 0)
                    EXPECT_LE(tvtest::max_diff(pixels_of(result, s_.dir()), expected), o.tolerance);
                if (option == 1)
                    EXPECT_TRUE(profile.empty()) << "a profile of " << profile.size() << " bytes is left";
                else
                    EXPECT_TRUE(profile == (option == 2 ? adobe : assigned))
                        << "the file carries " << profile.size() << " bytes of profile";
            }
        }
    }

    tvtest::Scratch s_;

private:
    static tvtest::Scratch* folder_;
    static std::map<std::string, std::string> as_is_, srgb_;
};

tvtest::Scratch* ProfileRun::folder_ = nullptr;
std::map<std::string, std::string> ProfileRun::as_is_, ProfileRun::srgb_;

TEST_F(ProfileRun, ApplyAndRemoveConvertsThePixelsToSrgbAndDropsTheProfile) { run_all(1); }

TEST_F(ProfileRun, CopyAndRetainKeepsThePixelsAndTheSourcesProfile) { run_all(2); }

TEST_F(ProfileRun, AssignKeepsThePixelsAndCarriesTheJobsProfile) { run_all(3); }

// A grey picture with a linear grey profile: applying it brightens the
// middle tones a great deal; keeping it leaves the levels and the profile.
TEST_F(ProfileRun, GreyProfileConvertsTheLevelsOrStaysWithThem)
{
    const std::string linear = "/usr/share/color/icc/ghostscript/ps_gray.icc";
    const std::string d = s_.path("grey");
    plat::force_directories(d);
    ASSERT_TRUE(sh("cd " + q(d) + " && convert -size 8x8 gradient:black-white -colorspace gray -depth 8 -profile " +
                   q(linear) + " grey.png && convert grey.png copy.tif && tificc copy.tif srgb.tif >/dev/null 2>&1"));
    const std::string as_is = pixels_of(d + "/grey.png", d), srgb = pixels_of(d + "/srgb.tif", d);
    ASSERT_GT(tvtest::max_diff(as_is, srgb), 40);
    const std::string path = src + "/grey.png";
    plat::copy_file(d + "/grey.png", path);
    write_list({path});
    for (int option : {1, 2}) {
        j.set("Save", "Icc_option", std::to_string(option));
        for (const char* ext : {"png", "tif"}) {
            SCOPED_TRACE(std::string(ext) + ", option " + std::to_string(option));
            std::filesystem::remove_all(out);
            plat::force_directories(out);
            j.set("Main", "Dest_ext", ext);
            const tvtest::ParsedLog log = run();
            const std::string result = out + "/grey." + ext;
            ASSERT_TRUE(plat::file_exists(result)) << log.raw;
            EXPECT_LE(tvtest::max_diff(pixels_of(result, d), option == 1 ? srgb : as_is), 2);
            EXPECT_EQ(profile_of(result, d), option == 1 ? std::string() : bytes_of(linear));
        }
    }
}

// An animated WebP whose profile sits in its ICCP chunk ahead of the frames:
// every frame is converted with it, or keeps it, as the option says.
TEST_F(ProfileRun, AnimatedWebpFramesFollowTheOption)
{
    const std::string d = s_.path("animation");
    plat::force_directories(d);
    ASSERT_TRUE(sh("cd " + q(d) + " && convert -size 8x8 gradient:'rgb(40,60,200)-rgb(200,180,30)' f1.png && "
                   "convert f1.png -flip f2.png && img2webp -lossless f1.png f2.png -o plain.webp >/dev/null 2>&1 && "
                   "webpmux -set icc " + q(kAdobe) + " plain.webp -o " + q(src + "/anim.webp") +
                   " >/dev/null 2>&1"));
    std::string as_is[2], srgb[2];
    for (int i = 0; i < 2; ++i) {
        const std::string f = d + "/f" + std::to_string(i + 1);
        ASSERT_TRUE(sh("convert " + q(f + ".png") + " -profile " + q(kAdobe) + " " + q(f + ".tif") + " && tificc " +
                       q(f + ".tif") + " " + q(f + "_srgb.tif") + " >/dev/null 2>&1"));
        as_is[i] = pixels_of(f + ".png", d);
        srgb[i] = pixels_of(f + "_srgb.tif", d);
        ASSERT_GT(tvtest::max_diff(as_is[i], srgb[i]), 12);
    }
    write_list({src + "/anim.webp"});
    j.set("Main", "Dest_ext", "png");
    for (int option : {1, 2}) {
        SCOPED_TRACE("option " + std::to_string(option));
        std::filesystem::remove_all(out);
        plat::force_directories(out);
        j.set("Save", "Icc_option", std::to_string(option));
        const tvtest::ParsedLog log = run();
        for (int i = 0; i < 2; ++i) {
            const std::string result = out + "/anim_page_0" + std::to_string(i + 1) + ".png";
            ASSERT_TRUE(plat::file_exists(result)) << log.raw;
            EXPECT_LE(tvtest::max_diff(pixels_of(result, d), option == 1 ? srgb[i] : as_is[i]), 2) << "frame " << i;
            EXPECT_EQ(profile_of(result, d), option == 1 ? std::string() : bytes_of(kAdobe)) << "frame " << i;
        }
    }
}

} // namespace
