// Embroidery designs, hatch patterns and 3D models: files built in the test
// from their layouts, drawn by the readers, and the pixels checked.
#include "engine/formats/cad_pat_read.h"
#include "engine/formats/qelread.h"
#include "engine/formats/read_dst.h"
#include "engine/formats/read_stl.h"
#include "formats_test_util.h"
#include "reader_peers.h"

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixvcl.h"
#include "imaging/container/ixgdiplus.h"
#include "imaging/io/imageio.h"

#include <cstdio>
#include <set>

namespace {

using tv::TQelRead;
using tvtest::have_program;
using tvtest::sh;
using tvtest::sq;

// ---- DST -----------------------------------------------------------------

/// One record: the step in balanced ternary and the type bits.
std::string record(int sx, int sy, unsigned type)
{
    unsigned char b[3] = {0, 0, static_cast<unsigned char>(type)};
    // (byte, plus bit, minus bit) per digit 1, 3, 9, 27, 81.
    const int xs[5][3] = {{0, 0, 1}, {1, 0, 1}, {0, 2, 3}, {1, 2, 3}, {2, 2, 3}};
    const int ys[5][3] = {{0, 7, 6}, {1, 7, 6}, {0, 5, 4}, {1, 5, 4}, {2, 5, 4}};
    for (auto [v, table] : {std::pair{sx, xs}, std::pair{sy, ys}}) {
        for (int d = 0; d < 5; ++d) {
            int r = ((v % 3) + 3) % 3;
            if (r == 2)
                r = -1;
            if (r == 1)
                b[table[d][0]] |= 1u << table[d][1];
            if (r == -1)
                b[table[d][0]] |= 1u << table[d][2];
            v = (v - r) / 3;
        }
    }
    return std::string(reinterpret_cast<char*>(b), 3);
}
const unsigned kStitch = 0x03, kJump = 0x83, kColour = 0xC3;

std::string dst(int px, int mx, int py, int my, const std::string& records)
{
    char text[128];
    std::snprintf(text, sizeof text, "LA:test\r+X:%5d\r-X:%5d\r+Y:%5d\r-Y:%5d\r", px, mx, py, my);
    std::string header = text;
    header.resize(512, ' ');
    return header + records;
}

TColor pixel(TBitmap& b, int x, int y)
{
    const std::uint8_t* p = b.ScanLine(y) + 3 * x;
    return p[2] | p[1] << 8 | p[0] << 16;
}

TEST(Embroidery, StepsSizesAndPen)
{
    // Records decode to their steps: one unit right is one pixel at zoom 100.
    TBitmap b;
    tv::DstExtents e;
    ASSERT_TRUE(tv::dst_draw(dst(10, 10, 5, 5, record(1, 0, kStitch) + record(0, 0, kStitch)), 100, 0, 0, e, b));
    EXPECT_EQ(b.Width(), 23);   // (20 + 2) + 1
    EXPECT_EQ(b.Height(), 13);  // (10 + 2) + 1
    EXPECT_EQ(e.x_max, 11);
    EXPECT_EQ(e.y_max, 5);
    for (int v : {-60, -41, -1, 0, 1, 13, 40, 60}) {
        ASSERT_TRUE(tv::dst_draw(dst(60, 60, 60, 60, record(v, 2 * v / 3, kJump)), 100, 0, 0, e, b));
        EXPECT_EQ(e.x_min, std::min(0, 60 + v));
        EXPECT_EQ(e.x_max, std::max(0, 60 + v));
        EXPECT_EQ(e.y_min, std::min(0, 60 - 2 * v / 3));
    }
    // Zoom 200: twice the size plus one, a pen four pixels wide.
    const std::string line = dst(20, 20, 20, 20, record(30, 0, kStitch));
    ASSERT_TRUE(tv::dst_draw(line, 200, 0, 0, e, b));
    EXPECT_EQ(b.Width(), 85);
    EXPECT_EQ(b.Height(), 85);
    int thick = 0;
    for (int y = 0; y < b.Height(); ++y)
        thick += pixel(b, 60, y) != clWhite;
    EXPECT_EQ(thick, 4);
    ASSERT_TRUE(tv::dst_draw(line, 100, 0, 0, e, b));
    thick = 0;
    for (int y = 0; y < b.Height(); ++y)
        thick += pixel(b, 30, y) != clWhite;
    EXPECT_EQ(thick, 2);
}

TEST(Embroidery, TwentyColourChanges)
{
    // A short stitch after each change: the colours 2 to 16 are the table's,
    // the four after them others.
    std::string recs = record(3, 0, kStitch);
    for (int i = 0; i < 20; ++i)
        recs += record(0, 0, kColour) + record(-3, -4, kJump) + record(3, 0, kStitch);
    TBitmap b;
    tv::DstExtents e;
    ASSERT_TRUE(tv::dst_draw(dst(10, 10, 100, 100, recs), 100, 0, 0, e, b));
    const TColor table[16] = {0x8B0000, 0x214365, 0x7E4508, 0x606998, 0x455BCD, 0x0B86B8, 0x4F4F2F, 0x620031,
                              0x6BB7BD, 0x326855, 0x3CC003, 0x8054E7, 0x7A96E9, 0x190356, 0x12A8FF, 0x9314FF};
    // Row of the i-th short stitch (the start is row 100), read in its middle.
    for (int i = 0; i <= 20; ++i) {
        const TColor c = pixel(b, 11, 100 + 4 * i);
        if (i < 16)
            EXPECT_EQ(c, table[i]) << i;
        else
            EXPECT_TRUE(std::find(std::begin(table), std::end(table), c) == std::end(table) && c != clWhite) << i;
    }
}

struct DstRead : ::testing::Test {
    tvtest::FormatsScratch scratch;
    TQelRead reader;
    void SetUp() override
    {
        reader.pSettings = &scratch.settings;
        scratch.settings.vector_zoom = 100;
    }
    int read(const std::string& bytes)
    {
        const std::string file = scratch.path("design.dst");
        plat::write_file_bytes(file, bytes);
        reader.s_file = file;
        reader.o_file = tv::temp_path() + ".tif";
        plat::delete_file(reader.o_file);
        return reader.Read();
    }
    std::unique_ptr<TBitmap> page()
    {
        TIXBitmap image;
        auto io = TImageIO::CreateFromBitmap(&image);
        io->LoadFromFile(reader.o_file);
        auto out = std::make_unique<TBitmap>();
        image.CopyToTBitmap(out.get());
        return out;
    }
};

TEST_F(DstRead, SecondPassShiftsTheDesignInside)
{
    if (tvtest::readable_page_ext() != "tif")
        GTEST_SKIP() << "no TIFF reader";
    // A first jump 50 units left of the start, then a stitch back 30; at zoom
    // 50 the pen is one pixel wide, so the leftmost point is the leftmost pixel.
    scratch.settings.vector_zoom = 50;
    ASSERT_EQ(read(dst(10, 10, 10, 10, record(-50, 0, kJump) + record(30, 0, kStitch))), TQelRead::kOk);
    const auto page_bitmap = page();
    TBitmap& b = *page_bitmap;
    EXPECT_EQ(b.Width(), 12);
    int left = -1;
    for (int x = 0; x < b.Width() && left < 0; ++x)
        for (int y = 0; y < b.Height(); ++y)
            if (pixel(b, x, y) != clWhite) {
                left = x;
                break;
            }
    EXPECT_EQ(left, 1);
    EXPECT_EQ(scratch.temp_entries().size(), 1u);  // o_file only
    scratch.settings.vector_zoom = 100;

    // No extents: one white pixel. One byte more than whole records: read;
    // two: cut short, no page.
    ASSERT_EQ(read(dst(0, 0, 10, 10, record(5, 5, kStitch))), TQelRead::kOk);
    EXPECT_EQ(page()->Width(), 1);
    EXPECT_EQ(read(dst(10, 10, 10, 10, record(5, 0, kStitch) + "x")), TQelRead::kOk);
    EXPECT_NE(read(dst(10, 10, 10, 10, record(5, 0, kStitch) + "xy")), TQelRead::kOk);
    EXPECT_FALSE(plat::file_exists(reader.o_file));
}

TEST(Embroidery, BadHeadersFailBeforeAnyImage)
{
    TBitmap b;
    tv::DstExtents e;
    std::string why;
    std::string bad = dst(10, 10, 10, 10, record(1, 0, kStitch));
    bad.replace(bad.find("+X:") + 3, 5, "  1x2");
    EXPECT_FALSE(tv::dst_draw(bad, 100, 0, 0, e, b, &why));
    EXPECT_FALSE(why.empty());
    EXPECT_FALSE(tv::dst_draw("short", 100, 0, 0, e, b));
    // Extents no stitch of the file can reach (a gigapixel claim): no image.
    EXPECT_FALSE(tv::dst_draw(dst(99999, 99999, 99999, 99999, record(1, 0, kStitch)), 1000, 0, 0, e, b));
    EXPECT_LE(b.Width(), 1);
}

// ---- hatch patterns ---------------------------------------------------------

struct Hatch {
    TIXBitmap image;
    explicit Hatch(const std::string& text, int zoom = 100)
    {
        image.Allocate(256, 256, ix24RGB);
        image.Fill(0xFFFFFF);
        tv::TPat_lines lines;
        ok = !tv::ReadHatchPatternText(text, lines, zoom);
        for (int i = 0; i < static_cast<int>(lines.size()); ++i)
            tv::DrawHatchPattern(lines, i, &image);
        families = lines.size();
    }
    bool ok = false;
    size_t families = 0;
    bool dark(int x, int y) { return image.ScanLine(y)[3 * x] < 128; }
    /// Every 4 x 4 block of the image holds some line.
    bool covered()
    {
        for (int by = 0; by < 256; by += 4)
            for (int bx = 0; bx < 256; bx += 4) {
                bool any = false;
                for (int y = by; y < by + 4; ++y)
                    for (int x = bx; x < bx + 4; ++x)
                        any = any || dark(x, y);
                if (!any)
                    return false;
            }
        return true;
    }
    int dark_pixels()
    {
        int n = 0;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                n += dark(x, y);
        return n;
    }
    bool blank()
    {
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 768; ++x)
                if (image.ScanLine(y)[x] != 255)
                    return false;
        return true;
    }
};

