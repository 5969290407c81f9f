#pragma once
/// The codec entry points the front door calls, gathered in one table.
///
/// Each row is empty (nullptr) until the codec that provides it is built; the
/// table is filled with the codecs (imaging/codecs/codec_table.cpp), one line per
/// entry point. A format becomes
/// detectable, loadable or writable the moment its row is filled: an empty
/// reader makes a load end with Aborting set, an empty writer a save, and an
/// empty content test is skipped by detection.
///
/// Common to every reader and writer: Progress carries the progress event, the
/// scaling values and the address of the caller's aborting flag; failure is
/// reported by setting that flag. A content test (…Probe) reads from the
/// stream's position and leaves the position where it found it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/container/ixsettings.h"
#include "imaging/io/iodocwriters.h"

class TStream;
class TIXBitmap;
class TIXMask;
class TIXLayer;
class TIOParamBlock;
class TIXIPTCInfoList;
struct TProgressRec;
struct TIOICOSize;

/// Pixels one byte of GIF data can stand for at the most: a 12-bit code covers
/// up to 4096 of them.
constexpr double kGIFPixelsPerByte = 4096.0 * 8 / 12;
/// Below this many pixels a frame or a screen is cheap whatever its file holds;
/// a larger one must be one the file's data could paint at that ratio (the
/// readers' general floor would let a few bytes claim millions of pixels).
constexpr std::int64_t kGIFSmallPixels = std::int64_t(1) << 16;

/// Where the frames of a GIF lie, found in one pass that decodes nothing: for
/// frame i the position of its first block (right behind the previous frame's
/// image data, so its graphic control extension is inside), and the comments of
/// the whole file.
struct TIXGIFFrameMap {
  std::vector<std::int64_t> FrameStarts;
  std::vector<std::string> Comments;
  std::int32_t Count() const { return std::int32_t(FrameStarts.size()); }
};

/// Layers a Photoshop reader appends; the caller frees them with the list.
using TIXLayerList = std::vector<std::shared_ptr<TIXLayer>>;
/// A mask a reader hands back (empty when the image has no transparency). Shared
/// ownership lets the front door free a mask whose class it does not see.
using TIXMaskOut = std::shared_ptr<TIXMask>;

/// Option flags of JpegRead.
constexpr std::int32_t ixjoParamsOnly = 1;  ///< fill the parameter block only, leave the bitmap

struct TIXCodecs {
  // ---- content tests ----
  bool (*TIFFProbe)(TStream* Stream) = nullptr;
  bool (*TIFFCameraRawProbe)(TStream* Stream) = nullptr;
  bool (*HDPProbe)(TStream* Stream) = nullptr;
  bool (*PNGProbe)(TStream* Stream) = nullptr;
  bool (*DICOMProbe)(TStream* Stream) = nullptr;
  bool (*ICOProbe)(TStream* Stream) = nullptr;
  bool (*CURProbe)(TStream* Stream) = nullptr;
  bool (*TGAProbe)(TStream* Stream) = nullptr;
  bool (*PXMProbe)(TStream* Stream) = nullptr;
  bool (*JP2Probe)(TStream* Stream) = nullptr;
  bool (*J2KProbe)(TStream* Stream) = nullptr;
  bool (*DCXProbe)(TStream* Stream) = nullptr;
  bool (*WMFProbe)(TStream* Stream) = nullptr;
  bool (*EMFProbe)(TStream* Stream) = nullptr;
  bool (*PSDProbe)(TStream* Stream) = nullptr;
  /// The layers file test.
  bool (*LYRProbe)(TStream* Stream) = nullptr;
  /// Position of a JPEG start marker at the position (or, Tolerant, within 150 bytes); -1 when none.
  std::int64_t (*JpegProbe)(TStream* Stream, bool Tolerant) = nullptr;
  bool (*RAWProbe)(TStream* Stream) = nullptr;

