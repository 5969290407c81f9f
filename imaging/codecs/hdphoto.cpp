#include "imaging/codecs/hdphoto.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <tuple>
#include <vector>

#include "imaging/codecs/codecsupport.h"
#include "imaging/codecs/tiff/tiff.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixfilebuffer.h"
#include "imaging/container/ixsettings.h"
#include "imaging/container/ixstreams.h"
#include "imaging/io/ioexif.h"
#include "imaging/io/ioparams.h"
#include "imaging/io/ioregistry.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace {

/// Longest a decode may take before the helper is ended (a hung decoder fails
/// the file instead of stopping the worker).
constexpr int kHelperLimitMs = 300000;

bool Executable(const std::string& Path) { return !Path.empty() && ::access(Path.c_str(), X_OK) == 0; }

std::atomic<bool> gForked{false};

/// A private folder (mode 0700) removed with everything in it.
class TPrivateFolder {
 public:
  TPrivateFolder() {
    std::string templ = IXDefaultTempFolder() + "tvjxrXXXXXX";
    if (::mkdtemp(templ.data())) fPath = templ;
  }
  ~TPrivateFolder() {
    if (fPath.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(fPath, ec);
  }
  TPrivateFolder(const TPrivateFolder&) = delete;
  TPrivateFolder& operator=(const TPrivateFolder&) = delete;
  bool Valid() const { return !fPath.empty(); }
  std::string operator/(const char* Name) const { return fPath + "/" + Name; }

 private:
  std::string fPath;
};

std::uint16_t LE16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }

/// Rows of the decoded layout into the chosen bitmap format.
void ConvertRow(TIXJXRPixels From, const std::uint8_t* In, TIXPixelFormat To, std::uint8_t* Out, int W) {
  switch (From) {
    case TIXJXRPixels::BlackWhite: std::memcpy(Out, In, std::size_t(W + 7) / 8); return;
    case TIXJXRPixels::Gray8:
      if (To == ix8g) {
        std::memcpy(Out, In, std::size_t(W));
      } else {
        for (int x = 0; x < W; ++x) Out[x * 3] = Out[x * 3 + 1] = Out[x * 3 + 2] = In[x];
      }
      return;
    case TIXJXRPixels::Gray16:
      if (To == ix16g) {
        std::memcpy(Out, In, std::size_t(W) * 2);
      } else {
        for (int x = 0; x < W; ++x) Out[x * 3] = Out[x * 3 + 1] = Out[x * 3 + 2] = In[x * 2 + 1];
      }
      return;
    case TIXJXRPixels::BGR24: std::memcpy(Out, In, std::size_t(W) * 3); return;
    case TIXJXRPixels::RGB24:
      for (int x = 0; x < W; ++x) {
        Out[x * 3] = In[x * 3 + 2];
        Out[x * 3 + 1] = In[x * 3 + 1];
        Out[x * 3 + 2] = In[x * 3];
      }
      return;
    case TIXJXRPixels::RGB48:
      if (To == ix48RGB) {
        std::memcpy(Out, In, std::size_t(W) * 6);
      } else {
        for (int x = 0; x < W; ++x) {
          Out[x * 3] = In[x * 6 + 5];
          Out[x * 3 + 1] = In[x * 6 + 3];
          Out[x * 3 + 2] = In[x * 6 + 1];
        }
      }
      return;
    case TIXJXRPixels::CMYK32:
      if (To == ixCMYK) {
        // ixCMYK holds the complement of the ink amounts.
        for (int x = 0; x < W * 4; ++x) Out[x] = std::uint8_t(255 - In[x]);
      } else {
        for (int x = 0; x < W; ++x) {
          const int k = 255 - In[x * 4 + 3];
          Out[x * 3 + 2] = std::uint8_t((255 - In[x * 4]) * k / 255);
          Out[x * 3 + 1] = std::uint8_t((255 - In[x * 4 + 1]) * k / 255);
          Out[x * 3] = std::uint8_t((255 - In[x * 4 + 2]) * k / 255);
        }
      }
      return;
    case TIXJXRPixels::BGR32:
    case TIXJXRPixels::BGRA32:
      for (int x = 0; x < W; ++x) std::memcpy(Out + x * 3, In + x * 4, 3);
      return;
    case TIXJXRPixels::RGBA32:
      for (int x = 0; x < W; ++x) {
        Out[x * 3] = In[x * 4 + 2];
        Out[x * 3 + 1] = In[x * 4 + 1];
        Out[x * 3 + 2] = In[x * 4];
      }
      return;
    case TIXJXRPixels::RGBA64:
      for (int x = 0; x < W; ++x) {
        Out[x * 3] = std::uint8_t(LE16(In + x * 8 + 4) >> 8);
        Out[x * 3 + 1] = std::uint8_t(LE16(In + x * 8 + 2) >> 8);
        Out[x * 3 + 2] = std::uint8_t(LE16(In + x * 8) >> 8);
      }
      return;
    default: return;
  }
}

