#pragma once
/// TIOParamBlock: the parameter block of one image file. Readers fill it while
/// they load a page; writers take their options from it.
///
/// Every field is a property: X() reads, SetX(v) writes. Linked properties write
/// their partner fields too, so that a format's own name and the generic name
/// always agree (ImageIndex and the five per-format indices, ImageCount and the
/// four per-format counts, the orientations, the resolutions).
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/container/ixdefs.h"
#include "imaging/container/ixsettings.h"
#include "imaging/io/iometa.h"
#include "imaging/io/ioregistry.h"

class TImageIO;
class TIXBitmap;

// ---- enumerations of the format groups (ordinals are stored: never reorder) ---------

enum TIOTIFFCompression : std::uint8_t {
  ioTIFF_UNCOMPRESSED, ioTIFF_CCITT1D, ioTIFF_G3FAX1D, ioTIFF_G3FAX2D, ioTIFF_G4FAX, ioTIFF_LZW,
  ioTIFF_OLDJPEG, ioTIFF_JPEG, ioTIFF_PACKBITS, ioTIFF_ZIP, ioTIFF_DEFLATE, ioTIFF_UNKNOWN
};
enum TIOTIFFPhotometInterpret : std::uint8_t {
  ioTIFF_WHITEISZERO, ioTIFF_BLACKISZERO, ioTIFF_RGB, ioTIFF_RGBPALETTE, ioTIFF_TRANSPMASK,
  ioTIFF_CMYK, ioTIFF_YCBCR, ioTIFF_CIELAB
};
enum TIOByteOrder : std::uint8_t { ioBigEndian, ioLittleEndian };
enum TIXGIFAction : std::uint8_t { ioGIF_None, ioGIF_DontRemove, ioGIF_DrawBackground, ioGIF_RestorePrev };
enum TIOJPEGColorspace : std::uint8_t { ioJPEG_RGB, ioJPEG_GRAYLEV, ioJPEG_YCbCr, ioJPEG_CMYK, ioJPEG_YCbCrK };
enum TIOJPEGDctMethod : std::uint8_t { ioJPEG_ISLOW, ioJPEG_IFAST, ioJPEG_FLOAT };
enum TIOJPEGCromaSubsampling : std::uint8_t { ioJPEG_MEDIUM, ioJPEG_HIGH, ioJPEG_NONE };
enum TIOJPEGScale : std::uint8_t { ioJPEG_AUTOCALC, ioJPEG_FULLSIZE, ioJPEG_HALF, ioJPEG_QUARTER, ioJPEG_EIGHTH };
enum TIOJ2000ColorSpace : std::uint8_t { ioJ2000_GRAYLEV, ioJ2000_RGB, ioJ2000_YCbCr };
enum TIOJ2000ScalableBy : std::uint8_t { ioJ2000_Rate, ioJ2000_Resolution };
enum TIOPCXCompression : std::uint8_t { ioPCX_UNCOMPRESSED, ioPCX_RLE };
enum TIOBMPVersion : std::uint8_t { ioBMP_BM, ioBMP_BM3, ioBMP_BMOS2V1, ioBMP_BMOS2V2 };
enum TIOBMPCompression : std::uint8_t { ioBMP_UNCOMPRESSED, ioBMP_RLE };
enum TIOPNGFilter : std::uint8_t {
  ioPNG_FILTER_NONE, ioPNG_FILTER_SUB, ioPNG_FILTER_PAETH, ioPNG_FILTER_UP, ioPNG_FILTER_AVG, ioPNG_FILTER_ALL
};
enum TIXDICOMRange : std::uint8_t { ixdrAdjust, ixdrSetBlackWhite };
enum TIOPSCompression : std::uint8_t { ioPS_RLE, ioPS_G4FAX, ioPS_G3FAX2D, ioPS_JPEG };
enum TIOPDFCompression : std::uint8_t {
  ioPDF_UNCOMPRESSED, ioPDF_RLE, ioPDF_G4FAX, ioPDF_G3FAX2D, ioPDF_JPEG, ioPDF_LZW
};
enum TIOBMPRAWChannelOrder : std::uint8_t { coRGB, coBGR };
enum TIOBMPRAWPlanes : std::uint8_t { plInterleaved, plPlanar };
enum TIOBMPRAWDataFormat : std::uint8_t { dfBinary, dfTextDecimal, dfTextHex };

