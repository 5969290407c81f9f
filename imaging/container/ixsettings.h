#pragma once
/// The process-wide defaults of the imaging core, reached through IXGetGlobalSettings().
/// Each field fX is read through X() and written through SetX().
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/container/ixdefs.h"

class TIOParamBlock;
struct TIXFileFormatInfo;

enum TIXOpSys : std::uint8_t {
  ixosUnknown, ixosWin95, ixosWin98, ixosWinME, ixosWinNT4, ixosWin2000, ixosWinXP,
  ixosWin2003, ixosWinVista, ixosWin7, ixosWin8
};

/// Dialog caption languages (27 values).
enum TMsgLanguage : std::uint8_t {
  msSystem, msEnglish, msItalian, msGerman, msSpanish, msFrench, msPortuguese, msGreek,
  msRussian, msDutch, msSwedish, msPolish, msJapanese, msCzech, msFinnish, msFarsi,
  msChinese, msChineseTraditional, msDanish, msTurkish, msKorean, msHungarian, msArabic,
  msSerbian, msNorwegian, msCatalan, msUser
};

enum TIXBackgroundStyle : std::uint8_t { ixbsSolid, ixbsHorizontal, ixbsVertical, ixbsFDiagonal,
                                         ixbsBDiagonal, ixbsCross, ixbsDiagCross, ixbsChessboard,
                                         ixbsDiagonals, ixbsGradient };

enum TIXMemoShortCut : std::uint8_t {
  ixsLEFTALIGN, ixsCENTERALIGN, ixsRIGHTALIGN, ixsJUSTIFIED, ixsCOPY, ixsCUT, ixsPASTE,
  ixsFONTSELECT, ixsBOLD, ixsITALIC, ixsUNDERLINE, ixsBACKCOLORSELECT
};
constexpr int IXMemoShortCutCount = 12;

enum TIXUnits : std::uint8_t { ixuPIXELS, ixuINCHES, ixuKM, ixuMT, ixuCM, ixuMM, ixuMICRONS,
                               ixuNANOMETERS, ixuFEET, ixuYARDS, ixuMILES };
constexpr int IXUnitsCount = 11;

/// A keyboard shortcut: key code with Ctrl/Shift/Alt flags, as the platform writes them.
using TShortCut = std::uint16_t;
constexpr TShortCut scCtrl = 0x4000;

/// Codec routines installed by library start-up; the codecs define the bodies.
/// CompSize bounds the reads in CompBuf, so a truncated strip cannot lead the
/// decoder past its block.
using TTIFFLZWDecompFunc = std::uint8_t* (*)(std::uint8_t* CompBuf, int CompSize, int LineSize, void** Id,
                                             int FillOrder);
using TTIFFLZWCompFunc = void (*)(const std::uint8_t* Indata, int InputLen, TStream* OutStream, void** Id);
using TGIFLZWDecompFunc = int (*)(TStream* Stream, int Height, int Width, bool Interlaced, std::uint8_t* PixelData);
using TGIFLZWCompFunc = void (*)(TStream* Stream, int Height, int Width, bool Interlaced,
                                 std::uint8_t* PixelData, int BitsPerPixel);
/// Row colour conversion; the colour spaces are TIXColorSpace ordinals (ixcmsRGB 0 .. ixcmsYCBCR 8).
using TIXConvertColorFunction = void (*)(void* InputScanline, int InputColorSpace, void* OutputScanline,
                                         int OutputColorSpace, int ImageWidth, TIOParamBlock* IOParams);
using TIXDialogCenter = void (*)(void* Dialog);
/// The built-in row conversion, ConvertColorFunction's default for every settings
/// object made after it is known: the input/output unit's start registers it.
TIXConvertColorFunction IXBuiltInConvertColor();
void IXSetBuiltInConvertColor(TIXConvertColorFunction Value);

