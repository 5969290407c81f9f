// Images from addresses (servers the test runs on 127.0.0.1), video files and
// the desktop's thumbnails.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <sstream>
#include <thread>

#include "imaging/container/ixbitmap.h"
#include "imaging/io/imageio.h"
#include "imaging/io/iointernet.h"
#include "io_test_util.h"
#include "platform/process.h"
#include "platform/thumbnails.h"

namespace {

using iotest::ReadBytes;

using iotest::RunOutput;

class LocalServers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new iotest::TempDir;
    ASSERT_TRUE(iotest::MakeWithImageMagick("png", dir_->File("img.png")));
    std::filesystem::copy_file(dir_->File("img.png"), dir_->File("short.png"));
    ASSERT_TRUE(iotest::Run("convert -size 5x3 xc:red tif:" + dir_->File("x.tif")));
    const std::string ready = dir_->File("ready");
    child_ = new auto(plat::ChildProcess::start(
        {"/usr/bin/python3", std::string(TERVALON_SOURCE_DIR) + "/tests/io/local_servers.py", dir_->Path(), ready}));
    for (int i = 0; i < 200 && !std::filesystem::exists(ready); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::istringstream(ReadBytes(ready)) >> http_ >> https_ >> ftp_;
  }
  static void TearDownTestSuite() {
    if (child_ && *child_) (*child_)->kill_tree();
    delete child_;
    delete dir_;
  }
  static std::string Http(const std::string& path) { return "http://127.0.0.1:" + std::to_string(http_) + path; }
  static std::string LastRequest() {
    const std::string log = ReadBytes(dir_->File("requests.log"));
    const std::size_t end = log.find_last_of('\n', log.size() - 2);
    return log.substr(end == std::string::npos ? 0 : end + 1, log.size() - (end == std::string::npos ? 1 : end + 2));
  }
  static inline iotest::TempDir* dir_ = nullptr;
  static inline std::optional<plat::ChildProcess>* child_ = nullptr;
  static inline int http_ = 0, https_ = 0, ftp_ = 0;
};

TEST_F(LocalServers, HttpWithAndWithoutLengthAndCredentials) {
  ASSERT_GT(http_, 0) << "the servers did not start";
  const std::string png = ReadBytes(dir_->File("img.png"));
  for (const char* path : {"/img.png", "/nolength.png"}) {
    TMemoryStream s;
    std::string subtype;
    bool aborting = false;
    std::vector<int> progress;
    ASSERT_TRUE(IXDownloadURL(Http(path), &s, "", "", "", subtype, aborting, nullptr,
                              [&](void*, int per) { progress.push_back(per); }))
        << path;
    EXPECT_EQ(std::string(static_cast<const char*>(s.Memory()), std::size_t(s.Size())), png);
    EXPECT_EQ(subtype, "png");
    if (std::strcmp(path, "/img.png") == 0) {
      ASSERT_FALSE(progress.empty());
      EXPECT_EQ(progress.back(), 100);
    } else {
      EXPECT_TRUE(progress.empty());
    }
  }
  TImageIO io;
  io.LoadFromFile("http://ann:secret@127.0.0.1:" + std::to_string(http_) + "/img.png");
  EXPECT_FALSE(io.Aborting());
  EXPECT_EQ(io.IXBitmap()->Width(), 6);
  EXPECT_EQ(LastRequest(), "/img.png|Mozilla/4.*|Basic YW5uOnNlY3JldA==");  // ann:secret
}

TEST_F(LocalServers, FailuresReturnFalse) {
  ASSERT_GT(http_, 0);
  const std::string https = "https://127.0.0.1:" + std::to_string(https_);
  for (const std::string& url : {Http("/missing.png"), Http("/short.png"), https + "/img.png",
                                 Http(""), std::string("gopher://127.0.0.1/x"),
                                 "http://user@127.0.0.1:" + std::to_string(http_) + "/img.png"}) {
    TMemoryStream s;
    std::string subtype;
    bool aborting = false;
    EXPECT_FALSE(IXDownloadURL(url, &s, "", "", "", subtype, aborting, nullptr, {})) << url;
  }
  TImageIO io;
  io.LoadFromURL(Http("/missing.png"));
  EXPECT_TRUE(io.Aborting());
}

TEST_F(LocalServers, RedirectsNeverLeadFromHttpsToHttp) {
  ASSERT_GT(http_, 0);
  // The test's certificate trusted, so that only the redirects decide.
  struct TTrust {
    explicit TTrust(const std::string& f) { setenv("SSL_CERT_FILE", f.c_str(), 1); }
    ~TTrust() { unsetenv("SSL_CERT_FILE"); }
  } trust(dir_->File("cert.pem"));
  const std::string https = "https://127.0.0.1:" + std::to_string(https_);
  const std::string png = ReadBytes(dir_->File("img.png"));
  struct Case {
    std::string url;
    bool ok;
  } cases[] = {{https + "/img.png", true},
               {Http("/to-https"), true},
               {https + "/to-http", false},
               {Http("/via-https"), false}};  // http, then https, then back to http
  for (const Case& c : cases) {
    TMemoryStream s;
    std::string subtype;
    bool aborting = false;
    EXPECT_EQ(IXDownloadURL(c.url, &s, "", "", "", subtype, aborting, nullptr, {}), c.ok) << c.url;
    if (c.ok) EXPECT_EQ(std::string(static_cast<const char*>(s.Memory()), std::size_t(s.Size())), png) << c.url;
    else EXPECT_NE(LastRequest(), "/img.png|Mozilla/4.*|") << c.url << ": the http address was not asked for";
  }
}

