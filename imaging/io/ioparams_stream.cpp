// The parameter block's own stored form: a version number, the EXIF data as a
// small TIFF, then every stored field in a fixed order. Each field has the
// version it was added in; older streams are read up to what they hold.
#include <cstring>
#include <utility>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixlists.h"
#include "imaging/container/ixmask.h"
#include "imaging/container/ixstoredint.h"
#include "imaging/container/ixstreams.h"
#include "imaging/io/imageio.h"
#include "imaging/io/iocodecs.h"
#include "imaging/io/ioparams.h"

namespace {

// Written at the head of each saved stream and used as the ceiling on load. A new field needs
// three matching edits: raise this number, write the field in SaveToStream, and read it at the
// same position in LoadFromStream behind a test for the new number. The position need not be the
// end: GIF_RAWLoad came with 49 yet sits between GIF_Action, from 12, and JPEG_ColorSpace, which
// has no test at all.
constexpr std::int32_t kStreamVersion = 49;

// Throws, so a caller's check needs no return after it: nothing past a failed test runs.
void Fail() { throw EReadError("Stream read error"); }

// ---- writing ----
void W4(TStream* S, std::int32_t v) { IXWriteInt32LE(S, v); }
void W1(TStream* S, std::uint8_t v) { S->WriteBuffer(&v, 1); }
// Three bytes per colour, blue first and with no padding, which is why the colour map check on
// load counts 3 bytes an entry.
void WRGB(TStream* S, const TRGB& c) {
  const std::uint8_t b[3] = {c.b, c.g, c.r};
  S->WriteBuffer(b, 3);
}
// Stores the bit pattern of the double lowest byte first by shifting, so the result does not
// depend on the machine's byte order. For 1.0, whose IEEE bits are 3FF0000000000000 in hex, the
// stream gets six zero bytes, then F0, then 3F. The memcpy reads the bits without breaking the
// aliasing rules.
void W8(TStream* S, double v) {
  std::uint64_t u;
  std::memcpy(&u, &v, 8);
  std::uint8_t b[8];
  for (int i = 0; i < 8; ++i) b[i] = std::uint8_t(u >> (8 * i));
  S->WriteBuffer(b, 8);
}
void WText(TStream* S, const std::string& t) { IXStreamWriteAnsiString(S, t); }

// ---- reading (every length is held to what the stream still has) ----
std::int64_t Left(TStream* S) { return S->Size() - S->Position(); }
std::int32_t R4(TStream* S) { return IXReadInt32LE(S); }
std::uint8_t R1(TStream* S) {
  std::uint8_t v;
  S->ReadBuffer(&v, 1);
  return v;
}
// Any nonzero byte counts as true, so flags are not range-checked the way REnum checks ordinals.
bool RBool(TStream* S) { return R1(S) != 0; }
// Fills TRGB by position, so it relies on the struct declaring its members in the blue, green, red
// order that WRGB writes.
TRGB RRGB(TStream* S) {
  std::uint8_t b[3];
  S->ReadBuffer(b, 3);
  return TRGB{b[0], b[1], b[2]};
}
// Inverse of W8: starts from the last byte, the highest, and shifts each earlier one in below it.
double R8(TStream* S) {
  std::uint8_t b[8];
  S->ReadBuffer(b, 8);
  std::uint64_t u = 0;
  for (int i = 7; i >= 0; --i) u = (u << 8) | b[i];
  double v;
  std::memcpy(&v, &u, 8);
  return v;
}
std::string RText(TStream* S) { return IXStreamReadAnsiString(S); }
// Peeks at the count, tests it, then steps back so that IXStreamReadStringList meets the count
// itself. The stream must therefore be able to seek.
void RTextList(TStream* S, std::vector<std::string>& L) {
  // Each item takes at least its 4-byte length: a count beyond that is damage.
  const std::int64_t at = S->Position();
  const std::int32_t n = R4(S);
  // Left is taken after the count was read, so it covers the items alone: 1000 items need at least
  // 4000 more bytes. The product is formed in 64 bits because a count of 0x40000000 times 4 would
  // not fit in 32.
  if (n < 0 || std::int64_t(n) * 4 > Left(S)) Fail();
  S->SetPosition(at);
  IXStreamReadStringList(S, L);
}
// An enumeration stored by ordinal; out-of-range bytes are damage.
template <class E>
E REnum(TStream* S, int Max) {
  // Max is the ordinal of the last enumerator and is itself accepted. The byte is unsigned, so no
  // lower test is needed. If an enumerator is added after the last one, the Max passed by the
  // caller has to move with it, or newly saved values will fail to load.
  const std::uint8_t v = R1(S);
  if (v > Max) Fail();
  return E(v);
}

}  // namespace

