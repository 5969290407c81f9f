/*
 * Keeps an image object bound to pixels it owns, to a caller's bitmap or to a view's current
 * image, and offers the services that loads and saves share. Three pointers carry the binding:
 * fIXBitmap is what the services work on, fBitmap is a platform bitmap wrapped into it, and
 * fImageView is the view being followed. Each rebinding first drops the view's change callback,
 * then replaces the pointers together. Progress, abort state and failure text reach the caller
 * through records that point back into this object. The last part resamples an image whose
 * horizontal and vertical resolutions differ, updating the parameter block with it.
 */
#include "imaging/io/imageio.h"
#include "imaging/io/iomedia.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixfilebuffer.h"
#include "imaging/container/ixsettings.h"
#include "imaging/container/ixstreams.h"
#include "imaging/processing/ixresample.h"
#include "imaging/processing/ixview.h"
#include "platform/datetime.h"
#include "platform/text.h"

// ---- construction and binding ----------------------------------------------------------------

TImageIO::TImageIO() : fOwnedIXBitmap(std::make_unique<TIXBitmap>()) {
  // fOwnedIXBitmap carries only the ownership; the work goes through fIXBitmap, which may equally
  // point to a bitmap someone else owns.
  fIXBitmap = fOwnedIXBitmap.get();
  // The lambda calls the virtual DoIntProgress, so an override in a derived class receives the
  // progress too. It captures this, so copies of the event must not be called after the object is
  // gone.
  fOnIntProgress = [this](void* Sender, int per) { DoIntProgress(Sender, per); };
  fParams = std::make_unique<TIOParamBlock>(this);
}

std::unique_ptr<TImageIO> TImageIO::CreateFromBitmap(TIXBitmap* Bitmap) {
  auto io = std::make_unique<TImageIO>();
  io->SetAttachedIXBitmap(Bitmap);
  return io;
}

// Unlike the TIXBitmap variant, this keeps the TIXBitmap made by the constructor and wraps the
// caller's platform bitmap into it.
std::unique_ptr<TImageIO> TImageIO::CreateFromBitmap(TBitmap* Bitmap) {
  auto io = std::make_unique<TImageIO>();
  io->SetAttachedBitmap(Bitmap);
  return io;
}

TImageIO::~TImageIO() {
  // Open documents are finished, so that they are whole files.
  try {
    ClosePSFile();
    ClosePDFFile();
  } catch (...) {
  }
  // The callback registered with the view captures this, so it has to be removed before the object
  // disappears.
  DetachView();
}

void TImageIO::SetIXBitmap(TIXBitmap* B) {
  fBitmap = nullptr;
  fOwnedIXBitmap.reset();
  fIXBitmapCreated = false;
  fIXBitmap = B;
}

// Ends only the notification; fImageView stays set, and the caller decides whether to clear or
// replace it.
void TImageIO::DetachView() {
  if (fImageView) fImageView->RemoveBitmapChangeEvent(fImageViewBitmapChangeHandle);
  fImageViewBitmapChangeHandle = nullptr;
}

void TImageIO::SetAttachedIXBitmap(TIXBitmap* B) {
  DetachView();
  if (!B && fImageView) return;
  SetIXBitmap(B);
  if (B) fImageView = nullptr;
}

void TImageIO::SetBitmap(TBitmap* V) {
  fBitmap = V;
  if (fIXBitmap && V) fIXBitmap->EncapsulateTBitmap(V, true);
}

void TImageIO::SetAttachedBitmap(TBitmap* V) {
  DetachView();
  if (!V && fImageView) return;
  fBitmap = V;
  if (V) {
    if (fIXBitmap) fIXBitmap->EncapsulateTBitmap(V, true);
    fImageView = nullptr;
  }
}

void TImageIO::SetAttachedImageView(TIXView* W) {
  DetachView();
  fImageView = W;
  if (!W) {
    fBitmap = nullptr;
    fOwnedIXBitmap = std::make_unique<TIXBitmap>();
    fIXBitmap = fOwnedIXBitmap.get();
    fIXBitmapCreated = true;
    return;
  }
  fOwnedIXBitmap.reset();
  fIXBitmapCreated = false;
  fBitmap = W->GetBitmap();
  fIXBitmap = W->GetIXBitmap();
  // A TIXBitmap supplied by the view is used directly and stays the view's. Otherwise an own
  // TIXBitmap wraps the view's platform bitmap, and fIXBitmapCreated records this so that
  // ViewBitmapChanged knows to wrap again instead of swapping the pointer.
  if (fIXBitmap) {
    fBitmap = nullptr;
  } else {
    fOwnedIXBitmap = std::make_unique<TIXBitmap>();
    fIXBitmap = fOwnedIXBitmap.get();
    fIXBitmapCreated = true;
    if (fBitmap) fIXBitmap->EncapsulateTBitmap(fBitmap, false);
  }
  fImageViewBitmapChangeHandle =
      W->RegisterBitmapChangeEvent([this](void*, bool Destroying) { ViewBitmapChanged(Destroying); });
}

