#pragma once
/// TImageProc, the processing object: bound to one image (a TIXBitmap, a
/// platform bitmap or a view's current image), every operation changes that
/// image in place inside a common frame: the pixel formats the operation allows
/// (converting the image when AutoConvertFormat is on), the selection of an
/// attached view, progress and completion events, and undo and redo.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "imaging/container/ixdefs.h"
#include "imaging/container/ixprogressrec.h"
#include "imaging/processing/ixanalysis.h"
#include "imaging/processing/ixcolordepth.h"
#include "imaging/processing/ixfilters.h"
#include "imaging/processing/ixfourier.h"
#include "imaging/processing/ixhidden.h"
#include "imaging/processing/ixnoise.h"
#include "imaging/processing/ixperspective.h"
#include "imaging/processing/ixtone.h"

class TIXBitmap;
class TIXMask;
class TIXView;
class TImageView;
class TMemoryStream;

/// What an undo or redo entry holds (the ordinals are stored nowhere but fixed).
enum TIXUndoSource : std::uint8_t {
  ixuUnknown, ixuImage, ixuSelection, ixuObject, ixuLayer, ixuFullLayer, ixuObjectsAndLayers
};

/// A set of pixel formats, bit n for the format of ordinal n; empty means any.
using TIXPixelFormatSet = std::uint16_t;
constexpr TIXPixelFormatSet IXPixelFormats(std::initializer_list<TIXPixelFormat> Formats) {
  TIXPixelFormatSet s = 0;
  for (TIXPixelFormat f : Formats) s = TIXPixelFormatSet(s | (1u << f));
  return s;
}
constexpr bool IXInSet(TIXPixelFormatSet Set, TIXPixelFormat Format) { return (Set >> Format) & 1u; }

/// The mode of the median filter.
enum TIXMedFilType : std::uint8_t { mfMedianFilter, mfSharpen, mfEdgeExtract };

/// The effect of a prepared transition: a cross-fade of the two pictures, or a
/// pan and zoom from one rectangle of the start picture to another.
enum TIXTransitionType : std::uint8_t { ixttCrossFade, ixttPanZoom };
/// How the progress of a transition runs over its time.
enum TIXTransitionTiming : std::uint8_t { ixttLinear };

/// The clipboard format that carries an image's RAW form (alpha and palette included).
inline constexpr char kIXClipboardRawFormat[] = "application/x-tervalon-imaging-raw";

/// The Background property, where an operation takes a colour.
constexpr TColor kIXUseBackground = TColor(-1);

using TIXSaveUndoEvent = std::function<void(void* Sender, TIXUndoSource Source)>;

class TImageProc {
 public:
  /// With an owner (a view that keeps the object) automatic undo is on.
  explicit TImageProc(const void* Owner = nullptr);
  /// Bound to the caller's bitmap, without owner and without automatic undo.
  static std::unique_ptr<TImageProc> CreateFromBitmap(TIXBitmap* Bitmap);
  static std::unique_ptr<TImageProc> CreateFromBitmap(TBitmap* Bitmap);
  virtual ~TImageProc();
  TImageProc(const TImageProc&) = delete;
  TImageProc& operator=(const TImageProc&) = delete;

  // ---- attachment ----
  TIXBitmap* AttachedIXBitmap() const { return fIXBitmap; }
  /// Binds the caller's bitmap (which stays the caller's); nullptr while a view is
  /// attached only removes the view's change handler.
  void SetAttachedIXBitmap(TIXBitmap* Value);
  TIXView* AttachedImageView() const { return fImageView; }
  /// Works on the view's current image and follows its changes; nullptr gives the
  /// object a new empty image of its own.
  void SetAttachedImageView(TIXView* View);
  TBitmap* AttachedBitmap() const { return fBitmap; }
  void SetAttachedBitmap(TBitmap* Bitmap);
  /// The attached view's background, else the object's own.
  TColor Background() const;
  void SetBackground(TColor Value);
  /// Called at the end of every operation: tells the view, or drops the alpha
  /// channel of an attached platform bitmap.
  void Update();

