#pragma once
/// TIFF: the reader (directory walk, tag accessors, one page into a TIXBitmap and
/// its description into a TIOParamBlock), the strip and tile decoding, the writer
/// (new file or page insertion, with the EXIF and GPS directories), page deletion,
/// EXIF injection and the content tests.
///
/// Readers and writers report failure through Progress.Aborting and raise nothing
/// for malformed data.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/container/ixdefs.h"
#include "imaging/container/ixsettings.h"
#include "imaging/container/ixvcl.h"

class TIXBitmap;
class TIXMask;
class TIOParamBlock;
struct TProgressRec;

/// One 12-byte directory entry. Value holds the value itself when Count times the
/// type size is at most 4 bytes, otherwise the offset of the values.
#pragma pack(push, 1)
struct TTIFFTag {
  std::uint16_t Tag = 0;
  std::uint16_t Type = 0;
  std::uint32_t Count = 0;
  std::uint32_t Value = 0;
};
#pragma pack(pop)
static_assert(sizeof(TTIFFTag) == 12);

/// Bytes per value of the TIFF types 1..9 as the reader counts them (0 otherwise).
int IXTIFFTypeSize(int Type);

/// The directory being read. Entries of a big-endian file are converted on load
/// (Count and Value as 32-bit words), so an inline SHORT of such a file sits in
/// the upper half of Value.
struct TTIFFIFD {
  bool LittleEndian = true;
  TStream* Stream = nullptr;
  std::vector<TTIFFTag> Entries;
  std::uint16_t EntryCount = 0;
  /// Each entry's tag and position (tag << 32 | position), ordered, which the
  /// directory reader makes: a directory may hold thousands of entries, and each
  /// lookup is then a binary search. A directory put together otherwise leaves
  /// it empty and is searched entry by entry; whoever replaces Entries replaces
  /// it too.
  std::vector<std::uint64_t> ByTag;
  /// Stream position all offsets of this directory count from.
  std::int64_t Base = 0;
};

struct TTIFFColor {
  std::uint16_t R = 0, G = 0, B = 0;
};