void TImageIO::ViewBitmapChanged(bool Destroying) {
  if (Destroying) {
    // The view's image goes with the view: no bitmap is bound until the caller
    // binds another, so a later load or save does nothing instead of writing
    // into freed memory.
    fImageView = nullptr;
    // The handle is dropped without unregistering. With fImageView already null, a later
    // DetachView does not call into the destroyed view.
    fImageViewBitmapChangeHandle = nullptr;
    fBitmap = nullptr;
    fOwnedIXBitmap.reset();
    fIXBitmap = nullptr;
    fIXBitmapCreated = false;
    return;
  }
  if (!fImageView) return;
  if (fIXBitmap && !fIXBitmapCreated && fImageView->GetIXBitmap()) {
    fIXBitmap = fImageView->GetIXBitmap();
    fBitmap = nullptr;
  } else if (fBitmap || fImageView->GetBitmap()) {
    fBitmap = fImageView->GetBitmap();
    if (fIXBitmapCreated && fIXBitmap && fBitmap) fIXBitmap->EncapsulateTBitmap(fBitmap, false);
  }
  // The parameters take the resolution of the image now current, so values from the previous layer
  // do not linger.
  fParams->SetDpiX(fImageView->DpiX());
  fParams->SetDpiY(fImageView->DpiY());
}

TImageView* TImageIO::LayerContainer() const { return fImageView ? fImageView->AsLayerContainer() : nullptr; }

TColor TImageIO::Background() const { return fImageView ? fImageView->Background() : fBackground; }

void TImageIO::SetBackground(TColor Value) {
  if (!fImageView) fBackground = Value;
  else if (fChangeBackground) fImageView->SetBackground(Value);
}

TBitmap* TImageIO::GetBitmap() {
  if (fIXBitmap && fIXBitmap->Location() == ixTBitmap) return fIXBitmap->VclBitmap();
  return fBitmap;
}

void TImageIO::SetDefaultDitherMethod(TIXDitherMethod Value) {
  fDefaultDitherMethod = Value;
  if (fIXBitmap) fIXBitmap->SetDefaultDitherMethod(Value);
}

void TImageIO::Update() {
  if (fBitmap && fIXBitmap) fIXBitmap->RemoveAlphaChannel(false, clWhite);
  if (fImageView) {
    fImageView->Update();
    fImageView->ImageChange();
  }
}

void TImageIO::AssignParams(const TImageIO* Source) {
  if (Source) fParams->Assign(Source->Params());
}

void TImageIO::AssignParams(const TIOParamBlock* Source) {
  if (Source) fParams->Assign(*Source);
}

// The target index is limited to the pages known from Params: with 5 pages and index 4,
// ixioSeekNext gives min(4, 5) = 4, and nothing is reloaded. A given FileName forces a load even
// when the index stays the same. The returned index does not show whether the load succeeded;
// Aborting does.
std::int32_t TImageIO::Seek(TIXIOSeekDestination Destination, const std::string& FileName) {
  const std::int32_t cur = fParams->ImageIndex();
  std::int32_t idx = 0;
  switch (Destination) {
    case ixioSeekFirst: idx = 0; break;
    case ixioSeekPrior: idx = std::max(0, cur - 1); break;
    case ixioSeekNext: idx = std::min(fParams->ImageCount() - 1, cur + 1); break;
    case ixioSeekLast: idx = fParams->ImageCount() - 1; break;
  }
  const std::string name = FileName.empty() ? fParams->FileName() : FileName;
  if (!FileName.empty() || idx != cur) {
    fParams->SetImageIndex(idx);
    LoadFromFile(name, -1);
  }
  return idx;
}

// ---- progress, finishing, resolution ---------------------------------------------------------

void TImageIO::DoIntProgress(void* Sender, std::int32_t per) {
  if (fOnProgress) fOnProgress(Sender, per);
}

// By default the internal target forwards to OnProgress, so the caller sees 100 before
// OnFinishWork is called.
void TImageIO::DoFinishWork() {
  if (fOnIntProgress) fOnIntProgress(this, 100);
  if (fOnFinishWork) fOnFinishWork(this);
}

void TImageIO::SyncViewDPI() {
  TImageView* v = LayerContainer();
  if (!v) return;
  v->LockUpdate();
  v->SetDPI(fParams->DpiX(), fParams->DpiY());
  v->UnLockUpdate();
}

// The record points at fAborting and fFailText themselves, so whatever is written through it shows
// at once in Aborting and FailText. It must therefore not outlive this object.
TProgressRec TImageIO::NewProgress(bool WithEvent) {
  TProgressRec p;
  if (WithEvent) p.fOnProgress = fOnIntProgress;
  p.Sender = this;
  p.Aborting = &fAborting;
  p.FailText = &fFailText;
  return p;
}

bool TImageIO::PrepareBitmap(std::initializer_list<TIXPixelFormat> Allowed) {
  if (!fIXBitmap) return false;
  // Wrapping again before the format test makes the test apply to the platform bitmap as it is
  // now.
  if (fBitmap) fIXBitmap->EncapsulateTBitmap(fBitmap, false);
  if (Allowed.size() == 0) return true;
  for (TIXPixelFormat f : Allowed)
    if (fIXBitmap->PixelFormat() == f) return true;
  return false;
}

