// End-to-end raster conversions: generated files of every format the image
// library reads converted by Dravik8 into each format it writes, the pixels of
// every output checked against ImageMagick's decoding of its source, and the
// run log read line by line. A format whose codec is not in the image library
// yet is skipped, never passed.
#include "run_util.h"
#include "imaging/container/ixlibrary.h"

#include "engine/formats/library_io.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixquantizer.h"
#include "imaging/io/iocodecs.h"

#include <algorithm>
#include <array>
#include <map>
#include <cstdlib>

namespace {

using tvtest::Job;
using tvtest::sh;

struct Pixels {
    int width = 0, height = 0;
    std::string rgb;  // 8-bit red, green, blue, row by row
};

/// The image as ImageMagick decodes it (first page, alpha dropped).
Pixels decode(const std::string& path, const std::string& scratch)
{
    Pixels p;
    const std::string raw = scratch + "/decoded.rgb", dims = scratch + "/dims.txt";
    if (!sh("/usr/bin/identify -format '%w %h' " + plat::shell_quote(path + "[0]") + " > " + plat::shell_quote(dims) +
            " && /usr/bin/convert " + plat::shell_quote(path + "[0]") + " -alpha off -depth 8 " +
            plat::shell_quote("rgb:" + raw)))
        return p;
    const std::string d = plat::read_file_bytes(dims).value_or("");
    std::sscanf(d.c_str(), "%d %d", &p.width, &p.height);
    p.rgb = plat::read_file_bytes(raw).value_or("");
    return p;
}

struct Diff {
    int max = 0;
    double mean = 0;
};

Diff compare(const Pixels& a, const Pixels& b)
{
    Diff d;
    if (a.rgb.size() != b.rgb.size() || a.rgb.empty()) {
        d.max = 256;
        return d;
    }
    long long sum = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i) {
        const int v = std::abs(static_cast<unsigned char>(a.rgb[i]) - static_cast<unsigned char>(b.rgb[i]));
        d.max = std::max(d.max, v);
        sum += v;
    }
    d.mean = static_cast<double>(sum) / static_cast<double>(a.rgb.size());
    return d;
}

/// One run of Dravik8 that converts the files to PNG into the folder "out" of
/// the scratch folder; the run's log.
tvtest::ParsedLog convert_to_png(tvtest::Scratch& s, const std::vector<std::string>& files)
{
    std::string listing;
    for (const auto& f : files)
        listing += f + "\r\n";
    tvtest::write_utf16(s.path("list.txt"), listing);
    Job j;
    j.set("Main", "Temp_folder", s.path("temp"))
        .set("Main", "Cpu_priority", "3")
        .set("Main", "Use_file_list", s.path("list.txt"))
        .set("Main", "Dest_ext", "PNG")
        .set("Main", "Dest_path", s.path("out"));
    j.write(s.path("job.cfg"));
    EXPECT_EQ(tvtest::run_program({tvtest::engine(), "1", s.path("job.cfg"), s.path("run.log")}), 0);
    return tvtest::parse_log(s.path("run.log"));
}

struct Source {
    std::string name;     // file name in the source folder
    std::string make;     // ImageMagick arguments that make it, the path appended
    bool lossy;
    bool (*readable)(const TIXCodecs&);
};

/// The pixels as the image library's quantiser reduces them to Count colours.
Pixels quantised(const Pixels& p, int count)
{
    TIXBitmap b(p.width, p.height, ix24RGB);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const auto* c = reinterpret_cast<const unsigned char*>(&p.rgb[(size_t(y) * size_t(p.width) + size_t(x)) * 3]);
            b.SetPixels_ix24RGB(x, y, IXMakeRGB(c[0], c[1], c[2]));
        }
    std::array<TRGB, 256> map{};
    TIXQuantizer q(&b, map.data(), count);
    Pixels out = p;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const TRGB c = map[size_t(q.GetRGBIndex(b.GetPixels_ix24RGB(x, y)))];
            const size_t at = (size_t(y) * size_t(p.width) + size_t(x)) * 3;
            out.rgb[at] = char(c.r);
            out.rgb[at + 1] = char(c.g);
            out.rgb[at + 2] = char(c.b);
        }
    return out;
}

/// The same source decoded once for every target.
const Pixels& decoded_source(const std::string& path, const std::string& name, const std::string& scratch)
{
    static std::map<std::string, Pixels> cache;
    auto it = cache.find(name);
    if (it == cache.end())
        it = cache.emplace(name, decode(path, scratch)).first;
    return it->second;
}

