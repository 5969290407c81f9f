// Archives and containers made with 7-Zip around pictures from ImageMagick:
// the pages come out in the archive's listing order with the inner pictures'
// pixels. Camera files inside reach the library's own camera reader.
#include "../raw/raw_test_util.h"
#include "engine/formats/qelread.h"
#include "engine/formats/read_archives.h"
#include "engine/formats/read_camera.h"
#include "formats_test_util.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/io/imageio.h"
#include "reader_peers.h"

#include <algorithm>

namespace
{

using tv::TQelRead;
using tvtest::rgba_of;
using tvtest::sh;
using tvtest::sq;

// Builds pictures with ImageMagick, packs them with 7-Zip, puts the archive through the reading
// step and compares the pages that come out with the packed files. The fixture's helpers form a
// chain: folder makes the files, pack returns the archive's path, and read returns the output
// file, or an empty string on failure, after checking that the temporary folder holds nothing but
// outputs. Reader and helpers share one set of scratch settings, so a setting has to be changed
// before the read it is meant for. The CameraOptions tests stand apart and call the option builder
// and the level stretch directly.
struct ArchiveReaders : ::testing::Test {
    tvtest::FormatsScratch scratch;
    TQelRead reader;
    std::vector<std::string> outputs;
    void SetUp() override
    {
        if (!tvtest::have_peers() || !tvtest::have_program("/usr/bin/7z"))
            GTEST_SKIP() << "ImageMagick, ExifTool or 7-Zip missing";
        // The reader holds a pointer, not a copy, so a test may change scratch.settings between
        // two reads and the next one works with the new values.
        reader.pSettings = &scratch.settings;
    }
    /// A folder of the scratch area holding the named files made by `convert`.
    std::string folder(const std::string& name, const std::vector<std::pair<std::string, std::string>>& files)
    {
        const std::string dir = scratch.path(name);
        plat::force_directories(dir);
        for (const auto& [file, spec] : files) {
            // A file name may carry folders of its own, as data/layer000.png does, and convert
            // does not create them.
            plat::force_directories(plat::extract_file_dir(dir + "/" + file));
            // A spec ending in "png:" names the format of a file without extension.
            const std::string sep = spec.back() == ':' ? "" : " ";
            // With "xc:olive png:" no space is added, so the prefix and the quoted path form one
            // shell word that forces PNG output. EXPECT is used because ASSERT cannot return from
            // a function with a result.
            EXPECT_TRUE(sh("/usr/bin/convert " + spec + sep + sq(dir + "/" + file))) << file;
        }
        return dir;
    }
    /// 7-Zip packs the folder's entries, in the order given, into the archive.
    std::string pack(const std::string& dir, const std::string& archive, const std::string& entries,
                     const std::string& type = "zip")
    {
        const std::string path = scratch.path(archive);
        // The shell enters the folder first so that members are stored under relative names such
        // as project/images/p1. The entries stay unquoted on purpose: the shell splits them into
        // several names, so a name with a space would not work here.
        EXPECT_TRUE(sh("cd " + sq(dir) + " && /usr/bin/7z a -t" + type + " " + sq(path) + " " + entries +
                       " >/dev/null"));
        return path;
    }
    /// Reads through the reading step; "" on failure.
    std::string read(const std::string& source)
    {
        reader.s_file = source;
        reader.o_file = tv::temp_path() + ".tif";
        // Earlier outputs stay in the list, otherwise the second read of a test would report the
        // first one's output as left behind.
        outputs.push_back(reader.o_file);
        const int result = reader.Read();
        for (const std::string& f : scratch.temp_entries())
            EXPECT_NE(std::find(outputs.begin(), outputs.end(), scratch.temp() + f), outputs.end())
                << "left behind: " << f;
        return result == TQelRead::kOk ? reader.o_file : std::string();
    }
    /// Whether the reading step alone makes a page of the file.
    bool readable(const std::string& file)
    {
        // A reader of its own leaves the fixture's s_file and o_file alone.
        TQelRead alone;
        alone.pSettings = &scratch.settings;
        alone.s_file = file;
        alone.o_file = tv::temp_path() + ".tif";
        const bool ok = alone.Read() == TQelRead::kOk;
        // This name is not in outputs, so the file must go before the next read looks through the
        // temporary folder.
        plat::delete_file(alone.o_file);
        return ok;
    }
};

TEST_F(ArchiveReaders, ArchiveMembersBecomePagesInListingOrder)
{
    // Three sizes in b.tif make three pages, and the differing sizes show at once if pages are
    // swapped.
    const std::string dir = folder("z", {{"a.jpg", "-seed 1 -size 30x20 plasma:red-blue -quality 95"},
                                         {"b.tif", "-size 11x7 xc:red -size 12x8 xc:lime -size 13x9 xc:blue"},
                                         {"d.pgm", "-size 9x5 gradient:black-white"}});
    // When cwebp is missing or fails, convert writes a plain orange WebP instead. Either picture
    // will do, because the page is compared with c.webp itself.
    ASSERT_TRUE(sh("/usr/bin/cwebp -quiet -lossless " + sq(scratch.path("z/b.tif")) + " -o " +
                   sq(dir + "/c.webp") +
                   " 2>/dev/null || /usr/bin/convert -size 10x6 xc:orange -define webp:lossless=true " +
                   sq(dir + "/c.webp")));
    // The WebP member goes through a nested read: a page when this build's
    // chain reads WebP.
    const bool webp = readable(dir + "/c.webp");
    for (const char* type : {"zip", "7z"}) {
        SCOPED_TRACE(type);
        // The members are named in reverse, yet the checks below expect a.jpg first and d.pgm
        // last: page order follows the archive's listing, not the command line.
        const std::string out = read(pack(dir, std::string("a.") + type, "d.pgm c.webp b.tif a.jpg", type));
        ASSERT_FALSE(out.empty());
        // One page from a.jpg, three from b.tif and one from d.pgm make 5; c.webp adds a sixth
        // only if it could be read on its own.
        ASSERT_EQ(tvtest::page_count(out), 5 + (webp ? 1 : 0));
        // Two JPEG decoders may round differently, so up to two levels of difference are accepted.
        EXPECT_LE(tvtest::max_difference(rgba_of(out, 0), rgba_of(dir + "/a.jpg")), 2);
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(rgba_of(out, 1 + i) == rgba_of(dir + "/b.tif", i)) << "page " << i << " of b.tif";
        // The pages of a.jpg and b.tif fill 0 to 3, so d.pgm is page 4, or page 5 when the WebP
        // page comes before it.
        const int next = 4 + (webp ? 1 : 0);
        if (webp)
            EXPECT_TRUE(rgba_of(out, 4) == rgba_of(dir + "/c.webp")) << "pixels differ";
        // ImageMagick's PGM is 16-bit: the page holds its nearest 8-bit levels,
        // where ImageMagick's own reduction rounds down.
        EXPECT_LE(tvtest::max_difference(rgba_of(out, next), rgba_of(dir + "/d.pgm")), 1);
    }
    if (!webp)
        std::printf("  note: this build's chain reads no WebP page yet\n");
}

TEST_F(ArchiveReaders, ComicArchiveReadsItsTextMemberThroughTheChain)
{
    const std::string dir = folder("cbz", {{"p1.png", "-size 12x9 xc:navy"}});
    tvtest::write_bytes(dir + "/readme.txt", "Read me first.\n");
    // Whether a text file gives a page is found out beforehand, so the test holds in both cases
    // and only the expected count changes.
    const bool text = readable(dir + "/readme.txt");
    const std::string out = read(pack(dir, "a.cbz", "p1.png readme.txt"));
    ASSERT_FALSE(out.empty());
    ASSERT_EQ(tvtest::page_count(out), 1 + (text ? 1 : 0));
    EXPECT_TRUE(rgba_of(out, 0) == rgba_of(dir + "/p1.png")) << "pixels differ";
    if (!text)
        std::printf("  note: this build's chain makes no page of a text file\n");
}

TEST_F(ArchiveReaders, ArchivesInArchivesStopAtTheDepthLimit)
{
    const std::string dir = folder("nest", {{"in.png", "-size 6x4 xc:teal"}});
    std::string inner = "in.png";
    std::string shallow;
    // Each round packs the previous result: n1.zip holds in.png, n2.zip holds n1.zip, and so on up
    // to n20.zip. The third is kept as the case that must still open.
    for (int level = 1; level <= 20; ++level) {
        const std::string name = "n" + std::to_string(level) + ".zip";
        ASSERT_TRUE(sh("cd " + sq(dir) + " && /usr/bin/7z a -tzip " + name + " " + inner + " >/dev/null"));
        inner = name;
        if (level == 3)
            shallow = dir + "/" + name;
    }
    const std::string out = read(shallow);
    ASSERT_FALSE(out.empty());
    EXPECT_TRUE(rgba_of(out) == rgba_of(dir + "/in.png")) << "pixels differ";
    // After the loop inner names n20.zip. The test needs a depth limit of at least 3 and below 20,
    // or one of its two halves fails.
    EXPECT_TRUE(read(dir + "/" + inner).empty())
        << "20 levels lie beyond the limit of " << tv::kMaxArchiveDepth;
}

/// Writes a compound file of one stream (name, from a file of 4096 bytes or
/// more, so that it lies in ordinary sectors): header, allocation table,
/// directory, data.
const std::string kCompoundFile = R"(
import struct, sys
data = open(sys.argv[1], 'rb').read()
assert len(data) >= 4096
n = (len(data) + 511) // 512
FREE, END, FATSECT = 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFD
fat = [FATSECT, END] + [3 + i if i < n - 1 else END for i in range(n)]
fat += [FREE] * (128 - len(fat))
header = (b'\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1' + bytes(16) + struct.pack('<HHHHH', 0x3E, 3, 0xFFFE, 9, 6) + bytes(6)
          + struct.pack('<IIIIIIIIII', 0, 1, 1, 0, 4096, END, 0, END, 0, 0) + struct.pack('<I', FREE) * 108)
def entry(name, kind, child, start, size):
    u = name.encode('utf-16-le') + b'\0\0'
    return (u.ljust(64, b'\0') + struct.pack('<HBBIII', len(u), kind, 1, FREE, FREE, child) + bytes(36)
            + struct.pack('<III', start, size, 0))
directory = (entry('Root Entry', 5, 1, END, 0) + entry(sys.argv[3], 2, FREE, 2, len(data))).ljust(512, b'\0')
open(sys.argv[2], 'wb').write(header + struct.pack('<128I', *fat) + directory + data.ljust(n * 512, b'\0'))
)";

