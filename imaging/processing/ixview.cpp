// The layer: its defaults, its record and the
// merging of two layers.
#include "imaging/processing/ixview.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <random>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixstreams.h"
#include "imaging/processing/ixresample.h"

// Put and Get copy values byte for byte from and to memory, so the byte order of the machine is
// the byte order of the record.
static_assert(std::endian::native == std::endian::little, "layer records are stored little-endian");

// ---- TIXLayer ----------------------------------------------------------------------------------

namespace {

std::array<std::uint8_t, 16> NewGUID() {
  // One generator per thread, so layers can be created on several threads without a lock.
  thread_local std::mt19937_64 gen{std::random_device{}()};
  std::array<std::uint8_t, 16> g{};
  for (int i = 0; i < 16; i += 8) {
    const std::uint64_t v = gen();
    for (int k = 0; k < 8; ++k) g[std::size_t(i + k)] = std::uint8_t(v >> (8 * k));
  }
  // Byte 7 is the high byte of the third GUID field in its little-endian memory layout, so the
  // version goes there: 0xAB becomes 0x4B. Byte 8 gets the variant bits 10 at its top.
  g[7] = std::uint8_t((g[7] & 0x0F) | 0x40);  // a random (version 4) identifier
  g[8] = std::uint8_t((g[8] & 0x3F) | 0x80);
  return g;
}

// The type of the argument sets the number of bytes written, so callers cast where the record
// needs a fixed width. Only types that can be copied as plain bytes are suitable.
template <class T>
void Put(TStream* S, const T& Value) {
  S->WriteBuffer(&Value, sizeof Value);
}

// Count may be at most 16, the size of the zero block.
void PutZeros(TStream* S, int Count) {
  static const std::uint8_t zeros[16] = {};
  S->WriteBuffer(zeros, Count);
}

template <class T>
T Get(TStream* S) {
  T v{};
  S->ReadBuffer(&v, sizeof v);
  return v;
}

bool GetBool(TStream* S) { return Get<std::uint8_t>(S) != 0; }

}  // namespace

// Gives the layer an identity only; SetDefaults is not run and no bitmap is created here.
TIXLayer::TIXLayer() : GUID(NewGUID()) {}

// The template lends its location, size and pixel format, not its pixels. An empty or null
// template leaves the new bitmap without an allocation.
TIXLayer::TIXLayer(TImageView* Owner, TIXBitmap* Template) : GUID(NewGUID()), fOwner(Owner) {
  fOwnedBitmap = std::make_unique<TIXBitmap>();
  if (Template) {
    fOwnedBitmap->SetLocation(Template->Location());
    if (!Template->IsEmpty()) fOwnedBitmap->Allocate(Template->Width(), Template->Height(), Template->PixelFormat());
  }
  // Bitmap is a plain pointer to what fOwnedBitmap owns, so it has to be set again whenever the
  // owned bitmap is replaced.
  Bitmap = fOwnedBitmap.get();
  SetDefaults();
}

TIXLayer::TIXLayer(TImageView* Owner, std::unique_ptr<TIXBitmap> Image)
    : GUID(NewGUID()), fOwner(Owner), fOwnedBitmap(std::move(Image)) {
  // A null image becomes an empty bitmap, so Bitmap is not null after construction.
  if (!fOwnedBitmap) fOwnedBitmap = std::make_unique<TIXBitmap>();
  Bitmap = fOwnedBitmap.get();
  SetDefaults();
}

// Replacing the owned bitmap destroys the previous one, so pointers to it that were taken from
// Bitmap earlier no longer hold.
void TIXLayer::TakeBitmap(std::unique_ptr<TIXBitmap> NewBitmap) {
  fOwnedBitmap = NewBitmap ? std::move(NewBitmap) : std::make_unique<TIXBitmap>();
  Bitmap = fOwnedBitmap.get();
}