/// The bitmap format of a decoded layout: native reading keeps the layout
/// where a bitmap format matches it, otherwise everything becomes ix24RGB
/// (bilevel stays bilevel).
TIXPixelFormat TargetFormat(TIXJXRPixels P, bool Native) {
  switch (P) {
    case TIXJXRPixels::BlackWhite: return ix1g;
    case TIXJXRPixels::Gray8: return Native ? ix8g : ix24RGB;
    case TIXJXRPixels::Gray16: return Native ? ix16g : ix24RGB;
    case TIXJXRPixels::RGB48: return Native ? ix48RGB : ix24RGB;
    case TIXJXRPixels::CMYK32: return Native ? ixCMYK : ix24RGB;
    default: return ix24RGB;
  }
}

/// The writing layout of a bitmap format (false when it has none).
bool WriteLayout(TIXPixelFormat F, TIXJXRPixels& P) {
  switch (F) {
    case ix1g: P = TIXJXRPixels::BlackWhite; return true;
    case ix8g: P = TIXJXRPixels::Gray8; return true;
    case ix16g: P = TIXJXRPixels::Gray16; return true;
    case ix24RGB: P = TIXJXRPixels::BGR24; return true;
    case ixCMYK: P = TIXJXRPixels::CMYK32; return true;
    case ix48RGB: P = TIXJXRPixels::RGB48; return true;
    default: return false;
  }
}

/// Quantization index of an image quality below 1: a curve through what JPEG
/// XR encoders use for 8-bit 4:4:4 data (0.9 about 5, 0.5 about 37, 0 about 70).
std::uint8_t QualityToQP(double q) {
  static const double pts[][2] = {{0.0, 70}, {0.5, 37}, {0.7, 16}, {0.8, 10}, {0.9, 5}, {1.0, 2}};
  q = std::clamp(q, 0.0, 1.0);
  for (std::size_t i = 1; i < std::size(pts); ++i)
    if (q <= pts[i][0]) {
      const double t = (q - pts[i - 1][0]) / (pts[i][0] - pts[i - 1][0]);
      return std::uint8_t(std::lround(pts[i - 1][1] + t * (pts[i][1] - pts[i - 1][1])));
    }
  return 2;
}

/// Bytes From .. From + Bytes of an entry's value (inline or at its offset), or
/// false when they lie outside the value or the stream.
bool EntryBytes(TStream* Stream, std::int64_t Base, std::int64_t Size, const TTIFFTag& E, std::uint32_t From,
                std::uint8_t* Out, std::uint32_t Bytes) {
  if (std::uint64_t(From) + Bytes > E.Count) return false;
  if (E.Count <= 4) {
    for (std::uint32_t i = 0; i < Bytes; ++i) Out[i] = std::uint8_t(E.Value >> (8 * (From + i)));
    return true;
  }
  const std::int64_t at = std::int64_t(E.Value) + From;
  if (at + Bytes > Size) return false;
  Stream->SetPosition(Base + at);
  const bool read = Stream->Read(Out, std::int32_t(Bytes)) == std::int32_t(Bytes);
  Stream->SetPosition(Base);
  return read;
}

