#include "imaging/io/iocodecs.h"

#include "imaging/codecs/bmp.h"
#include "imaging/codecs/bmpraw.h"
#include "imaging/codecs/dicom.h"
#include "imaging/codecs/gif.h"
#include "imaging/codecs/hdphoto.h"
#include "imaging/codecs/giflzw.h"
#include "imaging/codecs/ico.h"
#include "imaging/codecs/jpeg.h"
#include "imaging/codecs/jpeg2000.h"
#include "imaging/codecs/metafile.h"
#include "imaging/codecs/pcx.h"
#include "imaging/codecs/pdf.h"
#include "imaging/codecs/png.h"
#include "imaging/codecs/psd.h"
#include "imaging/codecs/ps.h"
#include "imaging/codecs/pxm.h"
#include "imaging/codecs/raw.h"
#include "imaging/codecs/tga.h"
#include "imaging/codecs/tiff.h"
#include "imaging/codecs/tifflzw.h"
#include "imaging/codecs/wbmp.h"
#include "imaging/io/imageio.h"
#include "imaging/io/ixview.h"

// One line per entry point, in the order of the table; a codec fills its rows
// here (and includes its header above) when it is built.

const TIXCodecs& IXCodecs() {
  static const TIXCodecs table = [] {
    TIXCodecs c;
    c.TIFFRead = [](TIXBitmap* Bitmap, TStream* Stream, std::int32_t& PageCount, TIOParamBlock& Params,
                    TProgressRec& Progress, bool ParamsOnly, TIXMaskOut* AlphaMask, bool TranslateBase,
                    bool IgnoreAlpha, bool ExifThumbnail, bool ExifBlock, const std::uint8_t* Header) {
      IXTIFFRead(Bitmap, Stream, PageCount, &Params, Progress, ParamsOnly, AlphaMask, TranslateBase, IgnoreAlpha,
                 ExifThumbnail, ExifBlock, Header);
    };
    // TIFF
    c.TIFFProbe = IXTIFFProbe;
    c.TIFFCameraRawProbe = IXTIFFCameraRawProbe;
    c.HDPProbe = IXHDPProbe;
    c.TIFFPageCount = IXTIFFPageCount;
    c.TIFFDeletePage = IXTIFFDeletePage;
    c.TIFFInjectEXIF = [](TStream* In, TStream* Out, std::int32_t PageIndex, TIOParamBlock& Params) {
      return IXTIFFInjectEXIF(In, Out, "", "", PageIndex, Params);
    };
    // HD Photo: decoded by the helper program, encoded here.
    c.HDPRead = [](TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& Params, bool Preview, TProgressRec& Progress) {
      IXHDPRead(Stream, Bitmap, Params, Progress, Preview);
    };
    c.HDPWrite = IXHDPWrite;
    c.WICAvailable = IXHDPCodecAvailable;
    c.HDPFrameCountOfFile = [](const std::string& FileName) { return std::int32_t(IXHDPFrameCountOfFile(FileName)); };
    c.TIFFWrite = [](TStream* Stream, bool Insert, TIXBitmap* Bitmap, TProgressRec& Progress, TIOParamBlock& Params) {
      return IXTIFFWrite(Stream, Insert, Bitmap, Params, Progress);
    };
    // BMP
    c.BMPRead = [](TStream* Stream, TIXBitmap* Bitmap, std::int64_t ByteCount, bool IgnoreAlpha, TIXMaskOut& Mask,
                   bool Preview, TProgressRec& Progress, TIOParamBlock& Params) {
      IXBMPRead(Stream, Bitmap, ByteCount, Params, Progress, Preview, false, Mask, IgnoreAlpha);
    };
    c.BMPWrite = [](TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& Params, bool HandleTransparency,
                    TProgressRec& Progress) { IXBMPWrite(Stream, Bitmap, Params, Progress, HandleTransparency); };
    // JPEG: files and streams are read with their metadata and embedded profile.
    c.JpegProbe = IXJpegProbe;
    c.JpegRead = [](TStream* Stream, TStream* TableStream, TIXBitmap* Bitmap, TIOParamBlock& Params,
                    TProgressRec& Progress, std::int32_t Options) {
      IXJpegRead(Stream, TableStream, Bitmap, Params, Progress, (Options & ixjoParamsOnly) != 0, false, true, false,
                 true, true, -1, Params.IsNativePixelFormat);
    };
    c.JpegWrite = IXJpegWrite;
    c.JpegInjectIPTC = IXJpegInjectIPTC;
    c.JpegInjectEXIF = IXJpegInjectEXIF;
    // PNG
    c.PNGProbe = IXPNGProbe;
    c.PNGRead = [](TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& Params, bool Preview, TProgressRec& Progress) {
      IXPNGRead(Stream, Bitmap, Params, Progress, Preview);
    };
    c.PNGWrite = [](TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& Params, TIXMask* AlphaMask,
                    TProgressRec& Progress) { IXPNGWrite(Stream, Bitmap, Params, Progress, AlphaMask); };
    // GIF
    c.GIFRead = [](TStream* Stream, TIXBitmap* Bitmap, std::int32_t& FrameCount, bool NoMask, TIXMaskOut& Mask,
                   bool SkipData, TProgressRec& Progress, TIOParamBlock& Params) {
      IXGIFRead(Stream, Bitmap, FrameCount, Params, Progress, SkipData, Mask, NoMask);
    };
    c.GIFWrite = IXGIFWrite;
    c.GIFMapFrames = IXGIFMapFrames;
    c.GIFScanFrames = IXGIFScanFrames;
    c.GIFInsertFrameInFile = IXGIFInsertFrameInFile;
    c.GIFMakeAnimated = IXGIFMakeAnimated;
    c.GIFReadMapped = [](TStream* Stream, const TIXGIFFrameMap& Map, std::int32_t Index, TIXBitmap* Bitmap,
                         TIOParamBlock& Params, TProgressRec& Progress, TIXMaskOut& Mask) {
      IXGIFReadMapped(Stream, Map, Index, Bitmap, Params, Progress, Mask, false);
    };
    // ICO and CUR: the parameters-only reads leave the transparency alone.
    c.ICOProbe = IXICOProbe;
    c.CURProbe = IXCURProbe;
    c.ICORead = [](TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& Params, bool Preview, TIXMaskOut& Mask,
                   TProgressRec& Progress) { IXICORead(Stream, Bitmap, Params, Preview, Progress, Mask, Preview); };
    c.ICOWrite = IXICOWrite;
    c.ICOImageCount = IXICOImageCount;
    c.CURRead = [](TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& Params, bool Preview, TIXMaskOut& Mask,
                   TProgressRec& Progress) { IXCURRead(Stream, Bitmap, Params, Preview, Progress, Mask, Preview); };
    // PCX and DCX
    c.PCXRead = [](TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& Params, bool Preview, TProgressRec& Progress,
                   std::int64_t ByteCount) { IXPCXRead(Stream, Bitmap, Params, ByteCount, Progress, Preview); };
    c.PCXWrite = IXPCXWrite;
    c.DCXProbe = IXDCXProbe;
    c.DCXWrite = IXDCXWrite;
    c.DCXPageCount = IXDCXPageCount;
    c.DCXReadPage = [](TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& Params, bool Preview,
                       TProgressRec& Progress) { IXDCXReadPage(Stream, Bitmap, Params, Progress, Preview); };
    // Targa
    c.TGAProbe = IXTGAProbe;
    c.TGAWrite = [](TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& Params, TIXMask* AlphaMask,
                    TProgressRec& Progress) { IXTGAWrite(Stream, Bitmap, Params, Progress, AlphaMask); };
    c.TGARead = [](TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& Params, bool Preview, TIXMaskOut& Mask,
                   TProgressRec& Progress) { IXTGARead(Stream, Bitmap, Params, Progress, Preview, Mask, Preview); };
    // PBM, PGM, PPM and WBMP
    c.PXMProbe = IXPXMProbe;
    c.PXMRead = [](TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& Params, bool Preview, TProgressRec& Progress) {
      IXPXMRead(Stream, Bitmap, Params, Progress, Preview);
    };
    c.PXMWrite = IXPXMWrite;
    c.WBMPRead = [](TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& Params, bool Preview, TProgressRec& Progress) {
      IXWBMPRead(Stream, Bitmap, Params, Progress, Preview);
    };
    c.WBMPWrite = IXWBMPWrite;
    // Camera RAW
    c.RAWProbe = IXRAWProbe;
    c.RAWRead = [](TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& Params, bool Preview, TProgressRec& Progress) {
      IXRAWRead(Stream, Bitmap, Params, Progress, Preview);
    };
    c.CRWExtractJpeg = IXCRWExtractJpeg;
    // Photoshop
    c.PSDProbe = IXPSDProbe;
    c.PSDRead = [](TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& Params, TIXLayerList* Layers, bool LoadLayers,
                   TProgressRec& Progress) { IXPSDRead(Stream, Bitmap, Params, Progress, LoadLayers, Layers); };
    c.PSDWrite = [](TStream* Stream, TIOParamBlock& Params, TProgressRec& Progress,
                    const std::vector<TIXLayer*>& Layers, TIXBitmap* Merged) {
      IXPSDWrite(Stream, Params, Progress, Merged, Layers);
    };
    // DICOM
    c.DICOMProbe = IXDICOMProbe;
    c.DICOMFrameCountOfFile = IXDICOMFrameCountOfFile;
    c.DICOMRead = [](TStream* Stream, TIOParamBlock& Params, TIXBitmap* Bitmap, bool Preview,
                     TProgressRec& Progress) { IXDICOMRead(Stream, Params, Bitmap, Progress, Preview); };
    // Raw bitmaps and the metafile tests
    c.BMPRAWRead = IXBMPRAWRead;
    c.BMPRAWWrite = IXBMPRAWWrite;
    // JPEG 2000: the reader tells JP2 files and code streams apart by their data.
    c.JP2Probe = IXJP2Probe;
    c.J2KProbe = IXJ2KProbe;
    c.J2000Read = [](TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& Params, bool Preview,
                     TProgressRec& Progress) { IXJ2000Read(Stream, Bitmap, Params, Progress, Preview); };
    c.J2000Write = [](TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& Params, bool CodeStream,
                      TProgressRec& Progress) { IXJ2000Write(Stream, Bitmap, Params, Progress, CodeStream ? 1 : 0); };
    // PostScript and PDF documents
    c.PSWriteImage = IXPSWriteImage;
    c.PSWriterOpen = IXPSWriterOpen;
    c.PSWriterAddPage = IXPSWriterAddPage;
    c.PSWriterClose = IXPSWriterClose;
    c.PDFWriteImage = IXPDFWriteImage;
    c.PDFWriterOpen = IXPDFWriterOpen;
    c.PDFWriterAddPage = IXPDFWriterAddPage;
    c.PDFWriterClose = IXPDFWriterClose;
    c.EMFProbe = IXEMFProbe;
    c.LYRProbe = IXLYRProbe;
    c.WMFProbe = IXWMFProbe;
    c.GIFLZWDecompress = IXGIFLZWDecompress;
    c.GIFLZWCompress = IXGIFLZWCompress;
    c.TIFFLZWDecompress = IXTIFFLZWDecompress;
    c.TIFFLZWCompress = IXTIFFLZWCompress;
    return c;
  }();
  return table;
}

bool IXWICAvailable() {
  static const bool available = IXCodecs().WICAvailable != nullptr && IXCodecs().HDPRead != nullptr &&
                                IXCodecs().WICAvailable();
  return available;
}