// Resets how the layer is placed and shown. The identity, owner, image, name and resample filter
// settings are left as they are.
void TIXLayer::SetDefaults() {
  ResizedWidth = ResizedHeight = 0;
  fRotate = 0;
  Visible = true;
  VisibleBox = true;
  Transparency = 255;
  Opacity = 1.0;
  PosX = PosY = 0;
  ClientAreaBox = TRect{};
  Cropped = false;
  Locked = false;
  Selectable = true;
  Magnify = TIXLayerMagnification{};
  Operation = ixlNormal;
  UserData.reset();
  UserDataLen = 0;
  IsMask = false;
  DrawingInfo = TIXDrawingInfo{};
  DrawOuter = false;
  RotateCenterX = RotateCenterY = 0.5;
}

// A size below 0 means nothing either: the image's own size stands.
int TIXLayer::Width() const { return ResizedWidth > 0 ? ResizedWidth : (Bitmap ? Bitmap->Width() : 0); }

// Decided apart from the width: a 100 x 50 image with ResizedWidth 200 and ResizedHeight 0 is
// shown at 200 x 50.
int TIXLayer::Height() const { return ResizedHeight > 0 ? ResizedHeight : (Bitmap ? Bitmap->Height() : 0); }

// Whole turns, negative ones too, are stored as exactly 0, so a test against 0 finds an unrotated
// layer. Other angles are not reduced: 720 becomes 0, but 450 stays 450.
void TIXLayer::SetRotate(double Value) { fRotate = std::fmod(Value, 360.0) == 0 ? 0 : Value; }

// Copies the look and the image of Source. The identity, the owner, the rotation with its centre
// and DrawingInfo stay this layer's own.
void TIXLayer::Assign(const TIXLayer& Source) {
  if (&Source == this) return;
  ResizedWidth = Source.ResizedWidth;
  ResizedHeight = Source.ResizedHeight;
  // The image is assigned into this layer's bitmap; the pointer is not taken over, so ownership
  // stays as it was. If either side has no bitmap, the image is left alone.
  if (Bitmap && Source.Bitmap) Bitmap->Assign(Source.Bitmap);
  Visible = Source.Visible;
  VisibleBox = Source.VisibleBox;
  Selectable = Source.Selectable;
  Transparency = Source.Transparency;
  Opacity = Source.Opacity;
  PosX = Source.PosX;
  PosY = Source.PosY;
  ClientAreaBox = Source.ClientAreaBox;
  Cropped = Source.Cropped;
  Locked = Source.Locked;
  Magnify = Source.Magnify;
  Operation = Source.Operation;
  UserData = Source.UserData;  // the reference only: the length stays this layer's
  ResampleFilter = Source.ResampleFilter;
  UseResampleFilter = Source.UseResampleFilter;
  Name = Source.Name;
  IsMask = Source.IsMask;
  DrawOuter = Source.DrawOuter;
}

TIXLayer::~TIXLayer() = default;

