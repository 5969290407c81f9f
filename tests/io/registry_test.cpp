// The format registry and content detection.
#include <functional>
#include <string>
#include <vector>

#include "imaging/container/ixstreams.h"
#include "imaging/container/ixvcl.h"
#include "imaging/io/iocodecs.h"
#include "imaging/io/ioregistry.h"
#include "io_test_util.h"

namespace {

using iotest::TempDir;

TEST(FormatRegistry, BuiltInEntriesInRegistrationOrder) {
  std::vector<int> types;
  for (int i = 0; i < FileFormatsCount(); ++i) types.push_back(FileFormatAt(i)->FileType);
  // The list fixes both which types are built in and their order; type 21, for instance, stands
  // between 5 and 6. Any entry added to or moved in the table has to be changed here as well.
  std::vector<int> expected = {1, 2, 3, 4, 5, 21, 6, 7, 8, 28, 9, 10, 11, 12, 16, 13, 14, 17, 18, 19, 20, 24, 25, 26, 27};
  if (IXWICAvailable()) expected.push_back(29);
  EXPECT_EQ(types, expected);
  for (int i = 0; i < FileFormatsCount(); ++i) EXPECT_TRUE(FileFormatAt(i)->InternalFormat);
  // Readable / writable marks: cursor, DICOM, metafiles and camera RAW are read only, PS and PDF written only.
  for (int t : {7, 28, 9, 10, 20}) {
    // The type is streamed after the check so that a failure inside the loop tells which format it
    // was.
    EXPECT_NE(FindFormatByType(t)->ReadFunction, nullptr) << t;
    EXPECT_EQ(FindFormatByType(t)->WriteFunction, nullptr) << t;
  }
  for (int t : {17, 18}) {
    EXPECT_EQ(FindFormatByType(t)->ReadFunction, nullptr) << t;
    EXPECT_NE(FindFormatByType(t)->WriteFunction, nullptr) << t;
  }
}

TEST(FormatRegistry, NoTwoEntriesShareAnExtension) {
  std::vector<std::string> seen;
  for (int i = 0; i < FileFormatsCount(); ++i) {
    const TIXFileFormatInfo* e = FileFormatAt(i);
    for (int k = 0; k < CountFormatExtensions(e->FileType); ++k) {
      const std::string x = GetFormatExtension(e->FileType, k);
      // The list holds the extensions of all earlier entries and those already read from the
      // current one, so a repeat within a single format fails too.
      EXPECT_EQ(std::count(seen.begin(), seen.end(), x), 0) << x;
      seen.push_back(x);
      // The pointer itself is compared, so the lookup must lead back to this very registry entry
      // and not merely to one of the same type.
      EXPECT_EQ(FindFormatByExtension(x), e) << x;
    }
  }
}

TEST(FormatRegistry, ExtensionLookups) {
  struct Case {
    const char* ext;
    int type;  // 0: not found
  };
  // The rows show the lookup rules: one leading dot is optional and letter case is ignored, but
  // blanks are not trimmed, so "tif " finds nothing. An empty text and a lone dot find nothing
  // either.
  const Case cases[] = {{"tif", 1}, {".TIF", 1}, {"Tiff", 1}, {".g3f", 1}, {"", 0},      {".", 0},
                        {"tif ", 0}, {"pix", 11}, {"win", 0},  {"jpe", 3},  {"dicom", 28}, {"V2", 28}};
  for (const Case& c : cases) {
    const TIXFileFormatInfo* e = FindFormatByExtension(c.ext);
    // A null entry counts as type 0, so one column of the table serves for both found and not
    // found.
    EXPECT_EQ(e ? e->FileType : 0, c.type) << '"' << c.ext << '"';
  }
  EXPECT_EQ(FileTypeOfExtension("CR2"), 20);
  EXPECT_EQ(FileTypeOfExtension("avi"), 0);
  // Type 21 is registered but has no extensions, while type 15 below is not registered at all.
  // Both give a count of 0, so the count does not tell the two apart.
  EXPECT_EQ(CountFormatExtensions(21), 0);
  EXPECT_EQ(GetFormatExtension(21, 0), "");
  EXPECT_EQ(CountFormatExtensions(20), 13);
  // Indices start at 0 and TIFF has six extensions, so 5 is the last one. 6 and -1 lie just
  // outside and give an empty string.
  EXPECT_EQ(GetFormatExtension(1, 5), "XIF");
  EXPECT_EQ(GetFormatExtension(1, 6), "");
  EXPECT_EQ(GetFormatExtension(1, -1), "");
  EXPECT_EQ(CountFormatExtensions(15), 0);
}

TEST(FormatRegistry, ReadableExtensionsAndFilters) {
  // PostScript is refused because it has no reader. The second argument decides about video files:
  // the same .mpg name passes with true and fails with false.
  EXPECT_FALSE(IsReadableFileExtension("/x/a.ps", true));
  EXPECT_TRUE(IsReadableFileExtension("/x/a.mpg", true));
  EXPECT_FALSE(IsReadableFileExtension("/x/a.mpg", false));
  EXPECT_TRUE(IsReadableFileExtension("/x/A.JPG", false));
  EXPECT_FALSE(IsReadableFileExtension("/x/a", false));

  const std::string w = BuildFormatFilter(false, true, false);
  // Searching backwards from position 0 can match at the start alone, which makes this a prefix
  // test. It also fixes the order of the extensions, TIFF first, then GIF and JPEG.
  EXPECT_EQ(w.rfind("*.tif;*.tiff;*.fax;*.g3n;*.g3f;*.xif;*.gif;*.jpg;", 0), 0u) << w;
  // These belong to formats without a write function, so a filter for saving must not offer them.
  for (const char* x : {"*.cur", "*.dcm", "*.wmf", "*.emf", "*.crw"}) EXPECT_EQ(w.find(x), std::string::npos) << x;
  EXPECT_NE(w.back(), ';');
  const std::string r = BuildFormatFilter(true, false, true);
  EXPECT_NE(r.find("*.cur;"), std::string::npos);
  EXPECT_EQ(r.find("*.ps;"), std::string::npos);
  // The expected text is exactly 30 characters long, so the cut takes the whole video group and
  // shows that it closes the filter without a semicolon.
  EXPECT_EQ(r.substr(r.size() - 30), "*.avi;*.mpe;*.mpg;*.mpeg;*.wmv");
  // With video added, the list for writing must grow by this one extension. Cutting at the length
  // of the earlier filter leaves just the added part, including the semicolon that joins it.
  EXPECT_EQ(BuildFormatFilter(false, true, true).substr(w.size()), ";*.avi");
  EXPECT_EQ(BuildFormatFilter(false, false, false), "");
}

TEST(FormatRegistry, HDPhotoOnlyWithItsCodec) {
  // The entry depends on the machine the test runs on, so both outcomes are checked: found by type
  // and extension, or by neither.
  if (IXWICAvailable()) {
    EXPECT_NE(FindFormatByType(29), nullptr);
    EXPECT_EQ(FileTypeOfExtension("jxr"), 29);
  } else {
    EXPECT_EQ(FindFormatByType(29), nullptr);
    EXPECT_EQ(FindFormatByExtension("jxr"), nullptr);
  }
}

TEST(FormatRegistry, UnregisterAndRebuild) {
  // The registry is shared by the whole process, so a format removed here would be missing in
  // later tests too. FreeFileFormats and the lookup after it bring the built-in table back.
  UnregisterFileFormat(ftPCX);
  EXPECT_EQ(FindFormatByType(ftPCX), nullptr);
  EXPECT_EQ(FileTypeOfExtension("pcx"), 0);
  UnregisterFileFormat(ftPCX);  // nothing left to remove
  FreeFileFormats();
  // The next lookup starts the unit again with the built-in table.
  EXPECT_NE(FindFormatByType(ftPCX), nullptr);
  EXPECT_EQ(FindFormatByType(ftPCX)->FullName, "PaintBrush");
}

// ---- content detection ----------------------------------------------------------------------

/// One format of the detection table: how to make a sample and which codec test it needs.
struct DetectCase {
  const char* name;
  int type;
  /// ImageMagick coder, or empty when the bytes are written here.
  const char* coder;
  std::string bytes;
  /// Whether the content test the row needs is there (the front door's own tests always are).
  std::function<bool()> probeAvailable;
};

// GoogleTest finds this function by the type of its argument and prints the name instead of the
// raw bytes of the structure.
void PrintTo(const DetectCase& c, std::ostream* os) { *os << c.name; }

std::string Repeat(char c, std::size_t n) { return std::string(n, c); }

// A DICOM file starts with a 128-byte preamble followed by these four letters. With the 64 zeros
// behind them the sample has 196 bytes.
std::string DicomSample() { return Repeat('\0', 128) + "DICM" + Repeat('\0', 64); }

// The length of 16 is given because the text contains zero bytes that would otherwise end it
// early. With the 48 zeros the sample has 64 bytes.
std::string AviSample() { return std::string("RIFF\x40\0\0\0AVI LIST", 16) + Repeat('\0', 48); }

std::vector<DetectCase> DetectCases() {
  // The lambdas read the probe pointers when a test calls them, not when this table is built, so
  // the table can be made before the codecs are in place.
  const TIXCodecs& c = IXCodecs();
  auto always = [] { return true; };
  return {
      {"GIF", ftGIF, "gif", "", always},
      {"BMP", ftBMP, "bmp", "", always},
      {"PCX", ftPCX, "pcx", "", always},
      {"AVI", ftAVI, "", AviSample(), always},
      {"TIFF", ftTIFF, "tiff", "", [&c] { return c.TIFFProbe != nullptr; }},
      {"PNG", ftPNG, "png", "", [&c] { return c.PNGProbe != nullptr; }},
      {"DICOM", ftDICOM, "", DicomSample(), [&c] { return c.DICOMProbe != nullptr; }},
      {"ICO", ftICO, "ico", "", [&c] { return c.ICOProbe != nullptr; }},
      {"CUR", ftCUR, "cur", "", [&c] { return c.ICOProbe != nullptr && c.CURProbe != nullptr; }},
      {"TGA", ftTGA, "tga", "", [&c] { return c.TGAProbe != nullptr; }},
      {"PXM", ftPXM, "ppm", "", [&c] { return c.PXMProbe != nullptr; }},
      {"JP2", ftJP2, "jp2", "", [&c] { return c.JP2Probe != nullptr; }},
      {"J2K", ftJ2K, "j2k", "", [&c] { return c.J2KProbe != nullptr; }},
      {"DCX", ftDCX, "dcx", "", [&c] { return c.DCXProbe != nullptr; }},
      {"PSD", ftPSD, "psd", "", [&c] { return c.PSDProbe != nullptr; }},
      {"JPEG", ftJPEG, "jpg", "", [&c] { return c.JpegProbe != nullptr; }},
  };
}

class Detection : public ::testing::TestWithParam<DetectCase> {};

TEST_P(Detection, RecognisedByContentUnderAWrongExtension) {
  const DetectCase& dc = GetParam();
  if (!dc.probeAvailable()) GTEST_SKIP() << "the " << dc.name << " content test comes with its codec";
  TempDir dir;
  // Named like another registered format: the content must decide.
  const std::string path = dir.File(dc.type == ftBMP ? "sample.gif" : "sample.bmp");
  if (dc.type == ftCUR) {
    // ImageMagick writes its cursors with the icon type in the directory: the
    // cursor type is set by hand.
    ASSERT_TRUE(iotest::MakeWithImageMagick("ico", path));
    std::string bytes = iotest::ReadBytes(path);
    // An icon directory begins with two zero bytes and a little-endian type, 1 for icons and 2 for
    // cursors. Byte 2 is the low half of that type.
    bytes[2] = 2;
    ASSERT_TRUE(iotest::WriteBytes(path, bytes));
  } else if (*dc.coder) {
    ASSERT_TRUE(iotest::MakeWithImageMagick(dc.coder, path)) << dc.name;
  } else {
    ASSERT_TRUE(iotest::WriteBytes(path, dc.bytes));
  }
  EXPECT_EQ(DetectFileType(path, false), dc.type) << dc.name;
  // With verification the wrong extension refuses it (icon and cursor aside).
  if (dc.type != ftICO && dc.type != ftCUR) {
    EXPECT_EQ(DetectFileType(path, true), 0) << dc.name;
  }

  // The same bytes in a stream, not at its start: found, and the position kept.
  const std::string data = iotest::ReadBytes(path);
  TMemoryStream s;
  // Six bytes in front make the sample start at position 6. A detector that read from the start of
  // the stream would see the prefix and fail.
  s.WriteBuffer("prefix", 6);
  s.WriteBuffer(data.data(), std::int32_t(data.size()));
  s.SetPosition(6);
  EXPECT_EQ(DetectStreamFileType(&s), dc.type) << dc.name;
  EXPECT_EQ(s.Position(), 6);
}

// The instances run under the suite name Formats/Detection, apart from the plain Detection tests
// below. The generator uses each row's name as the test name, so names must be unique and free of
// blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(Formats, Detection, ::testing::ValuesIn(DetectCases()),
                         [](const ::testing::TestParamInfo<DetectCase>& i) { return std::string(i.param.name); });

