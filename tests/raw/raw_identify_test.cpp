// Camera identification over files of every container: make, model, geometry,
// pattern, colours, gains and loader, or why the file is not recognised.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "imaging/codecs/raw/rawdecoder.h"
#include "imaging/container/ixvcl.h"
#include "raw_files.h"

namespace {

using namespace rawtest;

// The decoder holds a plain pointer to the stream. Members are destroyed in reverse order, so d
// goes before stream when an Identified leaves scope. An rc of 0 means the camera was recognised.
struct Identified {
  std::unique_ptr<TMemoryStream> stream;
  std::unique_ptr<TIXRawDecoder> d;
  int rc = 1;
};

// Runs identification alone, without decoding pixels: the file goes into a memory stream, the
// decoder's inputs are set, its state is reset, and identify_camera fills in the fields the tests
// read. Exceptions pass through to the caller.
Identified identify(const Bytes& file, bool FourColour = false) {
  Identified i;
  i.stream = std::make_unique<TMemoryStream>();
  if (!file.empty()) i.stream->Write(file.data(), std::int32_t(file.size()));
  // Writing leaves the position at the end; identification has to start from the first byte.
  i.stream->SetPosition(0);
  i.d = std::make_unique<TIXRawDecoder>();
  // The stream lives on the heap, so this pointer stays valid when the Identified is moved out to
  // the caller.
  i.d->Stream = i.stream.get();
  i.d->RedScale = i.d->BlueScale = 1;
  i.d->FourColorRGB = FourColour;
  reset_decoder_state(*i.d);
  i.rc = identify_camera(*i.d);
  return i;
}

// Overwrites bytes in a copy and inserts nothing, so the length stays the same, which matters for
// files known by their size. The text must fit: at + s.size() may not pass the end of b.
Bytes with_head(Bytes b, std::size_t at, const std::string& s) {
  std::memcpy(b.data() + at, s.data(), s.size());
  return b;
}

// Stores v with its highest byte first, in a copy: 10 at offset 18 becomes 0, 0, 0, 10 in bytes 18
// to 21. The four bytes must already exist.
Bytes be32_at(Bytes b, std::size_t at, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + std::size_t(k)] = std::uint8_t(v >> (24 - 8 * k));
  return b;
}

// The little-endian counterpart of be32_at, for CIFF files: the lowest byte goes first.
Bytes fill_le(Bytes b, std::size_t at, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + std::size_t(k)] = std::uint8_t(v >> (8 * k));
  return b;
}

/// A CRW of the given CIFF model with its sensor size record (no sensor data).
Bytes crw_of(const std::string& Model, int RawW, int RawH) {
  // The width sits at byte 2 and the height at byte 4 of a 16-byte record. The record goes into a
  // nested heap, 0x300A, so identification has to descend to find the size.
  Writer size(false);
  size.u16(0);
  size.u16(std::uint32_t(RawW));
  size.u16(std::uint32_t(RawH));
  size.pad(16);
  return crw({{0x080A, text_record("Canon", Model)}, {0x300A, heap({{0x1031, size.b}})}});
}

// One row of the table: a file and what identification should make of it. With a null loader only
// the failure is checked, plus an empty Make where the row's make is empty; the other values of
// such a row are not compared.
struct Expect {
  const char* name;
  Bytes file;
  bool four;
  const char *make, *model;
  int height, width, top, left;
  std::uint32_t filters;
  int colors;
  float g[4];
  const TIXRawLoader* loader;  // nullptr: not recognised
  int white = 0;               // 0: not checked
};