// The fields have no tags, so order and widths must match LoadInfo exactly; a change in one needs
// the same change in the other. Without a name and a bitmap, LoadInfo reads 131 bytes. The stream
// must allow seeking, because the length at the start is filled in at the end.
void TIXLayer::SaveInfo(TStream* Stream, bool saveBitmap) {
  const std::int64_t start = Stream->Position();
  Put(Stream, std::int32_t(0));  // the length, written last
  Stream->WriteBuffer(GUID.data(), 16);
  Put(Stream, ResizedWidth);
  Put(Stream, ResizedHeight);
  Put(Stream, std::uint8_t(Visible));
  Put(Stream, std::uint8_t(VisibleBox));
  Put(Stream, std::uint8_t(Selectable));
  Put(Stream, Transparency);
  Put(Stream, Opacity);
  Put(Stream, PosX);
  Put(Stream, PosY);
  for (std::int32_t v : {ClientAreaBox.Left, ClientAreaBox.Top, ClientAreaBox.Right, ClientAreaBox.Bottom})
    Put(Stream, v);
  Put(Stream, std::uint8_t(Cropped));
  Put(Stream, std::uint8_t(Locked));
  Put(Stream, std::uint8_t(Magnify.Enabled));
  // Fills the eight bytes begun by Enabled; LoadInfo skips the same seven. The six zeros after
  // Style and Source do likewise.
  PutZeros(Stream, 7);
  Put(Stream, Magnify.Rate);
  Put(Stream, std::uint8_t(Magnify.Style));
  Put(Stream, std::uint8_t(Magnify.Source));
  PutZeros(Stream, 6);
  Put(Stream, std::uint8_t(Operation));
  // The user-data reference: the records serve the undo of this same process, where
  // the layer found by its identity still holds its block, so the slot stays 0.
  Put(Stream, std::int32_t(0));
  Put(Stream, std::uint8_t(ResampleFilter));
  Put(Stream, std::uint8_t(UseResampleFilter));
  // The name's length in bytes comes first, as no terminator is written.
  Put(Stream, std::int32_t(Name.size()));
  if (!Name.empty()) Stream->WriteBuffer(Name.data(), std::int32_t(Name.size()));
  Put(Stream, std::uint8_t(IsMask));
  Put(Stream, std::uint8_t(DrawOuter));
  Put(Stream, fRotate);
  Put(Stream, RotateCenterX);
  Put(Stream, RotateCenterY);
  // The flag tells LoadInfo whether an image follows, so it is written even when there is none.
  const bool withBitmap = saveBitmap && Bitmap;
  Put(Stream, std::uint8_t(withBitmap));
  if (withBitmap) Bitmap->SaveRAWToBufferOrStream(nullptr, Stream, false);
  const std::int64_t end = Stream->Position();
  Stream->SetPosition(start);
  // The length counts its own four bytes. Afterwards the stream goes back to the end, so that
  // another record can follow.
  Put(Stream, std::int32_t(end - start));
  Stream->SetPosition(end);
}

// Reads straight into the members, the identity included, so an exception part way leaves the
// fields read up to then changed.
void TIXLayer::LoadInfo(TStream* Stream) {
  Get<std::int32_t>(Stream);  // the record's length
  Stream->ReadBuffer(GUID.data(), 16);
  ResizedWidth = Get<std::int32_t>(Stream);
  ResizedHeight = Get<std::int32_t>(Stream);
  Visible = GetBool(Stream);
  VisibleBox = GetBool(Stream);
  Selectable = GetBool(Stream);
  Transparency = Get<std::int32_t>(Stream);
  Opacity = Get<double>(Stream);
  PosX = Get<std::int32_t>(Stream);
  PosY = Get<std::int32_t>(Stream);
  ClientAreaBox.Left = Get<std::int32_t>(Stream);
  ClientAreaBox.Top = Get<std::int32_t>(Stream);
  ClientAreaBox.Right = Get<std::int32_t>(Stream);
  ClientAreaBox.Bottom = Get<std::int32_t>(Stream);
  Cropped = GetBool(Stream);
  Locked = GetBool(Stream);
  Magnify.Enabled = GetBool(Stream);
  Stream->Seek(7, soCurrent);
  Magnify.Rate = Get<double>(Stream);
  // The lowest bit alone is kept, so any byte gives 0 or 1: a stored 3 becomes 1.
  Magnify.Style = TIXMagnifyStyle(Get<std::uint8_t>(Stream) & 1);
  Magnify.Source = TIXMagnifySource(Get<std::uint8_t>(Stream) & 1);
  Stream->Seek(6, soCurrent);
  const auto op = Get<std::uint8_t>(Stream);
  // A number outside the known operations falls back to ixlNormal; an unknown filter below
  // likewise becomes rfNone.
  Operation = op < IXRenderOperationCount ? TIXRenderOperation(op) : ixlNormal;
  Get<std::int32_t>(Stream);  // the user-data reference: this layer keeps its own
  const auto filter = Get<std::uint8_t>(Stream);
  ResampleFilter = filter <= rfProjectWB ? TResampleFilter(filter) : rfNone;
  UseResampleFilter = GetBool(Stream);
  const auto n = Get<std::int32_t>(Stream);
  // The length is checked against what the stream still holds before memory is taken: a damaged
  // length of 2000000000 with 50 bytes left raises the error instead of a huge allocation.
  const std::int64_t left = Stream->Size() - Stream->Position();
  if (n < 0 || n > left) throw EReadError("Stream read error");
  Name.assign(std::size_t(n), '\0');
  if (n > 0) Stream->ReadBuffer(Name.data(), n);
  IsMask = GetBool(Stream);
  DrawOuter = GetBool(Stream);
  fRotate = Get<double>(Stream);
  RotateCenterX = Get<double>(Stream);
  RotateCenterY = Get<double>(Stream);
  if (GetBool(Stream) && Bitmap && !Bitmap->LoadRAWFromBufferOrStream(nullptr, Stream))
    throw EReadError("Stream read error");
}

