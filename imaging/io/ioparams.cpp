/*
 * Keeps the parameter block consistent where a plain field write is not enough: linked setters
 * update their partner fields, owned objects are created on first use, and whole blocks are reset
 * or copied. General and format fields live in fV, EXIF fields in fE, and several values exist in
 * both. The constructor fills everything through SetDefaultParams, while ResetInfo clears only
 * what a file brings. Order matters wherever a linked setter and a direct write meet, because the
 * resolution setters overwrite the EXIF values with whole numbers. The closing methods turn the
 * stored fields into a type description and a frame delay.
 */
#include "imaging/io/ioparams.h"

#include <cmath>
#include <ctime>
#include <string>

#include "imaging/container/ixbitmap.h"
#include "imaging/io/imageio.h"
#include "imaging/io/ioformats.h"
#include "platform/text.h"

namespace {

/// Today at midnight as days since 30 December 1899 (the date-time scale of the files).
double TodayAsDateTime() {
  // The calendar day is taken in local time, then rebuilt as if it were a UTC date, so the time
  // zone offset cannot move it to a neighbouring day.
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::tm noon{};
  noon.tm_year = local.tm_year;
  noon.tm_mon = local.tm_mon;
  noon.tm_mday = local.tm_mday;
  noon.tm_hour = 12;  // noon keeps the day right across daylight-saving changes
  noon.tm_isdst = -1;
  // For 1 January 2000 noon is 946728000 seconds, or 10957.5 days; the floor gives 10957 and the
  // sum 36526.
  std::time_t t = timegm(&noon);
  // 25569 days lie between 30 December 1899 and 1 January 1970.
  return std::floor(double(t) / 86400.0) + 25569.0;
}

/// The leading integer of a DICOM element's text, 0 when it does not parse.
int DicomInteger(const TIXDICOMTags& tags, std::uint16_t group, std::uint16_t element) {
  // stoi stops at the first character that is not part of the number, so "25.0" gives 25. It
  // throws on text without a number and on values outside int.
  try {
    return std::stoi(plat::trim(tags.GetTagString(group, element)));
  } catch (...) {
    return 0;
  }
}

// Same contract as DicomInteger for values with a fraction; the caller reads 0 as no value.
double DicomReal(const TIXDICOMTags& tags, std::uint16_t group, std::uint16_t element) {
  try {
    return std::stod(plat::trim(tags.GetTagString(group, element)));
  } catch (...) {
    return 0;
  }
}

}  // namespace

// fImageIO has to be set before SetDefaultParams, which reads the bitmap size and the default
// resolution through it. With nullptr the size and resolution stay at their initial 0.
TIOParamBlock::TIOParamBlock(TImageIO* IO) : fImageIO(IO) { SetDefaultParams(); }

// Defined here because the header only forward-declares TIXBitmap, and destroying the unique_ptr
// to it needs the complete type.
TIOParamBlock::~TIOParamBlock() = default;

// ---- linked properties -------------------------------------------------------------

void TIOParamBlock::SetAllIndices(std::int32_t Value) {
  // Writes the fields directly; going through the public setters would recurse, since each of them
  // calls this method.
  fV.ImageIndex = fV.TIFF_ImageIndex = fV.GIF_ImageIndex = fV.DCX_ImageIndex = fV.ICO_ImageIndex =
      fV.CUR_ImageIndex = Value;
}
// Whichever of the six indices is set, all six take the value.
void TIOParamBlock::SetImageIndex(const std::int32_t& Value) { SetAllIndices(Value); }
void TIOParamBlock::SetTIFF_ImageIndex(const std::int32_t& Value) { SetAllIndices(Value); }
void TIOParamBlock::SetGIF_ImageIndex(const std::int32_t& Value) { SetAllIndices(Value); }
void TIOParamBlock::SetDCX_ImageIndex(const std::int32_t& Value) { SetAllIndices(Value); }
void TIOParamBlock::SetICO_ImageIndex(const std::int32_t& Value) { SetAllIndices(Value); }
void TIOParamBlock::SetCUR_ImageIndex(const std::int32_t& Value) { SetAllIndices(Value); }

