#include "imaging/codecs/jxr/jxrcodec.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>

#include <JXRGlue.h>
// libjxr's headers define these as macros.
#undef min
#undef max

namespace {

struct TLayoutInfo {
  TIXJXRPixels Pixels;
  const PKPixelFormatGUID* Guid;
  int Bits;
  int Channels;
};

// The layouts handed over as they are; any other is converted to RGB24.
const TLayoutInfo kLayouts[] = {
    {TIXJXRPixels::BlackWhite, &GUID_PKPixelFormatBlackWhite, 1, 1},
    {TIXJXRPixels::Gray8, &GUID_PKPixelFormat8bppGray, 8, 1},
    {TIXJXRPixels::Gray16, &GUID_PKPixelFormat16bppGray, 16, 1},
    {TIXJXRPixels::BGR24, &GUID_PKPixelFormat24bppBGR, 24, 3},
    {TIXJXRPixels::RGB24, &GUID_PKPixelFormat24bppRGB, 24, 3},
    {TIXJXRPixels::RGB48, &GUID_PKPixelFormat48bppRGB, 48, 3},
    {TIXJXRPixels::CMYK32, &GUID_PKPixelFormat32bppCMYK, 32, 4},
    {TIXJXRPixels::BGR32, &GUID_PKPixelFormat32bppBGR, 32, 3},
    {TIXJXRPixels::BGRA32, &GUID_PKPixelFormat32bppBGRA, 32, 4},
    {TIXJXRPixels::RGBA32, &GUID_PKPixelFormat32bppRGBA, 32, 4},
    {TIXJXRPixels::RGBA64, &GUID_PKPixelFormat64bppRGBA, 64, 4},
};

const TLayoutInfo* Find(TIXJXRPixels P) {
  for (const auto& l : kLayouts)
    if (l.Pixels == P) return &l;
  return nullptr;
}

const TLayoutInfo* Find(const PKPixelFormatGUID& G) {
  for (const auto& l : kLayouts)
    if (std::memcmp(l.Guid, &G, sizeof G) == 0) return &l;
  return nullptr;
}

std::uint32_t StrideOf(int Bits, std::int32_t Width) {
  return std::uint32_t((std::uint64_t(Bits) * std::uint64_t(Width) + 7) / 8);
}

/// libjxr's objects, released in the right order on every way out.
struct TDecodeObjects {
  PKCodecFactory* Factory = nullptr;
  PKImageDecode* Decoder = nullptr;
  PKFormatConverter* Converter = nullptr;
  ~TDecodeObjects() {
    if (Converter) Converter->Release(&Converter);
    if (Decoder) Decoder->Release(&Decoder);
    if (Factory) Factory->Release(&Factory);
  }
};

// ---- the encoder's stream over the caller's sink ----------------------------------------

struct TSinkStream {
  WMPStream Stream;  // first member: libjxr hands back this address
  TIXJXRSink* Sink;
};

TIXJXRSink* SinkOf(WMPStream* S) { return reinterpret_cast<TSinkStream*>(S)->Sink; }

ERR SinkClose(WMPStream** S) {
  // The sink belongs to the caller.
  if (S) *S = nullptr;
  return WMP_errSuccess;
}
Bool SinkEOS(WMPStream*) { return FALSE; }
ERR SinkRead(WMPStream*, void*, size_t) { return WMP_errFileIO; }
ERR SinkWrite(WMPStream* S, const void* P, size_t N) {
  return SinkOf(S)->Write(P, N) ? WMP_errSuccess : WMP_errFileIO;
}
ERR SinkSetPos(WMPStream* S, size_t Pos) { return SinkOf(S)->Seek(Pos) ? WMP_errSuccess : WMP_errFileIO; }
ERR SinkGetPos(WMPStream* S, size_t* Pos) {
  *Pos = SinkOf(S)->Tell();
  return WMP_errSuccess;
}

}  // namespace