// ---- merging two layers ------------------------------------------------------------------------

double IXLayerOpacity(double Opacity) { return std::isnan(Opacity) ? 0.0 : std::clamp(Opacity, 0.0, 1.0); }

namespace {

/// A layer's image as ix24RGB at its shown size (with its alpha channel), or the
/// layer's own bitmap when it already is that.
struct TWorkImage {
  // Points either to the layer's own bitmap, with Copy empty, or to Copy. It stays valid when the
  // struct is moved, since the bitmap itself does not move. Null means that no image could be
  // made.
  TIXBitmap* Image = nullptr;
  std::unique_ptr<TIXBitmap> Copy;
  int W = 0, H = 0;
};

// The alpha values follow the same choice as the colours: nearest pixel for rfNone, otherwise the
// given filter.
void ResampleAlpha(TIXBitmap* Source, TIXBitmap* Dest, TResampleFilter Filter) {
  if (Filter == rfNone) IXStretchNearest(Source, Dest);
  else IXResampleGray8(Source, Dest, Filter);
}

// The layer must have a bitmap; MergeWithLayer checks this before calling.
TWorkImage WorkImage(TIXLayer* L, TResampleFilter Filter) {
  TWorkImage w;
  w.W = L->Width();
  w.H = L->Height();
  TIXBitmap* b = L->Bitmap;
  const bool sized = b->Width() == w.W && b->Height() == w.H;
  if (b->PixelFormat() == ix24RGB && sized) {
    // No copy is made here, so the result is for reading only: writing to it would change the
    // layer.
    w.Image = b;
    return w;
  }
  w.Copy = std::make_unique<TIXBitmap>();
  w.Copy->Assign(b);
  // Other pixel formats are merged as the colour image they show.
  if (w.Copy->PixelFormat() != ix24RGB) w.Copy->SetPixelFormat(ix24RGB);
  if (!sized && w.W > 0 && w.H > 0) {
    std::unique_ptr<TIXBitmap> alpha;
    // The alpha channel is scaled on its own as an 8-bit image and attached again once the colours
    // are done.
    if (TIXBitmap* a = w.Copy->AlphaChannelOpt()) {
      alpha = std::make_unique<TIXBitmap>(w.W, w.H, ix8g);
      ResampleAlpha(a, alpha.get(), Filter);
    }
    // Has to come after the scaling above, which still reads the alpha channel held by this copy.
    w.Copy->RemoveAlphaChannel(false);
    auto scaled = std::make_unique<TIXBitmap>(w.W, w.H, ix24RGB);
    if (scaled->IsEmpty()) return TWorkImage{};  // a shown size no memory holds
    if (Filter == rfNone) IXStretchNearest(w.Copy.get(), scaled.get());
    else ResampleBitmap(w.Copy.get(), scaled.get(), nullptr, Filter, nullptr, nullptr);
    w.Copy = std::move(scaled);
    if (alpha) w.Copy->SetAlphaChannel(std::move(alpha));
  }
  // Set last, because Copy may have been replaced by the scaled image.
  w.Image = w.Copy.get();
  return w;
}

/// The mask layer's values as an 8-bit image at its shown size.
std::unique_ptr<TIXBitmap> MaskImage(TIXLayer* M) {
  auto gray = std::make_unique<TIXBitmap>();
  gray->Assign(M->Bitmap);
  // The mask works by its grey values; an alpha channel of its own plays no part.
  gray->RemoveAlphaChannel(false);
  if (gray->PixelFormat() != ix8g) gray->SetPixelFormat(ix8g);
  if (gray->Width() == M->Width() && gray->Height() == M->Height()) return gray;
  auto stretched = std::make_unique<TIXBitmap>(M->Width(), M->Height(), ix8g);
  // Nearest pixel brings in no values that the mask did not have, so a hard edge stays hard.
  IXStretchNearest(gray.get(), stretched.get());
  return stretched;
}

std::uint8_t Clamp255(double v) { return std::uint8_t(std::clamp(std::nearbyint(v), 0.0, 255.0)); }

}  // namespace

