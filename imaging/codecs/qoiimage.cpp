/*
 * Decodes and encodes QOI data and moves the pixels to and from the program's bitmap types.
 * Decoder and encoder go through the pixels in step: both start from opaque black and an all-zero
 * table of 64 recent pixels, filled by the same hash, so a chunk can refer to what came before it.
 * Between them stands a record of size, transparency flag and packed pixels. TQoiImage holds one
 * such record; loading, assigning and drawing work on it, and bitmaps are made from it on demand.
 */
#include "imaging/codecs/qoiimage.h"

#include <algorithm>
#include <cstring>

#include "imaging/codecs/codecsupport.h"
#include "imaging/container/ixbitmap.h"

namespace {

constexpr std::size_t kHeaderSize = 14;
// Appended by the encoder; the decoder only demands room for it and does not compare it.
constexpr std::uint8_t kEndMarker[8] = {0, 0, 0, 0, 0, 0, 0, 1};
/// A run chunk is one byte for up to 62 pixels: no file holds more per byte.
constexpr double kMaxPixelsPerByte = 62;

// The first four are tags in the top two bits, with the payload below. The last two are whole
// bytes inside the range of kOpRun, so run lengths 63 and 64 would collide with them.
constexpr std::uint8_t kOpIndex = 0x00, kOpDiff = 0x40, kOpLuma = 0x80, kOpRun = 0xC0, kOpRgb = 0xFE,
                       kOpRgba = 0xFF;
constexpr std::uint32_t kOpaqueBlack = 0xFF000000u;

// Expects values of 0 to 255, as nothing is masked here. On a little-endian machine the bytes lie
// in memory as blue, green, red, alpha, which lets 32-bit bitmap rows be copied whole.
inline std::uint32_t pack(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
  return b | g << 8 | r << 16 | a << 24;
}
inline std::uint32_t red(std::uint32_t p) { return p >> 16 & 0xFF; }
inline std::uint32_t green(std::uint32_t p) { return p >> 8 & 0xFF; }
inline std::uint32_t blue(std::uint32_t p) { return p & 0xFF; }
inline std::uint32_t alpha(std::uint32_t p) { return p >> 24; }
// Slot 0 to 63. Opaque black gives 255 * 11 = 2805, and 2805 & 63 = 53.
inline unsigned hash_of(std::uint32_t p) {
  return (red(p) * 3 + green(p) * 5 + blue(p) * 7 + alpha(p) * 11) & 63;
}

std::uint32_t be32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}
void put_be32(std::uint8_t* p, std::uint32_t v) {
  p[0] = std::uint8_t(v >> 24);
  p[1] = std::uint8_t(v >> 16);
  p[2] = std::uint8_t(v >> 8);
  p[3] = std::uint8_t(v);
}

/// HasTransparency of 32-bit pixels taken from a bitmap: a mixture of alphas,
/// or no pixels at all; all 0 (a bitmap that never set its alpha) or all 255
/// is opaque.
bool alpha_means_transparency(const TArrayOfARGB& Pixels) {
  if (Pixels.empty()) return true;
  bool zero = false, full = false;
  for (std::uint32_t p : Pixels) {
    const std::uint32_t a = alpha(p);
    if (a == 0)
      zero = true;
    else if (a == 255)
      full = true;
    else
      return true;
    if (zero && full) return true;
  }
  return false;
}

// Needed after pixels with alpha 0 throughout were judged opaque: left at 0, they would be stored
// as invisible.
void make_opaque(TArrayOfARGB& Pixels) {
  for (std::uint32_t& p : Pixels) p |= 0xFF000000u;
}

}  // namespace