/// libjxr ends the process on an assertion for some directory entries it reads
/// as metadata: a text without its closing NUL or of another type, a page number,
/// rating or title of the wrong type or size, an orientation past the eight
/// there are. Such a file is refused here. The positions of entries whose values
/// run past the end of the file go to Unread: the decoder would first allocate
/// and clear all that such an entry's count claims, so its copy of the file
/// holds them under a tag it passes over.
bool EntriesDecodable(TStream* Stream, std::int64_t Base, std::int64_t Size, const TTIFFIFD& IFD, std::uint32_t First,
                      std::vector<std::uint32_t>& Unread) {
  constexpr std::uint16_t kAscii = 2, kShort = 3, kByte = 1, kUndefined = 7;
  // Bytes per value of the TIFF types 1..12.
  static constexpr std::uint8_t kTypeBytes[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
  for (std::size_t i = 0; i < IFD.Entries.size(); ++i) {
    const TTIFFTag& e = IFD.Entries[i];
    const std::uint64_t bytes = e.Type < std::size(kTypeBytes) ? std::uint64_t(kTypeBytes[e.Type]) * e.Count : 0;
    if (bytes > 4 && std::uint64_t(e.Value) + bytes > std::uint64_t(Size)) {
      Unread.push_back(First + 2 + 12 * std::uint32_t(i));
      continue;
    }
    std::uint8_t tail[2];
    switch (e.Tag) {
      case 0x010D: case 0x010E: case 0x010F: case 0x0110: case 0x011D:
      case 0x0131: case 0x0132: case 0x013B: case 0x013C: case 0x8298:
        if (e.Type != kAscii || e.Count == 0) return false;
        if (EntryBytes(Stream, Base, Size, e, e.Count - 1, tail, 1) && tail[0] != 0) return false;
        break;
      case 0x0129:  // the page number and the page count
        if (e.Type != kShort || e.Count != 2) return false;
        break;
      case 0x4746: case 0x4749:  // the rating, in stars and in percent
        if (e.Type != kShort || e.Count != 1) return false;
        break;
      case 0x9C9B:  // the title in UTF-16: its last whole character must be a NUL
        if ((e.Type != kByte && e.Type != kUndefined) || e.Count == 0) return false;
        if (e.Count >= 2 && EntryBytes(Stream, Base, Size, e, (e.Count & ~1u) - 2, tail, 2) &&
            (tail[0] != 0 || tail[1] != 0))
          return false;
        break;
      case 0xBC02:  // the orientation, whatever the type says
        if (e.Value >= 8) return false;
        break;
      default: break;
    }
  }
  return true;
}

/// The directory at First holds no more entries than the stream has room for.
bool DeclaredEntriesHeld(TStream* Stream, std::int64_t Base, std::int64_t Size, std::uint32_t First) {
  std::uint8_t n[2];
  Stream->SetPosition(Base + First);
  const bool read = Stream->Read(n, 2) == 2;
  Stream->SetPosition(Base);
  return read && std::int64_t(First) + 2 + 12 * std::int64_t(n[0] | (n[1] << 8)) <= Size;
}

/// The image (and alpha) data the container's directory points at lie wholly in
/// the stream (the decoder would otherwise make up the missing part), and the
/// directory holds no entry the decoder stops on. Unread: as for EntriesDecodable.
bool DataComplete(TStream* Stream, std::vector<std::uint32_t>& Unread) {
  const std::int64_t base = Stream->Position();
  const std::int64_t size = Stream->Size() - base;
  std::uint8_t h[8];
  const bool read = Stream->Read(h, 8) == 8;
  Stream->SetPosition(base);
  if (!read || h[0] != 'I' || h[1] != 'I') return false;
  TTIFFIFD ifd;
  ifd.LittleEndian = true;
  ifd.Stream = Stream;
  ifd.Base = base;
  std::int32_t pages = 0;
  const std::uint32_t first = std::uint32_t(h[4] | (h[5] << 8) | (h[6] << 16) | (std::uint32_t(h[7]) << 24));
  const bool ok = first < size && IXTIFFReadIFD(0, first, ifd, pages);
  Stream->SetPosition(base);
  // A directory whose entries run past the end of the file is damaged, and the
  // decoder would go through every entry its count claims.
  if (!ok || !DeclaredEntriesHeld(Stream, base, size, first) ||
      !EntriesDecodable(Stream, base, size, ifd, first, Unread))
    return false;
  for (const auto& [offsetTag, countTag, required] : {std::tuple{48320, 48321, true}, std::tuple{48322, 48323, false}}) {
    const std::int64_t offset = IXTIFFTagInteger(ifd, offsetTag, -1), count = IXTIFFTagInteger(ifd, countTag, -1);
    if (offset < 0 && count < 0 && !required) continue;
    if (offset < 0 || count <= 0 || offset + count > size) return false;
  }
  return true;
}

bool ReadAll(int Fd, void* Data, std::size_t Size) {
  auto* p = static_cast<char*>(Data);
  while (Size > 0) {
    const ssize_t n = ::read(Fd, p, Size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    Size -= std::size_t(n);
  }
  return true;
}

/// Writes to a copy's socket without the signal a closed peer would raise.
bool SendAll(int Fd, const void* Data, std::size_t Size) {
  const auto* p = static_cast<const char*>(Data);
  while (Size > 0) {
    const ssize_t n = ::send(Fd, p, Size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    Size -= std::size_t(n);
  }
  return true;
}

/// What goes to a decoding copy, followed by Size bytes of the file; the reply
/// is a length (kNoResult for a file that fails) and that many bytes.
struct TDecodeRequest {
  std::uint32_t Index, Info;
  std::uint64_t Size;
};
constexpr std::uint64_t kNoResult = ~std::uint64_t(0);
/// More than any decoded frame: a reply that claims it comes from a copy gone wrong.
constexpr std::uint64_t kMostReply = std::uint64_t(1) << 40;

/// Passes one reply of a length and that many bytes from one socket to the other.
bool RelayReply(int From, int To) {
  std::uint64_t length = 0;
  if (!ReadAll(From, &length, sizeof length) || (length != kNoResult && length > kMostReply)) return false;
  if (!SendAll(To, &length, sizeof length)) return false;
  // On the stack: the spare copy allocates nothing per file, so that it stays
  // as small as it started.
  char buf[65536];
  for (std::uint64_t left = length == kNoResult ? 0 : length; left > 0;) {
    const std::size_t n = std::size_t(std::min<std::uint64_t>(left, sizeof buf));
    if (!ReadAll(From, buf, n) || !SendAll(To, buf, n)) return false;
    left -= n;
  }
  return true;
}

/// A socket pair and a forked copy of the calling process running Body on
/// its end; the caller keeps the other.
template <class TBody>
bool ForkWith(pid_t& Pid, int& Fd, TBody Body) {
  int fd[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fd) != 0) return false;
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fd[0]);
    ::close(fd[1]);
    return false;
  }
  if (pid == 0) {
    ::close(fd[0]);
    Body(fd[1]);
    // No exit handlers: the copy owns nothing of the caller's.
    ::_exit(0);
  }
  ::close(fd[1]);
  Pid = pid;
  Fd = fd[0];
  return true;
}

