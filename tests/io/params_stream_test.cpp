// The parameter block's stored form and its fields by name.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixstoredint.h"
#include "imaging/io/imageio.h"
#include "io_test_util.h"

namespace {

// ---- fields by name ----

TEST(ParamsByName, NamesAreNormalisedAndUnknownNamesAnswerInvalid) {
  TIOParamBlock p;
  p.SetJPEG_Quality(77);
  EXPECT_EQ(p.GetProperty("jpeg_\tquality"), "77");
  EXPECT_EQ(p.GetProperty("NO_SUCH_FIELD"), "INVALID PROPERTY");
  EXPECT_EQ(p.GetProperty("GIF_ACTION"), "INVALID PROPERTY");  // a field without a name
  p.SetProperty("NO_SUCH_FIELD", "1");                          // ignored without error
  EXPECT_EQ(p.GetProperty("PNG_BACKGROUND"), "0,0,0");
  EXPECT_EQ(p.GetProperty("ICO_BACKGROUND"), "255,255,255");
  EXPECT_EQ(p.GetProperty("TIFF_COMPRESSIONSTR"), "UNCOMPRESSED");
  EXPECT_EQ(p.GetProperty("TIFF_PHOTOMETINTEPRETSTR"), "RGB");
}

TEST(ParamsByName, SetPropertyParsesByTypeWithFallbacks) {
  struct Case {
    const char* Name;
    const char* Value;
    const char* Expected;
  };
  const Case cases[] = {
      {"WIDTH", "", "1"},
      {"BITSPERSAMPLE", "x", "8"},
      {"HEIGHT", "480", "480"},
      {"TIFF_GETTILE", "1.5", "-1"},
      {"PS_PAPERWIDTH", "A4", "595"},
      {"GIF_INTERLACED", "yes", "0"},
      {"GIF_INTERLACED", "t", "1"},
      {"GIF_INTERLACED", "True", "1"},
      {"GIF_TRANSPCOLOR", " 10 , 20,30 ", "10,20,30"},
      {"GIF_TRANSPCOLOR", "10,20", "0,0,0"},
      {"J2000_RATE", "0,25", "0.25"},
      {"HDP_IMAGEQUALITY", "none", "0.9"},
      {"EXIF_BRIGHTNESSVALUE", "?", "-1000"},
      {"EXIF_XRESOLUTION", "299.7", "299.7"},
      {"TIFF_DOCUMENTNAME", "Tab\there", "Tabhere"},
      {"TIFF_COMPRESSION", "3", "3"},
      {"TIFF_COMPRESSION", "99", "3"},  // out of range: not stored
      {"JPEG_DCTMETHOD", "-1", "0"},
      {"FILETYPE", "5", "0"},  // not settable
      {"ORIGINALWIDTH", "33", "33"},
      {"JPEG_ORIGINALWIDTH", "44", "44"},
      {"ORIGINALWIDTH", "", "0"},  // the same field
      {"EXIF_ISOSPEEDRATINGS1", "400", "400"},
      {"EXIF_YCBCRCOEFFICIENTS2", "0.114", "0.114"},
      {"TGA_DATE", "2024-02-29", "2024-02-29"},
      {"TGA_DATE", "not a date", "2024-02-29"},
      {"MEDIAFILE_FRAMEDELAYTIME", "40", "40"},
  };
  TIOParamBlock p;
  for (const Case& c : cases) {
    p.SetProperty(c.Name, c.Value);
    EXPECT_EQ(p.GetProperty(c.Name), c.Expected) << c.Name << " = '" << c.Value << "'";
  }
}

TEST(ParamsByName, LinkedFieldsAndTheIOObject) {
  TImageIO io;
  TIOParamBlock& p = io.Params();
  p.SetProperty("DPIX", "300");
  EXPECT_EQ(p.DpiX(), 300);
  EXPECT_EQ(p.EXIF_XResolution(), 300.0);
  p.SetProperty("EXIF_FNUMBER", "2.8");
  EXPECT_NE(std::find(p.EXIF_Tags().begin(), p.EXIF_Tags().end(), 33437), p.EXIF_Tags().end());
  p.SetProperty("EXIF_FNUMBER", "f/none");
  EXPECT_EQ(p.EXIF_FNumber(), -1.0);
  EXPECT_EQ(std::find(p.EXIF_Tags().begin(), p.EXIF_Tags().end(), 33437), p.EXIF_Tags().end());
  p.SetProperty("Aborting", "1");
  EXPECT_TRUE(io.Aborting());
  EXPECT_EQ(p.GetProperty("ABORTING"), "1");
  p.SetProperty("EXIF_GPSLATITUDE", "-45.5");
  EXPECT_EQ(p.GetProperty("EXIF_GPSLATITUDE"), "-45.5");
  EXPECT_EQ(p.EXIF_GPSLatitudeRef(), "S");

  // The palette by index, never outside it.
  EXPECT_EQ(p.GetProperty("COLORMAPITEM0"), "");
  p.NewColorMap(4);
  p.SetProperty("COLORMAPITEM3", "1,2,3");
  EXPECT_EQ(p.GetProperty("colormapitem3"), "1,2,3");
  p.SetProperty("COLORMAPITEM4", "9,9,9");
  p.SetProperty("COLORMAPITEM-1", "9,9,9");
  EXPECT_EQ(p.GetProperty("COLORMAPITEM4"), "");
  EXPECT_EQ(p.GetProperty("COLORMAPITEMX"), "0,0,0");  // no number: entry 0
}

// ---- stored form ----

std::string Bytes(TMemoryStream& s) {
  return std::string(static_cast<const char*>(s.Memory()), std::size_t(s.Size()));
}

void FillSample(TIOParamBlock& p) {
  p.SetFileName("/tmp/sample.tif");
  p.SetFileType(ftTIFF);
  p.SetWidth(640);
  p.SetHeight(480);
  p.SetDpiX(150);
  p.SetDpiY(75);
  TRGB* map = p.NewColorMap(3);
  map[2] = TRGB{1, 2, 3};
  const char* const values[][2] = {
      {"TIFF_COMPRESSION", "5"},       {"TIFF_PAGENAME", "Page one"}, {"TIFF_NEWSUBFILETYPE", "2"},
      {"GIF_TRANSPCOLOR", "4,5,6"},    {"GIF_DELAYTIME", "12"},      {"JPEG_QUALITY", "93"},
      {"JPEG_SCALE", "3"},             {"J2000_RATE", "0.5"},        {"PCX_VERSION", "3"},
      {"ICO_BACKGROUND", "7,8,9"},     {"CUR_XHOTSPOT", "4"},        {"PNG_FILTER", "2"},
      {"PSD_LOADLAYERS", "1"},         {"HDP_IMAGEQUALITY", "0.6"},  {"TGA_AUTHOR", "Ann"},
      {"TGA_GAMMA", "1.8"},            {"AVI_FRAMEDELAYTIME", "41.5"}, {"PS_TITLE", "Doc"},
      {"PDF_KEYWORDS", "a, b"},        {"DCX_IMAGEINDEX", "0"},      {"RAW_GAMMA", "0.45"},
      {"RAW_EXTRAPARAMS", "-q 3"},     {"MEDIAFILE_FRAMEDELAYTIME", "33.25"},
      {"BMPRAW_ROWALIGN", "32"},       {"BMPRAW_DATAFORMAT", "2"},   {"ISRESOURCE", "1"},
      {"EXIF_MAKE", "Maker"},          {"EXIF_MODEL", "Model 7"},    {"EXIF_FNUMBER", "4"},
      {"EXIF_EXPOSURETIME", "0.01"},   {"EXIF_GPSVERSIONID", "2.2.0.0"}, {"EXIF_GPSLATITUDE", "12.5"},  {"EXIF_ARTIST", "Bo"},
  };
  for (const auto& v : values) p.SetProperty(v[0], v[1]);
  p.SetEXIF_HasEXIFData(true);
  p.GIF_Comments() = {"one", "two"};
  p.PNG_TextKeys() = {"Title"};
  p.PNG_TextValues() = {"A title"};
  p.PXM_Comments() = {"made here"};
  p.ICO_Sizes[1] = TIOICOSize{32, 32};
  p.ICO_BitCount[1] = 24;
  const std::uint8_t app[] = {'X', 'Y', 'Z'};
  p.JPEG_MarkerList()->AddMarker(0xE5, app, 3);
  p.WriteIPTCField(2, 5, "Headline");
  {
    auto value = std::make_unique<std::uint8_t[]>(5);
    std::memcpy(value.get(), "Doe^J", 5);
    p.DICOM_Tags()->AddTag(0x0010, 0x0010, "PN", std::move(value), 5, nullptr);
  }
}

TEST(ParamsStream, SaveAndLoadGiveEqualFields) {
  TIOParamBlock a;
  FillSample(a);
  a.SetXMP_Info("<x:xmpmeta/>");
  TMemoryStream s;
  a.SaveToStream(&s);
  EXPECT_EQ(std::memcmp(s.Memory(), "\x31\0\0\0", 4), 0);  // version 49
  EXPECT_TRUE(a.OutputICCProfileOpt() && a.OutputICCProfileOpt()->IsValid());  // created by saving

  TIOParamBlock b;
  b.SetXMP_Info("kept");
  b.IsNativePixelFormat = true;
  s.SetPosition(0);
  b.LoadFromStream(&s);
  EXPECT_EQ(s.Position(), s.Size());
  for (const char* n : {"FILENAME", "FILETYPE", "WIDTH", "HEIGHT", "DPIX", "DPIY", "COLORMAPCOUNT", "COLORMAPITEM2",
                        "TIFF_COMPRESSION", "TIFF_PAGENAME", "TIFF_NEWSUBFILETYPE", "GIF_TRANSPCOLOR",
                        "GIF_DELAYTIME", "JPEG_QUALITY", "JPEG_SCALE", "J2000_RATE", "PCX_VERSION",
                        "ICO_BACKGROUND", "CUR_XHOTSPOT", "PNG_FILTER", "PSD_LOADLAYERS", "HDP_IMAGEQUALITY",
                        "TGA_AUTHOR", "TGA_GAMMA", "TGA_DATE", "AVI_FRAMEDELAYTIME", "PS_TITLE", "PDF_KEYWORDS",
                        "RAW_GAMMA", "RAW_EXTRAPARAMS", "MEDIAFILE_FRAMEDELAYTIME", "BMPRAW_ROWALIGN",
                        "BMPRAW_DATAFORMAT", "ISRESOURCE", "EXIF_HASEXIF", "EXIF_MAKE", "EXIF_MODEL",
                        "EXIF_FNUMBER", "EXIF_EXPOSURETIME", "EXIF_GPSLATITUDE", "EXIF_ARTIST"})
    EXPECT_EQ(b.GetProperty(n), a.GetProperty(n)) << n;
  EXPECT_EQ(b.GIF_Comments(), a.GIF_Comments());
  EXPECT_EQ(b.PNG_TextValues(), a.PNG_TextValues());
  EXPECT_EQ(b.PXM_Comments(), a.PXM_Comments());
  EXPECT_EQ(b.ICO_Sizes[1].Width, 32);
  EXPECT_EQ(b.ICO_BitCount[1], 24);
  EXPECT_EQ(b.JPEG_MarkerList()->Count(), 1);
  EXPECT_EQ(b.ReadIPTCField(2, 5), "Headline");
  ASSERT_EQ(b.DICOM_Tags()->Count(), 1);
  EXPECT_EQ(b.DICOM_Tags()->GetTagString(0x0010, 0x0010), "Doe^J");
  EXPECT_TRUE(b.OutputICCProfile()->IsValid());  // the sRGB bytes travelled
  EXPECT_GT(b.OutputICCProfile()->RawLength(), 128);
  EXPECT_NE(b.ImagingAnnotOpt(), nullptr);
  EXPECT_EQ(b.XMP_Info(), "kept");
  EXPECT_TRUE(b.IsNativePixelFormat);
}

TEST(ParamsStream, TheEXIFBlockIsATIFFThatExifToolReads) {
  TIOParamBlock a;
  FillSample(a);
  TMemoryStream s;
  a.SaveToStream(&s);
  const std::string all = Bytes(s);
  const std::uint32_t n = std::uint8_t(all[4]) | std::uint8_t(all[5]) << 8 | std::uint8_t(all[6]) << 16 |
                          std::uint32_t(std::uint8_t(all[7])) << 24;
  ASSERT_GT(n, 8u);
  iotest::TempDir dir;
  ASSERT_TRUE(iotest::WriteBytes(dir.File("exif.tif"), all.substr(8, n)));
  const std::string out = iotest::RunOutput("exiftool -s3 -Make -Model -FNumber '" + dir.File("exif.tif") + "'");
  EXPECT_EQ(out, "Maker\nModel 7\n4.0\n");
}

// Streams of older versions, written item by item as such a version had them.
std::string OldStream(int v) {
  TMemoryStream s;
  auto i4 = [&](std::int32_t x) { IXWriteInt32LE(&s, x); };
  auto b1 = [&](std::uint8_t x) { s.WriteBuffer(&x, 1); };
  auto rgb = [&] { b1(0), b1(0), b1(0); };
  auto d8 = [&](double x) { s.WriteBuffer(&x, 8); };
  auto txt = [&](const char* t) {
    i4(std::int32_t(std::strlen(t)));
    s.WriteBuffer(t, std::int32_t(std::strlen(t)));
  };
  auto at = [&](int from, auto&& write) {
    if (v >= from) write();
  };
  i4(v);
  at(43, [&] { i4(0); });
  txt("old.gif");
  if (v < 2) b1(ftGIF);
  else i4(ftGIF);
  for (int k = 0; k < 6; ++k) i4(k == 2 ? 33 : 8);  // bits, samples, width 33, height, dpi x, dpi y
  i4(0);                                            // no palette
  at(25, [&] { i4(0), i4(0), b1(0); });
  at(38, [&] { b1(0); });
  at(44, [&] { b1(0); });
  b1(0), i4(0), b1(2), i4(1);
  at(47, [&] { i4(0); });
  i4(0), i4(0), txt(""), txt(""), txt(""), i4(0), i4(0);
  at(4, [&] { i4(0); });
  at(6, [&] { i4(1); });
  at(10, [&] { i4(80); });
  at(16, [&] { b1(2); });
  at(26, [&] { i4(1); });
  at(30, [&] { i4(1); });
  at(31, [&] { i4(-1); });
  at(32, [&] { b1(1); });
  at(40, [&] { i4(-1); });
  at(46, [&] { i4(0); });
  txt("GIF87a");
  for (int k = 0; k < 4; ++k) i4(0);
  b1(0), rgb(), b1(0), i4(0), i4(0), rgb(), i4(0);
  at(4, [&] { i4(0); });
  at(9, [&] { i4(0); });
  at(12, [&] { b1(0); });
  at(49, [&] { b1(0); });
  b1(0), i4(80), b1(0), b1(0), i4(0), b1(0);
  at(1, [&] { b1(1); });
  at(4, [&] { b1(0), i4(0); });
  at(7, [&] { i4(0), i4(0); });
  at(20, [&] { b1(0), b1(0); });
  at(39, [&] { b1(0); });
  at(8, [&] { b1(0), d8(0.1), b1(0); });
  i4(5), b1(1), b1(0), b1(0);
  at(28, [&] { b1(0); });
  if (v == 0) i4(9), i4(9);
  else i4(0);
  at(3, [&] { rgb(); });
  at(11, [&] {
    for (int k = 0; k < 48; ++k) i4(0);
  });
  if (v == 0) i4(9), i4(9);
  else i4(0), i4(0), i4(0);
  at(3, [&] { rgb(); });
  b1(0), rgb(), b1(0), i4(5);
  at(23, [&] { i4(0), i4(0); });
  at(37, [&] { b1(0); });
  at(48, [&] { d8(0), b1(0); });
  at(27, [&] { b1(0); });
  at(34, [&] { b1(0); });
  at(36, [&] { b1(0); });
  at(41, [&] { d8(0.9), b1(0); });
  at(3, [&] { i4(0), i4(0), b1(0), txt(""), txt(""), d8(0), txt(""), rgb(), d8(1), d8(2.2), b1(0); });
  at(4, [&] { i4(0), i4(0); });
  at(5, [&] { i4(0); });
  at(6, [&] {
    i4(0);
    if (v < 45) i4(70);
    else d8(70.5);
  });
  at(14, [&] { i4(595), i4(842), b1(1), txt(""), i4(595), i4(842), b1(2); });
  at(15, [&] {
    for (int k = 0; k < 6; ++k) txt("");
  });
  at(18, [&] { i4(0); });
  at(17, [&] { i4(0), i4(0); });
  at(33, [&] { i4(0); });
  at(18, [&] {
    b1(0);
    for (int k = 0; k < 4; ++k) d8(1);
    for (int k = 0; k < 4; ++k) b1(0);
    txt(""), b1(0);
  });
  at(22, [&] { b1(0); });
  at(35, [&] { txt(""); });
  at(21, [&] {
    i4(0);
    if (v < 45) i4(40);
    else d8(40.5);
  });
  at(23, [&] { b1(0), b1(0), i4(8), i4(0); });
  at(42, [&] { b1(0); });
  return Bytes(s);
}

TEST(ParamsStream, OlderVersionsReadWhatTheyHold) {
  for (int v : {0, 1, 2, 44, 45}) {
    const std::string bytes = OldStream(v);
    TMemoryStream s;
    s.WriteBuffer(bytes.data(), std::int32_t(bytes.size()));
    s.SetPosition(0);
    TIOParamBlock p;
    p.SetICO_ImageIndex(3);
    ASSERT_NO_THROW(p.LoadFromStream(&s)) << "version " << v;
    EXPECT_EQ(s.Position(), s.Size()) << "version " << v;
    EXPECT_EQ(p.FileType(), ftGIF) << v;
    EXPECT_EQ(p.Width(), 33) << v;
    EXPECT_EQ(p.GIF_Version(), "GIF87a") << v;
    EXPECT_EQ(p.ICO_ImageIndex(), 0) << v;
    if (v >= 6) EXPECT_DOUBLE_EQ(p.AVI_FrameDelayTime(), v < 45 ? 70.0 : 70.5) << v;
  }
}

TEST(ParamsStream, DamagedStreamsRaiseAndNeverReadPastTheirEnd) {
  TIOParamBlock a;
  FillSample(a);
  TMemoryStream s;
  a.SaveToStream(&s);
  const std::string all = Bytes(s);
  for (std::size_t len = 0; len < all.size(); len += 5) {
    TMemoryStream t;
    if (len) t.WriteBuffer(all.data(), std::int32_t(len));
    t.SetPosition(0);
    TIOParamBlock b;
    EXPECT_THROW(b.LoadFromStream(&t), EReadError) << len;
  }
  // A palette count far beyond the data.
  std::string huge = OldStream(2);
  const std::size_t colours = 4 + 4 + 7 + 4 + 24;
  huge[colours] = '\xff', huge[colours + 1] = '\xff', huge[colours + 2] = '\xff', huge[colours + 3] = '\x7f';
  TMemoryStream h;
  h.WriteBuffer(huge.data(), std::int32_t(huge.size()));
  h.SetPosition(0);
  TIOParamBlock c;
  EXPECT_THROW(c.LoadFromStream(&h), EReadError);
}

TEST(ParamsStream, FileForms) {
  iotest::TempDir dir;
  TIOParamBlock a;
  FillSample(a);
  a.SaveToFile(dir.File("p.bin"));
  TIOParamBlock b;
  b.LoadFromFile(dir.File("p.bin"));
  EXPECT_EQ(b.GetProperty("TGA_AUTHOR"), "Ann");
  EXPECT_THROW(b.LoadFromFile(dir.File("missing.bin")), std::exception);
}

}  // namespace