// A default record is returned on every refusal. Decoded pixels move into it only at the end, so
// data that run out early never yield a partial image.
TQoiImageRec QoiDecode(const std::uint8_t* Data, std::size_t Size) {
  TQoiImageRec img;
  if (!Data || Size < kHeaderSize + sizeof kEndMarker || std::memcmp(Data, "qoif", 4) != 0) return img;
  const std::uint32_t w = be32(Data + 4), h = be32(Data + 8);
  const std::uint8_t channels = Data[12], colorspace = Data[13];
  // A header the format does not allow gives no image, not a blank one of the
  // size it claims (which may be gigapixels from 22 bytes).
  if (w == 0 || h == 0 || (channels != 3 && channels != 4) || colorspace > 1) return img;
  // No floor: even a small image must come from bytes that can hold it.
  if (!IXPlausibleImageSize(w, h, std::int64_t(Size - kHeaderSize), kMaxPixelsPerByte, 0) ||
      !IXWithinPixelBudget(w, h))
    return img;

  TArrayOfARGB pixels(std::size_t(w) * h);
  std::uint32_t index[64] = {};
  std::uint32_t px = kOpaqueBlack;
  // Set by the pixels, not by the channel count: a four-channel file whose RGBA chunks all carry
  // 255 counts as opaque.
  bool transparent = false;
  const std::uint8_t* p = Data + kHeaderSize;
  const std::uint8_t* const end = Data + Size;
  std::uint32_t* out = pixels.data();
  std::uint32_t* const out_end = out + pixels.size();
  while (out < out_end) {
    if (p >= end) return img;
    const std::uint8_t b1 = *p++;
    // The two whole-byte tags have to be tested before the top bits, since 0xFE & 0xC0 is 0xC0 and
    // would pass for a run.
    if (b1 == kOpRgb) {
      if (end - p < 3) return img;
      px = pack(p[0], p[1], p[2], alpha(px));
      p += 3;
    } else if (b1 == kOpRgba) {
      if (end - p < 4) return img;
      px = pack(p[0], p[1], p[2], p[3]);
      if (p[3] < 255) transparent = true;
      p += 4;
    } else {
      switch (b1 & 0xC0) {
        case kOpIndex:
          px = index[b1];
          break;
        case kOpDiff:
          // Two bits per channel hold -2 to 1 with 2 added. The mask wraps the sum, so red 0 with
          // a field of 1 becomes 255.
          px = pack((red(px) + ((b1 >> 4) & 3) - 2) & 0xFF, (green(px) + ((b1 >> 2) & 3) - 2) & 0xFF,
                    (blue(px) + (b1 & 3) - 2) & 0xFF, alpha(px));
          break;
        case kOpLuma: {
          if (p >= end) return img;
          const std::uint8_t b2 = *p++;
          const int vg = (b1 & 0x3F) - 32;
          // Red and blue are stored relative to the green step. Bytes 0xA5 0x97 give green 37 - 32
          // = 5, red 5 - 8 + 9 = 6 and blue 5 - 8 + 7 = 4.
          px = pack((red(px) + vg - 8 + ((b2 >> 4) & 0x0F)) & 0xFF, (green(px) + vg) & 0xFF,
                    (blue(px) + vg - 8 + (b2 & 0x0F)) & 0xFF, alpha(px));
          break;
        }
        default: {  // run
          // The length is stored less 1, so 0xC4 is 5 pixels. It is cut to the room left, which
          // keeps a long run from writing past the array.
          const std::size_t run = std::min<std::size_t>((b1 & 0x3F) + 1, std::size_t(out_end - out));
          std::fill(out, out + run, px);
          out += run;
          index[hash_of(px)] = px;
          continue;
        }
      }
    }
    index[hash_of(px)] = px;
    *out++ = px;
  }
  img.Width = int(w);
  img.Height = int(h);
  img.HasTransparency = transparent;
  img.Pixels = std::move(pixels);
  return img;
}