TEST(RawIdentify, EachContainerNamesItsCameraGeometryAndLoader) {
  using namespace rawloader;
  // A constant sensor will do, since these rows check what is read from headers, sizes and a few
  // marker bytes, not pixels.
  const auto flat = [](int, int) { return 100u; };
  Bytes sinar = with_head(dump(12582980), 0, "8BPS");
  // Height 8 goes to offset 14 and width 10 to offset 18, the geometry that the 8BPS row expects.
  sinar = be32_at(be32_at(sinar, 14, 8), 18, 10);
  const std::uint16_t wb[4] = {512, 256, 256, 1024};
  // Has the same size as the E2500 row but is filled with 0xFF instead of 0, so the contents must
  // decide between the two models.
  Bytes e2100 = dump(2940928, 0xFF);
  // Several rows differ in one property to pin down one decision. The two D100 files differ only
  // in sensor byte 31: zero means packed and a width of 23, one means compressed and a width of
  // 20. Margins show in the geometry: the DCS420 row stores 20 columns, of which 16 are active
  // starting at column 2, and Rollei 1316 x 1032 becomes 1300 x 1030 from left 6, top 1.
  const Expect cases[] = {
      {"OLYMPUS, height rounded up to even", olympus_file("E-10", 16, 11, flat), false, "OLYMPUS", "E-10", 12, 16, 0,
       0, 0x94949494, 3, {1.43f, 1, 1.77f, 1}, &unpacked_be_shr2},
      {"OLYMPUS E-1", olympus_file("E-1", 16, 12, flat), false, "OLYMPUS", "E-1", 12, 16, 0, 0, 0x61616161, 3,
       {1.57f, 1, 1.48f, 1}, &unpacked_le_shr2},
      {"Kodak with curve", kodak_file("DCS420", 20, 8, 1, flat, {1, 2, 3}), false, "Kodak", "DCS420", 8, 16, 0, 2,
       0x61616161, 3, {1.327f, 1, 2.074f, 1}, &kodak_easy},
      {"Kodak model in no row", kodak_file("DCS999", 20, 8, 0, flat, {}), false, "Kodak", "DCS999", 8, 20, 0, 0,
       0x61616161, 3, {1, 1, 1, 1}, &kodak_easy},
      {"Kodak compression 5", kodak_file("DCS420", 20, 8, 5, flat, {}), false, "Kodak", "DCS420", 8, 16, 0, 2,
       0x61616161, 3, {1.327f, 1, 2.074f, 1}, nullptr},
      {"Leaf, wide", leaf_file(16, 12, flat), false, "Leaf", "", 12, 16, 0, 0, 0x94949494, 3,
       {1.1629f, 1, 1.3556f, 1}, &unpacked_be, 65535},
      {"Leaf, tall", leaf_file(12, 16, flat), false, "Leaf", "", 16, 12, 0, 0, 0x16161616, 3,
       {1.1629f, 1, 1.3556f, 1}, &unpacked_be, 65535},
      {"Leaf, four colours", leaf_file(16, 12, flat), true, "Leaf", "", 12, 16, 0, 0, 0xB4B4B4B4, 4,
       {1.1629f, 1, 1.3556f, 1}, &unpacked_be},
      {"NIKON D1", nikon_file("NIKON D1", 20, 6, 1, packed12(6, 20, flat)), false, "NIKON", "D1", 6, 20, 0, 0,
       0x16161616, 3, {0.838f, 1, 1.095f, 1}, &nikon_packed},
      {"NIKON D1X", nikon_file("NIKON D1X", 4030, 4, 1, packed12(4, 4030, flat)), false, "NIKON", "D1X", 4, 4024, 0,
       0, 0x16161616, 3, {1.91f, 1, 1.22f, 1}, &nikon_packed},
      {"NIKON without raw data", nikon_file("NIKON D1", 0, 0, 1, {}), false, "", "", 0, 0, 0, 0, 0, 0, {}, nullptr},
      {"NIKON D100 packed", nikon_file("NIKON D100", 20, 4, 34713, Bytes(1024, 0)), false, "NIKON", "D100", 4, 23, 0,
       0, 0x61616161, 3, {2.374f, 1, 1.677f, 1}, &nikon_packed, 15632},
      {"NIKON D100 compressed", nikon_file("NIKON D100", 20, 4, 34713, with_head(Bytes(1024, 0), 31, "\x01")), false,
       "NIKON", "D100", 4, 20, 0, 0, 0x61616161, 3, {2.374f, 1, 1.677f, 1}, &nikon_compressed},
      {"MRW", mrw_file("DiMAGE 7", 10, 6, wb, flat), false, "MINOLTA", "DiMAGE 7", 6, 10, 0, 0, 0x94949494, 3,
       {1.42f, 1, 1.25f, 1}, &unpacked_be_shl2, 15860},
      {"MRW DiMAGE A1", mrw_file("DiMAGE A1", 10, 6, wb, flat), false, "MINOLTA", "DiMAGE A1", 6, 10, 0, 0,
       0x94949494, 3, {1.42f, 1, 1.25f, 1}, &bitpacked12, 15916},
      {"Rollei", rollei_file(16, 8, [](std::int64_t) { return 5u; }), false, "Rollei", "d530flex", 8, 16, 0, 0,
       0x16161616, 3, {1.8f, 1, 1.3f, 1}, &rollei_10bit},
      {"Rollei 1316", rollei_file(1316, 1032, [](std::int64_t) { return 5u; }), false, "Rollei", "d530flex", 1030,
       1300, 1, 6, 0x16161616, 3, {1.8f, 1, 1.3f, 1}, &rollei_10bit},
      {"Nucore", nucore_file(6, 4, flat), false, "Nucore", "RAW", 4, 6, 0, 0, 0x61616161, 3, {1, 1, 1, 1}, &nucore},
      {"Phase One 2060", phaseone_header(3110, 2060), false, "Phase One", "LightPhase", 2048, 3080, 5, 22, 0x94949494,
       3, {1.331f, 1, 1.154f, 1}, &phaseone_scrambled, 65535},
      {"Phase One 4128", phaseone_header(4130, 4128), false, "Phase One", "H20", 4098, 4098, 20, 26, 0x49494949, 3,
       {1.963f, 1, 1.43f, 1}, &phaseone_scrambled},
      {"8BPS", sinar, false, "Sinar", "", 8, 10, 0, 0, 0x61616161, 3, {1, 1, 1, 1}, &unpacked_be, 65535},
      {"FUJIFILM", fujifilm_header("FinePix S5000"), false, "FUJIFILM", "FinePix S5000", 2499, 2500, 0, 0, 0x49494949,
       3, {1.639f, 1, 1.438f, 1}, &finepix_s5000, 63488},
      {"size 62464", dump(62464), false, "Kodak", "DC20", 242, 249, 0, 0, 0x8D8D8D8D, 4, {1, 1.179f, 1.209f, 1.036f},
       &kodak_easy},
      {"size 2465792, four colours left alone", dump(2465792), true, "NIKON", "E950", 1203, 1616, 0, 0, 0x4B4B4B4B, 4,
       {1.18193f, 1, 1.16452f, 1.1725f}, &coolpix_e950},
      {"size 4771840, E990 test true", dump(4771840), false, "NIKON", "E990", 1540, 2064, 0, 0, 0xB4B4B4B4, 4,
       {1.196f, 1.246f, 1.018f, 1}, &nikon_packed},
      {"size 4771840, E990 test false", dump(4771840, 0x33), false, "NIKON", "E995", 1540, 2064, 0, 0, 0xE1E1E1E1, 4,
       {1.253f, 1.178f, 1, 1.035f}, &nikon_packed},
      {"size 2940928, E2100", e2100, false, "NIKON", "E2100", 1206, 1616, 0, 0, 0x94949494, 3, {1.945f, 1, 1.04f, 1},
       &coolpix_e2100},
      {"size 2940928, E2500", dump(2940928), false, "NIKON", "E2500", 1204, 1616, 0, 0, 0x4B4B4B4B, 4,
       {1.3f, 1.3f, 1, 1.148f}, &nikon_packed},
      {"size 1976352", dump(1976352), false, "Casio", "QV-2000UX", 1208, 1632, 0, 0, 0x94949494, 3, {1, 1, 1, 1},
       &eight_bit},
      {"unknown size", dump(12345), false, "", "", 0, 0, 0, 0, 0, 0, {}, nullptr},
      {"Adobe", olympus_file("E-10", 16, 12, flat, "Adobe Photoshop CS"), false, "", "", 0, 0, 0, 0, 0, 0, {}, nullptr},
      {"CRW PowerShot 600", crw_of("Canon PowerShot 600", 896, 613), false, "Canon", "PowerShot 600", 613, 854, 0, 0,
       0xE1E4E1E4, 4, {1.137f, 1.257f, 1, 1}, &powershot600},
      {"CRW PowerShot Pro90 IS", crw_of("Canon PowerShot Pro90 IS", 1896, 1440), false, "Canon", "PowerShot Pro90 IS",
       1440, 1896, 0, 0, 0xB4B4B4B4, 4, {1.496f, 1.509f, 1, 1.009f}, &canon_compressed},
      {"CRW EOS 10D", crw_of("Canon EOS 10D", 3344, 2480), false, "Canon", "EOS 10D", 2472, 3288, 6, 4, 0x94949494, 3,
       {1.621f, 1, 1.528f, 1}, &canon_compressed},
  };
  for (const Expect& e : cases) {
    SCOPED_TRACE(e.name);
    Identified i = identify(e.file, e.four);
    const TIXRawDecoder& D = *i.d;
    // A loader that is named but not built yet leaves its file unrecognised.
    EXPECT_EQ(i.rc == 0, e.loader && e.loader->Run);
    // Rows such as Kodak compression 5 end here although their make was known; only rows with an
    // empty make also require that Make was left empty.
    if (!e.loader) {
      if (std::string(e.make).empty()) {
        EXPECT_EQ(D.Make, "");
      }
      continue;
    }
    EXPECT_EQ(D.Make, e.make);
    EXPECT_EQ(D.Model, e.model);
    EXPECT_EQ(D.Height, e.height);
    EXPECT_EQ(D.Width, e.width);
    EXPECT_EQ(D.TopMargin, e.top);
    EXPECT_EQ(D.LeftMargin, e.left);
    EXPECT_EQ(D.Filters, e.filters);
    EXPECT_EQ(D.Colors, e.colors);
    // The gains are decimal fractions held as floats, so they are compared with a small tolerance.
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(D.ChannelGain[c], e.g[c], 1e-5) << "gain " << c;
    // Compares addresses: the decoder must point at the very loader object named in the row.
    EXPECT_EQ(D.Loader, e.loader);
    if (e.white) {
      EXPECT_EQ(D.WhiteLevel, e.white);
    }
  }
}

