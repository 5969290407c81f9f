// JPEG writing: a TIXBitmap through the library with the options and the markers
// of the parameter block.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "imaging/codecs/codecsupport.h"
#include "imaging/codecs/jpeg/jpeg.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixsettings.h"
#include "imaging/io/imageio.h"
#include "imaging/io/iocolor.h"
#include "imaging/io/ioparams.h"

namespace {

/// The library objects of one encode, released in every case.
struct TEncoder {
  TIXJpegErrorMgr Err;
  jpeg_compress_struct Info{};
  // Set only after jpeg_create_compress has succeeded, so the destructor never destroys an object
  // that was not set up.
  bool Created = false;
  std::unique_ptr<TIXJpegDestination> Dest;

  TEncoder() { Err.Attach(&Info); }
  ~TEncoder() {
    // The destination was built on Info, so it goes first, while the library object still exists.
    Dest.reset();
    if (Created) jpeg_destroy_compress(&Info);
  }
  TEncoder(const TEncoder&) = delete;
  TEncoder& operator=(const TEncoder&) = delete;
};

// Input and Components describe the rows handed to the library, Written the colours in the file.
// Gray output therefore still has three components here: the library reduces the BGR rows itself.
struct TColorChoice {
  J_COLOR_SPACE Written;
  J_COLOR_SPACE Input;
  int Components;
};

TColorChoice ColorChoiceOf(TIOJPEGColorspace C) {
  // Three-component rows go to the library in the bitmap's blue, green, red order.
  switch (C) {
    case ioJPEG_GRAYLEV: return {JCS_GRAYSCALE, JCS_EXT_BGR, 3};
    case ioJPEG_YCbCr: return {JCS_YCbCr, JCS_EXT_BGR, 3};
    case ioJPEG_CMYK: return {JCS_CMYK, JCS_CMYK, 4};
    case ioJPEG_YCbCrK: return {JCS_YCCK, JCS_CMYK, 4};
    default: return {JCS_RGB, JCS_EXT_BGR, 3};
  }
}

J_DCT_METHOD DctMethodOf(TIOJPEGDctMethod M) {
  switch (M) {
    case ioJPEG_IFAST: return JDCT_IFAST;
    case ioJPEG_FLOAT: return JDCT_FLOAT;
    default: return JDCT_ISLOW;
  }
}

/// Encodes an ix24RGB image; the library's message code on an error, else -1.
/// Everything of the library is released when it returns.
int Encode(TStream* Stream, TIXBitmap* image, TIOParamBlock& IOParams, TProgressRec& Progress, bool& aborting) {
  const int W = image->Width(), H = image->Height();
  TIXAccessGuard access(image, ixdRead);
  TEncoder E;
  // One flag is shared by the error manager, the destination and the row loop, so each stage below
  // tests it as well as ok.
  E.Err.Aborting = &aborting;
  jpeg_compress_struct& I = E.Info;
  const TColorChoice color = ColorChoiceOf(IOParams.JPEG_ColorSpace());
  std::vector<std::uint8_t> scratch;
  bool ok = IXJpegGuard(E.Err, [&] { jpeg_create_compress(&I); });
  if (ok) {
    E.Created = true;
    E.Dest = std::make_unique<TIXJpegDestination>(&I, Stream, &aborting);
  }
  if (ok && !aborting) {
    const TIXImageGlobalSettings* g = IXGetGlobalSettings();
    ok = IXJpegGuard(E.Err, [&] {
      I.image_width = JDIMENSION(W);
      I.image_height = JDIMENSION(H);
      I.input_components = color.Components;
      I.in_color_space = color.Input;
      // Needs the input colour space set above and resets the other parameters, so every setting
      // of our own has to follow it.
      jpeg_set_defaults(&I);
      jpeg_set_colorspace(&I, color.Written);
      I.density_unit = 1;
      // Density unit 1 means dots per inch; a resolution of 0 takes the global default.
      I.X_density = UINT16(IOParams.DpiX() != 0 ? IOParams.DpiX() : g->DefaultDPIX());
      I.Y_density = UINT16(IOParams.DpiY() != 0 ? IOParams.DpiY() : g->DefaultDPIY());
      I.dct_method = DctMethodOf(IOParams.JPEG_DCTMethod());
      I.optimize_coding = IOParams.JPEG_OptimalHuffman() ? TRUE : FALSE;
      I.smoothing_factor = std::clamp(IOParams.JPEG_Smooth(), 0, 100);
      // TRUE keeps the quantisation values within the 8 bits of baseline JPEG. The library limits
      // the quality to 1 to 100 itself.
      jpeg_set_quality(&I, IOParams.JPEG_Quality(), TRUE);
      if (color.Written == JCS_YCbCr) {
        // Luma factors relative to chroma's 1 x 1: with 2 x 2, a 16 x 16 pixel area keeps 8 x 8
        // samples of each chroma component; ioJPEG_MEDIUM keeps 8 x 16 and ioJPEG_NONE all 16 x
        // 16. This must follow jpeg_set_colorspace, which sets factors of its own.
        int h = 2, v = 2;
        if (IOParams.JPEG_CromaSubsampling() == ioJPEG_MEDIUM) v = 1;
        else if (IOParams.JPEG_CromaSubsampling() == ioJPEG_NONE) h = v = 1;
        I.comp_info[0].h_samp_factor = h;
        I.comp_info[0].v_samp_factor = v;
        for (int c = 1; c < 3; ++c) I.comp_info[c].h_samp_factor = I.comp_info[c].v_samp_factor = 1;
      }
      // CMYK files carry the JFIF header as well as the library's Adobe marker.
      if (color.Written == JCS_CMYK) I.write_JFIF_header = TRUE;
      // The scan script depends on the component count and colour space, so both must be final by
      // now.
      if (IOParams.JPEG_Progressive()) jpeg_simple_progression(&I);
      jpeg_start_compress(&I, TRUE);
    });
  }
  if (ok && !aborting) {
    if (const TIXICC* icc = IOParams.InputICCProfileOpt(); icc && icc->IsValid() && !icc->IsApplied())
      IXJpegEmbedICC(IOParams);
    // Extra markers are accepted only between jpeg_start_compress and the first scan line.
    TIXMarkerList* ml = IOParams.JPEG_MarkerList();
    ml->Sort();
    // The library wrote its own Adobe marker where the colour space needs one.
    ok = IXJpegGuard(E.Err, [&] {
      for (int i = 0; i < ml->Count(); ++i)
        if (ml->GetMarkerType(i) != IXJPEG_APP14)
          jpeg_write_marker(&I, ml->GetMarkerType(i), ml->GetMarkerData(i), ml->GetMarkerLength(i));
    });
  }
  if (ok && !aborting) {
    Progress.per1 = 100.0 / H;
    Progress.val = 0;
    // Starting at -1 lets 0 percent be reported too. With H = 200, per1 is 0.5: row 1 reports 0,
    // row 2 reports 1, and row 3 (1.5, cut to 1) stays silent.
    int last = -1;
    const bool cmyk = color.Components == 4;
    const TIXJpegConvertColor convert = IXJpegConvertColor();
    if (cmyk) scratch.assign(std::size_t(W) * 4, 0);
    while (ok && I.next_scanline < I.image_height && !aborting) {
      std::uint8_t* line = image->ScanLine(int(I.next_scanline));
      if (!line) {
        aborting = true;
        break;
      }
      if (cmyk) {
        // Converts into the scratch row, which leaves the bitmap's own pixels unchanged.
        convert(line, ixcmsBGR, scratch.data(), ixcmsCMYK, W, nullptr);
        line = scratch.data();
      }
      JSAMPROW row = line;
      ok = IXJpegGuard(E.Err, [&] { jpeg_write_scanlines(&I, &row, 1); });
      ++Progress.val;
      if (Progress.fOnProgress) {
        const int p = int(std::trunc(Progress.val * Progress.per1));
        if (p != last) {
          last = p;
          Progress.fOnProgress(Progress.Sender, p);
        }
      }
    }
  }
  // Skipped after an abort, since the library raises an error when finishing with rows still
  // missing.
  if (ok && !aborting) ok = IXJpegGuard(E.Err, [&] { jpeg_finish_compress(&I); });
  // An abort without a library error also returns -1: the caller sees the flag, not an exception,
  // and the stream may hold a partial file.
  if (ok) return -1;
  aborting = true;
  return E.Err.ErrorCode;
}

}  // namespace

void IXJpegWrite(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& IOParams, TProgressRec& Progress) {
  bool localAbort = false;
  bool& aborting = Progress.Aborting ? *Progress.Aborting : localAbort;
  // Nothing to encode counts as an abort, not an exception; it also keeps Encode from dividing by
  // a zero height.
  if (!Bitmap || Bitmap->IsEmpty() || Bitmap->Width() == 0 || Bitmap->Height() == 0) {
    aborting = true;
    return;
  }
  std::unique_ptr<TIXBitmap> converted;
  TIXBitmap* image = Bitmap;
  if (Bitmap->PixelFormat() != ix24RGB) {
    // The caller's bitmap keeps its format.
    converted = std::make_unique<TIXBitmap>();
    converted->Assign(Bitmap);
    converted->SetPixelFormat(ix24RGB);
    image = converted.get();
  }
  const int code = Encode(Stream, image, IOParams, Progress, aborting);
  // Thrown only here, after Encode has returned and its TEncoder has cleaned up.
  if (code >= 0) throw EIXJpegException(IXJpegMessageText(code));
}