std::vector<std::uint8_t> QoiEncode(const TQoiImageRec& Image) {
  const std::size_t count =
      Image.Width > 0 && Image.Height > 0 ? std::size_t(Image.Width) * std::size_t(Image.Height) : 0;
  const std::size_t n = std::min(count, Image.Pixels.size());
  // Sized for the worst case, an RGBA chunk of 5 bytes for each pixel, so the writes below need no
  // checks; the excess is cut off at the end.
  std::vector<std::uint8_t> out(kHeaderSize + 5 * n + sizeof kEndMarker);
  std::uint8_t* o = out.data();
  std::memcpy(o, "qoif", 4);
  put_be32(o + 4, n ? std::uint32_t(Image.Width) : 0);
  put_be32(o + 8, n ? std::uint32_t(Image.Height) : 0);
  o[12] = Image.HasTransparency ? 4 : 3;
  o[13] = 0;
  o += kHeaderSize;

  std::uint32_t index[64] = {};
  std::uint32_t prev = kOpaqueBlack;
  int run = 0;
  const std::uint32_t* px = Image.Pixels.data();
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t p = px[i];
    if (p == prev) {
      // A run is closed at 62, or at the last pixel because nothing after it would flush it. 100
      // repeats at the end of an image give 0xFD for 62 and 0xE5 for 38.
      if (++run == 62 || i + 1 == n) {
        *o++ = std::uint8_t(kOpRun | (run - 1));
        run = 0;
      }
      continue;
    }
    // Has to precede the chunk of the new pixel, because the decoder repeats the pixel before it.
    if (run > 0) {
      *o++ = std::uint8_t(kOpRun | (run - 1));
      run = 0;
    }
    const unsigned h = hash_of(p);
    if (index[h] == p) {
      *o++ = std::uint8_t(kOpIndex | h);
    } else {
      index[h] = p;
      // Of the chunks below only RGBA carries alpha; the shorter ones make the decoder keep the
      // previous value.
      if (alpha(p) == alpha(prev)) {
        // The cast wraps the difference to -128..127, in step with the decoder's masks: from 255
        // to 0 is +1, not -255.
        const int vr = std::int8_t(red(p) - red(prev));
        const int vg = std::int8_t(green(p) - green(prev));
        const int vb = std::int8_t(blue(p) - blue(prev));
        const int vg_r = vr - vg, vg_b = vb - vg;
        // The shortest chunk that fits is taken. Steps of 6, 5, 4 for red, green, blue are too
        // large for one byte; relative to green, red and blue are 1 and -1, which gives 0xA5 0x97.
        if (vr > -3 && vr < 2 && vg > -3 && vg < 2 && vb > -3 && vb < 2) {
          *o++ = std::uint8_t(kOpDiff | (vr + 2) << 4 | (vg + 2) << 2 | (vb + 2));
        } else if (vg_r > -9 && vg_r < 8 && vg > -33 && vg < 32 && vg_b > -9 && vg_b < 8) {
          *o++ = std::uint8_t(kOpLuma | (vg + 32));
          *o++ = std::uint8_t((vg_r + 8) << 4 | (vg_b + 8));
        } else {
          *o++ = kOpRgb;
          *o++ = std::uint8_t(red(p));
          *o++ = std::uint8_t(green(p));
          *o++ = std::uint8_t(blue(p));
        }
      } else {
        *o++ = kOpRgba;
        *o++ = std::uint8_t(red(p));
        *o++ = std::uint8_t(green(p));
        *o++ = std::uint8_t(blue(p));
        *o++ = std::uint8_t(alpha(p));
      }
    }
    prev = p;
  }
  std::memcpy(o, kEndMarker, sizeof kEndMarker);
  o += sizeof kEndMarker;
  out.resize(std::size_t(o - out.data()));
  return out;
}

