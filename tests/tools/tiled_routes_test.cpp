// Slide pyramids, JPEG 2000, Photoshop big documents and tiled Olympus
// slides converted whole, compared with ImageMagick's reading of the
// pictures they were made from.
#include "tools_util.h"

#include "imaging/container/ixlibrary.h"

#include <cstdio>
#include <tuple>

namespace {

using tv::TQelDirect;
using tvtest::must;

// Fixture for large tiled sources. The tests make a known picture, wrap it in the source format
// and compare the converted file with it: pixel for pixel where no JPEG is involved, by PSNR where
// one is.
class TiledRoutes : public tvtest::DirectFixture {
protected:
    void SetUp() override
    {
        DirectFixture::SetUp();
        for (const char* p : {"/usr/bin/vips", "/usr/bin/convert", "/usr/bin/compare", "/usr/bin/identify"})
            if (!tvtest::have(p))
                GTEST_SKIP() << p << " is not installed";
        // Both JPEG qualities are set high, for JPEG files and for JPEG inside TIFF, so that the
        // 40 dB limit can be met.
        settings.jpg_quality = 95;
        settings.tif_jpg_quality = 95;
    }
    /// A known 8-bit picture: a gradient with a disc.
    void picture(const std::string& path, int w, int h)
    {
        // The disc is given by its centre and a point on its rim, so its radius is h/2 - h/4: for
        // 700 x 500 the centre is 350,250 and the radius 125. The gradient runs from top to
        // bottom, so a flipped picture would show.
        must({"convert", "-size", std::to_string(w) + "x" + std::to_string(h), "gradient:navy-orange", "-fill",
              "#20c040", "-draw",
              "circle " + std::to_string(w / 2) + "," + std::to_string(h / 2) + " " + std::to_string(w / 2) + "," +
                  std::to_string(h / 4),
              "-depth", "8", "-type", "truecolor", path});
    }
    std::string metric(const char* m, const std::string& a, const std::string& b)
    {
        // compare exits with 1 for pictures that differ, which is a normal answer here, so the
        // command ends with true.
        return must({"/bin/sh", "-c", "compare -metric \"$3\" \"$1\" \"$2\" null: 2>&1; true", "sh", a, b, m});
    }
    /// Equal pixels for lossless outputs, 40 dB for JPEG ones.
    void expect_pixels(const std::string& oracle, const std::string& out, bool lossy)
    {
        if (lossy) {
            const std::string psnr = metric("PSNR", oracle, out);
            // Identical pictures have no error to measure and are reported as inf, which is
            // accepted by name.
            EXPECT_TRUE(psnr == "inf" || std::atof(psnr.c_str()) >= 40) << out << ": " << psnr;
        } else {
            // The count is compared as text, so an error message from compare fails as well.
            EXPECT_EQ(metric("AE", oracle, out), "0") << out;
        }
    }
    std::string size_of(const std::string& image) { return must({"identify", "-format", "%w %h", image}); }
};

TEST_F(TiledRoutes, Jpeg2000AndBigPhotoshopDocumentsKeepTheirPixels)
{
    picture(s.path("known.png"), 700, 500);
    must({"convert", s.path("known.png"), "-quality", "0", at("known.jp2")});
    // The source itself is checked first. With a lossy one, the exact comparisons below would fail
    // through no fault of the conversion.
    ASSERT_EQ(metric("AE", s.path("known.png"), at("known.jp2")), "0") << "the JPEG 2000 fixture is lossless";
    must({"convert", s.path("known.png"), at("known.psb")});
    for (const char* src : {"known.jp2", "known.psb"}) {
        SCOPED_TRACE(src);
        for (const char* dst : {"out.tif", "out.png", "out.jpg"}) {
            SCOPED_TRACE(dst);
            const std::string out = s.path(dst);
            plat::delete_file(out);
            ASSERT_EQ(direct(at(src), out), TQelDirect::kOk);
            // Only the JPEG output may deviate; TIFF and PNG must match exactly.
            expect_pixels(s.path("known.png"), out, std::string(dst) == "out.jpg");
            EXPECT_TRUE(leftovers().empty());
        }
    }

    // A picture so small that its PNG stays under 1 KiB counts as a failed render.
    must({"convert", "-size", "16x16", "xc:#336699", "-quality", "0", at("tiny.jp2")});
    EXPECT_EQ(direct(at("tiny.jp2"), s.path("tiny.png")), TQelDirect::kFailed);
    EXPECT_FALSE(plat::file_exists(s.path("tiny.png")));
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(TiledRoutes, SlidePyramidsFallBackToTheHighestLevelThatExists)
{
    TV_NEED("/usr/bin/tiffset");
    picture(s.path("slide.png"), 1024, 768);
    const std::string tif = s.path("slide.tif");
    // With 256-pixel tiles the pyramid is halved until it fits one tile: 1024 x 768, 512 x 384 and
    // 256 x 192, three levels numbered from 0.
    must({"vips", "tiffsave", s.path("slide.png"), tif, "--tile", "--pyramid", "--tile-width", "256",
          "--tile-height", "256", "--compression", "jpeg", "--Q", "95"});
    // Tag 270 is the TIFF image description. OpenSlide knows an Aperio slide by this text, and the
    // level count below confirms that it took the file for one.
    must({"tiffset", "-s", "270", "Aperio Image Library v12.0.15\n1024x768 (256x256) JPEG/RGB Q=95|AppMag = 20", tif});
    ASSERT_EQ(plat::trim(must({"vipsheader", "-f", "openslide.level-count", tif})), "3");
    // One file under two extensions, because .svs and .scn each have a level setting of their own.
    ASSERT_TRUE(plat::copy_file(tif, at("slide.svs")));
    ASSERT_TRUE(plat::copy_file(tif, at("slide.scn")));

    settings.svs_level = 5;  // levels 5, 4 and 3 do not exist
    ASSERT_EQ(direct(at("slide.svs"), s.path("l2.png")), TQelDirect::kOk);
    // Level 2 is the smallest one: 1024 / 4 by 768 / 4.
    EXPECT_EQ(size_of(s.path("l2.png")), "256 192");
    // With -1 the slide comes out at its full size.
    settings.svs_level = -1;
    ASSERT_EQ(direct(at("slide.svs"), s.path("whole.tif")), TQelDirect::kOk);
    EXPECT_EQ(size_of(s.path("whole.tif")), "1024 768");
    settings.scn_level = 1;
    ASSERT_EQ(direct(at("slide.scn"), s.path("l1.jpg")), TQelDirect::kOk);
    EXPECT_EQ(size_of(s.path("l1.jpg")), "512 384");
    EXPECT_TRUE(leftovers().empty());

    // Not a slide; then no libvips at all.
    tvtest::write_bytes(at("bad.svs"), "II*\0 not a slide");
    settings.svs_level = 2;
    EXPECT_EQ(direct(at("bad.svs"), s.path("bad.png")), TQelDirect::kFailed);
    EXPECT_FALSE(plat::file_exists(s.path("bad.png")));
    const std::string prog = s.path("prog");
    tvtest::stub_program_folder(prog, {"vips/vips.exe"});
    ::setenv("TERVALON_PROGRAM_DIR", prog.c_str(), 1);
    // The result is kept and checked only after the variable is removed. It belongs to the whole
    // process, and later tests would otherwise use the stub folder too.
    const int r = direct(at("slide.svs"), s.path("stub.png"));
    ::unsetenv("TERVALON_PROGRAM_DIR");
    EXPECT_EQ(r, TQelDirect::kFailed);
    EXPECT_FALSE(plat::file_exists(s.path("stub.png")));
    EXPECT_TRUE(leftovers().empty());
}

// Writes the lowest byte first and drops what does not fit: le(5000, 4) gives the bytes 88 13 00
// 00 in hex.
std::string le(std::uint64_t v, int bytes)
{
    std::string s;
    for (int i = 0; i < bytes; ++i)
        s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

/// A tile file of JPEG tiles at level 0 (and one tile of a lower level that
/// must stay out of the picture).
std::string ets_file(const std::vector<std::tuple<int, int, std::string>>& tiles)
{
    std::string data;
    std::vector<std::uint64_t> offsets;
    // The tile data starts at byte 64, after the padded header, and the tile table follows the
    // data.
    const std::uint64_t data_at = 64;
    for (const auto& [col, row, jpeg] : tiles) {
        // Offsets count from the start of the file, so they are noted before the tile is appended.
        offsets.push_back(data_at + data.size());
        data += jpeg;
    }
    offsets.push_back(data_at + data.size());
    data += "a lower level";
    const std::uint64_t table = data_at + data.size();
    // The header holds the mark, 28 zero bytes, the table's position at byte 32 and the record
    // count at byte 40. The count includes the extra tile.
    std::string f = std::string("SIS\0", 4) + std::string(28, '\0') + le(table, 8) + le(tiles.size() + 1, 4);
    // The fields end at byte 44; zeros fill up to 64, where the offsets above expect the first
    // tile.
    f.resize(data_at, '\0');
    f += data;
    // Runs one past the last tile to add the record of the extra one. The conditionals below keep
    // tiles[i] from being read in that round.
    for (size_t i = 0; i <= tiles.size(); ++i) {
        const bool extra = i == tiles.size();
        const int col = extra ? 0 : std::get<0>(tiles[i]), row = extra ? 0 : std::get<1>(tiles[i]);
        // 13 is the length of the text "a lower level".
        const size_t n = extra ? 13 : std::get<2>(tiles[i]).size();
        // A record has 36 bytes, with column, row, level, offset and size among its fields. The
        // extra one claims column 0, row 0 at level 1, so a reader that ignored the level would
        // put it over the first tile.
        f += le(0, 4) + le(col, 4) + le(row, 4) + le(0, 4) + le(extra ? 1 : 0, 4) + le(offsets[i], 8) + le(n, 4) +
             le(0, 4);
    }
    return f;
}

TEST_F(TiledRoutes, OlympusSlidesAreAssembledFromTheirTilesWithWhiteForAMissingOne)
{
    const TIXLibraryScope library;  // the engine's main starts it
    // 1536 x 1024 are exactly 3 x 2 tiles of 512 pixels.
    picture(s.path("mosaic.png"), 1536, 1024);
    // Three columns, two rows; the middle tile of the second row is missing.
    std::vector<std::tuple<int, int, std::string>> tiles;
    // The oracle is one ImageMagick command that grows with the loop: a white canvas on which each
    // existing tile is placed. It is built from the same JPEG tiles, so their own loss does not
    // count.
    std::vector<std::string> oracle = {"convert", "-size", "1536x1024", "xc:white"};
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 3; ++col) {
            if (row == 1 && col == 1)
                continue;
            const std::string jpg = s.path("t" + std::to_string(col) + std::to_string(row) + ".jpg");
            must({"convert", s.path("mosaic.png"), "-crop",
                  "512x512+" + std::to_string(col * 512) + "+" + std::to_string(row * 512), "+repage", "-quality",
                  "95", jpg});
            tiles.emplace_back(col, row, tvtest::slurp(jpg));
            oracle.insert(oracle.end(), {jpg, "-geometry", "+" + std::to_string(col * 512) + "+" +
                                                                 std::to_string(row * 512), "-composite"});
        }
    oracle.push_back(s.path("oracle.png"));
    must(oracle);

    const std::string ets = ets_file(tiles);
    plat::force_directories(at("_slide_/stack10001"));
    tvtest::write_bytes(at("_slide_/stack10001/frame_t.ets"), ets);
    // The .vsi holds no picture data; all pixels must come from the tile file in the companion
    // folder.
    tvtest::write_bytes(at("slide.vsi"), "the slide's own file");
    for (const char* dst : {"out.tif", "out.png", "out.jpg"}) {
        SCOPED_TRACE(dst);
        const std::string out = s.path(dst);
        ASSERT_EQ(direct(at("slide.vsi"), out), TQelDirect::kOk);
        EXPECT_EQ(size_of(out), "1536 1024");
        // PNG and TIFF are judged by PSNR here as well, because the assembled picture passes
        // through JPEG strips.
        expect_pixels(s.path("oracle.png"), out, true);
        EXPECT_TRUE(leftovers().empty());
    }
    // The missing tile is white (inside the JPEG strips' ringing at its edges).
    EXPECT_EQ(must({"/bin/sh", "-c", "compare -metric AE -fuzz 2% \"$1\" \"$2\" null: 2>&1; true", "sh",
                    s.path("oracle.png") + "[480x480+528+528]", s.path("out.png") + "[480x480+528+528]"}),
              "0");

    // The other companion folder name.
    plat::force_directories(at("_other_/stack1"));
    tvtest::write_bytes(at("_other_/stack1/frame_t.ets"), ets);
    tvtest::write_bytes(at("other.vsi"), "x");
    ASSERT_EQ(direct(at("other.vsi"), s.path("other.png")), TQelDirect::kOk);
    expect_pixels(s.path("oracle.png"), s.path("other.png"), true);

    // No companion folder, or a tile file that is none.
    tvtest::write_bytes(at("lone.vsi"), "x");
    EXPECT_EQ(direct(at("lone.vsi"), s.path("lone.png")), TQelDirect::kFailed);
    plat::force_directories(at("_junk_/stack1"));
    // Folder and file name are right, but the content does not start with the mark of a tile file.
    tvtest::write_bytes(at("_junk_/stack1/frame_t.ets"), "PK\3\4 not tiles");
    tvtest::write_bytes(at("junk.vsi"), "x");
    EXPECT_EQ(direct(at("junk.vsi"), s.path("junk.png")), TQelDirect::kFailed);
    // A tile table that claims a mosaic millions of pixels wide.
    plat::force_directories(at("_wide_/stack1"));
    // Column 5000 with 512-pixel tiles means a width of 5001 * 512 = 2560512 pixels, claimed by a
    // file with one small JPEG.
    tvtest::write_bytes(at("_wide_/stack1/frame_t.ets"), ets_file({{5000, 0, std::get<2>(tiles[0])}}));
    tvtest::write_bytes(at("wide.vsi"), "x");
    EXPECT_EQ(direct(at("wide.vsi"), s.path("wide.png")), TQelDirect::kFailed);
    // The three failed conversions must leave no output behind, not even an empty one.
    EXPECT_FALSE(plat::file_exists(s.path("wide.png")));
    EXPECT_FALSE(plat::file_exists(s.path("lone.png")));
    EXPECT_FALSE(plat::file_exists(s.path("junk.png")));
    EXPECT_TRUE(leftovers().empty());
}

} // namespace
