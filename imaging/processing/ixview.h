#pragma once
/// The layer container: an ordered list of image layers, one of them current,
/// whose current bitmap is the image that an attached TImageIO loads into and an
/// attached TImageProc works on. It has no window: nothing here draws on a
/// screen, scrolls or zooms; what remains is the list, the flattening of layers
/// and the layers file.
#include <array>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixvcl.h"

class TIXBitmap;
class TIXLayer;
class TIXMask;
class TImageIO;
class TImageProc;
class TImageView;

/// Called with the view and true when the view is being destroyed, false when
/// its current image changed.
using TIXBitmapChangeEvent = std::function<void(void* Sender, bool Destroying)>;

/// How a stored selection is fitted to the current image when it is loaded back.
enum TIXSelectionRestore : std::uint8_t { ixrsMoveToAdapt, ixrsAdapt, ixrsNone };

enum TIXMagnifyStyle : std::uint8_t { ixmRectangle, ixmEllipse };
enum TIXMagnifySource : std::uint8_t { ixmBackgroundLayer, ixmCanvas };

/// A magnifier layer's settings (kept and stored; nothing here draws them).
struct TIXLayerMagnification {
  bool Enabled = false;
  double Rate = 2.0;
  TIXMagnifyStyle Style = ixmRectangle;
  TIXMagnifySource Source = ixmCanvas;
};

/// Where a layer was last drawn on the display (kept only).
struct TIXDrawingInfo {
  std::int32_t XDst = 0, YDst = 0, WidthDst = 0, HeightDst = 0;
  std::int32_t XSrc = 0, YSrc = 0, WidthSrc = 0, HeightSrc = 0;
  std::array<TPoint, 4> RotatedDest{};
};

/// An image holder that tells registered handlers when its image changes or it
/// goes away.
class TIXView {
 public:
  TIXView() = default;
  /// Tells every registered handler that the view is going away.
  virtual ~TIXView() {
    auto handlers = std::move(fBmpChange);
    for (auto& h : handlers) h(this, true);
  }
  TIXView(const TIXView&) = delete;
  TIXView& operator=(const TIXView&) = delete;

  /// The current image, or nullptr.
  virtual TIXBitmap* GetIXBitmap() { return nullptr; }
  /// A platform bitmap, for a view that holds no TIXBitmap.
  virtual TBitmap* GetBitmap() { return nullptr; }
  virtual TIXBitmap* GetAlphaChannel() { return nullptr; }
  virtual bool GetHasAlphaChannel() { return false; }
  virtual void RemoveAlphaChannel(bool Merge) { (void)Merge; }
  virtual TColor Background() const { return fBackground; }
  virtual void SetBackground(TColor Value) { fBackground = Value; }
  /// Called after each operation that changed the image.
  virtual void Update() {}
  virtual void ImageChange() {}
  /// A resolution of 0 is not stored.
  virtual void SetDPIX(int Value) {
    if (Value != 0) fDPIX = Value;
  }
  virtual void SetDPIY(int Value) {
    if (Value != 0) fDPIY = Value;
  }
  virtual void SetDPI(int X, int Y) {
    SetDPIX(X);
    SetDPIY(Y);
  }
  /// The view as a layer container, or nullptr.
  virtual TImageView* AsLayerContainer() { return nullptr; }
  /// Whether the view answers the selection and layer questions below.
  virtual bool IsLayerView() { return AsLayerContainer() != nullptr; }

  // What the processing object asks a view for (a view without selection or
  // layers reports none); the layer container answers them all.
  virtual bool Selected() { return false; }
  virtual TIXMask* SelectionMask() { return nullptr; }
  virtual const TPoint* GetPolySelPoints() { return nullptr; }
  virtual int GetPolySelCount() { return 0; }
  virtual void SaveSelectionToStream(TStream*) {}
  virtual void LoadSelectionFromStream(TStream*, TIXSelectionRestore) {}
  virtual int LayersCurrent() { return 0; }
  virtual int GetLayersCount() { return 0; }
  virtual TIXLayer* GetLayer(int) { return nullptr; }
  virtual void LayersSaveToStream(TStream*, int CompressionFormat = -1) { (void)CompressionFormat; }
  virtual bool LayersLoadFromStream(TStream*) { return false; }
  int DpiX() const { return fDPIX; }
  int DpiY() const { return fDPIY; }