  // ---- settings and events ----
  bool AutoUndo() const { return fAutoUndo; }
  void SetAutoUndo(bool Value) { fAutoUndo = Value; }
  bool AutoConvertFormat() const { return fAutoConvertFormat; }
  void SetAutoConvertFormat(bool Value) { fAutoConvertFormat = Value; }
  /// Entries of each stack, 0 or more (0 saves nothing); stored only, trimmed at the next push.
  int UndoLimit() const { return fUndoLimit; }
  void SetUndoLimit(int Value) { fUndoLimit = Value; }
  TIXLocation UndoLocation() const { return fUndoLocation; }
  void SetUndoLocation(TIXLocation Value) { fUndoLocation = Value; }
  const TIXProgressEvent& OnProgress() const { return fOnProgress; }
  void SetOnProgress(TIXProgressEvent Value) { fOnProgress = std::move(Value); }
  const TNotifyEvent& OnFinishWork() const { return fOnFinishWork; }
  void SetOnFinishWork(TNotifyEvent Value) { fOnFinishWork = std::move(Value); }
  const TIXSaveUndoEvent& OnSaveUndo() const { return fOnSaveUndo; }
  void SetOnSaveUndo(TIXSaveUndoEvent Value) { fOnSaveUndo = std::move(Value); }
  static const char* ImageVersion() { return "4.3.1"; }

  // ---- operation frame ----
  /// False without an image; otherwise CheckPixelFormat.
  bool PrepareBitmap(TIXPixelFormatSet Allowed);
  /// True when the image's format is allowed, or was converted to one by the
  /// preference table (with AutoConvertFormat).
  bool CheckPixelFormat(TIXPixelFormatSet Allowed);
  /// Saves undo (with AutoUndo), checks the format and hands out the bitmap to
  /// process over x1 .. x2 - 1, y1 .. y2 - 1: the image, or a copy of the
  /// selection's bounding box. On true, EndImageProcessing must follow.
  bool BeginImageProcessing(TIXPixelFormatSet Allowed, int& x1, int& y1, int& x2, int& y2, const std::string& OpName,
                            TIXBitmap*& ProcBitmap, TIXMask*& mask);
  /// Writes a copy back through the mask (an 8-bit mask blends) and calls Update.
  void EndImageProcessing(TIXBitmap* ProcBitmap, TIXMask* mask);
  /// The read-only frame of the measuring operations.
  bool BeginImageAnalysis(TIXPixelFormatSet Allowed, int& x1, int& y1, int& x2, int& y2, TIXBitmap*& ProcBitmap,
                          TIXMask*& mask);
  void EndImageAnalysis(TIXBitmap* ProcBitmap);
  /// The selection of an attached layer view: bounding box (right and bottom
  /// exclusive), polygon points and mask. False when no selection is active.
  virtual bool GetReSel(int& fSX1, int& fSY1, int& fSX2, int& fSY2, const TPoint*& PolySel, int& PolySelCount,
                        TIXMask*& mask);
  /// OnProgress(100), then OnFinishWork.
  virtual void NotifyWorkFinished();

  // ---- undo and redo ----
  bool CanUndo() const { return !fUndo.empty(); }
  bool CanRedo() const { return !fRedo.empty(); }
  int UndoCount() const { return int(fUndo.size()); }
  int RedoCount() const { return int(fRedo.size()); }
  virtual void SaveUndo(TIXUndoSource Source = ixuImage);
  virtual void SaveUndoCaptioned(const std::string& Caption, TIXUndoSource Source = ixuImage);
  virtual void SaveRedo(TIXUndoSource Source = ixuImage);
  virtual void SaveRedoCaptioned(const std::string& Caption, TIXUndoSource Source = ixuImage);
  /// Restores the newest entry (kept on the stack); AutoRedo saves the current state first.
  void Undo(bool AutoRedo = false) { UndoAt(0, AutoRedo); }
  /// Position counts from the newest entry (0 = newest).
  virtual void UndoAt(int Position, bool AutoRedo = false);
  void Redo() { RedoAt(0); }
  virtual void RedoAt(int Position);
  /// Restores the inclusive rectangle (corners in any order) from the newest undo image.
  void UndoRect(int x1, int y1, int x2, int y2);
  virtual void ClearUndo();
  void ClearUndoAt(int Position);
  virtual void ClearAllUndo();
  virtual void ClearRedo();
  virtual void ClearAllRedo();
  /// The kind of an entry; Position counts from the OLDEST entry here.
  TIXUndoSource UndoPeekAt(int Position) const;
  TIXUndoSource RedoPeekAt(int Position) const;
  /// Index counted from the newest; outside the list: empty text, writes ignored.
  std::string GetUndoCaptions(int index) const;
  void SetUndoCaptions(int index, const std::string& Value);
  std::string GetRedoCaptions(int index) const;

