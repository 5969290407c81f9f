// Metadata put into existing files, text export and the JPEG resolution resource.
#include <gtest/gtest.h>

#include <cstring>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixencoders.h"
#include "imaging/io/imageio.h"
#include "io_test_util.h"

namespace {

using iotest::ReadBytes;
using iotest::RunOutput;

std::string FromSOS(const std::string& jpeg) {
  // FF DA is the marker that starts a scan. Everything from its first occurrence on is compared,
  // so changed metadata in front of it does not matter; without the marker the result is empty.
  const std::size_t at = jpeg.find("\xFF\xDA");
  return at == std::string::npos ? std::string() : jpeg.substr(at);
}

TEST(Injection, JpegIPTCAndEXIFLeaveTheImageDataAsItWas) {
  iotest::TempDir dir;
  const std::string f = dir.File("a.jpg");
  ASSERT_TRUE(iotest::MakeWithImageMagick("jpg", f));
  const std::string before = ReadBytes(f);

  TImageIO io;
  // Record 2, dataset 120 is the IPTC caption, which exiftool reports as Caption-Abstract.
  io.Params().WriteIPTCField(2, 120, "A caption");
  ASSERT_TRUE(io.InjectJpegIPTC(f));
  EXPECT_EQ(RunOutput("exiftool -s3 -Caption-Abstract '" + f + "'"), "A caption\n");
  EXPECT_EQ(FromSOS(ReadBytes(f)), FromSOS(before));

  io.Params().SetEXIF_HasEXIFData(true);
  io.Params().SetEXIF_Make("Injected Make");
  ASSERT_TRUE(io.InjectJpegEXIF(f));
  // Both values are asked for, so this also proves that adding EXIF kept the IPTC block written
  // before.
  EXPECT_EQ(RunOutput("exiftool -s3 -Make -Caption-Abstract '" + f + "'"), "Injected Make\nA caption\n");
  EXPECT_EQ(FromSOS(ReadBytes(f)), FromSOS(before));

  // An empty IPTC list rewrites the file without any APP13 block.
  io.Params().IPTC_Info()->Clear();
  ASSERT_TRUE(io.InjectJpegIPTC(f));
  // In compressed scan data an FF byte is followed by 00 or a restart marker, so the pixels cannot
  // produce this pair by chance.
  EXPECT_EQ(ReadBytes(f).find("\xFF\xED"), std::string::npos);
}

TEST(Injection, RefusedFilesStayByteForByte) {
  iotest::TempDir dir;
  // A JPEG without APP0 and APP1 gets no EXIF block; a text file is no JPEG;
  // a big-endian TIFF and a page that does not exist take no tags.
  const std::string bare = dir.File("bare.jpg"), text = dir.File("t.jpg"), be = dir.File("be.tif"),
                    le = dir.File("le.tif");
  ASSERT_TRUE(iotest::Run("convert -size 8x8 xc:gray -strip jpg:" + bare));
  std::string b = ReadBytes(bare);
  // Offset 2 is the first marker after the two-byte start of the file.
  if (b.compare(2, 2, "\xFF\xE0") == 0) {  // drop the JFIF block
    // The length is big-endian and counts its own two bytes but not the marker, hence the 2 added
    // when erasing. A usual JFIF block of length 16 takes 18 bytes.
    const std::size_t len = std::uint8_t(b[4]) << 8 | std::uint8_t(b[5]);
    b.erase(2, len + 2);
    iotest::WriteBytes(bare, b);
  }
  iotest::WriteBytes(text, "not a jpeg at all");
  ASSERT_TRUE(iotest::Run("convert -size 8x8 xc:gray -define tiff:endian=msb tif:" + be));
  // Makes sure the sample really is big-endian; otherwise the refusal below would be tested on the
  // wrong kind of file.
  ASSERT_EQ(ReadBytes(be).substr(0, 2), "MM");
  ASSERT_TRUE(iotest::Run("convert -size 8x8 xc:gray tif:" + le));
  // The copies are taken before any injection and in the order in which the files are compared
  // below.
  const std::string copies[] = {ReadBytes(bare), ReadBytes(text), ReadBytes(be), ReadBytes(le)};

  TImageIO io;
  io.Params().SetEXIF_HasEXIFData(true);
  io.Params().SetEXIF_Make("X");
  EXPECT_FALSE(io.InjectJpegEXIF(bare));
  EXPECT_FALSE(io.InjectJpegIPTC(text));
  EXPECT_FALSE(io.InjectTIFFEXIF(be, 0));
  // Pages count from 0 and this file has one, so page 1 does not exist. The success with page 0
  // further down shows that the number was the reason for the refusal.
  EXPECT_FALSE(io.InjectTIFFEXIF(le, 1));
  EXPECT_EQ(ReadBytes(bare), copies[0]);
  EXPECT_EQ(ReadBytes(text), copies[1]);
  EXPECT_EQ(ReadBytes(be), copies[2]);
  EXPECT_EQ(ReadBytes(le), copies[3]);

  // The same page exists: the tags arrive, written through a fresh file.
  EXPECT_TRUE(io.InjectTIFFEXIF(le, 0));
  EXPECT_EQ(RunOutput("exiftool -s3 -Make '" + le + "'"), "X\n");
  const std::string out = dir.File("out.tif");
  // This overload writes to a second file instead of replacing the one it reads.
  EXPECT_TRUE(io.InjectTIFFEXIF(le, out, 0));
  EXPECT_EQ(RunOutput("exiftool -s3 -Make '" + out + "'"), "X\n");
}

TEST(TextExport, HexPascalAndBase64) {
  iotest::TempDir dir;
  TIXBitmap bmp;
  bmp.Allocate(2, 2, ix24RGB);
  auto io = TImageIO::CreateFromBitmap(&bmp);
  TMemoryStream encoded;
  // The stream holds the plain encoding, against which the size and bytes in each text form are
  // checked.
  io->SaveToStream(&encoded, ftBMP);
  const std::string bytes(static_cast<const char*>(encoded.Memory()), std::size_t(encoded.Size()));

  const std::string hex = dir.File("pic.h");
  io->SaveToText(hex, ftBMP, ixtfHex);
  const std::string h = ReadBytes(hex);
  // The first two bytes, 0x42 and 0x4D, are the letters BM that open a bitmap file.
  EXPECT_EQ(h.rfind("\\\\ Size=" + std::to_string(bytes.size()) + "\n0x42,0x4D,", 0), 0u);
  EXPECT_EQ(h.substr(h.size() - 6), ",0x00\n");  // the last byte without a comma after it
  EXPECT_EQ(io->Params().FileName(), hex);

  const std::string pas = dir.File("pic.pas");
  io->SaveToText(pas, ftBMP, ixtfPascal);
  const std::string p = ReadBytes(pas);
  const std::string name = dir.File("pic_pas");  // the first dot of the whole name
  EXPECT_NE(p.find("const\n  " + name + "_Size = " + std::to_string(bytes.size()) + ";\n  " + name +
                   " : array [0.." + name + "_Size-1] of byte = (\n    $42,$4D,"),
            std::string::npos)
      << p.substr(0, 200);
  EXPECT_EQ(p.substr(p.size() - 6), "$00);\n");
  // Walks through the text line by line and checks the lines of array data, known by four blanks
  // and a dollar sign. None may be longer than 79 characters.
  for (std::size_t at = 0, nl; (nl = p.find('\n', at)) != std::string::npos; at = nl + 1)
    if (p.compare(at, 5, "    $") == 0) EXPECT_LE(nl - at, 4u + 71 + 4);

  const std::string b64 = dir.File("pic.b64");
  io->SaveToText(b64, ftBMP, ixtfBase64);
  // An outside tool does the decoding, so the result does not depend on the library's own idea of
  // base64.
  EXPECT_EQ(RunOutput("base64 -d '" + b64 + "'"), bytes);

  // A failed encoding leaves no text file.
  TImageIO empty;
  const std::string none = dir.File("none.h");
  // This object was given no image, so the encoding fails. The failure shows in Aborting(), and no
  // file may appear.
  empty.SaveToText(none, ftBMP, ixtfHex);
  EXPECT_TRUE(empty.Aborting());
  EXPECT_FALSE(std::filesystem::exists(none));
}

TEST(TextExport, ASCIIArt) {
  iotest::TempDir dir;
  TIXBitmap bmp;
  bmp.Allocate(3, 1, ix24RGB);
  std::uint8_t* row = static_cast<std::uint8_t*>(bmp.GetScanLine(0));
  // Black, middle grey and white, three bytes each. The export turns dark pixels into dense
  // characters, giving W, + and a blank.
  const std::uint8_t px[9] = {0, 0, 0, 128, 128, 128, 255, 255, 255};
  std::memcpy(row, px, 9);
  auto io = TImageIO::CreateFromBitmap(&bmp);
  io->SaveToText(dir.File("a.txt"), ftBMP, ixtfASCIIArt);
  EXPECT_EQ(ReadBytes(dir.File("a.txt")), "W+ \n");
  bmp.SetPixelFormat(ix8g);
  // The name is cleared first, so the empty name at the end proves that an export without output
  // does not record its file.
  io->Params().SetFileName("");
  io->SaveToText(dir.File("g.txt"), ftBMP, ixtfASCIIArt);
  EXPECT_EQ(ReadBytes(dir.File("g.txt")), "");
  EXPECT_EQ(io->Params().FileName(), "");
}

// An APP13 block with a ResolutionInfo resource whose name has NameLen characters.
std::vector<std::uint8_t> ResolutionBlock(int NameLen, std::uint32_t DataSize, int DataBytes) {
  std::vector<std::uint8_t> b = {'P', 'h', 'o', 't', 'o', 's', 'h', 'o', 'p', ' ', '3', '.', '0', 0};
  // The last byte is the length of the resource name, which follows directly after it.
  b.insert(b.end(), {'8', 'B', 'I', 'M', 0x03, 0xED, std::uint8_t(NameLen)});
  for (int i = 0; i < NameLen; ++i) b.push_back('n');
  // The length byte and the name together must fill an even number of bytes. A name of 3 makes 4
  // and needs no padding; an empty name makes 1 and gets a zero.
  if ((NameLen + 1) % 2) b.push_back(0);
  // The declared size is written big-endian and is separate from the number of bytes that follow,
  // so a test can make the two disagree.
  b.insert(b.end(), {std::uint8_t(DataSize >> 24), std::uint8_t(DataSize >> 16), std::uint8_t(DataSize >> 8),
                     std::uint8_t(DataSize)});
  // The filler 0xAA does not occur in the expected resolution data, so bytes that were left alone
  // are easy to tell from rewritten ones.
  b.insert(b.end(), std::size_t(DataBytes), 0xAA);
  return b;
}

TEST(JpegResolution, TheResourceFollowsDpiInsideTheMarkerOnly) {
  TImageIO io;
  io.Params().SetDpiX(300);
  io.Params().SetDpiY(150);
  TIXMarkerList* ml = io.Params().JPEG_MarkerList();
  auto b = ResolutionBlock(3, 16, 16);
  ml->AddMarker(IXJPEG_APP13, b.data(), std::uint16_t(b.size()));
  io.UpdateJpegResolutionInfo();
  const std::uint8_t* d = ml->GetMarkerData(0);
  const std::size_t at = 14 + 6 + 4 + 4;  // id, the padded 3-character name, the size
  // 300 is 0x012C and 150 is 0x0096. Each is stored as a fixed-point number with a zero fraction,
  // followed by two unit fields of 1.
  const std::uint8_t expected[16] = {0x01, 0x2C, 0, 0, 0, 1, 0, 1, 0x00, 0x96, 0, 0, 0, 1, 0, 1};
  EXPECT_EQ(std::memcmp(d + at, expected, 16), 0);

  // Data cut short by the end of the marker, or declared shorter than 16 bytes: untouched.
  for (auto [size, bytes] : {std::pair{16u, 12}, std::pair{12u, 16}}) {
    TImageIO other;
    auto c = ResolutionBlock(0, size, bytes);
    other.Params().JPEG_MarkerList()->AddMarker(IXJPEG_APP13, c.data(), std::uint16_t(c.size()));
    other.UpdateJpegResolutionInfo();
    const std::uint8_t* e = other.Params().JPEG_MarkerList()->GetMarkerData(0);
    // The whole block is compared, not just the data, so a write at any other place in it would
    // show too.
    EXPECT_EQ(std::memcmp(e, c.data(), c.size()), 0);
  }
}

TEST(JpegResolution, ExifToolReadsTheNewResolutionAfterASave) {
  // A JPEG whose Photoshop block holds a resolution resource, loaded and saved at a new resolution.
  iotest::TempDir dir;
  const std::string f = dir.File("r.jpg");
  ASSERT_TRUE(iotest::Run("convert -size 8x8 xc:gray " + f));
  std::string j = ReadBytes(f);
  const auto b = ResolutionBlock(0, 16, 16);
  // The segment length includes its own two bytes. This block has 14 + 7 + 1 + 4 + 16 = 42 bytes,
  // so the length is 44.
  const std::size_t len = b.size() + 2;
  j.insert(2, std::string("\xFF\xED") + char(len >> 8) + char(len & 0xFF) + std::string(b.begin(), b.end()));
  iotest::WriteBytes(f, j);
  TImageIO io;
  io.LoadFromFile(f);
  ASSERT_FALSE(io.Aborting());
  // The new resolution is set after loading, because loading fills the same fields from the file.
  io.Params().SetDpiX(240);
  io.Params().SetDpiY(120);
  io.SaveToFile(dir.File("out.jpg"));
  ASSERT_FALSE(io.Aborting());
  EXPECT_EQ(RunOutput("exiftool -s3 -Photoshop:XResolution -Photoshop:YResolution '" + dir.File("out.jpg") + "'"),
            "240\n120\n");
}

}  // namespace
