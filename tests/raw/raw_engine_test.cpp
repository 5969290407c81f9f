// Dravik8 on camera files: each converts to PNG and to TIFF with the pixels the
// library's own decode gives; a cut file fails alone and leaves nothing behind.
#include "../engine2/run_util.h"

#include <gtest/gtest.h>

#include <regex>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixlibrary.h"
#include "imaging/io/imageio.h"
#include "raw_encoders.h"
#include "raw_files.h"
#include "raw_test_util.h"

namespace {

using namespace rawtest;
using tvtest::Job;

/// Whether a failed file's report names why its reading failed.
bool says_why(const std::string& report) {
  // The brackets must hold at least one character, so an empty reason does not count. Leaving #
  // out of the set keeps the match inside one line of the report, where # ends each line.
  return std::regex_search(report, std::regex(R"(Reading file\.\.\.Fail \([^#]+\)#)"));
}

// A generated camera file. Its name up to the last dot also names the converted file, so two
// sources of one run need different stems.
struct Source {
  std::string name;
  Bytes bytes;
};

// Positions matter to the test: it cuts files[2], the Leaf file, and derives each report key from
// a file's index.
std::vector<Source> sources() {
  const std::uint16_t wb[4] = {512, 256, 256, 1024};
  std::vector<std::uint16_t> curve(256);
  // The Kodak samples below run from 3 to 252 and so stay inside the 256 entries; sample 252 maps
  // to 252 * 12 + 30 = 3054.
  for (int i = 0; i < 256; ++i) curve[std::size_t(i)] = std::uint16_t(i * 12 + 30);
  // The Olympus values, 50 to 4049, are stored shifted left by 2, which leaves the two low bits
  // zero for a loader that shifts them out again. nikon_file takes width before height but
  // packed12 takes rows before columns, so 30, 16 and 16, 30 describe the same sensor.
  return {
      {"olympus.orf", olympus_file("E-10", 24, 16, [](int r, int c) { return ((r * 131 + c * 97) % 4000 + 50) << 2; })},
      {"kodak.dcr", kodak_file("DCS420", 28, 18, 1, [](int r, int c) { return (r * 13 + c * 7) % 250 + 3; }, curve)},
      {"leaf.raw", leaf_file(26, 20, ramp(60000))},
      {"nikon.nef", nikon_file("NIKON D1", 30, 16, 1, packed12(16, 30, ramp(4000)))},
      {"minolta.mrw", mrw_file("DiMAGE 7", 22, 14, wb, [](int r, int c) { return ramp(4000)(r, c); })},
      {"rollei.raw", rollei_file(32, 16, [](std::int64_t p) { return std::uint32_t(p * 37 % 1000 + 20); })},
      {"nucore.raw", nucore_file(20, 12, ramp(4000))},
      {"canon.crw", powershot600_crw()},
  };
}

/// The output as ImageMagick decodes it.
std::string magick_rgb(const std::string& path, const std::string& scratch, int& w, int& h) {
  const std::string raw = scratch + "/out.rgb", dims = scratch + "/dims.txt";
  // Zeroed first, so a failed command yields 0 x 0 and no pixels, which the callers' size checks
  // then reject.
  w = h = 0;
  // Both commands take frame [0], and && skips the conversion when the size cannot be read. The
  // result is headerless RGB of three bytes a pixel: 20 x 12 pixels give 720 bytes.
  if (!tvtest::sh("/usr/bin/identify -format '%w %h' " + plat::shell_quote(path + "[0]") + " > " +
                  plat::shell_quote(dims) + " && /usr/bin/convert " + plat::shell_quote(path + "[0]") +
                  " -alpha off -depth 8 " + plat::shell_quote("rgb:" + raw)))
    return {};
  std::sscanf(plat::read_file_bytes(dims).value_or("").c_str(), "%d %d", &w, &h);
  return plat::read_file_bytes(raw).value_or("");
}

// The parameter is the Dest_ext value; the whole batch of files runs once for each.
class RawConvert : public tvtest::RunFixture, public ::testing::WithParamInterface<std::string> {};

TEST_P(RawConvert, EachCameraFileEqualsTheLibraryDecode) {
  LibraryInitialize();
  const std::string ext = GetParam();
  const std::vector<Source> files = sources();
  std::vector<std::string> paths;
  for (const Source& f : files) {
    save(src + "/" + f.name, f.bytes);
    paths.push_back(src + "/" + f.name);
  }
  // A cut copy among them fails alone.
  const Bytes& leaf = files[2].bytes;
  // The Leaf sensor is 26 * 20 * 2 = 1040 bytes at the end of the file. Dropping 100 bytes leaves
  // the header and directory whole, so only pixel data is short.
  save(src + "/cut.raw", Bytes(leaf.begin(), leaf.begin() + std::ptrdiff_t(leaf.size() - 100)));
  // Listed last, so the good files keep the report numbers 1 to files.size() and the cut one gets
  // the next.
  paths.push_back(src + "/cut.raw");
  write_list(paths);
  j.set("Main", "Dest_ext", ext);
  const auto log = run();
  // The extension on disk is lower case, and it is spelled out here because the checks build the
  // output path from it.
  const std::string written = ext == "PNG" ? "png" : "tif";
  for (std::size_t i = 0; i < files.size(); ++i) {
    const Source& f = files[i];
    SCOPED_TRACE(f.name);
    // Report keys count from 1: the file at index 0 is looked up as 1*1*1.
    const std::string key = std::to_string(i + 1) + "*" + std::to_string(i + 1) + "*1";
    // Must stop the test here, as the at() calls below would throw for a missing key.
    ASSERT_TRUE(log.files.count(key)) << log.raw;
    EXPECT_EQ(log.files.at(key).end, "_done") << log.files.at(key).body;

    TIXBitmap lib;
    auto io = TImageIO::CreateFromBitmap(&lib);
    io->LoadFromFileAuto(src + "/" + f.name);
    // An empty library bitmap would have size 0 x 0 and could match a failed magick_rgb call, so
    // the comparison needs a real decode first.
    ASSERT_FALSE(lib.IsEmpty());
    int w = 0, h = 0;
    const std::string got =
        magick_rgb(out + "/" + f.name.substr(0, f.name.rfind('.')) + "." + written, s.dir(), w, h);
    EXPECT_EQ(w, lib.Width());
    EXPECT_EQ(h, lib.Height());
    const std::vector<std::uint8_t> want = codectest::RGB(lib);
    // Compared inside EXPECT_TRUE so that a mismatch prints the message and not the binary pixel
    // strings.
    EXPECT_TRUE(got == std::string(want.begin(), want.end())) << "the written pixels differ from the library decode";
    EXPECT_EQ(plat::read_file_bytes(src + "/" + f.name).value_or(""), std::string(f.bytes.begin(), f.bytes.end()))
        << "the source is never changed";
  }
  const std::string cutKey = std::to_string(files.size() + 1) + "*" + std::to_string(files.size() + 1) + "*1";
  ASSERT_TRUE(log.files.count(cutKey)) << log.raw;
  EXPECT_EQ(log.files.at(cutKey).end, "_fail") << log.files.at(cutKey).body;
  EXPECT_TRUE(says_why(log.files.at(cutKey).body)) << log.files.at(cutKey).body;
  EXPECT_FALSE(plat::file_exists(out + "/cut." + written));
  // Checked once after the whole batch, so it covers the good conversions as well as the failed
  // one.
  EXPECT_TRUE(plat::list_folder(s.path("temp")).empty())
      << "temporary files left: " << ::testing::PrintToString(plat::list_folder(s.path("temp")));
}

INSTANTIATE_TEST_SUITE_P(Targets, RawConvert, ::testing::Values("PNG", "TIF"));

/// Camera files with coded sensors, one of each family, from the encoders.
std::vector<Source> coded_sources() {
  // Hides rawtest::ramp within this function; its values are 100 to 499.
  const Code ramp = [](int r, int c) { return std::uint32_t(100 + (r * 37 + c * 11) % 400); };
  const Code low = [](int r, int c) { return std::uint32_t(r * 3 + c) & 3; };
  const Code twelve = [](int r, int c) { return std::uint32_t((r * 97 + c * 31) % 4000 + 5); };
  // The same four start values go into the coded sensor and into the curve block, and the two must
  // agree for the decode to come out right.
  const std::int32_t start[4] = {100, 200, 300, 40};
  std::vector<std::uint16_t> curve(1024);
  // The Nikon samples, 3 to 1002, index this table, so its 1024 entries cover them all.
  for (int i = 0; i < 1024; ++i) curve[std::size_t(i)] = std::uint16_t(i * 4 + 9);
  // ljpeg asks for samples by running index, which is split by the width: index 45 is row 1,
  // column 5.
  const int cw = 40, ch = 12;
  // The test damages copies of entries 1 (eos.cr2) and 5 (sigma.x3f), so these must keep their
  // places.
  return {
      {"canon.crw", crw_file("Canon PowerShot Pro90 IS", 1896, 16, 1, crw_sensor(1896, 16, 1, ramp, &low))},
      // The sensor lies well behind the header, as in the cameras' files (a JPEG start near the head is a JPEG file).
      {"eos.cr2", tiff(false, {Text(271, "Canon"), Text(272, "Canon EOS TESTCAM"), SensorOffset(273), SubIfdPointer(),
                                 {33434, 7, 8192, 0, Tag::Blob, Bytes(8192, 0)}},
                         {Long(256, cw), Long(257, ch)},
                         ljpeg(ch, cw, [&](std::int64_t i) { return twelve(int(i / cw), int(i % cw)); }))},
      {"nikon.nef", nef_file("NIKON D1", 30, 16, nikon_coded(16, 30, start, [](int r, int c) { return std::uint32_t((r * 41 + c * 7) % 1000 + 3); }),
                             nikon_curve(start, curve))},
      {"kodak.dcr", tiff(false, {Text(271, "Kodak"), Text(272, "DCS999"), SubIfdPointer()},
                         {Long(256, 300), Long(257, 10), Short(259, 65000), Short(262, 32803), SensorOffset(273)},
                         kodak_blockdiff_stream(10, 300, twelve), 12)},
      {"sony.srf", f828_dump(2460, [](int r, int c) { return std::uint32_t((r * 5 + c * 3) % 12000 + 500); },
                             tiff(false, {Text(271, "SONY"), Text(272, "DSC-F828")}, {}, {}))},
      {"sigma.x3f", x3f_file("SD9", 24, 16, [](int r, int c, int k) { return std::uint32_t(1 + (r * 7 + c * 13 + k * 50) % 200); })},
  };
}

class RawConvertCoded : public tvtest::RunFixture {};

/// The report of the file at Path: its first line names it.
const tvtest::FileReport* report_of(const tvtest::ParsedLog& Log, const std::string& Path) {
  // Searching by path avoids relying on the order in which the engine takes files out of a folder.
  // The closing # demands the full path up to the line's end. The pointer refers into Log, which
  // must outlive it.
  for (const auto& [key, f] : Log.files)
    if (f.body.find("): " + Path + "#") != std::string::npos) return &f;
  return nullptr;
}

TEST_F(RawConvertCoded, EachCodedCameraFileEqualsTheLibraryDecodeAndDamagedOnesFailAlone) {
  LibraryInitialize();
  const std::vector<Source> files = coded_sources();
  // One folder of them is listed: the engine takes each camera file out of it.
  const std::string folder = src + "/camera";
  plat::force_directories(folder);
  for (const Source& f : files) save(folder + "/" + f.name, f.bytes);
  // A code table that overflows the node pool, and a lossless JPEG whose stream is damaged.
  Bytes overflow = files[5].bytes;
  // Zeroes 4096 bytes, from offset 2308 up to 6404, without changing the file's length, so
  // everything behind them stays at its offset.
  std::fill(overflow.begin() + 260 + 2048, overflow.begin() + 260 + 6144, 0);
  save(folder + "/overflow.x3f", overflow);
  Bytes damaged = files[1].bytes;
  // The coded stream comes last, so losing 40 bytes shortens it and leaves the directories intact.
  damaged.resize(damaged.size() - 40);
  save(folder + "/damaged.cr2", damaged);
  write_list({folder});
  j.set("Main", "Dest_ext", "PNG");
  const auto log = run();
  // Six good files and two damaged ones: eight reports, with none skipped or listed twice.
  EXPECT_EQ(log.files.size(), files.size() + 2) << log.raw;
  for (const Source& f : files) {
    SCOPED_TRACE(f.name);
    const tvtest::FileReport* r = report_of(log, folder + "/" + f.name);
    ASSERT_TRUE(r) << log.raw;
    EXPECT_EQ(r->end, "_done") << r->body;
    TIXBitmap lib;
    auto io = TImageIO::CreateFromBitmap(&lib);
    io->LoadFromFileAuto(folder + "/" + f.name);
    ASSERT_FALSE(lib.IsEmpty());
    int w = 0, h = 0;
    const std::string got = magick_rgb(out + "/" + f.name.substr(0, f.name.rfind('.')) + ".png", s.dir(), w, h);
    EXPECT_EQ(w, lib.Width());
    EXPECT_EQ(h, lib.Height());
    const std::vector<std::uint8_t> want = codectest::RGB(lib);
    EXPECT_TRUE(got == std::string(want.begin(), want.end())) << "the written pixels differ from the library decode";
  }
  for (const char* name : {"overflow.x3f", "damaged.cr2"}) {
    SCOPED_TRACE(name);
    const tvtest::FileReport* r = report_of(log, folder + "/" + name);
    ASSERT_TRUE(r) << log.raw;
    EXPECT_EQ(r->end, "_fail") << r->body;
    EXPECT_TRUE(says_why(r->body)) << r->body;
  }
  EXPECT_FALSE(plat::file_exists(out + "/overflow.png"));
  EXPECT_FALSE(plat::file_exists(out + "/damaged.png"));
  EXPECT_TRUE(plat::list_folder(s.path("temp")).empty());
}

}  // namespace