/// One icon size written: width and height in pixels.
struct TIOICOSize {
  std::int32_t Width = 0;
  std::int32_t Height = 0;
};
using TIOICOSizes = std::array<TIOICOSize, 16>;
using TIOICOBitCount = std::array<std::int32_t, 16>;

// ---- the fields ------------------------------------------------------------------
//
// One line per field, in declaration order: F(type, name, default) is a plain
// property; L(...) a linked property whose setter is written by hand. The default
// is the value SetDefaultParams stores (Assign copies all of them).
// Values SetDefaultParams takes from elsewhere (the global LZW coders, today's
// date, the bound bitmap's size and the global resolution) are set there.

#define TV_IOPARAMS_FIELDS(F, L)                                                  \
  F(std::int32_t, BitsPerSample, 8)                                              \
  F(std::string, FileName, "")                                                   \
  F(std::int32_t, SamplesPerPixel, 3)                                            \
  F(std::int32_t, Width, 0)                                                      \
  F(std::int32_t, Height, 0)                                                     \
  L(std::int32_t, DpiX, 0)                                                       \
  L(std::int32_t, DpiY, 0)                                                       \
  F(std::int32_t, FileType, ftUnknown)                                           \
  L(std::int32_t, ImageIndex, 0)                                                 \
  L(std::int32_t, ImageCount, 0)                                                 \
  L(bool, GetThumbnail, false)                                                   \
  F(bool, IsResource, false)                                                     \
  L(bool, EnableAdjustOrientation, false)                                        \
  F(std::int32_t, OriginalWidth, 0)                                              \
  F(std::int32_t, OriginalHeight, 0)                                             \
  /* TIFF */                                                                     \
  F(TIOTIFFCompression, TIFF_Compression, ioTIFF_UNCOMPRESSED)                   \
  L(std::int32_t, TIFF_ImageIndex, 0)                                            \
  F(std::int32_t, TIFF_SubIndex, -1)                                             \
  F(std::int32_t, TIFF_NewSubfileType, 0)                                        \
  F(TIOTIFFPhotometInterpret, TIFF_PhotometInterpret, ioTIFF_RGB)                \
  F(std::int32_t, TIFF_PlanarConf, 1)                                            \
  F(std::int32_t, TIFF_XPos, 0)                                                  \
  F(std::int32_t, TIFF_YPos, 0)                                                  \
  F(std::int32_t, TIFF_GetTile, -1)                                              \
  F(std::string, TIFF_DocumentName, "")                                          \
  F(std::string, TIFF_ImageDescription, "")                                      \
  F(std::string, TIFF_PageName, "")                                              \
  F(std::int32_t, TIFF_PageNumber, -1)                                           \
  F(std::int32_t, TIFF_PageCount, -1)                                            \
  L(std::int32_t, TIFF_Orientation, 1)                                           \
  F(TTIFFLZWDecompFunc, TIFF_LZWDecompFunc, nullptr)                             \
  F(TTIFFLZWCompFunc, TIFF_LZWCompFunc, nullptr)                                 \
  F(bool, TIFF_EnableAdjustOrientation, false)                                   \
  F(std::int32_t, TIFF_JPEGQuality, 80)                                          \
  F(TIOJPEGColorspace, TIFF_JPEGColorSpace, ioJPEG_YCbCr)                        \
  F(std::int32_t, TIFF_ZIPCompression, 1)                                        \
  F(std::int32_t, TIFF_StripCount, 0)                                            \
  L(std::int32_t, TIFF_ImageCount, 0)                                            \
  F(std::int32_t, TIFF_FillOrder, 1)                                             \
  F(TIOByteOrder, TIFF_ByteOrder, ioLittleEndian)                                \
  /* DCX */                                                                      \
  L(std::int32_t, DCX_ImageIndex, 0)                                             \
  /* GIF (GIF_Comments is an owned list, below) */                               \
  F(std::string, GIF_Version, "GIF89a")                                          \
  L(std::int32_t, GIF_ImageIndex, 0)                                             \
  F(std::int32_t, GIF_XPos, 0)                                                   \
  F(std::int32_t, GIF_YPos, 0)                                                   \
  F(std::int32_t, GIF_DelayTime, 0)                                              \
  F(bool, GIF_FlagTranspColor, false)                                            \
  F(TRGB, GIF_TranspColor, (TRGB{0, 0, 0}))                                      \
  F(bool, GIF_Interlaced, false)                                                 \
  F(std::int32_t, GIF_WinWidth, 0)                                               \
  F(std::int32_t, GIF_WinHeight, 0)                                              \
  F(TRGB, GIF_Background, (TRGB{0, 0, 0}))                                       \
  F(std::int32_t, GIF_Ratio, 0)                                                  \
  F(TIXGIFAction, GIF_Action, ioGIF_DrawBackground)                              \
  F(bool, GIF_RAWLoad, false)                                                    \
  F(TGIFLZWDecompFunc, GIF_LZWDecompFunc, nullptr)                               \
  F(TGIFLZWCompFunc, GIF_LZWCompFunc, nullptr)                                   \
  L(std::int32_t, GIF_ImageCount, 0)                                             \
  /* JPEG (JPEG_MarkerList is owned, below; the warnings are never reset) */     \
  F(TIOJPEGColorspace, JPEG_ColorSpace, ioJPEG_YCbCr)                            \
  F(std::int32_t, JPEG_Quality, 80)                                              \
  F(TIOJPEGDctMethod, JPEG_DCTMethod, ioJPEG_ISLOW)                              \
  F(TIOJPEGCromaSubsampling, JPEG_CromaSubsampling, ioJPEG_HIGH)                 \
  F(bool, JPEG_OptimalHuffman, false)                                            \
  F(std::int32_t, JPEG_Smooth, 0)                                                \
  F(bool, JPEG_Progressive, false)                                               \
  F(TIOJPEGScale, JPEG_Scale, ioJPEG_FULLSIZE)                                   \
  F(std::int32_t, JPEG_Scale_Used, 1)                                            \
  F(bool, JPEG_EnableAdjustOrientation, false)                                   \
  L(bool, JPEG_GetExifThumbnail, false)                                          \
  /* JPEG 2000 */                                                                \
  F(TIOJ2000ColorSpace, J2000_ColorSpace, ioJ2000_RGB)                           \
  F(double, J2000_Rate, 0.07)                                                    \
  F(TIOJ2000ScalableBy, J2000_ScalableBy, ioJ2000_Rate)                          \
  /* PCX, BMP */                                                                 \
  F(std::int32_t, PCX_Version, 5)                                                \
  F(TIOPCXCompression, PCX_Compression, ioPCX_RLE)                               \
  F(TIOBMPVersion, BMP_Version, ioBMP_BM3)                                       \
  F(TIOBMPCompression, BMP_Compression, ioBMP_UNCOMPRESSED)                      \
  F(bool, BMP_HandleTransparency, false)                                         \
  /* ICO, CUR (ICO_Sizes and ICO_BitCount are public members, below) */          \
  L(std::int32_t, ICO_ImageIndex, 0)                                             \
  F(TRGB, ICO_Background, (TRGB{255, 255, 255}))                                 \
  L(std::int32_t, CUR_ImageIndex, 0)                                             \
  F(std::int32_t, CUR_XHotSpot, 0)                                               \
  F(std::int32_t, CUR_YHotSpot, 0)                                               \
  F(TRGB, CUR_Background, (TRGB{255, 255, 255}))                                 \
  /* PNG (the text lists are owned, below) */                                    \
  F(bool, PNG_Interlaced, false)                                                 \
  F(TRGB, PNG_Background, (TRGB{0, 0, 0}))                                       \
  F(TIOPNGFilter, PNG_Filter, ioPNG_FILTER_NONE)                                 \
  F(std::int32_t, PNG_Compression, 5)                                            \
  /* DICOM (DICOM_Tags is owned, below) */                                       \
  F(double, DICOM_WindowCenterOffset, 0.0)                                       \
  F(TIXDICOMRange, DICOM_Range, ixdrAdjust)                                      \
  /* Targa */                                                                    \
  F(std::int32_t, TGA_XPos, 0)                                                   \
  F(std::int32_t, TGA_YPos, 0)                                                   \
  F(bool, TGA_Compressed, true)                                                  \
  F(std::string, TGA_Descriptor, "")                                             \
  F(std::string, TGA_Author, "")                                                 \
  F(double, TGA_Date, 0.0)                                                       \
  F(std::string, TGA_ImageName, "")                                              \
  F(TRGB, TGA_Background, (TRGB{0, 0, 0}))                                       \
  F(double, TGA_AspectRatio, 1.0)                                                \
  F(double, TGA_Gamma, 2.2)                                                      \
  F(bool, TGA_GrayLevel, false)                                                  \
  /* video frames (MEDIAFILE_FrameDelayTime is never reset, below) */            \
  L(std::int32_t, AVI_FrameCount, 0)                                             \
  F(double, AVI_FrameDelayTime, 0.0)                                             \
  L(std::int32_t, MEDIAFILE_FrameCount, 0)                                       \
  /* PostScript, PDF (sizes in points) */                                        \
  F(std::int32_t, PS_PaperWidth, 595)                                            \
  F(std::int32_t, PS_PaperHeight, 842)                                           \
  F(TIOPSCompression, PS_Compression, ioPS_G4FAX)                                \
  F(std::string, PS_Title, "No Title")                                           \
  F(std::int32_t, PDF_PaperWidth, 595)                                           \
  F(std::int32_t, PDF_PaperHeight, 842)                                          \
  F(TIOPDFCompression, PDF_Compression, ioPDF_G4FAX)                             \
  F(std::string, PDF_Title, "")                                                  \
  F(std::string, PDF_Author, "")                                                 \
  F(std::string, PDF_Subject, "")                                                \
  F(std::string, PDF_Keywords, "")                                               \
  F(std::string, PDF_Creator, "")                                                \
  F(std::string, PDF_Producer, "")                                               \
  /* camera RAW */                                                               \
  F(bool, RAW_HalfSize, false)                                                   \
  F(double, RAW_Gamma, 0.6)                                                      \
  F(double, RAW_Bright, 1.0)                                                     \
  F(double, RAW_RedScale, 1.0)                                                   \
  F(double, RAW_BlueScale, 1.0)                                                  \
  F(bool, RAW_QuickInterpolate, true)                                            \
  F(bool, RAW_UseAutoWB, false)                                                  \
  F(bool, RAW_UseCameraWB, false)                                                \
  F(bool, RAW_FourColorRGB, false)                                               \
  F(std::string, RAW_Camera, "")                                                 \
  F(bool, RAW_GetExifThumbnail, false)                                           \
  F(bool, RAW_AutoAdjustColors, false)                                           \
  F(std::string, RAW_ExtraParams, "")                                            \
  /* headerless raw pixels */                                                    \
  F(TIOBMPRAWChannelOrder, BMPRAW_ChannelOrder, coRGB)                           \
  F(TIOBMPRAWPlanes, BMPRAW_Planes, plInterleaved)                               \
  F(std::int32_t, BMPRAW_RowAlign, 8)                                            \
  F(std::int32_t, BMPRAW_HeaderSize, 0)                                          \
  F(TIOBMPRAWDataFormat, BMPRAW_DataFormat, dfBinary)                            \
  /* Photoshop, HD Photo */                                                      \
  F(bool, PSD_LoadLayers, false)                                                 \
  F(bool, PSD_ReplaceLayers, true)                                               \
  F(bool, PSD_HasPremultipliedAlpha, false)                                      \
  F(double, HDP_ImageQuality, 0.9)                                               \
  F(bool, HDP_Lossless, false)                                                   \
  /* XMP packet, raw text */                                                     \
  F(std::string, XMP_Info, "")

