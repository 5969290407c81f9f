// Dravik8 on camera files: each converts to PNG and to TIFF with the pixels the
// library's own decode gives; a cut file fails alone and leaves nothing behind.
#include "../engine2/run_util.h"

#include <gtest/gtest.h>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixlibrary.h"
#include "imaging/io/imageio.h"
#include "raw_files.h"
#include "raw_test_util.h"

namespace {

using namespace rawtest;
using tvtest::Job;

struct Source {
  std::string name;
  Bytes bytes;
};

std::vector<Source> sources() {
  const std::uint16_t wb[4] = {512, 256, 256, 1024};
  std::vector<std::uint16_t> curve(256);
  for (int i = 0; i < 256; ++i) curve[std::size_t(i)] = std::uint16_t(i * 12 + 30);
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
  w = h = 0;
  if (!tvtest::sh("/usr/bin/identify -format '%w %h' " + plat::shell_quote(path + "[0]") + " > " +
                  plat::shell_quote(dims) + " && /usr/bin/convert " + plat::shell_quote(path + "[0]") +
                  " -alpha off -depth 8 " + plat::shell_quote("rgb:" + raw)))
    return {};
  std::sscanf(plat::read_file_bytes(dims).value_or("").c_str(), "%d %d", &w, &h);
  return plat::read_file_bytes(raw).value_or("");
}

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
  save(src + "/cut.raw", Bytes(leaf.begin(), leaf.begin() + std::ptrdiff_t(leaf.size() - 100)));
  paths.push_back(src + "/cut.raw");
  write_list(paths);
  j.set("Main", "Dest_ext", ext);
  const auto log = run();
  const std::string written = ext == "PNG" ? "png" : "tif";
  for (std::size_t i = 0; i < files.size(); ++i) {
    const Source& f = files[i];
    SCOPED_TRACE(f.name);
    const std::string key = std::to_string(i + 1) + "*" + std::to_string(i + 1) + "*1";
    ASSERT_TRUE(log.files.count(key)) << log.raw;
    EXPECT_EQ(log.files.at(key).end, "_done") << log.files.at(key).body;

    TIXBitmap lib;
    auto io = TImageIO::CreateFromBitmap(&lib);
    io->LoadFromFileAuto(src + "/" + f.name);
    ASSERT_FALSE(lib.IsEmpty());
    int w = 0, h = 0;
    const std::string got =
        magick_rgb(out + "/" + f.name.substr(0, f.name.rfind('.')) + "." + written, s.dir(), w, h);
    EXPECT_EQ(w, lib.Width());
    EXPECT_EQ(h, lib.Height());
    const std::vector<std::uint8_t> want = codectest::RGB(lib);
    EXPECT_TRUE(got == std::string(want.begin(), want.end())) << "the written pixels differ from the library decode";
    EXPECT_EQ(plat::read_file_bytes(src + "/" + f.name).value_or(""), std::string(f.bytes.begin(), f.bytes.end()))
        << "the source is never changed";
  }
  const std::string cutKey = std::to_string(files.size() + 1) + "*" + std::to_string(files.size() + 1) + "*1";
  ASSERT_TRUE(log.files.count(cutKey)) << log.raw;
  EXPECT_EQ(log.files.at(cutKey).end, "_fail") << log.files.at(cutKey).body;
  EXPECT_FALSE(plat::file_exists(out + "/cut." + written));
  EXPECT_TRUE(plat::list_folder(s.path("temp")).empty())
      << "temporary files left: " << ::testing::PrintToString(plat::list_folder(s.path("temp")));
}

INSTANTIATE_TEST_SUITE_P(Targets, RawConvert, ::testing::Values("PNG", "TIF"));

}  // namespace
