#pragma once
/// TImageProc, the processing object: bound to one image (a TIXBitmap, a
/// platform bitmap or a view's current image), every operation changes that
/// image in place inside a common frame: the pixel formats the operation allows
/// (converting the image when AutoConvertFormat is on), the selection of an
/// attached view, progress and completion events, and undo and redo.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "imaging/container/ixdefs.h"
#include "imaging/io/imageio.h"
#include "imaging/processing/ixcolordepth.h"

class TIXBitmap;
class TIXMask;
class TIXView;
class TImageView;
class TMemoryStream;

/// What an undo or redo entry holds (the ordinals are stored nowhere but fixed).
enum TIXUndoSource : std::uint8_t {
  ixuUnknown, ixuImage, ixuSelection, ixuObject, ixuLayer, ixuFullLayer, ixuObjectsAndLayers
};

/// A set of pixel formats, bit n for the format of ordinal n; empty means any.
using TIXPixelFormatSet = std::uint16_t;
constexpr TIXPixelFormatSet IXPixelFormats(std::initializer_list<TIXPixelFormat> Formats) {
  TIXPixelFormatSet s = 0;
  for (TIXPixelFormat f : Formats) s = TIXPixelFormatSet(s | (1u << f));
  return s;
}
constexpr bool IXInSet(TIXPixelFormatSet Set, TIXPixelFormat Format) { return (Set >> Format) & 1u; }

using TIXSaveUndoEvent = std::function<void(void* Sender, TIXUndoSource Source)>;

class TImageProc {
 public:
  /// With an owner (a view that keeps the object) automatic undo is on.
  explicit TImageProc(const void* Owner = nullptr);
  /// Bound to the caller's bitmap, without owner and without automatic undo.
  static std::unique_ptr<TImageProc> CreateFromBitmap(TIXBitmap* Bitmap);
  static std::unique_ptr<TImageProc> CreateFromBitmap(TBitmap* Bitmap);
  virtual ~TImageProc();
  TImageProc(const TImageProc&) = delete;
  TImageProc& operator=(const TImageProc&) = delete;

  // ---- attachment ----
  TIXBitmap* AttachedIXBitmap() const { return fIXBitmap; }
  /// Binds the caller's bitmap (which stays the caller's); nullptr while a view is
  /// attached only removes the view's change handler.
  void SetAttachedIXBitmap(TIXBitmap* Value);
  TIXView* AttachedImageView() const { return fImageView; }
  /// Works on the view's current image and follows its changes; nullptr gives the
  /// object a new empty image of its own.
  void SetAttachedImageView(TIXView* View);
  TBitmap* AttachedBitmap() const { return fBitmap; }
  void SetAttachedBitmap(TBitmap* Bitmap);
  /// The attached view's background, else the object's own.
  TColor Background() const;
  void SetBackground(TColor Value);
  /// Called at the end of every operation: tells the view, or drops the alpha
  /// channel of an attached platform bitmap.
  void Update();

  // ---- settings and events ----
  bool AutoUndo() const { return fAutoUndo; }
  void SetAutoUndo(bool Value) { fAutoUndo = Value; }
  bool AutoConvertFormat() const { return fAutoConvertFormat; }
  void SetAutoConvertFormat(bool Value) { fAutoConvertFormat = Value; }
  /// Entries of each stack, 0 or more (0 saves nothing); stored only, trimmed at the next push.
  int UndoLimit() const { return fUndoLimit; }
  void SetUndoLimit(int Value) { fUndoLimit = Value; }
  TIXLocation UndoLocation() const { return fUndoLocation; }
  void SetUndoLocation(TIXLocation Value) { fUndoLocation = Value; }
  const TIXProgressEvent& OnProgress() const { return fOnProgress; }
  void SetOnProgress(TIXProgressEvent Value) { fOnProgress = std::move(Value); }
  const TNotifyEvent& OnFinishWork() const { return fOnFinishWork; }
  void SetOnFinishWork(TNotifyEvent Value) { fOnFinishWork = std::move(Value); }
  const TIXSaveUndoEvent& OnSaveUndo() const { return fOnSaveUndo; }
  void SetOnSaveUndo(TIXSaveUndoEvent Value) { fOnSaveUndo = std::move(Value); }
  static const char* ImageVersion() { return "4.3.1"; }

  // ---- operation frame ----
  /// False without an image; otherwise CheckPixelFormat.
  bool PrepareBitmap(TIXPixelFormatSet Allowed);
  /// True when the image's format is allowed, or was converted to one by the
  /// preference table (with AutoConvertFormat).
  bool CheckPixelFormat(TIXPixelFormatSet Allowed);
  /// Saves undo (with AutoUndo), checks the format and hands out the bitmap to
  /// process over x1 .. x2 - 1, y1 .. y2 - 1: the image, or a copy of the
  /// selection's bounding box. On true, EndImageProcessing must follow.
  bool BeginImageProcessing(TIXPixelFormatSet Allowed, int& x1, int& y1, int& x2, int& y2, const std::string& OpName,
                            TIXBitmap*& ProcBitmap, TIXMask*& mask);
  /// Writes a copy back through the mask (an 8-bit mask blends) and calls Update.
  void EndImageProcessing(TIXBitmap* ProcBitmap, TIXMask* mask);
  /// The read-only frame of the measuring operations.
  bool BeginImageAnalysis(TIXPixelFormatSet Allowed, int& x1, int& y1, int& x2, int& y2, TIXBitmap*& ProcBitmap,
                          TIXMask*& mask);
  void EndImageAnalysis(TIXBitmap* ProcBitmap);
  /// The selection of an attached layer view: bounding box (right and bottom
  /// exclusive), polygon points and mask. False when no selection is active.
  virtual bool GetReSel(int& fSX1, int& fSY1, int& fSX2, int& fSY2, const TPoint*& PolySel, int& PolySelCount,
                        TIXMask*& mask);
  /// OnProgress(100), then OnFinishWork.
  virtual void NotifyWorkFinished();

