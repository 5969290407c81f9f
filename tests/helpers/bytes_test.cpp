// Byte-level repairs and extractions, on files written byte by byte.
#include "helpers_util.h"

#include <zlib.h>

namespace {

using namespace std::string_literals;
using tvtest::slurp;

// Feeds small binary and text files, built in memory, to the repair and extraction helpers and
// compares the results byte for byte. A test writes its source into the scratch folder, runs one
// helper and reads the result back. Where one destination name serves several cases, it is deleted
// or overwritten in between. The le32 and le64 builders lay out the numeric header fields.
class Bytes : public tvtest::OddScratch {};

// The low byte goes first whatever the byte order of the machine: 108 becomes 6C 00 00 00.
std::string le32(std::uint32_t v)
{
    std::string s;
    for (int i = 0; i < 4; ++i)
        s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

// The low half goes first, so the eight bytes are one little-endian number.
std::string le64(std::uint64_t v) { return le32(static_cast<std::uint32_t>(v)) + le32(static_cast<std::uint32_t>(v >> 32)); }

TEST_F(Bytes, EmbeddedPartsRunFromTheFirstSignatureToTheEnd)
{
    struct Case {
        const char* what;
        // Returns 0 when a part was written and 1 when none was found, in which case no
        // destination file may appear.
        int (*extract)(const std::string&, const std::string&);
        std::string wrapper;
        std::string expected;  // "" = no destination
    };
    // The s suffix builds a std::string with its full length. The CALS case below needs that,
    // since it begins with two zero bytes that would end a plain literal at once.
    const std::string ole = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 rest"s;
    const Case cases[] = {
        {"a PDF behind a header", tv::extract_pdf_part, "HEADER%PDF-1.4 body", "%PDF-1.4 body"},
        {"two PDFs: both, from the first", tv::extract_pdf_part, "x%PDF-1 a%PDF-2 b", "%PDF-1 a%PDF-2 b"},
        {"a signature that is the last bytes", tv::extract_pdf_part, "wrapper%PDF-", ""},
        {"no signature", tv::extract_pdf_part, "just text", ""},
        {"a CALS raster", tv::extract_cals_part, "\0\0junk srcdocid: NONE\nrtype: 1"s, "srcdocid: NONE\nrtype: 1"},
        {"an OLE file", tv::extract_ole_part, "MIME\r\n\r\n"s + ole, ole},
    };
    for (const auto& c : cases) {
        const std::string src = at("wrapped.bin"), dst = at("part.out");
        // Without this, a part left by an earlier case would be read as the result of a case that
        // writes nothing.
        plat::delete_file(dst);
        tvtest::write_bytes(src, c.wrapper);
        EXPECT_EQ(c.extract(src, dst), c.expected.empty() ? 1 : 0) << c.what;
        EXPECT_EQ(plat::file_exists(dst) ? slurp(dst) : "", c.expected) << c.what;
    }
    // A missing source is an exception, not the 1 that means "no such part".
    EXPECT_THROW(tv::extract_pdf_part(at("missing"), at("x")), tv::EInOutError);
}

TEST_F(Bytes, EmfBoundsWithANegativeOriginStartAtZero)
{
    // Type and size take the first 8 bytes; left, top, right and bottom follow as signed 32-bit
    // values, then 20 filler bytes that must come through unchanged.
    const auto emf = [](std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) {
        return le32(1) + le32(108) + le32(static_cast<std::uint32_t>(l)) + le32(static_cast<std::uint32_t>(t)) +
               le32(static_cast<std::uint32_t>(r)) + le32(static_cast<std::uint32_t>(b)) + std::string(20, 'x');
    };
    tvtest::write_bytes(at("neg.emf"), emf(-5, 10, 100, 100));
    tv::emf_fix_bounds_origin(at("neg.emf"), at("fixed.emf"));
    // One negative edge is enough to set both left and top to 0: the top was 10 and becomes 0 as
    // well. Right and bottom keep their values.
    EXPECT_EQ(slurp(at("fixed.emf")), emf(0, 0, 100, 100));
    EXPECT_EQ(slurp(at("neg.emf")), emf(-5, 10, 100, 100)) << "the source stays as it was";

    tvtest::write_bytes(at("pos.emf"), emf(3, 4, 50, 60));
    tv::emf_fix_bounds_origin(at("pos.emf"), at("same.emf"));
    EXPECT_EQ(slurp(at("same.emf")), emf(3, 4, 50, 60));

    std::int32_t r = -1, b = -1;
    tv::emf_bounds_right_bottom(at("pos.emf"), r, b);
    EXPECT_EQ(r, 50);
    EXPECT_EQ(b, 60);
    // Three bytes cannot hold the bounds. r and b still have 50 and 60 from the call before, so
    // the zeros show that the outputs are set even then.
    tvtest::write_bytes(at("short.emf"), "EMF");
    tv::emf_bounds_right_bottom(at("short.emf"), r, b);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(b, 0);
}

TEST_F(Bytes, FlashPixResolutionNamesAreMaskedOnlyWhereWhole)
{
    // Adds a zero byte after each character, which is UTF-16LE for ASCII text.
    const auto u16 = [](const std::string& s) {
        std::string o;
        for (char c : s)
            o += std::string{c, '\0'};
        return o;
    };
    // The full and the next resolution level, a name followed by a wide
    // character, and a name cut by the end of the file.
    const std::string in = "hdr" + u16("Resolution 0000") + u16("Resolution 0001") + u16("Resolution 000") +
                           "\x41\x30"s + "x" + u16("Resolution 0002").substr(0, 29);
    // Three of the four digits are masked and the last one stays: 0001 becomes xxx1. The third
    // name is followed by 41 30, one wide character and not a digit, so it stays; the last name
    // has 29 of its 30 bytes and stays too. The names that are masked start at odd offsets, 3 and
    // 33, so the search cannot go by two-byte steps from the start of the file.
    const std::string want = "hdr" + u16("Resolution xxx0") + u16("Resolution xxx1") + u16("Resolution 000") +
                             "\x41\x30"s + "x" + u16("Resolution 0002").substr(0, 29);
    tvtest::write_bytes(at("pic.fpx"), in);
    tv::fpx_mask_resolution_names(at("pic.fpx"));
    EXPECT_EQ(slurp(at("pic.fpx")), want);
}

TEST_F(Bytes, CbmPayloadIsExactlyTheSizeItsHeaderNames)
{
    const std::string payload(70000, 'p');
    std::string z(compressBound(payload.size()), '\0');
    // On the way in this is the room in z, on the way out the length really used; z is cut to it
    // before the cases use it.
    uLongf zlen = z.size();
    ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(z.data()), &zlen, reinterpret_cast<const Bytef*>(payload.data()),
                        payload.size(), 6),
              Z_OK);
    z.resize(zlen);
    struct Case {
        const char* what;
        std::int32_t size;
        std::string stream;
        // Tells an empty file from no file, which the expected content alone could not do.
        bool exists;
        std::string expected;
    };
    const Case cases[] = {
        {"whole", 70000, z, true, payload},
        {"a size below the payload cuts it", 1000, z, true, payload.substr(0, 1000)},
        {"size 0: an empty file", 0, z, true, ""},
        {"a negative size: an empty file", -4, z, true, ""},
        {"a stream shorter than its size: nothing", 80000, z, false, ""},
        {"a cut stream: nothing", 70000, z.substr(0, z.size() / 2), false, ""},
        {"no zlib stream: nothing", 10, "not zlib at all", false, ""},
    };
    for (const auto& c : cases) {
        const std::string dst = at("out.bin");
        plat::delete_file(dst);
        // The layout is 13 header bytes, the size as a signed little-endian number, then the zlib
        // stream. A size below the payload cuts it, and a size the stream cannot fill leaves no
        // file.
        tvtest::write_bytes(at("in.cbm"), std::string(13, 'H') + le32(static_cast<std::uint32_t>(c.size)) + c.stream);
        tv::cbm_unpack(at("in.cbm"), dst);
        EXPECT_EQ(plat::file_exists(dst), c.exists) << c.what;
        if (c.exists) {
            EXPECT_EQ(slurp(dst), c.expected) << c.what;
        }
    }
}