  // ---- distortion and lighting (inside the selection) ----
  /// A spotlight at (LightX, LightY) reaching LampX, LampY pixels over the relief of
  /// the image's brightness; pcf is the percentage of the image kept.
  void BumpMapping(int LightX, int LightY, int LampX, int LampY, int pcf, TRGB Color);
  /// An elliptical lens of Width x Height around (cx, cy); positive Refraction is
  /// convex, negative concave, |Refraction| below 1 does nothing.
  void Lens(int cx, int cy, int Width, int Height, double Refraction);
  /// Concentric ripples from the centre; phase in degrees.
  void Wave(int amplitude, int wavelength, int phase, bool reflective);
  /// Transparent rounded corners (any format; the alpha channel is created).
  void RoundImage(int RoundWidth, int RoundHeight);
  /// Per channel, the source of a pixel at radius r (in half the shorter side) lies
  /// at r x (A r^3 + B r^2 + C r + D); what falls outside is black and transparent.
  void RadialStretch(double ARed, double BRed, double CRed, double DRed, double AGreen, double BGreen, double CGreen,
                     double DGreen, double ABlue, double BBlue, double CBlue, double DBlue);

  // ---- perspective and reflection (inside the selection) ----
  /// Maps the whole Source onto the quad (corner 0 takes Source's top-left, then
  /// clockwise). alphaMin and alphaMax both 0 or more fade it along Source's rows.
  void PerspectiveDraw(TIXBitmap* Source, int x0, int y0, int x1, int y1, int x2, int y2, int x3, int y3, int alphaMin,
                       int alphaMax, bool mergeAlpha);
  /// Source fitted into destWidth x destHeight, turned by rotateX and rotateY degrees
  /// and seen from depth; specular alphas both 0 or more add a fading mirror image
  /// below. Returns the quad drawn into (nothing is drawn behind the viewer).
  TIXQuadCoords ProjectDraw(TIXBitmap* Source, int centerDestX, int centerDestY, int destWidth, int destHeight,
                            double depth, int translateX, int translateY, double rotateX, double rotateY,
                            int specularAlphaMin, int specularAlphaMax, bool mergeAlpha);
  /// As above with Source scaled by scale.
  TIXQuadCoords ProjectDraw(TIXBitmap* Source, int centerDestX, int centerDestY, double scale, double depth,
                            int translateX, int translateY, double rotateX, double rotateY, int specularAlphaMin,
                            int specularAlphaMax, bool mergeAlpha);
  /// Doubles the height; the lower half is the mirror image fading through alpha.
  void Reflection(int minAlpha, int maxAlpha, int percentage);

  // ---- Fourier transform ----
  /// The transform of the image (or of a copy stretched by pixel replication to
  /// NewWidth x NewHeight; a negative side follows the other by the aspect ratio,
  /// both negative keep the size). nullptr when there is no image.
  std::unique_ptr<TIXFtImage> FTCreateImage(TIXFtImageType ImageType, int NewWidth, int NewHeight);
  /// The image becomes ft's image turned back from its spectrum.
  void FTConvertFrom(TIXFtImage* ft);
  /// The image becomes ft's viewable spectrum.
  void FTDisplayFrom(TIXFtImage* ft);
  /// Zeroes a rectangle of the image's frequencies, in coordinates of a spectrum of
  /// the image reduced by TIXFtImage::CalcSuitableSourceSize, and turns it back.
  void FTClearZone(int tx1, int ty1, int tx2, int ty2, bool GrayScale);