  // ---- readers ----
  /// Bitmap may be nullptr (pages counted, tags read); AlphaMask nullptr when not wanted;
  /// Header: the 8-byte TIFF header already read, or nullptr.
  void (*TIFFRead)(TIXBitmap* Bitmap, TStream* Stream, std::int32_t& PageCount, TIOParamBlock& Params,
                   TProgressRec& Progress, bool ParamsOnly, TIXMaskOut* AlphaMask, bool TranslateBase,
                   bool IgnoreAlpha, bool ExifThumbnail, bool ExifBlock, const std::uint8_t* Header) = nullptr;
  /// NoMask: no transparency mask is made; SkipData: parameters only, no pixels.
  void (*GIFRead)(TStream* Stream, TIXBitmap* Bitmap, std::int32_t& FrameCount, bool NoMask, TIXMaskOut& Mask,
                  bool SkipData, TProgressRec& Progress, TIOParamBlock& Params) = nullptr;
  /// Where each frame of a GIF lies (one pass, nothing decoded); false when it is no GIF.
  bool (*GIFMapFrames)(TStream* Stream, TIXGIFFrameMap& Map) = nullptr;
  /// GIFRead of one frame (with its mask) through the map, straight at the frame's blocks.
  void (*GIFReadMapped)(TStream* Stream, const TIXGIFFrameMap& Map, std::int32_t Index, TIXBitmap* Bitmap,
                        TIOParamBlock& Params, TProgressRec& Progress, TIXMaskOut& Mask) = nullptr;
  /// Options: ixjo flags; the load entries always pass 0, the parameters-only entries ixjoParamsOnly.
  void (*JpegRead)(TStream* Stream, TStream* TableStream, TIXBitmap* Bitmap, TIOParamBlock& Params,
                   TProgressRec& Progress, std::int32_t Options) = nullptr;
  void (*PCXRead)(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& Params, bool Preview, TProgressRec& Progress,
                  std::int64_t ByteCount) = nullptr;
  /// ByteCount 0: to the end of the stream.
  void (*BMPRead)(TStream* Stream, TIXBitmap* Bitmap, std::int64_t ByteCount, bool IgnoreAlpha, TIXMaskOut& Mask,
                  bool Preview, TProgressRec& Progress, TIOParamBlock& Params) = nullptr;
  void (*ICORead)(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& Params, bool Preview, TIXMaskOut& Mask,
                  TProgressRec& Progress) = nullptr;
  void (*CURRead)(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& Params, bool Preview, TIXMaskOut& Mask,
                  TProgressRec& Progress) = nullptr;
  void (*PNGRead)(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& Params, bool Preview,
                  TProgressRec& Progress) = nullptr;
  void (*TGARead)(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& Params, bool Preview, TIXMaskOut& Mask,
                  TProgressRec& Progress) = nullptr;
  void (*PXMRead)(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& Params, bool Preview,
                  TProgressRec& Progress) = nullptr;
  /// Tells JP2 files and raw code streams apart by their data.
  void (*J2000Read)(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& Params, bool Preview,
                    TProgressRec& Progress) = nullptr;
  void (*WBMPRead)(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& Params, bool Preview,
                   TProgressRec& Progress) = nullptr;
  void (*DCXReadPage)(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& Params, bool Preview,
                      TProgressRec& Progress) = nullptr;
  void (*RAWRead)(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& Params, bool Preview,
                  TProgressRec& Progress) = nullptr;
  void (*CRWExtractJpeg)(TIXBitmap* Bitmap, TStream* Stream) = nullptr;
  void (*BMPRAWRead)(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& Params, TProgressRec& Progress) = nullptr;
  /// Layers may be nullptr (merged image only).
  void (*PSDRead)(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& Params, TIXLayerList* Layers, bool LoadLayers,
                  TProgressRec& Progress) = nullptr;
  void (*DICOMRead)(TStream* Stream, TIOParamBlock& Params, TIXBitmap* Bitmap, bool Preview,
                    TProgressRec& Progress) = nullptr;
  /// Has no parameters-only mode: always decodes into Bitmap.
  void (*HDPRead)(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& Params, bool Preview,
                  TProgressRec& Progress) = nullptr;

  // ---- writers ----
  /// Returns the pages written or now in the file.
  std::int32_t (*TIFFWrite)(TStream* Stream, bool Insert, TIXBitmap* Bitmap, TProgressRec& Progress,
                            TIOParamBlock& Params) = nullptr;
  void (*GIFWrite)(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& Params, TProgressRec& Progress) = nullptr;
  void (*JpegWrite)(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& Params, TProgressRec& Progress) = nullptr;
  void (*PCXWrite)(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& Params, TProgressRec& Progress) = nullptr;
  void (*BMPWrite)(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& Params, bool HandleTransparency,
                   TProgressRec& Progress) = nullptr;
  /// One icon image per entry of Sizes / BitCounts (Count entries each).
  void (*ICOWrite)(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& Params, TProgressRec& Progress,
                   const TIOICOSize* Sizes, const std::int32_t* BitCounts, std::int32_t Count) = nullptr;
  /// AlphaMask may be nullptr.
  void (*PNGWrite)(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& Params, TIXMask* AlphaMask,
                   TProgressRec& Progress) = nullptr;
  void (*TGAWrite)(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& Params, TIXMask* AlphaMask,
                   TProgressRec& Progress) = nullptr;
  void (*PXMWrite)(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& Params, TProgressRec& Progress) = nullptr;
  /// CodeStream true: J2K, false: JP2.
  void (*J2000Write)(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& Params, bool CodeStream,
                     TProgressRec& Progress) = nullptr;
  void (*WBMPWrite)(TStream* Stream, TIXBitmap* Bitmap, TProgressRec& Progress) = nullptr;
  void (*PSWriteImage)(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& Params, TProgressRec& Progress) = nullptr;
  void (*PDFWriteImage)(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& Params,
                        TProgressRec& Progress) = nullptr;
  /// A PostScript document page by page: the header at open, each page as it is
  /// added (the header's count rewritten), the trailer at close, which frees the handle.
  TIXPSWriterHandle (*PSWriterOpen)(TStream* Stream, TIOParamBlock& Params) = nullptr;
  void (*PSWriterAddPage)(TIXPSWriter* Handle, TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& Params,
                          TProgressRec& Progress) = nullptr;
  void (*PSWriterClose)(TIXPSWriterHandle Handle, TStream* Stream) = nullptr;
  /// A PDF document page by page: nothing is written before close, which writes
  /// the whole document and frees the handle.
  TIXPDFWriterHandle (*PDFWriterOpen)(TIOParamBlock& Params) = nullptr;
  void (*PDFWriterAddPage)(TIXPDFWriter* Handle, TIXBitmap* Bitmap, TIOParamBlock& Params,
                           TProgressRec& Progress) = nullptr;
  void (*PDFWriterClose)(TIXPDFWriterHandle Handle, TStream* Stream, TIOParamBlock& Params) = nullptr;
  /// An empty stream gets a new file; a DCX stream gets the page inserted at DCX_ImageIndex.
  void (*DCXWrite)(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& Params, TProgressRec& Progress) = nullptr;
  void (*BMPRAWWrite)(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& Params, TProgressRec& Progress) = nullptr;
  void (*PSDWrite)(TStream* Stream, TIOParamBlock& Params, TProgressRec& Progress,
                   const std::vector<TIXLayer*>& Layers, TIXBitmap* Merged) = nullptr;
  void (*HDPWrite)(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& Params, TProgressRec& Progress) = nullptr;