TEST(Detection, FormatsWithoutAContentTestAreKnownByExtension) {
  TempDir dir;
  struct Case {
    const char* file;
    int type;
    std::string bytes;
  };
  // A wireless bitmap has no signature; PostScript and PDF are written only.
  const Case cases[] = {{"a.wbmp", ftWBMP, std::string("\0\0\x06\x04", 4) + Repeat('\xff', 4)},
                        {"a.ps", ftPS, "%!PS-Adobe-3.0\n%%EOF\n"},
                        {"a.eps", ftPS, "%!PS-Adobe-3.0 EPSF-3.0\n"},
                        {"a.pdf", ftPDF, "%PDF-1.4\n%%EOF\n"}};
  for (const Case& c : cases) {
    const std::string path = dir.File(c.file);
    ASSERT_TRUE(iotest::WriteBytes(path, c.bytes));
    // Content gives no answer for these files, so 0 is expected even though the name is right. The
    // next line shows that the extension does know them.
    EXPECT_EQ(DetectFileType(path, false), 0) << c.file;
    EXPECT_EQ(FileTypeOfExtension(IXExtractFileExtW(path, false)), c.type) << c.file;
  }
}

TEST(Detection, StreamHeadersAndSizeLimits) {
  struct Case {
    const char* what;
    std::string bytes;
    int type;
  };
  // Builds a 12-byte header with the magic at the start and the data length at offset 8, then the
  // data itself. header("JFIF", 8) gives 20 bytes. Just the low byte of the length is stored, so
  // dataLen has to stay below 256.
  auto header = [](const char* magic, std::size_t dataLen) {
    std::string h(12, '\0');
    for (std::size_t i = 0; magic[i]; ++i) h[i] = magic[i];
    h[8] = char(dataLen & 0xFF);
    return h + Repeat('\x11', dataLen);
  };
  // Several rows stand in pairs on either side of a size limit. The PCX signature with 126 zeros
  // makes 128 bytes and is refused, with 127 zeros it makes 129 and is accepted.
  const Case cases[] = {
      {"JFIF header", header("JFIF", 8), ftJPEG},
      {"PCX2 header", header("PCX2", 8), ftPCX},
      {"old PCX header", std::string("PCX\0", 4) + Repeat('\x11', 8), ftPCX},
      {"TIFF header", header("TIFF", 8), ftTIFF},
      {"exactly 12 bytes of JFIF header", header("JFIF", 0), 0},
      {"13 bytes beginning with GIF", "GIF89a" + Repeat('\0', 7), 0},
      {"14 bytes beginning with GIF", "GIF89a" + Repeat('\0', 8), ftGIF},
      {"BM needs more than 14 bytes", "BM" + Repeat('\0', 12), 0},
      {"BM with 15 bytes", "BM" + Repeat('\0', 13), ftBMP},
      {"PCX signature needs more than 128 bytes", std::string("\x0A\x05", 2) + Repeat('\0', 126), 0},
      {"PCX signature", std::string("\x0A\x05", 2) + Repeat('\0', 127), ftPCX},
      {"PCX version above 5", std::string("\x0A\x06", 2) + Repeat('\0', 127), 0},
      {"empty", "", 0},
      {"text", "hello, world, this is not an image at all", 0},
  };
  for (const Case& c : cases) {
    TMemoryStream s;
    if (!c.bytes.empty()) s.WriteBuffer(c.bytes.data(), std::int32_t(c.bytes.size()));
    // Writing leaves the position at the end, so the stream is rewound before detection.
    s.SetPosition(0);
    EXPECT_EQ(DetectStreamFileType(&s), c.type) << c.what;
    EXPECT_EQ(s.Position(), 0) << c.what;
  }
}

