// The layer container: the list of layers, the current image, and flattening.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixmask.h"
#include "imaging/container/ixsettings.h"
#include "imaging/io/imageio.h"
#include "imaging/processing/imageproc.h"
#include "imaging/processing/ixresample.h"
#include "imaging/processing/ixview.h"

// Keeps a stack of layers, edits one of them at a time and flattens the stack into one image.
// fIXBitmap points at the current layer's image; methods that change the list or the selection
// first store it back into CurrentLayer(), then Bind points it at the new layer. Layer 0 exists at
// all times. A mask layer lies directly above the layer it cuts, and inserting, moving and
// removing keep such a pair together. Update is the shared last step that refreshes caches and
// sizes, and LayersDrawTo paints the stack from the bottom up.
TImageView::TImageView() {
  // Update needs the layer list and the selection mask, so it is held back until both exist.
  LockUpdate();
  auto image = std::make_unique<TIXBitmap>();
  image->SetLocation(ixTBitmap);
  fLayers.push_back(std::make_unique<TIXLayer>(this, std::move(image)));
  fLayers[0]->VisibleBox = false;
  fLayers[0]->Locked = true;
  fIXBitmap = fLayers[0]->Bitmap;
  fMaxLayerWidth = fIXBitmap->Width();
  fMaxLayerHeight = fIXBitmap->Height();
  SetDPI(IXGetGlobalSettings()->DefaultDPIX(), IXGetGlobalSettings()->DefaultDPIY());
  fSelectionMask = std::make_unique<TIXMask>();
  fSelectionMask->AllocateBits(fIXBitmap->Width(), fIXBitmap->Height(), 1);
  UnLockUpdate();
}

TImageView::~TImageView() {
  SyncLayerBitmaps();
  // From here on Update returns at once, whatever the two objects below trigger while they are
  // destroyed.
  fDestroying = true;
  // The objects bound to the current image go before the image does.
  fImageIO.reset();
  fImageProc.reset();
}

// Made on first use and kept. This method hands over the event handlers at that first call and not
// again.
TImageIO* TImageView::IO() {
  if (!fImageIO) {
    fImageIO = std::make_unique<TImageIO>();
    fImageIO->SetAttachedImageView(this);
    fImageIO->SetOnProgress(OnProgress);
    fImageIO->SetOnFinishWork(OnFinishWork);
  }
  return fImageIO.get();
}

TImageProc* TImageView::Proc() {
  if (!fImageProc) {
    fImageProc = std::make_unique<TImageProc>(this);
    fImageProc->SetAttachedImageView(this);
    fImageProc->SetOnProgress(OnProgress);
    fImageProc->SetOnFinishWork(OnFinishWork);
    if (OnSaveUndo) {
      // The handler is copied into the lambda, which therefore does not depend on the view's field
      // later.
      auto event = OnSaveUndo;
      fImageProc->SetOnSaveUndo([event](void* Sender, TIXUndoSource Source) { event(Sender, Source); });
    }
  }
  return fImageProc.get();
}

// ---- the current image -------------------------------------------------------------------------

TBitmap* TImageView::GetBitmap() {
  // Null while the image lives in memory or a file, so a caller has to test the result.
  return fIXBitmap && fIXBitmap->Location() == ixTBitmap ? fIXBitmap->VclBitmap() : nullptr;
}

TIXBitmap* TImageView::GetAlphaChannel() { return fIXBitmap->AlphaChannel(); }

bool TImageView::GetHasAlphaChannel() { return fIXBitmap->HasAlphaChannel(); }

void TImageView::RemoveAlphaChannel(bool Merge) {
  fIXBitmap->RemoveAlphaChannel(Merge, fBackground);
  Update();
}

// Fills first and then drops the alpha channel without merging, which leaves a plain opaque
// background. RemoveAlphaChannel also does the Update.
void TImageView::Clear() {
  fIXBitmap->Fill(fBackground);
  RemoveAlphaChannel(false);
}

void TImageView::ImageChange() {
  if (OnImageChange) OnImageChange(this);
  fImageSet = true;
}

void TImageView::UnLockUpdate() {
  UnLockUpdateEx();
  // Nested locks lead to one refresh, when the count is back at 0.
  if (fUpdateLocked == 0) Update();
}

void TImageView::SetLegacyBitmap(bool Value) {
  if (Value == fLegacyBitmap) return;
  // Memory or a temporary file by the image's size, or a platform bitmap.
  fIXBitmap->SetLocation(Value ? ixTBitmap : ixFile);
  fLegacyBitmap = Value;
  CallBitmapChangeEvents();
  Update();
}

