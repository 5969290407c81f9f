// Whole runs of Dravik8 on hostile input: file names that hold line breaks or
// imitate the log's own lines, damaged PNGs, and files that fail at each step;
// what the run log, the written files and the temporary folder show.
#include "damaged_inputs.h"
#include "run_util.h"

#include "engine/formats/library_io.h"
#include "imaging/container/ixlibrary.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/io/imageio.h"

#include <zlib.h>

#include <filesystem>
#include <set>

namespace {

using tvtest::sh;

class Hostile : public tvtest::RunFixture {
protected:
    std::string temp = s.path("temp");

    void SetUp() override
    {
        RunFixture::SetUp();
        j.set("Main", "Dest_ext", "PNG").set("Save", "Copy_alpha", "1");
    }

    /// A small real image made by ImageMagick under a plain name, then given
    /// its name (which the shell need not handle).
    void make(const std::string& name, const std::string& args = "-size 12x8 gradient:red-blue")
    {
        const std::string plain = s.path("made.png");
        ASSERT_TRUE(sh("/usr/bin/convert " + args + " " + plat::shell_quote(plain)));
        std::filesystem::rename(plain, src + "/" + name);
    }

    std::vector<std::string> temp_left() const
    {
        return plat::directory_exists(temp) ? plat::list_folder(temp) : std::vector<std::string>{};
    }
};

/// Red, green, blue and alpha of every pixel as the image library reads the file.
std::string rgba_of(const std::string& path)
{
    LibraryInitialize();
    TIXBitmap b;
    auto io = TImageIO::CreateFromBitmap(&b);
    io->LoadFromFileAuto(path);
    std::string out;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) {
            const TRGB c = b.GetPixels(x, y);
            out += {static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b),
                    static_cast<char>(b.HasAlphaChannel() ? b.GetAlpha(x, y) : 255)};
        }
    return out;
}

TEST_F(Hostile, NamesWithLineBreaksConvertUnderTheirNamesAndForgeNoLogLine)
{
    // Names that a log reader would take for lines of their own: a status
    // line of another file, the file's end, the run's end.
    const std::vector<std::string> names = {
        "lf\nname.png",
        "cr\rname.png",
        "crlf\r\nname.png",
        "end\r\n*_total_done",
        "plain*_total_done",
        "fake\r\n*2*2*1              _fail\r\n.png",
        "marker\r\n*converted*\r\n.png",
    };
    for (const auto& n : names)
        make(n);
    write_list({src});

    const auto log = run();
    const size_t n = names.size();
    // Every file converted under its real name.
    for (const auto& name : names) {
        const std::string base = name.ends_with(".png") ? name.substr(0, name.size() - 4) : name;
        EXPECT_TRUE(plat::file_exists(out + "/" + base + ".png")) << tvtest::steps_of(log.raw);
    }
    // One report per file under the keys the run gave, each ended once; the
    // files of the one listed folder all report to its line.
    std::set<std::string> keys;
    for (size_t i = 1; i <= n; ++i)
        keys.insert(std::to_string(i) + "*1*" + std::to_string(n));
    EXPECT_EQ(std::set<std::string>(log.keys.begin(), log.keys.end()), keys) << log.raw;
    size_t headers = 0, ends = 0, total_done = 0;
    for (const std::string& line : log.lines) {
        if (line.find("# File (") != std::string::npos)
            ++headers;
        if (line == "*_total_done") {
            ++total_done;
            continue;
        }
        if (line.empty() || line[0] != '*') {
            // The run's own plain lines: the start and the summary.
            EXPECT_TRUE(line.empty() || line == "Starting..." || line == "The conversion has been completed." ||
                        line.ends_with("files were successfully processed.") ||
                        line.starts_with("Total processing time:"))
                << "[" << line << "]";
            continue;
        }
        // A keyed line: its key is one of the run's, and only an end line of
        // its own ends with a status. (A part of a report holding only the
        // marker leaves an empty body.)
        ASSERT_GE(line.size(), 21u) << line;
        EXPECT_TRUE(keys.count(plat::trim(line.substr(1, 20)))) << "[" << line << "]";
        const std::string body = line.substr(21);
        if (body == "_done" || body == "_fail") {
            ++ends;
            EXPECT_EQ(body, "_done") << line;
        } else {
            EXPECT_FALSE(body.ends_with("_done") || body.ends_with("_fail") || body.ends_with("_total_done"))
                << "[" << line << "]";
        }
    }
    EXPECT_EQ(headers, n) << log.raw;
    EXPECT_EQ(ends, n) << log.raw;
    EXPECT_EQ(total_done, 1u) << log.raw;
    EXPECT_EQ(log.lines.back(), "*_total_done");
    // The names as the log shows them.
    EXPECT_NE(log.raw.find("): " + src + "/lf?name.png#"), std::string::npos) << log.raw;
    EXPECT_NE(log.raw.find(out + "/fake??*2*2*1              _fail??.png...Done#"), std::string::npos) << log.raw;
}