TQoiImageRec QoiFromBitmap(TBitmap* Bitmap) {
  TQoiImageRec img;
  if (!Bitmap) return img;
  img.Width = Bitmap->Width();
  img.Height = Bitmap->Height();
  img.Pixels.resize(std::size_t(std::max(img.Width, 0)) * std::size_t(std::max(img.Height, 0)));
  if (Bitmap->PixelFormat() == pf32bit) {
    for (int y = 0; y < img.Height; ++y)
      std::memcpy(img.Pixels.data() + std::size_t(y) * img.Width, Bitmap->ScanLine(y), std::size_t(img.Width) * 4);
    img.HasTransparency = alpha_means_transparency(img.Pixels);
  } else {
    // Rows through a 24-bit block: the canvas converts any format.
    const std::int64_t row = (std::int64_t(img.Width) * 3 + 3) & ~std::int64_t(3);
    std::vector<std::uint8_t> bits(std::size_t(row) * std::size_t(std::max(img.Height, 0)));
    if (!bits.empty()) Bitmap->Canvas()->CopyToDIBBits(bits.data(), row, 0, 0, img.Width, img.Height);
    for (int y = 0; y < img.Height; ++y) {
      // The block is bottom-up.
      const std::uint8_t* s = bits.data() + std::size_t(img.Height - 1 - y) * std::size_t(row);
      std::uint32_t* d = img.Pixels.data() + std::size_t(y) * img.Width;
      for (int x = 0; x < img.Width; ++x, s += 3) d[x] = pack(s[2], s[1], s[0], 255);
    }
    img.HasTransparency = false;
  }
  if (!img.HasTransparency) make_opaque(img.Pixels);
  return img;
}

// Never returns null. A record with no size or too few pixels gives a 32-bit bitmap that was never
// sized.
std::unique_ptr<TBitmap> QoiToBitmap(const TQoiImageRec& Image) {
  auto bmp = std::make_unique<TBitmap>();
  bmp->SetPixelFormat(pf32bit);
  if (Image.Width <= 0 || Image.Height <= 0 ||
      Image.Pixels.size() < std::size_t(Image.Width) * std::size_t(Image.Height))
    return bmp;
  bmp->SetSize(Image.Width, Image.Height);
  for (int y = 0; y < Image.Height; ++y)
    std::memcpy(bmp->ScanLine(y), Image.Pixels.data() + std::size_t(y) * Image.Width, std::size_t(Image.Width) * 4);
  return bmp;
}

// The result is a 24-bit bitmap with alpha in a separate mask, not encoded PNG data. A record with
// too few pixels or a failed allocation gives a fresh bitmap, never null.
std::unique_ptr<TIXBitmap> qoi_to_png(const TQoiImageRec& Image) {
  auto png = std::make_unique<TIXBitmap>();
  if (Image.Width <= 0 || Image.Height <= 0 ||
      Image.Pixels.size() < std::size_t(Image.Width) * std::size_t(Image.Height))
    return png;
  if (!png->Allocate(Image.Width, Image.Height, ix24RGB)) return std::make_unique<TIXBitmap>();
  TIXBitmap* mask = png->AlphaChannel();
  for (int y = 0; y < Image.Height; ++y) {
    const std::uint32_t* s = Image.Pixels.data() + std::size_t(y) * Image.Width;
    std::uint8_t* rgb = png->ScanLine(y);
    std::uint8_t* a = mask->ScanLine(y);
    for (int x = 0; x < Image.Width; ++x) {
      const std::uint32_t p = s[x];
      rgb[3 * x] = std::uint8_t(blue(p));
      rgb[3 * x + 1] = std::uint8_t(green(p));
      rgb[3 * x + 2] = std::uint8_t(red(p));
      a[x] = std::uint8_t(alpha(p));
    }
  }
  // Written row by row: the mask no longer is the opaque one it was made as.
  mask->SyncFull();
  return png;
}

TQoiImageRec QoiFromIXBitmap(TIXBitmap* Bitmap) {
  TQoiImageRec img;
  if (!Bitmap || Bitmap->Width() <= 0 || Bitmap->Height() <= 0) return img;
  TIXBitmap rgb;
  TIXBitmap* src = Bitmap;
  // Converted in a local copy, so the caller's bitmap keeps its format. The alpha mask is still
  // taken from the original.
  if (Bitmap->PixelFormat() != ix24RGB) {
    rgb.Assign(Bitmap);
    rgb.SetPixelFormat(ix24RGB);
    src = &rgb;
  }
  TIXBitmap* mask = Bitmap->AlphaChannelOpt();
  img.Width = src->Width();
  img.Height = src->Height();
  img.Pixels.resize(std::size_t(img.Width) * img.Height);
  bool transparent = false;
  for (int y = 0; y < img.Height; ++y) {
    const std::uint8_t* s = src->ScanLine(y);
    const std::uint8_t* a = mask ? mask->ScanLine(y) : nullptr;
    std::uint32_t* d = img.Pixels.data() + std::size_t(y) * img.Width;
    for (int x = 0; x < img.Width; ++x) {
      const std::uint8_t av = a ? a[x] : 255;
      if (av != 255) transparent = true;
      d[x] = pack(s[3 * x + 2], s[3 * x + 1], s[3 * x], av);
    }
  }
  img.HasTransparency = transparent;
  return img;
}