TEST(HatchPattern, DiagonalSpacings)
{
    // 0.125 units at base 24.5: lines 0.37 pixels apart cover the image.
    Hatch fine("*DIAG, diagonal\n45, 0,0, 0,.125\n");
    ASSERT_TRUE(fine.ok);
    EXPECT_TRUE(fine.covered());
    // 3.175 units: 9.33 pixels apart, so a row meets a line every 13.2 pixels.
    Hatch wide("*DIAG, diagonal\n45, 0,0, 0,3.175\n");
    EXPECT_TRUE(wide.covered() == false);
    int runs = 0;
    for (int x = 1; x < 256; ++x)
        runs += wide.dark(x, 128) && !wide.dark(x - 1, 128);
    EXPECT_GE(runs, 18);
    EXPECT_LE(runs, 20);
}

TEST(HatchPattern, InchScaleAndEdgeCases)
{
    // An origin of 0.5 makes the unit 72 pixels: lines at 36 + 72 k from the bottom.
    Hatch inch("*LINES\n0, 0,0.5, 0,1\n");
    for (int y : {220, 148, 76, 4})
        EXPECT_TRUE(inch.dark(100, y)) << y;
    for (int y : {184, 112, 40})
        EXPECT_FALSE(inch.dark(100, y)) << y;
    // A first line along the bottom edge: nothing at all.
    EXPECT_TRUE(Hatch("*EDGE\n0,0,0,0,10\n").blank());
    // Lines that never advance end after their first line.
    Hatch still("*STILL\n45, 3,3, 0,0\n");
    EXPECT_GT(still.dark_pixels(), 0);
    EXPECT_LT(still.dark_pixels(), 256 * 4);
    Hatch huge("*HUGE\n30, 1e30,-1e30, 1e-30,1e-35, 1e30,-1e30\n");
    EXPECT_TRUE(huge.ok);
    // Dashes: 0.5 drawn, 0.25 left out, along a horizontal line at 1 unit.
    Hatch dashed("*DASH\n0, 0,0.5, 0,100, 0.5,-0.25\n");
    int dark = 0;
    for (int x = 0; x < 216; ++x)
        dark += dashed.dark(x, 256 - 36);
    EXPECT_NEAR(dark, 144, 6);
    // Decimal commas split fields: "0,125" is the fields 0 and 125.
    Hatch comma("*C\n45, 0,0, 0,125\n");
    EXPECT_EQ(comma.families, 1u);
    // Comment and header lines are families of zeros; no header, no pattern.
    EXPECT_EQ(Hatch("*A\n;comment\n*B\n45,0,0,0,1\n").families, 3u);
    EXPECT_FALSE(Hatch("45,0,0,0,1\n").ok);
    EXPECT_FALSE(Hatch("").ok);
}