// The EXIF fields, with the value that means "the file has no such tag" (what
// ResetEXIF stores). EXIF_Tags, EXIF_MakerNote and EXIF_Bitmap are owned, below.
#define TV_IOPARAMS_EXIF_FIELDS(F, L)                                             \
  F(bool, EXIF_HasEXIFData, false)                                               \
  L(std::int32_t, EXIF_Orientation, 0)                                           \
  L(double, EXIF_XResolution, 0.0)                                               \
  L(double, EXIF_YResolution, 0.0)                                               \
  F(std::int32_t, EXIF_ResolutionUnit, 0)

#define TV_IOPARAM_MEMBER(type, name, def) type name = def;
struct TIOParamValues {
  TV_IOPARAMS_FIELDS(TV_IOPARAM_MEMBER, TV_IOPARAM_MEMBER)
};
struct TIOParamEXIFValues {
  TV_IOPARAMS_EXIF_FIELDS(TV_IOPARAM_MEMBER, TV_IOPARAM_MEMBER)
};
#undef TV_IOPARAM_MEMBER

class TIOParamBlock {
 public:
  /// A block owned by IO (or free-standing with nullptr), with every default.
  explicit TIOParamBlock(TImageIO* IO = nullptr);
  virtual ~TIOParamBlock();
  TIOParamBlock(const TIOParamBlock&) = delete;
  TIOParamBlock& operator=(const TIOParamBlock&) = delete;