TEST(RawIdentify, ContainerValuesReachTheRecord) {
  // One strip's offset sits in the entry itself.
  const Bytes oly = olympus_file("E-10", 16, 12, [](int, int) { return 1u; });
  Identified i = identify(oly);
  ASSERT_EQ(i.rc, 0);
  // The sensor is the last part of the file, 16 * 12 words of 2 bytes, so it begins 384 bytes
  // before the end.
  EXPECT_EQ(i.d->DataOffset, std::int64_t(oly.size()) - 16 * 12 * 2);
  // Identification also leaves the stream at the sensor data, where reading the pixels begins.
  EXPECT_EQ(i.stream->Position(), i.d->DataOffset);

  // Red is 512 / 256 = 2 and blue is 1024 / 256 = 4, so swapping the two would show.
  const std::uint16_t wb[4] = {512, 256, 256, 1024};
  i = identify(mrw_file("DiMAGE 7", 10, 6, wb, [](int, int) { return 1u; }));
  EXPECT_FLOAT_EQ(i.d->CameraRed, 2);
  EXPECT_FLOAT_EQ(i.d->CameraBlue, 4);
  // A divisor of 0 keeps the multiplier rather than making it infinite.
  const std::uint16_t zero[4] = {512, 0, 0, 1024};
  i = identify(mrw_file("DiMAGE 7", 10, 6, zero, [](int, int) { return 1u; }));
  EXPECT_EQ(i.d->CameraRed, 0);
  EXPECT_EQ(i.d->CameraBlue, 0);

  i = identify(leaf_file(16, 12, [](int, int) { return 1u; }), false);
  ASSERT_EQ(i.rc, 0);
  EXPECT_EQ(i.d->RawWidth, 16);
  EXPECT_EQ(i.d->RawHeight, 12);

  // A Canon file in TIFF form is lossless JPEG whatever its model.
  i = identify(tiff(false, {Text(271, "Canon"), Text(272, "Canon EOS 9X")}, {}, {}));
  EXPECT_EQ(i.d->Filters, 0x61616161u);
  EXPECT_EQ(i.d->Loader, &rawloader::jpeg_lossless);
  // The maker's name is cut from the front of the model: "Canon EOS 9X" becomes "EOS 9X".
  EXPECT_EQ(i.d->Model, "EOS 9X");
}

