// The processing object: attachment, the operation frame and undo and redo.
#include "imaging/processing/imageproc.h"

#include <algorithm>
#include <cstring>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixmask.h"
#include "imaging/processing/ixtransition.h"
#include "imaging/processing/ixview.h"

// Gives image operations a bitmap to work on and keeps undo and redo stacks of earlier states. The
// bitmap is the object's own, a caller's, a wrapped TBitmap or the one an attached view shows, and
// fIXBitmap points to it in each case. An operation begins with a frame that checks the pixel
// format and, when there is a selection mask, hands out a copy of its box; the matching end call
// writes the copy back through the mask and refreshes the view. Undo entries hold either a bitmap
// or a stream, depending on their source, and restoring one leaves it on its stack.
struct TImageProc::TUndoEntry {
  // Decides which of Image and Stream is filled, and how Restore reads the entry back.
  TIXUndoSource Source = ixuUnknown;
  std::string Caption;
  std::unique_ptr<TIXBitmap> Image;  // ixuImage
  int Layer = -1;                     // current layer of a layer view when the image was saved
  // Selection and layer entries, written by the view or its layers; null for ixuImage.
  std::unique_ptr<TMemoryStream> Stream;
};

namespace {
// Formats tried, in order, when an operation does not allow the image's own.
const TIXPixelFormat kPreference[IXPixelFormatCount][7] = {
    /* ixnull   */ {},
    /* ix1g     */ {ix8g, ix16g, ix32f, ix24RGB},
    /* ix8p     */ {ix24RGB, ixCMYK, ix48RGB, ixCIELab},
    /* ix8g     */ {ix16g, ix32f, ix24RGB, ixCMYK, ix48RGB},
    /* ix16g    */ {ix32f, ix8g, ix48RGB, ix24RGB, ixCMYK},
    /* ix24RGB  */ {ixCMYK, ixCIELab, ix48RGB, ix8p, ix16g, ix8g},
    /* ix32f    */ {ix16g, ix8g, ix24RGB, ix48RGB, ixCIELab},
    /* ixCMYK   */ {ix24RGB, ix48RGB, ixCIELab, ix8g},
    /* ix48RGB  */ {ix24RGB, ixCMYK, ixCIELab, ix16g},
    /* ixCIELab */ {ix24RGB, ixCMYK, ix48RGB, ix8g},
    /* ix32RGB  */ {ix24RGB, ixCMYK, ix48RGB, ix8g},
};
}  // namespace

// ---- construction and attachment ---------------------------------------------------------

TImageProc::TImageProc(const void* Owner) : fAutoUndo(Owner != nullptr) { OwnNewImage(); }

// The new object only points to Bitmap, so the caller keeps ownership and must keep it alive while
// it is attached.
std::unique_ptr<TImageProc> TImageProc::CreateFromBitmap(TIXBitmap* Bitmap) {
  auto p = std::make_unique<TImageProc>();
  p->SetAttachedIXBitmap(Bitmap);
  return p;
}

std::unique_ptr<TImageProc> TImageProc::CreateFromBitmap(TBitmap* Bitmap) {
  auto p = std::make_unique<TImageProc>();
  p->SetAttachedBitmap(Bitmap);
  return p;
}

// The registered handler captures this object, so it must be taken off a view that outlives it.
TImageProc::~TImageProc() {
  if (fImageView) fImageView->RemoveBitmapChangeEvent(fImageViewBitmapChangeHandle);
}

// Replaces the owned image by an empty one and makes it current; a previously owned image is
// destroyed, so pointers to it end here.
void TImageProc::OwnNewImage() {
  fOwnedBitmap = std::make_unique<TIXBitmap>();
  fIXBitmap = fOwnedBitmap.get();
}

void TImageProc::DetachView() {
  if (fImageView) fImageView->RemoveBitmapChangeEvent(fImageViewBitmapChangeHandle);
  fImageViewBitmapChangeHandle = nullptr;
}

// The image stays the caller's property. A null Value without a view leaves no image at all, and
// PrepareBitmap then refuses every operation.
void TImageProc::SetAttachedIXBitmap(TIXBitmap* Value) {
  DetachView();
  if (!Value && fImageView) return;
  fBitmap = nullptr;
  fOwnedBitmap.reset();
  fIXBitmap = Value;
  if (Value) fImageView = nullptr;
}

