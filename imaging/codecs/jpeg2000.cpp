#include "imaging/codecs/jpeg2000.h"

#include <openjpeg.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <mutex>
#include <sstream>
#include <vector>

#include "imaging/codecs/codecsupport.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixsamples.h"
#include "imaging/container/ixsettings.h"
#include "imaging/container/ixstreams.h"
#include "imaging/io/ioparams.h"

namespace {

std::once_flag gInitOnce;
// YCbCr to RGB, full-range BT.601, indexed by the 8-bit chroma value.
std::array<int, 256> gRedCr, gBlueCb, gGreenCr, gGreenCb;

std::uint32_t BE32(const std::uint8_t* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

/// Reads Count bytes at the position and puts the position back.
bool PeekBytes(TStream* Stream, std::uint8_t* Out, int Count) {
  const std::int64_t at = Stream->Position();
  const bool ok = Stream->Read(Out, Count) == Count;
  Stream->SetPosition(at);
  return ok;
}

// ---- library streams over the program's streams --------------------------------------------

struct TStreamLink {
  TStream* Stream;
  std::int64_t Base;  ///< position where the image starts
  std::int64_t Size;  ///< bytes from Base to the end (reading)
};

OPJ_SIZE_T ReadFn(void* Buffer, OPJ_SIZE_T Bytes, void* User) {
  auto* l = static_cast<TStreamLink*>(User);
  const auto n = l->Stream->Read(Buffer, std::int32_t(std::min<OPJ_SIZE_T>(Bytes, INT_MAX)));
  return n > 0 ? OPJ_SIZE_T(n) : OPJ_SIZE_T(-1);
}

OPJ_SIZE_T WriteFn(void* Buffer, OPJ_SIZE_T Bytes, void* User) {
  auto* l = static_cast<TStreamLink*>(User);
  const auto n = l->Stream->Write(Buffer, std::int32_t(std::min<OPJ_SIZE_T>(Bytes, INT_MAX)));
  return n > 0 ? OPJ_SIZE_T(n) : OPJ_SIZE_T(-1);
}

OPJ_OFF_T SkipFn(OPJ_OFF_T Bytes, void* User) {
  auto* l = static_cast<TStreamLink*>(User);
  const std::int64_t at = l->Stream->Position();
  const std::int64_t to = std::max<std::int64_t>(l->Base, at + Bytes);
  if (l->Size >= 0 && to > l->Base + l->Size) return -1;
  l->Stream->SetPosition(to);
  return to - at;
}

OPJ_BOOL SeekFn(OPJ_OFF_T Offset, void* User) {
  auto* l = static_cast<TStreamLink*>(User);
  if (Offset < 0 || (l->Size >= 0 && Offset > l->Size)) return OPJ_FALSE;
  l->Stream->SetPosition(l->Base + Offset);
  return OPJ_TRUE;
}

void Quiet(const char*, void*) {}
void Failed(const char*, void* User) { *static_cast<bool*>(User) = true; }

/// Where the code stream starts in Bytes (the data of a JP2 file's "jp2c" box,
/// or 0 for a bare code stream); -1 when it lies beyond what was read.
std::int64_t CodeStreamStart(const std::vector<std::uint8_t>& Bytes, bool JP2) {
  if (!JP2) return 0;
  std::uint64_t at = 0;
  while (at + 8 <= Bytes.size()) {
    std::uint64_t len = BE32(&Bytes[at]), head = 8;
    const bool codestream = std::memcmp(&Bytes[at + 4], "jp2c", 4) == 0;
    if (len == 1) {
      if (at + 16 > Bytes.size()) return -1;
      len = (std::uint64_t(BE32(&Bytes[at + 8])) << 32) | BE32(&Bytes[at + 12]);
      head = 16;
    }
    if (codestream) return std::int64_t(at + head);
    if (len < head) return -1;  // a box to the end, or a broken length
    at += len;
  }
  return -1;
}

/// False when the image and tile size marker claims more than Size bytes can
/// carry: more pixels than the data can hold, more tiles than it has room for
/// (each tile takes at least a start-of-tile and a start-of-data marker), or
/// more tile components (each holds at least one packet of a byte or more).
/// OpenJPEG sets up every component of every tile, about a kilobyte each, while
/// it reads the header, so a few bytes claiming a wide grid of tiles or
/// thousands of components would cost seconds and gigabytes before the size
/// could be weighed. Headers it cannot see are left to the library.
bool SizePlausible(TStream* Stream, std::int64_t Base, std::int64_t Size, bool JP2) {
  std::vector<std::uint8_t> b(std::size_t(std::min<std::int64_t>(Size, 1 << 16)));
  const std::int64_t back = Stream->Position();
  Stream->SetPosition(Base);
  const auto got = Stream->Read(b.data(), std::int32_t(b.size()));
  Stream->SetPosition(back);
  b.resize(std::size_t(std::max(got, 0)));
  const std::int64_t cs = CodeStreamStart(b, JP2);
  if (cs < 0 || std::uint64_t(cs) + 42 > b.size()) return true;
  const std::uint8_t* p = &b[std::size_t(cs)];
  if (p[0] != 0xFF || p[1] != 0x4F || p[2] != 0xFF || p[3] != 0x51) return true;
  const std::int64_t X = BE32(p + 8), Y = BE32(p + 12), XO = BE32(p + 16), YO = BE32(p + 20), XT = BE32(p + 24),
                     YT = BE32(p + 28), XTO = BE32(p + 32), YTO = BE32(p + 36);
  if (X <= XO || Y <= YO || XT == 0 || YT == 0 || XTO > X || YTO > Y) return true;  // the library refuses these
  // Each count of tiles fits 32 bits, their product not always: a grid past the
  // 64-bit range has more tiles than any file.
  std::int64_t tiles = 0;
  if (__builtin_mul_overflow((X - XTO + XT - 1) / XT, (Y - YTO + YT - 1) / YT, &tiles)) return false;
  const std::int64_t components = (std::int64_t(p[40]) << 8) | p[41], bytes = Size - cs;
  return IXPlausibleImageSize(X - XO, Y - YO, Size, 4096) && tiles <= bytes / 14 + 1 &&
         tiles * components <= bytes + 4096;
}

struct TCodecFree {
  void operator()(opj_codec_t* c) const { opj_destroy_codec(c); }
};
struct TStreamFree {
  void operator()(opj_stream_t* s) const { opj_stream_destroy(s); }
};
struct TImageFree {
  void operator()(opj_image_t* i) const { opj_image_destroy(i); }
};
using TCodec = std::unique_ptr<opj_codec_t, TCodecFree>;
using TLibStream = std::unique_ptr<opj_stream_t, TStreamFree>;
using TImage = std::unique_ptr<opj_image_t, TImageFree>;

TLibStream MakeStream(TStreamLink& Link, bool Input) {
  // Large blocks: the library reads and writes through this buffer. A small
  // file is read in one block of its own size, not a megabyte.
  const std::int64_t block = Input ? std::clamp<std::int64_t>(Link.Size, 4096, 1 << 20) : 1 << 20;
  TLibStream s(opj_stream_create(OPJ_SIZE_T(block), Input ? OPJ_TRUE : OPJ_FALSE));
  if (!s) return s;
  opj_stream_set_user_data(s.get(), &Link, nullptr);
  if (Input) {
    opj_stream_set_user_data_length(s.get(), OPJ_UINT64(Link.Size));
    opj_stream_set_read_function(s.get(), ReadFn);
  } else {
    opj_stream_set_write_function(s.get(), WriteFn);
  }
  opj_stream_set_skip_function(s.get(), SkipFn);
  opj_stream_set_seek_function(s.get(), SeekFn);
  return s;
}

void SetHandlers(opj_codec_t* Codec, bool* ErrorFlag) {
  opj_set_info_handler(Codec, Quiet, nullptr);
  opj_set_warning_handler(Codec, Quiet, nullptr);
  opj_set_error_handler(Codec, Failed, ErrorFlag);
}

// ---- reading ------------------------------------------------------------------------------------

enum class TSpace { Gray, RGB, YCbCr };

/// How one component's samples reach a byte, and where each image column and
/// row finds its sample.
struct TChannel {
  const opj_image_comp_t* Comp = nullptr;
  std::vector<std::int32_t> Col, Row;
  std::uint32_t Max = 255;  // the top value of the precision, stretched to 255
  std::int32_t Offset = 0;  // signed samples are moved into the unsigned range
  bool Direct = false;      // on the image grid at 8 unsigned bits

  void Prepare(const opj_image_t& Img, const opj_image_comp_t& C, int W, int H) {
    Comp = &C;
    Max = C.prec >= 32 ? 0xFFFFFFFFu : (1u << C.prec) - 1;
    Offset = C.sgnd ? std::int32_t(1) << (C.prec - 1) : 0;
    Col.resize(std::size_t(W));
    Row.resize(std::size_t(H));
    const std::int64_t dx = std::max<OPJ_UINT32>(C.dx, 1), dy = std::max<OPJ_UINT32>(C.dy, 1);
    bool onGrid = true;
    for (int x = 0; x < W; ++x) {
      std::int64_t c = (std::int64_t(Img.x0) + x) / dx - std::int64_t(C.x0);
      c = std::clamp<std::int64_t>(c, 0, std::int64_t(C.w) - 1);
      Col[std::size_t(x)] = std::int32_t(c);
      onGrid = onGrid && c == x;
    }
    for (int y = 0; y < H; ++y) {
      std::int64_t r = (std::int64_t(Img.y0) + y) / dy - std::int64_t(C.y0);
      r = std::clamp<std::int64_t>(r, 0, std::int64_t(C.h) - 1);
      Row[std::size_t(y)] = std::int32_t(r);
      onGrid = onGrid && r == y;
    }
    Direct = onGrid && C.prec == 8 && !C.sgnd;
  }
  const OPJ_INT32* RowData(int y) const { return Comp->data + std::size_t(Row[std::size_t(y)]) * Comp->w; }
  std::uint8_t Byte(const OPJ_INT32* RowData, int x) const {
    std::int32_t v = (Direct ? RowData[x] : RowData[Col[std::size_t(x)]]) + Offset;
    if (v <= 0) return 0;
    if (Max == 255) return std::uint8_t(std::min(v, 255));
    return std::uint8_t(IXRescaleSample(std::uint32_t(v), Max, 255));
  }
};

/// The components of an image as pixels: colour space, colour components in
/// order and the opacity.
struct TLayout {
  TSpace space = TSpace::Gray;
  std::vector<const opj_image_comp_t*> colour;
  const opj_image_comp_t* alpha = nullptr;
};

/// False for a colour space that is not read or too few components for it.
bool Classify(const opj_image_t& Image, TLayout& L) {
  L = TLayout();
  // Opacity is flagged by the JP2 channel definitions; a bare four-component
  // stream carries it fourth, as ours do.
  for (OPJ_UINT32 i = 0; i < Image.numcomps; ++i) {
    if (Image.comps[i].alpha) {
      if (!L.alpha) L.alpha = &Image.comps[i];
    } else {
      L.colour.push_back(&Image.comps[i]);
    }
  }
  if (!L.alpha && L.colour.size() == 4) {
    L.alpha = L.colour.back();
    L.colour.pop_back();
  }
  const auto& c = L.colour;
  const bool subsampled = c.size() >= 3 && (c[1]->dx > c[0]->dx || c[1]->dy > c[0]->dy || c[2]->dx > c[0]->dx ||
                                            c[2]->dy > c[0]->dy);
  switch (Image.color_space) {
    case OPJ_CLRSPC_GRAY: L.space = TSpace::Gray; break;
    case OPJ_CLRSPC_SRGB: L.space = TSpace::RGB; break;
    case OPJ_CLRSPC_SYCC: L.space = TSpace::YCbCr; break;
    case OPJ_CLRSPC_UNKNOWN:
    case OPJ_CLRSPC_UNSPECIFIED:
      // A code stream says nothing: sub-sampled chroma means YCbCr.
      L.space = c.size() >= 3 ? (subsampled ? TSpace::YCbCr : TSpace::RGB) : TSpace::Gray;
      break;
    default: return false;  // CMYK, e-YCC and the rest are not read
  }
  if (c.size() < (L.space == TSpace::Gray ? 1u : 3u)) return false;
  // Gray with opacity: the opacity is not read.
  if (L.space == TSpace::Gray) L.alpha = nullptr;
  return true;
}

}  // namespace

void IXJ2000Initialize() {
  std::call_once(gInitOnce, [] {
    for (int i = 0; i < 256; ++i) {
      const double x = i - 128;
      gRedCr[std::size_t(i)] = int(std::lround(1.402 * x));
      gBlueCb[std::size_t(i)] = int(std::lround(1.772 * x));
      gGreenCr[std::size_t(i)] = int(std::lround(-0.714136 * x));
      gGreenCb[std::size_t(i)] = int(std::lround(-0.344136 * x));
    }
  });
}

void IXJ2000Finalize() {
  // OpenJPEG keeps no process-wide state; the tables stay valid.
}

bool IXJP2Probe(TStream* Stream) {
  std::uint8_t b[12];
  if (!Stream || !PeekBytes(Stream, b, 12)) return false;
  return BE32(b) == 12 && BE32(b + 4) == 0x6A502020 && BE32(b + 8) == 0x0D0A870A;
}

bool IXJ2KProbe(TStream* Stream) {
  std::uint8_t b[4];
  if (!Stream || !PeekBytes(Stream, b, 4)) return false;
  return b[0] == 0xFF && b[1] == 0x4F && b[2] == 0xFF && b[3] == 0x51;
}

void IXJ2000Read(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& IOParams, TProgressRec& Progress, bool Preview) {
  IXJ2000Initialize();
  bool local = false;
  bool& aborting = IXAbortFlag(Progress, local);
  auto fail = [&] { IXFailRead(aborting, Bitmap, Preview); };
  OPJ_CODEC_FORMAT format;
  if (IXJP2Probe(Stream)) format = OPJ_CODEC_JP2;
  else if (IXJ2KProbe(Stream)) format = OPJ_CODEC_J2K;
  else return fail();
  try {
    TStreamLink link{Stream, Stream->Position(), 0};
    link.Size = std::max<std::int64_t>(0, Stream->Size() - link.Base);
    if (!SizePlausible(Stream, link.Base, link.Size, format == OPJ_CODEC_JP2)) return fail();
    bool libError = false;
    TCodec codec(opj_create_decompress(format));
    TLibStream stream = MakeStream(link, true);
    if (!codec || !stream) return fail();
    SetHandlers(codec.get(), &libError);
    opj_dparameters_t dp;
    opj_set_default_decoder_parameters(&dp);
    if (!opj_setup_decoder(codec.get(), &dp)) return fail();
    opj_decoder_set_strict_mode(codec.get(), OPJ_TRUE);
    opj_image_t* raw = nullptr;
    if (!opj_read_header(stream.get(), codec.get(), &raw)) {
      if (raw) opj_image_destroy(raw);
      return fail();
    }
    TImage image(raw);
    const std::int64_t w64 = std::int64_t(image->x1) - image->x0, h64 = std::int64_t(image->y1) - image->y0;
    if (image->numcomps == 0 || w64 <= 0 || h64 <= 0 || w64 > IXMaxImageSide || h64 > IXMaxImageSide) return fail();
    for (OPJ_UINT32 i = 0; i < image->numcomps; ++i)
      if (image->comps[i].prec < 1 || image->comps[i].prec > 31) return fail();
    const int w = int(w64), h = int(h64);
    // Even a flat picture takes some bytes per thousand pixels: a header claiming
    // far more than the data can hold is refused before the decoder allocates.
    if (!IXPlausibleImageSize(w, h, link.Size, 4096)) return fail();

    // The JP2 colour box is applied by the decoding, so the header gives only
    // what the components suggest; the parameters come from that, the pixels
    // from what the decoded image declares.
    TLayout layout;
    if (!Classify(*image, layout)) return fail();
    IOParams.SetBitsPerSample(std::int32_t(layout.colour[0]->prec));
    IOParams.SetSamplesPerPixel(layout.space == TSpace::Gray ? 1 : 3);
    IOParams.SetImageCount(1);
    IXSetDefaultResolution(IOParams);
    IOParams.FreeColorMap();
    IXSetReadSize(IOParams, w, h);
    if (Preview || !Bitmap) return;

    if (!opj_decode(codec.get(), stream.get(), image.get()) || !opj_end_decompress(codec.get(), stream.get()) ||
        libError)
      return fail();
    for (OPJ_UINT32 i = 0; i < image->numcomps; ++i)
      if (!image->comps[i].data || image->comps[i].w == 0 || image->comps[i].h == 0) return fail();
    if (!Classify(*image, layout)) return fail();
    IOParams.SetBitsPerSample(std::int32_t(layout.colour[0]->prec));
    IOParams.SetSamplesPerPixel(layout.space == TSpace::Gray ? 1 : 3);
    const TSpace space = layout.space;
    const opj_image_comp_t* alpha = layout.alpha;
    const auto& colour = layout.colour;
    const std::size_t needed = space == TSpace::Gray ? 1 : 3;

    const bool bilevel = space == TSpace::Gray && colour[0]->prec == 1;
    if (!Bitmap->Allocate(w, h, bilevel ? ix1g : ix24RGB)) return fail();
    std::vector<TChannel> ch(needed);
    for (std::size_t i = 0; i < needed; ++i) ch[i].Prepare(*image, *colour[i], w, h);
    TChannel alphaCh;
    TIXBitmap* alphaBitmap = nullptr;
    if (alpha) {
      alphaCh.Prepare(*image, *alpha, w, h);
      alphaBitmap = Bitmap->GetAlphaChannel();
      if (!alphaBitmap) return fail();
      alphaBitmap->SetFull(false);
    }
    TIXAccessGuard access(Bitmap, ixdWrite);
    const double per1 = 100.0 / h;
    TIXRowProgress progress(Progress, aborting);
    for (int y = 0; y < h && !aborting; ++y) {
      std::uint8_t* out = Bitmap->ScanLine(y);
      if (space == TSpace::Gray) {
        const OPJ_INT32* r0 = ch[0].RowData(y);
        if (bilevel) {
          std::memset(out, 0, std::size_t(w + 7) / 8);
          for (int x = 0; x < w; ++x)
            if (ch[0].Byte(r0, x)) out[x >> 3] |= std::uint8_t(0x80 >> (x & 7));
        } else {
          for (int x = 0; x < w; ++x) {
            const std::uint8_t g = ch[0].Byte(r0, x);
            out[x * 3] = out[x * 3 + 1] = out[x * 3 + 2] = g;
          }
        }
      } else {
        const OPJ_INT32 *r0 = ch[0].RowData(y), *r1 = ch[1].RowData(y), *r2 = ch[2].RowData(y);
        if (space == TSpace::RGB) {
          for (int x = 0; x < w; ++x) {
            out[x * 3] = ch[2].Byte(r2, x);
            out[x * 3 + 1] = ch[1].Byte(r1, x);
            out[x * 3 + 2] = ch[0].Byte(r0, x);
          }
        } else {
          for (int x = 0; x < w; ++x) {
            const int Y = ch[0].Byte(r0, x), cb = ch[1].Byte(r1, x), cr = ch[2].Byte(r2, x);
            out[x * 3 + 2] = std::uint8_t(std::clamp(Y + gRedCr[std::size_t(cr)], 0, 255));
            out[x * 3 + 1] =
                std::uint8_t(std::clamp(Y + gGreenCb[std::size_t(cb)] + gGreenCr[std::size_t(cr)], 0, 255));
            out[x * 3] = std::uint8_t(std::clamp(Y + gBlueCb[std::size_t(cb)], 0, 255));
          }
        }
      }
      if (alphaBitmap) {
        std::uint8_t* a = alphaBitmap->ScanLine(y);
        const OPJ_INT32* ra = alphaCh.RowData(y);
        for (int x = 0; x < w; ++x) a[x] = alphaCh.Byte(ra, x);
      }
      progress.Step(y * per1, false);
    }
  } catch (const std::exception&) {
    fail();
  }
}

// ---- writing ------------------------------------------------------------------------------------

std::string IXJ2000OptionsText(TIOParamBlock& IOParams) {
  return "rate=" + IXFloatToStrDot(IOParams.J2000_Rate()) +
         (IOParams.J2000_ScalableBy() == ioJ2000_Resolution ? " prg=rlcp" : " prg=lrcp");
}

namespace {

/// The options text onto the encoder: one layer of compression ratio 1 / rate
/// (a rate of 1 or more, or none, is lossless) and the progression order.
void ApplyOptions(const std::string& Text, opj_cparameters_t& P) {
  P.tcp_numlayers = 1;
  P.cp_disto_alloc = 1;
  P.tcp_rates[0] = 0;
  P.prog_order = OPJ_LRCP;
  std::istringstream words(Text);
  std::string word;
  while (words >> word) {
    const auto eq = word.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = word.substr(0, eq), value = word.substr(eq + 1);
    if (key == "rate") {
      char* end = nullptr;
      const double rate = std::strtod(value.c_str(), &end);
      if (end != value.c_str() && rate > 0 && rate < 1) P.tcp_rates[0] = float(1.0 / rate);
    } else if (key == "prg") {
      if (value == "rlcp") P.prog_order = OPJ_RLCP;
      else if (value == "lrcp") P.prog_order = OPJ_LRCP;
    }
  }
}

}  // namespace

void IXJ2000Write(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& IOParams, TProgressRec& Progress, int Format) {
  IXJ2000Initialize();
  bool local = false;
  bool& aborting = IXAbortFlag(Progress, local);
  if (!Bitmap || Bitmap->IsEmpty() || (Bitmap->PixelFormat() != ix24RGB && Bitmap->PixelFormat() != ix1g)) {
    aborting = true;
    return;
  }
  try {
    const bool bilevel = Bitmap->PixelFormat() == ix1g;
    if (bilevel) {
      IOParams.SetBitsPerSample(1);
      IOParams.SetJ2000_ColorSpace(ioJ2000_GRAYLEV);
    }
    // The sample arithmetic below holds for 1 to 16 bits.
    const int bits = std::clamp<int>(IOParams.BitsPerSample(), 1, 16);
    const std::int64_t m = (std::int64_t(1) << bits) - 1;
    const int w = Bitmap->Width(), h = Bitmap->Height();
    const bool gray = IOParams.J2000_ColorSpace() == ioJ2000_GRAYLEV;
    TIXBitmap* alpha = (!gray && Bitmap->HasAlphaChannel() && !Bitmap->AlphaChannel()->Full())
                           ? Bitmap->AlphaChannel()
                           : nullptr;
    const OPJ_UINT32 n = gray ? 1 : (alpha ? 4 : 3);
    std::vector<opj_image_cmptparm_t> parms(n);
    for (auto& c : parms) {
      std::memset(&c, 0, sizeof c);
      c.dx = c.dy = 1;
      c.w = OPJ_UINT32(w);
      c.h = OPJ_UINT32(h);
      c.prec = OPJ_UINT32(bits);
      c.sgnd = 0;
    }
    TImage image(opj_image_create(n, parms.data(), gray ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB));
    if (!image) {
      aborting = true;
      return;
    }
    image->x0 = image->y0 = 0;
    image->x1 = OPJ_UINT32(w);
    image->y1 = OPJ_UINT32(h);
    if (alpha) image->comps[3].alpha = 1;

    const auto* s = IXGetGlobalSettings();
    const int rc = s->RedToGrayCoef(), gc = s->GreenToGrayCoef(), bc = s->BlueToGrayCoef();
    TIXAccessGuard access(Bitmap, ixdRead);
    const double per1 = h > 0 ? 100.0 / h : 0;
    TIXRowProgress progress(Progress, aborting);
    for (int y = 0; y < h && !aborting; ++y) {
      const std::uint8_t* row = Bitmap->ScanLine(y);
      const std::size_t at = std::size_t(y) * std::size_t(w);
      if (bilevel) {
        // The bits themselves, whatever the colour space asked for.
        for (OPJ_UINT32 c = 0; c < n; ++c)
          for (int x = 0; x < w; ++x) image->comps[c].data[at + std::size_t(x)] = (row[x >> 3] >> (7 - (x & 7))) & 1;
      } else if (gray) {
        for (int x = 0; x < w; ++x) {
          const int g = (rc * row[x * 3 + 2] + gc * row[x * 3 + 1] + bc * row[x * 3]) / 100;
          image->comps[0].data[at + std::size_t(x)] = OPJ_INT32(IXRescaleSample(std::uint32_t(g), 255, std::uint32_t(m)));
        }
      } else {
        for (int x = 0; x < w; ++x) {
          image->comps[0].data[at + std::size_t(x)] = OPJ_INT32(IXSampleFrom8(row[x * 3 + 2], bits));
          image->comps[1].data[at + std::size_t(x)] = OPJ_INT32(IXSampleFrom8(row[x * 3 + 1], bits));
          image->comps[2].data[at + std::size_t(x)] = OPJ_INT32(IXSampleFrom8(row[x * 3], bits));
        }
        if (alpha) {
          const std::uint8_t* a = alpha->ScanLine(y);
          for (int x = 0; x < w; ++x) image->comps[3].data[at + std::size_t(x)] = OPJ_INT32(IXSampleFrom8(a[x], bits));
        }
      }
      progress.Step(y * per1, false);
    }
    if (aborting) return;

    opj_cparameters_t p;
    opj_set_default_encoder_parameters(&p);
    ApplyOptions(IXJ2000OptionsText(IOParams), p);
    p.irreversible = 0;
    p.tcp_mct = n >= 3 ? 1 : 0;
    // Each resolution level halves the image; small images take fewer.
    int levels = 1;
    while (levels < 6 && (std::min(w, h) >> levels) > 0) ++levels;
    p.numresolution = levels;
    bool libError = false;
    TCodec codec(opj_create_compress(Format == 0 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
    TStreamLink link{Stream, Stream->Position(), -1};
    TLibStream stream = MakeStream(link, false);
    if (!codec || !stream) {
      aborting = true;
      return;
    }
    SetHandlers(codec.get(), &libError);
    const bool ok = opj_setup_encoder(codec.get(), &p, image.get()) &&
                    opj_start_compress(codec.get(), image.get(), stream.get()) &&
                    opj_encode(codec.get(), stream.get()) && opj_end_compress(codec.get(), stream.get());
    if (!ok || libError) aborting = true;
  } catch (const std::exception&) {
    aborting = true;
  }
}

bool IXJ2000ReadGraySamples(TStream* Stream, int& Width, int& Height, std::vector<std::int32_t>& Samples) {
  IXJ2000Initialize();
  OPJ_CODEC_FORMAT format;
  if (IXJP2Probe(Stream)) format = OPJ_CODEC_JP2;
  else if (IXJ2KProbe(Stream)) format = OPJ_CODEC_J2K;
  else return false;
  TStreamLink link{Stream, Stream->Position(), 0};
  link.Size = std::max<std::int64_t>(0, Stream->Size() - link.Base);
  bool libError = false;
  TCodec codec(opj_create_decompress(format));
  TLibStream stream = MakeStream(link, true);
  if (!codec || !stream) return false;
  SetHandlers(codec.get(), &libError);
  opj_dparameters_t dp;
  opj_set_default_decoder_parameters(&dp);
  if (!opj_setup_decoder(codec.get(), &dp)) return false;
  opj_decoder_set_strict_mode(codec.get(), OPJ_TRUE);
  opj_image_t* raw = nullptr;
  if (!opj_read_header(stream.get(), codec.get(), &raw)) {
    if (raw) opj_image_destroy(raw);
    return false;
  }
  TImage image(raw);
  const std::int64_t w64 = std::int64_t(image->x1) - image->x0, h64 = std::int64_t(image->y1) - image->y0;
  if (image->numcomps != 1 || w64 <= 0 || h64 <= 0 || w64 > IXMaxImageSide || h64 > IXMaxImageSide) return false;
  if (image->comps[0].prec < 1 || image->comps[0].prec > 16 || image->comps[0].dx != 1 || image->comps[0].dy != 1)
    return false;
  if (!IXPlausibleImageSize(w64, h64, link.Size, 4096)) return false;
  if (!opj_decode(codec.get(), stream.get(), image.get()) || !opj_end_decompress(codec.get(), stream.get()) ||
      libError)
    return false;
  const opj_image_comp_t& c = image->comps[0];
  if (!c.data || std::int64_t(c.w) != w64 || std::int64_t(c.h) != h64) return false;
  Width = int(w64);
  Height = int(h64);
  Samples.assign(c.data, c.data + std::size_t(w64) * std::size_t(h64));
  return true;
}

namespace {

struct TJP2Box {
  std::size_t At = 0, Header = 8, Length = 0;  ///< start, header bytes, whole length
  std::string_view Type;
};

/// The box at At of the range [At, End): false when its length runs out of it.
bool NextBox(std::string_view s, std::size_t At, std::size_t End, TJP2Box& Box) {
  if (End - At < 8) return false;
  const auto* b = reinterpret_cast<const std::uint8_t*>(s.data() + At);
  std::uint64_t length = std::uint64_t(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3];
  Box = {At, 8, 0, s.substr(At + 4, 4)};
  if (length == 1) {
    if (End - At < 16) return false;
    length = 0;
    for (int i = 8; i < 16; ++i) length = length << 8 | b[i];
    Box.Header = 16;
  } else if (length == 0) {
    length = End - At;
  }
  if (length < Box.Header || length > End - At) return false;
  Box.Length = std::size_t(length);
  return true;
}

std::string BoxBytes(std::string_view Type, std::string_view Content) {
  const std::uint32_t n = std::uint32_t(8 + Content.size());
  std::string out = {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
  out += Type;
  out += Content;
  return out;
}

}  // namespace

std::string IXJP2WithICCProfile(std::string_view File, std::string_view Profile) {
  static constexpr char kSignature[12] = {0, 0, 0, 12, 'j', 'P', ' ', ' ', '\r', '\n', char(0x87), '\n'};
  if (Profile.empty() || Profile.size() > (1u << 30) || File.substr(0, 12) != std::string_view(kSignature, 12))
    return {};
  TJP2Box box;
  for (std::size_t at = 0; at < File.size() && NextBox(File, at, File.size(), box); at += box.Length) {
    if (box.Type == "jp2c") return {};
    if (box.Type != "jp2h") continue;
    // The header's boxes with every colour box ("colr") replaced by one that
    // holds the profile (method 2), right behind the image header.
    std::string content;
    bool placed = false;
    const std::size_t end = box.At + box.Length;
    TJP2Box sub;
    for (std::size_t in = box.At + box.Header; in < end; in += sub.Length) {
      if (!NextBox(File, in, end, sub)) return {};
      if (sub.Type == "colr") continue;
      content += File.substr(sub.At, sub.Length);
      if (sub.Type == "ihdr" && !placed) {
        content += BoxBytes("colr", std::string("\2\0\0", 3) + std::string(Profile));
        placed = true;
      }
    }
    if (!placed) return {};
    return std::string(File.substr(0, box.At)) + BoxBytes("jp2h", content) + std::string(File.substr(end));
  }
  return {};
}