// The same scheme for the counts: setting any one of the five sets them all.
void TIOParamBlock::SetAllCounts(std::int32_t Value) {
  fV.ImageCount = fV.TIFF_ImageCount = fV.GIF_ImageCount = fV.AVI_FrameCount = fV.MEDIAFILE_FrameCount =
      Value;
}
void TIOParamBlock::SetImageCount(const std::int32_t& Value) { SetAllCounts(Value); }
void TIOParamBlock::SetTIFF_ImageCount(const std::int32_t& Value) { SetAllCounts(Value); }
void TIOParamBlock::SetGIF_ImageCount(const std::int32_t& Value) { SetAllCounts(Value); }
void TIOParamBlock::SetAVI_FrameCount(const std::int32_t& Value) { SetAllCounts(Value); }
void TIOParamBlock::SetMEDIAFILE_FrameCount(const std::int32_t& Value) { SetAllCounts(Value); }

void TIOParamBlock::SetTIFF_Orientation(const std::int32_t& Value) {
  fV.TIFF_Orientation = Value;
  fE.EXIF_Orientation = Value;
}
// Both orientation setters write the same pair. ResetEXIF goes around them, so after it
// EXIF_Orientation is 0 while TIFF_Orientation keeps its value.
void TIOParamBlock::SetEXIF_Orientation(const std::int32_t& Value) {
  fV.TIFF_Orientation = Value;
  fE.EXIF_Orientation = Value;
}

// The link runs one way: the TIFF and JPEG switches have plain setters, so changing one of them
// leaves the generic switch and the other format alone.
void TIOParamBlock::SetEnableAdjustOrientation(const bool& Value) {
  fV.EnableAdjustOrientation = Value;
  fV.TIFF_EnableAdjustOrientation = Value;
  fV.JPEG_EnableAdjustOrientation = Value;
}

void TIOParamBlock::SetGetThumbnail(const bool& Value) {
  fV.GetThumbnail = Value;
  fV.JPEG_GetExifThumbnail = Value;
  fV.RAW_GetExifThumbnail = Value;
}
// Feeds back into the generic switch but not into RAW_GetExifThumbnail, so the RAW switch can
// differ afterwards.
void TIOParamBlock::SetJPEG_GetExifThumbnail(const bool& Value) {
  fV.JPEG_GetExifThumbnail = Value;
  fV.GetThumbnail = Value;
}

void TIOParamBlock::SyncViewDpi(bool Horizontal, std::int32_t Value) {
  // A bound layer container takes the new resolution; it arrives with the layer container.
  (void)Horizontal;
  (void)Value;
}

void TIOParamBlock::SetDpiX(const std::int32_t& Value) {
  fV.DpiX = Value;
  // The EXIF resolution receives the whole number, so a caller with an exact fractional value must
  // write it after this setter.
  fE.EXIF_XResolution = Value;
  SyncViewDpi(true, Value);
}
void TIOParamBlock::SetDpiY(const std::int32_t& Value) {
  fV.DpiY = Value;
  fE.EXIF_YResolution = Value;
  SyncViewDpi(false, Value);
}
void TIOParamBlock::SetDpi(std::int32_t Value) {
  SetDpiX(Value);
  SetDpiY(Value);
}
void TIOParamBlock::SetResolution(std::int32_t X, std::int32_t Y, double ExifX, double ExifY) {
  // The setters go first because they overwrite the EXIF fields: with X = 72 and ExifX = 72.5, the
  // reverse order would leave 72 in EXIF_XResolution.
  SetDpiX(X);
  SetDpiY(Y);
  fE.EXIF_XResolution = ExifX;
  fE.EXIF_YResolution = ExifY;
}
void TIOParamBlock::SetEXIF_XResolution(const double& Value) {
  // DpiX gets the truncated value, with the global default as the fallback. SetDpiX also stores
  // that whole number in the EXIF field, so the next line must follow it: 72.5 leaves DpiX 72 and
  // EXIF_XResolution 72.5.
  SetDpiX(IXTruncOr(Value, IXGetGlobalSettings()->DefaultDPIX()));
  fE.EXIF_XResolution = Value;
}
void TIOParamBlock::SetEXIF_YResolution(const double& Value) {
  SetDpiY(IXTruncOr(Value, IXGetGlobalSettings()->DefaultDPIY()));
  fE.EXIF_YResolution = Value;
}