void TImageProc::SetAttachedImageView(TIXView* View) {
  DetachView();
  // Must be set before OnViewBitmapChange runs, which reads the image through fImageView.
  fImageView = View;
  if (!View) {
    OwnNewImage();
    return;
  }
  fBitmap = nullptr;
  fOwnedBitmap.reset();
  fIXBitmap = nullptr;
  // Called directly once to fetch the view's present image; later changes arrive through the
  // registered event.
  OnViewBitmapChange(false);
  fImageViewBitmapChangeHandle =
      View->RegisterBitmapChangeEvent([this](void*, bool Destroying) { OnViewBitmapChange(Destroying); });
}

// Keeps fIXBitmap in step with the view. A view with a TIXBitmap is used directly, without a copy;
// one that only has a TBitmap gets an owned image wrapped round it.
void TImageProc::OnViewBitmapChange(bool Destroying) {
  if (Destroying) {
    // The view's image goes with the view: keep an image of our own instead of
    // a pointer into it.
    fImageView = nullptr;
    // The view is going away, so the handle is dropped rather than unregistered; with fImageView
    // null as well, neither DetachView nor the destructor touches the view again.
    fImageViewBitmapChangeHandle = nullptr;
    OwnNewImage();
    return;
  }
  if (TIXBitmap* b = fImageView->GetIXBitmap()) {
    fOwnedBitmap.reset();
    fIXBitmap = b;
  } else {
    OwnNewImage();
    if (TBitmap* pb = fImageView->GetBitmap()) fIXBitmap->EncapsulateTBitmap(pb, false);
  }
}

void TImageProc::SetAttachedBitmap(TBitmap* Bitmap) {
  DetachView();
  if (!Bitmap && fImageView) return;
  fBitmap = Bitmap;
  OwnNewImage();
  if (Bitmap) {
    fIXBitmap->EncapsulateTBitmap(Bitmap, false);
    fImageView = nullptr;
  }
}

// Ties the image to the attached TBitmap afresh at the start of PrepareBitmap and GetReSel. Images
// attached directly or through a view leave fBitmap null, so nothing happens for them.
void TImageProc::RewrapBitmap() {
  if (fBitmap && fIXBitmap) fIXBitmap->EncapsulateTBitmap(fBitmap, false);
}

TIXView* TImageProc::LayerView() const { return fImageView && fImageView->IsLayerView() ? fImageView : nullptr; }

// An attached view's colour takes precedence; fBackground counts only while there is no view.
TColor TImageProc::Background() const { return fImageView ? fImageView->Background() : fBackground; }

void TImageProc::SetBackground(TColor Value) {
  if (fImageView) fImageView->SetBackground(Value);
  else fBackground = Value;
}

void TImageProc::Update() {
  if (fBitmap && fIXBitmap) fIXBitmap->RemoveAlphaChannel(false, clWhite);
  if (fImageView) {
    fImageView->Update();
    fImageView->ImageChange();
  }
}

// ---- operation frame ------------------------------------------------------------------------

bool TImageProc::PrepareBitmap(TIXPixelFormatSet Allowed) {
  // Allowed is a set of pixel formats, and 0 accepts whichever the image has. On success the image
  // may have been converted in place, so read its format only afterwards.
  if (!fIXBitmap) return false;
  RewrapBitmap();
  return CheckPixelFormat(Allowed);
}

bool TImageProc::CheckPixelFormat(TIXPixelFormatSet Allowed) {
  const TIXPixelFormat pf = fIXBitmap->PixelFormat();
  if (Allowed == 0 || IXInSet(Allowed, pf)) return true;
  if (!fAutoConvertFormat) return false;
  // Succeeds only if the image really has the new format afterwards; the first allowed candidate
  // decides, and no other is tried when its conversion fails.
  auto convert = [&](TIXPixelFormat to) {
    fIXBitmap->SetPixelFormat(to);
    return fIXBitmap->PixelFormat() == to;
  };
  // Rows with fewer than seven formats end in ixnull, which is skipped. For example, an ix8g image
  // with ix24RGB and ixCMYK allowed passes over ix16g and ix32f and becomes ix24RGB.
  if (pf < IXPixelFormatCount)
    for (TIXPixelFormat to : kPreference[pf])
      if (to != ixnull && IXInSet(Allowed, to)) return convert(to);
  // Reached when no preferred format is allowed: the highest allowed format value wins. An ix8g
  // image where only ix1g is allowed gets its conversion here, as its row does not list ix1g.
  for (int f = IXPixelFormatCount - 1; f > ixnull; --f)
    if (IXInSet(Allowed, TIXPixelFormat(f))) return convert(TIXPixelFormat(f));
  return false;
}

