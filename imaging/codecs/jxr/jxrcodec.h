#pragma once
/// HD Photo (JPEG XR) coding over libjxr, with nothing of libjxr in view: the
/// pixel layouts handed over, decoding a file, encoding rows to a sink. The
/// decoder runs inside the helper program tvjxrdec, or a forked copy of the
/// caller where it asks for one (libjxr crashes on some damaged files); the
/// encoder runs in the caller.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

/// Pixel layouts as libjxr stores them (samples little-endian).
enum class TIXJXRPixels : std::uint8_t {
  BlackWhite,  ///< 1 bit, 0 black, rows MSB first
  Gray8,
  Gray16,
  BGR24,
  RGB24,
  RGB48,
  CMYK32,  ///< ink amounts, 0 = no ink
  BGR32,   ///< fourth byte unused
  BGRA32,
  RGBA32,
  RGBA64,
  Count
};

/// Bits per pixel and channels of a layout.
int IXJXRBitsPerPixel(TIXJXRPixels P);
int IXJXRChannels(TIXJXRPixels P);

struct TIXJXRFrame {
  std::int32_t Width = 0, Height = 0;
  float DpiX = 0, DpiY = 0;
  std::uint32_t FrameCount = 0;
  TIXJXRPixels Pixels = TIXJXRPixels::BGR24;
  std::uint32_t Stride = 0;
  std::vector<std::uint8_t> Data;  ///< Height rows of Stride bytes
};

/// Decodes frame Index of the HD Photo file (InfoOnly: size, layout and count
/// only). Files in a layout outside the table are converted by libjxr to RGB24.
/// False with Error set when libjxr refuses the file, the index is past the
/// frame count, no conversion exists or the frame claims more pixels than a
/// file of that size can hold.
bool IXJXRDecodeFile(const std::string& Path, std::uint32_t Index, bool InfoOnly, TIXJXRFrame& Frame,
                     std::string& Error);
/// The same for a file held in memory.
bool IXJXRDecodeMemory(const std::uint8_t* Data, std::size_t Size, std::uint32_t Index, bool InfoOnly,
                       TIXJXRFrame& Frame, std::string& Error);

/// Encoder settings, as JxrEncApp's -q, -l, -d, -f, -V and -H set them.
struct TIXJXREncodeOptions {
  std::uint8_t QP = 1;          ///< quantization index, 1 = lossless
  std::uint8_t Overlap = 1;     ///< 0 none, 1 one level, 2 two levels
  std::uint8_t Subsampling = 3; ///< 0 Y only, 1 4:2:0, 2 4:2:2, 3 4:4:4
  bool FrequencyOrder = true;
  std::uint32_t VerticalTiles = 0;    ///< tile columns minus 1
  std::uint32_t HorizontalTiles = 0;  ///< tile rows minus 1
};

/// Where encoded bytes go: Write appends (false on failure), Seek and Tell work
/// on offsets from the start of the file.
struct TIXJXRSink {
  std::function<bool(const void*, std::size_t)> Write;
  std::function<bool(std::size_t)> Seek;
  std::function<std::size_t()> Tell;
};

/// libjxr's codec factory, held for the life of a reader or writer.
class TIXJXRFactory {
 public:
  TIXJXRFactory();
  ~TIXJXRFactory();
  TIXJXRFactory(const TIXJXRFactory&) = delete;
  TIXJXRFactory& operator=(const TIXJXRFactory&) = delete;
  bool Valid() const { return fFactory != nullptr; }
  void* Get() const { return fFactory; }

 private:
  void* fFactory = nullptr;
};

/// Encodes Height rows of Stride bytes in the layout; false when libjxr refuses.
bool IXJXREncode(TIXJXRFactory& Factory, TIXJXRSink& Sink, const TIXJXREncodeOptions& Options, TIXJXRPixels Pixels, std::int32_t Width,
                 std::int32_t Height, float DpiX, float DpiY, const std::uint8_t* Data, std::uint32_t Stride);

/// The helper's result file: this header, then the rows.
struct TIXJXRResultHeader {
  char Magic[8] = {'T', 'V', 'J', 'X', 'R', '0', '1', 0};
  std::int32_t Width = 0, Height = 0;
  float DpiX = 0, DpiY = 0;
  std::uint32_t FrameCount = 0;
  std::uint32_t Pixels = 0;
  std::uint32_t Stride = 0;
  std::uint32_t HasData = 0;
};

/// The header that goes before a decoded frame's pixels (none with Info).
inline TIXJXRResultHeader IXJXRResultHeaderOf(const TIXJXRFrame& Frame, bool Info) {
  TIXJXRResultHeader h;
  h.Width = Frame.Width;
  h.Height = Frame.Height;
  h.DpiX = Frame.DpiX;
  h.DpiY = Frame.DpiY;
  h.FrameCount = Frame.FrameCount;
  h.Pixels = std::uint32_t(Frame.Pixels);
  h.Stride = Frame.Stride;
  h.HasData = Info ? 0 : 1;
  return h;
}