TEST(Detection, StreamTooShortAfterThePositionIsNotMisread) {
  // The size tests look at the whole stream; bytes missing after the position fail the test.
  TMemoryStream s;
  // The stream has 201 bytes, enough for the PCX size test, but from position 200 only the first
  // signature byte is left. The missing version byte must lead to 0 and not to a guess.
  const std::string bytes = Repeat('\0', 200) + "\x0A";
  s.WriteBuffer(bytes.data(), std::int32_t(bytes.size()));
  s.SetPosition(200);
  EXPECT_EQ(DetectStreamFileType(&s), 0);
  EXPECT_EQ(s.Position(), 200);
}

TEST(Detection, NamedFilesAndVerification) {
  TempDir dir;
  EXPECT_EQ(DetectFileType("", false), 0);
  EXPECT_EQ(DetectFileType(dir.File("missing.gif"), false), 0);
  EXPECT_EQ(DetectFileType(dir.Path(), false), 0);  // a folder is not a file
  const std::string gif = dir.File("picture.jpg");
  ASSERT_TRUE(iotest::MakeWithImageMagick("gif", gif));
  EXPECT_EQ(DetectFileType(gif, false), ftGIF);
  // Verification compares content with name: GIF data called .jpg is refused, while .GIF in
  // capitals passes below.
  EXPECT_EQ(DetectFileType(gif, true), 0);
  const std::string right = dir.File("picture.GIF");
  ASSERT_TRUE(iotest::MakeWithImageMagick("gif", right));
  EXPECT_EQ(DetectFileType(right, true), ftGIF);
  const std::string noext = dir.File("picture");
  ASSERT_TRUE(iotest::MakeWithImageMagick("bmp", noext));
  EXPECT_EQ(DetectFileType(noext, false), ftBMP);
  // A name without an extension cannot confirm the content, so verification refuses what plain
  // detection recognised as BMP.
  EXPECT_EQ(DetectFileType(noext, true), 0);
}

