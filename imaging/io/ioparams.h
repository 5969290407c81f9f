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

// The EXIF fields in declaration order, with the value that means "the file has
// no such tag" (what ResetEXIF stores). EXIF_Tags, EXIF_MakerNote and
// EXIF_Bitmap are owned, below. T(type, name, absent, tag) is a field whose
// setter keeps its tag number listed in EXIF_Tags exactly while it holds a value.
// Texts are 8-bit (UTF-8 here); the "wide" texts (user comment, XP tags) too.
// The fixed arrays are reached element by element (EXIF_WhitePoint(i) ...).
using TIOEXIFReal2 = std::array<double, 2>;
using TIOEXIFReal3 = std::array<double, 3>;
using TIOEXIFReal6 = std::array<double, 6>;
using TIOEXIFInt2 = std::array<std::int32_t, 2>;
#define TV_IOPARAMS_EXIF_FIELDS(F, L, T)                                          \
  F(bool, EXIF_HasEXIFData, false)                                               \
  L(std::int32_t, EXIF_Orientation, 0)                                           \
  F(std::string, EXIF_ImageDescription, "")                                      \
  F(std::string, EXIF_Make, "")                                                  \
  F(std::string, EXIF_Model, "")                                                 \
  L(double, EXIF_XResolution, 0.0)                                               \
  L(double, EXIF_YResolution, 0.0)                                               \
  F(std::int32_t, EXIF_ResolutionUnit, 0)                                        \
  F(std::string, EXIF_Software, "")                                              \
  F(std::string, EXIF_Artist, "")                                                \
  F(std::string, EXIF_DateTime, "")                                              \
  F(TIOEXIFReal2, EXIF_WhitePoint, (TIOEXIFReal2{-1, -1}))                       \
  F(TIOEXIFReal6, EXIF_PrimaryChromaticities, (TIOEXIFReal6{-1, -1, -1, -1, -1, -1})) \
  F(TIOEXIFReal3, EXIF_YCbCrCoefficients, (TIOEXIFReal3{-1, -1, -1}))            \
  F(std::int32_t, EXIF_YCbCrPositioning, -1)                                     \
  F(TIOEXIFReal6, EXIF_ReferenceBlackWhite, (TIOEXIFReal6{-1, -1, -1, -1, -1, -1})) \
  F(std::string, EXIF_Copyright, "")                                             \
  T(double, EXIF_ExposureTime, -1.0, 33434)                                      \
  T(double, EXIF_FNumber, -1.0, 33437)                                           \
  T(std::int32_t, EXIF_ExposureProgram, -1, 34850)                               \
  F(TIOEXIFInt2, EXIF_ISOSpeedRatings, (TIOEXIFInt2{0, 0}))                      \
  F(std::string, EXIF_ExifVersion, "")                                           \
  F(std::string, EXIF_DateTimeOriginal, "")                                      \
  F(std::string, EXIF_DateTimeDigitized, "")                                     \
  T(double, EXIF_CompressedBitsPerPixel, 0.0, 37122)                             \
  T(double, EXIF_ShutterSpeedValue, -1.0, 37377)                                 \
  T(double, EXIF_ApertureValue, -1.0, 37378)                                     \
  T(double, EXIF_BrightnessValue, -1000.0, 37379)                                \
  T(double, EXIF_ExposureBiasValue, -1000.0, 37380)                              \
  T(double, EXIF_MaxApertureValue, -1000.0, 37381)                               \
  T(double, EXIF_SubjectDistance, -1.0, 37382)                                   \
  T(std::int32_t, EXIF_MeteringMode, -1, 37383)                                  \
  T(std::int32_t, EXIF_LightSource, -1, 37384)                                   \
  T(std::int32_t, EXIF_Flash, -1, 37385)                                         \
  T(double, EXIF_FocalLength, -1.0, 37386)                                       \
  F(std::string, EXIF_SubsecTime, "")                                            \
  F(std::string, EXIF_SubsecTimeOriginal, "")                                    \
  F(std::string, EXIF_SubsecTimeDigitized, "")                                   \
  F(std::string, EXIF_FlashPixVersion, "")                                       \
  T(std::int32_t, EXIF_ColorSpace, -1, 40961)                                    \
  T(std::int32_t, EXIF_ExifImageWidth, 0, 40962)                                 \
  T(std::int32_t, EXIF_ExifImageHeight, 0, 40963)                                \
  F(std::string, EXIF_RelatedSoundFile, "")                                      \
  T(double, EXIF_FocalPlaneXResolution, -1.0, 41486)                             \
  T(double, EXIF_FocalPlaneYResolution, -1.0, 41487)                             \
  T(std::int32_t, EXIF_FocalPlaneResolutionUnit, -1, 41488)                      \
  T(double, EXIF_ExposureIndex, -1.0, 41493)                                     \
  T(std::int32_t, EXIF_SensingMethod, -1, 41495)                                 \
  T(std::int32_t, EXIF_FileSource, -1, 41728)                                    \
  T(std::int32_t, EXIF_SceneType, -1, 41729)                                     \
  F(std::string, EXIF_UserComment, "")                                           \
  F(std::string, EXIF_UserCommentCode, "")                                       \
  F(std::int32_t, EXIF_XPRating, -1)                                             \
  F(std::string, EXIF_XPTitle, "")                                               \
  F(std::string, EXIF_XPComment, "")                                             \
  F(std::string, EXIF_XPAuthor, "")                                              \
  F(std::string, EXIF_XPKeywords, "")                                            \
  F(std::string, EXIF_XPSubject, "")                                             \
  F(std::int32_t, EXIF_ExposureMode, -1)                                         \
  F(std::int32_t, EXIF_WhiteBalance, -1)                                         \
  F(double, EXIF_DigitalZoomRatio, -1.0)                                         \
  F(std::int32_t, EXIF_FocalLengthIn35mmFilm, -1)                                \
  F(std::int32_t, EXIF_SceneCaptureType, -1)                                     \
  F(std::int32_t, EXIF_GainControl, -1)                                          \
  F(std::int32_t, EXIF_Contrast, -1)                                             \
  F(std::int32_t, EXIF_Saturation, -1)                                           \
  F(std::int32_t, EXIF_Sharpness, -1)                                            \
  F(std::int32_t, EXIF_SubjectDistanceRange, -1)                                 \
  F(std::string, EXIF_ImageUniqueID, "")                                         \
  F(std::string, EXIF_GPSVersionID, "")                                          \
  F(std::string, EXIF_GPSLatitudeRef, "")                                        \
  F(double, EXIF_GPSLatitudeDegrees, 0.0)                                        \
  F(double, EXIF_GPSLatitudeMinutes, 0.0)                                        \
  F(double, EXIF_GPSLatitudeSeconds, 0.0)                                        \
  F(std::string, EXIF_GPSLongitudeRef, "")                                       \
  F(double, EXIF_GPSLongitudeDegrees, 0.0)                                       \
  F(double, EXIF_GPSLongitudeMinutes, 0.0)                                       \
  F(double, EXIF_GPSLongitudeSeconds, 0.0)                                       \
  F(std::string, EXIF_GPSAltitudeRef, "")                                        \
  F(double, EXIF_GPSAltitude, 0.0)                                               \
  F(double, EXIF_GPSTimeStampHour, 0.0)                                          \
  F(double, EXIF_GPSTimeStampMinute, 0.0)                                        \
  F(double, EXIF_GPSTimeStampSecond, 0.0)                                        \
  F(std::string, EXIF_GPSSatellites, "")                                         \
  F(std::string, EXIF_GPSStatus, "")                                             \
  F(std::string, EXIF_GPSMeasureMode, "")                                        \
  F(double, EXIF_GPSDOP, 0.0)                                                    \
  F(std::string, EXIF_GPSSpeedRef, "")                                           \
  F(double, EXIF_GPSSpeed, 0.0)                                                  \
  F(std::string, EXIF_GPSTrackRef, "")                                           \
  F(double, EXIF_GPSTrack, 0.0)                                                  \
  F(std::string, EXIF_GPSImgDirectionRef, "")                                    \
  F(double, EXIF_GPSImgDirection, 0.0)                                           \
  F(std::string, EXIF_GPSMapDatum, "")                                           \
  F(std::string, EXIF_GPSDestLatitudeRef, "")                                    \
  F(double, EXIF_GPSDestLatitudeDegrees, 0.0)                                    \
  F(double, EXIF_GPSDestLatitudeMinutes, 0.0)                                    \
  F(double, EXIF_GPSDestLatitudeSeconds, 0.0)                                    \
  F(std::string, EXIF_GPSDestLongitudeRef, "")                                   \
  F(double, EXIF_GPSDestLongitudeDegrees, 0.0)                                   \
  F(double, EXIF_GPSDestLongitudeMinutes, 0.0)                                   \
  F(double, EXIF_GPSDestLongitudeSeconds, 0.0)                                   \
  F(std::string, EXIF_GPSDestBearingRef, "")                                     \
  F(double, EXIF_GPSDestBearing, 0.0)                                            \
  F(std::string, EXIF_GPSDestDistanceRef, "")                                    \
  F(double, EXIF_GPSDestDistance, 0.0)                                           \
  F(std::string, EXIF_GPSDateStamp, "")