// ---- TQoiImage ----------------------------------------------------------------

void TQoiImage::Assign(const TGraphic* Source) {
  if (const auto* q = dynamic_cast<const TQoiImage*>(Source)) {
    FQoi = q->FQoi;
    Changed();
    return;
  }
  TGraphic::Assign(Source);
}

void TQoiImage::Assign(TBitmap* Source) {
  FQoi = QoiFromBitmap(Source);
  Changed();
}

void TQoiImage::AssignTo(TGraphic* Dest) const {
  if (auto* q = dynamic_cast<TQoiImage*>(Dest)) {
    q->Assign(this);
    return;
  }
  TGraphic::AssignTo(Dest);
}

void TQoiImage::AssignTo(TBitmap* Dest) const {
  if (!Dest) return;
  // The 32-bit copy with its alpha taken as defined.
  auto bmp = QoiToBitmap(FQoi);
  Dest->SetPixelFormat(pf32bit);
  Dest->SetSize(bmp->Width(), bmp->Height());
  for (int y = 0; y < bmp->Height(); ++y) std::memcpy(Dest->ScanLine(y), bmp->ScanLine(y), std::size_t(bmp->RowLen()));
}

// Takes one of two paths: an opaque image is stretched to fill Rect, one with transparency is
// blended at its own size from the top-left corner and cropped to Rect. Targets other than 24 or
// 32 bits are left undrawn.
void TQoiImage::Draw(TCanvas* Canvas, const TRect& Rect) {
  if (!Canvas || !Canvas->Bitmap() || GetEmpty()) return;
  TBitmap* target = Canvas->Bitmap();
  const int bpp = target->BitsPerPixel();
  if (bpp != 24 && bpp != 32) return;
  const int step = bpp / 8;
  const int tw = target->Width(), th = target->Height();
  if (!FQoi.HasTransparency) {
    // Stretched into the rectangle, nearest pixel.
    const int rw = Rect.Width(), rh = Rect.Height();
    if (rw <= 0 || rh <= 0) return;
    for (int y = std::max(0, Rect.Top); y < std::min(th, Rect.Bottom); ++y) {
      const int sy = int(std::int64_t(y - Rect.Top) * FQoi.Height / rh);
      std::uint8_t* d = target->ScanLine(y);
      for (int x = std::max(0, Rect.Left); x < std::min(tw, Rect.Right); ++x) {
        // Rounds down: 4 pixels stretched to 8 put offset 5 at 5 * 4 / 8 = 2. The product is taken
        // in 64 bits so that it cannot overflow.
        const int sx = int(std::int64_t(x - Rect.Left) * FQoi.Width / rw);
        const std::uint32_t p = FQoi.Pixels[std::size_t(sy) * FQoi.Width + sx];
        d[x * step] = std::uint8_t(blue(p));
        d[x * step + 1] = std::uint8_t(green(p));
        d[x * step + 2] = std::uint8_t(red(p));
        if (step == 4) d[x * step + 3] = 255;
      }
    }
    return;
  }
  // Source-over blending of the top-left part that fits, unstretched.
  const int w = std::min(FQoi.Width, Rect.Width()), h = std::min(FQoi.Height, Rect.Height());
  for (int y = 0; y < h; ++y) {
    const int ty = Rect.Top + y;
    if (ty < 0 || ty >= th) continue;
    std::uint8_t* d = target->ScanLine(ty);
    const std::uint32_t* s = FQoi.Pixels.data() + std::size_t(y) * FQoi.Width;
    for (int x = 0; x < w; ++x) {
      const int tx = Rect.Left + x;
      if (tx < 0 || tx >= tw) continue;
      const std::uint32_t p = s[x], a = alpha(p);
      std::uint8_t* q = d + tx * step;
      const std::uint32_t c[3] = {blue(p), green(p), red(p)};
      // Adding 127 rounds to the nearest value: 200 at alpha 128 over 100 gives (25600 + 12700 +
      // 127) / 255 = 150.
      for (int k = 0; k < 3; ++k) q[k] = std::uint8_t((c[k] * a + q[k] * (255 - a) + 127) / 255);
      if (step == 4) q[3] = std::uint8_t(a + (q[3] * (255 - a) + 127) / 255);
    }
  }
}

