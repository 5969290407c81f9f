// JPEG 2000 and HD Photo sources made by their reference encoders, converted by
// Dravik8 through the image library (to BMP: JPEG 2000 to PNG, TIFF or JPEG is
// an outside program's job): each result must hold what the reference decoder
// makes of the source, and a damaged source fails alone.
#include "run_util.h"

#include "imaging/codecs/hdphoto.h"
#include "imaging/container/ixlibrary.h"

namespace {

using tvtest::Job;
using tvtest::sh;

// Returns the first image of a file as ImageMagick decodes it, three bytes a pixel with alpha
// dropped, so a 57 x 41 picture gives 7011 bytes; empty when the conversion fails. Each call
// writes the same scratch file, so the bytes are read back before returning.
std::string rgb_of(const std::string& path, const std::string& scratch)
{
    const std::string raw = scratch + "/pixels.rgb";
    if (!sh("/usr/bin/convert " + plat::shell_quote(path + "[0]") + " -alpha off -depth 8 " +
            plat::shell_quote("rgb:" + raw)))
        return {};
    return plat::read_file_bytes(raw).value_or("");
}

TEST(ConvertNewCodecs, ReferenceEncodedSourcesBecomeWhatTheReferenceDecodersMakeOfThem)
{
    LibraryInitialize();
    tvtest::Scratch s;
    const std::string src = s.path("src"), out = s.path("out"), ref = s.path("ref"), list = s.path("list.txt");
    plat::force_directories(src);
    plat::force_directories(ref);
    const std::string pnm = s.path("seed.ppm");
    ASSERT_TRUE(sh("/usr/bin/convert -seed 11 -size 57x41 plasma:fractal -depth 8 " + plat::shell_quote(pnm)));
    // `encode` ends where the path of the source to make is appended; `decode` ends where that
    // source is appended, and its {ref} gives way to the path of the decoded reference.
    struct Source {
        std::string name, encode, decode;
    };
    std::vector<Source> sources = {
        {"a.jp2", "opj_compress -i " + plat::shell_quote(pnm) + " -o ", "opj_decompress -o {ref} -i "},
        {"b.j2k", "opj_compress -n 4 -r 10 -i " + plat::shell_quote(pnm) + " -o ", "opj_decompress -o {ref} -i "},
    };
    // Without the HD Photo codec the list stays at two sources, so later positions are counted
    // from sources.size().
    if (IXHDPCodecAvailable())
        sources.push_back({"c.jxr", "JxrEncApp -c 9 -q 0.8 -i " + plat::shell_quote(pnm) + " -o ",
                           "JxrDecApp -o {ref} -i "});
    std::string listing;
    for (const auto& f : sources) {
        ASSERT_TRUE(sh(f.encode + plat::shell_quote(src + "/" + f.name) + " >/dev/null 2>&1")) << f.encode;
        listing += src + "/" + f.name + "\r\n";
    }
    // A cut JPEG 2000 file between the good ones.
    const std::string whole = plat::read_file_bytes(src + "/a.jp2").value_or("");
    ASSERT_TRUE(plat::write_file_bytes(src + "/cut.jp2", whole.substr(0, whole.size() / 2)));
    listing += src + "/cut.jp2\r\n";
    tvtest::write_utf16(list, listing);
    Job j;
    j.set("Main", "Temp_folder", s.path("temp"))
        .set("Main", "Cpu_priority", "3")
        .set("Main", "Use_file_list", list)
        .set("Main", "Dest_ext", "BMP")
        .set("Main", "Dest_path", out);
    j.write(s.path("job.cfg"));
    // Exit code 0 is expected even though one listed file fails: that failure shows only in the
    // log.
    ASSERT_EQ(tvtest::run_program({tvtest::engine(), "1", s.path("job.cfg"), s.path("job.act"), s.path("run.log")}),
              0);
    const auto log = tvtest::parse_log(s.path("run.log"));
    for (size_t i = 0; i < sources.size(); ++i) {
        const auto& f = sources[i];
        SCOPED_TRACE(f.name);
        // Log keys follow the position in the list, counted from 1: a.jp2 is "1*1*1".
        const std::string key = std::to_string(i + 1) + "*" + std::to_string(i + 1) + "*1";
        ASSERT_TRUE(log.files.count(key)) << log.raw;
        EXPECT_EQ(log.files.at(key).end, "_done") << log.files.at(key).body;
        // The .tif ending makes the reference decoders write TIFF.
        const std::string r = ref + "/" + f.name + ".tif";
        std::string decode = f.decode;
        decode.replace(decode.find("{ref}"), 5, plat::shell_quote(r));
        ASSERT_TRUE(sh(decode + plat::shell_quote(src + "/" + f.name) + " >/dev/null 2>&1")) << decode;
        const std::string want = rgb_of(r, s.dir());
        // Two failed conversions would both give empty strings and compare equal.
        ASSERT_FALSE(want.empty());
        // The match is exact even for lossy sources, since both sides decode the same file. The
        // result's name is rebuilt from the first letter alone, so each source needs a distinct
        // one-letter stem.
        EXPECT_TRUE(rgb_of(out + "/" + f.name.substr(0, 1) + ".bmp", s.dir()) == want);
    }
    // The cut file is listed last: "4*4*1" with HD Photo, "3*3*1" without.
    const std::string cutKey = std::to_string(sources.size() + 1) + "*" + std::to_string(sources.size() + 1) + "*1";
    ASSERT_TRUE(log.files.count(cutKey)) << log.raw;
    EXPECT_EQ(log.files.at(cutKey).end, "_fail");
    EXPECT_FALSE(plat::file_exists(out + "/cut.bmp"));
    EXPECT_TRUE(plat::list_folder(s.path("temp")).empty())
        << "temporary files left: " << ::testing::PrintToString(plat::list_folder(s.path("temp")));
}

} // namespace