const Source kSources[] = {
    {"photo.jpg", "-size 40x30 gradient:red-blue -quality 95", true,
     [](const TIXCodecs& c) { return c.JpegRead != nullptr; }},
    {"pattern.png", "-seed 3 -size 37x21 plasma:fractal -depth 8", false,
     [](const TIXCodecs& c) { return c.PNGRead != nullptr; }},
    {"flat.bmp", "-size 33x17 gradient:yellow-green -type TrueColor", false,
     [](const TIXCodecs& c) { return c.BMPRead != nullptr; }},
    {"scan.tif", "-seed 5 -size 30x22 plasma:fractal -depth 8 -compress none", false,
     [](const TIXCodecs& c) { return c.TIFFRead != nullptr; }},
    {"bands.gif", "-size 31x19 gradient:red-blue -swirl 90 +dither -colors 200", false,
     [](const TIXCodecs& c) { return c.GIFRead != nullptr; }},
    {"mark.ico", "-seed 7 -size 24x20 plasma:fractal -depth 8", false,
     [](const TIXCodecs& c) { return c.ICORead != nullptr; }},
    // ImageMagick writes bottom-up Targa rows the wrong way round; top-down ones are right.
    {"shot.tga", "-seed 8 -size 27x15 plasma:fractal -depth 8 -orient TopLeft", false,
     [](const TIXCodecs& c) { return c.TGARead != nullptr; }},
    {"paint.pcx", "-seed 9 -size 25x13 plasma:fractal -depth 8", false,
     [](const TIXCodecs& c) { return c.PCXRead != nullptr; }},
    {"plate.ppm", "-seed 10 -size 19x17 plasma:fractal -depth 8", false,
     [](const TIXCodecs& c) { return c.PXMRead != nullptr; }},
    {"art.psd", "-seed 11 -size 23x15 plasma:fractal -depth 8 -compress RLE", false,
     [](const TIXCodecs& c) { return c.PSDRead != nullptr; }},
    // Layers: the engine converts the merged image, which must be ImageMagick's composite.
    {"layers.psd",
     "-size 30x20 xc:#3366cc \\( -size 9x7 gradient:red-yellow -repage +3+2 \\) "
     "\\( -size 6x5 xc:blue -repage +17+11 \\) -depth 8 -type TrueColor",
     false, [](const TIXCodecs& c) { return c.PSDRead != nullptr; }},
};

/// How a target's pixels may differ from the source's.
enum class Kind {
    Exact,    ///< lossless
    Jpeg,     ///< no worse than ImageMagick's JPEG at the job's quality
    Palette,  ///< at most 256 colours: no worse than ImageMagick's reduction
    Gray,     ///< gray levels: within rounding of ImageMagick's gray
};

struct Target {
    std::string dest_ext;  // as the job names it
    std::string ext;       // of the written files
    Kind kind;
};

void PrintTo(const Target& t, std::ostream* os) { *os << t.dest_ext; }

class Convert : public ::testing::TestWithParam<Target> {
protected:
    tvtest::Scratch s;
};

