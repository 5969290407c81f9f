// A colour profile put into the header of JPEG 2000 files that libvips and
// ImageMagick wrote without one: ImageMagick finds it, the code stream is
// untouched, and what has no JP2 header is refused.
#include <gtest/gtest.h>

#include <string>

#include "imaging/codecs/jpeg2000.h"
#include "tests/codecs/codec_fixture.h"

using namespace codectest;

namespace {

std::string Bytes(const std::string& path) {
  const std::vector<std::uint8_t> b = ReadFileBytes(path);
  return std::string(b.begin(), b.end());
}

bool Write(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  return bool(out.write(bytes.data(), std::streamsize(bytes.size())));
}

TEST(JP2Profile, TheProfileReplacesTheNamedColourSpace) {
  ScratchDir dir;
  const std::string icc = std::string(TERVALON_SOURCE_DIR) + "/utl/AdobeRGB1998.icc";
  const std::string profile = Bytes(icc);
  ASSERT_FALSE(profile.empty());
  ASSERT_TRUE(codectest::Run("convert -size 12x8 gradient:red-blue -depth 8 " + dir / "a.tif"));
  const std::pair<const char*, std::string> makers[] = {
      {"libvips", "vips jp2ksave " + dir / "a.tif" + " " + dir / "a.jp2"},
      {"ImageMagick", "convert " + dir / "a.tif" + " " + dir / "a.jp2"},
  };
  for (const auto& [maker, command] : makers) {
    SCOPED_TRACE(maker);
    ASSERT_TRUE(codectest::Run(command));
    const std::string plain = Bytes(dir / "a.jp2");
    const std::string with = IXJP2WithICCProfile(plain, profile);
    ASSERT_FALSE(with.empty());
    // Done twice, the profile is still there once.
    EXPECT_EQ(IXJP2WithICCProfile(with, profile), with);
    const std::size_t stream = plain.find("jp2c");
    ASSERT_NE(stream, std::string::npos);
    EXPECT_TRUE(with.ends_with(plain.substr(stream - 4)));
    ASSERT_TRUE(Write(dir / "b.jp2", with));
    ASSERT_TRUE(codectest::Run("sh -c 'exiftool -b -ICC_Profile " + dir / "b.jp2" + " > " + dir / "b.icc" + "'"));
    EXPECT_EQ(Bytes(dir / "b.icc"), profile);
    ASSERT_TRUE(codectest::Run("convert " + dir / "a.jp2" + " rgb:" + dir / "a.rgb" + " && convert " + dir / "b.jp2" + " rgb:" +
                    dir / "b.rgb"));
    EXPECT_EQ(Bytes(dir / "b.rgb"), Bytes(dir / "a.rgb"));

    // No place for a profile: a bare code stream, a header cut short, a box
    // longer than the file, no profile at all.
    const std::size_t header = plain.find("jp2h") - 4;
    std::string longer = plain;
    longer[header] = char(0x7f);
    for (const std::string& bad : {plain.substr(stream + 4), plain.substr(0, header + 20), longer})
      EXPECT_TRUE(IXJP2WithICCProfile(bad, profile).empty());
    EXPECT_TRUE(IXJP2WithICCProfile(plain, "").empty());
  }
}

}  // namespace