// ---- owned objects ---------------------------------------------------------------------

void TIOParamBlock::SetEXIF_Bitmap(std::unique_ptr<TIXBitmap> Value) { fEXIF_Bitmap = std::move(Value); }

// The block keeps ownership. The pointer is good until SetDefaultParams or ResetInfo frees the
// object, or Assign copies from a block that has none.
TIXImagingAnnot* TIOParamBlock::ImagingAnnot() {
  if (!fImagingAnnot) fImagingAnnot = std::make_unique<TIXImagingAnnot>(this);
  return fImagingAnnot.get();
}

// Reading creates the object, after which InputICCProfileOpt is no longer null and Assign copies
// the profile to other blocks.
TIXICC* TIOParamBlock::InputICCProfile() {
  if (!fInputICC) fInputICC = std::make_unique<TIXICC>();
  return fInputICC.get();
}

TIXICC* TIOParamBlock::OutputICCProfile() {
  if (!fOutputICC) {
    fOutputICC = std::make_unique<TIXICC>();
    // Only the output profile starts out as sRGB, and only when it is created here; later calls
    // return it with whatever was loaded since.
    fOutputICC->Assign_sRGBProfile();
  }
  return fOutputICC.get();
}

TIXICC* TIOParamBlock::DefaultICCProfile() {
  if (!fDefaultICC) fDefaultICC = std::make_unique<TIXICC>();
  return fDefaultICC.get();
}

TRGB* TIOParamBlock::NewColorMap(std::int32_t Count) {
  // The old palette goes before Count is checked, so pointers from ColorMap become invalid even
  // when no new palette is made.
  FreeColorMap();
  if (Count <= 0) return nullptr;
  fColorMap = std::make_unique<TRGB[]>(std::size_t(Count));
  fColorMapCount = Count;
  return fColorMap.get();
}

void TIOParamBlock::FreeColorMap() {
  // Pointer and count are cleared together, because users of the palette rely on the count to stay
  // within the array.
  fColorMap.reset();
  fColorMapCount = 0;
}

// ---- defaults, reset, assignment ---------------------------------------------------------

void TIOParamBlock::SetDefaultParams() {
  FreeColorMap();
  // Every group back to its defaults; the size and resolution stay unless an IO
  // object supplies them below.
  const TIOParamValues old = fV;
  // Replaces the whole field group at once, which is why the four values to keep were saved in old
  // and are written back.
  fV = TIOParamValues{};
  fV.Width = old.Width;
  fV.Height = old.Height;
  fV.DpiX = old.DpiX;
  fV.DpiY = old.DpiY;
  IsNativePixelFormat = false;
  if (fImageIO) {
    // An IO object without a bitmap leaves the previous width and height in place.
    if (TBitmap* b = fImageIO->Bitmap()) {
      fV.Width = b->Width();
      fV.Height = b->Height();
    }
    // These setters also fill the EXIF resolution, but ResetEXIF further down returns it to 0, so
    // only DpiX and DpiY keep the global default.
    SetDpiX(IXGetGlobalSettings()->DefaultDPIX());
    SetDpiY(IXGetGlobalSettings()->DefaultDPIY());
  }
  TIXImageGlobalSettings* g = IXGetGlobalSettings();
  // The field table can only hold nullptr for the coders, so they are fetched from the global
  // settings, and this has to come after fV was replaced.
  fV.GIF_LZWDecompFunc = g->DefGIF_LZWDECOMPFUNC();
  fV.GIF_LZWCompFunc = g->DefGIF_LZWCOMPFUNC();
  fV.TIFF_LZWDecompFunc = g->DefTIFF_LZWDECOMPFUNC();
  fV.TIFF_LZWCompFunc = g->DefTIFF_LZWCOMPFUNC();
  fV.TGA_Date = TodayAsDateTime();
  fGIF_Comments.clear();
  fJPEG_MarkerList.Clear();
  // All 16 entries are zeroed first. One 64 by 64 icon at 8 bits remains, and the zero width of
  // the next entry ends the list.
  ICO_Sizes = TIOICOSizes{};
  ICO_Sizes[0] = TIOICOSize{64, 64};
  ICO_BitCount = TIOICOBitCount{};
  ICO_BitCount[0] = 8;
  fPNG_TextKeys.clear();
  fPNG_TextValues.clear();
  fDICOM_Tags.Clear();
  fIPTC_Info.Clear();
  fPXM_Comments.clear();
  ResetEXIF();  // EXIF_Orientation 0 while TIFF_Orientation stays 1
  fImagingAnnot.reset();
  fInputICC.reset();
  fOutputICC.reset();
  fDefaultICC.reset();
}