// Does nothing while locked, during destruction or when called from within itself, so the steps
// below may use methods that call Update.
void TImageView::Update() {
  if (fUpdateLocked > 0 || fInsideUpdate || fDestroying) return;
  fInsideUpdate = true;
  // Clears the flag even when a resize throws; otherwise every later Update would return at once.
  struct Leave {
    bool& flag;
    ~Leave() { flag = false; }
  } leave{fInsideUpdate};
  // fUpdate_MaskCache names the one layer whose cached mask is stale, or -1 for all of them. It
  // serves a single pass and then falls back to -1.
  for (std::size_t i = 0; i < fLayers.size(); ++i)
    if (fUpdate_MaskCache == -1 || int(i) == fUpdate_MaskCache) fLayers[i]->fCachedLayerMask.reset();
  fUpdate_MaskCache = -1;
  SyncLayerBitmaps();
  const int w = fIXBitmap->Width(), h = fIXBitmap->Height();
  // The selection mask and alpha channel are looked at when the size differs from the last one
  // seen.
  if (w != fBitmapWidth || h != fBitmapHeight) {
    fBitmapWidth = w;
    fBitmapHeight = h;
    if (fSelectionMask->Width() != w || fSelectionMask->Height() != h) {
      if (fSel) fSelectionMask->Resize(w, h);
      else fSelectionMask->AllocateBits(w, h, fSelectionMaskDepth);
    }
    if (TIXBitmap* a = fIXBitmap->AlphaChannelOpt(); a && (a->Width() != w || a->Height() != h)) {
      // An alpha channel of the wrong size is not stretched: it starts again at 255, fully opaque.
      a->Allocate(w, h, ix8g);
      a->Fill(255);
    }
  }
}

// Stores the current image in its layer and works out the largest layer size. With fLayersSync on,
// it also enlarges smaller images to that size: 100 by 50 and 80 by 90 both become 100 by 90.
// Otherwise the maximum is just the size of layer 0.
void TImageView::SyncLayerBitmaps() {
  // A platform bitmap resized behind the image's back is seen again.
  if (fIXBitmap->Location() == ixTBitmap) fIXBitmap->UpdateFromTBitmap();
  CurrentLayer()->Bitmap = fIXBitmap;
  fMaxLayerWidth = fLayers[0]->Bitmap->Width();
  fMaxLayerHeight = fLayers[0]->Bitmap->Height();
  if (!fLayersSync || fLayers.size() < 2) return;
  // A pass of its own, because the final maximum must be known before the first image is resized.
  for (const auto& l : fLayers) {
    fMaxLayerWidth = std::max(fMaxLayerWidth, l->Bitmap->Width());
    fMaxLayerHeight = std::max(fMaxLayerHeight, l->Bitmap->Height());
  }
  for (const auto& l : fLayers) {
    TIXBitmap* b = l->Bitmap;
    if (b->Width() != fMaxLayerWidth || b->Height() != fMaxLayerHeight) {
      b->AlphaChannel();  // a missing one starts full, so the old area stays opaque
      b->Resize(fMaxLayerWidth, fMaxLayerHeight, fBackground, 0, ixhLeft, ixvTop);
    }
    if (TIXBitmap* a = b->AlphaChannelOpt(); a && (a->Width() != fMaxLayerWidth || a->Height() != fMaxLayerHeight))
      a->Resize(fMaxLayerWidth, fMaxLayerHeight, 0, 0, ixhLeft, ixvTop);
  }
}

// ---- the layer list ----------------------------------------------------------------------------

TIXLayer* TImageView::GetLayer(int i) { return i >= 0 && i < int(fLayers.size()) ? fLayers[std::size_t(i)].get() : nullptr; }

// Raises for a bad index, where GetLayer returns null.
TIXLayer* TImageView::Layers(int i) {
  if (TIXLayer* l = GetLayer(i)) return l;
  throw EListError("List index out of bounds (" + std::to_string(i) + ")");
}

// Makes layer idx current without checking the index. The caller must already have stored
// fIXBitmap in the layer being left. The index and pointer change before the events, so handlers
// see the new image.
void TImageView::Bind(int idx) {
  fLayersCurrent = idx;
  fIXBitmap = fLayers[std::size_t(idx)]->Bitmap;
  CallBitmapChangeEvents();
  Update();
}

