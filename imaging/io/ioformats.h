#pragma once
/// The format table: one row per file type, holding all the front door, the
/// registry and content detection know of that format. The rows live with the
/// codecs (imaging/codecs/codec_table.cpp); this floor only loops over them and
/// sees no codec.
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/io/ioregistry.h"

class TImageIO;
class TStream;
class TIXBitmap;
class TIOParamBlock;
struct TProgressRec;

/// Content tests at this place or later run after those of the formats added
/// from outside (camera RAW files are told by little more than their extension,
/// so every other claim on a file goes first).
constexpr std::int32_t ixpoAfterOutside = 1000;

struct TIXFormatRow {
  std::int32_t FileType = ftUnknown;

  // ---- registry (a row without a name gets no registry entry) ----
  const char* FullName = nullptr;
  /// Upper-case extensions without dots, separated by ";"; may be empty.
  const char* Extensions = "";
  bool Readable = false;
  bool Writable = false;
  TPreviewParams DialogPage = 0;
  /// The format registers only while this says yes (nullptr: always).
  bool (*Available)() = nullptr;

  // ---- content detection ----
  /// The content test; it restores the stream's position.
  bool (*Probe)(TStream* Stream) = nullptr;
  /// Place of the content test among the others, smaller first (the first one
  /// that claims the data wins).
  std::int32_t ProbeOrder = 0;
  /// Data another format's test claims that still belongs to this format when the
  /// name carries this format's extension (0: none).
  std::int32_t ClaimsContentOf = ftUnknown;
  /// When detection checks the content against the extension, the extension's
  /// format wins over this one (formats sharing one layout).
  bool ExtensionDecides = false;

  // ---- the front door's entries (nullptr: the format has none) ----
  void (*LoadFile)(TImageIO& IO, const std::string& FileName) = nullptr;
  void (*LoadStream)(TImageIO& IO, TStream* Stream) = nullptr;
  /// A stream load reaches this format only by its number, never by detection
  /// (the format has no content test of its own).
  bool LoadStreamByNumberOnly = false;
  /// A stream load by this format's number detects the content first.
  bool LoadStreamByContent = false;
  /// Fills the parameters only (sets the front door's Aborting on failure).
  void (*ReadParams)(TImageIO& IO, TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& Params,
                     TProgressRec& Progress) = nullptr;
  void (*SaveFile)(TImageIO& IO, const std::string& FileName) = nullptr;
  void (*SaveStream)(TImageIO& IO, TStream* Stream) = nullptr;
  /// Extensions ("*.x;" list) a save by name picks this format for, and the
  /// place of that test (smaller first; 0: a save by name never picks it). A
  /// row with a place but no SaveFile refuses the save.
  const char* SaveExtensions = "";
  std::int32_t SaveOrder = 0;

  // ---- the parameter block ----
  /// What FileTypeStr adds to the format's name for these parameters (nullptr: nothing).
  std::string (*Describe)(const TIOParamBlock& Params) = nullptr;
};

/// Every row, in registry order. Defined by the library's start-up file, which
/// hands over the codecs' table.
const std::vector<TIXFormatRow>& IXFormatRows();

/// The row of a file type, or nullptr.
const TIXFormatRow* IXFormatRowOf(std::int32_t FileType);