TEST_F(ArchiveReaders, ContainersGiveTheirPictureMember)
{
    // Both pictures are 8 x 8, so only the colour tells whether the merged image or the layer was
    // taken.
    const std::string ora =
        folder("ora", {{"mergedimage.png", "-size 8x8 xc:red"}, {"layer000.png", "-size 8x8 xc:blue"}});
    // Here the layer under data/ is expected and not the preview, which differs in both size and
    // colour.
    const std::string kra =
        folder("kra", {{"data/layer000.png", "-size 9x9 xc:green"}, {"preview.png", "-size 3x3 xc:red"}});
    const std::string imi = folder("imi", {{"anim.gif", "-size 5x5 xc:red xc:lime xc:blue"}});
    // The TIFF has two pages but the table below expects one, whereas all three frames of the GIF
    // above are expected.
    const std::string imd = folder("imd", {{"a.tif", "-size 7x3 xc:purple -size 2x2 xc:red"}});
    const std::string prj = folder("prj", {{"project/images/p1", "-size 6x5 xc:olive png:"},
                                           {"project/images/p2.png", "-size 4x4 xc:red"}});
    // The plasma is there for its size: the script refuses fewer than 4096 bytes. Its single
    // allocation table has 128 entries, two of them taken, so the picture may fill at most 126
    // sectors of 512 bytes, which is 64512 bytes.
    const std::string mic = folder("mic", {{"Image.png", "-seed 3 -size 80x80 plasma:red-blue -depth 8"}});
    ASSERT_TRUE(sh("/usr/bin/python3 -c " + sq(kCompoundFile) + " " + sq(mic + "/Image.png") + " " +
                   sq(scratch.path("a.mic")) + " Image"));

    struct Case {
        std::string archive, oracle;
        int pages;
    } cases[] = {
        {pack(ora, "a.ora", "layer000.png mergedimage.png"), ora + "/mergedimage.png", 1},
        {pack(kra, "a.kra", "preview.png data"), kra + "/data/layer000.png", 1},
        {pack(imi, "a.imi", "anim.gif"), imi + "/anim.gif", 3},
        {pack(imd, "a.imd", "a.tif"), imd + "/a.tif", 1},
        {scratch.path("a.mic"), mic + "/Image.png", 1},
        {pack(prj, "a.prj", "project"), prj + "/project/images/p1", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        const std::string out = read(c.archive);
        ASSERT_FALSE(out.empty());
        ASSERT_EQ(tvtest::page_count(out), c.pages);
        // For a.imd this compares only the first page of the oracle, the purple one.
        for (int i = 0; i < c.pages; ++i)
            EXPECT_EQ(tvtest::max_difference(rgba_of(out, i), rgba_of(c.oracle, i)), 0) << "page " << i;
    }
}

TEST_F(ArchiveReaders, CameraFileInsideReachesTheOwnCameraReader)
{
    const rawtest::Bytes crw = rawtest::powershot600_crw();
    const std::string dir = scratch.path("eip");
    plat::force_directories(dir);
    // The CRW bytes are stored under a .cr2 name, and the direct load below uses the same file, so
    // both ways start from the same name and content.
    tvtest::write_bytes(dir + "/shot.cr2", std::string(crw.begin(), crw.end()));
    tvtest::write_bytes(dir + "/notes.txt", "x");
    const std::string eip = pack(dir, "a.eip", "notes.txt shot.cr2");

    // The expected picture comes from the library loading the same file directly. The io object
    // works on this bitmap: loading fills it and saving writes it out as PNG for the comparison.
    TIXBitmap own;
    auto io = TImageIO::CreateFromBitmap(&own);
    io->LoadFromFileAuto(dir + "/shot.cr2");
    ASSERT_FALSE(own.IsEmpty());
    const std::string ownPng = scratch.path("own.png");
    io->SaveToFile(ownPng);

    scratch.settings.raw_jpeg = false;
    std::string out = read(eip);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(tvtest::identify_format(out, "%wx%h"),
              std::to_string(own.Width()) + "x" + std::to_string(own.Height()));
    EXPECT_TRUE(rgba_of(out) == rgba_of(ownPng)) << "pixels differ";

    // Asked for the preview: the camera file's embedded picture.
    scratch.settings.raw_jpeg = true;
    // The same archive is read again; only raw_jpeg has changed, so the 32 x 24 size shows that
    // the setting reaches a file inside an archive.
    out = read(eip);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(tvtest::identify_format(out, "%wx%h"), "32x24");
}

TEST(CameraOptions, DeveloperOptionsFollowTheJob)
{
    tv::TMainSettings s;
    s.SetDefault();
    s.raw_16bit = false;
    s.raw_half_size = true;
    s.raw_white_balance = 2;
    s.raw_brightness = 105;
    s.raw_interpolation = 1;
    // The whole string is compared, so order and spacing count too. Brightness 105 becomes 105 /
    // 100 = 1.05, and interpolation 1 becomes -q 2, so that setting is not passed on as it stands.
    EXPECT_EQ(tv::raw_developer_options(s), "-W -T -o 1 -h -a -b 1.05 -q 2");
    s.raw_16bit = true;
    s.raw_half_size = false;
    s.raw_white_balance = 3;
    s.raw_brightness = 100;
    s.raw_interpolation = 7;
    // Sixteen bits add -6, white balance 3 gives -w in place of -a, and interpolation 7 gives no
    // -q at all. Brightness keeps two decimals even at 1.00.
    EXPECT_EQ(tv::raw_developer_options(s), "-W -T -o 1 -6 -w -b 1.00");
}

TEST(CameraOptions, AutoLevelsStretchesAndLeavesOneGreyAlone)
{
    // No fixture is used here, so the test initialises the library itself before it creates
    // bitmaps.
    LibraryInitialize();
    tv::TQelRead r;
    for (int grey : {0, 100, 200, 255}) {
        TIXBitmap flat(20, 10, ix24RGB);
        // The level is put in all three bytes, so the channel order does not matter.
        flat.Fill(TColor(grey | grey << 8 | grey << 16));
        r.auto_levels(flat);
        // Byte 7 is the middle channel of pixel 2. With a single level the span between low and
        // high is zero, which leaves nothing to stretch by.
        EXPECT_EQ(flat.ScanLine(5)[7], grey) << "one grey level stays as it is";
    }
    // Levels 50 .. 150 (mean 100, so the high point is searched from 228
    // down): stretched to 0 .. 255 by 2.55.
    TIXBitmap ramp(101, 4, ix24RGB);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x <= 100; ++x)
            std::memset(ramp.ScanLine(y) + 3 * x, 50 + x, 3);
    r.auto_levels(ramp);
    EXPECT_EQ(ramp.ScanLine(0)[0], 0);
    EXPECT_EQ(ramp.ScanLine(0)[3 * 100], 255);
    // Pixel 25 holds level 75, and (75 - 50) x 2.55 is 63.75: rounding gives 64 where cutting off
    // would give 63.
    EXPECT_EQ(ramp.ScanLine(0)[3 * 25], 64); // round(25 x 2.55)
}

TEST_F(ArchiveReaders, CineFramesNeedTheDeveloper)
{
    // The developer has no counterpart here: no frame, no file, nothing left.
    tvtest::write_bytes(scratch.path("a.cine"), std::string(64, 'c'));
    EXPECT_EQ(read(scratch.path("a.cine")), "");
}

} // namespace