  /// Registers a handler; the handle removes it again.
  void* RegisterBitmapChangeEvent(TIXBitmapChangeEvent Handler) {
    fBmpChange.push_back(std::move(Handler));
    return &fBmpChange.back();
  }
  /// Removes the handler of that handle; an unknown or null handle does nothing.
  void RemoveBitmapChangeEvent(void* Handle) {
    if (Handle) fBmpChange.remove_if([Handle](const TIXBitmapChangeEvent& h) { return &h == Handle; });
  }
  /// Calls every handler, in registration order, with Destroying false.
  virtual void CallBitmapChangeEvents() {
    for (auto& h : fBmpChange) h(this, false);
  }

 protected:
  TColor fBackground = 0xF0F0F0;  // the desktop's button face
  int fDPIX = 0, fDPIY = 0;

 private:
  std::list<TIXBitmapChangeEvent> fBmpChange;
};

/// One layer: its image, where it lies, how it is blended onto the layers below.
class TIXLayer {
 public:
  /// A layer without container and without image, for holders that point Bitmap
  /// at an image of their own.
  TIXLayer();
  /// A layer owning a new image modelled on Template (same storage kind, size and
  /// pixel format, content as a new bitmap has it); without Template, an empty one.
  TIXLayer(TImageView* Owner, TIXBitmap* Template);
  /// A layer owning Bitmap itself.
  TIXLayer(TImageView* Owner, std::unique_ptr<TIXBitmap> Bitmap);
  virtual ~TIXLayer();
  TIXLayer(const TIXLayer&) = delete;
  TIXLayer& operator=(const TIXLayer&) = delete;

  /// The defaults of a new layer (ResampleFilter, UseResampleFilter and Name stay).
  void SetDefaults();
  /// Copies the properties and the image's content; the identity, the rotation and
  /// the user-data block stay this layer's.
  void Assign(const TIXLayer& Source);
  /// Writes the layer's record at the stream's position (its length first, then
  /// its identity, properties and, with saveBitmap, its image) and ends behind it.
  virtual void SaveInfo(TStream* Stream, bool saveBitmap);
  /// Reads a record written by SaveInfo from the stream's position.
  virtual void LoadInfo(TStream* Stream);

  /// The shown size: ResizedWidth, or the image's width when that is 0.
  int Width() const;
  int Height() const;
  double Rotate() const { return fRotate; }
  /// A whole multiple of 360 degrees is stored as 0.
  void SetRotate(double Value);
  bool FreeBitmapOnDestroy() const { return fOwnedBitmap != nullptr; }
  TImageView* Owner() const { return fOwner; }
  /// Makes the layer own Bitmap (nullptr: an empty image of its own).
  void TakeBitmap(std::unique_ptr<TIXBitmap> NewBitmap);

  /// Draws this layer with Upper (and the optional Mask layer) merged on top into
  /// Destination (ix24RGB with alpha); with Crop the result covers only the two
  /// layers' extent, else it starts at the plane's origin.
  void MergeWithLayer(TIXLayer* Upper, TIXLayer* Mask, bool Crop, TColor Background, TResampleFilter Filter,
                      TIXBitmap* Destination);

  std::int32_t ResizedWidth = 0, ResizedHeight = 0;
  TIXBitmap* Bitmap = nullptr;
  bool Visible = true;
  bool VisibleBox = true;
  /// Caps the layer's alpha (0..255).
  std::int32_t Transparency = 255;
  /// Multiplies the layer's alpha (0..1).
  double Opacity = 1.0;
  std::int32_t PosX = 0, PosY = 0;
  TRect ClientAreaBox{};
  /// Left out of the flattened extent.
  bool Cropped = false;
  bool Locked = false;
  bool Selectable = true;
  TIXLayerMagnification Magnify;
  TIXRenderOperation Operation = ixlNormal;
  /// The caller's data block; stored whole in the layers file.
  std::shared_ptr<std::vector<std::uint8_t>> UserData;
  std::int32_t UserDataLen = 0;
  TResampleFilter ResampleFilter = rfNone;
  bool UseResampleFilter = false;
  std::string Name;
  /// A mask for the layer directly below it, moved and removed with it.
  bool IsMask = false;
  TIXDrawingInfo DrawingInfo;
  bool DrawOuter = false;
  std::array<std::uint8_t, 16> GUID{};
  double RotateCenterX = 0.5, RotateCenterY = 0.5;