// Builds a file with its data from byte 64 and the tile table behind it. Bytes 32 to 39 hold the
// offset of the table and bytes 40 to 43 the number of tiles. The five pieces of 6 bytes start at
// 64, 70, 76, 82 and 88, so the table starts at 94.
TEST_F(Bytes, EtsWritesOnlyFullResolutionTilesAndCountsThem)
{
    struct Tile {
        int col, row, level;
        std::string data;
    };
    const std::vector<Tile> tiles = {{0, 0, 0, "jpeg00"}, {3, 1, 0, "jpeg31"}, {1, 5, 0, "jpeg15"},
                                     {7, 9, 1, "level1"}, {2, 2, 2, "level2"}};
    std::string data;
    std::vector<std::int64_t> offsets;
    const std::int64_t data_at = 64;
    for (const auto& t : tiles) {
        offsets.push_back(data_at + static_cast<std::int64_t>(data.size()));
        data += t.data;
    }
    const std::int64_t table = data_at + static_cast<std::int64_t>(data.size());
    std::string f = "SIS\0"s + std::string(28, '\0') + le64(static_cast<std::uint64_t>(table)) +
                    le32(static_cast<std::uint32_t>(tiles.size()));
    f.resize(data_at, '\0');
    f += data;
    // An entry takes 36 bytes: an unused field, column, row, another, level, the 64-bit offset,
    // the length and a last unused field.
    for (size_t i = 0; i < tiles.size(); ++i)
        f += le32(0) + le32(tiles[i].col) + le32(tiles[i].row) + le32(0) + le32(tiles[i].level) +
             le64(static_cast<std::uint64_t>(offsets[i])) + le32(static_cast<std::uint32_t>(tiles[i].data.size())) +
             le32(0);
    tvtest::write_bytes(at("slide.ets"), f);
    const std::string out = at("tiles");
    plat::force_directories(out);
    int cols = -1, rows = -1;
    // False means success here, and a file without the right signature gives true below.
    EXPECT_FALSE(tv::ets_tiles2jpg(at("slide.ets"), out, cols, rows));
    // The grid is the highest column and row of level 0 plus one: column 3 gives 4 and row 5 gives
    // 6. The level 1 tile at 7, 9 must not widen it to 8 by 10. File names give the column first,
    // then the row.
    EXPECT_EQ(cols, 4);
    EXPECT_EQ(rows, 6);
    EXPECT_EQ(plat::list_folder(out), (std::vector<std::string>{"0000_0000.jpg", "0001_0005.jpg", "0003_0001.jpg"}));
    EXPECT_EQ(slurp(out + "/0003_0001.jpg"), "jpeg31");

    tvtest::write_bytes(at("not.ets"), "PK\3\4 whatever");
    EXPECT_TRUE(tv::ets_tiles2jpg(at("not.ets"), out, cols, rows));
}