  /// The IO object that owns the block, or nullptr; never changes.
  TImageIO* ImageIO() const { return fImageIO; }

#define TV_IOPARAM_PLAIN(type, name, def)              \
  const type& name() const { return fV.name; }         \
  void Set##name(const type& Value) { fV.name = Value; }
#define TV_IOPARAM_LINKED(type, name, def) \
  const type& name() const { return fV.name; } \
  void Set##name(const type& Value);
  TV_IOPARAMS_FIELDS(TV_IOPARAM_PLAIN, TV_IOPARAM_LINKED)
#undef TV_IOPARAM_PLAIN
#undef TV_IOPARAM_LINKED
#define TV_IOPARAM_PLAIN(type, name, def)              \
  const type& name() const { return fE.name; }         \
  void Set##name(const type& Value) { fE.name = Value; }
#define TV_IOPARAM_LINKED(type, name, def) \
  const type& name() const { return fE.name; } \
  void Set##name(const type& Value);
  TV_IOPARAMS_EXIF_FIELDS(TV_IOPARAM_PLAIN, TV_IOPARAM_LINKED)
#undef TV_IOPARAM_PLAIN
#undef TV_IOPARAM_LINKED

  /// Writes DpiX and DpiY (through their setters); reading gives DpiX.
  void SetDpi(std::int32_t Value);
  /// Readers that know both forms: the whole-number resolution (as SetDpiX and
  /// SetDpiY store it) and the exact EXIF values beside it.
  void SetResolution(std::int32_t X, std::int32_t Y, double ExifX, double ExifY);
  std::int32_t Dpi() const { return DpiX(); }
  std::int32_t JPEG_OriginalWidth() const { return OriginalWidth(); }
  void SetJPEG_OriginalWidth(std::int32_t Value) { SetOriginalWidth(Value); }
  std::int32_t JPEG_OriginalHeight() const { return OriginalHeight(); }
  void SetJPEG_OriginalHeight(std::int32_t Value) { SetOriginalHeight(Value); }