  // ---- hidden data and scrambling (whole image) ----
  /// Hides size bytes in the low bits of the ix24RGB image; -1 invalidates what is
  /// stored. Returns size, or 0 (nothing written) when the data does not fit.
  int WriteHiddenData(const void* data, int size);
  int WriteHiddenText(const std::string& Text);
  /// Zeroes the whole capacity, then stores an empty text.
  void ClearHiddenText();
  /// Bytes the image can hide, 0 when it cannot be prepared.
  int GetHiddenDataSpace();
  /// Copies up to maxlen stored bytes into buffer; returns the stored length, 0 when nothing valid is stored.
  int ReadHiddenData(void* buffer, int maxlen);
  std::string ReadHiddenText();
  /// Scrambles every row's bytes (and the alpha channel's) with the key; Decrypt
  /// with the same key restores them. Any pixel format.
  void Encrypt(const TIXScrambleKey& Key);
  void Decrypt(const TIXScrambleKey& Key);
  /// The key derived from a pass phrase.
  void Encrypt(const std::string& PassPhrase);
  void Decrypt(const std::string& PassPhrase);

  // ---- resampling ----
  /// Resizes the image (the selection is ignored); -1 keeps the proportion, 0 the
  /// side's size. Nothing when the size is the image's own.
  void Resample(int NewWidth, int NewHeight, TResampleFilter FilterType, bool bMaintainAspectRatio = false);
  /// Writes a resized copy into Target; the image is not changed, no undo.
  void ResampleTo(TIXBitmap* Target, int TargetWidth, int TargetHeight, TResampleFilter FilterType,
                  bool bMaintainAspectRatio = false);

  // ---- colour depth ----
  /// Gray levels in the three channels of the selection.
  void ConvertToGray();
  /// Below 3 colours black and white by the dither method; up to 1024 colours a
  /// quantised palette (the image stays ix24RGB); more changes nothing.
  void ConvertTo(int NumColors, TIXDitherMethod DitherMethod = ixThreshold);
  /// As ConvertTo; Palette (NumColors entries, 2 for black and white) receives the colours.
  void ConvertToPalette(int NumColors, TRGB* Palette, TIXDitherMethod DitherMethod = ixThreshold);
  void ConvertToBWOrdered();
  /// 0..255, -1 (gray of the average colour), -2 (maximum entropy).
  void ConvertToBWThreshold(int Threshold = -1);
  void ConvertToBW_FloydSteinberg();
  void ConvertToBWLocalThreshold(int WinSize = 15, TIXThreshMode Mode = ixtMean, int Offset = 0);
  /// ix1g to ix24RGB black and white; other formats are left alone.
  void ConvertTo24Bit();
  /// Fills Palette (MaxCol entries) with the quantised colours of the image.
  void CalcImagePalette(TRGB* Palette, int MaxCol);

  // ---- rotation and flipping (whole image, any format) ----
  /// Positive angles turn counter-clockwise; BackgroundColor kIXUseBackground takes
  /// the Background property. An angle of 0 does nothing, not even undo.
  void Rotate(double Angle, bool AntiAlias = true, TIXAntialiasMode AntialiasMode = ixrBicubic,
              TColor BackgroundColor = kIXUseBackground);
  /// Rotates, then cuts the canvas to the largest upright size of the old proportions.
  void RotateAndCrop(double Angle, bool antialias = true, TIXAntialiasMode AntialiasMode = ixrBicubic);
  void Flip(TFlipDir dir);

  // ---- convolution, blur, sharpening and edges ----
  /// Kernel of KernelWidth x KernelHeight values (odd sizes, top row first).
  void Convolve(const std::vector<double>& Kernel, int KernelWidth, int KernelHeight, double Factor);
  void ApplyFilter(const TGraphFilter& filter);
  /// One of the built-in presets 0 .. 8 (others do nothing).
  void ApplyFilterPreset(int filter);
  void Blur(double radius);
  void Sharpen(int Intensity, int Neighbourhood);
  void UnsharpMask(double Radius, double Amount, double Threshold);
  void AutoSharp(int Intensity, double rate);
  /// Replaces the image (whole, no selection) by its 1-bit edges, black on white.
  void EdgeDetect_ShenCastan(double Ratio, double Smooth, int WindowSize, int ThinFactor, bool DoHysteresis);