// Reports the selection's box with exclusive right and bottom edges: a mask from X1 = 10 to X2 =
// 19 gives 10 and 20. Without a selection it returns false and the box is the whole image. The
// mask pointer belongs to the view, and may be set even when the result is false.
bool TImageProc::GetReSel(int& fSX1, int& fSY1, int& fSX2, int& fSY2, const TPoint*& PolySel, int& PolySelCount,
                          TIXMask*& mask) {
  RewrapBitmap();
  PolySel = nullptr;
  PolySelCount = 0;
  mask = nullptr;
  fSX1 = fSY1 = 0;
  fSX2 = fIXBitmap ? fIXBitmap->Width() : 0;
  fSY2 = fIXBitmap ? fIXBitmap->Height() : 0;
  TIXView* view = LayerView();
  if (!view) return false;
  mask = view->SelectionMask();
  if (!view->Selected()) return false;
  if (mask && !mask->IsEmpty()) {
    fSX1 = mask->X1();
    fSY1 = mask->Y1();
    fSX2 = mask->X2() + 1;
    fSY2 = mask->Y2() + 1;
  }
  PolySel = view->GetPolySelPoints();
  PolySelCount = view->GetPolySelCount();
  return true;
}

bool TImageProc::BeginImageProcessing(TIXPixelFormatSet Allowed, int& x1, int& y1, int& x2, int& y2,
                                      const std::string& OpName, TIXBitmap*& ProcBitmap, TIXMask*& mask) {
  // The undo image is taken before the format check, so it keeps the format the
  // image had, and stays saved when the check refuses.
  if (fAutoUndo) SaveUndoCaptioned(OpName, ixuImage);
  // The analysis frame copies only pixels and palette, so the alpha channel is added below for
  // operations that write back.
  if (!BeginImageAnalysis(Allowed, x1, y1, x2, y2, ProcBitmap, mask)) return false;
  if (ProcBitmap != fIXBitmap && fIXBitmap->HasAlphaChannel()) {
    TIXBitmap* a = fIXBitmap->AlphaChannel();
    a->CopyRectTo(ProcBitmap->AlphaChannel(), mask->X1(), mask->Y1(), 0, 0, ProcBitmap->Width(), ProcBitmap->Height());
    // Carries the flag along because EndImageProcessing reads it to decide whether alpha has to be
    // written back.
    ProcBitmap->AlphaChannel()->SetFull(a->Full());
  }
  return true;
}

// Opens a read-only frame; x1 to y2 are relative to ProcBitmap, with x2 and y2 exclusive. A mask
// from 10 to 19 gives a copy 10 pixels wide with x1 = 0 and x2 = 10. Close it with
// EndImageAnalysis, or the copy stays in fFrameCopies.
bool TImageProc::BeginImageAnalysis(TIXPixelFormatSet Allowed, int& x1, int& y1, int& x2, int& y2,
                                    TIXBitmap*& ProcBitmap, TIXMask*& mask) {
  ProcBitmap = nullptr;
  mask = nullptr;
  if (!PrepareBitmap(Allowed)) return false;
  const TPoint* poly = nullptr;
  int polyCount = 0;
  // Only the mask is used from this call; the coordinates are set again below, relative to the
  // bitmap handed out.
  GetReSel(x1, y1, x2, y2, poly, polyCount, mask);
  x1 = y1 = 0;
  if (!mask || mask->IsEmpty()) {
    ProcBitmap = fIXBitmap;
    x2 = fIXBitmap->Width();
    y2 = fIXBitmap->Height();
    return true;
  }
  // Only the selection's bounding box is copied and processed.
  const int w = mask->X2() - mask->X1() + 1, h = mask->Y2() - mask->Y1() + 1;
  auto copy = std::make_unique<TIXBitmap>(w, h, fIXBitmap->PixelFormat());
  fIXBitmap->CopyPaletteTo(copy.get());
  fIXBitmap->CopyRectTo(copy.get(), mask->X1(), mask->Y1(), 0, 0, w, h);
  ProcBitmap = copy.get();
  // The list owns the copy while the caller works with the plain pointer. Growing the list moves
  // only the owning pointers, so bitmaps of other open frames stay where they are.
  fFrameCopies.push_back(std::move(copy));
  x2 = w;
  y2 = h;
  return true;
}