void TImageView::SetLayersCurrent(int idx) {
  if (idx < 0 || idx >= int(fLayers.size()) || idx == fLayersCurrent) return;
  CurrentLayer()->Bitmap = fIXBitmap;
  // Steps down to the nearest selectable layer: asked for 3 with 3 and 2 not selectable, it takes
  // 1. Layer 0 is accepted in any case.
  if (fLayersSelectConstrains)
    while (idx > 0 && !fLayers[std::size_t(idx)]->Selectable) --idx;
  Bind(idx);
}

// Takes ownership of the layer, puts it on top and returns its index.
int TImageView::AppendLayer(std::unique_ptr<TIXLayer> Layer) {
  CurrentLayer()->Bitmap = fIXBitmap;
  fLayers.push_back(std::move(Layer));
  const int idx = int(fLayers.size()) - 1;
  // Made current even when the constraint would pass it by.
  Bind(idx);
  return idx;
}

int TImageView::LayersAdd() {
  const int idx = AppendLayer(std::make_unique<TIXLayer>(this, fIXBitmap));
  // Must follow AppendLayer: Clear works on fIXBitmap, which before that is still the former
  // current image.
  Clear();
  return idx;
}

int TImageView::LayersAdd(int Width, int Height, TIXPixelFormat PixelFormat, int PosX, int PosY) {
  auto image = std::make_unique<TIXBitmap>();
  image->Allocate(Width, Height, PixelFormat);
  auto layer = std::make_unique<TIXLayer>(this, std::move(image));
  layer->PosX = PosX;
  layer->PosY = PosY;
  return AppendLayer(std::move(layer));
}

int TImageView::LayersAdd(const std::string& FileName, int PosX, int PosY) {
  const int idx = LayersAdd();
  // The new layer is current by now, so the file is loaded into it and not into the layer below.
  IO()->LoadFromFile(FileName);
  fLayers[std::size_t(idx)]->PosX = PosX;
  fLayers[std::size_t(idx)]->PosY = PosY;
  return idx;
}

// The caller keeps Bitmap, since a copy goes into the layer; null gives a layer with an empty
// image. The overload with a unique_ptr takes the image over instead.
int TImageView::LayersAdd(TIXBitmap* Bitmap) {
  auto copy = std::make_unique<TIXBitmap>();
  if (Bitmap) copy->Assign(Bitmap);
  return LayersAdd(std::move(copy));
}

int TImageView::LayersAdd(std::unique_ptr<TIXBitmap> Bitmap) {
  return AppendLayer(std::make_unique<TIXLayer>(this, std::move(Bitmap)));
}

void TImageView::LayersInsert(int Position) {
  Position = std::clamp(Position, 0, int(fLayers.size()));
  // Steps below a masked layer instead of splitting the pair: position 2 in base, A, mask of A
  // becomes 1, giving base, new, A, mask of A.
  if (Position < int(fLayers.size()) && Position > 0 && fLayers[std::size_t(Position)]->IsMask) --Position;
  // Has to come before the insertion, which can shift the layer that fLayersCurrent refers to.
  CurrentLayer()->Bitmap = fIXBitmap;
  fLayers.insert(fLayers.begin() + Position, std::make_unique<TIXLayer>(this, fIXBitmap));
  Bind(Position);
}

void TImageView::LayersRemove(int idx) {
  const int count = int(fLayers.size());
  if (count < 2 || idx < 0 || idx >= count) return;
  CurrentLayer()->Bitmap = fIXBitmap;
  // A mask directly above goes together with its layer.
  const int n = idx + 1 < count && fLayers[std::size_t(idx + 1)]->IsMask ? 2 : 1;
  if (n == count) return;  // the list never becomes empty
  const int cur = fLayersCurrent;
  // Nothing may point at the images that go.
  fIXBitmap = fLayers[0]->Bitmap;
  fLayers.erase(fLayers.begin() + idx, fLayers.begin() + idx + n);
  const int left = int(fLayers.size());
  int next = cur;
  // When the current layer goes, the one that moves into its place follows, or the new top one. A
  // current layer above the gap keeps its selection: removing layer 1 and its mask turns current 4
  // into 2.
  if (cur >= idx && cur < idx + n) next = std::min(idx, left - 1);
  else if (cur > idx) next = cur - n;
  Bind(next);
}