 private:
  friend class TImageView;
  TImageView* fOwner = nullptr;
  std::unique_ptr<TIXBitmap> fOwnedBitmap;
  std::unique_ptr<TIXBitmap> fCachedLayerMask;
  double fRotate = 0;
};

/// The layer container. Layer 0 is the bottom layer; the list is never empty.
class TImageView : public TIXView {
 public:
  TImageView();
  ~TImageView() override;
  TImageView* AsLayerContainer() override { return this; }

  /// The loading object bound to this container, made on first use.
  TImageIO* IO();
  /// The processing object bound to this container, made on first use.
  TImageProc* Proc();

  // ---- the current image ----
  TIXBitmap* GetIXBitmap() override { return fIXBitmap; }
  TIXBitmap* IXBitmap() { return fIXBitmap; }
  /// The platform bitmap of the current layer, nullptr when its image keeps none.
  TBitmap* GetBitmap() override;
  TIXBitmap* GetAlphaChannel() override;
  bool GetHasAlphaChannel() override;
  void RemoveAlphaChannel(bool Merge) override;
  void ImageChange() override;
  /// Keeps the layers in step and the selection and alpha channel at the image's size.
  void Update() override;
  /// Fills the image with the background colour and drops its alpha channel.
  void Clear();
  void LockUpdate() { ++fUpdateLocked; }
  void UnLockUpdateEx() {
    if (fUpdateLocked > 0) --fUpdateLocked;
  }
  void UnLockUpdate();
  /// True: new images keep their pixels in a platform bitmap; false: in memory
  /// or a temporary file by their size.
  bool LegacyBitmap() const { return fLegacyBitmap; }
  virtual void SetLegacyBitmap(bool Value);
  bool ImageSet() const { return fImageSet; }

  // ---- selection ----
  bool Selected() override { return fSel; }
  void SetSelected(bool Value) { fSel = Value; }
  /// The selection mask, at the image's size after each Update.
  TIXMask* SelectionMask() override { return fSelectionMask.get(); }

  // ---- the layer list ----
  int LayersCurrent() override { return fLayersCurrent; }
  /// Out of range or already current: nothing. With LayersSelectConstrains a
  /// layer that cannot be selected gives way to the nearest one below it.
  virtual void SetLayersCurrent(int idx);
  int GetLayersCount() override { return int(fLayers.size()); }
  int LayersCount() { return GetLayersCount(); }
  /// The layer at i, nullptr out of range.
  TIXLayer* GetLayer(int i) override;
  /// The layer at i; out of range raises "List index out of bounds (i)".
  TIXLayer* Layers(int i);
  TIXLayer* CurrentLayer() { return fLayers[std::size_t(fLayersCurrent)].get(); }
  int MaxLayerWidth() const { return fMaxLayerWidth; }
  int MaxLayerHeight() const { return fMaxLayerHeight; }
  bool LayersSync() const { return fLayersSync; }
  void SetLayersSync(bool Value) { fLayersSync = Value; }
  bool LayersSelectConstrains() const { return fLayersSelectConstrains; }
  void SetLayersSelectConstrains(bool Value) { fLayersSelectConstrains = Value; }
  bool EnableAlphaChannel() const { return fEnableAlphaChannel; }
  void SetEnableAlphaChannel(bool Value) { fEnableAlphaChannel = Value; }
  TResampleFilter ZoomFilter() const { return fZoomFilter; }
  void SetZoomFilter(TResampleFilter Value) { fZoomFilter = Value; }