void TImageProc::EndImageProcessing(TIXBitmap* ProcBitmap, TIXMask* mask) {
  // Without a mask the operation worked on fIXBitmap itself, and there is nothing to copy back.
  if (ProcBitmap && ProcBitmap != fIXBitmap && mask) {
    mask->CopyIXBitmap(fIXBitmap, ProcBitmap, false, true, false);
    if (ProcBitmap->HasAlphaChannel() && !ProcBitmap->AlphaChannel()->Full()) {
      mask->CopyIXBitmap(fIXBitmap->AlphaChannel(), ProcBitmap->AlphaChannel(), false, true, false);
      fIXBitmap->AlphaChannel()->SetFull(false);
    }
  }
  // Destroys the copy, so the caller must not use ProcBitmap after this.
  EndImageAnalysis(ProcBitmap);
  Update();
}

// Passing the image itself is fine: it is not in the list, so nothing is freed.
void TImageProc::EndImageAnalysis(TIXBitmap* ProcBitmap) {
  auto it = std::find_if(fFrameCopies.begin(), fFrameCopies.end(),
                         [ProcBitmap](const std::unique_ptr<TIXBitmap>& b) { return b.get() == ProcBitmap; });
  if (it != fFrameCopies.end()) fFrameCopies.erase(it);
}

void TImageProc::NotifyWorkFinished() {
  if (fOnProgress) fOnProgress(this, 100);
  if (fOnFinishWork) fOnFinishWork(this);
}

TProgressRec TImageProc::ProgressRec() {
  TProgressRec r;
  r.fOnProgress = fOnProgress;
  r.Sender = this;
  return r;
}

// Unlike BeginImageProcessing, this checks the format first: a refusal leaves no undo entry, and
// the saved image already has the converted format.
bool TImageProc::WholeImage(TIXPixelFormatSet Allowed, const std::string& Caption) {
  if (!PrepareBitmap(Allowed)) return false;
  if (fAutoUndo) SaveUndoCaptioned(Caption, ixuImage);
  return true;
}

void TImageProc::WholeImageDone() {
  Update();
  NotifyWorkFinished();
}

// ---- undo and redo --------------------------------------------------------------------------

std::unique_ptr<TImageProc::TUndoEntry> TImageProc::MakeEntry(TIXUndoSource Source) {
  auto e = std::make_unique<TUndoEntry>();
  e->Source = Source;
  TIXView* view = LayerView();
  switch (Source) {
    case ixuImage: {
      // Images under 2 pixels in either direction get no entry; callers must expect null.
      if (fIXBitmap->Width() < 2 || fIXBitmap->Height() < 2) return nullptr;
      e->Image = std::make_unique<TIXBitmap>();
      // With the default location the copy lives in a temporary file, so that an
      // undo image of a large picture does not take memory a second time.
      e->Image->SetMinFileSize(0);
      e->Image->SetLocation(fUndoLocation);
      e->Image->Assign(fIXBitmap);
      // Remembered so that Restore writes to the layer the image came from, even if another one is
      // current by then.
      e->Layer = view ? view->LayersCurrent() : -1;
      return e;
    }
    case ixuSelection:
      if (!view) return nullptr;
      e->Stream = std::make_unique<TMemoryStream>();
      view->SaveSelectionToStream(e->Stream.get());
      return e;
    case ixuLayer:
    case ixuFullLayer:
      if (!view) return nullptr;
      e->Stream = std::make_unique<TMemoryStream>();
      // Every layer writes its record one after another, the form RestoreLayers walks through;
      // only the current layer of an ixuFullLayer entry is saved with the flag set.
      for (int i = 0; i < view->GetLayersCount(); ++i)
        if (TIXLayer* l = view->GetLayer(i))
          l->SaveInfo(e->Stream.get(), Source == ixuFullLayer && i == view->LayersCurrent());
      return e;
    case ixuObjectsAndLayers:
      if (!view) return nullptr;
      e->Stream = std::make_unique<TMemoryStream>();
      view->LayersSaveToStream(e->Stream.get());
      return e;
    default: return nullptr;  // vector objects: no vector views here
  }
}