TEST_F(LocalServers, ProxyLoginStaysAtTheProxy) {
  ASSERT_GT(http_, 0);
  // The local server serves as the proxy: it sees the proxy login in its own header only.
  TImageIO io;
  io.SetProxyAddress("127.0.0.1:" + std::to_string(http_));
  io.SetProxyUser("pu");
  io.SetProxyPassword("pp");
  TMemoryStream s;
  std::string subtype;
  bool aborting = false;
  IXDownloadURL("http://127.0.0.1:1/img.png", &s, io.ProxyAddress(), io.ProxyUser(), io.ProxyPassword(), subtype,
                aborting, nullptr, {});
  const std::string last = LastRequest();
  EXPECT_NE(last.find("Mozilla/4.*"), std::string::npos) << last;
  EXPECT_EQ(last.substr(last.rfind('|') + 1), "");  // no Authorization for the origin
}

TEST_F(LocalServers, FtpLoginAndSubtype) {
  ASSERT_GT(ftp_, 0);
  TMemoryStream s;
  std::string subtype;
  bool aborting = false;
  ASSERT_TRUE(IXDownloadURL("ftp://u:p@127.0.0.1:" + std::to_string(ftp_) + "/x.tif", &s, "", "", "", subtype,
                            aborting, nullptr, {}));
  EXPECT_EQ(subtype, "tif");
  EXPECT_EQ(std::string(static_cast<const char*>(s.Memory()), std::size_t(s.Size())), ReadBytes(dir_->File("x.tif")));
  TMemoryStream t;
  EXPECT_FALSE(IXDownloadURL("ftp://u:wrong@127.0.0.1:" + std::to_string(ftp_) + "/x.tif", &t, "", "", "", subtype,
                             aborting, nullptr, {}));
}

// ---- video files ----

class Clips : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new iotest::TempDir;
    ok_ = iotest::Run("ffmpeg -v error -f lavfi -i testsrc=duration=2:size=96x64:rate=25 -c:v mpeg1video -q:v 2 " +
              dir_->File("c.mpg")) &&
          iotest::Run("ffmpeg -v error -f lavfi -i testsrc=duration=2:size=96x64:rate=25 -c:v wmv2 -q:v 2 " +
              dir_->File("c.wmv"));
  }
  static void TearDownTestSuite() { delete dir_; }
  static inline iotest::TempDir* dir_ = nullptr;
  static inline bool ok_ = false;
};