  // ---- colour and tone ----
  void Contrast(double vv);
  void IntensityRGBAll(int r, int g, int b);
  void HSVvar(int oHue, int oSat, int oVal);
  void HSLvar(int oHue, int oSat, int oLum);
  void GammaCorrect(double Gamma, TIXChannels Channel);
  void Negative();
  void Threshold(TRGB DownLimit, TRGB UpLimit, TRGB DownVal, TRGB UpVal);
  void Threshold2(int LoThreshold, int HiThreshold, bool Red, bool Green, bool Blue);
  void CastColorRange(TRGB BeginColor, TRGB EndColor, TRGB CastColor);
  /// Number of matched pixels.
  int MatchHSVRange(int HueBegin, int HueEnd, int SatBegin, int SatEnd, int ValBegin, int ValEnd, bool ColorizeMatched,
                    TRGB MatchColor, bool ColorizeNonMatched, TRGB NonMatchColor);
  void Contrast3(int Change, int Midpoint, bool DoRed, bool DoGreen, bool DoBlue);
  void Intensity(int LoLimit, int HiLimit, int Change, bool UseAverageRGB, bool DoRed, bool DoGreen, bool DoBlue);
  /// One colour per gray level; levels the map does not reach stay as they are.
  void MapGrayToColor(const std::vector<TRGB>& map);
  void ShiftChannel(int offsetX, int offsetY, int channel, int fillValue);
  void DisposeChannels(const std::string& newDispo);

  // ---- white balance, channel stretching and colourising ----
  /// Coefficients in the order red, green, blue.
  void WhiteBalance_coef(double Red, double Green, double Blue);
  /// Scales each channel so that its non-zero mean meets the largest.
  void WhiteBalance_GrayWorld();
  /// The pixel (WhiteX, WhiteY) of the processed area becomes the white point.
  void WhiteBalance_WhiteAt(int WhiteX, int WhiteY);
  /// The white point from the bright, nearly gray pixels.
  void WhiteBalance_AutoWhite();
  /// Stretches every channel to the full range.
  void AdjustGainOffset();
  /// Recolours the 4-connected area around (x, y) within tolerance of its colour.
  void CastColor(int x, int y, TRGB newColor, int tolerance);
  /// As CastColor, setting the area's alpha (an image without alpha gets one).
  void CastAlpha(int x, int y, int newAlpha, int tolerance);
  /// Hue 0..359 and saturation 0..99 over the gray level scaled by luminosity.
  void Colorize(int hue, int saturation, double luminosity);

  // ---- histogram and perceptual adjustments ----
  /// Stretches LoThresh .. 255 to the full range, then 0 .. HiThresh.
  void HistEqualize(TRGB LoThresh, TRGB HiThresh);
  /// Gray-level equalisation that keeps a pixel's neighbourhood mean where it can.
  void HistAutoEqualize();
  /// Each in percent, -100 .. 100; all 0 keeps the image.
  void AdjustBrightnessContrastSaturation(int Brightness, int Contrast, int Saturation);
  /// Equalises the HSV value with the counts raised to Amount (1 plain, 0 none).
  void Contrast2(double Amount);
  /// As Contrast2 for the saturation and the value together.
  void AdjustLumSatHistogram(double Saturation, double Luminance);
  /// Percent added to the saturation (-100 gray).
  void AdjustSaturation(int Amount);
  /// Turns the chroma plane by Amount degrees.
  void AdjustTint(int Amount);
  /// As AdjustTint, sparing the colours FixedColorStart .. FixedColorEnd.
  void AdjustTint(int Amount, TRGB FixedColorStart, TRGB FixedColorEnd);
  /// As AdjustTint, sparing the colour at FixedColorPos of the processed area.
  void AdjustTint(int Amount, TPoint FixedColorPos);
  /// Multiplies by the colour of a black body of temperature kelvin (1000 .. 40000).
  void AdjustTemperature(int temperature);