// The entry is built before room is made, so a failed snapshot costs no older entry. With a limit
// of 3 and three entries, the oldest goes and the new one becomes the last. SaveEntry has already
// ruled out a limit of 0 or less.
bool TImageProc::Push(TStack& Stack, TIXUndoSource Source) {
  std::unique_ptr<TUndoEntry> e = MakeEntry(Source);
  if (!e) return false;
  while (!Stack.empty() && int(Stack.size()) >= fUndoLimit) Stack.erase(Stack.begin());
  Stack.push_back(std::move(e));
  return true;
}

bool TImageProc::SaveEntry(TStack& Stack, TIXUndoSource Source, bool Event) {
  if (fUndoLimit <= 0) return false;
  if (Source == ixuImage && !PrepareBitmap(0)) return false;
  const bool pushed = Push(Stack, Source);
  // The event fires whether or not an entry was pushed; the result tells the two cases apart.
  if (Event && fOnSaveUndo) fOnSaveUndo(this, Source);
  return pushed;
}

void TImageProc::SaveUndo(TIXUndoSource Source) { SaveEntry(fUndo, Source, true); }

void TImageProc::SaveRedo(TIXUndoSource Source) { SaveEntry(fRedo, Source, false); }

void TImageProc::SaveUndoCaptioned(const std::string& Caption, TIXUndoSource Source) {
  if (!PrepareBitmap(0) || fIXBitmap->Width() < 2 || fIXBitmap->Height() < 2) return;
  // The caption is set only after a successful push, since otherwise the last entry would be an
  // older one or missing.
  if (SaveEntry(fUndo, Source, true)) fUndo.back()->Caption = Caption;
}

void TImageProc::SaveRedoCaptioned(const std::string& Caption, TIXUndoSource Source) {
  if (!PrepareBitmap(0) || fIXBitmap->Width() < 2 || fIXBitmap->Height() < 2) return;
  if (SaveEntry(fRedo, Source, false)) fRedo.back()->Caption = Caption;
}

// Position counts back from the newest entry: with five entries, 0 is index 4 and 1 is index 3.
// The entry stays on the stack after restoring; ClearUndo removes it.
void TImageProc::UndoAt(int Position, bool AutoRedo) {
  if (!PrepareBitmap(0) || Position < 0 || Position >= int(fUndo.size())) return;
  TUndoEntry& e = *fUndo[fUndo.size() - std::size_t(Position) - 1];
  // The present state must be saved before Restore overwrites it, and with the same source so that
  // a redo covers the same data.
  if (AutoRedo) SaveRedo(e.Source);
  Restore(e);
}

void TImageProc::RedoAt(int Position) {
  if (!PrepareBitmap(0) || Position < 0 || Position >= int(fRedo.size())) return;
  Restore(*fRedo[fRedo.size() - std::size_t(Position) - 1]);
}

void TImageProc::Restore(TUndoEntry& e) {
  TIXView* view = LayerView();
  switch (e.Source) {
    case ixuImage:
      if (view && e.Layer >= 0 && view->GetLayersCount() > 0) {
        // The saved index is limited to the layers that exist now: an entry from layer 4 goes to
        // index 2 when three layers are left.
        TIXLayer* l = view->GetLayer(std::min(e.Layer, view->GetLayersCount() - 1));
        if (l && l->Bitmap) l->Bitmap->Assign(e.Image.get());
      } else {
        fIXBitmap->Assign(e.Image.get());
      }
      Update();
      break;
    case ixuSelection:
      if (view && e.Stream) {
        // Saving left the position at the end, and an entry can be restored more than once, so
        // each read starts from the beginning.
        e.Stream->SetPosition(0);
        view->LoadSelectionFromStream(e.Stream.get(), ixrsMoveToAdapt);
      }
      break;
    case ixuLayer:
    case ixuFullLayer:
      if (view && e.Stream) {
        RestoreLayers(*e.Stream);
        view->Update();
      }
      break;
    case ixuObjectsAndLayers:
      if (view && e.Stream) {
        e.Stream->SetPosition(0);
        view->LayersLoadFromStream(e.Stream.get());
      }
      break;
    default: break;
  }
}