TEST_P(Convert, EveryGeneratedSourceDecodesPixelCorrect)
{
    const Target& t = GetParam();
    LibraryInitialize();
    if (!tv::library_writes(";" + t.ext + ";"))
        GTEST_SKIP() << "no writer for " << t.ext << " in the image library yet";
    // The reading step hands every page on as a TIFF.
    if (!tv::library_writes(";tif;"))
        GTEST_SKIP() << "no TIFF writer in the image library yet";

    const std::string src = s.path("src"), out = s.path("out"), list = s.path("list.txt");
    plat::force_directories(src);
    std::vector<const Source*> used;
    std::string listing;
    for (const Source& f : kSources) {
        if (!f.readable(IXCodecs()))
            continue;
        const std::string path = src + "/" + f.name;
        ASSERT_TRUE(sh("/usr/bin/convert " + f.make + " " + plat::shell_quote(path)));
        used.push_back(&f);
        listing += path + "\r\n";
    }
    if (used.empty())
        GTEST_SKIP() << "no reader for the generated sources in the image library yet";
    tvtest::write_utf16(list, listing);
    std::vector<std::string> before;
    for (const Source* f : used)
        before.push_back(plat::read_file_bytes(src + "/" + f->name).value_or(""));

    Job j;
    j.set("Main", "Temp_folder", s.path("temp"))
        .set("Main", "Cpu_priority", "3")
        .set("Main", "Use_file_list", list)
        .set("Main", "Dest_ext", t.dest_ext)
        .set("Main", "Dest_path", out)
        // A multi-size icon is made by an outside program: one size by the library.
        .set("ICO", "create_multi_size", "0");
    j.write(s.path("job.cfg"));
    ASSERT_EQ(tvtest::run_program({tvtest::engine(), "1", s.path("job.cfg"), s.path("job.act"), s.path("run.log")}),
              0);
    const auto log = tvtest::parse_log(s.path("run.log"));

    const std::string shown = plat::upper_ascii(t.dest_ext);
    for (size_t i = 0; i < used.size(); ++i) {
        const std::string name = used[i]->name;
        const std::string source = src + "/" + name;
        const std::string dest = out + "/" + name.substr(0, name.rfind('.')) + "." + t.ext;
        const std::string key = std::to_string(i + 1) + "*" + std::to_string(i + 1) + "*1";
        SCOPED_TRACE(name + " -> " + t.ext);
        ASSERT_TRUE(log.files.count(key)) << log.raw;
        const auto& f = log.files.at(key);
        EXPECT_EQ(tvtest::steps_of(f.body), "# File (" + std::to_string(i + 1) + " of " + std::to_string(used.size()) +
                                                "): " + source + "#   Reading file...Done#   Converting to " + shown +
                                                "...Done#   Saving result to:#     " + dest + "...Done#")
            << f.body;
        EXPECT_EQ(f.end, "_done");
        EXPECT_TRUE(f.end_was_last);

        const Pixels& want = decoded_source(source, name, s.dir());
        const Pixels got = decode(dest, s.dir());
        ASSERT_GT(want.width, 0);
        EXPECT_EQ(got.width, want.width);
        EXPECT_EQ(got.height, want.height);
        const Diff d = compare(want, got);
        if (t.kind == Kind::Palette) {
            // The conversion adds nothing to what the quantiser itself makes
            // of the source's colours.
            const Diff q = compare(want, quantised(want, 256));
            EXPECT_LE(d.mean, q.mean + (used[i]->lossy ? 1.0 : 0.0)) << "the quantiser's mean error " << q.mean;
            EXPECT_LE(d.max, q.max + (used[i]->lossy ? 16 : 0)) << "the quantiser's largest error " << q.max;
        } else if (t.kind == Kind::Gray) {
            // Within rounding of ImageMagick's gray of the same source (its first
            // image: a Photoshop file also holds its layers).
            const std::string ref = s.path("ref.png");
            ASSERT_TRUE(sh("/usr/bin/convert " + plat::shell_quote(source + "[0]") + " -colorspace gray PNG24:" +
                           plat::shell_quote(ref)));
            const Diff r = compare(want, decode(ref, s.dir()));
            EXPECT_LE(d.mean, r.mean * 1.5 + 1.0) << "ImageMagick's mean error " << r.mean;
            EXPECT_LE(d.max, std::max(8, r.max * 2)) << "ImageMagick's largest error " << r.max;
        } else if (t.kind == Kind::Exact && !used[i]->lossy) {
            EXPECT_EQ(d.max, 0) << "lossless to lossless is exact";
        } else if (t.kind == Kind::Exact) {
            // The same JPEG decoded by two programs: IDCT rounding only.
            EXPECT_LE(d.max, 4);
            EXPECT_LE(d.mean, 0.5);
        } else {
            // Written at the job's default JPEG quality (80): no worse than
            // ImageMagick's own encoding of the source at that quality.
            const std::string ref = s.path("ref.jpg");
            ASSERT_TRUE(sh("/usr/bin/convert " + plat::shell_quote(source + "[0]") + " -quality 80 " + plat::shell_quote(ref)));
            const Diff r = compare(want, decode(ref, s.dir()));
            EXPECT_LE(d.mean, r.mean * 1.25 + 1.0) << "ImageMagick's mean error " << r.mean;
            EXPECT_LE(d.max, std::max(64, r.max * 2)) << "ImageMagick's largest error " << r.max;
        }
        EXPECT_EQ(plat::read_file_bytes(source).value_or(""), before[i]) << "the source is never changed";
    }
    const std::string count = std::to_string(used.size());
    EXPECT_NE(log.raw.find(count + " of " + count + " files were successfully processed."), std::string::npos)
        << log.raw;
    EXPECT_EQ(log.lines.back(), "*_total_done");
    EXPECT_TRUE(plat::list_folder(s.path("temp")).empty())
        << "temporary files left: " << ::testing::PrintToString(plat::list_folder(s.path("temp")));
}

