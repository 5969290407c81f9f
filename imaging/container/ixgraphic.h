#pragma once
/// The picture classes of the class-library layer: TGraphic, the base of every
/// picture kind a program can load, draw and save through streams, and the
/// TPicture registry that maps file extensions to those kinds.
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "imaging/container/ixvcl.h"

/// An assignment between two kinds that cannot take each other.
class EConvertError : public std::runtime_error { using std::runtime_error::runtime_error; };

class TGraphic {
 public:
  TGraphic() = default;
  virtual ~TGraphic() = default;
  TGraphic(const TGraphic&) = delete;
  TGraphic& operator=(const TGraphic&) = delete;

  /// Raise EConvertError "Cannot assign ..." unless a kind overrides them.
  virtual void Assign(const TGraphic* Source);
  virtual void Assign(TBitmap* Source);
  virtual void AssignTo(TGraphic* Dest) const;
  virtual void AssignTo(TBitmap* Dest) const;
  virtual void Draw(TCanvas* Canvas, const TRect& Rect) = 0;
  virtual bool GetEmpty() const = 0;
  virtual int GetHeight() const = 0;
  virtual bool GetTransparent() const { return false; }
  virtual int GetWidth() const = 0;
  virtual void SetHeight(int Value) = 0;
  virtual void SetWidth(int Value) = 0;
  /// Through SaveToStream on a new file.
  virtual void SaveToFile(const std::string& FileName);
  virtual void LoadFromStream(TStream* Stream) = 0;
  virtual void SaveToStream(TStream* Stream) = 0;
  /// The clipboard carries pictures as platform bitmaps.
  virtual void LoadFromClipboardFormat(TBitmap* Data) = 0;
  virtual void SaveToClipboardFormat(TBitmap* Data) = 0;
  virtual void SetSize(int AWidth, int AHeight) = 0;
  /// Through LoadFromStream on the opened file.
  void LoadFromFile(const std::string& FileName);

  bool Empty() const { return GetEmpty(); }
  int Width() const { return GetWidth(); }
  int Height() const { return GetHeight(); }
  std::function<void(TGraphic*)> OnChange;

 protected:
  void Changed() {
    if (OnChange) OnChange(this);
  }
  /// The kind's name in error texts.
  virtual const char* ClassName() const { return "TGraphic"; }
};

/// The registry of picture kinds by extension.
class TPicture {
 public:
  using TGraphicFactory = std::function<std::unique_ptr<TGraphic>()>;
  struct TFileFormat {
    std::string Extension;  ///< upper case, without the dot
    std::string Description;
    TGraphicFactory Create;
  };
  /// A later registration of the same extension replaces the earlier one.
  static void RegisterFileFormat(const std::string& Extension, const std::string& Description,
                                 TGraphicFactory Create);
  /// The kind registered for the extension (with or without its dot, any case), if any.
  static std::optional<TFileFormat> FindFileFormat(const std::string& Extension);
  static std::vector<TFileFormat> FileFormats();
};