TEST_F(Hostile, WatchLinesShowLineBreaksInNamesAsQuestionMarks)
{
    make("w\nx.png");
    make("skip\r\n*_total_done.gif");
    write_list({src});
    tvtest::write_utf16(log, "watch\r\n*.png\r\n\r\n\r\n1\r\n");
    const auto parsed = run("4");
    ASSERT_EQ(parsed.lines.size(), 3u) << parsed.raw;
    for (const std::string& line : parsed.lines)
        EXPECT_TRUE(std::regex_match(line, std::regex("[^ ]+ [^ ]+ (Process file|File): " + src +
                                                      "/(w\\?x\\.png\\.\\.\\.(Done)?|skip\\?\\?\\*_total_done\\.gif "
                                                      "was skipped \\(masks: \\*\\.png\\))")))
            << "[" << line << "]";
}

TEST_F(Hostile, DamagedPngsFailWithALineAndACutJpegStillConverts)
{
    // Cut at every 16th byte and with single flipped bytes: each file either
    // converts to the intact file's pixels or fails with its error line.
    const std::string intact = s.path("intact.png");
    ASSERT_TRUE(sh("/usr/bin/convert -seed 7 -size 19x13 plasma: \\( -size 19x13 gradient:white-black \\) "
                   "-compose CopyOpacity -composite -depth 8 " + plat::shell_quote(intact)));
    const std::string good = plat::read_file_bytes(intact).value();
    std::vector<std::string> files = {src + "/intact.png"};
    ASSERT_TRUE(plat::write_file_bytes(files[0], good));
    for (size_t cut = 16; cut < good.size(); cut += 16) {
        files.push_back(src + "/cut" + std::to_string(cut) + ".png");
        ASSERT_TRUE(plat::write_file_bytes(files.back(), good.substr(0, cut)));
    }
    for (size_t at = 5; at < good.size(); at += 16) {
        std::string b = good;
        b[at] = static_cast<char>(b[at] ^ 0x20);
        files.push_back(src + "/flip" + std::to_string(at) + ".png");
        ASSERT_TRUE(plat::write_file_bytes(files.back(), b));
    }
    // A JPEG cut short still converts, as libjpeg and ImageMagick allow.
    const std::string jpeg = s.path("whole.jpg");
    ASSERT_TRUE(sh("/usr/bin/convert -seed 3 -size 64x48 plasma: -quality 90 " + plat::shell_quote(jpeg)));
    const std::string jbytes = plat::read_file_bytes(jpeg).value();
    const std::string cut_jpeg = src + "/cut.jpg";
    ASSERT_TRUE(plat::write_file_bytes(cut_jpeg, jbytes.substr(0, jbytes.size() * 2 / 3)));
    files.push_back(cut_jpeg);
    write_list(files);

    const auto log = run();
    ASSERT_EQ(log.keys.size(), files.size()) << log.raw;
    const std::string want = rgba_of(out + "/intact.png");
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(want, rgba_of(intact));
    int done = 0, failed = 0;
    for (size_t i = 0; i + 1 < files.size(); ++i) {
        const std::string key = std::to_string(i + 1) + "*" + std::to_string(i + 1) + "*1";
        const auto& f = log.files.at(key);
        const std::string name = plat::extract_file_name(files[i]);
        const std::string result = out + "/" + name;
        if (f.end == "_done") {
            ++done;
            EXPECT_EQ(rgba_of(result), want) << name;
        } else {
            ++failed;
            // The failure line says why.
            EXPECT_TRUE(std::regex_search(f.body, std::regex("   Reading file\\.\\.\\.Fail \\([^#]+\\)#")))
                << name << ": " << f.body;
            EXPECT_FALSE(plat::file_exists(result)) << name;
        }
    }
    EXPECT_GT(done, 1);
    EXPECT_GT(failed, 1);
    const auto& j_report = log.files.at(log.keys.back());
    EXPECT_EQ(j_report.end, "_done") << j_report.body;
    EXPECT_TRUE(temp_left().empty()) << ::testing::PrintToString(temp_left());
}