TEST(Detection, IconNamedAsCursorTakesTheExtension) {
  if (!IXCodecs().ICOProbe) GTEST_SKIP() << "the icon content test comes with its codec";
  TempDir dir;
  const std::string cur = dir.File("image.cur");
  ASSERT_TRUE(iotest::MakeWithImageMagick("ico", cur));
  // Icon content under a cursor name is reported as a cursor, even with verification on.
  EXPECT_EQ(DetectFileType(cur, true), ftCUR);
  const std::string bmp = dir.File("image.bmp");
  ASSERT_TRUE(iotest::MakeWithImageMagick("ico", bmp));
  // For icon content the verified answer follows the extension instead of becoming 0. This is why
  // the parameterised test above leaves icons and cursors out of its refusal check.
  EXPECT_EQ(DetectFileType(bmp, true), ftBMP);
}

TEST(Detection, CameraRawInTiffFormKnownByExtension) {
  if (!IXCodecs().TIFFProbe) GTEST_SKIP() << "the TIFF content test comes with its codec";
  TempDir dir;
  const std::string nef = dir.File("photo.nef");
  ASSERT_TRUE(iotest::MakeWithImageMagick("tiff", nef));
  // The bytes are an ordinary TIFF, and the .nef name alone turns the answer into camera RAW,
  // without verification being asked for.
  EXPECT_EQ(DetectFileType(nef, false), ftRAW);
}

TEST(Detection, JpegAfterAShortPrefix) {
  if (!IXCodecs().JpegProbe) GTEST_SKIP() << "the JPEG content test comes with its codec";
  TempDir dir;
  const std::string jpg = dir.File("a.jpg");
  ASSERT_TRUE(iotest::MakeWithImageMagick("jpg", jpg));
  // The image begins 100 bytes after the stream position, so the JPEG test has to look further
  // than the first bytes.
  const std::string data = Repeat('\x20', 100) + iotest::ReadBytes(jpg);
  TMemoryStream s;
  s.WriteBuffer(data.data(), std::int32_t(data.size()));
  s.SetPosition(0);
  EXPECT_EQ(DetectStreamFileType(&s), ftJPEG);
  EXPECT_EQ(s.Position(), 0);
}

}  // namespace