  // Not reset by SetDefaultParams, not copied by Assign.
  std::int32_t JPEG_WarningTot() const { return fJPEG_WarningTot; }
  void SetJPEG_WarningTot(std::int32_t Value) { fJPEG_WarningTot = Value; }
  std::int32_t JPEG_WarningCode() const { return fJPEG_WarningCode; }
  void SetJPEG_WarningCode(std::int32_t Value) { fJPEG_WarningCode = Value; }
  double MEDIAFILE_FrameDelayTime() const { return fMEDIAFILE_FrameDelayTime; }
  void SetMEDIAFILE_FrameDelayTime(double Value) { fMEDIAFILE_FrameDelayTime = Value; }

  // ---- owned objects (read-only properties; fill or empty them in place) ----
  TIXMarkerList* JPEG_MarkerList() { return &fJPEG_MarkerList; }
  TIXIPTCInfoList* IPTC_Info() { return &fIPTC_Info; }
  std::vector<std::string>& PXM_Comments() { return fPXM_Comments; }
  std::vector<std::string>& GIF_Comments() { return fGIF_Comments; }
  std::vector<std::string>& PNG_TextKeys() { return fPNG_TextKeys; }
  std::vector<std::string>& PNG_TextValues() { return fPNG_TextValues; }
  TIXDICOMTags* DICOM_Tags() { return &fDICOM_Tags; }
  TIXTagsHandler* EXIF_MakerNote() { return &fEXIF_MakerNote; }
  std::vector<std::int32_t>& EXIF_Tags() { return fEXIF_Tags; }
  /// The EXIF thumbnail, nullptr when there is none.
  TIXBitmap* EXIF_Bitmap() const { return fEXIF_Bitmap.get(); }
  /// Replaces (or with nullptr frees) the EXIF thumbnail.
  void SetEXIF_Bitmap(std::unique_ptr<TIXBitmap> Value);
  /// Created on first read (test the *Opt form to learn whether one exists).
  TIXImagingAnnot* ImagingAnnot();
  TIXImagingAnnot* ImagingAnnotOpt() const { return fImagingAnnot.get(); }
  TIXICC* InputICCProfile();
  TIXICC* OutputICCProfile();
  TIXICC* DefaultICCProfile();
  TIXICC* InputICCProfileOpt() const { return fInputICC.get(); }
  TIXICC* OutputICCProfileOpt() const { return fOutputICC.get(); }
  TIXICC* DefaultICCProfileOpt() const { return fDefaultICC.get(); }