TEST_F(Hostile, EachDamagedInputFailsWithItsReason)
{
    // Beside an intact PNG and TIFF, each kind of damage a user meets; every
    // failure line names its cause, and the summary counts them.
    make("good.png", "-size 40x30 gradient:red-blue");
    ASSERT_TRUE(sh("/usr/bin/convert -size 20x20 xc:green -compress none " + plat::shell_quote(src + "/good.tif")));
    const auto cases = tvtest::damaged_inputs(s.path("made"));
    std::vector<std::string> files = {src + "/good.png", src + "/good.tif"};
    for (const auto& c : cases) {
        files.push_back(src + "/" + c.name);
        ASSERT_TRUE(plat::write_file_bytes(files.back(), c.bytes));
    }
    write_list(files);
    const auto log = run();
    ASSERT_EQ(log.keys.size(), files.size()) << log.raw;
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string key = std::to_string(i + 1) + "*" + std::to_string(i + 1) + "*1";
        const auto& f = log.files.at(key);
        if (i < 2) {
            EXPECT_EQ(f.end, "_done") << f.body;
            continue;
        }
        const auto& c = cases[i - 2];
        EXPECT_EQ(f.end, "_fail") << c.name << ": " << f.body;
        EXPECT_NE(f.body.find(c.line), std::string::npos) << c.name << ": " << f.body;
        EXPECT_EQ(plat::read_file_bytes(files[i]).value(), c.bytes) << c.name << " was changed";
    }
    EXPECT_NE(log.raw.find("2 of 7 files were successfully processed."), std::string::npos) << log.raw;
    EXPECT_TRUE(temp_left().empty()) << ::testing::PrintToString(temp_left());

    // With an editing chain the text named .jpg fails at the chain, which
    // says why just the same.
    write_list({src + "/text.jpg"});
    tvtest::write_utf16(act, "rotate(90)\r\n");
    plat::delete_file(this->log);
    const auto edited = run("1", true);
    ASSERT_EQ(edited.keys.size(), 1u) << edited.raw;
    EXPECT_EQ(edited.files.begin()->second.end, "_fail");
    EXPECT_NE(edited.raw.find("(not a JPG file)#"), std::string::npos) << edited.raw;
}

TEST_F(Hostile, NothingStaysInTheTemporaryFolderWhateverTheResult)
{
    make("a.png");
    const std::string damaged = src + "/damaged.png";
    const std::string whole = plat::read_file_bytes(src + "/a.png").value();
    ASSERT_TRUE(plat::write_file_bytes(damaged, whole.substr(0, whole.size() - 20)));
    const struct {
        const char* what;
        std::string file, dest_ext;
        bool chain;
        const char* end;
    } cases[] = {
        {"a read failure", damaged, "PNG", false, "_fail"},
        {"a failed editing chain", src + "/a.png", "PNG", true, "_fail"},
        {"a failed write", src + "/a.png", "XYZ", false, "_fail"},
        {"a success", src + "/a.png", "PNG", false, "_done"},
    };
    for (const auto& c : cases) {
        write_list({c.file});
        j.set("Main", "Dest_ext", c.dest_ext);
        if (c.chain)
            tvtest::write_utf16(act, "rotate(90)\r\n");
        plat::delete_file(log);
        const auto parsed = run("1", c.chain);
        ASSERT_EQ(parsed.keys.size(), 1u) << c.what << "\n" << parsed.raw;
        EXPECT_EQ(parsed.files.begin()->second.end, c.end) << c.what << "\n" << parsed.raw;
        EXPECT_TRUE(temp_left().empty()) << c.what << ": " << ::testing::PrintToString(temp_left());
    }
}

TEST_F(Hostile, APartlyTransparentPaletteKeepsItsAlpha)
{
    // A 16-colour palette whose transparency chunk holds partial values,
    // written back as PNG: every pixel keeps its alpha.
    const std::string made = s.path("palette.png");
    ASSERT_TRUE(sh("/usr/bin/convert -seed 7 -size 23x17 plasma: -colors 16 PNG8:" + plat::shell_quote(made)));
    std::string png = plat::read_file_bytes(made).value();
    std::string trns;
    for (int i = 0; i < 16; ++i)
        trns += static_cast<char>(i * 17);
    std::string chunk = std::string("\0\0\0\x10", 4) + "tRNS" + trns;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(chunk.data() + 4), 20);
    chunk += {static_cast<char>(crc >> 24), static_cast<char>(crc >> 16), static_cast<char>(crc >> 8),
              static_cast<char>(crc)};
    png.insert(png.find("IDAT") - 4, chunk);
    const std::string source = src + "/palette.png";
    ASSERT_TRUE(plat::write_file_bytes(source, png));
    write_list({source});

    const auto log = run();
    ASSERT_EQ(log.files.at("1*1*1").end, "_done") << log.raw;
    const std::string result = out + "/palette.png";
    const auto alpha_of = [&](const std::string& file) {
        const std::string raw = s.path("alpha.gray");
        EXPECT_TRUE(sh("/usr/bin/convert " + plat::shell_quote(file) + " -alpha extract -depth 8 gray:" +
                       plat::shell_quote(raw)));
        return plat::read_file_bytes(raw).value_or("");
    };
    const std::string want = alpha_of(source);
    ASSERT_EQ(want.size(), 23u * 17u);
    EXPECT_EQ(alpha_of(result), want);
}

} // namespace
