// JPEG reading: the datastream through the library into a TIXBitmap, the saved
// markers, the resolution, the embedded profile and the metadata blocks into the
// parameter block.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "imaging/codecs/codecsupport.h"
#include "imaging/codecs/jpeg/jpeg.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixencoders.h"
#include "imaging/container/ixsettings.h"
#include "imaging/container/ixstreams.h"
#include "imaging/io/imageio.h"
#include "imaging/io/iocolor.h"
#include "imaging/io/ioexif.h"
#include "imaging/io/ioparams.h"

namespace {

// A Huffman-coded scan needs at least one bit per 8 x 8 block of a component, so
// no datastream holds more than 512 pixels per byte; twice that leaves room for
// arithmetic coding of flat pictures while a few bytes claiming a gigapixel
// image still take the failure path before anything is allocated.
constexpr double kMaxPixelsPerByte = 1024;
// Coefficient buffers of progressive datastreams above this would need a backing
// store, which the library refuses: a cap on what a hostile header can make it take.
constexpr long kLibraryMemory = 1L << 30;

/// The library objects of one decode, released in every case.
struct TDecoder {
  TIXJpegErrorMgr Err;
  jpeg_decompress_struct Info{};
  bool Created = false;
  std::unique_ptr<TIXJpegSource> Source;

  TDecoder() { Err.Attach(&Info); }
  ~TDecoder() {
    if (Created) jpeg_destroy_decompress(&Info);
  }
  TDecoder(const TDecoder&) = delete;
  TDecoder& operator=(const TDecoder&) = delete;
};

int ScaleDenominator(TIOParamBlock& P, const jpeg_decompress_struct& I) {
  switch (P.JPEG_Scale()) {
    case ioJPEG_HALF: return 2;
    case ioJPEG_QUARTER: return 4;
    case ioJPEG_EIGHTH: return 8;
    case ioJPEG_AUTOCALC:
      if (P.Width() > 0 && P.Height() > 0)
        for (int d : {8, 4, 2})
          if (int(I.image_width) / d >= P.Width() && int(I.image_height) / d >= P.Height()) return d;
      return 1;
    default: return 1;
  }
}

J_DCT_METHOD DctMethodOf(TIOJPEGDctMethod M) {
  switch (M) {
    case ioJPEG_IFAST: return JDCT_IFAST;
    case ioJPEG_FLOAT: return JDCT_FLOAT;
    default: return JDCT_ISLOW;
  }
}

/// The saved markers into the block's list, in datastream order; the first APP0
/// is the JFIF header the writer makes anew.
void TransferMarkers(jpeg_decompress_struct& I, TIOParamBlock& P) {
  TIXMarkerList* ml = P.JPEG_MarkerList();
  ml->Clear();
  bool firstApp0 = true;
  for (jpeg_saved_marker_ptr m = I.marker_list; m; m = m->next) {
    if (m->marker == JPEG_APP0 && firstApp0) {
      firstApp0 = false;
      continue;
    }
    ml->AddMarker(m->marker, m->data, std::uint16_t(std::min<unsigned>(m->data_length, 65535)));
  }
}

/// IPTC, EXIF and XMP from the marker list.
void ReadMetaBlocks(TIOParamBlock& P, TIXBitmap* Bitmap, bool Decoded) {
  TIXMarkerList* ml = P.JPEG_MarkerList();
  for (int i = 0; i < ml->Count(); ++i)
    if (ml->GetMarkerType(i) == IXJPEG_APP13 &&
        P.IPTC_Info()->LoadFromStandardBuffer(ml->GetMarkerData(i), ml->GetMarkerLength(i)))
      break;

  const std::int32_t dpiX = P.DpiX(), dpiY = P.DpiY();
  for (int i = 0; i < ml->Count(); ++i) {
    if (ml->GetMarkerType(i) != IXJPEG_APP1 || !IXLoadEXIFFromBuffer(ml->GetMarkerData(i), ml->GetMarkerLength(i), &P))
      continue;
    const double exifX = P.EXIF_XResolution(), exifY = P.EXIF_YResolution();
    if (dpiX == 1 && dpiY == 1) {
      // No density in the JFIF header: the EXIF resolution stands in. It arrives
      // per inch already (the TIFF reader converts a centimetre unit); one no
      // integer holds gives the default resolution.
      const TIXImageGlobalSettings* g = IXGetGlobalSettings();
      P.SetResolution(IXTruncOr(exifX, g->DefaultDPIX()), IXTruncOr(exifY, g->DefaultDPIY()), exifX, exifY);
    } else {
      P.SetResolution(dpiX, dpiY, exifX, exifY);
    }
    // Only pixels that were decoded are turned; a parameters-only read keeps the
    // orientation for whoever decodes the image later.
    if (P.JPEG_EnableAdjustOrientation() && Decoded && Bitmap && !Bitmap->IsEmpty()) {
      IXApplyEXIFOrientation(Bitmap, P.EXIF_Orientation());
      P.SetEXIF_Orientation(1);
    }
    break;
  }

  for (int i = 0; i < ml->Count(); ++i) {
    if (ml->GetMarkerType(i) != IXJPEG_APP1 || !IXFindXMPPacket(ml->GetMarkerData(i), ml->GetMarkerLength(i)))
      continue;
    std::string xmp;
    if (IXLoadXMPFromAPP1(ml->GetMarkerData(i), ml->GetMarkerLength(i), xmp)) P.SetXMP_Info(xmp);
    break;
  }
}

/// How decoded rows reach the bitmap.
enum class TRowPath { Direct, Gray8, ManagedRGB, CMYKToRGB, CMYK, Unknown };

}  // namespace