  // ---- multi-page files ----
  /// Pages of the TIFF at the stream's position (restored).
  std::int32_t (*TIFFPageCount)(TStream* Stream) = nullptr;
  /// Rewrites the TIFF without page Index; returns the pages left.
  std::int32_t (*TIFFDeletePage)(TStream* Stream, std::int32_t Index) = nullptr;
  /// Frames of the GIF file copied while leaving out SkipIndex (-1: none); with
  /// Rewrite the copy replaces the file. 0 for a file that is no whole GIF.
  std::int32_t (*GIFScanFrames)(const std::string& FileName, std::int32_t SkipIndex, bool Rewrite) = nullptr;
  /// Inserts the bitmap as frame GIF_ImageIndex; the new frame count, 0 when nothing was inserted.
  std::int32_t (*GIFInsertFrameInFile)(const std::string& FileName, TIXBitmap* Bitmap, TIOParamBlock& Params,
                                       TProgressRec& Progress) = nullptr;
  /// GIF89a with a logical screen of at least Width x Height and the loop count.
  void (*GIFMakeAnimated)(const std::string& FileName, std::uint16_t LoopCount, std::int32_t Width,
                          std::int32_t Height) = nullptr;
  std::int32_t (*DCXPageCount)(TStream* Stream) = nullptr;
  /// Frames of a DICOM or HD Photo file (1 is assumed while a row is empty).
  std::int32_t (*DICOMFrameCountOfFile)(const std::string& FileName) = nullptr;
  std::int32_t (*HDPFrameCountOfFile)(const std::string& FileName) = nullptr;
  std::int32_t (*ICOImageCount)(TStream* Stream) = nullptr;

  // ---- other services ----
  /// A JPEG datastream copied from In to Out with its IPTC (APP13) or EXIF (APP1)
  /// block replaced by the one built from the list or the parameters; true when
  /// the copy ran to the end and the block was placed.
  bool (*JpegInjectIPTC)(TStream* In, TStream* Out, TIXIPTCInfoList* IPTC, TProgressRec& Progress) = nullptr;
  bool (*JpegInjectEXIF)(TStream* In, TStream* Out, TIOParamBlock& Params, TProgressRec& Progress) = nullptr;
  /// Copies the EXIF-related tags of Params into page PageIndex of the TIFF read
  /// from In (at its position) and writes the TIFF to Out; 0, with nothing
  /// written, when no tag could be copied.
  std::int32_t (*TIFFInjectEXIF)(TStream* In, TStream* Out, std::int32_t PageIndex, TIOParamBlock& Params) = nullptr;
  /// True when the HD Photo codec can work in this process (decides whether HD Photo registers).
  bool (*WICAvailable)() = nullptr;
  TGIFLZWDecompFunc GIFLZWDecompress = nullptr;
  TGIFLZWCompFunc GIFLZWCompress = nullptr;
  TTIFFLZWDecompFunc TIFFLZWDecompress = nullptr;
  TTIFFLZWCompFunc TIFFLZWCompress = nullptr;
};

/// The process's codec table. Defined by the library's start-up file, which hands
/// over the codecs' table.
const TIXCodecs& IXCodecs();

/// True when HD Photo can be read and written here.
bool IXWICAvailable();
