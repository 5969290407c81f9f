/*
 * Checks that resources inside Windows PE libraries are listed, described and fetched correctly,
 * using real files built by command-line tools. The suite setup makes images, a resource script
 * and two libraries in a temporary folder, and the teardown removes it. The tests open a library
 * through the extractor and compare the returned bytes with the source files read back from that
 * folder. The last test also calls the parser directly on cut and altered copies of a library held
 * in memory.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "imaging/container/ixresources.h"

namespace {

std::vector<std::uint8_t> ReadAll(const std::string& path) {
  // A file that cannot be opened yields an empty vector rather than an error, because the
  // iterators meet at once.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
  std::uint32_t v;
  // Copied rather than cast because the offsets need not be aligned: the first entry's size sits
  // at 14. The bytes are taken in host order, which matches the little-endian file on a
  // little-endian host.
  std::memcpy(&v, &b[at], 4);
  return v;
}

// The image data of entry i of an .ico/.cur file, as the resource compiler stores it.
std::vector<std::uint8_t> IconImage(const std::vector<std::uint8_t>& ico, int i) {
  // A 6-byte header comes before 16-byte entries, which hold the data size at byte 8 and its file
  // offset at byte 12. For i = 1 these are read at 30 and 34.
  const std::uint32_t size = U32(ico, 6 + 16 * i + 8), offset = U32(ico, 6 + 16 * i + 12);
  return {ico.begin() + offset, ico.begin() + offset + size};
}

// The length is read by reference, after the call that sets it has run.
std::vector<std::uint8_t> Bytes(const std::uint8_t* p, const int& n) {
  // A null pointer becomes an empty vector, so a failed fetch shows up as a mismatch with the
  // expected image instead of a crash.
  return p ? std::vector<std::uint8_t>(p, p + n) : std::vector<std::uint8_t>{};
}

// Resource files made once with ImageMagick and linked by the MinGW binutils, as a
// 64-bit library and converted to a 32-bit one.
class ResourceExtractor : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // mkdtemp replaces the six X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/tv_resources_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    // Stored before the commands run, so the teardown knows the folder even when one of them
    // fails.
    folder_ = tmpl;
    const std::string d = folder_ + "/";
    // Each parenthesised image is written to its own file and then deleted from the list, so only
    // the last three reach app.ico. Their order, 32, 16, 256, fixes the frame numbers the tests
    // expect.
    const std::string im = "cd '" + d +
                           "' && convert \\( -size 8x4 xc:white -type truecolor -write pic.bmp +delete \\)"
                           " \\( -size 32x32 xc:yellow -write pointer.ico +delete \\)"
                           " -size 32x32 xc:red -size 16x16 xc:blue -size 256x256 xc:green app.ico";
    ASSERT_EQ(std::system(im.c_str()), 0);
    // A cursor file is an icon file of type 2 whose entry holds the hot spot (3, 5).
    std::vector<std::uint8_t> cur = ReadAll(d + "pointer.ico");
    cur[2] = 2;
    // Bytes 4 to 7 of an entry are two little-endian words, planes and bit depth in an icon. Both
    // bytes of each are set so that nothing of the old values remains.
    cur[6 + 4] = 3, cur[6 + 5] = 0, cur[6 + 6] = 5, cur[6 + 7] = 0;
    std::ofstream(d + "pointer.cur", std::ios::binary).write(reinterpret_cast<char*>(cur.data()), cur.size());
    std::ofstream(d + "data.bin", std::ios::binary) << "hello resource";
    // app.ico is stored under the number 1 and the name MAINICON, which gives two groups. The
    // temporary streams close at the end of their statements, so the files are complete before
    // windres reads them.
    std::ofstream(d + "res.rc") << "1 ICON \"app.ico\"\n"
                                   "MAINICON ICON \"app.ico\"\n"
                                   "7 CURSOR \"pointer.cur\"\n"
                                   "10 BITMAP \"pic.bmp\"\n"
                                   "PICTURE RCDATA \"data.bin\"\n"
                                   "5 MYTYPE \"data.bin\"\n";
    // The steps are joined with && so that the first failure stops the chain and reaches the
    // assertion. The script has no directives, so cat can stand in for the preprocessor.
    const std::string link = "cd '" + d +
                             "' && x86_64-w64-mingw32-windres --preprocessor=cat res.rc -O coff -o res.o"
                             " && x86_64-w64-mingw32-ld --dll -e 0 -o res64.dll res.o"
                             " && x86_64-w64-mingw32-objcopy -O pei-i386 res64.dll res32.dll";
    ASSERT_EQ(std::system(link.c_str()), 0);
  }
  static void TearDownTestSuite() { std::system(("rm -rf '" + folder_ + "'").c_str()); }
  void SetUp() override {
    ico_ = ReadAll(folder_ + "/app.ico");
    cur_ = ReadAll(folder_ + "/pointer.cur");
    dll_ = folder_ + "/res64.dll";
  }
  // Static because the suite-wide setup and teardown run without a fixture object.
  static std::string folder_;
  std::vector<std::uint8_t> ico_, cur_;
  std::string dll_;
};
std::string ResourceExtractor::folder_;

TEST_F(ResourceExtractor, ListsTypesAndNamesAndYieldsTheIconsOfAGroup) {
  for (const char* file : {"/res64.dll", "/res32.dll"}) {
    SCOPED_TRACE(file);
    TIXResourceExtractor ex(folder_ + file);
    ASSERT_TRUE(ex.IsValid());
    std::vector<std::string> types;
    for (int t = 0; t < ex.TypesCount(); ++t) types.push_back(ex.FriendlyTypes(t));
    // Icon and GroupIcon both appear because the resource compiler splits an .ico file into
    // separate images and a directory that refers to them. Cursors are split the same way.
    for (const char* t : {"Cursor", "Bitmap", "Icon", "RCData", "GroupCursor", "GroupIcon", "MYTYPE"})
      EXPECT_NE(std::find(types.begin(), types.end(), t), types.end()) << t;
    const int groups = ex.IndexOfType("GroupIcon");
    ASSERT_GE(groups, 0);
    EXPECT_EQ(ex.Types(groups), "INTRESOURCE:14");
    // A type is found by its friendly name or by its raw text form, and both give the same index.
    EXPECT_EQ(ex.IndexOfType("INTRESOURCE:14"), groups);
    EXPECT_TRUE(ex.IsGroup(groups));
    EXPECT_TRUE(ex.IsGrouped(ex.IndexOfType("Icon")));
    EXPECT_EQ(ex.IndexOfType("Toolbar"), -1);

    // Two icon groups exist, so the wanted one is found by name instead of relying on their order.
    int main = -1;
    for (int n = 0; n < ex.NamesCount(groups); ++n)
      if (ex.Names(groups, n) == "MAINICON") main = n;
    ASSERT_GE(main, 0);
    ASSERT_EQ(ex.GroupCountFrames(groups, main), 3);
    const int sizes[3] = {32, 16, 256};  // the 256 entry stores width and height 0
    for (int f = 0; f < 3; ++f) {
      SCOPED_TRACE(f);
      EXPECT_EQ(ex.GroupFrameWidth(groups, main, f), sizes[f]);
      EXPECT_EQ(ex.GroupFrameHeight(groups, main, f), sizes[f]);
      // Byte 6 of the .ico entry is the low byte of its bit depth; for f = 1 it is read at 28.
      EXPECT_EQ(ex.GroupFrameDepth(groups, main, f), ico_[6 + 16 * f + 6]);
      EXPECT_EQ(ex.GroupFrameName(groups, main, f).rfind("INTRESOURCE:", 0), 0u);
      int len = 0;
      const std::uint8_t* p = ex.GetFrameBuffer(groups, main, f, len);
      EXPECT_EQ(Bytes(p, len), IconImage(ico_, f));
      // From the frame back to its group.
      const int icons = ex.IndexOfType("Icon");
      int icon = -1;
      for (int n = 0; n < ex.NamesCount(icons); ++n)
        if (ex.Names(icons, n) == ex.GroupFrameName(groups, main, f)) icon = n;
      // The values start at -7, which is no valid index, so a match proves that the call set them.
      int gt = -7, g = -7, gf = -7;
      ex.GetGroupAndFrame(icons, icon, gt, g, gf);
      EXPECT_EQ(gt, groups);
      EXPECT_EQ(g, main);
      EXPECT_EQ(gf, f);
      EXPECT_EQ(Bytes(ex.GetBuffer(icons, icon, len), len), IconImage(ico_, f));
    }
    EXPECT_EQ(ex.GroupFrameWidth(groups, main, 3), 0);  // past the entries
    EXPECT_EQ(ex.GroupFrameName(groups, main, 3), "");
    // Starts at a nonzero value to show that a failed fetch resets the length.
    int len = 5;
    EXPECT_EQ(ex.GetFrameBuffer(groups, main, 3, len), nullptr);
    EXPECT_EQ(len, 0);

    // A bookmark of a frame gives the frame, one of the group the group's directory.
    TIXResourceBookmark* frame = ex.GetResourceBookmark(groups, main, 2);
    TIXResourceBookmark* group = ex.GetResourceBookmark(groups, main, -1);
    EXPECT_EQ(Bytes(ex.GetBuffer(frame, len), len), IconImage(ico_, 2));
    const std::uint8_t* dir = ex.GetBuffer(group, len);
    // The directory has a 6-byte header and 14 bytes per entry, 48 for three. Entries are 2 bytes
    // shorter than in an .ico file because a 16-bit resource number replaces the 32-bit file
    // offset. Byte 4 is the low byte of the entry count.
    ASSERT_EQ(len, 6 + 3 * 14);
    EXPECT_EQ(dir[4], 3);
  }
}

TEST_F(ResourceExtractor, CursorsBitmapsAndDataByNameOrNumber) {
  TIXResourceExtractor ex(dll_);
  ASSERT_TRUE(ex.IsValid());
  const int cursors = ex.IndexOfType("GroupCursor");
  ASSERT_EQ(ex.NamesCount(cursors), 1);
  EXPECT_EQ(ex.Names(cursors, 0), "INTRESOURCE:7");
  ASSERT_EQ(ex.GroupCountFrames(cursors, 0), 1);
  EXPECT_EQ(ex.GroupFrameWidth(cursors, 0, 0), 32);
  EXPECT_EQ(ex.GroupFrameHeight(cursors, 0, 0), 32);  // stored as 64: image and mask
  int len = 0;
  const std::vector<std::uint8_t> frame = Bytes(ex.GetFrameBuffer(cursors, 0, 0, len), len);
  // Guards the reads and the iterator step past the 4 hot spot bytes below.
  ASSERT_GT(frame.size(), 4u);
  EXPECT_EQ(frame[0], 3);  // the hot spot leads the cursor's data
  EXPECT_EQ(frame[2], 5);
  EXPECT_EQ(std::vector<std::uint8_t>(frame.begin() + 4, frame.end()), IconImage(cur_, 0));

  EXPECT_EQ(Bytes(ex.GetBuffer("RCData", "PICTURE", len), len), Bytes((const std::uint8_t*)"hello resource", 14));
  EXPECT_EQ(ex.GetBuffer("MYTYPE", "5", len), nullptr);  // a number is named only in its text form
  EXPECT_EQ(len, 0);
  EXPECT_EQ(Bytes(ex.GetBuffer("MYTYPE", "INTRESOURCE:5", len), len), Bytes((const std::uint8_t*)"hello resource", 14));
  EXPECT_EQ(ex.GetBuffer("Font", "PICTURE", len), nullptr);
  const std::vector<std::uint8_t> bmp = ReadAll(folder_ + "/pic.bmp");
  EXPECT_EQ(Bytes(ex.GetBuffer("Bitmap", "INTRESOURCE:10", len), len),
            std::vector<std::uint8_t>(bmp.begin() + 14, bmp.end()));  // without the file header
  // Asking a type that is not a group for frames gives 0 rather than an error.
  EXPECT_EQ(ex.GroupCountFrames(ex.IndexOfType("RCData"), 0), 0);
  EXPECT_EQ(ex.GroupFrameWidth(ex.IndexOfType("RCData"), 0, 0), 0);
  int gt = -7, g = -7, gf = -7;
  ex.GetGroupAndFrame(ex.IndexOfType("RCData"), 0, gt, g, gf);
  EXPECT_EQ(gt, -7);  // not a frame type: nothing changes
}

TEST_F(ResourceExtractor, DamagedOrForeignFilesNeverLeadOutsideTheData) {
  EXPECT_FALSE(TIXResourceExtractor(folder_ + "/missing.dll").IsValid());
  TIXResourceExtractor notPE(folder_ + "/pic.bmp");
  EXPECT_FALSE(notPE.IsValid());
  EXPECT_EQ(notPE.TypesCount(), 0);
  // -1 is what a failed type lookup returns, so it can be passed on without a check.
  EXPECT_EQ(notPE.NamesCount(-1), 0);
  int len = 0;
  EXPECT_EQ(notPE.GetBuffer("Icon", "INTRESOURCE:1", len), nullptr);

  const std::vector<std::uint8_t> dll = ReadAll(dll_);
  std::vector<TIXPEResourceType> types;
  // The intact file must parse first; otherwise the loops below could pass on empty lists alone.
  ASSERT_TRUE(IXReadPEResources(dll.data(), dll.size(), types));
  // Every cut of the file, and every byte of it overwritten in turn: whatever is
  // listed lies inside the bytes that are there.
  auto inside = [](const std::vector<TIXPEResourceType>& t, std::size_t size) {
    // Entries with a negative offset are passed over. The sum is taken in 64 bits with the size as
    // unsigned, so offset 16 with size -1 gives 4294967311 and fails instead of wrapping to 15.
    for (const auto& type : t)
      for (const auto& r : type.Names)
        if (r.Offset >= 0 && std::uint64_t(r.Offset) + std::uint32_t(r.Size) > size) return false;
    return true;
  };
  // Cuts start with an empty file and go on in steps of 7, an odd number, so they fall on every
  // alignment. The parser's result is ignored, since only what it lists matters here.
  for (std::size_t cut = 0; cut < dll.size(); cut += 7) {
    IXReadPEResources(dll.data(), cut, types);
    ASSERT_TRUE(inside(types, cut)) << cut;
  }
  std::vector<std::uint8_t> bad = dll;
  for (std::size_t i = 0; i < bad.size(); ++i) {
    const std::uint8_t keep = bad[i];
    bad[i] = 0xFF;
    IXReadPEResources(bad.data(), bad.size(), types);
    ASSERT_TRUE(inside(types, bad.size())) << i;
    // Restored so that each round tests a single altered byte.
    bad[i] = keep;
  }
}

}  // namespace
