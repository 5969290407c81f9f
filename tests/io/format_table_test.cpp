// The format table end to end: every writable built-in format is saved by
// name, recognised, and read back by name, by number from a stream and for its
// parameters only, each through its own row.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixfilebuffer.h"
#include "imaging/container/ixstreams.h"
#include "imaging/io/imageio.h"
#include "imaging/io/ioformats.h"
#include "io_test_util.h"

namespace {

using iotest::TempDir;

constexpr int kW = 16, kH = 8;

struct Case {
  const char* ext;
  int type;
  /// Recognised by its content (WBMP has no signature to test).
  bool detected;
  /// The file keeps the bitmap's size (an icon is written at the icon sizes).
  bool sized;
  /// The registry knows the extension (".win" is taken by a save only, so its
  /// file loads by content).
  bool named = true;
};

const Case kCases[] = {
    {"jpg", ftJPEG, true, true}, {"jp2", ftJP2, true, true},  {"j2k", ftJ2K, true, true},
    {"pcx", ftPCX, true, true},  {"dcx", ftDCX, true, true},  {"gif", ftGIF, true, true},
    {"tif", ftTIFF, true, true}, {"png", ftPNG, true, true},  {"bmp", ftBMP, true, true},
    {"tga", ftTGA, true, true},  {"win", ftTGA, true, true, false},  {"ppm", ftPXM, true, true},
    {"ico", ftICO, true, false}, {"wbmp", ftWBMP, false, true}, {"psd", ftPSD, true, true},
    {"hdp", ftHDP, true, true},
};

std::string Name(const ::testing::TestParamInfo<Case>& info) { return info.param.ext; }

class FormatTable : public ::testing::TestWithParam<Case> {};

TEST_P(FormatTable, SavedByNameAndReadBackThroughItsRow) {
  const Case& c = GetParam();
  if (c.type == ftHDP && !IXWICAvailable()) GTEST_SKIP() << "HD Photo needs its codec";
  TempDir dir;
  const std::string path = dir.File(std::string("x.") + c.ext);

  TIXBitmap source;
  ASSERT_TRUE(source.Allocate(kW, kH, ix24RGB));
  for (int y = 0; y < kH; ++y) {
    std::uint8_t* row = static_cast<std::uint8_t*>(source.GetScanLine(y));
    for (int x = 0; x < kW * 3; ++x) row[x] = std::uint8_t(x * 5 + y * 30);
  }
  {
    auto io = TImageIO::CreateFromBitmap(&source);
    io->SaveToFile(path);
    ASSERT_FALSE(io->Aborting()) << io->FailText();
  }
  const std::string bytes = iotest::ReadBytes(path);
  ASSERT_FALSE(bytes.empty());

  EXPECT_EQ(DetectFileType(path, false), c.detected ? c.type : ftUnknown);

  TIXBitmap byName;
  auto io = TImageIO::CreateFromBitmap(&byName);
  if (c.named) io->LoadFromFile(path);
  else io->LoadFromFileAuto(path);
  ASSERT_FALSE(io->Aborting()) << io->FailText();
  EXPECT_EQ(io->Params().FileType(), c.type);
  if (c.sized) {
    EXPECT_EQ(byName.Width(), kW);
    EXPECT_EQ(byName.Height(), kH);
  }

  TIXBitmap byNumber;
  auto io2 = TImageIO::CreateFromBitmap(&byNumber);
  TIXMemStream stream(bytes.data(), std::int64_t(bytes.size()));
  io2->LoadFromStreamFormat(&stream, c.type);
  ASSERT_FALSE(io2->Aborting()) << io2->FailText();
  EXPECT_EQ(byNumber.Width(), byName.Width());
  EXPECT_EQ(byNumber.Height(), byName.Height());

  TIXBitmap unused;
  auto io3 = TImageIO::CreateFromBitmap(&unused);
  io3->ParamsFromFileFormat(path, c.type);
  EXPECT_FALSE(io3->Aborting()) << io3->FailText();
  EXPECT_EQ(io3->Params().FileType(), c.type);
  EXPECT_EQ(io3->Params().Width(), byName.Width());
  EXPECT_EQ(io3->Params().Height(), byName.Height());
}

INSTANTIATE_TEST_SUITE_P(Writable, FormatTable, ::testing::ValuesIn(kCases), Name);

TEST(FormatTable, DocumentsAreWrittenOnlyAndLayersOnlyFromAContainer) {
  TempDir dir;
  TIXBitmap source;
  ASSERT_TRUE(source.Allocate(kW, kH, ix24RGB));
  source.Fill(0);
  for (const auto& [ext, magic] : {std::pair<const char*, const char*>{"ps", "%!PS"}, {"pdf", "%PDF"}}) {
    const std::string path = dir.File(std::string("doc.") + ext);
    auto io = TImageIO::CreateFromBitmap(&source);
    io->SaveToFile(path);
    ASSERT_FALSE(io->Aborting()) << ext;
    EXPECT_EQ(iotest::ReadBytes(path).rfind(magic, 0), 0u) << ext;
    TIXBitmap back;
    auto in = TImageIO::CreateFromBitmap(&back);
    in->LoadFromFile(path);
    EXPECT_TRUE(in->Aborting()) << ext << ": nothing here reads documents";
  }
  // "ALL" is picked by name but refused; nothing is created.
  auto io = TImageIO::CreateFromBitmap(&source);
  io->SaveToFile(dir.File("x.all"));
  EXPECT_TRUE(io->Aborting());
  EXPECT_FALSE(std::filesystem::exists(dir.File("x.all")));
}

TEST(FormatTable, OneRowPerFileTypeAndEveryRegistryEntryHasOne) {
  for (const TIXFormatRow& row : IXFormatRows()) {
    int same = 0;
    for (const TIXFormatRow& other : IXFormatRows()) same += other.FileType == row.FileType;
    EXPECT_EQ(same, 1) << row.FileType;
  }
  for (int i = 0; i < FileFormatsCount(); ++i) {
    const TIXFileFormatInfo* e = FileFormatAt(i);
    const TIXFormatRow* row = IXFormatRowOf(e->FileType);
    ASSERT_NE(row, nullptr) << e->FullName;
    EXPECT_EQ(e->FullName, row->FullName);
    // A readable format can be loaded by name.
    if (row->Readable) {
      EXPECT_TRUE(row->LoadFile != nullptr || row->Read != nullptr) << e->FullName;
    }
  }
}

}  // namespace