TEST(HatchPattern, StepsAreChargedByTheLengthDrawn)
{
    // Lines 0.3 pixels apart across the whole image: with a budget of 2,000 steps
    // at most about 2,000 pixels of line are drawn, wherever the lines run.
    for (const char* text : {"*V\n90, 0,0, 0,0.1\n", "*D\n30, 0,0, 0,0.1, 5,-1\n"}) {
        SCOPED_TRACE(text);
        tv::TPat_lines lines;
        ASSERT_FALSE(tv::ReadHatchPatternText(text, lines, 100));
        TIXBitmap image;
        image.Allocate(256, 256, ix24RGB);
        image.Fill(0xFFFFFF);
        long long budget = 2000;
        tv::DrawHatchPattern(lines, 0, &image, &budget);
        int dark = 0;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                dark += image.ScanLine(y)[3 * x] < 128;
        EXPECT_GT(dark, 100);
        EXPECT_LE(dark, 2000 + 300);  // the last stroke may run past the budget
        EXPECT_LE(budget, 0);
    }
}

TEST(HatchPattern, ReaderWritesTheImage)
{
    tvtest::FormatsScratch scratch;
    TQelRead reader;
    reader.pSettings = &scratch.settings;
    const std::string pat = scratch.path("a.pat");
    plat::write_file_bytes(pat, "*DIAG\n45, 0,0, 0,3.175\n");
    reader.s_file = pat;
    reader.o_file = tv::temp_path() + ".tif";
    ASSERT_EQ(reader.Read(), TQelRead::kOk);
    if (tvtest::have_peers())
        EXPECT_EQ(tvtest::identify_format(reader.o_file, "%wx%h"), "256x256");
    plat::delete_file(reader.o_file);
    plat::write_file_bytes(pat, "no header\n");
    EXPECT_NE(reader.Read(), TQelRead::kOk);
}