int IXJXRBitsPerPixel(TIXJXRPixels P) {
  const auto* l = Find(P);
  return l ? l->Bits : 0;
}

int IXJXRChannels(TIXJXRPixels P) {
  const auto* l = Find(P);
  return l ? l->Channels : 0;
}

TIXJXRFactory::TIXJXRFactory() {
  PKCodecFactory* f = nullptr;
  if (!Failed(PKCreateCodecFactory(&f, WMP_SDK_VERSION))) fFactory = f;
}

TIXJXRFactory::~TIXJXRFactory() {
  if (auto* f = static_cast<PKCodecFactory*>(fFactory)) f->Release(&f);
}

namespace {

/// The most pixels a frame may have per byte of its file, and the pixels any
/// file may have: a flat picture, the best case of the codec, stores some 700
/// in a byte. A frame header that claims more is not decoded, as its pixels
/// would be made up, and making them up costs time and memory for nothing.
constexpr std::uint64_t kMostPixelsPerByte = 8192;
constexpr std::uint64_t kFloorPixels = std::uint64_t(1) << 22;

/// Fills Frame (its size, stride and buffer set) from the coded picture, Height
/// rows of Stride bytes: turned a quarter clockwise, then flipped as the
/// orientation's lower bits say (1 top to bottom, 2 left to right).
void TurnQuarter(const std::uint8_t* Coded, I32 Height, std::uint32_t Stride, int Bits, int Orientation,
                 TIXJXRFrame& Frame) {
  const bool flipV = Orientation & 1, flipH = Orientation & 2;
  const std::size_t bytes = std::size_t(Bits / 8);
  for (I32 y = 0; y < Frame.Height; ++y) {
    std::uint8_t* row = Frame.Data.data() + std::size_t(y) * Frame.Stride;
    const I32 ty = flipV ? Frame.Height - 1 - y : y;
    for (I32 x = 0; x < Frame.Width; ++x) {
      const I32 tx = flipH ? Frame.Width - 1 - x : x;
      // A clockwise turn takes the coded (sx, sy) to (Height - 1 - sy, sx).
      const I32 sx = ty, sy = Height - 1 - tx;
      const std::uint8_t* from = Coded + std::size_t(sy) * Stride;
      if (Bits == 1) {
        if (from[sx >> 3] & (0x80 >> (sx & 7))) row[x >> 3] |= std::uint8_t(0x80 >> (x & 7));
      } else {
        std::memcpy(row + std::size_t(x) * bytes, from + std::size_t(sx) * bytes, bytes);
      }
    }
  }
}

/// Decodes from the stream of FileBytes bytes, which it takes over.
bool Decode(WMPStream* stream, std::uint64_t FileBytes, std::uint32_t Index, bool InfoOnly, TIXJXRFrame& Frame,
            std::string& Error) {
  TDecodeObjects o;
  if (Failed(PKCreateCodecFactory(&o.Factory, WMP_SDK_VERSION))) {
    stream->Close(&stream);
    Error = "no codec factory";
    return false;
  }
  if (Failed(PKImageDecode_Create_WMP(&o.Decoder))) {
    stream->Close(&stream);
    Error = "no decoder";
    return false;
  }
  if (Failed(o.Decoder->Initialize(o.Decoder, stream))) {
    stream->Close(&stream);
    Error = "not an HD Photo file";
    return false;
  }
  o.Decoder->fStreamOwner = TRUE;
  U32 count = 0;
  if (Failed(o.Decoder->GetFrameCount(o.Decoder, &count)) || count == 0) count = 1;
  Frame.FrameCount = count;
  if (Index >= count) {
    Error = "no frame " + std::to_string(Index) + " in " + std::to_string(count);
    return false;
  }
  if (Index > 0 && Failed(o.Decoder->SelectFrame(o.Decoder, Index))) {
    Error = "frame cannot be selected";
    return false;
  }
  PKPixelFormatGUID guid;
  I32 w = 0, h = 0;
  Float rx = 0, ry = 0;
  if (Failed(o.Decoder->GetPixelFormat(o.Decoder, &guid)) || Failed(o.Decoder->GetSize(o.Decoder, &w, &h)) ||
      w <= 0 || h <= 0) {
    Error = "no size";
    return false;
  }
  o.Decoder->GetResolution(o.Decoder, &rx, &ry);
  Frame.Width = w;
  Frame.Height = h;
  Frame.DpiX = rx;
  Frame.DpiY = ry;
  const TLayoutInfo* layout = Find(guid);
  if (!layout) {
    // libjxr's own conversion, where it has one.
    if (Failed(PKCodecFactory_CreateFormatConverter(&o.Converter)) ||
        Failed(o.Converter->Initialize(o.Converter, o.Decoder, nullptr, GUID_PKPixelFormat24bppRGB))) {
      Error = "no conversion of this pixel format";
      return false;
    }
    layout = Find(TIXJXRPixels::RGB24);
  }
  Frame.Pixels = layout->Pixels;
  Frame.Stride = StrideOf(layout->Bits, w);
  if (InfoOnly) return true;
  if (std::uint64_t(w) * std::uint64_t(h) > std::max(kFloorPixels, kMostPixelsPerByte * FileBytes)) {
    Error = "more pixels than the file can hold";
    return false;
  }
  const std::uint64_t bytes = std::uint64_t(Frame.Stride) * std::uint64_t(h);
  if (bytes > std::numeric_limits<std::size_t>::max() / 2) {
    Error = "too large";
    return false;
  }
  Frame.Data.assign(std::size_t(bytes), 0);
  // The size above is that of the picture after the container's orientation.
  // libjxr makes the flips of it but fails the quarter turns: the coded
  // picture is then copied as it stands and turned here.
  const int orientation = o.Decoder->WMP.fOrientationFromContainer ? int(o.Decoder->WMP.oOrientationFromContainer) : 0;
  const bool turned = orientation >= O_RCW && orientation < O_MAX;
  if (turned) {
    o.Decoder->WMP.fOrientationFromContainer = FALSE;
    o.Decoder->WMP.wmiI.oOrientation = O_NONE;
  }
  const I32 cw = turned ? h : w, ch = turned ? w : h;
  const std::uint32_t codedStride = StrideOf(layout->Bits, cw);
  std::vector<std::uint8_t> coded(turned ? std::size_t(codedStride) * std::size_t(ch) : 0);
  std::uint8_t* into = turned ? coded.data() : Frame.Data.data();
  PKRect rect = {0, 0, cw, ch};
  const ERR err = o.Converter ? o.Converter->Copy(o.Converter, &rect, into, turned ? codedStride : Frame.Stride)
                              : o.Decoder->Copy(o.Decoder, &rect, into, turned ? codedStride : Frame.Stride);
  if (Failed(err)) {
    Error = "decoding failed";
    Frame.Data.clear();
    return false;
  }
  if (turned) TurnQuarter(coded.data(), ch, codedStride, layout->Bits, orientation, Frame);
  return true;
}

}  // namespace

