#pragma once
/// The format registry (file type numbers to names, extensions and abilities)
/// and content detection.
#include <cstdint>
#include <memory>
#include <string>

class TStream;
class TIXBitmap;
class TIOParamBlock;
struct TProgressRec;

// ---- file type numbers -----------------------------------------------------------

constexpr int ftUnknown = 0;
constexpr int ftTIFF = 1;
constexpr int ftGIF = 2;
constexpr int ftJPEG = 3;
constexpr int ftPCX = 4;
constexpr int ftBMP = 5;
constexpr int ftICO = 6;
constexpr int ftCUR = 7;
constexpr int ftPNG = 8;
constexpr int ftWMF = 9;
constexpr int ftEMF = 10;
constexpr int ftTGA = 11;
constexpr int ftPXM = 12;
constexpr int ftJP2 = 13;
constexpr int ftJ2K = 14;
constexpr int ftAVI = 15;
constexpr int ftWBMP = 16;
constexpr int ftPS = 17;
constexpr int ftPDF = 18;
constexpr int ftDCX = 19;
constexpr int ftRAW = 20;
constexpr int ftBMPRAW = 21;
constexpr int ftWMV = 22;
constexpr int ftMedia = 23;
constexpr int ftPSD = 24;
constexpr int ftIXV = 25;
constexpr int ftLYR = 26;
constexpr int ftALL = 27;
constexpr int ftDICOM = 28;
constexpr int ftHDP = 29;


/// Reads the image at the stream's position; with Preview only the parameters.
using TIXReadImageStream = void (*)(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& IOParams,
                                    TProgressRec& Progress, bool Preview);
/// Writes Bitmap at the stream's position.
using TIXWriteImageStream = void (*)(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& IOParams,
                                     TProgressRec& Progress);
/// True when the stream holds the format TryingFormat.
using TIXTryImageStream = bool (*)(TStream* Stream, std::int32_t TryingFormat);

/// Pages of the parameter dialog, as a set of bits (1 << ppX).
enum TPreviewParam : std::uint8_t { ppALL, ppAUTO, ppJPEG, ppTIFF, ppGIF, ppBMP, ppPCX, ppPNG, ppTGA, ppJ2000 };
using TPreviewParams = std::uint16_t;

/// One registry entry.
struct TIXFileFormatInfo {
  std::int32_t FileType = 0;
  std::string FullName;
  /// Upper-case extensions without dots, separated by ";"; may be empty.
  std::string Extensions;
  /// True for the formats the front door dispatches by number itself.
  bool InternalFormat = true;
  TPreviewParams DialogPage = 0;
  /// nullptr: the format cannot be read. For built-in formats a placeholder only marks it readable.
  TIXReadImageStream ReadFunction = nullptr;
  /// nullptr: the format cannot be written.
  TIXWriteImageStream WriteFunction = nullptr;
  /// Content test used by detection.
  TIXTryImageStream TryFunction = nullptr;
};

/// The placeholders of the built-in entries: read and write nothing, recognise nothing.
void BuiltInFormatRead(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& IOParams, TProgressRec& Progress,
                       bool Preview);
void BuiltInFormatWrite(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& IOParams, TProgressRec& Progress);
bool BuiltInFormatTry(TStream* Stream, std::int32_t TryingFormat);

/// Appends Info to the registry, which owns it from then on.
void IXRegisterFileFormat(std::unique_ptr<TIXFileFormatInfo> Info);
/// Removes and frees the first entry of that type (nothing when there is none).
void UnregisterFileFormat(std::int32_t FileType);
/// Creates the registry with the built-in entries (HD Photo only when its codec can work).
void RegisterBuiltInFileFormats();
/// Frees every entry and the registry.
void FreeFileFormats();
/// Number of entries now registered.
int FileFormatsCount();
/// Entry Index in registry order (nullptr when out of range).
TIXFileFormatInfo* FileFormatAt(int Index);

/// First entry of that type, or nullptr.
TIXFileFormatInfo* FindFormatByType(std::int32_t FileType);
/// The entry listing the extension (with or without its dot, any case), or nullptr.
TIXFileFormatInfo* FindFormatByExtension(const std::string& Ext);
/// File type of the extension's entry, 0 when none.
std::int32_t FileTypeOfExtension(const std::string& Ext);
std::int32_t CountFormatExtensions(std::int32_t FileType);
/// The Index-th extension (from 0) of the type's entry, upper case; "" when none.
std::string GetFormatExtension(std::int32_t FileType, std::int32_t Index);
/// True when FileName's extension names a readable format (videos: AcceptVideo).
bool IsReadableFileExtension(const std::string& FileName, bool AcceptVideo);
/// Wildcard list "*.tif;*.tiff;..." of the readable and/or writable formats.
std::string BuildFormatFilter(bool ForRead, bool ForWrite, bool AddVideo);
/// The GIF entry is readable / writable only while the global LZW coders are set.
void UpdateGIFFormatFunctions();

/// Start and end of the input/output unit: the LZW coders into the global
/// settings and the registry. Lookups start the unit themselves when needed.
void IXIOUnitInitialize();
void IXIOUnitFinalize();

// ---- content detection ----

/// File type of the data at the stream's position, or 0; the position is kept.
std::int32_t DetectStreamFileType(TStream* Stream);
/// File type of a named file by its content, weighed with its extension (Verify), or 0.
std::int32_t DetectFileType(const std::string& FileName, bool Verify);
/// True for "RIFF" followed, eight bytes further on, by "AVI "; the position is kept.
bool IXAVIProbe(TStream* Stream);