  /// The palette read from the file (nullptr when none) and its entry count.
  const TRGB* ColorMap() const { return fColorMap.get(); }
  TRGB* ColorMap() { return fColorMap.get(); }
  std::int32_t ColorMapCount() const { return fColorMapCount; }
  /// Frees the old palette and gives a new one of Count black entries (none for Count <= 0).
  TRGB* NewColorMap(std::int32_t Count);
  void FreeColorMap();

  /// Readers keep the file's own pixel format where TIXBitmap has one.
  bool IsNativePixelFormat = false;
  /// Icon sizes written, one image per entry up to the first of zero width.
  TIOICOSizes ICO_Sizes{};
  /// Bit count of each icon image written.
  TIOICOBitCount ICO_BitCount{};

  // ---- operations ----
  void SetDefaultParams();
  /// Copies every field of Source but ImageIO, the JPEG warnings and MEDIAFILE_FrameDelayTime.
  void Assign(const TIOParamBlock& Source);
  /// Copies only the writing options.
  void AssignCompressionInfo(const TIOParamBlock& Source);
  /// Clears what a file brings before a load; keeps every option.
  void ResetInfo();
  void ResetEXIF();

  /// Format name, first extension and a compression or layout note ("" for an unknown type).
  std::string FileTypeStr() const;
  /// Frame delay in milliseconds (0 for formats without one).
  std::int32_t ImageDelayTime() const;

 private:
  friend class TImageIO;  // writes the resolution without the setters when it squares pixels
  void SetAllIndices(std::int32_t Value);
  void SetAllCounts(std::int32_t Value);
  void SyncViewDpi(bool Horizontal, std::int32_t Value);

  TImageIO* fImageIO;
  TIOParamValues fV;
  TIOParamEXIFValues fE;
  std::int32_t fJPEG_WarningTot = 0;
  std::int32_t fJPEG_WarningCode = 0;
  double fMEDIAFILE_FrameDelayTime = 0;

  TIXMarkerList fJPEG_MarkerList;
  TIXIPTCInfoList fIPTC_Info;
  std::vector<std::string> fPXM_Comments, fGIF_Comments, fPNG_TextKeys, fPNG_TextValues;
  TIXDICOMTags fDICOM_Tags;
  TIXTagsHandler fEXIF_MakerNote;
  std::vector<std::int32_t> fEXIF_Tags;
  std::unique_ptr<TIXBitmap> fEXIF_Bitmap;
  std::unique_ptr<TIXImagingAnnot> fImagingAnnot;
  std::unique_ptr<TRGB[]> fColorMap;
  std::int32_t fColorMapCount = 0;
  std::unique_ptr<TIXICC> fInputICC, fOutputICC, fDefaultICC;
};