bool IXJXRDecodeFile(const std::string& Path, std::uint32_t Index, bool InfoOnly, TIXJXRFrame& Frame,
                     std::string& Error) {
  WMPStream* stream = nullptr;
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(Path, ec);
  if (ec || Failed(CreateWS_File(&stream, Path.c_str(), "rb"))) {
    Error = "cannot open " + Path;
    return false;
  }
  return Decode(stream, std::uint64_t(size), Index, InfoOnly, Frame, Error);
}

bool IXJXRDecodeMemory(const std::uint8_t* Data, std::size_t Size, std::uint32_t Index, bool InfoOnly,
                       TIXJXRFrame& Frame, std::string& Error) {
  WMPStream* stream = nullptr;
  // libjxr's memory stream only reads through this pointer.
  if (!Data || Size == 0 || Failed(CreateWS_Memory(&stream, const_cast<std::uint8_t*>(Data), Size))) {
    Error = "no data";
    return false;
  }
  return Decode(stream, Size, Index, InfoOnly, Frame, Error);
}

bool IXJXREncode(TIXJXRFactory& Factory, TIXJXRSink& Sink, const TIXJXREncodeOptions& Options, TIXJXRPixels Pixels, std::int32_t Width,
                 std::int32_t Height, float DpiX, float DpiY, const std::uint8_t* Data, std::uint32_t Stride) {
  const TLayoutInfo* layout = Find(Pixels);
  if (!layout || Width <= 0 || Height <= 0) return false;
  auto* factory = static_cast<PKCodecFactory*>(Factory.Get());
  if (!factory) return false;
  PKImageEncode* encoder = nullptr;
  bool ok = !Failed(factory->CreateCodec(&IID_PKImageWmpEncode, reinterpret_cast<void**>(&encoder))) && encoder;
  TSinkStream sink{};
  sink.Stream.fMem = FALSE;
  sink.Stream.Close = SinkClose;
  sink.Stream.EOS = SinkEOS;
  sink.Stream.Read = SinkRead;
  sink.Stream.Write = SinkWrite;
  sink.Stream.SetPos = SinkSetPos;
  sink.Stream.GetPos = SinkGetPos;
  sink.Sink = &Sink;
  if (ok) {
    CWMIStrCodecParam p;
    std::memset(&p, 0, sizeof p);
    p.bVerbose = FALSE;
    p.uiDefaultQPIndex = Options.QP ? Options.QP : 1;
    // Gray and CMYK data have their own internal formats; colour takes the sub-sampling.
    if (layout->Channels == 1) p.cfColorFormat = Y_ONLY;
    else if (Pixels == TIXJXRPixels::CMYK32) p.cfColorFormat = CMYK;
    else p.cfColorFormat = COLORFORMAT(Options.Subsampling <= 3 ? Options.Subsampling : 3);
    p.bdBitDepth = BD_LONG;
    p.olOverlap = OVERLAP(Options.Overlap <= 2 ? Options.Overlap : 1);
    p.bfBitstreamFormat = Options.FrequencyOrder ? FREQUENCY : SPATIAL;
    p.bProgressiveMode = TRUE;
    p.sbSubband = SB_ALL;
    p.uAlphaMode = 0;
    // Uniform tiles in macroblocks of 16 pixels.
    const std::uint32_t mbCols = std::uint32_t(Width + 15) / 16, mbRows = std::uint32_t(Height + 15) / 16;
    const std::uint32_t vt = std::min<std::uint32_t>({Options.VerticalTiles, mbCols - 1, MAX_TILES - 1});
    const std::uint32_t ht = std::min<std::uint32_t>({Options.HorizontalTiles, mbRows - 1, MAX_TILES - 1});
    p.cNumOfSliceMinus1V = vt;
    for (std::uint32_t i = 0; i <= vt; ++i) p.uiTileX[i] = mbCols * (i + 1) / (vt + 1) - mbCols * i / (vt + 1);
    p.cNumOfSliceMinus1H = ht;
    for (std::uint32_t i = 0; i <= ht; ++i) p.uiTileY[i] = mbRows * (i + 1) / (ht + 1) - mbRows * i / (ht + 1);
    ok = !Failed(encoder->Initialize(encoder, &sink.Stream, &p, sizeof p)) &&
         !Failed(encoder->SetPixelFormat(encoder, *layout->Guid)) &&
         !Failed(encoder->SetSize(encoder, Width, Height)) && !Failed(encoder->SetResolution(encoder, DpiX, DpiY)) &&
         !Failed(encoder->WritePixels(encoder, U32(Height), const_cast<U8*>(Data), Stride));
  }
  if (encoder) encoder->Release(&encoder);
  return ok;
}
