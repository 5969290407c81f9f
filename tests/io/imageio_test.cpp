// The front door: loads and saves of formats without a codec, corrupt files,
// the dispatch's edge cases, the resolution work after a load.
#include <gtest/gtest.h>

#include <filesystem>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixsettings.h"
#include "imaging/container/ixstreams.h"
#include "imaging/io/imageio.h"
#include "io_test_util.h"
#include "platform/text.h"

namespace {

using iotest::TempDir;

/// Whether the codec table can read / write the format.
bool HasReader(int t) {
  const TIXCodecs& c = IXCodecs();
  switch (t) {
    case ftTIFF: return c.TIFFRead;
    case ftGIF: return c.GIFRead;
    case ftJPEG: return c.JpegRead;
    case ftPCX: return c.PCXRead;
    case ftBMP: return c.BMPRead;
    case ftICO: return c.ICORead;
    case ftCUR: return c.CURRead;
    case ftPNG: return c.PNGRead;
    case ftTGA: return c.TGARead;
    case ftPXM: return c.PXMRead;
    case ftJP2:
    case ftJ2K: return c.J2000Read;
    case ftWBMP: return c.WBMPRead;
    case ftDCX: return c.DCXReadPage;
    case ftRAW: return c.RAWRead;
    case ftPSD: return c.PSDRead;
    case ftDICOM: return c.DICOMRead;
    case ftHDP: return c.HDPRead;
    case ftLYR: return true;  // the layers file is read by the layer container
    case ftWMF:
    case ftEMF: return true;  // metafiles are played by the front door itself
    default: return false;  // vector objects have no reader here
  }
}

bool HasWriter(int t) {
  const TIXCodecs& c = IXCodecs();
  switch (t) {
    case ftTIFF: return c.TIFFWrite;
    case ftGIF: return c.GIFWrite;
    case ftJPEG: return c.JpegWrite;
    case ftPCX: return c.PCXWrite;
    case ftBMP: return c.BMPWrite;
    case ftICO: return c.ICOWrite;
    case ftPNG: return c.PNGWrite;
    case ftTGA: return c.TGAWrite;
    case ftPXM: return c.PXMWrite;
    case ftJP2:
    case ftJ2K: return c.J2000Write;
    case ftWBMP: return c.WBMPWrite;
    case ftPS: return c.PSWriteImage;
    case ftPDF: return c.PDFWriteImage;
    case ftDCX: return c.DCXWrite;
    case ftPSD: return c.PSDWrite;
    case ftHDP: return c.HDPWrite;
    default: return false;
  }
}

/// ImageMagick's coder for a sample of the format, or "" when the sample is written here.
std::string CoderOf(int t) {
  switch (t) {
    case ftTIFF: return "tiff";
    case ftGIF: return "gif";
    case ftJPEG: return "jpg";
    case ftPCX: return "pcx";
    case ftBMP: return "bmp";
    case ftICO: return "ico";
    case ftCUR: return "cur";
    case ftPNG: return "png";
    case ftTGA: return "tga";
    case ftPXM: return "ppm";
    case ftJP2: return "jp2";
    case ftJ2K: return "j2k";
    case ftWBMP: return "wbmp";
    case ftDCX: return "dcx";
    case ftPSD: return "psd";
    default: return "";
  }
}

/// Every registered format that can be read, with its first extension.
std::vector<std::pair<int, std::string>> ReadableFormats() {
  std::vector<std::pair<int, std::string>> r;
  for (int i = 0; i < FileFormatsCount(); ++i) {
    const TIXFileFormatInfo* e = FileFormatAt(i);
    if (e->ReadFunction && CountFormatExtensions(e->FileType) > 0)
      r.emplace_back(e->FileType, plat::lower_ascii(GetFormatExtension(e->FileType, 0)));
  }
  return r;
}

/// A bitmap holding a picture, so that a load that fails must visibly empty it.
void FillBitmap(TIXBitmap& b) {
  ASSERT_TRUE(b.Allocate(5, 4, ix24RGB));
  b.Fill(128);
}

TEST(ImageIO, LoadOfAFormatWithoutCodecAbortsAndLeavesTheImageEmpty) {
  TempDir dir;
  int tried = 0;
  for (const auto& [type, ext] : ReadableFormats()) {
    if (HasReader(type)) continue;
    ++tried;
    const std::string path = dir.File("sample." + ext);
    const std::string coder = CoderOf(type);
    if (coder.empty() || !iotest::MakeWithImageMagick(coder, path)) {
      ASSERT_TRUE(iotest::WriteBytes(path, "not decodable"));
    }
    TIXBitmap b;
    FillBitmap(b);
    auto io = TImageIO::CreateFromBitmap(&b);
    int finished = 0;
    io->SetOnFinishWork([&](void*) { ++finished; });
    EXPECT_NO_THROW(io->LoadFromFile(path)) << ext;
    EXPECT_TRUE(io->Aborting()) << ext;
    EXPECT_TRUE(b.IsEmpty()) << ext;
    EXPECT_EQ(finished, 1) << ext;

    // The same through content detection and through a stream.
    FillBitmap(b);
    EXPECT_NO_THROW(io->LoadFromFileAuto(path)) << ext;
    EXPECT_TRUE(io->Aborting()) << ext;
    EXPECT_TRUE(b.IsEmpty()) << ext;
    FillBitmap(b);
    TIXWideFileStream f(path, fmOpenRead | fmShareDenyWrite);
    EXPECT_NO_THROW(io->LoadFromStreamFormat(&f, type)) << ext;
    EXPECT_TRUE(io->Aborting()) << ext;
  }
  if (tried == 0) GTEST_SKIP() << "every readable format has its codec";
}

TEST(ImageIO, LoadOfACorruptFileAbortsWithoutAnException) {
  TempDir dir;
  for (const auto& [type, ext] : ReadableFormats()) {
    // Random-looking bytes that no format's signature matches.
    std::string junk;
    for (int i = 0; i < 700; ++i) junk += char((i * 37 + 11) % 251 + 1);
    const std::string path = dir.File("corrupt." + ext);
    ASSERT_TRUE(iotest::WriteBytes(path, junk));
    TIXBitmap b;
    auto io = TImageIO::CreateFromBitmap(&b);
    EXPECT_NO_THROW(io->LoadFromFile(path)) << ext;
    EXPECT_TRUE(io->Aborting()) << ext;
    EXPECT_TRUE(b.IsEmpty()) << ext;
    EXPECT_NO_THROW(io->ParamsFromFile(path)) << ext;
    EXPECT_EQ(io->Params().FileType(), ftUnknown) << ext;
  }
}

TEST(ImageIO, SaveWithoutWriterAbortsAndCreatesNoFile) {
  TempDir dir;
  int tried = 0;
  for (int i = 0; i < FileFormatsCount(); ++i) {
    const TIXFileFormatInfo* e = FileFormatAt(i);
    if (!e->WriteFunction || HasWriter(e->FileType) || CountFormatExtensions(e->FileType) == 0) continue;
    if (e->FileType == ftIXV || e->FileType == ftLYR || e->FileType == ftALL) continue;  // below
    ++tried;
    const std::string ext = plat::lower_ascii(GetFormatExtension(e->FileType, 0));
    const std::string path = dir.File("out." + ext);
    TIXBitmap b;
    ASSERT_TRUE(b.Allocate(4, 4, ix8g));
    auto io = TImageIO::CreateFromBitmap(&b);
    EXPECT_NO_THROW(io->SaveToFile(path)) << ext;
    EXPECT_TRUE(io->Aborting()) << ext;
    EXPECT_FALSE(std::filesystem::exists(path)) << ext;
    EXPECT_EQ(b.PixelFormat(), ix8g) << ext;  // not converted for a save that cannot happen
    TMemoryStream s;
    io->SetAborting(false);
    io->SaveToStream(&s, e->FileType);
    EXPECT_TRUE(io->Aborting()) << ext;
    EXPECT_EQ(s.Size(), 0) << ext;
  }
  // Read-only formats, and layers without a layer container.
  for (const char* name : {"a.cur", "a.dcm", "a.raw", "a.lyr", "a.wmf", "a.xyz"}) {
    TIXBitmap b;
    ASSERT_TRUE(b.Allocate(4, 4, ix24RGB));
    auto io = TImageIO::CreateFromBitmap(&b);
    io->SaveToFile(dir.File(name));
    EXPECT_TRUE(io->Aborting()) << name;
    EXPECT_FALSE(std::filesystem::exists(dir.File(name))) << name;
  }
  if (tried == 0) GTEST_SKIP() << "every writable format has its writer";
}

TEST(ImageIO, DispatchEdgeCases) {
  TempDir dir;
  TIXBitmap b;
  auto io = TImageIO::CreateFromBitmap(&b);
  int finished = 0;
  io->SetOnFinishWork([&](void*) { ++finished; });

  io->LoadFromFile("");
  EXPECT_TRUE(io->Aborting());
  EXPECT_EQ(finished, 1);

  // PostScript has no reader: the load fails and clears the name and type.
  const std::string ps = dir.File("doc.ps");
  ASSERT_TRUE(iotest::WriteBytes(ps, "%!PS\n"));
  io->Params().SetFileName("before");
  io->Params().SetFileType(ftPNG);
  io->SetAborting(false);
  io->LoadFromFile(ps);
  EXPECT_TRUE(io->Aborting());
  EXPECT_EQ(io->Params().FileName(), "");
  EXPECT_EQ(io->Params().FileType(), 0);

  // An unknown extension.
  io->SetAborting(false);
  io->LoadFromFile(dir.File("x.unknown"));
  EXPECT_TRUE(io->Aborting());

  // A missing file's parameters: type 0, the name kept, the end notified.
  finished = 0;
  io->ParamsFromFile(dir.File("missing.png"));
  EXPECT_EQ(io->Params().FileType(), 0);
  EXPECT_EQ(io->Params().FileName(), dir.File("missing.png"));
  EXPECT_EQ(finished, 1);

  finished = 0;
  io->SetAborting(false);
  io->LoadFromBuffer(nullptr, 0);
  EXPECT_TRUE(io->Aborting());
  EXPECT_EQ(finished, 0);

  // A stream whose content is not recognised: no end notification.
  TMemoryStream s;
  s.WriteBuffer("nothing to see here, at all", 27);
  s.SetPosition(0);
  io->SetAborting(false);
  io->LoadFromStream(&s);
  EXPECT_TRUE(io->Aborting());
  EXPECT_EQ(finished, 0);

  // A type that no registry entry has touches nothing.
  io->SetAborting(false);
  io->LoadFromFileFormat(ps, 9999);
  EXPECT_FALSE(io->Aborting());
  EXPECT_EQ(finished, 0);

  // Video has no entry either: its types go to the media reader, which says
  // why it reads nothing.
  io->LoadFromFileFormat(ps, ftAVI);
  EXPECT_EQ(io->FailText(), "not a video file that can be read");
}

TEST(ImageIO, WithoutABitmapNothingIsRead) {
  TempDir dir;
  const std::string gif = dir.File("a.gif");
  ASSERT_TRUE(iotest::MakeWithImageMagick("gif", gif));
  TImageIO io;
  io.SetAttachedIXBitmap(nullptr);
  EXPECT_EQ(io.IXBitmap(), nullptr);
  int finished = 0;
  io.SetOnFinishWork([&](void*) { ++finished; });
  io.LoadFromFile(gif);
  EXPECT_EQ(finished, 0);  // the dispatch does nothing at all
  io.LoadFromFileGIF(gif);
  EXPECT_EQ(finished, 1);  // an entry only notifies
  EXPECT_FALSE(io.Aborting());
  io.LoadFromFileJpeg(gif);
  EXPECT_TRUE(io.Aborting());  // the JPEG file entry set it before the bitmap check
  io.SaveToFileJpeg(dir.File("no.jpg"));
  EXPECT_FALSE(std::filesystem::exists(dir.File("no.jpg")));
}

TEST(ImageIO, CreateFromBitmapLeavesTheCallersBitmap) {
  TIXBitmap b;
  ASSERT_TRUE(b.Allocate(3, 2, ix24RGB));
  b.SetPixels_ix24RGB(1, 1, IXMakeRGB(1, 2, 3));
  {
    auto io = TImageIO::CreateFromBitmap(&b);
    EXPECT_EQ(io->IXBitmap(), &b);
    EXPECT_FALSE(io->IXBitmapCreated());
  }
  EXPECT_EQ(b.Width(), 3);
  EXPECT_EQ(b.GetPixels_ix24RGB(1, 1).g, 2);
}

TEST(ImageIO, ResolutionAfterALoad) {
  struct Case {
    int w, h, dx, dy;
    int ew, eh, edx, edy;
  };
  // Pixels become square by stretching the side whose resolution is lower.
  const Case cases[] = {{1000, 600, 300, 150, 1000, 1200, 300, 300},
                        {600, 1000, 300, 150, 300, 1000, 150, 150},
                        {40, 30, 72, 72, 40, 30, 72, 72}};
  for (const Case& c : cases) {
    TIXBitmap b;
    ASSERT_TRUE(b.Allocate(c.w, c.h, ix24RGB));
    b.Fill(0);
    b.SetPixels_ix24RGB(0, 0, IXMakeRGB(250, 0, 0));
    auto io = TImageIO::CreateFromBitmap(&b);
    TIOParamBlock& p = io->Params();
    p.SetWidth(c.w);
    p.SetHeight(c.h);
    p.SetEXIF_XResolution(c.dx);
    p.SetEXIF_YResolution(c.dy);
    io->AdjustDPIAspect();
    EXPECT_EQ(b.Width(), c.ew);
    EXPECT_EQ(b.Height(), c.eh);
    EXPECT_EQ(p.DpiX(), c.edx);
    EXPECT_EQ(p.DpiY(), c.edy);
    // The EXIF resolution keeps what the file said.
    EXPECT_DOUBLE_EQ(p.EXIF_YResolution(), c.dy);
    EXPECT_EQ(b.GetPixels_ix24RGB(0, 0).r, 250);
  }
  TImageIO io;
  io.Params().SetDpiX(1);
  io.Params().SetDpiY(0);
  io.ApplyDefaultDPI();
  EXPECT_EQ(io.Params().DpiX(), IXGetGlobalSettings()->DefaultDPIX());
  EXPECT_EQ(io.Params().DpiY(), IXGetGlobalSettings()->DefaultDPIY());
}

TEST(ImageIO, SeekBeyondTheLastImageLoadsNothing) {
  TImageIO io;
  io.Params().SetImageCount(3);
  io.Params().SetImageIndex(2);
  int finished = 0;
  io.SetOnFinishWork([&](void*) { ++finished; });
  EXPECT_EQ(io.Seek(ixioSeekNext), 2);
  EXPECT_EQ(io.Seek(ixioSeekLast), 2);
  EXPECT_EQ(finished, 0);
  EXPECT_EQ(io.ImageVersion(), "4.3.1");
}

TEST(ImageIO, BitmapReadAndWriteReportThroughTheirResults) {
  TempDir dir;
  TIXBitmap b;
  ASSERT_TRUE(b.Allocate(2, 2, ix24RGB));
  EXPECT_TRUE(b.Read(dir.File("nothing.xyz")));   // true: the load failed
  EXPECT_FALSE(b.Write(dir.File("nothing.xyz")));  // false: nothing was saved
  TIOParamBlock params;
  params.SetJPEG_Quality(42);
  b.Read(dir.File("nothing.xyz"), &params);
  EXPECT_EQ(params.JPEG_Quality(), 42);  // copied in and back out
}

}  // namespace
