#pragma once
/// The format table: one row per file type, holding all the front door, the
/// registry and content detection know of that format. The rows live with the
/// codecs (imaging/codecs/codec_table.cpp); this floor only loops over them and
/// sees no codec.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/container/ixdefs.h"
#include "imaging/io/iocodecs.h"
#include "imaging/io/ioregistry.h"

class TImageIO;
class TImageView;
class TStream;
class TIXBitmap;
class TIOParamBlock;
struct TProgressRec;

/// What a row's reader gets from the front door's load frame.
struct TIXReadCall {
  TImageIO& IO;
  TStream* Stream;
  TIXBitmap* Bitmap;
  TIOParamBlock& Params;
  TProgressRec& Progress;
  /// A transparency mask the reader hands back; it becomes the alpha channel.
  TIXMaskOut& Mask;
  /// A load from a named file (not from a caller's stream).
  bool IsFile;
  /// The bound layer container, or nullptr.
  TImageView* Layers;
};

/// What a row's writer gets from the front door's save frame.
struct TIXWriteCall {
  TImageIO& IO;
  TStream* Stream;
  TIXBitmap* Bitmap;
  TIOParamBlock& Params;
  TProgressRec& Progress;
  bool IsFile;
  TImageView* Layers;
};

/// How the front door frames a row's reader.
struct TIXLoadOptions {
  /// The file entry sets Aborting before it checks the bitmap and opens the file.
  bool SetAbortingFirst = false;
  bool DefaultDPI = true;
  bool AdjustDPI = true;
  bool SyncViewFile = true;
  bool SyncViewStream = true;
};

/// How the front door frames a row's writer.
struct TIXSaveOptions {
  /// The file entry sets Aborting before it checks the bitmap.
  bool SetAbortingFirst = true;
  /// The file is created before the bitmap is checked (an empty file stays without a bitmap).
  bool CreateBeforeCheck = false;
  /// Pixel formats the writer takes as they are; others become ix24RGB first (empty: any).
  std::vector<TIXPixelFormat> Takes;
  /// Those of a stream save, where they differ (StreamTakesDiffer).
  std::vector<TIXPixelFormat> StreamTakes;
  bool StreamTakesDiffer = false;
  /// The IPTC, EXIF and XMP blocks go into the JPEG marker list first.
  bool JpegMarkers = false;
  /// The writer can work in this process (nullptr: whenever the row has one).
  bool (*CanWrite)() = nullptr;
  /// Saved only through the format's own entries, never by name or number.
  bool OwnEntriesOnly = false;
};

/// The 12-byte stream header in front of an image written with StreamHeaders:
/// reserved before the data, completed (magic, length) after it.
void IXReserveStreamHeader(TStream* Stream);
void IXCompleteStreamHeader(TStream* Stream, std::int64_t At, const char* Magic);
/// A copy of the bitmap's alpha channel as a mask; nullptr without one.
std::unique_ptr<TIXMask> IXAlphaAsMask(TIXBitmap* Bitmap);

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

  // ---- loading ----
  /// The reader the front door's common load frame calls, with Load's options;
  /// false when the format has no codec here.
  bool (*Read)(TIXReadCall& Call) = nullptr;
  TIXLoadOptions Load;
  /// The entries of a format with a load path of its own (stream headers,
  /// animations, layers), taken instead of Read.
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

  // ---- saving ----
  /// The writer the front door's common save frame calls, with Save's options.
  void (*Write)(TIXWriteCall& Call) = nullptr;
  TIXSaveOptions Save;
  /// The save by name of a format with a path of its own, taken instead of Write.
  void (*SaveFile)(TImageIO& IO, const std::string& FileName) = nullptr;
  /// Extensions ("*.x;" list) a save by name picks this format for, and the
  /// place of that test (smaller first; 0: a save by name never picks it). A
  /// row with a place but neither SaveFile nor Write refuses the save.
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