// Layer 0 and its image object survive, blanked and with default properties; the layers above are
// destroyed.
void TImageView::LayersClear() {
  CurrentLayer()->Bitmap = fIXBitmap;
  fIXBitmap = fLayers[0]->Bitmap;
  fLayers.erase(fLayers.begin() + 1, fLayers.end());
  fLayersCurrent = 0;
  TIXLayer* l0 = fLayers[0].get();
  l0->SetDefaults();
  // Set after SetDefaults, which would otherwise decide them; the constructor gives layer 0 the
  // same two values.
  l0->VisibleBox = false;
  l0->Locked = true;
  CallBitmapChangeEvents();
  Clear();
}

void TImageView::LayersMove(int CurIndex, int NewIndex) {
  const int count = int(fLayers.size());
  if (CurIndex < 0 || CurIndex >= count) return;
  // Four negative codes stand for a relative place: -9 bottom, -8 one down, -7 one up, -6 top.
  // Other values are taken as an index.
  switch (NewIndex) {
    case -9: NewIndex = 0; break;
    case -8: NewIndex = CurIndex - 1; break;
    case -7: NewIndex = CurIndex + 1; break;
    case -6: NewIndex = count - 1; break;
    default: break;
  }
  const bool withMask = CurIndex + 1 < count && fLayers[std::size_t(CurIndex + 1)]->IsMask;
  // The next place up is the layer's own mask, so one step up has to pass it. In base, A, mask, B
  // the target 2 becomes 3, and the result is base, B, A, mask.
  if (withMask && NewIndex == CurIndex + 1) ++NewIndex;
  if (NewIndex < 0 || NewIndex >= count || NewIndex == CurIndex) return;
  CurrentLayer()->Bitmap = fIXBitmap;
  // Remembered by pointer because the indices shift; the loop at the end finds its new index. The
  // current image itself does not change, so no change events are sent.
  TIXLayer* current = CurrentLayer();
  auto layer = std::move(fLayers[std::size_t(CurIndex)]);
  fLayers.erase(fLayers.begin() + CurIndex);
  std::unique_ptr<TIXLayer> mask;
  if (withMask) {
    mask = std::move(fLayers[std::size_t(CurIndex)]);
    fLayers.erase(fLayers.begin() + CurIndex);
  }
  int at = std::min(NewIndex, int(fLayers.size()));
  // Moving up past the mask counts the mask's place too.
  if (withMask && NewIndex > CurIndex) at = std::min(NewIndex - 1, int(fLayers.size()));
  // Never between another layer and its mask.
  while (at > 0 && at < int(fLayers.size()) && fLayers[std::size_t(at)]->IsMask) ++at;
  fLayers.insert(fLayers.begin() + at, std::move(layer));
  if (mask) fLayers.insert(fLayers.begin() + at + 1, std::move(mask));
  for (std::size_t i = 0; i < fLayers.size(); ++i)
    if (fLayers[i].get() == current) fLayersCurrent = int(i);
  Update();
}

// The order of the two indices does not matter: the smaller one is the lower layer. The upper
// layer's mask is passed along if one lies directly above it. Bad or equal indices and a null
// Destination are ignored.
void TImageView::LayersMergeTo(int Layer0, int Layer1, TIXBitmap* Destination) {
  const int L = std::min(Layer0, Layer1), U = std::max(Layer0, Layer1);
  TIXLayer* lower = GetLayer(L);
  TIXLayer* upper = GetLayer(U);
  if (!lower || !upper || L == U || !Destination) return;
  CurrentLayer()->Bitmap = fIXBitmap;
  TIXLayer* mask = GetLayer(U + 1);
  if (mask && !mask->IsMask) mask = nullptr;
  lower->MergeWithLayer(upper, mask, L > 0, fBackground, fZoomFilter, Destination);
}

void TImageView::LayersMerge(int Layer0, int Layer1, bool RemoveUpperLayer) {
  const int L = std::min(Layer0, Layer1), U = std::max(Layer0, Layer1);
  if (!GetLayer(L) || !GetLayer(U) || L == U) return;
  // Built from the image of Layer0, the first one named, which need not be the lower of the two.
  auto merged = std::make_unique<TIXLayer>(this, fLayers[std::size_t(Layer0)]->Bitmap);
  LayersMergeTo(Layer0, Layer1, merged->Bitmap);
  TIXLayer* lower = fLayers[std::size_t(L)].get();
  TIXLayer* upper = fLayers[std::size_t(U)].get();
  // The result takes the leftmost and topmost position: (10, 40) and (30, 5) give (10, 5). With
  // layer 0 involved the new layer keeps its initial position.
  if (L > 0) {
    merged->PosX = std::min(lower->PosX, upper->PosX);
    merged->PosY = std::min(lower->PosY, upper->PosY);
  }
  merged->Locked = lower->Locked;
  merged->VisibleBox = lower->VisibleBox;
  merged->Selectable = lower->Selectable;
  CurrentLayer()->Bitmap = fIXBitmap;
  fIXBitmap = merged->Bitmap;  // nothing may point at the images that go
  // Removed before slot L is replaced. U is above L, so the erasure does not shift L.
  if (RemoveUpperLayer) {
    const int n = U + 1 < int(fLayers.size()) && fLayers[std::size_t(U + 1)]->IsMask ? 2 : 1;
    fLayers.erase(fLayers.begin() + U, fLayers.begin() + U + n);
  }
  fLayers[std::size_t(L)] = std::move(merged);
  Bind(L);
}

