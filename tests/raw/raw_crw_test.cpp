// CRW metadata and embedded JPEGs, the thumbnail mode, and the files the
// reader must refuse without harm: cut, oversized, foreign or unknown.
#include <gtest/gtest.h>

#include <cstdlib>

#include "imaging/codecs/raw/raw.h"
#include "imaging/codecs/raw/rawdecoder.h"
#include "imaging/container/ixexif.h"
#include "imaging/io/imageio.h"
#include "imaging/io/iometa.h"
#include "imaging/io/ioregistry.h"
#include "imaging/processing/ixproc.h"
#include "raw_files.h"
#include "raw_test_util.h"

namespace {

using namespace rawtest;

TEST(RawCrw, MetadataSmallerJpegAsThumbnailLargerThroughTheCrwLoad) {
  LibraryInitialize();
  const Bytes file = powershot600_crw();
  {
    auto s = memory(file);
    ASSERT_LT(IXFindTIFFHeader(s.get()), 0) << "the fixture must read as CIFF, not TIFF";
  }
  TIOParamBlock p;
  auto s = memory(file);
  crw_read_metadata(s.get(), p);
  EXPECT_EQ(p.EXIF_Make(), "Canon");
  EXPECT_EQ(p.EXIF_Model(), "Canon PowerShot 600");
  ASSERT_TRUE(p.EXIF_Bitmap());
  EXPECT_EQ(p.EXIF_Bitmap()->Width(), 32);
  EXPECT_EQ(p.EXIF_Bitmap()->Height(), 24);
  // One maker-note item of 10 bytes: five 16-bit values behind a one-entry directory.
  const Bytes want = {1, 0, 4, 0, 3, 0, 5, 0, 0, 0, 14, 0, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0};
  EXPECT_EQ(p.EXIF_MakerNote()->Data(), want);

  TIXBitmap big;
  s = memory(file);
  IXCRWExtractJpeg(&big, s.get());
  EXPECT_EQ(big.Width(), 64);
  EXPECT_EQ(big.Height(), 48);

  Folder dir;
  save(dir / "shot.crw", file);
  TIXBitmap viaIO;
  auto io = TImageIO::CreateFromBitmap(&viaIO);
  io->LoadJpegFromFileCRW(dir / "shot.crw");
  EXPECT_EQ(viaIO.Width(), 64);
  EXPECT_EQ(io->Params().FileType(), ftRAW);

  // The thumbnail mode gives exactly the small JPEG, no decode.
  Decoded thumb = decode(file, [](TIOParamBlock& q) { q.SetRAW_GetExifThumbnail(true); });
  EXPECT_FALSE(thumb.aborted);
  EXPECT_EQ(thumb.bitmap->Width(), 32);
  EXPECT_EQ(thumb.bitmap->Height(), 24);
  const TRGB c = thumb.bitmap->GetPixels(10, 10);
  EXPECT_NEAR(c.r, 0x30, 4);  // the colour number is blue, green, red
  EXPECT_NEAR(c.b, 0xC0, 4);

  // Without the thumbnail mode the sensor is decoded.
  Decoded full = decode(file);
  ASSERT_FALSE(full.aborted);
  EXPECT_EQ(full.bitmap->Width(), 852);
  EXPECT_EQ(full.bitmap->Height(), 611);
  EXPECT_EQ(full.params->RAW_Camera(), "Canon PowerShot 600 ");
}

TEST(RawCrw, NoJpegAndNoCiffLeaveThingsAlone) {
  LibraryInitialize();
  TIOParamBlock p;
  auto s = memory(powershot600_crw(false));
  crw_read_metadata(s.get(), p);
  ASSERT_TRUE(p.EXIF_Bitmap());
  EXPECT_TRUE(p.EXIF_Bitmap()->IsEmpty());
  TIXBitmap keep(3, 2, ix24RGB);
  s = memory(powershot600_crw(false));
  IXCRWExtractJpeg(&keep, s.get());
  EXPECT_EQ(keep.Width(), 3);

  // Neither "II"/"MM" nor the heap mark: both readers do nothing.
  Bytes other(64, 'x');
  TIOParamBlock q;
  s = memory(other);
  crw_read_metadata(s.get(), q);
  EXPECT_EQ(q.EXIF_Bitmap(), nullptr);
  EXPECT_EQ(q.EXIF_Make(), "");
  s = memory(other);
  IXCRWExtractJpeg(&keep, s.get());
  EXPECT_EQ(keep.Width(), 3);

  // A sub-heap that points back at its own heap ends.
  Bytes loop = crw({{0x080A, text_record("Canon", "Canon PowerShot 600")}, {0x300A, Bytes(8, 0)}});
  const std::size_t n = loop.size();
  const std::uint32_t table = std::uint32_t(loop[n - 4] | (loop[n - 3] << 8) | (loop[n - 2] << 16) | (loop[n - 1] << 24));
  const std::size_t rec = 26 + table + 2 + 10;
  const std::uint32_t len = std::uint32_t(n - 26);
  for (int k = 0; k < 4; ++k) {
    loop[rec + 2 + std::size_t(k)] = std::uint8_t(len >> (8 * k));
    loop[rec + 6 + std::size_t(k)] = 0;
  }
  TIOParamBlock r;
  s = memory(loop);
  crw_read_metadata(s.get(), r);
  EXPECT_EQ(r.EXIF_Make(), "Canon");
  s = memory(loop);
  IXCRWExtractJpeg(&keep, s.get());

  // Eight sub-heaps that all point back at their heap: walked each time, they
  // would take some 8^8 reads of records from 164 bytes. The walk reads no
  // more records than the file has room for.
  struct TCountingStream : TMemoryStream {
    std::int64_t reads = 0;
    std::int32_t Read(void* Buffer, std::int32_t Count) override {
      ++reads;
      return TMemoryStream::Read(Buffer, Count);
    }
  };
  std::vector<Record> records = {{0x080A, text_record("Canon", "Canon PowerShot 600")}};
  for (int k = 0; k < 8; ++k) records.push_back({0x300A, Bytes(2, 0)});
  Bytes many = crw(records);
  const std::size_t m = many.size();
  const std::uint32_t at = std::uint32_t(many[m - 4] | (many[m - 3] << 8) | (many[m - 2] << 16) | (many[m - 1] << 24));
  for (std::size_t i = 1; i < records.size(); ++i)
    for (int k = 0; k < 4; ++k) {
      const std::size_t e = 26 + at + 2 + 10 * i;
      many[e + 2 + std::size_t(k)] = std::uint8_t(std::uint32_t(m - 26) >> (8 * k));
      many[e + 6 + std::size_t(k)] = 0;
    }
  for (const bool extract : {false, true}) {
    TCountingStream counted;
    counted.Write(many.data(), std::int32_t(many.size()));
    counted.SetPosition(0);
    TIOParamBlock t;
    if (extract) {
      IXCRWExtractJpeg(&keep, &counted);
    } else {
      crw_read_metadata(&counted, t);
      EXPECT_EQ(t.EXIF_Make(), "Canon");
    }
    EXPECT_LT(counted.reads, std::int64_t(8 * many.size())) << (extract ? "the JPEG search" : "the metadata");
  }
}

TEST(RawBadInput, CutHugeUnknownAndRefusedGeometry) {
  const Bytes leaf = leaf_file(16, 12, ramp(60000));
  {  // cut inside the sensor: failure, and no half image left
    Decoded d = decode(Bytes(leaf.begin(), leaf.end() - 40), [](TIOParamBlock&) {});
    EXPECT_TRUE(d.aborted);
    EXPECT_TRUE(d.bitmap->IsEmpty());
  }
  for (std::uint32_t side : {60000u, 3000000u}) {
    SCOPED_TRACE(side);
    // A header claiming far more than the file holds takes the failure path before allocating.
    Decoded d = decode(tiff(true, {Long(256, side), Long(257, side), Short(262, 32803), SensorOffset(324)}, {}, Bytes(64, 1)));
    EXPECT_TRUE(d.aborted);
    EXPECT_TRUE(d.bitmap->IsEmpty());
  }
  {  // an unknown camera leaves the caller's bitmap as it was
    LibraryInitialize();
    Decoded d;
    d.bitmap->Allocate(4, 3, ix24RGB);
    auto s = memory(dump(12345));
    TProgressRec p;
    p.Aborting = &d.aborted;
    IXRAWRead(s.get(), d.bitmap.get(), *d.params, p, false);
    EXPECT_TRUE(d.aborted);
    EXPECT_EQ(d.bitmap->Width(), 4);
  }
  {  // stored rows narrower than the active width and its margin
    Decoded d = decode(nikon_file("NIKON D2H", 100, 4, 1, packed12(4, 100, ramp(4000))));
    EXPECT_TRUE(d.aborted);
  }
  {  // a tone curve of no entries keeps the identity
    const auto pixels = [](int r, int c) { return std::uint32_t(40 + r * 9 + c); };
    const Bytes none = kodak_file("DCS999", 12, 8, 1, pixels, {});
    Bytes empty = tiff(false, {Text(271, "Kodak"), Text(272, "DCS999"), {291, 3, 0, 0, Tag::Blob, Bytes(2, 0)}, SubIfdPointer()},
                       {Long(256, 12), Long(257, 8), Short(259, 1), Short(262, 32803), SensorOffset(273)},
                       bytes8(8, 12, pixels), 12);
    Decoded a = decode(none), b = decode(empty);
    ASSERT_FALSE(a.aborted);
    ASSERT_FALSE(b.aborted);
    EXPECT_TRUE(IXBitmapsEqual(a.bitmap.get(), b.bitmap.get()));
  }
}

TEST(RawBadInput, OrdinaryImagesAreNotCameraFilesAndKeepTheirPosition) {
  LibraryInitialize();
  Folder dir;
  for (const char* name : {"a.jpg", "a.png", "a.tif"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(std::system(("/usr/bin/convert -size 40x30 gradient:red-blue '" + dir / name + "' 2>/dev/null").c_str()), 0);
    Bytes b = load_file(dir / name);
    b.insert(b.begin(), 3, 0);  // the image three bytes into the stream
    auto s = memory(b);
    s->SetPosition(3);
    TMemoryStream& m = *s;
    EXPECT_FALSE(IXRAWProbe(&m));
    EXPECT_EQ(m.Position(), 3);
  }
}

}  // namespace