/// The page description handed from the directory reader to the strip decoding.
struct TTIFFVars {
  std::int32_t ImageWidth = 0, ImageHeight = 0, SamplesPerPixel = 1, BitsPerSample = 1, RowsPerStrip = 0;
  std::int32_t TileWidth = -1, TileLength = -1;
  std::uint16_t PhotometricInterpretation = 2, PlanarConfiguration = 1, Orientation = 1, Compression = 1;
  std::vector<std::uint32_t> StripOffsets, StripByteCounts, TileOffsets, TileByteCounts;
  std::vector<TRGB> ColorMap;
  std::vector<TTIFFColor> TransferFunction;
  std::int32_t ResolutionUnit = 2;
  double XResolution = 0, YResolution = 0;
  std::int32_t Predictor = 1;
  std::vector<std::uint8_t> JPEGTables;
  std::int32_t T4Options = 0, T6Options = 0, FillOrder = 1;
  double XPosition = 0, YPosition = 0;
  std::string DocumentName, ImageDescription, PageName, Software, Artist;
  std::int32_t PageNumber = 0, PageCount = 0, InkSet = 1, NumberOfInks = 4;
  std::int32_t DotRange[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  std::int32_t YCbCrSubSampling[2] = {2, 2};
  std::int32_t JPEGProc = 0, JPEGInterchangeFormat = 0, JPEGInterchangeFormatLength = 0, JPEGRestartInterval = 0;
  std::int32_t JPEGLosslessPredictors[7] = {}, JPEGPointTransforms[7] = {}, JPEGQTables[7] = {},
               JPEGDCTables[7] = {}, JPEGACTables[7] = {};
  TTIFFLZWDecompFunc LZWDecompFunc = nullptr;
  bool intel = true;
  TIOParamBlock* RefParams = nullptr;
  /// The page's alpha plane (an ix8g image of the page's size), or nullptr.
  TIXBitmap* AlphaChannel = nullptr;
  bool IgnoreAlpha = false;
  std::int32_t ExtraSamples = 0, ExtraSamplesCount = 0;
  std::int32_t ExtraSamplesVal[10] = {};
};

// ---- directory walk and tag accessors ---------------------------------------------

/// Walks the chain from FirstOffset (relative to IFD.Base), loads the entries of
/// IFD number Index and counts the IFDs passed into PageCount. The walk ends at a
/// next offset of 0, below 8, past the stream, or at any IFD already visited.
bool IXTIFFReadIFD(int Index, std::uint32_t FirstOffset, TTIFFIFD& IFD, std::int32_t& PageCount);
int IXTIFFTagIndex(int Tag, const TTIFFIFD& IFD);
std::uint32_t IXTIFFTagCount(const TTIFFIFD& IFD, int Tag);
/// The inline value: BYTE its first byte, SHORT its first 16 bits, else the whole word.
std::int64_t IXTIFFTagInteger(const TTIFFIFD& IFD, int Tag, std::int64_t Default);
double IXTIFFTagRational(const TTIFFIFD& IFD, int Tag, double Default);
double IXTIFFTagRationalAt(const TTIFFIFD& IFD, int Tag, int Index, double Default);
std::int64_t IXTIFFTagIntegerAt(const TTIFFIFD& IFD, int Tag, int Index, std::int64_t Default);
/// Count values of a SHORT or LONG tag; 0 (Values emptied) when absent or when the
/// count exceeds the stream's size.
std::int32_t IXTIFFTagIntegerArray(const TTIFFIFD& IFD, int Tag, std::vector<std::uint32_t>& Values);
/// Count bytes at the tag's offset (inline values for short data); empty when absent.
std::vector<std::uint8_t> IXTIFFTagRawData(const TTIFFIFD& IFD, int Tag);
void IXTIFFTagString(const TTIFFIFD& IFD, int Tag, bool CutAtNul, std::string& Text);
void IXTIFFTagInlineString(const TTIFFIFD& IFD, int Tag, bool CutAtNul, std::string& Text);
/// UTF-16LE text of the Windows XP tags, as UTF-8.
void IXTIFFTagWideString(const TTIFFIFD& IFD, int Tag, std::string& Text);

// ---- reading -----------------------------------------------------------------------------

/// Reads page Params->TIFF_ImageIndex of the TIFF at the stream position. Bitmap
/// may be nullptr (parameters or page count only); Params nullptr counts pages.
/// With AlphaChannel given and IgnoreAlpha off, the page's extra samples become
/// the bitmap's alpha channel.
void IXTIFFRead(TIXBitmap* Bitmap, TStream* Stream, std::int32_t& PageCount, TIOParamBlock* Params,
                TProgressRec& Progress, bool Preview, std::shared_ptr<TIXMask>* AlphaChannel, bool TranslateBase,
                bool IgnoreAlpha, bool IsExifThumb, bool IsEXIFData, const std::uint8_t* Header);
/// Number of pages of the TIFF at the stream position (0 when it is none).
std::int32_t IXTIFFPageCount(TStream* Stream);

/// The pixel data of a page described by Vars into Bitmap (already allocated).
void IXTIFFReadStrips(TTIFFIFD& IFD, TTIFFVars& Vars, TIXBitmap* Bitmap, TProgressRec& Progress);
void IXTIFFReadTiles(TTIFFIFD& IFD, TTIFFVars& Vars, TIXBitmap* Bitmap, TProgressRec& Progress);
void IXTIFFReadOldJpeg(TTIFFIFD& IFD, TTIFFVars& Vars, TIXBitmap* Bitmap, TProgressRec& Progress);

// ---- writing -------------------------------------------------------------------------------

/// Writes Bitmap as a new little-endian TIFF at the stream position (result 1), or
/// with Insert links it into the TIFF that starts at position 0 before page
/// Params.TIFF_ImageIndex (result: the page count now, 0 when refused). Bitmap
/// nullptr writes the metadata tags only.
std::int32_t IXTIFFWrite(TStream* Stream, bool Insert, TIXBitmap* Bitmap, TIOParamBlock& Params,
                         TProgressRec& Progress);

// ---- page deletion, EXIF injection, content tests -------------------------------------------

/// Removes the pages listed (0-based, ascending) and rewrites the stream in place
/// from its position; returns the pages kept, 0 (nothing changed) for a non-TIFF.
std::int32_t IXTIFFDeletePages(TStream* Stream, const std::int32_t* Indexes, std::int32_t Count);
std::int32_t IXTIFFDeletePage(TStream* Stream, std::int32_t Index);
/// Copies the EXIF tags of Params into page PageIndex: streams when given, else files.
std::int32_t IXTIFFInjectEXIF(TStream* InputStream, TStream* OutputStream, const std::string& InputFileName,
                              const std::string& OutputFileName, std::int32_t PageIndex, TIOParamBlock& Params);
bool IXTIFFProbe(TStream* Stream);
bool IXTIFFCameraRawProbe(TStream* Stream);
bool IXHDPProbe(TStream* Stream);