  // ---- median filter, morphology, motion blur and edges ----
  /// Odd windows of at least two pixels. Brightness 50 and Threshold 50 are neutral;
  /// Threshold 0 always takes the pixel nearest the window's mean.
  void MedianFilter(int WindowX, int WindowY, int Brightness, int Contrast, int Multiplier, int Threshold,
                    TIXMedFilType MedianOp);
  /// Local contrast: lightness pulled to Mean and StDev (percent) over a window of
  /// WinWidth x WinHeight percent of the image; Thresholding gives black and white.
  void WallisFilter(int WinWidth, int WinHeight, int Mean, int StDev, int InGain, int Edge, int Limit,
                    bool Thresholding);
  /// Gray-level dilation, erosion and their pairs over (2 WindowSize + 1)-squares.
  void Maximum(int WindowSize);
  void Minimum(int WindowSize);
  void Opening(int WindowSize);
  void Closing(int WindowSize);
  /// Smears along angle degrees (one way) over about 2 radius + 1 taps; sigma below 1 does nothing.
  void MotionBlur(double angle, int radius, int sigma);
  /// Replaces the image by its Sobel edge magnitude in gray.
  void EdgeDetect_Sobel();
  /// A shadow of ShadowColor under the opaque part, from the alpha blurred by radius
  /// and moved by the offset; AdaptSize first adds a transparent border for it.
  /// Intensity 0 .. 100 (100 the darkest).
  void AddSoftShadow(double radius, int OffSetX, int OffSetY, bool AdaptSize, TColor ShadowColor, int Intensity);
  /// Darkens ix24RGB pixels toward ShadowColor near the edges of the opaque part.
  void AddInnerShadow(double radius, int OffSetX, int OffSetY, TColor ShadowColor);
  /// The attached view's resolution, else the settings' default.
  int GetDPIX() const;
  int GetDPIY() const;

  // ---- clipboard ----
  // Each does nothing (false) when no clipboard is installed or it stays busy.
  /// The whole image as a bitmap, and its RAW form too with UseInternalFormat.
  bool CopyToClipboard(bool UseInternalFormat);
  /// The selection's box, unselected pixels in Background; the whole image without one.
  bool SelCopyToClip(bool UseInternalFormat);
  /// As SelCopyToClip, then fills the selection with Background; false without a selection.
  bool SelCutToClip(bool UseInternalFormat);
  /// Replaces the image with the clipboard's: RAW form, PNG or bitmap, the first found.
  void PasteFromClipboard();
  /// Pastes the clip with its top-left corner at (x1, y1) in bitmap coordinates;
  /// MergeAlpha blends it by its alpha instead of carrying the alpha over.
  void PointPasteFromClip(int x1, int y1, bool MergeAlpha);
  /// Without a selection PasteFromClipboard; otherwise the clip stretched by pixel
  /// replication to the selection's box (or fitted into it from its top-left
  /// corner, keeping its proportions) and copied through the selection.
  void SelPasteFromClip(bool MergeAlpha, bool MaintainAspectRatio);
  /// As SelPasteFromClip always stretched to the whole box; a bitmap clip is
  /// copied as a rectangle at the box's corner.
  void SelPasteFromClipStretch(bool MergeAlpha);
  bool IsClipboardAvailable();

  // ---- transitions ----
  /// PrepareTransitionBitmapsEx with empty rectangles, proportions kept, small
  /// pictures not enlarged and linear timing.
  void PrepareTransitionBitmaps(TBitmap* StartBitmap, TBitmap* EndBitmap, TIXTransitionType Effect, int iWidth,
                                int iHeight, TColor BackgroundColor, TResampleFilter ResamplingFilter);
  /// Fits both pictures (only the start one for ixttPanZoom) into iWidth x iHeight
  /// on BackgroundColor (kIXUseBackground: Background); a negative side takes the
  /// larger of the two pictures' (the start picture's for ixttPanZoom). Empty
  /// rectangles pan over the whole start picture.
  void PrepareTransitionBitmapsEx(TBitmap* StartBitmap, TBitmap* EndBitmap, TIXTransitionType Effect,
                                  const TRect& StartRect, const TRect& EndRect, bool RectMaintainAspectRatio,
                                  int iWidth, int iHeight, bool bStretchSmall, TColor BackgroundColor,
                                  TResampleFilter ResamplingFilter, TIXTransitionTiming Timing);
  /// Renders the prepared transition at TransitionProgress (0 .. 1) into DestBitmap
  /// (24 bits); raises EIXBitmapError before any preparation.
  void CreateTransitionBitmap(float TransitionProgress, TBitmap* DestBitmap);