void TIOParamBlock::ResetInfo() {
  fIPTC_Info.Clear();
  fImagingAnnot.reset();
  // Emptied before ResetEXIF runs, so its search for an EXIF marker finds nothing left to delete.
  fJPEG_MarkerList.Clear();
  ResetEXIF();
  fGIF_Comments.clear();
  fDICOM_Tags.Clear();
  fPNG_TextKeys.clear();
  fPNG_TextValues.clear();
  fV.TIFF_DocumentName.clear();
  fV.TIFF_ImageDescription.clear();
  fV.TIFF_PageName.clear();
  fV.TGA_Descriptor.clear();
  fV.TGA_Author.clear();
  fV.TGA_ImageName.clear();
  fPXM_Comments.clear();
  fV.XMP_Info.clear();
  // Only the input profile belongs to the loaded file; the output and default profiles are kept as
  // settings.
  fInputICC.reset();
}

// Called on its own, it also removes the EXIF block from the JPEG marker list, so the cleared
// fields and the raw marker do not contradict each other.
void TIOParamBlock::ResetEXIF() {
  fEXIF_Tags.clear();
  fEXIF_Bitmap.reset();
  fE = TIOParamEXIFValues{};  // every EXIF field to its absent value; TIFF_Orientation untouched
  fEXIF_MakerNote.Clear();
  // Only the first EXIF block goes: a file may carry a second one that the
  // reader did not use, and that one is kept as it was.
  for (int i = 0; i < fJPEG_MarkerList.Count(); ++i) {
    // The type alone does not decide: other markers of type 225 stay unless their data begins with
    // an EXIF header.
    if (fJPEG_MarkerList.GetMarkerType(i) == 225 &&
        IXIsEXIFHeader(fJPEG_MarkerList.GetMarkerData(i), fJPEG_MarkerList.GetMarkerLength(i))) {
      fJPEG_MarkerList.DeleteMarker(i);
      break;
    }
  }
}