// Lays Upper over this layer and writes colour and alpha to Destination. Both layers are first
// brought to ix24RGB at their shown size and placed on a common plane, then joined pixel by pixel.
// The mask limits the upper layer only. Neither layer's settings are changed.
void TIXLayer::MergeWithLayer(TIXLayer* Upper, TIXLayer* Mask, bool Crop, TColor Background, TResampleFilter Filter,
                              TIXBitmap* Destination) {
  if (!Upper || !Destination || !Bitmap || !Upper->Bitmap) return;
  TWorkImage lo = WorkImage(this, Filter), up = WorkImage(Upper, Filter);
  if (!lo.Image || !up.Image) return;
  std::unique_ptr<TIXBitmap> mask = Mask && Mask->Bitmap ? MaskImage(Mask) : nullptr;

  // The plane in 64 bits: layers far apart would pass the range of an int.
  using I = std::int64_t;
  const I x0 = PosX, y0 = PosY, x1 = Upper->PosX, y1 = Upper->PosY;
  // The plane starts at 0 or at the smallest position below it, so offsets from it are not
  // negative: with layers at -10 and 20, ox is -10, h is 0 and g is 30.
  const I ox = std::min({I(0), x0, x1}), oy = std::min({I(0), y0, y1});
  const I h = x0 - ox, g = x1 - ox, t = y0 - oy, m = y1 - oy;
  const I r = std::max(h + lo.W, g + up.W), b = std::max(t + lo.H, m + up.H);
  // The mask is placed on the same plane but does not enlarge the result.
  const I mx = mask ? Mask->PosX - ox : 0, my = mask ? Mask->PosY - oy : 0;
  // Crop drops the empty margin before the first layer. A lower layer at 10, 100 wide, and an
  // upper one at 30, 50 wide, give r = 110: the result is 110 wide, or 100 with sx = 10.
  const I sx = Crop ? std::min(h, g) : 0, sy = Crop ? std::min(t, m) : 0;
  if (r - sx <= 0 || b - sy <= 0 || r - sx > INT32_MAX || b - sy > INT32_MAX) return;
  const int W = int(r - sx), H = int(b - sy);
  // A destination that already has the right size and format is written over without a new
  // allocation.
  if ((Destination->Width() != W || Destination->Height() != H || Destination->PixelFormat() != ix24RGB) &&
      !Destination->Allocate(W, H, ix24RGB))
    return;
  TIXBitmap* dstAlpha = Destination->AlphaChannel();

  const TRGB bg = IXColorToRGB(Background);
  // Transparency is a ceiling on the alpha, while Opacity scales it: alpha 200 with Transparency
  // 128 and Opacity 0.5 gives min(200, 128) * 0.5 = 64.
  const double Tl = std::clamp(Transparency, 0, 255), Tu = std::clamp(Upper->Transparency, 0, 255);
  const double Ol = IXLayerOpacity(Opacity), Ou = IXLayerOpacity(Upper->Opacity);
  TIXBitmap* loAlpha = lo.Image->AlphaChannelOpt();
  TIXBitmap* upAlpha = up.Image->AlphaChannelOpt();
  bool opaque = true;
  for (int Y = 0; Y < H; ++Y) {
    const I py = Y + sy;
    const bool rowLo = py >= t && py < t + lo.H, rowUp = py >= m && py < m + up.H;
    const bool rowMask = mask && py >= my && py < my + mask->Height();
    // A null row pointer marks a row outside that layer; the tests inside the pixel loop rely on
    // it.
    const TRGB* lr = rowLo ? reinterpret_cast<const TRGB*>(lo.Image->GetScanLine(py - t)) : nullptr;
    const std::uint8_t* la = rowLo && loAlpha ? loAlpha->GetScanLine(py - t) : nullptr;
    const TRGB* ur = rowUp ? reinterpret_cast<const TRGB*>(up.Image->GetScanLine(py - m)) : nullptr;
    const std::uint8_t* ua = rowUp && upAlpha ? upAlpha->GetScanLine(py - m) : nullptr;
    const std::uint8_t* mr = rowMask ? mask->GetScanLine(py - my) : nullptr;
    auto* out = reinterpret_cast<TRGB*>(Destination->GetScanLine(Y));
    std::uint8_t* oa = dstAlpha->GetScanLine(Y);
    for (int X = 0; X < W; ++X) {
      const I px = X + sx;
      const bool inLo = lr && px >= h && px < h + lo.W, inUp = ur && px >= g && px < g + up.W;
      // The upper layer's alpha as the mask lets it through (0 outside the mask).
      double au = 0;
      if (inUp) {
        au = std::min<double>(ua ? ua[px - g] : 255, Tu);
        // The mask is a ceiling too: a mask value of 100 lowers an alpha of 255 to 100 and leaves
        // one of 60 alone.
        if (mask) au = mr && px >= mx && px < mx + mask->Width() ? std::min<double>(au, mr[px - mx]) : 0;
      }
      if (!inLo && !inUp) {
        out[X] = bg;
        oa[X] = 0;
      } else if (!inLo) {
        out[X] = ur[px - g];
        // With one layer alone the colour is copied unchanged and the alpha carries the opacity;
        // fractions are cut off, so 0.5 * 255 gives 127.
        oa[X] = std::uint8_t(std::trunc(Ou * au));
      } else if (!inUp) {
        out[X] = lr[px - h];
        oa[X] = std::uint8_t(std::trunc(Ol * std::min<double>(la ? la[px - h] : 255, Tl)));
      } else {
        const TRGB lower = lr[px - h], upper = ur[px - g];
        // A and B are the effective alphas of the lower and the upper layer, brought to 0..1.
        const double A = Ol * std::min<double>(la ? la[px - h] : 255, Tl) / 255, B = Ou * au / 255;
        TRGB C = upper;
        if (Upper->Operation != ixlNormal) {
          // BlendPixel works in place, so C starts as the lower colour; lower itself must stay
          // intact for the mix below.
          C = lower;
          BlendPixel(&upper, &C, Upper->Operation, Y);
        }
        // D is the share of the lower layer that shows through the upper, P the alpha of both
        // together. With A = B = 0.5, D is 0.25 and P 0.75; a red of 200 over 100 gives (100 + 25)
        // / 0.75, rounded to 167, and alpha 191.
        const double D = (1 - B) * A, P = B + D;
        if (P != 0) {
          out[X] = TRGB{Clamp255((B * C.b + D * lower.b) / P), Clamp255((B * C.g + D * lower.g) / P),
                        Clamp255((B * C.r + D * lower.r) / P)};
        } else {
          // Both layers are fully transparent here, and dividing by P would be 0 / 0.
          out[X] = C;
        }
        oa[X] = Clamp255(P * 255);
      }
      opaque = opaque && oa[X] == 255;
    }
  }
  // The alpha channel is dropped when every pixel came out as 255; a single lower value keeps it
  // and has it marked as not full.
  if (opaque) Destination->RemoveAlphaChannel(false);
  else dstAlpha->SetFull(false);
}