// Writes from the stream's current position without rewinding, so the block can follow other data.
// No field carries a tag or a name; only the order of these calls tells the reader what a byte
// belongs to, so swapping two lines breaks every stream already stored.
void TIOParamBlock::SaveToStream(TStream* Stream) {
  TStream* S = Stream;
  W4(S, kStreamVersion);

  // The EXIF data as a TIFF with no image. Annotations and the XMP packet are
  // not part of this form, so they stay out of it.
  {
    // The TIFF goes to memory first because its length must precede it in the output.
    TMemoryStream ms;
    // With no TIFF writer registered, ms stays empty and a length of 0 is written, which the
    // loader takes as no EXIF data.
    if (const TIXCodecs& c = IXCodecs(); c.TIFFWrite) {
      std::unique_ptr<TIXImagingAnnot> annot = std::move(fImagingAnnot);
      std::string xmp = std::move(fV.XMP_Info);
      // A moved-from string has an unspecified value, so it is emptied explicitly before the
      // writer sees the block.
      fV.XMP_Info.clear();
      // Puts the annotations and the XMP text back when the scope ends, also when TIFFWrite
      // throws, so saving leaves both as they were. It is declared after annot and xmp, hence
      // destroyed before them, and its references are still valid at that moment.
      struct TRestore {
        TIOParamBlock* P;
        std::unique_ptr<TIXImagingAnnot>& A;
        std::string& X;
        ~TRestore() {
          P->fImagingAnnot = std::move(A);
          P->fV.XMP_Info = std::move(X);
        }
      } restore{this, annot, xmp};
      bool aborting = false;
      TProgressRec p;
      p.Aborting = &aborting;
      c.TIFFWrite(&ms, false, nullptr, p, *this);
    }
    W4(S, std::int32_t(ms.Size()));
    if (ms.Size() > 0) IXCopyStream(S, &ms, 0);
  }

  WText(S, fV.FileName);
  W4(S, fV.FileType);
  W4(S, fV.BitsPerSample);
  W4(S, fV.SamplesPerPixel);
  W4(S, fV.Width);
  W4(S, fV.Height);
  W4(S, fV.DpiX);
  W4(S, fV.DpiY);
  // The count comes first and may be 0, in which case no entries follow.
  W4(S, fColorMapCount);
  for (std::int32_t i = 0; i < fColorMapCount; ++i) WRGB(S, fColorMap[std::size_t(i)]);
  W4(S, fV.ImageIndex);
  W4(S, fV.ImageCount);
  W1(S, fV.GetThumbnail);
  W1(S, fV.EnableAdjustOrientation);
  W1(S, fV.IsResource);
  W1(S, fV.TIFF_Compression);
  W4(S, fV.TIFF_ImageIndex);
  W1(S, fV.TIFF_PhotometInterpret);
  W4(S, fV.TIFF_PlanarConf);
  W4(S, fV.TIFF_NewSubfileType);
  W4(S, fV.TIFF_XPos);
  W4(S, fV.TIFF_YPos);
  WText(S, fV.TIFF_DocumentName);
  WText(S, fV.TIFF_ImageDescription);
  WText(S, fV.TIFF_PageName);
  W4(S, fV.TIFF_PageNumber);
  W4(S, fV.TIFF_PageCount);
  W4(S, fV.TIFF_ImageCount);
  W4(S, fV.TIFF_Orientation);
  W4(S, fV.TIFF_JPEGQuality);
  W1(S, fV.TIFF_JPEGColorSpace);
  W4(S, fV.TIFF_FillOrder);
  W4(S, fV.TIFF_ZIPCompression);
  W4(S, fV.TIFF_SubIndex);
  W1(S, fV.TIFF_ByteOrder);
  W4(S, fV.TIFF_GetTile);
  W4(S, fV.TIFF_StripCount);
  WText(S, fV.GIF_Version);
  W4(S, fV.GIF_ImageIndex);
  W4(S, fV.GIF_XPos);
  W4(S, fV.GIF_YPos);
  W4(S, fV.GIF_DelayTime);
  W1(S, fV.GIF_FlagTranspColor);
  WRGB(S, fV.GIF_TranspColor);
  W1(S, fV.GIF_Interlaced);
  W4(S, fV.GIF_WinWidth);
  W4(S, fV.GIF_WinHeight);
  WRGB(S, fV.GIF_Background);
  W4(S, fV.GIF_Ratio);
  W4(S, fV.GIF_ImageCount);
  IXStreamWriteStringList(S, fGIF_Comments);
  W1(S, fV.GIF_Action);
  W1(S, fV.GIF_RAWLoad);
  W1(S, fV.JPEG_ColorSpace);
  W4(S, fV.JPEG_Quality);
  W1(S, fV.JPEG_DCTMethod);
  W1(S, fV.JPEG_OptimalHuffman);
  W4(S, fV.JPEG_Smooth);
  W1(S, fV.JPEG_Progressive);
  W1(S, fV.JPEG_Scale);
  fJPEG_MarkerList.SaveToStream(S);
  W4(S, fV.OriginalWidth);
  W4(S, fV.OriginalHeight);
  W1(S, fV.JPEG_EnableAdjustOrientation);
  W1(S, fV.JPEG_GetExifThumbnail);
  W1(S, fV.JPEG_CromaSubsampling);
  W1(S, fV.J2000_ColorSpace);
  W8(S, fV.J2000_Rate);
  W1(S, fV.J2000_ScalableBy);
  W4(S, fV.PCX_Version);
  W1(S, fV.PCX_Compression);
  W1(S, fV.BMP_Version);
  W1(S, fV.BMP_Compression);
  W1(S, fV.BMP_HandleTransparency);
  W4(S, fV.ICO_ImageIndex);
  WRGB(S, fV.ICO_Background);
  // No element count is stored for the icon sizes or the bit depths. The loader walks the same two
  // arrays, so changing the length of either shifts everything behind it.
  for (const TIOICOSize& z : ICO_Sizes) {
    W4(S, z.Width);
    W4(S, z.Height);
  }
  for (std::int32_t b : ICO_BitCount) W4(S, b);
  W4(S, fV.CUR_ImageIndex);
  W4(S, fV.CUR_XHotSpot);
  W4(S, fV.CUR_YHotSpot);
  WRGB(S, fV.CUR_Background);
  W1(S, fV.PNG_Interlaced);
  WRGB(S, fV.PNG_Background);
  W1(S, fV.PNG_Filter);
  W4(S, fV.PNG_Compression);
  IXStreamWriteStringList(S, fPNG_TextKeys);
  IXStreamWriteStringList(S, fPNG_TextValues);
  fDICOM_Tags.SaveToStream(S);
  W8(S, fV.DICOM_WindowCenterOffset);
  W1(S, fV.DICOM_Range);
  W1(S, fV.PSD_LoadLayers);
  W1(S, fV.PSD_ReplaceLayers);
  W1(S, fV.PSD_HasPremultipliedAlpha);
  W8(S, fV.HDP_ImageQuality);
  W1(S, fV.HDP_Lossless);
  W4(S, fV.TGA_XPos);
  W4(S, fV.TGA_YPos);
  W1(S, fV.TGA_Compressed);
  WText(S, fV.TGA_Descriptor);
  WText(S, fV.TGA_Author);
  W8(S, fV.TGA_Date);
  WText(S, fV.TGA_ImageName);
  WRGB(S, fV.TGA_Background);
  W8(S, fV.TGA_AspectRatio);
  W8(S, fV.TGA_Gamma);
  W1(S, fV.TGA_GrayLevel);
  fIPTC_Info.SaveToStream(S);
  IXStreamWriteStringList(S, fPXM_Comments);
  W4(S, fV.AVI_FrameCount);
  W8(S, fV.AVI_FrameDelayTime);
  W4(S, fV.PS_PaperWidth);
  W4(S, fV.PS_PaperHeight);
  W1(S, fV.PS_Compression);
  WText(S, fV.PS_Title);
  W4(S, fV.PDF_PaperWidth);
  W4(S, fV.PDF_PaperHeight);
  W1(S, fV.PDF_Compression);
  WText(S, fV.PDF_Title);
  WText(S, fV.PDF_Author);
  WText(S, fV.PDF_Subject);
  WText(S, fV.PDF_Keywords);
  WText(S, fV.PDF_Creator);
  WText(S, fV.PDF_Producer);
  W4(S, fV.DCX_ImageIndex);
  // The annotations have no place in this form.
  InputICCProfile()->SaveToStream(S, false);
  // The three profiles sit side by side here but did not arrive together: the loader expects the
  // first two from version 17 and the default one from 33.
  OutputICCProfile()->SaveToStream(S, false);
  DefaultICCProfile()->SaveToStream(S, false);
  W1(S, fV.RAW_HalfSize);
  W8(S, fV.RAW_Gamma);
  W8(S, fV.RAW_Bright);
  W8(S, fV.RAW_RedScale);
  W8(S, fV.RAW_BlueScale);
  W1(S, fV.RAW_QuickInterpolate);
  W1(S, fV.RAW_UseAutoWB);
  W1(S, fV.RAW_UseCameraWB);
  W1(S, fV.RAW_FourColorRGB);
  WText(S, fV.RAW_Camera);
  W1(S, fV.RAW_GetExifThumbnail);
  W1(S, fV.RAW_AutoAdjustColors);
  WText(S, fV.RAW_ExtraParams);
  W4(S, fV.MEDIAFILE_FrameCount);
  W8(S, fMEDIAFILE_FrameDelayTime);
  W1(S, fV.BMPRAW_ChannelOrder);
  W1(S, fV.BMPRAW_Planes);
  W4(S, fV.BMPRAW_RowAlign);
  W4(S, fV.BMPRAW_HeaderSize);
  W1(S, fV.BMPRAW_DataFormat);
}