void EndCopy(pid_t& Pid, int& Fd) {
  if (Fd >= 0) ::close(Fd);
  Fd = -1;
  if (Pid > 0) {
    ::kill(Pid, SIGKILL);
    while (::waitpid(Pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  Pid = -1;
}

/// The decoding copy's loop: one request in, one reply out, until the socket
/// closes or a file ends it.
void DecodeLoop(int Fd) {
  // A crash ends the copy as a plain signal, without the handlers the caller
  // set (a fuzzer's would report the input as its own finding) or a core file.
  for (int sig : {SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGFPE}) std::signal(sig, SIG_DFL);
  const rlimit noCore{0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);
  // libjxr reports what it does not know on the console, a line per entry of
  // a directory that may hold thousands; nobody reads it here, and on streams
  // open for reading only the C library drops each line before formatting it.
  if (!std::freopen("/dev/null", "r", stdout) || !std::freopen("/dev/null", "r", stderr)) return;
  std::vector<std::uint8_t> bytes;
  TDecodeRequest r;
  while (ReadAll(Fd, &r, sizeof r) && r.Size <= std::uint64_t(INT32_MAX)) {
    bytes.resize(std::size_t(r.Size));
    if (!ReadAll(Fd, bytes.data(), bytes.size())) break;
    TIXJXRFrame frame;
    std::string error;
    const bool info = r.Info != 0;
    bool sent;
    if (IXJXRDecodeMemory(bytes.data(), bytes.size(), r.Index, info, frame, error)) {
      const TIXJXRResultHeader h = IXJXRResultHeaderOf(frame, info);
      const std::uint64_t length = sizeof h + (info ? 0 : frame.Data.size());
      sent = SendAll(Fd, &length, sizeof length) && SendAll(Fd, &h, sizeof h) &&
             (info || SendAll(Fd, frame.Data.data(), frame.Data.size()));
    } else {
      sent = SendAll(Fd, &kNoResult, sizeof kNoResult);
    }
    if (!sent) break;
  }
}

/// The spare copy's loop: passes each request on to a decoding copy it forked
/// and the reply back, and forks a new one when a file ended the last. It
/// decodes nothing itself and stays as small as this process was when it
/// started, so forking and ending the decoding copies costs little.
void SpareLoop(int Fd) {
  pid_t worker = -1;
  int toWorker = -1;
  unsigned served = 0;
  // A copy that has served many files is replaced, so that what libjxr leaks
  // on damaged files does not pile up.
  constexpr unsigned kMostServed = 1024;
  std::vector<std::uint8_t> bytes;
  TDecodeRequest r;
  while (ReadAll(Fd, &r, sizeof r) && r.Size <= std::uint64_t(INT32_MAX)) {
    bytes.resize(std::size_t(r.Size));
    if (!ReadAll(Fd, bytes.data(), bytes.size())) break;
    if (served >= kMostServed) EndCopy(worker, toWorker);
    if (toWorker < 0) {
      served = 0;
      if (!ForkWith(worker, toWorker, [](int WorkerFd) {
            // The decoding copy does not outlive the spare one.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            DecodeLoop(WorkerFd);
          }))
        break;
    }
    ++served;
    if (!SendAll(toWorker, &r, sizeof r) || !SendAll(toWorker, bytes.data(), bytes.size()) ||
        !RelayReply(toWorker, Fd)) {
      // The file ended the decoding copy (or it sent nonsense): the file fails.
      EndCopy(worker, toWorker);
      if (!SendAll(Fd, &kNoResult, sizeof kNoResult)) break;
    }
  }
  EndCopy(worker, toWorker);
}

/// Decodes in forked copies of this process: libjxr asserts or crashes on some
/// damaged files, and then only a copy ends. One copy serves file after file;
/// a spare copy, forked once, forks the next when one ends.
class TDecodeInCopies {
 public:
  ~TDecodeInCopies() { EndCopy(fPid, fFd); }

  /// Forks the spare copy now, while this process is small.
  void Start() {
    const std::lock_guard<std::mutex> lock(fLock);
    if (fFd < 0) ForkWith(fPid, fFd, SpareLoop);
  }

  bool Decode(const std::vector<std::uint8_t>& Bytes, int Index, bool Info, std::string& Result) {
    const std::lock_guard<std::mutex> lock(fLock);
    // A caller that reads the parameters and then the picture asks twice for
    // the same decode: the last one is kept (the decoder gives the same result
    // for the same bytes).
    if (fLastOk && fLastIndex == Index && fLastInfo == Info && fLastBytes == Bytes) {
      Result = fLastResult;
      return true;
    }
    fLastOk = false;
    if (!Ask(Bytes, Index, Info, Result)) return false;
    fLastBytes = Bytes;
    fLastIndex = Index;
    fLastInfo = Info;
    fLastResult = Result;
    fLastOk = true;
    return true;
  }

 private:
  bool Ask(const std::vector<std::uint8_t>& Bytes, int Index, bool Info, std::string& Result) {
    if (fFd < 0 && !ForkWith(fPid, fFd, SpareLoop)) return false;
    const TDecodeRequest r{std::uint32_t(Index), Info ? 1u : 0u, std::uint64_t(Bytes.size())};
    std::uint64_t length = 0;
    if (!SendAll(fFd, &r, sizeof r) || !SendAll(fFd, Bytes.data(), Bytes.size()) ||
        !ReadAll(fFd, &length, sizeof length) || (length != kNoResult && length > kMostReply)) {
      EndCopy(fPid, fFd);
      return false;
    }
    if (length == kNoResult) return false;
    Result.resize(std::size_t(length));
    if (!ReadAll(fFd, Result.data(), Result.size())) {
      Result.clear();
      EndCopy(fPid, fFd);
      return false;
    }
    return true;
  }

  std::mutex fLock;
  pid_t fPid = -1;
  int fFd = -1;
  bool fLastOk = false;
  std::vector<std::uint8_t> fLastBytes;
  int fLastIndex = -1;
  bool fLastInfo = false;
  std::string fLastResult;
};

TDecodeInCopies& Copies() {
  static TDecodeInCopies copies;
  return copies;
}

bool DecodeInCopy(const std::vector<std::uint8_t>& Bytes, int Index, bool Info, std::string& Result) {
  return Copies().Decode(Bytes, Index, Info, Result);
}

}  // namespace

// ---- availability -------------------------------------------------------------------------

std::string IXHDPHelperPath() {
  static const std::string path = [] {
    std::vector<std::string> folders = {plat::program_folder()};
    // The running executable's own folder too: tests may point the program
    // folder elsewhere.
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) folders.push_back(self.parent_path().string());
    for (const auto& f : folders)
      if (Executable(f + "/tvjxrdec")) return f + "/tvjxrdec";
    return std::string();
  }();
  return path;
}

bool IXHDPCodecAvailable() {
  static const bool factory = [] {
    TIXJXRFactory f;
    return f.Valid();
  }();
  static const bool helper = !IXHDPHelperPath().empty();
  return factory && (helper || gForked.load(std::memory_order_relaxed));
}

void IXHDPSetDecodeInForkedCopy(bool Value) {
  gForked.store(Value, std::memory_order_relaxed);
  if (Value) Copies().Start();
}

// ---- reader ------------------------------------------------------------------------------------

/// The file as the decoder reads it: copied into a private folder for the
/// helper, or held here for a forked copy of this process.
struct TIXWICReader::TStaged {
  std::unique_ptr<TPrivateFolder> Folder;
  std::string Input;
  std::vector<std::uint8_t> Bytes;
};

TIXWICReader::TIXWICReader()
    : fWICImagingFactory(std::make_unique<TIXJXRFactory>()),
      fDPIX(IXGetGlobalSettings()->DefaultDPIX()),
      fDPIY(IXGetGlobalSettings()->DefaultDPIY()) {}

TIXWICReader::~TIXWICReader() { Close(); }

bool TIXWICReader::IsAvailable() const {
  return fWICImagingFactory && fWICImagingFactory->Valid() && IXHDPCodecAvailable();
}

bool TIXWICReader::Open(TStream* Stream, int fileType) {
  Close();
  fStream = Stream;
  fStreamBase = Stream ? Stream->Position() : 0;
  std::vector<std::uint32_t> unread;
  if (!Stream || fileType != ftHDP || !IsAvailable() || !IXHDPProbe(Stream) || !DataComplete(Stream, unread))
    return false;
  // A tag no decoder knows, which it reads past.
  static constexpr std::uint8_t kPassedOver[2] = {0xFF, 0xFF};
  try {
    auto staged = std::make_unique<TStaged>();
    const std::int64_t n = Stream->Size() - fStreamBase;
    if (gForked.load(std::memory_order_relaxed)) {
      if (n > INT32_MAX) return false;
      staged->Bytes.resize(std::size_t(std::max<std::int64_t>(n, 0)));
      if (n > 0) Stream->ReadBuffer(staged->Bytes.data(), std::int32_t(n));
      for (const std::uint32_t at : unread)
        std::copy(std::begin(kPassedOver), std::end(kPassedOver), staged->Bytes.begin() + at);
    } else {
      staged->Folder = std::make_unique<TPrivateFolder>();
      if (!staged->Folder->Valid()) return false;
      staged->Input = *staged->Folder / "in.jxr";
      TIXWideFileStream out(staged->Input, fmCreate);
      if (n > 0) IXCopyStream(&out, Stream, n);
      for (const std::uint32_t at : unread) {
        out.SetPosition(at);
        out.WriteBuffer(kPassedOver, 2);
      }
    }
    Stream->SetPosition(fStreamBase);
    fDecoder = std::move(staged);
    return true;
  } catch (const std::exception&) {
    Stream->SetPosition(fStreamBase);
    return false;
  }
}

bool TIXWICReader::Open(const std::string& FileName, int fileType) {
  Close();
  try {
    auto file = std::make_unique<TIXWideFileStream>(FileName, fmOpenRead | fmShareDenyNone);
    TStream* s = file.get();
    const bool ok = Open(s, fileType);
    fFileStream = std::move(file);
    fStream = s;
    return ok;
  } catch (const std::exception&) {
    return false;
  }
}

void TIXWICReader::Close() {
  fQueryReader = nullptr;
  fFrame.reset();
  fDecoder.reset();
  fFileStream.reset();
  fStream = nullptr;
  fFrameCount = -1;
}

bool TIXWICReader::RunHelper(int Index, bool Info, TIXJXRFrame& Frame) {
  if (!fDecoder || Index < 0) return false;
  // The result, from the helper's file or the copy's pipe: checked as it comes
  // from a process that may have gone wrong.
  const auto take = [&](std::istream& in) {
    TIXJXRResultHeader h;
    const TIXJXRResultHeader want;
    if (!in.read(reinterpret_cast<char*>(&h), sizeof h) || std::memcmp(h.Magic, want.Magic, sizeof h.Magic) != 0 ||
        h.Pixels >= std::uint32_t(TIXJXRPixels::Count) || h.Width <= 0 || h.Height <= 0 ||
        h.Width > IXMaxImageSide || h.Height > IXMaxImageSide)
      return false;
    Frame.Width = h.Width;
    Frame.Height = h.Height;
    Frame.DpiX = h.DpiX;
    Frame.DpiY = h.DpiY;
    Frame.FrameCount = h.FrameCount;
    Frame.Pixels = TIXJXRPixels(h.Pixels);
    Frame.Stride = h.Stride;
    const std::uint64_t need = (std::uint64_t(IXJXRBitsPerPixel(Frame.Pixels)) * std::uint64_t(h.Width) + 7) / 8;
    if (h.Stride < need) return false;
    if (!Info) {
      Frame.Data.resize(std::size_t(h.Stride) * std::size_t(h.Height));
      if (!in.read(reinterpret_cast<char*>(Frame.Data.data()), std::streamsize(Frame.Data.size()))) return false;
    }
    return true;
  };
  if (!fDecoder->Folder) {
    std::string result;
    if (!DecodeInCopy(fDecoder->Bytes, Index, Info, result)) return false;
    std::istringstream in(std::move(result));
    return take(in);
  }
  const std::string out = *fDecoder->Folder / (Info ? "info.bin" : "frame.bin");
  std::vector<std::string> argv = {IXHDPHelperPath(), fDecoder->Input, out, std::to_string(Index)};
  if (Info) argv.push_back("info");
  plat::ProcessOptions opt;
  opt.hidden = true;
  auto child = plat::ChildProcess::start(argv, opt);
  if (!child) return false;
  if (!child->wait_for(kHelperLimitMs)) {
    child->kill_tree();
    return false;
  }
  if (child->exit_code() != 0) return false;
  bool ok = false;
  {
    std::ifstream in(out, std::ios::binary);
    ok = take(in);
  }
  std::error_code ec;
  std::filesystem::remove(out, ec);
  return ok;
}

int TIXWICReader::FrameCount() {
  if (fFrameCount < 0) {
    TIXJXRFrame f;
    fFrameCount = RunHelper(0, true, f) ? int(f.FrameCount) : 0;
  }
  return fFrameCount;
}

bool TIXWICReader::FrameSize(int frameIndex, int& Width, int& Height) {
  TIXJXRFrame f;
  if (!RunHelper(frameIndex, true, f)) return false;
  Width = f.Width;
  Height = f.Height;
  return true;
}

void TIXWICReader::GetFrame(int frameIndex, TIXBitmap* destBitmap, bool* Aborting, TIOParamBlock* IOParams) {
  auto fail = [&] {
    if (Aborting) *Aborting = true;
    if (destBitmap) destBitmap->FreeImage(true);
  };
  if (!IsAvailable() || !fDecoder || !destBitmap) return fail();
  auto frame = std::make_unique<TIXJXRFrame>();
  if (!RunHelper(frameIndex, false, *frame)) return fail();
  fDPIX = frame->DpiX;
  fDPIY = frame->DpiY;
  const bool native = !IOParams || IOParams->IsNativePixelFormat;
  const TIXPixelFormat format = TargetFormat(frame->Pixels, native);
  if (!destBitmap->Allocate(frame->Width, frame->Height, format)) return fail();
  {
    TIXAccessGuard access(destBitmap, ixdWrite);
    for (int y = 0; y < frame->Height; ++y)
      ConvertRow(frame->Pixels, frame->Data.data() + std::size_t(y) * frame->Stride, format, destBitmap->ScanLine(y),
                 frame->Width);
  }
  frame->Data.clear();
  fFrame = std::move(frame);
  if (IOParams) {
    if (fStream) {
      fStream->SetPosition(fStreamBase);
      IXLoadEXIFFromTIFFStream(fStream, IOParams);
    }
    const int channels = std::max(1, destBitmap->ChannelCount());
    IOParams->SetBitsPerSample(destBitmap->BitCount() / channels);
    IOParams->SetSamplesPerPixel(channels);
    IOParams->SetOriginalWidth(fFrame->Width);
    IOParams->SetOriginalHeight(fFrame->Height);
    IOParams->SetWidth(destBitmap->Width());
    IOParams->SetHeight(destBitmap->Height());
    // A resolution no integer holds (NaN, huge) gives the default one.
    IOParams->SetDpiX(IXTruncOr(fDPIX, IXGetGlobalSettings()->DefaultDPIX()));
    IOParams->SetDpiY(IXTruncOr(fDPIY, IXGetGlobalSettings()->DefaultDPIY()));
  }
}

int TIXWICReader::FrameWidth() const { return fFrame ? fFrame->Width : 0; }
int TIXWICReader::FrameHeight() const { return fFrame ? fFrame->Height : 0; }

bool TIXWICReader::QueryMetadata(const std::string&, std::string& Result) {
  Result.clear();
  return false;
}

// ---- writer ------------------------------------------------------------------------------------

TIXWICWriter::TIXWICWriter()
    : fWICImagingFactory(std::make_unique<TIXJXRFactory>()),
      fDPIX(IXGetGlobalSettings()->DefaultDPIX()),
      fDPIY(IXGetGlobalSettings()->DefaultDPIY()) {}

TIXWICWriter::~TIXWICWriter() { Close(); }

bool TIXWICWriter::IsAvailable() const { return fWICImagingFactory && fWICImagingFactory->Valid(); }

bool TIXWICWriter::Open(TStream* Stream, int fileType) {
  fStream = Stream;
  fStreamBase = Stream ? Stream->Position() : 0;
  return Stream && fileType == ftHDP && IsAvailable();
}

bool TIXWICWriter::Open(const std::string& FileName, int fileType) {
  Close();
  if (fileType != ftHDP) return false;
  try {
    fFileStream = std::make_unique<TIXWideFileStream>(FileName, fmCreate);
  } catch (const std::exception&) {
    return false;
  }
  return Open(fFileStream.get(), fileType);
}

void TIXWICWriter::Close() {
  fFileStream.reset();
  fStream = nullptr;
}

TIXJXREncodeOptions TIXWICWriter::EncodeOptions() const {
  TIXJXREncodeOptions o;
  o.FrequencyOrder = fFrequencyOrder;
  o.VerticalTiles = fVerticalTileSlices;
  o.HorizontalTiles = fHorizontalTileSlices;
  if (fLossless) {
    o.QP = 1;
    o.Overlap = 1;
    o.Subsampling = 3;
  } else if (fUseCodecOptions) {
    o.QP = std::max<std::uint8_t>(fQuality, 1);
    o.Overlap = fOverlap;
    o.Subsampling = fSubsampling;
  } else {
    // As JxrEncApp: below 0.5 two overlap levels and 4:2:0, else one and 4:4:4.
    const double q = fImageQuality >= 0 ? fImageQuality : 0.9;
    o.QP = q >= 1 ? 1 : QualityToQP(q);
    o.Overlap = q >= 0.5 ? 1 : 2;
    o.Subsampling = q >= 0.5 ? 3 : 1;
  }
  return o;
}

bool TIXWICWriter::PutFrame(TIXBitmap* srcBitmap, TIOParamBlock* IOParams) {
  if (!fStream || !IsAvailable() || !srcBitmap || srcBitmap->IsEmpty()) return false;
  TIXJXRPixels layout;
  if (!WriteLayout(srcBitmap->PixelFormat(), layout)) return false;
  if (IOParams) {
    fDPIX = IOParams->DpiX();
    fDPIY = IOParams->DpiY();
    fImageQuality = IOParams->HDP_ImageQuality();
    fLossless = IOParams->HDP_Lossless();
  }
  const int w = srcBitmap->Width(), h = srcBitmap->Height();
  const std::uint32_t stride = std::uint32_t((std::uint64_t(IXJXRBitsPerPixel(layout)) * std::uint64_t(w) + 7) / 8);
  std::vector<std::uint8_t> data(std::size_t(stride) * std::size_t(h));
  {
    TIXAccessGuard access(srcBitmap, ixdRead);
    for (int y = 0; y < h; ++y) {
      std::uint8_t* out = data.data() + std::size_t(y) * stride;
      std::memcpy(out, srcBitmap->ScanLine(y), stride);
      // Stored as ink amounts, the complement of ixCMYK, as the reader takes them.
      if (layout == TIXJXRPixels::CMYK32)
        for (std::uint32_t i = 0; i < stride; ++i) out[i] = std::uint8_t(255 - out[i]);
    }
  }
  TStream* s = fStream;
  const std::int64_t base = fStreamBase;
  bool writeFailed = false;
  TIXJXRSink sink;
  sink.Write = [&](const void* p, std::size_t n) {
    try {
      while (n > 0) {
        const auto part = std::int32_t(std::min<std::size_t>(n, 1 << 30));
        s->WriteBuffer(p, part);
        p = static_cast<const std::uint8_t*>(p) + part;
        n -= std::size_t(part);
      }
      return true;
    } catch (const std::exception&) {
      writeFailed = true;
      return false;
    }
  };
  sink.Seek = [&](std::size_t pos) {
    try {
      s->SetPosition(base + std::int64_t(pos));
      return true;
    } catch (const std::exception&) {
      return false;
    }
  };
  sink.Tell = [&]() { return std::size_t(std::max<std::int64_t>(0, s->Position() - base)); };
  TIXJXREncodeOptions options = EncodeOptions();
  // Quantized bilevel data is noise: black and white is always coded losslessly.
  if (layout == TIXJXRPixels::BlackWhite) options.QP = 1;
  const bool ok = IXJXREncode(*fWICImagingFactory, sink, options, layout, w, h, float(fDPIX), float(fDPIY),
                              data.data(), stride);
  return ok && !writeFailed;
}

// ---- entry points ------------------------------------------------------------------------------

void IXHDPRead(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& IOParams, TProgressRec& Progress, bool) {
  bool local = false;
  bool& aborting = IXAbortFlag(Progress, local);
  if (Progress.fOnProgress) Progress.fOnProgress(Progress.Sender, 0);
  TIXWICReader reader;
  if (!reader.Open(Stream, ftHDP)) {
    aborting = true;
    if (Bitmap) Bitmap->FreeImage(true);
  } else {
    reader.GetFrame(IOParams.ImageIndex(), Bitmap, &aborting, &IOParams);
  }
  if (Progress.fOnProgress) Progress.fOnProgress(Progress.Sender, 0);
}

void IXHDPWrite(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& IOParams, TProgressRec& Progress) {
  bool local = false;
  bool& aborting = IXAbortFlag(Progress, local);
  if (!IXHDPCodecAvailable()) {
    aborting = true;
    return;
  }
  if (Progress.fOnProgress) Progress.fOnProgress(Progress.Sender, 0);
  try {
    const std::int64_t at = Stream->Position();
    bool ok;
    {
      TIXWICWriter writer;
      ok = writer.Open(Stream, ftHDP) && writer.PutFrame(Bitmap, &IOParams);
    }
    if (!ok) {
      aborting = true;
      return;
    }
    // The EXIF data go into the new file's directory, rewritten in place.
    Stream->SetPosition(at);
    IXTIFFInjectEXIF(Stream, Stream, "", "", 0, IOParams);
  } catch (const std::exception&) {
    aborting = true;
  }
  if (Progress.fOnProgress) Progress.fOnProgress(Progress.Sender, 0);
}

int IXHDPFrameCountOfFile(const std::string& FileName) {
  if (!IXHDPCodecAvailable()) return 0;
  TIXWICReader reader;
  if (!reader.Open(FileName, ftHDP)) return 0;
  return reader.FrameCount();
}