std::int32_t IXJpegRead(TStream* Stream, TStream* TableStream, TIXBitmap* Bitmap, TIOParamBlock& IOParams,
                        TProgressRec& Progress, bool Preview, bool Raw, bool ReadMetaTags, bool InvertCMYK,
                        bool FreeICC, bool ReadICC, std::int32_t MaxRows, bool NativePixelFormat) {
  bool localAbort = false;
  bool& aborting = Progress.Aborting ? *Progress.Aborting : localAbort;
  const std::int64_t start = Stream->Position();

  // The EXIF thumbnail instead of the image, when the file has one.
  if (IOParams.JPEG_GetExifThumbnail()) {
    if (TIXBitmap* t = IOParams.EXIF_Bitmap()) t->FreeImage(true);
    IOParams.SetJPEG_GetExifThumbnail(false);
    const std::int32_t w = IOParams.Width(), h = IOParams.Height();
    IXJpegRead(Stream, TableStream, Bitmap, IOParams, Progress, true, Raw, true, InvertCMYK, FreeICC, false, -1,
               IOParams.IsNativePixelFormat);
    Stream->Seek(start, soBeginning);
    IOParams.SetJPEG_GetExifThumbnail(true);
    if (TIXBitmap* t = IOParams.EXIF_Bitmap(); t && !t->IsEmpty() && Bitmap) {
      Bitmap->Assign(t);
      return 0;
    }
    IOParams.SetWidth(w);
    IOParams.SetHeight(h);
    IOParams.SetOriginalWidth(w);
    IOParams.SetOriginalHeight(h);
  }

  IOParams.SetJPEG_WarningTot(0);
  IOParams.SetJPEG_WarningCode(0);

  const std::int64_t at = IXJpegProbe(Stream, true);
  if (at < 0) {
    IXFailReason(Progress, IXNotFormat("JPEG"));
    aborting = true;
    return 0;
  }
  Stream->Seek(at, soBeginning);
  if (ReadICC) IXJpegReadICC(Stream, IOParams);
  const bool cms = IOParams.InputICCProfileOpt() != nullptr && IXGetGlobalSettings()->EnableCMS();

  TDecoder D;
  D.Err.Aborting = &aborting;
  jpeg_decompress_struct& I = D.Info;
  std::int32_t rows = 0;
  bool decoded = false;
  int tableError = -1;
  std::vector<std::uint8_t> buffer;

  // Every stretch of library calls runs guarded; a library error ends the decode
  // with the abort flag set (the error exit sets it) and goes on to the markers.
  [&] {
    if (!IXJpegGuard(D.Err, [&] { jpeg_create_decompress(&I); })) return;
    D.Created = true;
    if (aborting) return;
    I.mem->max_memory_to_use = kLibraryMemory;
    D.Source = std::make_unique<TIXJpegSource>(&I, &aborting);

    if (TableStream && TableStream != Stream && !Preview) {
      D.Source->SetStream(TableStream);
      if (!IXJpegGuard(D.Err, [&] { jpeg_read_header(&I, FALSE); })) {
        tableError = D.Err.ErrorCode;
        return;
      }
    }
    D.Source->SetStream(Stream);
    const bool header = IXJpegGuard(D.Err, [&] {
      jpeg_save_markers(&I, JPEG_COM, 0xFFFF);
      for (int m = 0; m < 16; ++m) jpeg_save_markers(&I, JPEG_APP0 + m, 0xFFFF);
      jpeg_read_header(&I, TRUE);
    });
    if (!header || aborting) {
      IXFailReason(Progress, header ? std::string(kIXCutShort) : IXJpegMessageText(D.Err.ErrorCode));
      aborting = true;
      return;
    }

    IOParams.SetImageCount(1);
    IOParams.SetBitsPerSample(8);
    const bool rgbData = I.jpeg_color_space == JCS_RGB;
    TRowPath path = TRowPath::Unknown;
    TIXPixelFormat format = ix24RGB;
    switch (I.jpeg_color_space) {
      case JCS_GRAYSCALE:
        IOParams.SetJPEG_ColorSpace(ioJPEG_GRAYLEV);
        IOParams.SetSamplesPerPixel(1);
        format = NativePixelFormat ? ix8g : ix24RGB;
        // The library spreads gray to three bytes itself where the bitmap wants them.
        I.out_color_space = format == ix8g ? JCS_GRAYSCALE : JCS_EXT_BGR;
        path = format == ix8g ? TRowPath::Gray8 : TRowPath::Direct;
        break;
      case JCS_RGB:
      case JCS_YCbCr:
        IOParams.SetJPEG_ColorSpace(rgbData ? ioJPEG_RGB : ioJPEG_YCbCr);
        IOParams.SetSamplesPerPixel(3);
        if (Raw) {
          // The components as stored, in stored order.
          I.out_color_space = I.jpeg_color_space;
          path = TRowPath::Direct;
        } else {
          I.out_color_space = JCS_EXT_BGR;
          path = cms ? TRowPath::ManagedRGB : TRowPath::Direct;
        }
        break;
      case JCS_CMYK:
      case JCS_YCCK:
        IOParams.SetJPEG_ColorSpace(I.jpeg_color_space == JCS_CMYK ? ioJPEG_CMYK : ioJPEG_YCbCrK);
        IOParams.SetSamplesPerPixel(4);
        I.out_color_space = JCS_CMYK;
        format = NativePixelFormat ? ixCMYK : ix24RGB;
        path = format == ixCMYK ? TRowPath::CMYK : TRowPath::CMYKToRGB;
        break;
      default:
        break;
    }
    I.dct_method = DctMethodOf(IOParams.JPEG_DCTMethod());

    if (I.density_unit == 0 || I.density_unit == 1) {
      IOParams.SetDpiX(I.X_density);
      IOParams.SetDpiY(I.Y_density);
    } else if (I.density_unit == 2) {
      IOParams.SetDpiX(IXTruncOr<std::int32_t>(I.X_density * 2.54, 0));
      IOParams.SetDpiY(IXTruncOr<std::int32_t>(I.Y_density * 2.54, 0));
    }
    IOParams.FreeColorMap();
    IOParams.SetJPEG_Progressive(I.progressive_mode != 0);
    IOParams.SetOriginalWidth(std::int32_t(I.image_width));
    IOParams.SetOriginalHeight(std::int32_t(I.image_height));
    const int d = ScaleDenominator(IOParams, I);
    I.scale_num = 1;
    I.scale_denom = unsigned(d);
    IOParams.SetJPEG_Scale_Used(d);

    if (Preview) {
      IOParams.SetWidth(std::int32_t(I.image_width));
      IOParams.SetHeight(std::int32_t(I.image_height));
      return;
    }
    // A colour space the bitmap cannot hold would give an image of unset pixels.
    if (path == TRowPath::Unknown || !Bitmap ||
        !IXPlausibleImageSize(I.image_width, I.image_height, IXStreamBytesLeft(Stream) + 1024, kMaxPixelsPerByte)) {
      if (path == TRowPath::Unknown) IXFailReason(Progress, "unsupported colour space");
      else if (Bitmap) IXFailReason(Progress, IXTooLarge(I.image_width, I.image_height));
      aborting = true;
      return;
    }
    if (!IXJpegGuard(D.Err, [&] { jpeg_start_decompress(&I); }) || aborting) {
      IXFailReason(Progress, IXJpegMessageText(D.Err.ErrorCode));
      aborting = true;
      return;
    }
    const int W = int(I.output_width), H = int(I.output_height);
    IOParams.SetWidth(W);
    IOParams.SetHeight(H);
    buffer.assign(std::size_t(W) * 4, 0);

    TIXAccessGuard access(Bitmap, ixdWrite);
    // A row limit (a TIFF strip of a larger stream) bounds the bitmap too.
    if (!Bitmap->Allocate(W, MaxRows >= 0 ? std::min(H, MaxRows) : H, format)) {
      aborting = true;
      return;
    }
    decoded = true;
    if (MaxRows < 0) MaxRows = Bitmap->Height();

    Progress.per1 = 100.0 / H;
    Progress.val = 0;
    int last = -1;
    const TIXJpegConvertColor convert = IXJpegConvertColor();
    try {
      while (I.output_scanline < I.output_height && rows < MaxRows && !aborting) {
        std::uint8_t* line = Bitmap->ScanLine(rows);
        if (!line) break;
        const bool viaBuffer = path == TRowPath::ManagedRGB || path == TRowPath::CMYKToRGB ||
                               (path == TRowPath::CMYK && InvertCMYK);
        JSAMPROW target = viaBuffer ? buffer.data() : line;
        JDIMENSION got = 0;
        if (!IXJpegGuard(D.Err, [&] { got = jpeg_read_scanlines(&I, &target, 1); })) break;
        if (got == 0) break;
        switch (path) {
          case TRowPath::ManagedRGB:
            convert(buffer.data(), ixcmsBGR, line, ixcmsBGR, W, &IOParams);
            break;
          case TRowPath::CMYKToRGB:
          case TRowPath::CMYK:
            if (InvertCMYK)
              for (int i = 0; i < W * 4; ++i) buffer[std::size_t(i)] = std::uint8_t(255 - buffer[std::size_t(i)]);
            if (path == TRowPath::CMYKToRGB)
              convert(buffer.data(), ixcmsCMYK, line, ixcmsBGR, W, &IOParams);
            else if (InvertCMYK)
              std::memcpy(line, buffer.data(), std::size_t(W) * 4);
            break;
          default:
            break;
        }
        rows += std::int32_t(got);
        Progress.val += std::int32_t(got);
        if (Progress.fOnProgress) {
          const int p = int(std::trunc(Progress.val * Progress.per1));
          if (p != last) {
            last = p;
            Progress.fOnProgress(Progress.Sender, p);
          }
        }
      }
    } catch (...) {
      aborting = true;
    }
    if (rows < MaxRows) aborting = true;
  }();

  if (D.Created) {
    TransferMarkers(I, IOParams);
    if (FreeICC && cms) {
      TIXICC* icc = IOParams.InputICCProfileOpt();
      if (icc && icc->IsTransforming()) {
        icc->FreeTransform();
        IOParams.JPEG_MarkerList()->DeleteMarkerInstances(IXJPEG_APP2);
      }
    }
    if (!aborting && !Preview) {
      // Finishing after a row limit is a "too few scanlines" message, which the
      // error exit lets pass: the flag is not the caller's concern any more here.
      D.Err.Aborting = nullptr;
      if (!IXJpegGuard(D.Err, [&] { jpeg_finish_decompress(&I); })) aborting = true;
    }
    if (D.Err.WarningCount() > 0) {
      IOParams.SetJPEG_WarningTot(D.Err.WarningCount());
      IOParams.SetJPEG_WarningCode(D.Err.LastMessageCode());
    }
  }
  buffer.clear();
  D.Source.reset();

  if (ReadMetaTags && D.Created) ReadMetaBlocks(IOParams, Bitmap, decoded && !Preview);
  if (tableError >= 0) throw EIXJpegException(IXJpegMessageText(tableError));
  return rows;
}