namespace {

/// Rows of an image that the renderer may hold all at once.
class TRowTable {
 public:
  // Takes the rows of a file based image only; for others the table stays empty. The destructor
  // releases each row taken, so B must outlive this object and keep its size meanwhile.
  explicit TRowTable(TIXBitmap* B) : fB(B) {
    if (B->Location() != ixFile) return;
    for (int y = 0; y < B->Height(); ++y) fRows.push_back(B->GetRow(y));
  }
  ~TRowTable() {
    for (int y = 0; y < int(fRows.size()); ++y) fB->FreeRow(y);
  }
  // A copy would release the same rows a second time.
  TRowTable(const TRowTable&) = delete;
  TRowTable& operator=(const TRowTable&) = delete;
  std::vector<std::uint8_t*>& Rows() { return fRows; }

 private:
  TIXBitmap* fB;
  std::vector<std::uint8_t*> fRows;
};

/// A copy of Layer's image whose alpha also holds the mask's values where the
/// mask lies over it (0 elsewhere).
std::unique_ptr<TIXBitmap> ThroughMask(TIXLayer* Layer, TIXLayer* Mask) {
  auto copy = std::make_unique<TIXBitmap>();
  copy->Assign(Layer->Bitmap);
  TIXBitmap gray;
  gray.Assign(Mask->Bitmap);
  gray.RemoveAlphaChannel(false);
  if (gray.PixelFormat() != ix8g) gray.SetPixelFormat(ix8g);
  TIXBitmap* a = copy->AlphaChannel();
  // Mask size as shown per mask pixel: 50 pixels shown 100 wide give 2, so with both at position 0
  // layer column 30 reads mask column 15. The lower bound of 1 avoids a division by zero.
  const double sx = double(Mask->Width()) / std::max(1, gray.Width()), sy = double(Mask->Height()) / std::max(1, gray.Height());
  for (int y = 0; y < copy->Height(); ++y) {
    std::uint8_t* row = a->GetScanLine(y);
    // Floor rather than a cast: -0.5 must become -1, outside the mask, and not row 0.
    const double my = std::floor((double(y) + Layer->PosY - Mask->PosY) / sy);
    const std::uint8_t* mrow = my >= 0 && my < gray.Height() ? gray.GetScanLine(int(my)) : nullptr;
    for (int x = 0; x < copy->Width(); ++x) {
      const double mx = std::floor((double(x) + Layer->PosX - Mask->PosX) / sx);
      const std::uint8_t m = mrow && mx >= 0 && mx < gray.Width() ? mrow[int(mx)] : 0;
      // The mask can lower the opacity but not raise it: alpha 200 under mask 80 becomes 80.
      row[x] = std::min(row[x], m);
    }
  }
  // The values were changed directly, so the channel is marked as no longer fully opaque.
  a->SetFull(false);
  return copy;
}

}  // namespace