#define IX_SETTING(type, name, init)                       \
 private:                                                   \
  type f##name = init;                                      \
                                                            \
 public:                                                    \
  type name() const { return f##name; }                     \
  void Set##name(type Value) { f##name = Value; }

class TIXImageGlobalSettings {
 public:
  TIXImageGlobalSettings();
  TIXImageGlobalSettings(const TIXImageGlobalSettings&) = delete;
  TIXImageGlobalSettings& operator=(const TIXImageGlobalSettings&) = delete;
  ~TIXImageGlobalSettings() = default;

  /// Frees the process's settings object; the next IXGetGlobalSettings() makes a fresh one.
  static void DestroySingletonInstance();

  TMsgLanguage MsgLanguage() const { return fMsgLanguage; }
  /// Stores the language; no component of this system listens for the change.
  void SetMsgLanguage(TMsgLanguage Value);

 private:
  TMsgLanguage fMsgLanguage = msSystem;

  IX_SETTING(std::int32_t, DefaultCoresCount, -1)
  IX_SETTING(TIXOpSys, OpSys, ixosUnknown)
  IX_SETTING(bool, UnicodeOS, true)
  IX_SETTING(TResampleFilter, DefaultPreviewsZoomFilter, rfFastLinear)
  IX_SETTING(TResampleFilter, DefaultResampleFilter, rfFastLinear)
  IX_SETTING(TIXDialogCenter, DefDialogCenter, nullptr)
  IX_SETTING(void*, DefaultDialogFont, nullptr)
  IX_SETTING(std::int64_t, DefMinFileSize, -1)
  IX_SETTING(bool, AutoLocateOnDisk, true)
  IX_SETTING(bool, AutoFragmentBitmap, true)
  IX_SETTING(bool, UseGDIPlus, true)
  IX_SETTING(TIXBackgroundStyle, PreviewImageBackgroundStyle, ixbsSolid)
  IX_SETTING(TColor, PreviewImageBackgroundColor, 0xF0F0F0)
  IX_SETTING(std::string, PreviewAdditionalMultipageExts, "mpg,mpeg,wmv,avi")
  IX_SETTING(std::int32_t, SystemColors, 32)
  IX_SETTING(bool, IsRemoteSession, false)
  IX_SETTING(std::int32_t, SystemDPIX, 96)
  IX_SETTING(std::int32_t, SystemDPIY, 96)
  IX_SETTING(std::int32_t, DefaultDPIX, 300)
  IX_SETTING(std::int32_t, DefaultDPIY, 300)
  IX_SETTING(bool, MMX, false)
  IX_SETTING(std::int32_t, EdgeX, 2)
  IX_SETTING(std::int32_t, EdgeY, 2)
  IX_SETTING(std::int32_t, BorderX, 1)
  IX_SETTING(std::int32_t, BorderY, 1)
  IX_SETTING(std::int32_t, VScrollWidth, 17)
  IX_SETTING(std::int32_t, HScrollHeight, 17)
  IX_SETTING(std::int32_t, MinZoomDisplayGrid, 400)
  IX_SETTING(void*, GridPen, nullptr)
  IX_SETTING(TColor, SelectionGridColor, 0xA0A0A0)
  IX_SETTING(std::string, MViewExplorerThumbnailExts,
             "*.AVI;*.MPG;*.MPE;*.MPEG;*.WMV;*.ASF;*.IVF;*.WM;*.MP4;*.MOV;*.QT;*.RM;*.M2TS;*.MTS;*.MOD;")
  IX_SETTING(TGIFLZWDecompFunc, DefGIF_LZWDECOMPFUNC, nullptr)
  IX_SETTING(TGIFLZWCompFunc, DefGIF_LZWCOMPFUNC, nullptr)
  IX_SETTING(TTIFFLZWDecompFunc, DefTIFF_LZWDECOMPFUNC, nullptr)
  IX_SETTING(TTIFFLZWCompFunc, DefTIFF_LZWCOMPFUNC, nullptr)
  /// The format registry; filled, owned and freed by the input/output unit.
  IX_SETTING(std::vector<TIXFileFormatInfo*>*, FileFormats, nullptr)
  IX_SETTING(bool, UseCMYKProfile, true)
  IX_SETTING(bool, UseDefaultFileExists, false)
  IX_SETTING(std::int32_t, MaxImageEMFSize, 8000)
  /// Folder of temporary files, ending with "/"; empty = the system's temporary folder.
  IX_SETTING(std::string, DefTempPath, "")
  IX_SETTING(TIXConvertColorFunction, ConvertColorFunction, IXBuiltInConvertColor())
  IX_SETTING(bool, EnableCMS, false)
  IX_SETTING(std::int32_t, ColorReductionAlgorithm, -1)
  IX_SETTING(std::int32_t, ColorReductionQuality, -1)
  IX_SETTING(std::int32_t, ObjectsTIFFTag, 40101)
  IX_SETTING(bool, UseRelativeStreams, false)
  IX_SETTING(TResampleFilter, PanZoomQualityFilter, rfNone)
  IX_SETTING(std::int32_t, RedToGrayCoef, 21)
  IX_SETTING(std::int32_t, GreenToGrayCoef, 71)
  IX_SETTING(std::int32_t, BlueToGrayCoef, 8)

 public:
  std::array<TShortCut, IXMemoShortCutCount> MemoShortCuts;
  std::array<std::string, IXUnitsCount> MeasureUnits;
};
#undef IX_SETTING

/// The one settings object of the process, created with the defaults on first use.
TIXImageGlobalSettings* IXGetGlobalSettings();

/// The gray weights of the settings (percent of red, green and blue), read once per operation.
struct TIXGrayCoefs {
  int r, g, b;
  TIXGrayCoefs() {
    const TIXImageGlobalSettings* s = IXGetGlobalSettings();
    r = s->RedToGrayCoef();
    g = s->GreenToGrayCoef();
    b = s->BlueToGrayCoef();
  }
  int operator()(int R, int G, int B) const { return IXGrayOf(R, G, B, r, g, b); }
  int operator()(const TRGB& c) const { return IXGrayOf(c.r, c.g, c.b, r, g, b); }
};

/// True when the processor reports MMX.
bool IXHasMMX();