TEST(ConvertBadFiles, EachFailsAloneAndLeavesNothingBehind)
{
    LibraryInitialize();
    if (!IXCodecs().JpegRead || !tv::library_writes(";png;"))
        GTEST_SKIP() << "no JPEG reader or PNG writer in the image library yet";
    tvtest::Scratch s;
    const std::string src = s.path("src"), blocked = src + "/blocked", list = s.path("list.txt");
    plat::force_directories(blocked);
    const auto make = [&](const std::string& path, const std::string& colour) {
        EXPECT_TRUE(sh("/usr/bin/convert -size 20x12 xc:" + colour + " " + plat::shell_quote(path)));
        return path;
    };
    const std::string a = make(src + "/a.jpg", "red");
    const std::string corrupt = src + "/corrupt.jpg";
    // A JPEG start followed by noise: no decoder gets a picture out of it.
    ASSERT_TRUE(plat::write_file_bytes(corrupt, std::string("\xFF\xD8\xFF\xE0", 4) + std::string(400, '\x5A')));
    const std::string missing = src + "/missing.jpg";
    const std::string unwritable = make(blocked + "/c.jpg", "blue");
    // A file where the result folder of c.jpg would go: nothing can be
    // written there, whoever runs the test.
    ASSERT_TRUE(plat::write_file_bytes(blocked + "/conv", "in the way"));
    const std::string d = make(src + "/d.jpg", "green");
    const std::vector<std::string> files = {a, corrupt, missing, unwritable, d};
    std::string listing;
    std::vector<std::string> before;
    for (const auto& f : files) {
        listing += f + "\r\n";
        before.push_back(plat::read_file_bytes(f).value_or("<missing>"));
    }
    tvtest::write_utf16(list, listing);
    Job j;
    j.set("Main", "Temp_folder", s.path("temp"))
        .set("Main", "Cpu_priority", "3")
        .set("Main", "Use_file_list", list)
        .set("Main", "Dest_ext", "PNG")
        .set("Places", "Count", "1")
        .set("Places", "Type1", "local")
        .set("Places", "Option1", "1")
        .set("Places", "Subfolder1", "conv");
    j.write(s.path("job.cfg"));
    ASSERT_EQ(tvtest::run_program({tvtest::engine(), "1", s.path("job.cfg"), s.path("run.log")}), 0);
    const auto log = tvtest::parse_log(s.path("run.log"));
    ASSERT_EQ(log.keys.size(), files.size()) << log.raw;
    const struct {
        const char* key;
        const char* end;
        std::string text;
    } want[] = {
        {"1*1*1", "_done", "   Saving result to:#     " + src + "/conv/a.png...Done#"},
        // Read by the image library itself, so the failure shows when it is converted.
        {"2*2*1", "_fail", " Error: Could not convert file ("},
        {"3*3*1", "_fail", "   Reading file... File was not found.#"},
        {"4*4*1", "_fail",
         "     " + blocked + "/conv/c.png...Fail (a file of the destination folder's name is in the way)#"},
        {"5*5*1", "_done", "   Saving result to:#     " + src + "/conv/d.png...Done#"},
    };
    for (const auto& w : want) {
        const auto& f = log.files.at(w.key);
        EXPECT_EQ(f.end, w.end) << w.key << " " << f.body;
        EXPECT_NE(f.body.find(w.text), std::string::npos) << w.key << " " << f.body;
    }
    for (size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(plat::read_file_bytes(files[i]).value_or("<missing>"), before[i]) << files[i];
    // Only the two good results, nothing half written beside them.
    EXPECT_EQ(plat::list_folder(src + "/conv"), (std::vector<std::string>{"a.png", "d.png"}));
    EXPECT_EQ(plat::read_file_bytes(blocked + "/conv").value_or(""), "in the way");
    EXPECT_NE(log.raw.find("2 of 5 files were successfully processed."), std::string::npos) << log.raw;
    EXPECT_EQ(log.lines.back(), "*_total_done");
    EXPECT_TRUE(plat::list_folder(s.path("temp")).empty())
        << "temporary files left: " << ::testing::PrintToString(plat::list_folder(s.path("temp")));
}

TEST(ConvertBadFiles, FuzzFindingsFailWithTheirLines)
{
    // Files the fuzzers found: a palette TIFF whose rows hold far fewer bytes than
    // its samples claim, and a JPEG whose EXIF resolution no integer holds (and
    // whose tables are missing). Between good files, each fails alone.
    LibraryInitialize();
    if (!IXCodecs().JpegRead || !IXCodecs().TIFFRead || !tv::library_writes(";png;"))
        GTEST_SKIP() << "no JPEG or TIFF reader or PNG writer in the image library yet";
    tvtest::Scratch s;
    const std::string src = s.path("src"), crashers = std::string(TERVALON_SOURCE_DIR) + "/tests/crashers/";
    plat::force_directories(src);
    ASSERT_TRUE(sh("/usr/bin/convert -size 20x12 xc:red " + plat::shell_quote(src + "/a.tif")));
    const std::vector<std::string> files = {src + "/a.tif", crashers + "fuzz_tiff_read/tiff-palette-row-overread.tif",
                                            crashers + "fuzz_jpeg_read/jpeg-exif-resolution-overflow.jpg"};
    const auto log = convert_to_png(s, files);
    ASSERT_EQ(log.keys.size(), files.size()) << log.raw;
    EXPECT_EQ(log.files.at("1*1*1").end, "_done") << log.raw;
    for (const char* key : {"2*2*1", "3*3*1"}) {
        EXPECT_EQ(log.files.at(key).end, "_fail") << key << " " << log.raw;
        EXPECT_NE(log.files.at(key).body.find(" Error: Could not "), std::string::npos) << key << " " << log.raw;
    }
    EXPECT_EQ(plat::list_folder(s.path("out")), (std::vector<std::string>{"a.png"}));
    EXPECT_NE(log.raw.find("1 of 3 files were successfully processed."), std::string::npos) << log.raw;
}

TEST(ConvertBadFiles, OneBadFileKeepsTheSharedMultiPageFile)
{
    // All pages into one TIFF: a bad file in the middle fails alone, and the
    // pages the files before it already put into the shared file stay there.
    LibraryInitialize();
    if (!IXCodecs().JpegRead || !IXCodecs().PNGRead || !IXCodecs().BMPRead || !tv::library_writes(";tif;"))
        GTEST_SKIP() << "no JPEG, PNG or BMP reader or TIFF writer in the image library yet";
    tvtest::Scratch s;
    const std::string src = s.path("src"), list = s.path("list.txt");
    plat::force_directories(src);
    const auto make = [&](const std::string& name, const std::string& colour) {
        EXPECT_TRUE(sh("/usr/bin/convert -size 20x12 xc:" + colour + " " + plat::shell_quote(src + "/" + name)));
        return src + "/" + name;
    };
    const std::string a = make("a.png", "red"), b = make("b.bmp", "lime");
    // Truecolour: ImageMagick would write one colour as a 1-bit palette.
    ASSERT_TRUE(sh("/usr/bin/convert " + plat::shell_quote(a) + " " + plat::shell_quote("PNG24:" + a)));
    // A JPEG start followed by noise: it passes the reading step unread and
    // fails only when its pages are written.
    const std::string corrupt = src + "/corrupt.jpg";
    ASSERT_TRUE(plat::write_file_bytes(corrupt, std::string("\xFF\xD8\xFF\xE0", 4) + std::string(400, '\x5A')));
    const std::string c = make("c.jpg", "blue");
    // The bad file in the middle, first, where it would have named the shared
    // file, and last in a job of groups of two, where it ends the last group.
    const struct {
        std::vector<std::string> files;
        const char* bad_key;
        const char* option;
        std::vector<std::string> pages;  // per output file, in name order
    } cases[] = {{{a, b, corrupt, c}, "3*3*1", "2", {"100 010 001 "}},
                 {{corrupt, a, b, c}, "1*1*1", "2", {"100 010 001 "}},
                 {{a, b, c, corrupt}, "4*4*1", "4", {"100 010 ", "001 "}}};
    for (const auto& cs : cases) {
        const std::string out = s.path(std::string("out") + cs.bad_key[0] + cs.option);
        std::string listing;
        for (const auto& f : cs.files)
            listing += f + "\r\n";
        tvtest::write_utf16(list, listing);
        Job j;
        j.set("Main", "Temp_folder", s.path("temp"))
            .set("Main", "Use_file_list", list)
            .set("Main", "Dest_ext", "TIF")
            .set("Main", "Dest_path", out)
            .set("Multipage", "Option", cs.option)
            .set("Multipage", "Group", "2");
        j.write(s.path("job.cfg"));
        ASSERT_EQ(tvtest::run_program({tvtest::engine(), "1", s.path("job.cfg"), s.path("run.log")}), 0);
        const auto log = tvtest::parse_log(s.path("run.log"));
        ASSERT_EQ(log.keys.size(), 4u) << log.raw;
        for (const auto& key : log.keys)
            EXPECT_EQ(log.files.at(key).end, key == cs.bad_key ? "_fail" : "_done") << key << " " << log.raw;
        EXPECT_NE(log.raw.find("3 of 4 files were successfully processed."), std::string::npos) << log.raw;
        auto made = plat::list_folder(out);
        std::sort(made.begin(), made.end());
        ASSERT_EQ(made.size(), cs.pages.size()) << log.raw;
        for (size_t i = 0; i < made.size(); ++i) {
            EXPECT_TRUE(made[i].ends_with(".tif")) << made[i];
            // Each page's colour as three bits (red, green, blue above half).
            const std::string pages = s.path("pages.txt");
            ASSERT_TRUE(sh("/usr/bin/identify -format '%[fx:p{2,2}.r>0.5?1:0]%[fx:p{2,2}.g>0.5?1:0]%[fx:p{2,2}.b>0.5?1:0] ' " +
                           plat::shell_quote(out + "/" + made[i]) + " > " + plat::shell_quote(pages)));
            EXPECT_EQ(plat::read_file_bytes(pages).value_or(""), cs.pages[i]) << made[i] << " " << log.raw;
        }
        EXPECT_TRUE(plat::list_folder(s.path("temp")).empty())
            << "temporary files left: " << ::testing::PrintToString(plat::list_folder(s.path("temp")));
    }
}

TEST(ConvertThumbnails, OnePerConvertedFileFittedIntoItsBox)
{
    LibraryInitialize();
    if (!IXCodecs().JpegRead || !tv::library_writes(";png;") || !tv::library_writes(";jpg;"))
        GTEST_SKIP() << "no JPEG reader, PNG or JPEG writer in the image library yet";
    tvtest::Scratch s;
    const std::string src = s.path("src"), out = s.path("out"), thumbs = s.path("thumbs"), list = s.path("list.txt");
    plat::force_directories(src);
    ASSERT_TRUE(sh("/usr/bin/convert -size 40x30 gradient:red-blue " + plat::shell_quote(src + "/a.jpg")));
    tvtest::write_utf16(list, src + "/a.jpg\r\n");
    Job j;
    j.set("Main", "Temp_folder", s.path("temp"))
        .set("Main", "Use_file_list", list)
        .set("Main", "Dest_ext", "PNG")
        .set("Main", "Dest_path", out)
        .set("Thumbnails", "Create_thumbnails", "1")
        .set("Thumbnails", "Folder", thumbs)
        .set("Thumbnails", "Width", "10")
        .set("Thumbnails", "Height", "10")
        .set("Thumbnails", "Ext", "jpg")
        .set("Thumbnails", "Jpg_q", "90");
    j.write(s.path("job.cfg"));
    ASSERT_EQ(tvtest::run_program({tvtest::engine(), "1", s.path("job.cfg"), s.path("run.log")}), 0);
    const auto log = tvtest::parse_log(s.path("run.log"));
    const auto& f = log.files.at("1*1*1");
    EXPECT_EQ(f.end, "_done") << f.body;
    EXPECT_NE(f.body.find("   Saving thumbnail to:#"), std::string::npos) << f.body;
    const auto made = plat::list_folder(thumbs);
    ASSERT_EQ(made.size(), 1u) << f.body;
    const std::string dims = s.path("dims.txt");
    ASSERT_TRUE(sh("/usr/bin/identify -format '%m %w %h' " + plat::shell_quote(thumbs + "/" + made[0]) + " > " +
                   plat::shell_quote(dims)));
    EXPECT_EQ(plat::read_file_bytes(dims).value_or(""), "JPEG 10 8");
    EXPECT_TRUE(plat::list_folder(s.path("temp")).empty())
        << "temporary files left: " << ::testing::PrintToString(plat::list_folder(s.path("temp")));
}

TEST(ConvertSecondStage, OptimizedPngWithAKeyColourMadeTransparent)
{
    // Optimised PNG is written through an intermediate TIFF and finished page
    // by page when it is saved.
    LibraryInitialize();
    if (!IXCodecs().JpegRead || !tv::library_writes(";png;") || !tv::library_writes(";tif;"))
        GTEST_SKIP() << "no JPEG reader, PNG or TIFF writer in the image library yet";
    tvtest::Scratch s;
    const std::string src = s.path("src"), out = s.path("out"), list = s.path("list.txt");
    plat::force_directories(src);
    // Left half pure red, right half blue: red becomes transparent.
    ASSERT_TRUE(sh("/usr/bin/convert -size 16x8 xc:red -size 16x8 xc:blue +append -quality 100 -sampling-factor 1x1 " +
                   plat::shell_quote(src + "/k.jpg")));
    tvtest::write_utf16(list, src + "/k.jpg\r\n");
    Job j;
    j.set("Main", "Temp_folder", s.path("temp"))
        .set("Main", "Use_file_list", list)
        .set("Main", "Dest_ext", "PNG")
        .set("Main", "Dest_path", out)
        .set("PNG", "Optimized", "1")
        .set("PNG", "Transparent", "1")
        .set("PNG", "Auto_transp", "0")
        .set("PNG", "Color_red", "255")
        .set("PNG", "Color_green", "0")
        .set("PNG", "Color_blue", "0");
    j.write(s.path("job.cfg"));
    ASSERT_EQ(tvtest::run_program({tvtest::engine(), "1", s.path("job.cfg"), s.path("run.log")}), 0);
    const auto log = tvtest::parse_log(s.path("run.log"));
    const auto& f = log.files.at("1*1*1");
    EXPECT_EQ(f.end, "_done") << f.body;
    const std::string alpha = s.path("alpha.txt");
    ASSERT_TRUE(sh("/usr/bin/convert " + plat::shell_quote(out + "/k.png") + " -alpha extract -format '%[fx:p{2,4}] %[fx:p{29,4}]' info: > " +
                   plat::shell_quote(alpha)));
    double key = -1, other = -1;
    std::sscanf(plat::read_file_bytes(alpha).value_or("").c_str(), "%lf %lf", &key, &other);
    // The JPEG's red is within a few levels of the key.
    EXPECT_GE(key, 0.0);
    EXPECT_LT(key, 0.05) << "key colour transparent";
    EXPECT_EQ(other, 1.0) << "far from the key: opaque";
    EXPECT_TRUE(plat::list_folder(s.path("temp")).empty())
        << "temporary files left: " << ::testing::PrintToString(plat::list_folder(s.path("temp")));
}

INSTANTIATE_TEST_SUITE_P(Targets, Convert,
                         ::testing::Values(Target{"PNG", "png", Kind::Exact}, Target{"JPG", "jpg", Kind::Jpeg},
                                           Target{"BMP", "bmp", Kind::Exact}, Target{"TIF", "tif", Kind::Exact},
                                           Target{"GIF", "gif", Kind::Palette}, Target{"ICO", "ico", Kind::Exact},
                                           Target{"TGA", "tga", Kind::Exact}, Target{"PCX", "pcx", Kind::Exact},
                                           Target{"PPM", "ppm", Kind::Exact}, Target{"PGM", "pgm", Kind::Gray}),
                         [](const auto& info) { return info.param.ext; });

} // namespace