TEST(RawIdentify, CiffBalanceIndexInsideAndOutsideItsTables) {
  // 0x102A names the balance entry; 0x10A9 holds entries of a, b, c, d at 2 + 8 x wbi.
  const auto file = [](int wbi, int entries, bool named = true) {
    Writer idx(false);
    // Pads the record to 14 bytes, so the index lands at offset 14.
    idx.pad(14);
    idx.u16(std::uint32_t(wbi));
    Writer wb(false);
    wb.u16(0);
    // Only the first value changes with the entry, so the red multiplier tells which entry was
    // used: entry 3 gives 603 / 300 = 2.01, while blue is 800 / 200 = 4 in each.
    for (int e = 0; e < entries; ++e)
      for (std::uint32_t v : {600u + e, 300u, 200u, 800u}) wb.u16(v);
    std::vector<Record> r = {{0x080A, text_record("Canon", "Canon EOS 10D")}, {0x10A9, wb.b}};
    // Placed between the model and the balance table, so a walk in record order knows the index
    // before it reaches the table.
    if (named) r.insert(r.begin() + 1, {0x102A, idx.b});
    return crw(r);
  };
  struct Case {
    const char* name;
    Bytes file;
    float red, blue;
  } cases[] = {
      {"wbi 1 (10D remap 1)", file(1, 10), 601.0f / 300, 4},
      {"wbi 2 (10D remap 3)", file(2, 10), 603.0f / 300, 4},
      {"wbi past the remap table and the record", file(200, 10), 0, 0},
      {"remapped entry past the record", file(9, 4), 0, 0},
      {"no index record", file(0, 10, false), 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Identified i = identify(k.file);
    // The model must be found in every case: an unusable balance index costs only the multipliers,
    // which then stay 0.
    EXPECT_EQ(i.d->Model, "EOS 10D");
    EXPECT_FLOAT_EQ(i.d->CameraRed, k.red);
    EXPECT_FLOAT_EQ(i.d->CameraBlue, k.blue);
  }
}

TEST(RawIdentify, DirectoriesAndHeapsThatPointBackEnd) {
  // The first directory's next-directory offset points at itself.
  Bytes oly = olympus_file("E-10", 16, 12, [](int, int) { return 1u; });
  // The header takes 8 bytes, the entry count 2 and the six entries 12 each, so the next-directory
  // offset is at 82. Adding a tag to olympus_file moves it.
  const std::size_t next = 8 + 2 + 12 * 6;
  // 8 is the offset of the first directory itself, so following the link without a check would
  // loop forever.
  oly = be32_at(oly, next, 8);
  Identified i = identify(oly);
  EXPECT_EQ(i.rc, 0);
  EXPECT_EQ(i.d->Model, "E-10");

  // A sub-heap record whose data is the whole root heap again.
  Bytes c = crw({{0x080A, text_record("Canon", "Canon PowerShot 600")}, {0x300A, Bytes(8, 0)}});
  // The root heap starts behind the 26-byte file header and runs to the end of the file.
  const std::size_t root = 26, heapLen = c.size() - root;
  // The heap's last four bytes hold the offset of its record table, little-endian and counted from
  // the heap's start.
  const std::uint32_t table = std::uint32_t(c[c.size() - 4] | (c[c.size() - 3] << 8) | (c[c.size() - 2] << 16) | (c[c.size() - 1] << 24));
  // Skips the 2-byte record count, the first 10-byte record and the second record's 2-byte type to
  // reach that record's length. With this length and the offset 0 written next, the sub-heap
  // contains itself.
  c = fill_le(c, root + table + 2 + 10 + 2, std::uint32_t(heapLen));
  c = fill_le(c, root + table + 2 + 10 + 6, 0);
  i = identify(c);
  // Reaching this line shows that the descent ended; the make read from the text record must
  // survive it.
  EXPECT_EQ(i.d->Make, "Canon");

  // A list of 4096 sub-directories, every one the same directory of 4000 entries
  // (64 kB): the walk ends after reading a few times the file, not its 16 million
  // entries.
  struct TCounted : TMemoryStream {
    std::int64_t read = 0;
    // Counts the bytes really delivered, not those asked for, so a read at the end of the file
    // adds only what was there.
    std::int32_t Read(void* Buffer, std::int32_t Count) override {
      const std::int32_t got = TMemoryStream::Read(Buffer, Count);
      read += got;
      return got;
    }
  } counted;
  Writer w(false);
  w.text("II");
  w.u16(42);
  w.u32(8);
  // The list of 4096 four-byte offsets starts at 32 and ends at 32 + 16384 = 16416, where the
  // shared directory begins.
  const std::uint32_t list = 32, sub = list + 4 * 4096;
  w.u16(1);
  // The root's single entry: tag 330 with 4096 long values stored at list.
  w.u16(330), w.u16(4), w.u32(4096), w.u32(list);
  w.u32(0);
  w.pad(list);
  for (int k = 0; k < 4096; ++k) w.u32(sub);
  w.u16(4000);
  // Each entry has its own tag, 1000 to 4999, and carries one short of value 0, so the directory
  // is large but names no camera.
  for (int k = 0; k < 4000; ++k) w.u16(1000 + k), w.u16(3), w.u32(1), w.u32(0);
  w.u32(0);
  counted.Write(w.b.data(), std::int32_t(w.b.size()));
  counted.SetPosition(0);
  // Set up by hand because identify() creates its own stream, which would not count the reads.
  TIXRawDecoder d;
  d.Stream = &counted;
  reset_decoder_state(d);
  EXPECT_NE(identify_camera(d), 0);
  // The file is 64422 bytes, so the limit is 515376. Walking the directory once for each list item
  // would read about 196 million bytes.
  EXPECT_LT(counted.read, 8 * std::int64_t(w.b.size()));
}

TEST(RawIdentify, OrdinaryImagesAndCutHeadersAreNotCameraFiles) {
  // Too short for the byte order and header length: the stream's error, not a camera.
  EXPECT_THROW(identify(Bytes{'I', 'I', 0}), EReadError);
  // A TIFF header whose directory lies past the end of the file.
  Bytes t = tiff(false, {Text(271, "NIKON")}, {}, {});
  // Keeps just the 8-byte header, whose directory offset now equals the file's length; the NIKON
  // text is gone with the rest.
  t.resize(8);
  // Unlike the three-byte file, this one must end with a plain "not recognised" and no exception.
  EXPECT_EQ(identify(t).rc, 1);
}

}  // namespace
