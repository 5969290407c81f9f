#pragma once
/// The view as the processing object sees it: an image holder that tells
/// registered handlers when its image changes or it goes away, and the layer view
/// with a selection and layers. Nothing here draws; the display is not part of
/// this system.
#include <array>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>

#include "imaging/container/ixvcl.h"

class TIXBitmap;
class TIXMask;

/// Called with the view and true when the view is being destroyed, false when
/// its current image changed.
using TIXBitmapChangeEvent = std::function<void(void* Sender, bool Destroying)>;

/// How a stored selection is fitted to the current image when it is loaded back.
enum TIXSelectionRestore : std::uint8_t { ixrsMoveToAdapt, ixrsAdapt, ixrsNone };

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
  virtual TColor Background() const { return fBackground; }
  virtual void SetBackground(TColor Value) { fBackground = Value; }
  /// Called after each operation that changed the image.
  virtual void Update() {}
  virtual void ImageChange() {}
  int DPIX() const { return fDPIX; }
  int DPIY() const { return fDPIY; }

  /// Registers a handler; the handle removes it again.
  void* RegisterBitmapChangeEvent(TIXBitmapChangeEvent Handler) {
    fBmpChange.push_back(std::move(Handler));
    return &fBmpChange.back();
  }
  /// Removes the handler of that handle; an unknown or null handle does nothing.
  void RemoveBitmapChangeEvent(void* Handle) {
    fBmpChange.remove_if([Handle](const TIXBitmapChangeEvent& h) { return &h == Handle; });
  }
  /// Calls every handler, in registration order, with Destroying false.
  void CallBitmapChangeEvents() {
    for (auto& h : fBmpChange) h(this, false);
  }

 protected:
  TColor fBackground = 0xF0F0F0;
  int fDPIX = 0, fDPIY = 0;

 private:
  std::list<TIXBitmapChangeEvent> fBmpChange;
};

/// One layer of a layer view: its image and the identifier its records carry.
class TIXLayer {
 public:
  virtual ~TIXLayer() = default;
  TIXBitmap* Bitmap = nullptr;
  std::array<std::uint8_t, 16> ID{};
  /// Writes the layer's record at the stream's position: its total length (4
  /// bytes), the identifier (16 bytes), then the layer's data (the pixels only
  /// with saveBitmap).
  virtual void SaveInfo(TStream* Stream, bool saveBitmap) = 0;
  /// Reads a record written by SaveInfo from the stream's position.
  virtual void LoadInfo(TStream* Stream) = 0;
};

/// A view of layers with a selection. Without a selection or layers of its own it
/// reports none.
class TImageView : public TIXView {
 public:
  /// Whether a selection is active.
  virtual bool Selected() { return false; }
  /// The selection mask (also when no selection is active), or nullptr.
  virtual TIXMask* SelectionMask() { return nullptr; }
  virtual const TPoint* GetPolySelPoints() { return nullptr; }
  virtual int GetPolySelCount() { return 0; }
  virtual void SaveSelectionToStream(TStream*) {}
  virtual void LoadSelectionFromStream(TStream*, TIXSelectionRestore) {}
  virtual int LayersCurrent() { return 0; }
  virtual int GetLayersCount() { return 0; }
  virtual TIXLayer* GetLayer(int) { return nullptr; }
  virtual void LayersSaveToStream(TStream*) {}
  virtual void LayersLoadFromStream(TStream*) {}
};