TEST(ConvertMultipage, AllSourcesBecomeTheFramesOfOneGif)
{
    LibraryInitialize();
    if (!IXCodecs().PNGRead || !tv::library_writes(";gif;"))
        GTEST_SKIP() << "no PNG reader or GIF writer in the image library yet";
    tvtest::Scratch s;
    const std::string src = s.path("src"), out = s.path("out"), list = s.path("list.txt");
    plat::force_directories(src);
    const char* colours[] = {"red", "lime", "blue", "yellow", "magenta"};
    std::string listing;
    for (int i = 0; i < 5; ++i) {
        const std::string f = src + "/" + std::to_string(i) + ".png";
        ASSERT_TRUE(sh("/usr/bin/convert -size 20x12 xc:" + std::string(colours[i]) + " -fill white -draw 'point " +
                       std::to_string(i) + ",3' PNG24:" + plat::shell_quote(f)));
        listing += f + "\r\n";
    }
    tvtest::write_utf16(list, listing);
    Job j;
    j.set("Main", "Temp_folder", s.path("temp"))
        .set("Main", "Use_file_list", list)
        .set("Main", "Dest_ext", "GIF")
        .set("Main", "Dest_path", out)
        .set("Multipage", "Option", "2");
    j.write(s.path("job.cfg"));
    ASSERT_EQ(tvtest::run_program({tvtest::engine(), "1", s.path("job.cfg"), s.path("run.log")}), 0);
    const auto log = tvtest::parse_log(s.path("run.log"));
    EXPECT_NE(log.raw.find("5 of 5 files were successfully processed."), std::string::npos) << log.raw;
    const auto made = plat::list_folder(out);
    ASSERT_EQ(made.size(), 1u) << log.raw;
    const std::string gif = out + "/" + made[0];
    // Each frame as ImageMagick composes it is its source, pixel for pixel.
    ASSERT_TRUE(sh("/usr/bin/convert " + plat::shell_quote(gif) + " -coalesce " + plat::shell_quote(s.path("f%d.png"))));
    for (int i = 0; i < 5; ++i) {
        const std::string diff = s.path("diff.txt");
        sh("/usr/bin/compare -metric AE " + plat::shell_quote(s.path("f" + std::to_string(i) + ".png")) + " " +
           plat::shell_quote(src + "/" + std::to_string(i) + ".png") + " null: 2> " + plat::shell_quote(diff));
        EXPECT_EQ(plat::read_file_bytes(diff).value_or(""), "0") << "frame " << i;
    }
    EXPECT_FALSE(plat::file_exists(s.path("f5.png"))) << "five frames, no more";
}