void TImageIO::ApplyDefaultDPI() {
  if (fParams->DpiX() < 2) fParams->SetDpiX(IXGetGlobalSettings()->DefaultDPIX());
  if (fParams->DpiY() < 2) fParams->SetDpiY(IXGetGlobalSettings()->DefaultDPIY());
}

namespace {

/// New height (or width) and square resolution; false when nothing is to be done.
bool SquarePixelSize(TIOParamBlock& P, int& NewWidth, int& NewHeight) {
  const int dx = P.DpiX(), dy = P.DpiY();
  if (dx == dy || dx <= 0 || dy <= 0) return false;
  // The shorter side is rescaled, or the width when both are equal, and the other side's
  // resolution becomes the common one. For 400 x 300 at 200 x 100 dpi the height becomes 300 / 100
  // * 200 = 600; at 100 x 200 dpi it shrinks to 150.
  NewWidth = P.Width();
  NewHeight = P.Height();
  // A size no integer holds (a resolution pair far apart) leaves the image as it is.
  if (P.Height() < P.Width())
    NewHeight = IXTruncOr(static_cast<long double>(P.Height()) / dy * dx, -1);
  else
    NewWidth = IXTruncOr(static_cast<long double>(P.Width()) / dx * dy, -1);
  return NewWidth >= 0 && NewHeight >= 0;
}

/// The resampled image of Source at the new size.
std::unique_ptr<TIXBitmap> ResampledCopy(TIXBitmap* Source, int W, int H, bool Filtered) {
  auto dst = std::make_unique<TIXBitmap>();
  if (Filtered) {
    // This converts Source itself, not a copy, so the caller's bitmap is ix24RGB afterwards. The
    // unfiltered branch keeps the pixel format.
    if (Source->PixelFormat() != ix24RGB) Source->SetPixelFormat(ix24RGB);
    dst->Allocate(W, H, ix24RGB);
    ResampleBitmap(Source, dst.get(), nullptr, IXGetGlobalSettings()->DefaultResampleFilter(), {}, nullptr);
  } else {
    dst->Allocate(W, H, Source->PixelFormat());
    IXStretchNearest(Source, dst.get(), nullptr, {});
  }
  return dst;
}

}  // namespace

void TImageIO::AdjustDPIAspect() {
  if (!PrepareBitmap()) return;
  TIOParamBlock& P = *fParams;
  if (fIXBitmap->Width() <= 0 || fIXBitmap->Height() <= 0 || P.Width() <= 0 || P.Height() <= 0) return;
  int w = 0, h = 0;
  if (!SquarePixelSize(P, w, h)) return;
  // Stored directly, not through the setters: the EXIF resolution keeps what the file said.
  if (P.Height() < P.Width()) {
    // The orientation test repeats the one in SquarePixelSize and runs before a size is changed,
    // so the new length lands on the side it was computed for. Both resolutions are then equal,
    // which makes a second call do nothing.
    P.fV.DpiY = P.DpiX();
    P.SetHeight(h);
  } else {
    P.fV.DpiX = P.DpiY();
    P.SetWidth(w);
  }
  // The alpha channel is copied aside first, because the bitmap's content is replaced below by an
  // image resampled without it.
  std::unique_ptr<TIXBitmap> alpha;
  if (fIXBitmap->HasAlphaChannel()) {
    alpha = std::make_unique<TIXBitmap>();
    alpha->Assign(fIXBitmap->AlphaChannel());
  }
  // The size comes from Params, not from the bitmap, so Params must describe this bitmap or the
  // picture is distorted.
  std::unique_ptr<TIXBitmap> img = ResampledCopy(fIXBitmap, P.Width(), P.Height(), fFilteredAdjustDPI);
  fIXBitmap->Assign(img.get());
  img.reset();
  if (alpha) {
    TIXBitmap* a = fIXBitmap->AlphaChannel();
    // The alpha channel has to match the new image size; it is stretched by nearest pixel even
    // when the colours were filtered.
    a->Allocate(fIXBitmap->Width(), fIXBitmap->Height(), ix8g);
    IXStretchNearest(alpha.get(), a, nullptr, {});
  }
}

// Params is changed only when an image is returned, and then describes that image, not Bitmap. The
// resolution goes through the setters here, unlike in AdjustDPIAspect, so the EXIF resolution
// follows it.
std::unique_ptr<TIXBitmap> IXAdjustDPIAspect(TIXBitmap* Bitmap, TIOParamBlock& Params, bool Filtered) {
  if (!Bitmap || Bitmap->Width() <= 0 || Bitmap->Height() <= 0) return nullptr;
  int w = 0, h = 0;
  if (!SquarePixelSize(Params, w, h)) return nullptr;
  if (Params.Height() < Params.Width()) {
    Params.SetDpiY(Params.DpiX());
    Params.SetHeight(h);
  } else {
    Params.SetDpiX(Params.DpiY());
    Params.SetWidth(w);
  }
  return ResampledCopy(Bitmap, Params.Width(), Params.Height(), Filtered);
}