// Reads all that is left in the stream, so nothing after the image remains for a later reader.
// Data that do not decode leave an empty image; the exceptions here are for streams that give no
// bytes.
void TQoiImage::LoadFromStream(TStream* Stream) {
  if (!Stream) return;
  const std::int64_t left = Stream->Size() - Stream->Position();
  if (left <= 0) throw EReadError("Stream read error");
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(left));
  std::size_t got = 0;
  while (got < bytes.size()) {
    const std::int32_t chunk = std::int32_t(std::min<std::size_t>(bytes.size() - got, 1 << 30));
    const std::int32_t n = Stream->Read(bytes.data() + got, chunk);
    if (n <= 0) break;
    got += std::size_t(n);
  }
  if (got == 0) throw EReadError("Stream read error");
  FQoi = QoiDecode(bytes.data(), got);
  Changed();
}

void TQoiImage::SaveToStream(TStream* Stream) {
  if (!Stream) return;
  // An empty image still gives 22 bytes, a header with size 0 and the end marker, which QoiDecode
  // turns back into an empty image.
  const std::vector<std::uint8_t> bytes = QoiEncode(FQoi);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::int32_t chunk = std::int32_t(std::min<std::size_t>(bytes.size() - done, 1 << 30));
    Stream->WriteBuffer(bytes.data() + done, chunk);
    done += std::size_t(chunk);
  }
}

void TQoiImage::LoadFromClipboardFormat(TBitmap* Data) { FQoi = QoiFromBitmap(Data); }

void TQoiImage::SaveToClipboardFormat(TBitmap* Data) { AssignTo(Data); }

// Negative sizes become 0. With HasTransparency off, Draw paints the pixels as opaque whatever
// alpha they hold.
void TQoiImage::SetSize(int AWidth, int AHeight) {
  FQoi.Width = std::max(AWidth, 0);
  FQoi.Height = std::max(AHeight, 0);
  FQoi.HasTransparency = false;
  FQoi.Pixels.resize(std::size_t(FQoi.Width) * FQoi.Height);
  Changed();
}

// Checks the four magic bytes only and puts the position back; whether the rest is valid shows in
// QoiDecode.
bool TQoiImage::CanLoadFromStream(TStream* Stream) {
  if (!Stream) return false;
  const std::int64_t at = Stream->Position();
  char magic[4] = {};
  const std::int32_t n = Stream->Read(magic, 4);
  Stream->SetPosition(at);
  return n == 4 && std::memcmp(magic, "qoif", 4) == 0;
}

void TQoiImage::SetImageRec(const TQoiImageRec& Value) {
  FQoi = Value;
  Changed();
}

// The local static runs its initialiser once, so calls after the start-up one register nothing
// more.
void QoiRegisterPicture() {
  static const bool once = [] {
    TPicture::RegisterFileFormat("QOI", "QOI image file", [] { return std::make_unique<TQoiImage>(); });
    return true;
  }();
  (void)once;
}

namespace {
// The unit's start-up registration.
const bool kRegistered = (QoiRegisterPicture(), true);
}  // namespace