TEST(ConvertJpegTiff, ThePngHoldsTheSourcesPixelsNotASecondJpegGeneration)
{
    // A JPEG-compressed TIFF goes through the reading step's TIFF without being
    // compressed again: the PNG shows what ImageMagick decodes from the source.
    // The tall page's rows no JPEG frame can hold.
    LibraryInitialize();
    if (!IXCodecs().TIFFRead || !tv::library_writes(";png;") || !tv::library_writes(";tif;"))
        GTEST_SKIP() << "no TIFF reader or PNG writer in the image library yet";
    tvtest::Scratch s;
    // ImageMagick's own limits stop at 16384 rows; the project's policy lifts them.
    ::setenv("MAGICK_CONFIGURE_PATH", TERVALON_SOURCE_DIR "/utl/magick", 1);
    const std::string src = s.path("src"), out = s.path("out");
    plat::force_directories(src);
    const struct {
        const char* name;
        const char* make;
        const char* tiffcp;
    } sources[] = {
        {"gradient.tif", "-size 8x8 gradient:red-blue", "-c jpeg"},
        {"photo.tif", "-seed 4 -size 61x43 plasma:fractal", "-c jpeg:90 -r 16"},
        {"tall.tif", "-size 4x262144 gradient:red-blue", "-c jpeg -r 64"},
    };
    std::vector<std::string> files;
    for (const auto& f : sources) {
        const std::string ppm = s.path("src.ppm"), path = src + "/" + f.name;
        ASSERT_TRUE(sh("/usr/bin/convert " + std::string(f.make) + " -depth 8 " + plat::shell_quote(ppm) +
                       " && /usr/bin/ppm2tiff " + plat::shell_quote(ppm) + " " +
                       plat::shell_quote(path + ".plain.tif") + " && /usr/bin/tiffcp " + f.tiffcp + " " +
                       plat::shell_quote(path + ".plain.tif") + " " + plat::shell_quote(path) + " && rm " +
                       plat::shell_quote(path + ".plain.tif")));
        files.push_back(path);
    }
    const auto log = convert_to_png(s, files);
    for (size_t i = 0; i < std::size(sources); ++i) {
        const std::string name = sources[i].name;
        SCOPED_TRACE(name);
        const std::string key = std::to_string(i + 1) + "*" + std::to_string(i + 1) + "*1";
        ASSERT_TRUE(log.files.count(key)) << log.raw;
        EXPECT_EQ(log.files.at(key).end, "_done") << log.files.at(key).body;
        const Pixels want = decode(src + "/" + name, s.dir());
        const Pixels got = decode(out + "/" + name.substr(0, name.rfind('.')) + ".png", s.dir());
        ASSERT_GT(want.width, 0);
        EXPECT_EQ(got.width, want.width);
        EXPECT_EQ(got.height, want.height);
        // Two programs' IDCT rounding of the same JPEG data.
        EXPECT_LE(compare(want, got).max, 2);
    }
    EXPECT_TRUE(plat::list_folder(s.path("temp")).empty());
}
