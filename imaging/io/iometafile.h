#pragma once
/// Windows metafiles (WMF) and enhanced metafiles (EMF): content tests, and
/// TMetafile, which holds one drawing with its size and plays it onto an image.
/// WMF records are played here; an EMF drawing goes through libemf2svg into
/// SVG, which librsvg draws.
#include <cstdint>
#include <string>
#include <vector>

class TStream;
class TIXBitmap;

/// An enhanced metafile: first record type 1 with the signature " EMF" at offset
/// 40. The stream position is restored.
bool IXEMFProbe(TStream* Stream);
/// A Windows metafile: an optional 22-byte placeable header (key 0x9AC6CDD7),
/// then a standard header of type 1, header size 9 words and a zero 16-bit value
/// at offset 16. The stream position is restored.
bool IXWMFProbe(TStream* Stream);

class TMetafile {
 public:
  /// Raise EInvalidGraphic "Invalid metafile" for data that is neither kind (or whose
  /// records run past its end); EFOpenError when the file cannot be opened.
  void LoadFromFile(const std::string& FileName);
  /// Reads the rest of the stream from its position.
  void LoadFromStream(TStream* Stream);
  void LoadFromBytes(std::vector<std::uint8_t> Bytes);

  bool Enhanced() const { return fEnhanced; }
  bool Empty() const { return fData.empty(); }
  /// The size in pixels: the drawing's own size at 96 pixels per inch after
  /// loading (the placeable box of a WMF, the frame of an EMF), or what was set.
  int Width() const { return fWidth; }
  int Height() const { return fHeight; }
  void SetWidth(int Value) { fWidth = Value; }
  void SetHeight(int Value) { fHeight = Value; }
  /// Drawn transparently: only what the drawing paints changes (the WMF
  /// background mode of text and hatches is ignored then).
  bool Transparent() const { return fTransparent; }
  void SetTransparent(bool Value) { fTransparent = Value; }

  /// Plays the drawing at its size onto the ix24RGB image with its top-left
  /// corner at (X, Y); what falls outside the image is clipped.
  void Draw(TIXBitmap* Target, int X, int Y) const;

 private:
  void DrawWMF(TIXBitmap* Target, int X, int Y) const;
  void DrawEMF(TIXBitmap* Target, int X, int Y) const;

  std::vector<std::uint8_t> fData;
  bool fEnhanced = false;
  bool fTransparent = false;
  int fWidth = 0, fHeight = 0;
  // WMF: where the records start and the logical box the placeable header gives.
  std::size_t fRecords = 0;
  int fBoxLeft = 0, fBoxTop = 0, fBoxWidth = 0, fBoxHeight = 0;
  int fObjects = 0;
};