void TIOParamBlock::Assign(const TIOParamBlock& Source) {
  // More than a shortcut: copying a block onto itself would free its palette in NewColorMap before
  // the entries were read.
  if (&Source == this) return;
  // Copies the plain and linked fields in one go; the setter calls below repeat some of them for
  // their side effects.
  fV = Source.fV;
  IsNativePixelFormat = Source.IsNativePixelFormat;
  ICO_Sizes = Source.ICO_Sizes;
  ICO_BitCount = Source.ICO_BitCount;
  fPXM_Comments = Source.fPXM_Comments;
  fGIF_Comments = Source.fGIF_Comments;
  fPNG_TextKeys = Source.fPNG_TextKeys;
  fPNG_TextValues = Source.fPNG_TextValues;
  fJPEG_MarkerList.Assign(&Source.fJPEG_MarkerList);
  fIPTC_Info.Assign(&Source.fIPTC_Info);
  fDICOM_Tags.Assign(&Source.fDICOM_Tags);
  // Through the setters, so that a bound view follows.
  SetDpiX(Source.fV.DpiX);
  // Like SetDpiX, this puts a whole number into the EXIF resolution; the copy of fE near the end
  // restores the source's exact value.
  SetDpiY(Source.fV.DpiY);
  // The entries are copied into an array of this block's own, so either block may free its palette
  // without affecting the other.
  if (Source.fColorMapCount > 0 && Source.fColorMap) {
    TRGB* m = NewColorMap(Source.fColorMapCount);
    std::copy(Source.fColorMap.get(), Source.fColorMap.get() + Source.fColorMapCount, m);
  } else {
    FreeColorMap();
  }
  // The index setters run in this order, so every index ends as the source's CUR_ImageIndex.
  SetTIFF_ImageIndex(Source.fV.TIFF_ImageIndex);
  SetGIF_ImageIndex(Source.fV.GIF_ImageIndex);
  SetDCX_ImageIndex(Source.fV.DCX_ImageIndex);
  SetICO_ImageIndex(Source.fV.ICO_ImageIndex);
  SetCUR_ImageIndex(Source.fV.CUR_ImageIndex);
  // Through the linked setter all five counts end as the source's AVI_FrameCount.
  SetAVI_FrameCount(Source.fV.AVI_FrameCount);
  // Objects the source never created are freed here rather than created empty.
  auto copyOpt = [](auto& mine, const auto& theirs, auto make) {
    if (!theirs) {
      mine.reset();
      return;
    }
    // An object that already exists is reused, so pointers handed out earlier stay valid in this
    // case.
    if (!mine) mine = make();
    mine->Assign(theirs.get());
  };
  copyOpt(fImagingAnnot, Source.fImagingAnnot, [this] { return std::make_unique<TIXImagingAnnot>(this); });
  copyOpt(fInputICC, Source.fInputICC, [] { return std::make_unique<TIXICC>(); });
  copyOpt(fOutputICC, Source.fOutputICC, [] { return std::make_unique<TIXICC>(); });
  copyOpt(fDefaultICC, Source.fDefaultICC, [] { return std::make_unique<TIXICC>(); });
  // The EXIF part with its thumbnail; both orientations end as the source's.
  fE = Source.fE;
  fEXIF_Tags = Source.fEXIF_Tags;
  fEXIF_MakerNote.Assign(&Source.fEXIF_MakerNote);
  if (Source.fEXIF_Bitmap) {
    // A new bitmap replaces the old one, so a pointer obtained from EXIF_Bitmap before the call
    // must not be used afterwards.
    fEXIF_Bitmap = std::make_unique<TIXBitmap>();
    fEXIF_Bitmap->Assign(Source.fEXIF_Bitmap.get());
  } else {
    fEXIF_Bitmap.reset();
  }
  fV.TIFF_Orientation = Source.fV.TIFF_Orientation;
  fV.XMP_Info = Source.fV.XMP_Info;
}