  // ---- automatic enhancement ----
  /// Colour equalisation computed on a copy about SubsampledSize pixels wide
  /// (Slope in degrees, Cut in percent), carried back over 3 x (2 Neightbour + 1)
  /// neighbourhoods of it.
  void AutoImageEnhance1(int SubsampledSize, int Slope, int Cut, int Neightbour);
  /// Multi-scale retinex with colour restoration (or of the luma alone).
  void AutoImageEnhance2(int ScaleCount, int ScaleCurve, double Variance, int ScaleHigh, bool Luminance);
  /// Two-stage local luminance adaptation, output gamma and a saturation (100 keeps it).
  void AutoImageEnhance3(double Gamma, int Saturation);

  // ---- noise removal, fill and object separation ----
  /// 1-bit images: noise pixels (white when NoiseColor is not 0) whose 3 x 3 block
  /// holds at most PixelsCount noise pixels take the other colour.
  void RemoveIsolatedPixels(int NoiseColor, int PixelsCount);
  /// k-fill noise removal of a 1-bit image; InvertImage exchanges black and white.
  void RemoveNoise(int Iterations, bool InvertImage);
  void Fill(TRGB FillColor);
  void Fill(TColor FillColor);
  /// Alpha for the pixels whose channels lie in MinColor .. MaxColor (1-bit:
  /// black when MinColor's red is 0, else white).
  void SetTransparentColors(TRGB MinColor, TRGB MaxColor, int Alpha);
  void RemoveRedEyes();
  void Deinterlace(TIXDeinterlaceMode mode);
  /// The boxes (inclusive) of the dark objects on a light ground, or none when
  /// the image cannot be analysed. Quality magnifies the outline tracing.
  std::optional<std::vector<TRect>> SeparateObjects(int Quality, bool MergeCommonAreas);
  /// As above, the ground being the colours BackgroundColorBegin .. BackgroundColorEnd.
  std::optional<std::vector<TRect>> SeparateObjects(int Quality, bool MergeCommonAreas, TRGB BackgroundColorBegin,
                                                    TRGB BackgroundColorEnd);

  // ---- analysis (the image is not changed) ----
  void GetHistogram(TIXHistogram* Hist);
  int CalcImageNumColors();
  TRGB CalcAverageRGB();
  double CalcStdDev();
  /// New gray ix24RGB images owned by the caller (nullptr when the format is refused).
  std::unique_ptr<TIXBitmap> GetRGBChannel(int ch);
  std::unique_ptr<TIXBitmap> GetHSVChannel(int ch);
  void GetRGBChannelAll(TIXBitmap* BitmapR, TIXBitmap* BitmapG, TIXBitmap* BitmapB);
  void GetHSVChannelAll(TIXBitmap* BitmapH, TIXBitmap* BitmapS, TIXBitmap* BitmapV);
  /// The angle of the page's lines against the horizontal, in degrees (0 for a page
  /// without lines).
  double SkewDetection(int ResampleWidth, int AngleRange, double Precision, bool EdgeDetect);
  double SkewDetectionFine(double StartingAngle, double resolution, int range, bool maxQuality);
  int CalcOrientation();
  /// One entry per row (VertHist) and per column (HorizHist) of the analysed area.
  void CalcDensityHistogram(std::int32_t* VertHist, std::int32_t* HorizHist, int norm_vert, int norm_horiz);
  bool ComputeImageEquality(TIXBitmap* SecondImage, double& psnr_min, double& psnr_max, double& mse_min,
                            double& mse_max, double& rmse_min, double& rmse_max, double& pae_min, double& pae_max,
                            double& mae_min, double& mae_max);
  double CompareWith(TIXBitmap* SecondImage, TIXBitmap* DiffBitmap = nullptr);
  double CompareHistogramWith(TIXBitmap* SecondImage, TIXCmpMode Mode, bool GrayScale);
  double GetDominantColor(TRGB& Color);

