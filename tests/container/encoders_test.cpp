/*
 * Checks the ASCII85, run-length and Base64 encoders, together with small helpers for fitting
 * rectangles, angles, byte swapping and sorting. Short inputs are compared with outputs worked out
 * by hand. Longer ones are encoded, written to the temporary folder and decoded by Ghostscript, so
 * the encoders are judged by an independent reader. That test needs a gs program on the path.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>

#include "container_fixture.h"
#include "imaging/container/ixencoders.h"
#include "platform/text.h"

namespace {
// Encodes into a buffer of the size the library asks for and cuts it to the returned length. The
// encoder also moves d forward, and that distance must equal the returned count.
std::string A85(const std::vector<std::uint8_t>& in, int* counter = nullptr) {
  std::string out(std::size_t(IXASCII85BufferSize(int(in.size()))), '\0');
  const std::uint8_t* s = in.data();
  char* d = out.data();
  int c = 0;
  int n = IXWriteASCII85(s, int(in.size()), d, c);
  out.resize(std::size_t(n));
  EXPECT_EQ(d - out.data(), n);
  if (counter) *counter = c;
  return out;
}

// The result keeps the closing 128, the end mark of the format.
std::vector<std::uint8_t> RL(const std::vector<std::uint8_t>& in) {
  std::vector<std::uint8_t> out(std::size_t(IXRunLengthBufferSize(int(in.size()))));
  out.resize(std::size_t(IXRunLengthEncode(in.data(), int(in.size()), out.data())));
  return out;
}

// Decodes a file through one of Ghostscript's filters and returns the bytes.
std::string GsDecode(const std::string& folder, const std::string& encoded, const std::string& filter) {
  const std::string in = folder + "/in.enc", out = folder + "/out.bin", ps = folder + "/decode.ps";
  EXPECT_TRUE(plat::write_file_bytes(in, encoded));
  // The program copies the filter's output byte by byte until read reports the end; closefile then
  // flushes the output. The paths stand inside PostScript strings, so the folder name must not
  // contain unbalanced parentheses or backslashes.
  const std::string prog = "/in (" + in + ") (r) file /" + filter + " filter def\n/out (" + out +
                           ") (w) file def\n{ in read { out exch write } { exit } ifelse } loop\nout closefile\n";
  EXPECT_TRUE(plat::write_file_bytes(ps, prog));
  // Without -dNOSAFER, Ghostscript versions that restrict file access by default would refuse to
  // open these paths.
  const std::string cmd = "gs -q -dNOPAUSE -dBATCH -dNOSAFER -sDEVICE=nullpage '" + ps + "' </dev/null >/dev/null 2>&1";
  int rc = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << cmd;
  auto bytes = plat::read_file_bytes(out);
  // The next call uses the same names, so an old out.bin must not remain to be taken for its
  // result.
  plat::delete_file(in);
  plat::delete_file(out);
  plat::delete_file(ps);
  return bytes ? *bytes : std::string("<no output>");
}
}  // namespace

TEST(Encoders, ASCII85Groups) {
  EXPECT_EQ(A85({0, 0, 0, 0}), "z~>\r\n");
  // A last group of n bytes gives n + 1 digits, and the short form z stands only for four whole
  // zero bytes.
  EXPECT_EQ(A85({0}), "!!~>\r\n");
  int counter = 0;
  std::string s = A85(std::vector<std::uint8_t>(60, 0xAB), &counter);
  // 60 bytes are 15 groups of 5 digits. The counter holds these 75 digits, without the line break
  // or the end mark.
  EXPECT_EQ(counter, 75);
  EXPECT_EQ(s.substr(75, 2), "\r\n");
  EXPECT_EQ(s.substr(s.size() - 4), "~>\r\n");
  EXPECT_EQ(s.find("\r\n"), 75u);
}

TEST(Encoders, RunLengthCases) {
  EXPECT_EQ(RL({7, 7, 7}), (std::vector<std::uint8_t>{254, 7, 128}));
  // A run of n is coded as 257 - n and holds at most 128 bytes, so 200 splits into 128 (129) and
  // 72 (185).
  EXPECT_EQ(RL(std::vector<std::uint8_t>(200, 5)), (std::vector<std::uint8_t>{129, 5, 185, 5, 128}));
  // A literal packet starts with its length less one. The final pair of C is not made into a run.
  EXPECT_EQ(RL({'A', 'B', 'C', 'C'}), (std::vector<std::uint8_t>{2, 'A', 'B', 'C', 0, 'C', 128}));
}

using GhostscriptPeer = TempFolderTest;

TEST_F(GhostscriptPeer, DecodesOurASCII85AndRunLengthStreams) {
  // A fixed seed gives the same input on every run, so a failure can be repeated.
  std::mt19937 gen(42);
  std::vector<std::vector<std::uint8_t>> inputs = {{1}, {0, 0, 0, 0, 9}, std::vector<std::uint8_t>(1000, 0)};
  std::vector<std::uint8_t> mixed;
  for (int i = 0; i < 5000; ++i) {
    // Random bytes with runs, so both literal and run packets occur.
    std::uint8_t v = std::uint8_t(gen());
    // About a quarter of the values get a length from 0 to 299: 0 drops the value, and lengths
    // above 128 force a run to be split.
    int rep = (gen() % 4 == 0) ? int(gen() % 300) : 1;
    for (int k = 0; k < rep; ++k) mixed.push_back(v);
  }
  inputs.push_back(mixed);
  for (const auto& in : inputs) {
    const std::string want(in.begin(), in.end());
    EXPECT_EQ(GsDecode(folder_, A85(in), "ASCII85Decode"), want) << "ASCII85, " << in.size() << " bytes";
    std::vector<std::uint8_t> rl = RL(in);
    EXPECT_EQ(GsDecode(folder_, std::string(rl.begin(), rl.end()), "RunLengthDecode"), want)
        << "RunLength, " << in.size() << " bytes";
  }
}

TEST(Encoders, Base64RFC4648Vectors) {
  const std::pair<const char*, const char*> vectors[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
                                                         {"foo", "Zm9v"},  {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
                                                         {"foobar", "Zm9vYmFy"}};
  for (const auto& [plain, coded] : vectors) {
    TMemoryStream s;
    s.Write(plain, std::int32_t(std::strlen(plain)));
    // Writing leaves the position at the end, so the stream is rewound for the encoder to read it.
    s.SetPosition(0);
    std::string text;
    IXBase64StreamToText(&s, text, 76);
    // The last line is also closed with a line break, but empty input gives no text at all.
    EXPECT_EQ(text, std::strlen(coded) ? std::string(coded) + "\n" : std::string()) << plain;
  }
  TMemoryStream big;
  std::vector<std::uint8_t> data(3 * 40, 1);
  big.Write(data.data(), std::int32_t(data.size()));
  big.SetPosition(0);
  std::string text;
  IXBase64StreamToText(&big, text, 76);
  // 76 characters are 19 groups of 4, so the first break comes after 57 of the 120 bytes.
  EXPECT_EQ(text.find('\n'), 19u * 4);
}

TEST(Encoders, FittingAnglesAndSorting) {
  int w = 0, h = 0;
  IXFitInside(1000, 10, 100, 100, w, h);
  EXPECT_EQ(std::make_pair(w, h), std::make_pair(100, 1));
  TRect r;
  IXGetFitRect(0, 10, 100, 100, 5, 6, true, true, true, true, 0, false, r);
  EXPECT_EQ(std::make_tuple(r.Left, r.Top, r.Right, r.Bottom), std::make_tuple(5, 6, 0, 0));
  IXGetFitRect(50, 20, 100, 100, 0, 0, false, false, false, false, 0, false, r);
  EXPECT_EQ(std::make_pair(r.Right - r.Left, r.Bottom - r.Top), std::make_pair(50, 20));
  IXGetFitRect(50, 20, 100, 100, 0, 0, true, true, true, true, 0, false, r);
  // 50 x 20 is doubled to 100 x 40 and centred, which leaves 30 rows above and below.
  EXPECT_EQ(std::make_tuple(r.Left, r.Top, r.Right, r.Bottom), std::make_tuple(0, 30, 100, 70));
  TRect c = IXCenterFitRect(TRect{0, 0, 100, 100}, 200, 100, 1000, 1000);
  // The image keeps its 200 x 100 size and is centred, so it reaches 50 beyond the rectangle on
  // either side.
  EXPECT_EQ(std::make_tuple(c.Left, c.Top, c.Right, c.Bottom), std::make_tuple(-50, 0, 150, 100));
  EXPECT_EQ(IXArcSin(1), 0);
  // y grows downward, so a line to y = -5 points straight up.
  EXPECT_NEAR(IXLineAngle(0, 0, 0, -5), M_PI / 2, 1e-12);
  EXPECT_EQ(IXCondSwap16(0x1234, true), 0x3412);
  EXPECT_EQ(IXCondSwap32(0x12345678, false), 0x12345678u);
  int calls = 0;
  // With a single element, neither callback may be called.
  IXQuickSort(1, [&](int, int) { return ++calls, 0; }, [&](int, int) { ++calls; });
  EXPECT_EQ(calls, 0);
  std::vector<int> v = {5, 3, 9, 1, 1, 7, 0};
  IXQuickSort(int(v.size()), [&](int i, int j) { return v[std::size_t(i)] - v[std::size_t(j)]; },
              [&](int i, int j) { std::swap(v[std::size_t(i)], v[std::size_t(j)]); });
  EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
  IXBuildInterpolationTable();
  EXPECT_EQ(IXInterpolationTable[0], 0);
  EXPECT_EQ(IXInterpolationTable[255], 128);
}