// ---- 3D models -------------------------------------------------------------

TEST(Model, MeshNamesAndFrameAngles)
{
    struct Name {
        const char* line;
        const char* mesh;  ///< nullptr: failure
    } names[] = {
        {"// Name of the solid:", "m_"},     {"  // Name of the solid:  ", "m_"},
        {"// Name of the solid: a", nullptr}, {"// Name of the solid: ab", "m_ab"},
        {"// Name of the solid: \"cube\"", "m_cube"}, {"// Name of solid: ab", nullptr},
    };
    for (const Name& n : names) {
        std::string mesh;
        EXPECT_EQ(tv::stl_mesh_name(n.line, mesh), n.mesh != nullptr) << n.line;
        if (n.mesh)
            EXPECT_EQ(mesh, n.mesh);
    }
    tv::TMainSettings s;
    s.SetDefault();
    s.stl_x = 30;
    s.stl_y = 45;
    auto frames = tv::stl_frame_angles(s);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].x, 30);
    s.stl_multi_frames = true;
    s.stl_frames = 5;
    s.stl_change_x = s.stl_change_z = false;
    s.stl_change_y = true;
    s.stl_x_from = 10;
    s.stl_y_from = 0;
    s.stl_y_to = 360;
    frames = tv::stl_frame_angles(s);
    ASSERT_EQ(frames.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(frames[i].y, 90 * i);
        EXPECT_EQ(frames[i].x, 10);
    }
    // One frame of a changing axis: its from angle.
    s.stl_frames = 1;
    s.stl_y_from = 20;
    frames = tv::stl_frame_angles(s);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].y, 20);
}

const std::string kCube = [] {
    // Twelve triangles of the unit cube.
    const int f[12][3][3] = {
        {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {{0, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 0, 1}, {1, 1, 1}, {1, 0, 1}},
        {{0, 0, 1}, {0, 1, 1}, {1, 1, 1}}, {{0, 0, 0}, {1, 0, 1}, {1, 0, 0}}, {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}},
        {{0, 1, 0}, {1, 1, 0}, {1, 1, 1}}, {{0, 1, 0}, {1, 1, 1}, {0, 1, 1}}, {{0, 0, 0}, {0, 1, 0}, {0, 1, 1}},
        {{0, 0, 0}, {0, 1, 1}, {0, 0, 1}}, {{1, 0, 0}, {1, 1, 1}, {1, 1, 0}}, {{1, 0, 0}, {1, 0, 1}, {1, 1, 1}},
    };
    std::string s = "solid cube\n";
    for (const auto& t : f) {
        s += "facet normal 0 0 0\nouter loop\n";
        for (const auto& v : t)
            s += "vertex " + std::to_string(v[0]) + " " + std::to_string(v[1]) + " " + std::to_string(v[2]) + "\n";
        s += "endloop\nendfacet\n";
    }
    return s + "endsolid cube\n";
}();