  // ---- canvas, crop, compositing and drawing ----
  void ImageResize(int newWidth, int newHeight, TIXHAlign HorizAlign = ixhLeft, TIXVAlign VertAlign = ixvTop,
                   int FillAlpha = 255);
  /// Keeps the inclusive rectangle.
  void Crop(int x1, int y1, int x2, int y2);
  void Crop(const TRect& Rect) { Crop(Rect.Left, Rect.Top, Rect.Right, Rect.Bottom); }
  /// The content rectangle (inclusive) around pixels that differ from Background
  /// by more than Tolerance in a channel.
  TRect AutoCrop(int Tolerance, TRGB Background, bool DoCrop);
  TRect AutoCrop(int Tolerance, TColor Background, bool DoCrop) {
    return AutoCrop(Tolerance, IXColorToRGB(Background), DoCrop);
  }
  /// The content rectangle from the brightness profile of rows and columns.
  TRect AutoCrop2(double BorderRate, bool DoCrop);
  void CropTransparentBorder();
  void Clear();
  void ClearSel();
  void CropSel(bool TransparencyOnly);
  void MakeTile(int columns, int rows);
  /// Blends DBitmap, stretched to the area: pcf percent of the image, the rest of DBitmap.
  void MergeIXBitmap(TIXBitmap* DBitmap, int pcf);
  void Merge(TBitmap* DBitmap, int pcf);
  /// Draws the text turned by Angle degrees (counter-clockwise) at (X, Y), or placed by
  /// the codes -901 (margin), -902 (centred), -903 (far side with margin) and -904
  /// (flush with the far side). AFont stays the caller's; nullptr draws with the canvas font.
  void TextOut(int X, int Y, const std::string& sText, const TFont* AFont, int Angle, bool bAntiAlias);
  void TextOut(int X, int Y, const std::string& sText, const std::string& sFontName, int iFontSize, TColor cFontColor,
               TFontStyles Style, int Angle, bool bAntiAlias);
  void PaintMark(int Frequency, TRGB Color);
  void PaintPenMarker(int x, int y, int Width, TColor Color, TColor BackgroundColor, int Tolerance);
  /// Gaussian noise; mean and stdDev are fractions of full scale.
  void Random(double mean, double stdDev);

 private:
  struct TUndoEntry;
  using TStack = std::vector<std::unique_ptr<TUndoEntry>>;

  void OwnNewImage();
  void DetachView();
  void OnViewBitmapChange(bool Destroying);
  void RewrapBitmap();
  /// The attached view when it is a layer container, else nullptr.
  TIXView* LayerView() const;
  std::unique_ptr<TUndoEntry> MakeEntry(TIXUndoSource Source);
  bool Push(TStack& Stack, TIXUndoSource Source);
  bool SaveEntry(TStack& Stack, TIXUndoSource Source, bool Event);
  void Restore(TUndoEntry& Entry);
  void RestoreLayers(TMemoryStream& Stream);
  TProgressRec ProgressRec();
  bool WholeImage(TIXPixelFormatSet Allowed, const std::string& Caption);
  void ClearSelection(const std::string& Caption);
  void PasteIntoSelection(bool MergeAlpha, bool MaintainAspectRatio, bool Stretch, const std::string& Caption);
  void WholeImageDone();
  std::optional<std::vector<TRect>> SeparateObjectsBy(int Quality, bool MergeCommonAreas, const TRGB* BgBegin,
                                                      const TRGB* BgEnd);
  void ReduceTo(int NumColors, TRGB* Palette, TIXDitherMethod DitherMethod, const std::string& Caption);
  void Scramble(const TIXScrambleKey& Key, bool Decipher);

  bool fAutoUndo = false;
  TIXView* fImageView = nullptr;
  void* fImageViewBitmapChangeHandle = nullptr;
  TColor fBackground = 0;
  TIXBitmap* fIXBitmap = nullptr;
  std::unique_ptr<TIXBitmap> fOwnedBitmap;  // fIXBitmap when this object created it
  bool fAutoConvertFormat = true;
  TStack fUndo, fRedo;  // oldest first
  TIXLocation fUndoLocation = ixFile;
  int fUndoLimit = 1;
  TBitmap* fBitmap = nullptr;
  TIXProgressEvent fOnProgress;
  TNotifyEvent fOnFinishWork;
  TIXSaveUndoEvent fOnSaveUndo;
  struct TTransition;
  std::unique_ptr<TTransition> fTransition;  // made by the first preparation
  std::vector<std::unique_ptr<TIXBitmap>> fFrameCopies;  // selection copies handed out by the frame
};