  // ---- undo and redo ----
  bool CanUndo() const { return !fUndo.empty(); }
  bool CanRedo() const { return !fRedo.empty(); }
  int UndoCount() const { return int(fUndo.size()); }
  int RedoCount() const { return int(fRedo.size()); }
  virtual void SaveUndo(TIXUndoSource Source = ixuImage);
  virtual void SaveUndoCaptioned(const std::string& Caption, TIXUndoSource Source = ixuImage);
  virtual void SaveRedo(TIXUndoSource Source = ixuImage);
  virtual void SaveRedoCaptioned(const std::string& Caption, TIXUndoSource Source = ixuImage);
  /// Restores the newest entry (kept on the stack); AutoRedo saves the current state first.
  void Undo(bool AutoRedo = false) { UndoAt(0, AutoRedo); }
  /// Position counts from the newest entry (0 = newest).
  virtual void UndoAt(int Position, bool AutoRedo = false);
  void Redo() { RedoAt(0); }
  virtual void RedoAt(int Position);
  /// Restores the inclusive rectangle (corners in any order) from the newest undo image.
  void UndoRect(int x1, int y1, int x2, int y2);
  virtual void ClearUndo();
  void ClearUndoAt(int Position);
  virtual void ClearAllUndo();
  virtual void ClearRedo();
  virtual void ClearAllRedo();
  /// The kind of an entry; Position counts from the OLDEST entry here.
  TIXUndoSource UndoPeekAt(int Position) const;
  TIXUndoSource RedoPeekAt(int Position) const;
  /// Index counted from the newest; outside the list: empty text, writes ignored.
  std::string GetUndoCaptions(int index) const;
  void SetUndoCaptions(int index, const std::string& Value);
  std::string GetRedoCaptions(int index) const;

  // ---- resampling ----
  /// Resizes the image (the selection is ignored); -1 keeps the proportion, 0 the
  /// side's size. Nothing when the size is the image's own.
  void Resample(int NewWidth, int NewHeight, TResampleFilter FilterType, bool bMaintainAspectRatio = false);
  /// Writes a resized copy into Target; the image is not changed, no undo.
  void ResampleTo(TIXBitmap* Target, int TargetWidth, int TargetHeight, TResampleFilter FilterType,
                  bool bMaintainAspectRatio = false);

  // ---- colour depth ----
  /// Gray levels in the three channels of the selection.
  void ConvertToGray();
  /// Below 3 colours black and white by the dither method; up to 1024 colours a
  /// quantised palette (the image stays ix24RGB); more changes nothing.
  void ConvertTo(int NumColors, TIXDitherMethod DitherMethod = ixThreshold);
  /// As ConvertTo; Palette (NumColors entries, 2 for black and white) receives the colours.
  void ConvertToPalette(int NumColors, TRGB* Palette, TIXDitherMethod DitherMethod = ixThreshold);
  void ConvertToBWOrdered();
  /// 0..255, -1 (gray of the average colour), -2 (maximum entropy).
  void ConvertToBWThreshold(int Threshold = -1);
  void ConvertToBW_FloydSteinberg();
  void ConvertToBWLocalThreshold(int WinSize = 15, TIXThreshMode Mode = ixtMean, int Offset = 0);
  /// ix1g to ix24RGB black and white; other formats are left alone.
  void ConvertTo24Bit();
  /// Fills Palette (MaxCol entries) with the quantised colours of the image.
  void CalcImagePalette(TRGB* Palette, int MaxCol);

 private:
  struct TUndoEntry;
  using TStack = std::vector<std::unique_ptr<TUndoEntry>>;

  void OwnNewImage();
  void DetachView();
  void OnViewBitmapChange(bool Destroying);
  void RewrapBitmap();
  TImageView* LayerView() const;
  std::unique_ptr<TUndoEntry> MakeEntry(TIXUndoSource Source);
  bool Push(TStack& Stack, TIXUndoSource Source);
  bool SaveEntry(TStack& Stack, TIXUndoSource Source, bool Event);
  void Restore(TUndoEntry& Entry);
  void RestoreLayers(TMemoryStream& Stream);
  TProgressRec ProgressRec();
  bool WholeImage(TIXPixelFormatSet Allowed, const std::string& Caption);
  void WholeImageDone();
  void ReduceTo(int NumColors, TRGB* Palette, TIXDitherMethod DitherMethod, const std::string& Caption);

  bool fAutoUndo = false;
  TIXView* fImageView = nullptr;
  void* fImageViewBitmapChangeHandle = nullptr;
  TColor fBackground = 0;
  TIXBitmap* fIXBitmap = nullptr;
  std::unique_ptr<TIXBitmap> fOwnedBitmap;  // fIXBitmap when this object created it
  bool fAutoConvertFormat = true;
  TStack fUndo, fRedo;  // oldest first
  TIXLocation fUndoLocation = ixFile;
  int fUndoLimit = 1;
  TBitmap* fBitmap = nullptr;
  TIXProgressEvent fOnProgress;
  TNotifyEvent fOnFinishWork;
  TIXSaveUndoEvent fOnSaveUndo;
  std::vector<std::unique_ptr<TIXBitmap>> fFrameCopies;  // selection copies handed out by the frame
};