  /// A new layer modelled on the current image, appended, made current and cleared.
  int LayersAdd();
  /// A new layer with a new image of that size and format at (PosX, PosY).
  int LayersAdd(int Width, int Height, TIXPixelFormat PixelFormat, int PosX, int PosY);
  /// A new layer loaded from the file, at (PosX, PosY).
  int LayersAdd(const std::string& FileName, int PosX, int PosY);
  /// A new layer holding a copy of Bitmap.
  int LayersAdd(TIXBitmap* Bitmap);
  /// A new layer owning Bitmap.
  int LayersAdd(std::unique_ptr<TIXBitmap> Bitmap);
  /// A new layer modelled on the current image at Position (below a mask's owner).
  void LayersInsert(int Position);
  /// Removes the layer and a mask that follows it; a single layer stays.
  void LayersRemove(int idx);
  /// Leaves only layer 0, reset and cleared.
  void LayersClear();
  /// NewIndex -9: to the bottom, -8: one down, -7: one up, -6: to the top. A mask
  /// moves with its layer.
  void LayersMove(int CurIndex, int NewIndex);
  /// Merges two layers into a new layer that takes the lower one's place.
  void LayersMerge(int Layer0, int Layer1, bool RemoveUpperLayer);
  void LayersMergeTo(int Layer0, int Layer1, TIXBitmap* Destination);
  /// Flattens every visible layer onto Destination, widened for layers that lie
  /// left of or above the origin.
  void LayersDrawTo(TIXBitmap* Destination);
  /// Flattens every layer into layer 0, the only one left.
  void LayersMergeAll();
  /// The current layer takes the image back; with LayersSync every layer takes
  /// the largest size.
  void SyncLayerBitmaps();

  // ---- the layers file ----
  /// CompressionFormat -1: zlib-compressed RAW images, -2: plain RAW images, else a
  /// file type whose writer encodes each image (1 is written as 8). A type without
  /// a writer raises before anything is written.
  void LayersSaveToStream(TStream* Stream, int CompressionFormat = -1) override;
  /// Creates the file (replacing one); a failed save leaves no file.
  void LayersSaveToFile(const std::string& FileName, int CompressionFormat = -1);
  /// False for data that is no layers file (nothing changed) or that is damaged
  /// (the layers read until then stay).
  bool LayersLoadFromStream(TStream* Stream) override;
  bool LayersLoadFromFile(const std::string& FileName);

  // ---- events, passed on to IO and Proc when they are made ----
  std::function<void(void* Sender)> OnImageChange;
  TIXProgressEvent OnProgress;
  std::function<void(void* Sender)> OnFinishWork;
  std::function<void(void* Sender, std::uint8_t Source)> OnSaveUndo;

 private:
  int AppendLayer(std::unique_ptr<TIXLayer> Layer);
  void Bind(int idx);
  bool LoadLayers(TStream* Stream, std::int32_t Version, std::int32_t Format, std::int32_t Count);
  void SaveLayers(TStream* Stream, int CompressionFormat);

  bool fLegacyBitmap = true;
  TIXBitmap* fIXBitmap = nullptr;
  std::unique_ptr<TImageIO> fImageIO;
  std::unique_ptr<TImageProc> fImageProc;
  std::vector<std::unique_ptr<TIXLayer>> fLayers;
  int fLayersCurrent = 0;
  int fMaxLayerWidth = 0, fMaxLayerHeight = 0;
  bool fLayersSync = false;
  bool fLayersSelectConstrains = true;
  bool fEnableAlphaChannel = true;
  std::unique_ptr<TIXMask> fSelectionMask;
  int fSelectionMaskDepth = 1;
  bool fSel = false;
  int fUpdateLocked = 0;
  bool fInsideUpdate = false;
  bool fDestroying = false;
  int fUpdate_MaskCache = -1;
  int fBitmapWidth = 0, fBitmapHeight = 0;
  TResampleFilter fZoomFilter = rfNone;
  int fMinBitmapSize = 2;
  bool fImageSet = false;
  bool fLoadingLayers = false;
};

/// Opacity within 0..1 (a value that is no number counts as 0).
double IXLayerOpacity(double Opacity);

/// True when the 25 bytes at the stream's position start a layers file with a
/// version above 0; the position is restored.
bool IXLYRProbe(TStream* Stream);