// Each record starts with its length and the layer's identifier; a record goes
// to the first layer with that identifier and is skipped when none has it.
void TImageProc::RestoreLayers(TMemoryStream& Stream) {
  TIXView* view = LayerView();
  const std::int64_t size = Stream.Size();
  std::int64_t at = 0;
  // The header takes 20 bytes, 4 for the length and 16 for the identifier; fewer remaining bytes
  // end the walk.
  while (at + 20 <= size) {
    Stream.SetPosition(at);
    std::uint32_t len = 0;
    std::array<std::uint8_t, 16> id{};
    Stream.ReadBuffer(&len, 4);
    Stream.ReadBuffer(id.data(), 16);
    if (len < 20) break;  // a record cannot be shorter than its header
    for (int i = 0; i < view->GetLayersCount(); ++i) {
      TIXLayer* l = view->GetLayer(i);
      if (l && l->GUID == id) {
        // Back to the record's start, because LoadInfo is given the whole record including the
        // header just read.
        Stream.SetPosition(at);
        l->LoadInfo(&Stream);
        break;
      }
    }
    // The length counts from the record's start, so records of 100 and 60 bytes begin at 0 and
    // 100. The step does not depend on how far LoadInfo read.
    at += len;
  }
}

// Brings back a rectangle from the newest undo entry, if that is an image, and keeps the entry.
// Both corners are inclusive and may come in any order: x from 19 to 10 becomes 10 to 19, a width
// of 10.
void TImageProc::UndoRect(int x1, int y1, int x2, int y2) {
  if (!PrepareBitmap(0) || fUndo.empty() || fUndo.back()->Source != ixuImage) return;
  TIXBitmap* stored = fUndo.back()->Image.get();
  IXOrderCoords(x1, y1, x2, y2);
  const int w = x2 - x1 + 1, h = y2 - y1 + 1;
  stored->CopyRectTo(fIXBitmap, x1, y1, x1, y1, w, h);
  if (TIXBitmap* sa = stored->AlphaChannelOpt()) sa->CopyRectTo(fIXBitmap->AlphaChannel(), x1, y1, x1, y1, w, h);
  Update();
}

// Drops only the newest entry, without restoring it; an empty stack is left as it is.
void TImageProc::ClearUndo() {
  if (!fUndo.empty()) fUndo.pop_back();
}

void TImageProc::ClearUndoAt(int Position) {
  // Counts from the newest like UndoAt: with five entries, Position 1 erases index 3.
  if (Position >= 0 && Position < int(fUndo.size())) fUndo.erase(fUndo.end() - Position - 1);
}

void TImageProc::ClearAllUndo() { fUndo.clear(); }

void TImageProc::ClearRedo() {
  if (!fRedo.empty()) fRedo.pop_back();
}

void TImageProc::ClearAllRedo() { fRedo.clear(); }

TIXUndoSource TImageProc::UndoPeekAt(int Position) const {
  return Position >= 0 && Position < int(fUndo.size()) ? fUndo[std::size_t(Position)]->Source : ixuUnknown;
}

TIXUndoSource TImageProc::RedoPeekAt(int Position) const {
  return Position >= 0 && Position < int(fRedo.size()) ? fRedo[std::size_t(Position)]->Source : ixuUnknown;
}

// Index 0 is the newest entry; an index out of range gives an empty string, the same as an entry
// without a caption.
std::string TImageProc::GetUndoCaptions(int index) const {
  return index >= 0 && index < int(fUndo.size()) ? fUndo[fUndo.size() - std::size_t(index) - 1]->Caption : std::string();
}

void TImageProc::SetUndoCaptions(int index, const std::string& Value) {
  if (index >= 0 && index < int(fUndo.size())) fUndo[fUndo.size() - std::size_t(index) - 1]->Caption = Value;
}

std::string TImageProc::GetRedoCaptions(int index) const {
  return index >= 0 && index < int(fRedo.size()) ? fRedo[fRedo.size() - std::size_t(index) - 1]->Caption : std::string();
}