int FfprobeFrames(const std::string& f) {
  return std::atoi(RunOutput("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                             "stream=nb_read_frames -of csv=p=0 '" + f + "'").c_str());
}

// Mean absolute difference of two 24-bit images of one size.
double Difference(TIXBitmap& a, TIXBitmap& b) {
  double sum = 0;
  for (int y = 0; y < a.Height(); ++y) {
    const auto* p = static_cast<const std::uint8_t*>(a.GetScanLine(y));
    std::vector<std::uint8_t> row(static_cast<const std::uint8_t*>(b.GetScanLine(y)),
                                  static_cast<const std::uint8_t*>(b.GetScanLine(y)) + a.Width() * 3);
    for (int i = 0; i < a.Width() * 3; ++i) sum += std::abs(int(p[i]) - int(row[std::size_t(i)]));
  }
  return sum / (double(a.Width()) * a.Height() * 3);
}

TEST_F(Clips, FramesCountedAndTakenAsFFmpegGivesThem) {
  ASSERT_TRUE(ok_);
  for (const char* name : {"c.mpg", "c.wmv"}) {
    const std::string f = dir_->File(name);
    TImageIO io;
    const int frames = io.OpenMediaFile(f);
    EXPECT_EQ(frames, FfprobeFrames(f)) << name;
    EXPECT_EQ(io.Params().Width(), 96);
    io.CloseMediaFile();

    const int k = 37;
    io.Params().SetImageIndex(k);
    io.LoadFromFile(f);
    ASSERT_FALSE(io.Aborting()) << name;
    EXPECT_EQ(io.Params().FileType(), std::strcmp(name, "c.wmv") == 0 ? 22 : 23);
    EXPECT_NEAR(io.Params().MEDIAFILE_FrameDelayTime(), 40.0, 0.5);
    // ffmpeg's frames k - 4 .. k + 4: ours must be most like one of k - 2 .. k + 2
    // (the colour conversion of sharp edges differs a little).
    ASSERT_TRUE(iotest::Run("ffmpeg -v error -y -i " + f + " -vf 'select=between(n\\," + std::to_string(k - 4) +
                            "\\," + std::to_string(k + 4) + ")' -vsync 0 " + dir_->File("ref%d.png")));
    double best = 1e9;
    int bestFrame = -1;
    for (int n = 1; n <= 9; ++n) {
      TImageIO ref;
      ref.LoadFromFile(dir_->File("ref" + std::to_string(n) + ".png"));
      ASSERT_FALSE(ref.Aborting());
      ref.IXBitmap()->SetPixelFormat(ix24RGB);
      const double d = Difference(*io.IXBitmap(), *ref.IXBitmap());
      if (d < best) best = d, bestFrame = k - 5 + n;
    }
    EXPECT_LE(std::abs(bestFrame - k), 2) << name;
    EXPECT_LT(best, 12.0) << name;
  }
}

TEST_F(Clips, ImageCountsOfEveryKind) {
  ASSERT_TRUE(ok_);
  iotest::TempDir d;
  ASSERT_TRUE(iotest::Run("convert -size 4x4 xc:red xc:blue xc:green tif:" + d.File("three.tif")));
  ASSERT_TRUE(iotest::Run("convert -size 4x4 xc:red xc:blue gif:" + d.File("two.gif")));
  ASSERT_TRUE(iotest::MakeWithImageMagick("png", d.File("one.png")));
  iotest::WriteBytes(d.File("notes.txt"), "text");
  const std::pair<std::string, int> cases[] = {{d.File("three.tif"), 3}, {d.File("two.gif"), 2},
                                               {d.File("one.png"), 1},   {dir_->File("c.mpg"), FfprobeFrames(dir_->File("c.mpg"))},
                                               {d.File("notes.txt"), 0}, {d.File("missing.avi"), 0}};
  for (const auto& [file, count] : cases) EXPECT_EQ(IXGetFileImageCount(file), count) << file;
}

TEST_F(Clips, PlaylistsUnderAVideosNameAreNotFollowed) {
  ASSERT_TRUE(ok_);
  // FFmpeg itself would read both: an HLS list naming a transport stream
  // anywhere, a concat list naming one beside it.
  iotest::TempDir d;
  const std::string clip = d.File("clip.ts");
  ASSERT_TRUE(iotest::Run("ffmpeg -v error -f lavfi -i testsrc=duration=1:size=96x64:rate=25 -c:v mpeg2video " + clip));
  iotest::WriteBytes(d.File("hls.mpg"), "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\n" + clip + "\n#EXT-X-ENDLIST\n");
  iotest::WriteBytes(d.File("concat.avi"), "ffconcat version 1.0\nfile 'clip.ts'\n");
  for (const char* name : {"hls.mpg", "concat.avi"}) {
    TImageIO io;
    EXPECT_EQ(io.OpenMediaFile(d.File(name)), 0) << name;
    EXPECT_EQ(IXGetFileImageCount(d.File(name)), 0) << name;
  }
  // A colon in a real clip's name is part of the name.
  const std::string colon = d.File("a:b.mpg");
  iotest::WriteBytes(colon, ReadBytes(dir_->File("c.mpg")));
  TImageIO io;
  EXPECT_EQ(io.OpenMediaFile(colon), FfprobeFrames(colon));
  EXPECT_GT(FfprobeFrames(colon), 0);
}

TEST(Thumbnails, FromTheCacheAndFromTheThumbnailer) {
  iotest::TempDir d;
  const std::string cache = d.File("cache");
  setenv("XDG_CACHE_HOME", cache.c_str(), 1);
  const std::string pic = d.File("pic.png");
  ASSERT_TRUE(iotest::Run("convert -size 300x200 xc:blue png:" + pic));
  // No cache entry: the thumbnailer for image/png makes one.
  TImageIO io;
  io.LoadThumbnailFromExplorer(pic, 128, 128);
  ASSERT_FALSE(io.Aborting());
  EXPECT_EQ(io.IXBitmap()->Width(), 128);
  EXPECT_EQ(io.Params().FileType(), ftPNG);
  // A current cache entry wins: a red 64 x 40 picture carrying the file's time.
  struct stat st{};
  ASSERT_EQ(::stat(pic.c_str(), &st), 0);
  std::filesystem::create_directories(cache + "/thumbnails/normal");
  const std::string entry = cache + "/thumbnails/normal/" + plat::thumbnail_cache_name(pic);
  ASSERT_TRUE(iotest::Run("convert -size 64x40 xc:red -set Thumb::MTime " + std::to_string(st.st_mtime) + " png:" + entry));
  TImageIO cached;
  cached.LoadThumbnailFromExplorer(pic, 128, 128);
  ASSERT_FALSE(cached.Aborting());
  EXPECT_EQ(cached.IXBitmap()->Width(), 64);
  TImageIO empty;
  empty.LoadThumbnailFromExplorer("", 128, 128);
  EXPECT_TRUE(empty.Aborting());
  unsetenv("XDG_CACHE_HOME");
}

}  // namespace