#define TV_IOPARAM_MEMBER(type, name, def) type name = def;
#define TV_IOPARAM_TAGGED_MEMBER(type, name, def, tag) type name = def;
struct TIOParamValues {
  TV_IOPARAMS_FIELDS(TV_IOPARAM_MEMBER, TV_IOPARAM_MEMBER)
};
struct TIOParamEXIFValues {
  TV_IOPARAMS_EXIF_FIELDS(TV_IOPARAM_MEMBER, TV_IOPARAM_MEMBER, TV_IOPARAM_TAGGED_MEMBER)
};
#undef TV_IOPARAM_MEMBER
#undef TV_IOPARAM_TAGGED_MEMBER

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
#define TV_IOPARAM_TAGGED(type, name, def, tag) \
  const type& name() const { return fE.name; }   \
  void Set##name(const type& Value);
  TV_IOPARAMS_EXIF_FIELDS(TV_IOPARAM_PLAIN, TV_IOPARAM_LINKED, TV_IOPARAM_TAGGED)
#undef TV_IOPARAM_PLAIN
#undef TV_IOPARAM_LINKED
#undef TV_IOPARAM_TAGGED

  // ---- the metadata groups (EXIF elements, computed GPS and date values, IPTC) ----
  double EXIF_WhitePoint(int i) const { return fE.EXIF_WhitePoint[std::size_t(i)]; }
  void SetEXIF_WhitePoint(int i, double v) { fE.EXIF_WhitePoint[std::size_t(i)] = v; }
  double EXIF_PrimaryChromaticities(int i) const { return fE.EXIF_PrimaryChromaticities[std::size_t(i)]; }
  void SetEXIF_PrimaryChromaticities(int i, double v) { fE.EXIF_PrimaryChromaticities[std::size_t(i)] = v; }
  double EXIF_YCbCrCoefficients(int i) const { return fE.EXIF_YCbCrCoefficients[std::size_t(i)]; }
  void SetEXIF_YCbCrCoefficients(int i, double v) { fE.EXIF_YCbCrCoefficients[std::size_t(i)] = v; }
  double EXIF_ReferenceBlackWhite(int i) const { return fE.EXIF_ReferenceBlackWhite[std::size_t(i)]; }
  void SetEXIF_ReferenceBlackWhite(int i, double v) { fE.EXIF_ReferenceBlackWhite[std::size_t(i)] = v; }
  std::int32_t EXIF_ISOSpeedRatings(int i) const { return fE.EXIF_ISOSpeedRatings[std::size_t(i)]; }
  void SetEXIF_ISOSpeedRatings(int i, std::int32_t v) { fE.EXIF_ISOSpeedRatings[std::size_t(i)] = v; }

  /// The date texts as date-times (0 when they do not parse); writing formats them.
  double EXIF_DateTime2() const;
  void SetEXIF_DateTime2(double Value);
  double EXIF_DateTimeOriginal2() const;
  void SetEXIF_DateTimeOriginal2(double Value);
  double EXIF_DateTimeDigitized2() const;
  void SetEXIF_DateTimeDigitized2(double Value);
  /// Signed degrees from the degree, minute and second fields and the reference.
  double EXIF_GPSLatitude() const;
  void SetEXIF_GPSLatitude(double Value);
  double EXIF_GPSLongitude() const;
  void SetEXIF_GPSLongitude(double Value);
  /// For showing: degrees, minutes and seconds with the reference letter.
  std::string EXIF_GPSLatitude_Str() const;
  std::string EXIF_GPSLongitude_Str() const;

  /// Cleaned text of the first matching dataset (record 2, dataset 25: all
  /// keywords from the first match on, joined with ", "); empty when none.
  std::string ReadIPTCField(std::int32_t RecordNumber, std::int32_t DataSet);
  void ReadIPTCField(std::int32_t RecordNumber, std::int32_t DataSet, std::vector<std::string>& Dest);
  void WriteIPTCField(std::int32_t RecordNumber, std::int32_t DataSet, const std::string& Value);
  void WriteIPTCField(std::int32_t RecordNumber, std::int32_t DataSet, const std::vector<std::string>& Values);
  void ClearIPTCField(std::int32_t RecordNumber, std::int32_t DataSet);
  std::string IPTC_Photoshop(std::int32_t DataSet) { return ReadIPTCField(2, DataSet); }
  void SetIPTC_Photoshop(std::int32_t DataSet, const std::string& Value) { WriteIPTCField(2, DataSet, Value); }
  /// Creates or refreshes EXIF_Bitmap as a resampled copy of the IO object's
  /// image (-1 for a side derives it from the other and the aspect ratio).
  void UpdateEXIFThumbnail(std::int32_t Width, std::int32_t Height, TResampleFilter Filter);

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

  // ---- stored form and fields by name ----
  /// Writes the block in its own stored form (the current version) at the stream's position.
  void SaveToStream(TStream* Stream);
  /// Reads one block of any version up to the current one; fields the version
  /// lacks keep their values. Raises EReadError on a stream that ends early or
  /// holds lengths and counts beyond its size.
  void LoadFromStream(TStream* Stream);
  void SaveToFile(const std::string& FileName);
  void LoadFromFile(const std::string& FileName);
  /// The named field as text (names are case-blind, control characters are
  /// ignored); "INVALID PROPERTY" for a name the block does not know.
  std::string GetProperty(const std::string& Name) const;
  /// Parses Value into the named field; unknown names, read-only fields and
  /// enumeration values out of range are ignored.
  void SetProperty(const std::string& Name, const std::string& Value);

  /// Format name, first extension and a compression or layout note ("" for an unknown type).
  std::string FileTypeStr() const;
  /// Frame delay in milliseconds (0 for formats without one).
  std::int32_t ImageDelayTime() const;

 private:
  friend class TImageIO;  // writes the resolution without the setters when it squares pixels
  // Copies the EXIF resolution without touching DpiX and DpiY.
  friend void IXCopyEXIF(const TIOParamBlock* Source, TIOParamBlock* Dest, bool CopyBitmap);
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