TEST_F(Bytes, LittleEndianValuesOfUpToEightBytes)
{
    EXPECT_EQ(tv::le_bytes_to_int64(""), 0);
    EXPECT_EQ(tv::le_bytes_to_int64("\x01\x02"), 0x0201);
    // Four bytes of FF are 4294967295 and not -1: a short value is not sign-extended.
    EXPECT_EQ(tv::le_bytes_to_int64("\xFF\xFF\xFF\xFF"), 0xFFFFFFFFLL);
    // Of nine bytes the first eight count. The eighth, 0x80, sets the sign bit, and the ninth,
    // 0x55, is ignored.
    EXPECT_EQ(tv::le_bytes_to_int64("\x01\x00\x00\x00\x00\x00\x00\x80\x55"s), static_cast<std::int64_t>(0x8000000000000001ULL));
}

TEST_F(Bytes, TextIsPatchedOnlyInTheFirstBlock)
{
    struct Case {
        const char* what;
        std::string in, old_text, new_text, expected;
    };
    // Holds a second match far behind the head, which must be copied as it is even when the text
    // before it grows.
    const std::string tail = std::string(1500, 't') + "-180u36Z";
    const Case cases[] = {
        {"first match, any case, may grow", "\x1B&l0O-180U36Z-180u36Z" + tail, "-180u36Z", "-360u72Z",
         "\x1B&l0O-360u72Z-180u36Z" + tail},
        {"shrinks", "ab-180u36Z", "-180u36Z", "0Z", "ab0Z"},
        {"a text that crosses into the second block stays", std::string(996, '.') + "-180u36Z", "-180u36Z", "X",
         std::string(996, '.') + "-180u36Z"},
        {"later blocks never change", std::string(1000, '.') + "-180u36Z", "-180u36Z", "X",
         std::string(1000, '.') + "-180u36Z"},
    };
    // The search text is 8 bytes long, so at offset 996 it would end at 1004, and at 1000 it lies
    // wholly behind the head; neither is changed. In the first case the match in capitals is
    // replaced and the one right after it stays, so one call changes one place.
    for (const auto& c : cases) {
        tvtest::write_bytes(at("in.pcl"), c.in);
        tv::replace_in_file_head(at("in.pcl"), at("out.pcl"), c.old_text, c.new_text);
        EXPECT_EQ(slurp(at("out.pcl")), c.expected) << c.what;
    }
}

TEST_F(Bytes, FormFeedLineAndListFileNames)
{
    // The first line goes as a whole, "Page 1" included, when it begins with a form feed. An empty
    // first line goes too, while an ordinary one stays. Line ends come out as CR LF in all three
    // results.
    tvtest::write_bytes(at("report.txt"), "\fPage 1\r\nline\r\n");
    EXPECT_EQ(tv::strip_leading_form_feed(at("report.txt"), at("a.txt")), 0);
    EXPECT_EQ(slurp(at("a.txt")), "line\r\n");
    tvtest::write_bytes(at("report2.txt"), "\r\nline\n");
    tv::strip_leading_form_feed(at("report2.txt"), at("b.txt"));
    EXPECT_EQ(slurp(at("b.txt")), "line\r\n");
    tvtest::write_bytes(at("report3.txt"), "first\nline\n");
    tv::strip_leading_form_feed(at("report3.txt"), at("c.txt"));
    EXPECT_EQ(slurp(at("c.txt")), "first\r\nline\r\n");
    EXPECT_EQ(tv::strip_leading_form_feed(at("missing.txt"), at("d.txt")), 1);

    tvtest::write_bytes(at("scene.gltf"), "{\"uri\":\"tvp1.bin\",\"x\":\"tvp1.bin\"}\n\"tvp1.bin\"\n");
    // Both paths are reduced to their file names before the exchange. One name is replaced per
    // line, so the second "tvp1.bin" on the first line stays while the one on the next line
    // changes.
    EXPECT_EQ(tv::replace_name_in_list_file(at("scene.gltf"), "/tmp/x/tvp1.bin", "/out/my scene.bin"), 0);
    EXPECT_EQ(slurp(at("scene.gltf")), "{\"uri\":\"my scene.bin\",\"x\":\"tvp1.bin\"}\r\n\"my scene.bin\"\r\n");
}

} // namespace