void TIOParamBlock::AssignCompressionInfo(const TIOParamBlock& Source) {
  // Fields are copied one by one, so anything not named here, such as the paper sizes, the PDF
  // title and the image indices, keeps its value. A new writing option has to be added to this
  // list by hand.
  const TIOParamValues& s = Source.fV;
  fV.BitsPerSample = s.BitsPerSample;
  fV.SamplesPerPixel = s.SamplesPerPixel;
  fV.TIFF_Compression = s.TIFF_Compression;
  fV.TIFF_PhotometInterpret = s.TIFF_PhotometInterpret;
  fV.TIFF_PlanarConf = s.TIFF_PlanarConf;
  // The orientation goes through its setter so that EXIF_Orientation follows.
  SetTIFF_Orientation(s.TIFF_Orientation);
  fV.TIFF_LZWDecompFunc = s.TIFF_LZWDecompFunc;
  fV.TIFF_LZWCompFunc = s.TIFF_LZWCompFunc;
  fV.TIFF_EnableAdjustOrientation = s.TIFF_EnableAdjustOrientation;
  fV.TIFF_JPEGQuality = s.TIFF_JPEGQuality;
  fV.TIFF_JPEGColorSpace = s.TIFF_JPEGColorSpace;
  fV.TIFF_FillOrder = s.TIFF_FillOrder;
  fV.TIFF_ZIPCompression = s.TIFF_ZIPCompression;
  fV.TIFF_StripCount = s.TIFF_StripCount;
  fV.GIF_Interlaced = s.GIF_Interlaced;
  fV.GIF_LZWDecompFunc = s.GIF_LZWDecompFunc;
  fV.GIF_LZWCompFunc = s.GIF_LZWCompFunc;
  fV.JPEG_ColorSpace = s.JPEG_ColorSpace;
  fV.JPEG_Quality = s.JPEG_Quality;
  fV.JPEG_DCTMethod = s.JPEG_DCTMethod;
  fV.JPEG_CromaSubsampling = s.JPEG_CromaSubsampling;
  fV.JPEG_OptimalHuffman = s.JPEG_OptimalHuffman;
  fV.JPEG_Smooth = s.JPEG_Smooth;
  fV.JPEG_Progressive = s.JPEG_Progressive;
  fV.J2000_ColorSpace = s.J2000_ColorSpace;
  fV.J2000_Rate = s.J2000_Rate;
  fV.J2000_ScalableBy = s.J2000_ScalableBy;
  fV.PCX_Version = s.PCX_Version;
  fV.PCX_Compression = s.PCX_Compression;
  fV.BMP_Version = s.BMP_Version;
  fV.BMP_Compression = s.BMP_Compression;
  fV.BMP_HandleTransparency = s.BMP_HandleTransparency;
  fV.PNG_Interlaced = s.PNG_Interlaced;
  fV.PNG_Filter = s.PNG_Filter;
  fV.PNG_Compression = s.PNG_Compression;
  fV.TGA_Compressed = s.TGA_Compressed;
  fV.TGA_GrayLevel = s.TGA_GrayLevel;
  fV.PS_Compression = s.PS_Compression;
  fV.PDF_Compression = s.PDF_Compression;
}

// ---- descriptions ------------------------------------------------------------------------

std::string TIOParamBlock::FileTypeStr() const {
  std::string r;
  // The name and the note come from separate lookups, and a format without a Describe function
  // gets no note; when neither lookup succeeds the text stays empty.
  if (const TIXFileFormatInfo* e = FindFormatByType(fV.FileType))
    r = e->FullName + " (" + plat::upper_ascii(GetFormatExtension(fV.FileType, 0)) + ")";
  if (const TIXFormatRow* row = IXFormatRowOf(fV.FileType); row && row->Describe) r += row->Describe(*this);
  return r;
}

std::int32_t TIOParamBlock::ImageDelayTime() const {
  switch (fV.FileType) {
    case ftGIF:
      // GIF delays are stored in hundredths of a second, so 10 becomes 100 ms.
      return fV.GIF_DelayTime * 10;
    case ftAVI:
      return IXRoundOr<std::int32_t>(fV.AVI_FrameDelayTime, 0);
    case ftMedia:
    case ftWMV:
      return IXRoundOr<std::int32_t>(fMEDIAFILE_FrameDelayTime, 0);
    case ftDICOM: {
      // Cine rate, then the recommended display frame rate, then the frame time.
      std::int32_t r = 0;
      int rate = DicomInteger(fDICOM_Tags, 0x0018, 0x0040);
      // Turns frames per second into milliseconds per frame: 30 gives 33.3, rounded to 33. A rate
      // of 2000 or more rounds to 0 and so falls through to the next source.
      if (rate > 0) r = std::int32_t(std::nearbyint(1000.0 / rate));
      if (r == 0) {
        rate = DicomInteger(fDICOM_Tags, 0x0008, 0x2144);
        if (rate > 0) r = std::int32_t(std::nearbyint(1000.0 / rate));
      }
      // This element is already a time in milliseconds, so it is only truncated: 33.37 gives 33.
      // When it is missing too, the result is 0.
      if (r == 0) r = IXTruncOr<std::int32_t>(DicomReal(fDICOM_Tags, 0x0018, 0x1063), 0);
      return r;
    }
    default:
      return 0;
  }
}
