#pragma once
/// Imaging annotations of TIFF pages (private tag 32932): lines, boxes, text
/// notes and pasted images, each a TIXImagingObject of the page's
/// TIXImagingAnnot list. The block is parsed on reading and rebuilt on writing;
/// a list nobody changed since it was read is written back byte for byte.
///
/// TImageVect is the small set of vector objects the marks map to, which
/// DrawToBitmap renders onto an image.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/container/ixvcl.h"

class TIXBitmap;
class TIOParamBlock;

#pragma pack(push, 1)
/// The Windows LOGFONTA record, as the marks store their font.
struct TIXLogFontA {
  std::int32_t lfHeight = 0, lfWidth = 0, lfEscapement = 0, lfOrientation = 0, lfWeight = 0;
  std::uint8_t lfItalic = 0, lfUnderline = 0, lfStrikeOut = 0, lfCharSet = 0;
  std::uint8_t lfOutPrecision = 0, lfClipPrecision = 0, lfQuality = 0, lfPitchAndFamily = 0;
  char lfFaceName[32] = {};
};
/// The 164-byte mark record, little-endian as stored.
struct OIAN_MARK_ATTRIBUTES {
  std::uint32_t uType = 0;
  std::int32_t lrBounds[4] = {0, 0, 0, 0};  ///< left, top, right, bottom
  std::uint8_t rgbColor1[4] = {0, 0, 0, 0};  ///< blue, green, red, reserved
  std::uint8_t rgbColor2[4] = {0, 0, 0, 0};
  std::int32_t bHighlighting = 0;
  std::int32_t bTransparent = 0;
  std::uint32_t uLineSize = 0;
  std::uint32_t uReserved1 = 0, uReserved2 = 0;
  TIXLogFontA lfFont;
  std::uint32_t bReserved3 = 0;
  std::uint32_t Time = 0;
  std::int32_t bVisible = 0;
  std::uint32_t dwReserved4 = 0;
  std::int32_t lReserved[10] = {};
};
#pragma pack(pop)
static_assert(sizeof(TIXLogFontA) == 60);
static_assert(sizeof(OIAN_MARK_ATTRIBUTES) == 164);

/// Text heights move between a mark's font and an editor font at this scale.
constexpr int kIXAnnotTextScale = 7500;
/// dwReserved4 of marks created here.
constexpr std::uint32_t kIXAnnotReserved4 = 1046591;

struct TIXAnnotPoint {
  std::int32_t x = 0, y = 0;
};

class TIXImagingObject {
 public:
  TIXImagingObject();
  ~TIXImagingObject();
  OIAN_MARK_ATTRIBUTES attrib;
  /// Relative to the top-left corner of lrBounds.
  std::vector<TIXAnnotPoint> points;
  std::int32_t pointsLen() const { return std::int32_t(points.size()); }
  /// Without its zero byte; hasText tells an empty text from none.
  std::string text;
  bool hasText = false;
  std::unique_ptr<TIXBitmap> image;
};

// ---- the vector objects the marks map to ----
enum TIXVectKind : std::uint8_t { ivkLine, ivkPolyLine, ivkBox, ivkBitmap, ivkText };

struct TIXVectObject {
  TIXVectKind Kind = ivkBox;
  TRect Rect{};
  std::vector<TPoint> Points;  ///< absolute, for lines and poly-lines
  TColor PenColor = clBlack;
  int PenWidth = 1;
  bool Pen = true;  ///< a pen is drawn
  int Transparency = 255;
  bool Highlight = false;
  bool Filled = false;
  TColor FillColor = clWhite;
  std::shared_ptr<TIXBitmap> Bitmap;
  std::string Text;
  TColor TextColor = clBlack;
  std::string FontName;
  int FontHeight = 0;
  TFontStyles FontStyles = 0;
};

class TImageVect {
 public:
  std::vector<TIXVectObject>& Objects() { return fObjects; }
  const std::vector<TIXVectObject>& Objects() const { return fObjects; }
  void Clear() { fObjects.clear(); }
  /// Draws every object onto Target (ix24RGB; other formats are converted first).
  void DrawTo(TIXBitmap* Target, bool AntiAlias) const;

 private:
  std::vector<TIXVectObject> fObjects;
};

class TIXImagingAnnot {
 public:
  explicit TIXImagingAnnot(TIOParamBlock* Parent = nullptr);
  ~TIXImagingAnnot();
  TIXImagingAnnot(const TIXImagingAnnot&) = delete;
  TIXImagingAnnot& operator=(const TIXImagingAnnot&) = delete;

  TIOParamBlock* Parent() const { return fParent; }
  void Clear();
  void Assign(const TIXImagingAnnot* Source);
  /// Annotations are not part of the parameter block's own stream form.
  void SaveToStream(TStream*) const {}
  void LoadFromStream(TStream*) {}

  int ObjectsCount() const { return int(fObjects.size()); }
  /// Callers that change an object set UserChanged, so that the block is rebuilt.
  TIXImagingObject* Objects(int idx) const { return fObjects.at(std::size_t(idx)).get(); }
  TIXImagingObject* GetObject(int idx) const { return Objects(idx); }
  /// Appends a new zeroed object (the list counts as changed).
  TIXImagingObject* AddObject();
  bool UserChanged() const { return fUserChanged; }
  void SetUserChanged(bool Value) { fUserChanged = Value; }

  /// Parses a block and appends its marks; a block cut short or whose sizes point
  /// past its end stops there (a partly read mark is dropped). UserChanged := false.
  void LoadFromStandardBuffer(const std::uint8_t* buffer, std::size_t buflen);
  /// The block for all objects, empty when the list is empty.
  std::vector<std::uint8_t> SaveToStandardBuffer() const;

  void CopyToTImageVect(TImageVect* Target) const;
  void CopyFromTImageVect(const TImageVect* Target);
  void DrawToBitmap(TIXBitmap* target, bool Antialias) const;

 private:
  TIOParamBlock* fParent;
  bool fUserChanged = false;
  std::vector<std::unique_ptr<TIXImagingObject>> fObjects;
  // The block as read, while the list still holds exactly what it gave.
  std::vector<std::uint8_t> fRead;
  std::size_t fReadCount = 0;
};

/// Font styles of a LOGFONTA record (none for nullptr).
TFontStyles IXFontStylesFromLOGFONT(const TIXLogFontA* LogFont);
/// A mark colour (blue, green, red, reserved) as a TColor, and back.
TColor IXAnnotColorToTColor(const std::uint8_t* c);
void IXTColorToAnnotColor(TColor Color, std::uint8_t* c);