void TImageView::LayersDrawTo(TIXBitmap* Destination) {
  if (!Destination) return;
  SyncLayerBitmaps();
  // In 64 bits: positions far apart would pass the range of an int.
  std::int64_t right = std::int64_t(fLayers[0]->PosX) + fLayers[0]->Width();
  std::int64_t bottom = std::int64_t(fLayers[0]->PosY) + fLayers[0]->Height();
  // How far layers reach left of and above 0; everything is shifted by that much. A layer at -30
  // over a base 200 wide at 0 gives a width of 230, with the base drawn at 30.
  std::int64_t a = 0, b = 0;
  for (const auto& l : fLayers) {
    // A cropped layer is still drawn but does not enlarge the result.
    if (l->Cropped) continue;
    right = std::max(right, std::int64_t(l->PosX) + l->Width());
    bottom = std::max(bottom, std::int64_t(l->PosY) + l->Height());
    if (l->PosX < 0) a = std::max(a, -std::int64_t(l->PosX));
    if (l->PosY < 0) b = std::max(b, -std::int64_t(l->PosY));
  }
  // An extent that no image can have is not drawn.
  if (right + a <= 0 || bottom + b <= 0 || right + a > INT32_MAX || bottom + b > INT32_MAX) return;
  const int W = int(right + a), H = int(bottom + b);
  if (Destination->IsEmpty()) {
    Destination->Allocate(W, H, ix24RGB);
    Destination->Fill(fBackground);
  } else {
    // An image already in Destination is kept at the top left and the new area gets the
    // background.
    if (Destination->PixelFormat() != ix24RGB) Destination->SetPixelFormat(ix24RGB);
    Destination->Resize(W, H, fBackground, 255, ixhLeft, ixvTop);
  }
  // Taken after the resize, since the row pointers hold for the final size only.
  TRowTable rows(Destination);
  for (std::size_t i = 0; i < fLayers.size(); ++i) {
    TIXLayer* l = fLayers[i].get();
    if (!l->Visible || l->IsMask) continue;
    TIXBitmap* image = l->Bitmap;
    // Skipped when both sides are below the minimum; a long thin image is still drawn.
    if (image->Width() < fMinBitmapSize && image->Height() < fMinBitmapSize) continue;
    int x = int(l->PosX + a), y = int(l->PosY + b), w = l->Width(), h = l->Height();
    if (w <= 0 || h <= 0) continue;
    // A mask layer above cuts the layer; a rotation turns it about its centre.
    std::unique_ptr<TIXBitmap> work;
    if (i + 1 < fLayers.size() && fLayers[i + 1]->IsMask) work = ThroughMask(l, fLayers[i + 1].get());
    if (l->Rotate() != 0) {
      if (!work) {
        work = std::make_unique<TIXBitmap>();
        // The turn happens on a copy, so the layer's own image stays as it is.
        work->Assign(image);
      }
      // Scaled to its shown size before the turn, because the centre and the new position are
      // worked out in shown pixels.
      if (work->Width() != w || work->Height() != h) work->Resample(w, h, l->UseResampleFilter ? l->ResampleFilter : fZoomFilter, false);
      work->AlphaChannel();  // the corners the turn uncovers stay transparent
      work->RotateEx(l->Rotate(), true, ixrBilinear, fBackground, nullptr, nullptr);
      const double rad = l->Rotate() * std::numbers::pi / 180, c = std::cos(rad), s = std::sin(rad);
      const double cx = x + l->RotateCenterX * w, cy = y + l->RotateCenterY * h;
      // Turns the middle of the layer about its rotation centre, counterclockwise on screen. For
      // 100 by 50 at (0, 0), turned 90 degrees about its top left corner, (50, 25) goes to (25,
      // -50), and a turned image of 50 by 100 lands at (0, -100).
      const double dx = x + w / 2.0 - cx, dy = y + h / 2.0 - cy;
      const double nx = cx + dx * c + dy * s, ny = cy - dx * s + dy * c;
      w = work->Width();
      h = work->Height();
      x = int(std::lround(nx - w / 2.0));
      y = int(std::lround(ny - h / 2.0));
    }
    TIXBitmap* src = work ? work.get() : image;
    const bool scaled = src->Width() != w || src->Height() != h;
    // The layer's own filter wins when switched on, then the view's zoom filter; an unscaled image
    // needs none.
    const TResampleFilter filter = !scaled ? rfNone : l->UseResampleFilter ? l->ResampleFilter : fZoomFilter;
    std::vector<int> xl, yl;
    // A fresh copy for each layer, so the renderer cannot alter the table the next one starts
    // from.
    std::vector<std::uint8_t*> table = rows.Rows();
    src->RenderToTIXBitmap(Destination, table, xl, yl, nullptr, x, y, w, h, 0, 0, src->Width(), src->Height(),
                           fEnableAlphaChannel, false, std::clamp(l->Transparency, 0, 255), filter, true,
                           l->Operation, IXLayerOpacity(l->Opacity));
  }
  Update();
}

void TImageView::LayersMergeAll() {
  auto flat = std::make_unique<TIXBitmap>(1, 1, ix24RGB);
  flat->Fill(fBackground);
  // Drawn into a separate image, because LayersClear destroys the upper layers and blanks layer 0
  // before the result is assigned to it.
  LayersDrawTo(flat.get());
  LayersClear();
  fIXBitmap->Assign(flat.get());
  Update();
}