struct ModelRead : ::testing::Test {
    tvtest::FormatsScratch scratch;
    TQelRead reader;
    void SetUp() override
    {
        for (const char* p : {"/usr/bin/assimp", "/usr/bin/povray", "/usr/bin/python3"})
            if (!have_program(p))
                GTEST_SKIP() << p << " missing";
        if (!tvtest::have_peers())
            GTEST_SKIP() << "ImageMagick missing";
        reader.pSettings = &scratch.settings;
        scratch.settings.vector_zoom = 10;
    }
    /// The renderer's own size for a scene without +W and +H.
    std::string default_size()
    {
        const std::string dir = scratch.path("pov");
        plat::force_directories(dir);
        plat::write_file_bytes(dir + "/s.pov", "background {color rgb 1}\ncamera {location <0,0,-3> look_at 0}\n");
        sh("cd " + sq(dir) + " && " + sq(std::string(TERVALON_BIN_DIR) + "/utl/megapov.bin") +
           " +A s.pov +os.tga >/dev/null 2>&1");
        return tvtest::identify_format(dir + "/s.tga", "%wx%h");
    }
    int read(const std::string& name, const std::string& bytes)
    {
        const std::string file = scratch.path(name);
        plat::write_file_bytes(file, bytes);
        reader.s_file = file;
        reader.o_file = tv::temp_path() + ".tif";
        return reader.Read();
    }
};

TEST_F(ModelRead, CubeAtTheRenderersSizeAndFrames)
{
    const std::string size = default_size();
    ASSERT_FALSE(size.empty());
    ASSERT_EQ(read("cube.stl", kCube), TQelRead::kOk);
    EXPECT_EQ(tvtest::page_count(reader.o_file), 1);
    EXPECT_EQ(tvtest::identify_format(reader.o_file, "%wx%h"), size);
    // The cube is drawn: not all white.
    EXPECT_NE(tvtest::identify_format(reader.o_file, "%[fx:minima]"), "1");
    plat::delete_file(reader.o_file);
    EXPECT_TRUE(scratch.temp_entries().empty()) << ::testing::PrintToString(scratch.temp_entries());

    tv::TMainSettings& s = scratch.settings;
    s.stl_multi_frames = true;
    s.stl_frames = 5;
    s.stl_change_x = s.stl_change_z = false;
    s.stl_change_y = true;
    s.stl_x_from = 30;
    s.stl_y_from = 0;
    s.stl_y_to = 360;
    ASSERT_EQ(read("cube.stl", kCube), TQelRead::kOk);
    EXPECT_EQ(tvtest::page_count(reader.o_file), 5);
    // 0 and 360 degrees are the same view.
    EXPECT_EQ(tvtest::rgba_of(reader.o_file, 0), tvtest::rgba_of(reader.o_file, 4));
    plat::delete_file(reader.o_file);
}

TEST_F(ModelRead, RenderPastTheSizeLimitFailsBeforeItStarts)
{
    const std::string size = default_size();
    int w = 0, h = 0;
    ASSERT_EQ(std::sscanf(size.c_str(), "%dx%d", &w, &h), 2);
    // Ten times the renderer's size at a zoom of 100000 %.
    scratch.settings.vector_zoom = 100000;
    EXPECT_NE(read("cube.stl", kCube), TQelRead::kOk);
    const std::string asked = std::to_string(std::int64_t(w) * 10000) + " x " + std::to_string(std::int64_t(h) * 10000);
    EXPECT_NE(reader.error_text.find(asked + " pixels"), std::string::npos) << reader.error_text;
    EXPECT_FALSE(plat::file_exists(reader.o_file));
    EXPECT_TRUE(scratch.temp_entries().empty()) << ::testing::PrintToString(scratch.temp_entries());
}

TEST_F(ModelRead, ObjModelAndBrokenMeshes)
{
    const std::string obj = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
                            "f 1 2 3 4\nf 5 8 7 6\nf 1 5 6 2\nf 2 6 7 3\nf 3 7 8 4\nf 5 1 4 8\n";
    ASSERT_EQ(read("box.obj", obj), TQelRead::kOk);
    EXPECT_EQ(tvtest::page_count(reader.o_file), 1);
    plat::delete_file(reader.o_file);
    // A file that is no model: no page, nothing left in the temporary folder.
    EXPECT_NE(read("junk.stl", "solid x\nnot a mesh\n"), TQelRead::kOk);
    EXPECT_TRUE(scratch.temp_entries().empty()) << ::testing::PrintToString(scratch.temp_entries());
}

} // namespace