// Reads from the current position in exactly the order SaveToStream writes. A field newer than the
// stream is skipped without consuming bytes and is not reset here, so callers wanting defaults
// must start from a fresh block. Fields are assigned as they are read: if an exception ends the
// load, those already read keep their new values.
void TIOParamBlock::LoadFromStream(TStream* Stream) {
  TStream* S = Stream;
  std::int32_t v = R4(S);
  // A stream with a higher number is read with the layout of version 49.
  if (v > kStreamVersion) v = kStreamVersion;
  if (v < 0) Fail();

  if (v >= 43) {
    const std::int32_t n = R4(S);
    // Checked before anything is copied, so a negative or oversized length ends the load.
    if (n < 0 || n > Left(S)) Fail();
    if (n > 0) {
      TMemoryStream ms;
      // The bytes are taken out of S before the codec is looked up or run. Whether the reader is
      // absent, fails or stops early, S already stands at FileName and the fields below stay
      // aligned.
      IXCopyStream(&ms, S, n);
      ms.SetPosition(0);
      if (const TIXCodecs& c = IXCodecs(); c.TIFFRead) {
        // The datastream holds one page; what the reader sets beyond the EXIF
        // fields is overwritten by the items below, but not the XMP packet or
        // the annotations, which this form does not carry.
        std::string xmp = fV.XMP_Info;
        // Moved out, so the block holds no annotations while the reader runs, and whatever the
        // reader may attach is replaced when the originals return.
        std::unique_ptr<TIXImagingAnnot> annot = std::move(fImagingAnnot);
        const std::int32_t subIndex = fV.TIFF_SubIndex;
        // Needs no saving beforehand: the stored TIFF_ImageIndex is read below for every version.
        fV.TIFF_ImageIndex = 0;
        fV.TIFF_SubIndex = -1;
        bool aborting = false;
        TProgressRec p;
        p.Aborting = &aborting;
        TIXMaskOut mask;
        std::int32_t pages = 0;
        try {
          c.TIFFRead(nullptr, &ms, pages, *this, p, true, &mask, false, true, false, false, nullptr);
        } catch (const std::exception&) {
          // A damaged EXIF block gives no EXIF data; the rest of the stream still reads.
        }
        fV.XMP_Info = std::move(xmp);
        fImagingAnnot = std::move(annot);
        fV.TIFF_SubIndex = subIndex;
      }
    }
  }

  fV.FileName = RText(S);
  // Versions 0 and 1 kept the file type in one byte; from 2 on it takes four.
  fV.FileType = v < 2 ? R1(S) : R4(S);
  fV.BitsPerSample = R4(S);
  fV.SamplesPerPixel = R4(S);
  fV.Width = R4(S);
  fV.Height = R4(S);
  fV.DpiX = R4(S);
  fV.DpiY = R4(S);
  const std::int32_t colors = R4(S);
  // The old map goes even when the stream has none, so a count of 0 or less leaves the block
  // without a colour map.
  FreeColorMap();
  if (colors > 0) {
    // Tested before NewColorMap, so a damaged count cannot ask for a huge allocation. 256 colours
    // need 768 bytes still in the stream.
    if (std::int64_t(colors) * 3 > Left(S)) Fail();
    TRGB* map = NewColorMap(colors);
    for (std::int32_t i = 0; i < colors; ++i) map[i] = RRGB(S);
  }
  if (v >= 25) {
    fV.ImageIndex = R4(S);
    fV.ImageCount = R4(S);
    fV.GetThumbnail = RBool(S);
  }
  if (v >= 38) fV.EnableAdjustOrientation = RBool(S);
  if (v >= 44) fV.IsResource = RBool(S);
  fV.TIFF_Compression = REnum<TIOTIFFCompression>(S, ioTIFF_UNKNOWN);
  fV.TIFF_ImageIndex = R4(S);
  fV.TIFF_PhotometInterpret = REnum<TIOTIFFPhotometInterpret>(S, ioTIFF_CIELAB);
  fV.TIFF_PlanarConf = R4(S);
  if (v >= 47) fV.TIFF_NewSubfileType = R4(S);
  fV.TIFF_XPos = R4(S);
  fV.TIFF_YPos = R4(S);
  fV.TIFF_DocumentName = RText(S);
  fV.TIFF_ImageDescription = RText(S);
  fV.TIFF_PageName = RText(S);
  fV.TIFF_PageNumber = R4(S);
  fV.TIFF_PageCount = R4(S);
  if (v >= 4) fV.TIFF_ImageCount = R4(S);
  if (v >= 6) fV.TIFF_Orientation = R4(S);
  if (v >= 10) fV.TIFF_JPEGQuality = R4(S);
  if (v >= 16) fV.TIFF_JPEGColorSpace = REnum<TIOJPEGColorspace>(S, ioJPEG_YCbCrK);
  if (v >= 26) fV.TIFF_FillOrder = R4(S);
  if (v >= 30) fV.TIFF_ZIPCompression = R4(S);
  if (v >= 31) fV.TIFF_SubIndex = R4(S);
  if (v >= 32) fV.TIFF_ByteOrder = REnum<TIOByteOrder>(S, ioLittleEndian);
  if (v >= 40) fV.TIFF_GetTile = R4(S);
  if (v >= 46) fV.TIFF_StripCount = R4(S);
  fV.GIF_Version = RText(S);
  fV.GIF_ImageIndex = R4(S);
  fV.GIF_XPos = R4(S);
  fV.GIF_YPos = R4(S);
  fV.GIF_DelayTime = R4(S);
  fV.GIF_FlagTranspColor = RBool(S);
  fV.GIF_TranspColor = RRGB(S);
  fV.GIF_Interlaced = RBool(S);
  fV.GIF_WinWidth = R4(S);
  fV.GIF_WinHeight = R4(S);
  fV.GIF_Background = RRGB(S);
  fV.GIF_Ratio = R4(S);
  if (v >= 4) fV.GIF_ImageCount = R4(S);
  if (v >= 9) RTextList(S, fGIF_Comments);
  if (v >= 12) fV.GIF_Action = REnum<TIXGIFAction>(S, ioGIF_RestorePrev);
  if (v >= 49) fV.GIF_RAWLoad = RBool(S);
  fV.JPEG_ColorSpace = REnum<TIOJPEGColorspace>(S, ioJPEG_YCbCrK);
  fV.JPEG_Quality = R4(S);
  fV.JPEG_DCTMethod = REnum<TIOJPEGDctMethod>(S, ioJPEG_FLOAT);
  fV.JPEG_OptimalHuffman = RBool(S);
  fV.JPEG_Smooth = R4(S);
  fV.JPEG_Progressive = RBool(S);
  if (v >= 1) fV.JPEG_Scale = REnum<TIOJPEGScale>(S, ioJPEG_EIGHTH);
  if (v >= 4) fJPEG_MarkerList.LoadFromStream(S);
  if (v >= 7) {
    fV.OriginalWidth = R4(S);
    fV.OriginalHeight = R4(S);
  }
  if (v >= 20) {
    fV.JPEG_EnableAdjustOrientation = RBool(S);
    fV.JPEG_GetExifThumbnail = RBool(S);
  }
  if (v >= 39) fV.JPEG_CromaSubsampling = REnum<TIOJPEGCromaSubsampling>(S, ioJPEG_NONE);
  if (v >= 8) {
    fV.J2000_ColorSpace = REnum<TIOJ2000ColorSpace>(S, ioJ2000_YCbCr);
    fV.J2000_Rate = R8(S);
    fV.J2000_ScalableBy = REnum<TIOJ2000ScalableBy>(S, ioJ2000_Resolution);
  }
  fV.PCX_Version = R4(S);
  fV.PCX_Compression = REnum<TIOPCXCompression>(S, ioPCX_RLE);
  fV.BMP_Version = REnum<TIOBMPVersion>(S, ioBMP_BMOS2V2);
  fV.BMP_Compression = REnum<TIOBMPCompression>(S, ioBMP_RLE);
  if (v >= 28) fV.BMP_HandleTransparency = RBool(S);
  // Version 0 has two 4-byte values here in place of the single index. They are read only to move
  // past them, and the index becomes 0.
  if (v == 0) {
    R4(S), R4(S);
    fV.ICO_ImageIndex = 0;
  } else {
    fV.ICO_ImageIndex = R4(S);
  }
  if (v >= 3) fV.ICO_Background = RRGB(S);
  if (v >= 11) {
    for (TIOICOSize& z : ICO_Sizes) {
      z.Width = R4(S);
      z.Height = R4(S);
    }
    for (std::int32_t& b : ICO_BitCount) b = R4(S);
  }
  // Again two values in version 0, against three later, so the branches consume 8 and 12 bytes.
  if (v == 0) {
    R4(S), R4(S);
    fV.CUR_ImageIndex = fV.CUR_XHotSpot = fV.CUR_YHotSpot = 0;
  } else {
    fV.CUR_ImageIndex = R4(S);
    fV.CUR_XHotSpot = R4(S);
    fV.CUR_YHotSpot = R4(S);
  }
  if (v >= 3) fV.CUR_Background = RRGB(S);
  fV.PNG_Interlaced = RBool(S);
  fV.PNG_Background = RRGB(S);
  fV.PNG_Filter = REnum<TIOPNGFilter>(S, ioPNG_FILTER_ALL);
  fV.PNG_Compression = R4(S);
  if (v >= 23) {
    RTextList(S, fPNG_TextKeys);
    RTextList(S, fPNG_TextValues);
  }
  if (v >= 37) {
    // Emptied only once the stream is known to carry tags; before version 37 the block keeps those
    // it had.
    fDICOM_Tags.Clear();
    fDICOM_Tags.LoadFromStream(S);
  }
  if (v >= 48) {
    fV.DICOM_WindowCenterOffset = R8(S);
    fV.DICOM_Range = REnum<TIXDICOMRange>(S, ixdrSetBlackWhite);
  }
  if (v >= 27) fV.PSD_LoadLayers = RBool(S);
  if (v >= 34) fV.PSD_ReplaceLayers = RBool(S);
  if (v >= 36) fV.PSD_HasPremultipliedAlpha = RBool(S);
  if (v >= 41) {
    fV.HDP_ImageQuality = R8(S);
    fV.HDP_Lossless = RBool(S);
  }
  if (v >= 3) {
    fV.TGA_XPos = R4(S);
    fV.TGA_YPos = R4(S);
    fV.TGA_Compressed = RBool(S);
    fV.TGA_Descriptor = RText(S);
    fV.TGA_Author = RText(S);
    fV.TGA_Date = R8(S);
    fV.TGA_ImageName = RText(S);
    fV.TGA_Background = RRGB(S);
    fV.TGA_AspectRatio = R8(S);
    fV.TGA_Gamma = R8(S);
    fV.TGA_GrayLevel = RBool(S);
  }
  if (v >= 4) fIPTC_Info.LoadFromStream(S);
  if (v >= 5) RTextList(S, fPXM_Comments);
  if (v >= 6) {
    fV.AVI_FrameCount = R4(S);
    // Versions 6 to 44 stored a 4-byte integer, later ones an 8-byte double, so an old 40 becomes
    // 40.0. Reading the wrong width would shift all later fields by 4 bytes.
    fV.AVI_FrameDelayTime = v < 45 ? double(R4(S)) : R8(S);
  }
  if (v >= 14) {
    fV.PS_PaperWidth = R4(S);
    fV.PS_PaperHeight = R4(S);
    fV.PS_Compression = REnum<TIOPSCompression>(S, ioPS_JPEG);
    fV.PS_Title = RText(S);
    fV.PDF_PaperWidth = R4(S);
    fV.PDF_PaperHeight = R4(S);
    fV.PDF_Compression = REnum<TIOPDFCompression>(S, ioPDF_LZW);
  }
  if (v >= 15) {
    fV.PDF_Title = RText(S);
    fV.PDF_Author = RText(S);
    fV.PDF_Subject = RText(S);
    fV.PDF_Keywords = RText(S);
    fV.PDF_Creator = RText(S);
    fV.PDF_Producer = RText(S);
  }
  if (v >= 18) fV.DCX_ImageIndex = R4(S);
  if (v >= 13) ImagingAnnot();  // nothing stored; the object exists afterwards
  if (v >= 17) {
    InputICCProfile()->LoadFromStream(S, false);
    OutputICCProfile()->LoadFromStream(S, false);
  }
  if (v >= 33) DefaultICCProfile()->LoadFromStream(S, false);
  if (v >= 18) {
    fV.RAW_HalfSize = RBool(S);
    fV.RAW_Gamma = R8(S);
    fV.RAW_Bright = R8(S);
    fV.RAW_RedScale = R8(S);
    fV.RAW_BlueScale = R8(S);
    fV.RAW_QuickInterpolate = RBool(S);
    fV.RAW_UseAutoWB = RBool(S);
    fV.RAW_UseCameraWB = RBool(S);
    fV.RAW_FourColorRGB = RBool(S);
    fV.RAW_Camera = RText(S);
    fV.RAW_GetExifThumbnail = RBool(S);
  }
  if (v >= 22) fV.RAW_AutoAdjustColors = RBool(S);
  if (v >= 35) fV.RAW_ExtraParams = RText(S);
  if (v >= 21) {
    fV.MEDIAFILE_FrameCount = R4(S);
    // Changed width at version 45 together with AVI_FrameDelayTime, so the two tests must stay the
    // same.
    fMEDIAFILE_FrameDelayTime = v < 45 ? double(R4(S)) : R8(S);
  }
  if (v >= 23) {
    fV.BMPRAW_ChannelOrder = REnum<TIOBMPRAWChannelOrder>(S, coBGR);
    fV.BMPRAW_Planes = REnum<TIOBMPRAWPlanes>(S, plPlanar);
    fV.BMPRAW_RowAlign = R4(S);
    fV.BMPRAW_HeaderSize = R4(S);
  }
  if (v >= 42) fV.BMPRAW_DataFormat = REnum<TIOBMPRAWDataFormat>(S, dfTextHex);
}

void TIOParamBlock::SaveToFile(const std::string& FileName) {
  TIXWideFileStream f(FileName, fmCreate);
  SaveToStream(&f);
}

void TIOParamBlock::LoadFromFile(const std::string& FileName) {
  // Other programs may still read the file but not write to it while it is open, so the lengths
  // checked against the stream size hold during the load.
  TIXWideFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&f);
}
