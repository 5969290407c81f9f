// The codecs' two tables: the entry points the front door calls, and one row per
// file type (registry data, content test, entries) that it loops over.
#include "imaging/codecs/codec_table.h"

#include "imaging/codecs/bmp.h"
#include "imaging/codecs/bmpraw.h"
#include "imaging/codecs/dicom/dicom.h"
#include "imaging/codecs/gif/gif.h"
#include "imaging/codecs/hdphoto.h"
#include "imaging/codecs/gif/giflzw.h"
#include "imaging/codecs/ico.h"
#include "imaging/codecs/jpeg/jpeg.h"
#include "imaging/codecs/jpeg2000.h"
#include "imaging/io/iometafile.h"
#include "imaging/codecs/pcx.h"
#include "imaging/codecs/pdf.h"
#include "imaging/codecs/png/png.h"
#include "imaging/codecs/psd/psd.h"
#include "imaging/codecs/ps.h"
#include "imaging/codecs/pxm.h"
#include "imaging/codecs/raw/raw.h"
#include "imaging/codecs/tga.h"
#include "imaging/codecs/tiff/tiff.h"
#include "imaging/codecs/tiff/tifflzw.h"
#include "imaging/codecs/wbmp.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixmask.h"
#include "imaging/container/ixstreams.h"
#include "imaging/io/imageio.h"
#include "imaging/io/ioformats.h"
#include "imaging/processing/ixview.h"
#include "platform/text.h"

// One line per entry point, in the order of the table; a codec fills its rows
// here (and includes its header above) when it is built.

const TIXCodecs& IXCodecTable() {
  // The static local is filled by the lambda on the first call and is const afterwards, so all
  // callers share one table. C++ makes later and concurrent callers wait for that first
  // initialisation to finish.
  static const TIXCodecs table = [] {
    // The format rows below test an entry against null before a read and in CanWrite. A codec that
    // is not built in can therefore leave its entry unset, as long as TIXCodecs starts it as null.
    TIXCodecs c;
    c.TIFFRead = [](TIXBitmap* Bitmap, TStream* Stream, std::int32_t& PageCount, TIOParamBlock& Params,
                    TProgressRec& Progress, bool ParamsOnly, TIXMaskOut* AlphaMask, bool TranslateBase,
                    bool IgnoreAlpha, bool ExifThumbnail, bool ExifBlock, const std::uint8_t* Header) {
      // The codec takes Params by pointer while the entry takes a reference, hence the address.
      // The four flags after TranslateBase's place are neighbouring bools, so a change in their
      // order would still compile.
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
      // The adapter bridges a difference in argument order: the entry has Preview before Progress,
      // the codec after it. Most lambdas in this table exist for such a reordering or to fix an
      // argument.
      IXHDPRead(Stream, Bitmap, Params, Progress, Preview);
    };
    // Where the codec's signature already fits the entry, the function is assigned directly. A
    // later change to either signature then shows up as a compile error here.
    c.HDPWrite = IXHDPWrite;
    c.WICAvailable = IXHDPCodecAvailable;
    // The cast brings the codec's count to the 32-bit type that the entry returns.
    c.HDPFrameCountOfFile = [](const std::string& FileName) { return std::int32_t(IXHDPFrameCountOfFile(FileName)); };
    c.TIFFWrite = [](TStream* Stream, bool Insert, TIXBitmap* Bitmap, TProgressRec& Progress, TIOParamBlock& Params) {
      return IXTIFFWrite(Stream, Insert, Bitmap, Params, Progress);
    };
    // BMP
    c.BMPRead = [](TStream* Stream, TIXBitmap* Bitmap, std::int64_t ByteCount, bool IgnoreAlpha, TIXMaskOut& Mask,
                   bool Preview, TProgressRec& Progress, TIOParamBlock& Params) {
      // The literal false fixes one codec option for every read through this entry. IgnoreAlpha
      // moves from the middle of the entry's arguments to the end of the codec's.
      IXBMPRead(Stream, Bitmap, ByteCount, Params, Progress, Preview, false, Mask, IgnoreAlpha);
    };
    c.BMPWrite = [](TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& Params, bool HandleTransparency,
                    TProgressRec& Progress) { IXBMPWrite(Stream, Bitmap, Params, Progress, HandleTransparency); };
    // JPEG: files and streams are read with their metadata and embedded profile.
    c.JpegProbe = IXJpegProbe;
    c.JpegRead = [](TStream* Stream, TStream* TableStream, TIXBitmap* Bitmap, TIOParamBlock& Params,
                    TProgressRec& Progress, std::int32_t Options) {
      // Options is a bit set, but this entry looks at the ixjoParamsOnly bit alone: with it set
      // the codec gets true, with 0 it gets false, and other bits have no effect. The remaining
      // switches are fixed here, except the pixel format choice, which comes from Params.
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
      // The entry has NoMask before SkipData and the codec has them the other way round, with Mask
      // between them. Both are bools, so keep the names matched when editing either list.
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
    // Preview is passed twice, once to ask for the parameters-only read and once as the last
    // argument, which controls the transparency. The two cannot be set apart through this entry;
    // the cursor reader below works the same way.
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
    // As with icons, Preview fills two codec arguments, so a parameters-only read also switches
    // the last flag on.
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
    // The layer pointers are passed through by const reference, and Merged moves ahead of them for
    // the codec.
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
    // The codec takes a number where the entry takes a bool: true becomes 1 for a bare code
    // stream, false becomes 0 for a JP2 file.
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

// ---- the format table ----------------------------------------------------------------------

namespace {

// Turns an enumerator into a set holding just that page: a value of 3 gives 1 << 3 = 8. The
// enumerator has to stay below the bit width of unsigned.
constexpr TPreviewParams pp(TPreviewParam p) { return TPreviewParams(1u << p); }

/// Formats most writers take as they are; anything else becomes ix24RGB first.
const std::vector<TIXPixelFormat> k24or1 = {ix24RGB, ix1g};

/// A Photoshop file's layers into a layer container: the first one into layer 0
/// when it starts at the origin, else a locked transparent background there.
void PutPSDLayers(TImageView* View, TIXLayerList& Layers, int Width, int Height) {
  // Index of the first file layer still to be added. It becomes 1 when the base layer takes over
  // Layers[0], so that layer is not added a second time.
  std::size_t from = 0;
  TIXLayer* base = View->GetLayer(0);
  // The existing layer is reused only if it is alone and has a bitmap. In a view with more layers,
  // or none, every file layer is added and the present ones stay as they are. Layers must not be
  // empty, since its first element is read next; the caller checks that.
  if (View->LayersCount() == 1 && base && base->Bitmap) {
    // The base layer's position and mask state are not written below, so only an ordinary layer at
    // 0,0 may move into it. A first layer at 10,0, or a mask, goes through the loop and keeps its
    // own position and kind.
    if (Layers[0]->PosX == 0 && Layers[0]->PosY == 0 && !Layers[0]->IsMask) {
      base->Bitmap->Assign(Layers[0]->Bitmap);
      base->Name = Layers[0]->Name;
      base->Opacity = Layers[0]->Opacity;
      base->Visible = Layers[0]->Visible;
      from = 1;
    } else {
      // The lower limit of 1 keeps an empty size from reaching Allocate: a width of 0 and a height
      // of 50 give a 1 x 50 background.
      base->Bitmap->Allocate(std::max(Width, 1), std::max(Height, 1), ix24RGB);
      base->Bitmap->Fill(0);
      // Alpha 0 is transparent and 255 opaque. Clearing the channel makes the black background
      // invisible, and SetFull(false) records that the channel is not opaque throughout, so both
      // steps belong together.
      base->Bitmap->GetAlphaChannel()->Fill(0);
      base->Bitmap->AlphaChannel()->SetFull(false);
      base->Locked = true;
    }
  }
  // Starts at 1 when the base layer took the first file layer, else at 0. The file's order is
  // kept, since the layers are added one after another.
  for (std::size_t i = from; i < Layers.size(); ++i) {
    const TIXLayer& src = *Layers[i];
    // The view becomes the owner of a bitmap object created here for it, separate from the one
    // that belongs to the source layer.
    const int at = View->LayersAdd(std::make_unique<TIXBitmap>(src.Bitmap));
    // The layer is looked up by the index LayersAdd returned in order to set its properties. If
    // there is none, the loop goes on with the next file layer.
    TIXLayer* l = View->GetLayer(at);
    if (!l) continue;
    l->PosX = src.PosX;
    l->PosY = src.PosY;
    l->Opacity = src.Opacity;
    l->Visible = src.Visible;
    l->Cropped = src.Cropped;
    l->Name = src.Name;
    l->IsMask = src.IsMask;
  }
}

/// A lone layer's transparency as the merged image's alpha channel (transparent
/// outside the layer).
void TakeLayerAlpha(TIXBitmap* Bitmap, TIXLayer& Layer) {
  // Without an image, a layer bitmap or a layer alpha channel there is nothing to transfer, and
  // the merged image keeps the state it had.
  if (!Bitmap || Bitmap->IsEmpty() || !Layer.Bitmap || !Layer.Bitmap->HasAlphaChannel()) return;
  TIXBitmap* src = Layer.Bitmap->AlphaChannelOpt();
  TIXBitmap* dst = Bitmap->GetAlphaChannel();
  // True when the layer covers the image exactly. Each destination byte is then overwritten by the
  // copy below, so clearing first can be skipped.
  const bool whole = Layer.PosX == 0 && Layer.PosY == 0 && src->Width() == dst->Width() &&
                     src->Height() == dst->Height();
  // Makes everything outside the layer transparent. A 40 x 40 layer at 10,10 in a 100 x 100 image
  // leaves 0 everywhere but in columns and rows 10 to 49. This has to come before the copy, which
  // it would otherwise erase.
  if (!whole) dst->Fill(0);
  for (int y = 0; y < src->Height(); ++y) {
    // Layer rows that fall outside the image are skipped. With PosY = -5, rows 0 to 4 give
    // negative targets and row 5 lands on image row 0.
    const int ty = y + Layer.PosY;
    if (ty < 0 || ty >= dst->Height()) continue;
    const std::uint8_t* a = src->ScanLine(y);
    std::uint8_t* o = dst->ScanLine(ty);
    for (int x = 0; x < src->Width(); ++x) {
      // Columns are clipped in the same way as rows, so a layer hanging over the left or right
      // edge writes only its visible part.
      const int tx = x + Layer.PosX;
      if (tx >= 0 && tx < dst->Width()) o[tx] = a[x];
    }
  }
  // Looks for a byte other than 255. The break leaves the row and the test of full in the outer
  // loop ends the search, so it stops in the first row that has any transparency.
  bool full = true;
  for (int y = 0; y < dst->Height() && full; ++y) {
    const std::uint8_t* o = dst->ScanLine(y);
    for (int x = 0; x < dst->Width(); ++x)
      if (o[x] != 255) {
        full = false;
        break;
      }
  }
  // The flag has to agree with the bytes just written, since the copy goes straight to the scan
  // lines.
  dst->SetFull(full);
  // A channel that is 255 throughout says nothing about the picture, so it is dropped and the
  // image ends up without transparency.
  if (full) Bitmap->RemoveAlphaChannel(false, clWhite);
}

/// A parameters-only read that found no codec.
void NoReader(TImageIO& IO) { IO.SetAborting(true); }

// Content tests that weigh more than the codec's own.

/// HD Photo is TIFF-structured, so it is asked before TIFF, and camera RAW
/// files in TIFF form are left to the RAW test.
bool TIFFButNotRaw(TStream* s) { return IXTIFFProbe(s) && !IXTIFFCameraRawProbe(s); }
// A PNG signature alone takes 8 bytes, so a stream of that size or less cannot hold an image and
// is turned down before the codec's test runs.
bool PNGProbeSized(TStream* s) { return s->Size() > 8 && IXPNGProbe(s); }
/// The start marker may lie a little after the position.
bool JpegProbeTolerant(TStream* s) { return IXJpegProbe(s, true) >= 0; }

// What FileTypeStr adds to a format's name.

std::string DescribeTIFF(const TIOParamBlock& P) {
  // The compression value is the index, so the names must stand in the order of the ioTIFF
  // constants. The eleven entries serve values 0 to 10; from ioTIFF_UNKNOWN up the description is
  // empty. A new constant below that limit needs a name at its place.
  static const char* const names[] = {" Uncompressed", " Huffman", " Group 3 Fax", " Group 3 Fax 2D",
                                      " Group 4 Fax",  " LZW",     " Jpeg v.5",    " Jpeg",
                                      " PackBits RLE", " ZIP",     " Deflate"};
  return P.TIFF_Compression() < ioTIFF_UNKNOWN ? names[P.TIFF_Compression()] : "";
}
std::string DescribeJpeg(const TIOParamBlock& P) {
  // Indexed by the colour space constant; the empty first entry means that value 0 adds nothing to
  // the format's name. The limit in the test is the constant of the last entry, so list and limit
  // must grow together.
  static const char* const names[] = {"", " Gray level", " YCbCr", " CMYK", " YCbCrK"};
  return P.JPEG_ColorSpace() <= ioJPEG_YCbCrK ? names[P.JPEG_ColorSpace()] : "";
}
std::string DescribeBMP(const TIOParamBlock& P) {
  // The position in the list is the version constant, with ioBMP_BMOS2V2 belonging to the last
  // entry. Larger values give an empty text.
  static const char* const names[] = {" ver.1", " ver.3", " OS/2 v.1", " OS/2 v.2"};
  return P.BMP_Version() <= ioBMP_BMOS2V2 ? names[P.BMP_Version()] : "";
}
std::string DescribeJ2000(const TIOParamBlock& P) {
  // As above, the order follows the constants and ioJ2000_YCbCr marks the last valid index.
  static const char* const names[] = {" Gray level", " RGB", " YCbCr"};
  return P.J2000_ColorSpace() <= ioJ2000_YCbCr ? names[P.J2000_ColorSpace()] : "";
}

// Builds one row per file type, setting just the fields the type needs and leaving the others as
// TIXFormatRow starts them. The lambdas fetch IXCodecTable() when they are called, so building
// this table does not touch the other one. The rows' own order differs from SaveOrder and
// ProbeOrder, whose numbers are unique among the rows that set them.
std::vector<TIXFormatRow> BuildFormatTable() {
  std::vector<TIXFormatRow> t;
  // Appends a row and returns a reference to it. The next call may move the vector's storage and
  // leave that reference dangling, which is why each row is filled in a block or loop pass of its
  // own.
  auto add = [&t](std::int32_t Type) -> TIXFormatRow& {
    t.emplace_back();
    t.back().FileType = Type;
    return t.back();
  };
  // Save by name: the first row whose number or extension matches picks the
  // writer, in SaveOrder; content tests run in ProbeOrder.
  {
    TIXFormatRow& r = add(ftTIFF);
    r.FullName = "TIFF Bitmap";
    r.Extensions = "TIF;TIFF;FAX;G3N;G3F;XIF";
    r.Readable = r.Writable = true;
    r.DialogPage = pp(ppTIFF);
    r.Probe = TIFFButNotRaw;
    // Lower numbers are asked first: HD Photo has 10 and gets its turn before this test at 20.
    r.ProbeOrder = 20;
    r.LoadFile = [](TImageIO& IO, const std::string& F) { IO.LoadFromFileTIFF(F); };
    r.LoadStream = [](TImageIO& IO, TStream* S) { IO.LoadFromStreamTIFF(S); };
    // Asks the codec for parameters only, without an alpha mask or a ready header. If the entry is
    // missing, NoReader sets the abort flag instead; the return of a void call just ends the
    // lambda.
    r.ReadParams = [](TImageIO& IO, TStream* S, TIXBitmap* B, TIOParamBlock& P, TProgressRec& p) {
      if (!IXCodecTable().TIFFRead) return NoReader(IO);
      // The entry needs a variable for the page count, but the value is not used here.
      std::int32_t pages = 0;
      IXCodecTable().TIFFRead(B, S, pages, P, p, true, nullptr, false, false, false, false, nullptr);
    };
    r.SaveExtensions = "*.tif;*.tiff;*.fax;*.g3f;*.g3n;*.xif;";
    // Save orders run from 1 for JPEG to 19 for layers files. Give a new writer a number of its
    // own, because the first matching row in this order is the one chosen.
    r.SaveOrder = 7;
    r.Describe = DescribeTIFF;
    r.Write = [](TIXWriteCall& c) {
      // Stream headers wrap the data only when the object asks for them and the target is a
      // stream; a file gets the plain format.
      const bool headers = c.IO.StreamHeaders() && !c.IsFile;
      // The start must be noted before anything is written, because the header is completed at the
      // end from this position. The sequence is reserve, write the image, complete; the image then
      // follows directly after the reserved space.
      const std::int64_t at = c.Stream->Position();
      if (headers) IXReserveStreamHeader(c.Stream);
      // The false is the Insert argument. The entry is called without a null test here, so
      // CanWrite has to be asked before Write.
      IXCodecTable().TIFFWrite(c.Stream, false, c.Bitmap, c.Progress, c.Params);
      if (headers) IXCompleteStreamHeader(c.Stream, at, "TIFF");
    };
    r.Save.CanWrite = [] { return IXCodecTable().TIFFWrite != nullptr; };
  }
  {
    // Known by the front door's header test only ("GIF" at the position).
    TIXFormatRow& r = add(ftGIF);
    r.FullName = "CompuServe Bitmap";
    r.Extensions = "GIF";
    r.Readable = r.Writable = true;
    r.DialogPage = pp(ppGIF);
    r.LoadFile = [](TImageIO& IO, const std::string& F) { IO.LoadFromFileGIF(F); };
    r.LoadStream = [](TImageIO& IO, TStream* S) { IO.LoadFromStreamGIF(S); };
    r.ReadParams = [](TImageIO& IO, TStream* S, TIXBitmap* B, TIOParamBlock& P, TProgressRec& p) {
      if (!IXCodecTable().GIFRead) return NoReader(IO);
      // Unlike the TIFF row, this one keeps the count: the codec fills it in and it is stored in
      // the parameters after the read.
      std::int32_t frames = 0;
      TIXMaskOut mask;
      // The first true asks for no mask and the second skips the pixel data, so the local mask is
      // there only to satisfy the reference argument.
      IXCodecTable().GIFRead(S, B, frames, true, mask, true, p, P);
      // Has to follow the read, which is what sets frames; before it the value is 0.
      P.SetGIF_ImageCount(frames);
    };
    r.SaveExtensions = "*.gif;";
    r.SaveOrder = 6;
    r.Describe = [](const TIOParamBlock& P) { return std::string(P.GIF_Interlaced() ? " Interlaced" : ""); };
    r.Write = [](TIXWriteCall& c) { IXCodecTable().GIFWrite(c.Stream, c.Bitmap, c.Params, c.Progress); };
    r.Save.CanWrite = [] { return IXCodecTable().GIFWrite != nullptr; };
    r.Save.SetAbortingFirst = false;
    r.Save.CreateBeforeCheck = true;
  }
  {
    TIXFormatRow& r = add(ftJPEG);
    r.FullName = "JPEG Bitmap";
    r.Extensions = "JPG;JPEG;JPE;JIF";
    r.Readable = r.Writable = true;
    r.DialogPage = pp(ppJPEG);
    // Last among the built-in tests: its start marker may lie a little after the position.
    r.Probe = JpegProbeTolerant;
    r.ProbeOrder = 170;
    r.LoadFile = [](TImageIO& IO, const std::string& F) { IO.LoadFromFileJpeg(F); };
    r.LoadStream = [](TImageIO& IO, TStream* S) { IO.LoadFromStreamJpeg(S); };
    r.ReadParams = [](TImageIO& IO, TStream* S, TIXBitmap* B, TIOParamBlock& P, TProgressRec& p) {
      if (!IXCodecTable().JpegRead) return NoReader(IO);
      // No separate table stream is given, and ixjoParamsOnly is the one option bit the entry
      // evaluates.
      IXCodecTable().JpegRead(S, nullptr, B, P, p, ixjoParamsOnly);
    };
    r.SaveExtensions = "*.jpg;*.jpeg;*.jpe;*.jif;";
    r.SaveOrder = 1;
    r.Describe = DescribeJpeg;
    r.Write = [](TIXWriteCall& c) {
      const bool headers = c.IO.StreamHeaders() && !c.IsFile;
      const std::int64_t at = c.Stream->Position();
      if (headers) IXReserveStreamHeader(c.Stream);
      // The resolution info must be brought up to date before JpegWrite runs, or the file would be
      // written first and miss the change.
      c.IO.UpdateJpegResolutionInfo();
      IXCodecTable().JpegWrite(c.Stream, c.Bitmap, c.Params, c.Progress);
      // The header is completed with the start position noted above, not the current one, which by
      // now lies behind the image data.
      if (headers) IXCompleteStreamHeader(c.Stream, at, "JFIF");
    };
    r.Save.CanWrite = [] { return IXCodecTable().JpegWrite != nullptr; };
    r.Save.Takes = k24or1;
    r.Save.JpegMarkers = true;
  }
  {
    // Known by the front door's header tests only.
    TIXFormatRow& r = add(ftPCX);
    r.FullName = "PaintBrush";
    r.Extensions = "PCX";
    r.Readable = r.Writable = true;
    r.DialogPage = pp(ppPCX);
    r.LoadFile = [](TImageIO& IO, const std::string& F) { IO.LoadFromFilePCX(F); };
    r.LoadStream = [](TImageIO& IO, TStream* S) { IO.LoadFromStreamPCX(S); };
    r.ReadParams = [](TImageIO& IO, TStream* S, TIXBitmap* B, TIOParamBlock& P, TProgressRec& p) {
      if (!IXCodecTable().PCXRead) return NoReader(IO);
      IXCodecTable().PCXRead(S, B, P, true, p, S->Size());
    };
    r.SaveExtensions = "*.pcx;";
    r.SaveOrder = 4;
    r.Describe = [](const TIOParamBlock& P) {
      // Only the uncompressed case is named; for any other setting nothing is added to
      // "PaintBrush".
      return std::string(P.PCX_Compression() == ioPCX_UNCOMPRESSED ? " Uncompressed" : "");
    };
    r.Write = [](TIXWriteCall& c) {
      const bool headers = c.IO.StreamHeaders() && !c.IsFile;
      const std::int64_t at = c.Stream->Position();
      if (headers) IXReserveStreamHeader(c.Stream);
      IXCodecTable().PCXWrite(c.Stream, c.Bitmap, c.Params, c.Progress);
      // The header is completed only if the write was not aborted. After an abort the reserved
      // space stays as IXReserveStreamHeader left it.
      if (headers && !c.IO.Aborting()) IXCompleteStreamHeader(c.Stream, at, "PCX2");
    };
    r.Save.CanWrite = [] { return IXCodecTable().PCXWrite != nullptr; };
    r.Save.Takes = k24or1;
  }
  {
    // Known by the front door's header test only ("BM" at the position).
    TIXFormatRow& r = add(ftBMP);
    r.FullName = "Windows Bitmap";
    r.Extensions = "BMP;DIB;RLE";
    r.Readable = r.Writable = true;
    r.DialogPage = pp(ppBMP);
    r.ReadParams = [](TImageIO& IO, TStream* S, TIXBitmap* B, TIOParamBlock& P, TProgressRec& p) {
      if (!IXCodecTable().BMPRead) return NoReader(IO);
      TIXMaskOut mask;
      // The entry asks whether to ignore alpha, the parameter whether to handle transparency, so
      // the value is inverted. The mask is thrown away, as a parameters-only read has no use for
      // it.
      IXCodecTable().BMPRead(S, B, S->Size(), !P.BMP_HandleTransparency(), mask, true, p, P);
    };
    r.SaveExtensions = "*.bmp;*.dib;*.rle;";
    r.SaveOrder = 9;
    r.Describe = DescribeBMP;
    // The result tells whether a reader was there to be called: false means the entry is missing,
    // true means the codec ran, not that it decoded the picture. The Read lambdas of the other
    // rows follow the same rule.
    r.Read = [](TIXReadCall& c) {
      if (!IXCodecTable().BMPRead) return false;
      // The alpha of 32-bit pixels only when transparency is asked for.
      IXCodecTable().BMPRead(c.Stream, c.Bitmap, 0, !c.Params.BMP_HandleTransparency(), c.Mask, false, c.Progress,
                             c.Params);
      return true;
    };
    r.Write = [](TIXWriteCall& c) {
      // The transparency setting travels twice, inside Params and as an argument of its own,
      // because the entry asks for it separately.
      IXCodecTable().BMPWrite(c.Stream, c.Bitmap, c.Params, c.Params.BMP_HandleTransparency(), c.Progress);
    };
    r.Save.CanWrite = [] { return IXCodecTable().BMPWrite != nullptr; };
    r.Save.SetAbortingFirst = false;
  }
  {
    // Size and layout come from the caller's settings, so only a load by number reads it.
    TIXFormatRow& r = add(ftBMPRAW);
    // The row has no extensions, content test or ReadParams, so neither a file name nor the data
    // leads to it.
    r.FullName = "Raw Bitmap";
    r.Readable = r.Writable = true;
    r.LoadFile = [](TImageIO& IO, const std::string& F) { IO.LoadFromFileBMPRAW(F); };
    r.LoadStream = [](TImageIO& IO, TStream* S) { IO.LoadFromStreamBMPRAW(S); };
    r.LoadStreamByNumberOnly = true;
    // Size and layout come from the caller's settings in Params, not from the file.
    r.Load.DefaultDPI = r.Load.AdjustDPI = r.Load.SyncViewFile = r.Load.SyncViewStream = false;
    r.Read = [](TIXReadCall& c) {
      if (!IXCodecTable().BMPRAWRead) return false;
      IXCodecTable().BMPRAWRead(c.Stream, c.Bitmap, c.Params, c.Progress);
      return true;
    };
    r.Write = [](TIXWriteCall& c) { IXCodecTable().BMPRAWWrite(c.Stream, c.Bitmap, c.Params, c.Progress); };
    r.Save.CanWrite = [] { return IXCodecTable().BMPRAWWrite != nullptr; };
    r.Save.SetAbortingFirst = false;
    r.Save.OwnEntriesOnly = true;
  }
  {
    TIXFormatRow& r = add(ftICO);
    r.FullName = "Windows Icon";
    r.Extensions = "ICO";
    r.Readable = r.Writable = true;
    // Icon and cursor files share a directory layout and differ in a type field, 1 for icons and 2
    // for cursors, so the two rows need separate tests.
    r.Probe = IXICOProbe;
    r.ProbeOrder = 50;
    r.ExtensionDecides = true;
    r.ReadParams = [](TImageIO& IO, TStream* S, TIXBitmap* B, TIOParamBlock& P, TProgressRec& p) {
      if (!IXCodecTable().ICORead) return NoReader(IO);
      TIXMaskOut mask;
      IXCodecTable().ICORead(S, B, P, true, mask, p);
    };
    r.SaveExtensions = "*.ico;";
    r.SaveOrder = 12;
    r.Load.SetAbortingFirst = true;
    r.Read = [](TIXReadCall& c) {
      if (!IXCodecTable().ICORead) return false;
      IXCodecTable().ICORead(c.Stream, c.Bitmap, c.Params, false, c.Mask, c.Progress);
      return true;
    };
    r.Write = [](TIXWriteCall& c) {
      // Counts the sizes to write: the list ends at the first width that is not above 0, or after
      // 16 entries. Widths 32, 16, 0, 48 give n = 2, and the 48 is not used. The limit is tested
      // before the element is read, so index 16 is not touched.
      int n = 0;
      while (n < 16 && c.Params.ICO_Sizes[std::size_t(n)].Width > 0) ++n;
      // Sizes and bit counts are parallel arrays: entry i of one belongs to entry i of the other,
      // and n holds for both.
      IXCodecTable().ICOWrite(c.Stream, c.Bitmap, c.Params, c.Progress, c.Params.ICO_Sizes.data(),
                              c.Params.ICO_BitCount.data(), n);
    };
    r.Save.CanWrite = [] { return IXCodecTable().ICOWrite != nullptr; };
    r.Save.Takes = k24or1;
  }
  {
    TIXFormatRow& r = add(ftCUR);
    r.FullName = "Windows Cursor";
    r.Extensions = "CUR";
    // Cursors can be loaded but not saved: the row sets neither Writable nor a Write entry.
    r.Readable = true;
    r.Probe = IXCURProbe;
    r.ProbeOrder = 60;
    r.ExtensionDecides = true;
    r.ReadParams = [](TImageIO& IO, TStream* S, TIXBitmap* B, TIOParamBlock& P, TProgressRec& p) {
      if (!IXCodecTable().CURRead) return NoReader(IO);
      TIXMaskOut mask;
      IXCodecTable().CURRead(S, B, P, true, mask, p);
    };
    r.Load.SetAbortingFirst = true;
    r.Read = [](TIXReadCall& c) {
      if (!IXCodecTable().CURRead) return false;
      IXCodecTable().CURRead(c.Stream, c.Bitmap, c.Params, false, c.Mask, c.Progress);
      return true;
    };
  }
  {
    TIXFormatRow& r = add(ftPNG);
    r.FullName = "Portable Network Graphics";
    r.Extensions = "PNG";
    r.Readable = r.Writable = true;
    r.DialogPage = pp(ppPNG);
    r.Probe = PNGProbeSized;
    r.ProbeOrder = 30;
    r.ReadParams = [](TImageIO& IO, TStream* S, TIXBitmap* B, TIOParamBlock& P, TProgressRec& p) {
      if (!IXCodecTable().PNGRead) return NoReader(IO);
      IXCodecTable().PNGRead(S, B, P, true, p);
    };
    r.SaveExtensions = "*.png;";
    r.SaveOrder = 8;
    r.Describe = [](const TIOParamBlock& P) { return std::string(P.PNG_Interlaced() ? " Interlaced" : ""); };
    r.Load.SetAbortingFirst = true;
    r.Read = [](TIXReadCall& c) {
      if (!IXCodecTable().PNGRead) return false;
      // A file without a background chunk keeps the object's own background.
      if (c.IsFile) c.Params.SetPNG_Background(IXColorToRGB(c.IO.Background()));
      // The order around this call matters. The object's background must be in Params before the
      // read, so that a colour found in the file can replace it, and the result can be taken back
      // only afterwards.
      IXCodecTable().PNGRead(c.Stream, c.Bitmap, c.Params, false, c.Progress);
      // Runs for streams as well as files. A stream load does not start from the object's
      // background, so the object then receives whatever colour Params held or the codec put
      // there.
      c.IO.SetBackground(IXRGBToColor(c.Params.PNG_Background()));
      return true;
    };
    // The mask is a temporary that lives until the call to PNGWrite has returned. The writer may
    // use the pointer during the call but must not keep it.
    r.Write = [](TIXWriteCall& c) {
      // The writer stores the alpha channel as transparency from a mask copy.
      IXCodecTable().PNGWrite(c.Stream, c.Bitmap, c.Params, IXAlphaAsMask(c.Bitmap).get(), c.Progress);
    };
    r.Save.CanWrite = [] { return IXCodecTable().PNGWrite != nullptr; };
  }
  {
    TIXFormatRow& r = add(ftDICOM);
    r.FullName = "DICOM Bitmap";
    r.Extensions = "DCM;DIC;DICOM;V2";
    r.Readable = true;
    r.Probe = IXDICOMProbe;
    r.ProbeOrder = 40;
    r.ReadParams = [](TImageIO& IO, TStream* S, TIXBitmap* B, TIOParamBlock& P, TProgressRec& p) {
      if (!IXCodecTable().DICOMRead) return NoReader(IO);
      // Params comes before the bitmap in the DICOM entry, the other way round from the PNG and
      // BMP entries.
      IXCodecTable().DICOMRead(S, P, B, true, p);
    };
    r.Load.SetAbortingFirst = true;
    r.Load.DefaultDPI = r.Load.AdjustDPI = r.Load.SyncViewFile = r.Load.SyncViewStream = false;
    r.Read = [](TIXReadCall& c) {
      if (!IXCodecTable().DICOMRead) return false;
      IXCodecTable().DICOMRead(c.Stream, c.Params, c.Bitmap, false, c.Progress);
      return true;
    };
  }
  // The two metafile kinds: a load by either number lets the content decide.
  for (const bool enhanced : {false, true}) {
    TIXFormatRow& r = add(enhanced ? ftEMF : ftWMF);
    r.FullName = enhanced ? "Enhanced Windows Metafile" : "Windows Metafile";
    r.Extensions = enhanced ? "EMF" : "WMF";
    r.Readable = true;
    // The first pass makes the WMF row and the second the EMF row, so the WMF test, at 130, is
    // asked before the EMF test at 140.
    r.Probe = enhanced ? IXEMFProbe : IXWMFProbe;
    r.ProbeOrder = enhanced ? 140 : 130;
    // Exactly one of the two sources is set: the file form passes the name and a null stream, the
    // stream form below the reverse. Neither lambda knows which kind its row stands for, as the
    // importer goes by the content.
    r.LoadFile = [](TImageIO& IO, const std::string& F) { IO.ImportMetafileOrFail(&F, nullptr); };
    r.LoadStream = [](TImageIO& IO, TStream* S) { IO.ImportMetafileOrFail(nullptr, S); };
    r.LoadStreamByContent = true;
    // The bitmap, parameter and progress arguments are unused, because the object reads the
    // metafile's parameters itself through IO.
    r.ReadParams = [](TImageIO& IO, TStream* S, TIXBitmap*, TIOParamBlock&, TProgressRec&) {
      IO.ParamsFromMetafileStream(S);
    };
  }
  {
    TIXFormatRow& r = add(ftTGA);
    r.FullName = "Targa Bitmap";
    r.Extensions = "TGA;TARGA;VDA;ICB;VST;PIX";
    r.Readable = r.Writable = true;
    r.DialogPage = pp(ppTGA);
    r.Probe = IXTGAProbe;
    r.ProbeOrder = 70;
    r.ReadParams = [](TImageIO& IO, TStream* S, TIXBitmap* B, TIOParamBlock& P, TProgressRec& p) {
      if (!IXCodecTable().TGARead) return NoReader(IO);
      TIXMaskOut mask;
      IXCodecTable().TGARead(S, B, P, true, mask, p);
    };
    // A save by name also takes ".win", which no load claims.
    r.SaveExtensions = "*.tga;*.targa;*.vda;*.icb;*.vst;*.win;*.pix;";
    r.SaveOrder = 10;
    r.Describe = [](const TIOParamBlock& P) {
      return std::string(P.TGA_Compressed() ? " Compressed" : " Uncompressed");
    };
    r.Load.SetAbortingFirst = true;
    // Only the stream switch is cleared here; SyncViewFile keeps the value a new row starts with.
    r.Load.SyncViewStream = false;
    r.Read = [](TIXReadCall& c) {
      if (!IXCodecTable().TGARead) return false;
      IXCodecTable().TGARead(c.Stream, c.Bitmap, c.Params, false, c.Mask, c.Progress);
      return true;
    };
    // The alpha channel reaches the writer as a mask, for a 32-bit file.
    r.Write = [](TIXWriteCall& c) {
      // As for PNG, the mask is a temporary that exists until this call returns, so the writer
      // must be finished with it by then.
      IXCodecTable().TGAWrite(c.Stream, c.Bitmap, c.Params, IXAlphaAsMask(c.Bitmap).get(), c.Progress);
    };
    r.Save.CanWrite = [] { return IXCodecTable().TGAWrite != nullptr; };
    r.Save.Takes = k24or1;
  }
  {
    TIXFormatRow& r = add(ftPXM);
    r.FullName = "Portable Pixmap, GrayMap, BitMap";
    r.Extensions = "PXM;PPM;PGM;PBM";
    r.Readable = r.Writable = true;
    r.Probe = IXPXMProbe;
    r.ProbeOrder = 80;
    r.ReadParams = [](TImageIO& IO, TStream* S, TIXBitmap* B, TIOParamBlock& P, TProgressRec& p) {
      if (!IXCodecTable().PXMRead) return NoReader(IO);
      IXCodecTable().PXMRead(S, B, P, true, p);
    };
    r.SaveExtensions = "*.pxm;*.pbm;*.pgm;*.ppm;";
    r.SaveOrder = 11;
    r.Load.SetAbortingFirst = true;
    r.Load.SyncViewFile = r.Load.SyncViewStream = false;
    r.Read = [](TIXReadCall& c) {
      if (!IXCodecTable().PXMRead) return false;
      IXCodecTable().PXMRead(c.Stream, c.Bitmap, c.Params, false, c.Progress);
      return true;
    };
    r.Write = [](TIXWriteCall& c) { IXCodecTable().PXMWrite(c.Stream, c.Bitmap, c.Params, c.Progress); };
    r.Save.CanWrite = [] { return IXCodecTable().PXMWrite != nullptr; };
    // The file form keeps 16-bit samples; the stream form writes 8 bits.
    r.Save.Takes = {ix24RGB, ix1g, ix48RGB};
    // An ix48RGB image therefore goes to a file unchanged but is turned into ix24RGB for a stream.
    // An ix1g image passes unchanged in both cases.
    r.Save.StreamTakes = k24or1;
    r.Save.StreamTakesDiffer = true;
  }
  {
    // No signature to test: a stream is read as WBMP only when asked by number.
    TIXFormatRow& r = add(ftWBMP);
    r.FullName = "Wireless Bitmap";
    r.Extensions = "WBMP";
    r.Readable = r.Writable = true;
    r.LoadStreamByNumberOnly = true;
    r.ReadParams = [](TImageIO& IO, TStream* S, TIXBitmap* B, TIOParamBlock& P, TProgressRec& p) {
      if (!IXCodecTable().WBMPRead) return NoReader(IO);
      IXCodecTable().WBMPRead(S, B, P, true, p);
    };
    r.SaveExtensions = "*.wbmp;";
    r.SaveOrder = 13;
    r.Load.SetAbortingFirst = true;
    r.Load.AdjustDPI = false;
    r.Load.SyncViewFile = r.Load.SyncViewStream = false;
    r.Read = [](TIXReadCall& c) {
      if (!IXCodecTable().WBMPRead) return false;
      IXCodecTable().WBMPRead(c.Stream, c.Bitmap, c.Params, false, c.Progress);
      return true;
    };
    // The WBMP writer takes no parameters, so none of the caller's settings reach it.
    r.Write = [](TIXWriteCall& c) { IXCodecTable().WBMPWrite(c.Stream, c.Bitmap, c.Progress); };
    r.Save.CanWrite = [] { return IXCodecTable().WBMPWrite != nullptr; };
    r.Save.Takes = k24or1;
  }
  // JPEG 2000: one reader tells JP2 files and code streams apart by their data.
  for (const bool codeStream : {false, true}) {
    // The first pass adds the JP2 row and the second the code stream row. They share reader,
    // dialog page and description and differ in name, extensions, content test, order numbers and
    // the flag given to the writer.
    TIXFormatRow& r = add(codeStream ? ftJ2K : ftJP2);
    r.FullName = codeStream ? "JPEG2000 Code Stream" : "JPEG2000";
    r.Extensions = codeStream ? "J2K;JPC;J2C" : "JP2";
    r.Readable = r.Writable = true;
    r.DialogPage = pp(ppJ2000);
    r.Probe = codeStream ? IXJ2KProbe : IXJP2Probe;
    r.ProbeOrder = codeStream ? 100 : 90;
    r.SaveExtensions = codeStream ? "*.j2k;*.jpc;*.j2c;" : "*.jp2;";
    r.SaveOrder = codeStream ? 3 : 2;
    r.ReadParams = [](TImageIO& IO, TStream* S, TIXBitmap* B, TIOParamBlock& P, TProgressRec& p) {
      if (!IXCodecTable().J2000Read) return NoReader(IO);
      IXCodecTable().J2000Read(S, B, P, true, p);
    };
    r.Describe = DescribeJ2000;
    r.Load.SetAbortingFirst = true;
    r.Read = [](TIXReadCall& c) {
      if (!IXCodecTable().J2000Read) return false;
      IXCodecTable().J2000Read(c.Stream, c.Bitmap, c.Params, false, c.Progress);
      return true;
    };
    // The loop variable is gone by the time Write is called, so its value is fixed as a literal in
    // one of two lambdas. Capturing it by reference would leave a dangling reference.
    if (codeStream)
      r.Write = [](TIXWriteCall& c) { IXCodecTable().J2000Write(c.Stream, c.Bitmap, c.Params, true, c.Progress); };
    else
      r.Write = [](TIXWriteCall& c) { IXCodecTable().J2000Write(c.Stream, c.Bitmap, c.Params, false, c.Progress); };
    r.Save.CanWrite = [] { return IXCodecTable().J2000Write != nullptr; };
    r.Save.SetAbortingFirst = false;
    r.Save.Takes = k24or1;
  }
  // The document formats are written only.
  {
    TIXFormatRow& r = add(ftPS);
    r.FullName = "PostScript Level 2";
    r.Extensions = "PS;EPS";
    r.Writable = true;
    r.SaveExtensions = "*.ps;*.eps;";
    r.SaveOrder = 14;
    // The row writes a single image through PSWriteImage. The table's separate Open, AddPage and
    // Close entries are not used by it; the PDF row below is built the same way.
    r.Write = [](TIXWriteCall& c) { IXCodecTable().PSWriteImage(c.Stream, c.Bitmap, c.Params, c.Progress); };
    r.Save.CanWrite = [] { return IXCodecTable().PSWriteImage != nullptr; };
    r.Save.SetAbortingFirst = false;
    r.Save.Takes = k24or1;
  }
  {
    TIXFormatRow& r = add(ftPDF);
    r.FullName = "Adobe PDF";
    r.Extensions = "PDF";
    r.Writable = true;
    r.SaveExtensions = "*.pdf;";
    r.SaveOrder = 15;
    r.Write = [](TIXWriteCall& c) { IXCodecTable().PDFWriteImage(c.Stream, c.Bitmap, c.Params, c.Progress); };
    r.Save.CanWrite = [] { return IXCodecTable().PDFWriteImage != nullptr; };
    r.Save.SetAbortingFirst = false;
    r.Save.Takes = k24or1;
  }
  {
    TIXFormatRow& r = add(ftDCX);
    r.FullName = "Multipage PCX";
    r.Extensions = "DCX";
    r.Readable = r.Writable = true;
    r.Probe = IXDCXProbe;
    r.ProbeOrder = 120;
    r.ReadParams = [](TImageIO& IO, TStream* S, TIXBitmap* B, TIOParamBlock& P, TProgressRec& p) {
      if (!IXCodecTable().DCXReadPage) return NoReader(IO);
      IXCodecTable().DCXReadPage(S, B, P, true, p);
    };
    r.SaveExtensions = "*.dcx;";
    r.SaveOrder = 5;
    r.Read = [](TIXReadCall& c) {
      if (!IXCodecTable().DCXReadPage) return false;
      IXCodecTable().DCXReadPage(c.Stream, c.Bitmap, c.Params, false, c.Progress);
      return true;
    };
    r.Write = [](TIXWriteCall& c) {
      c.Stream->SetSize(0);  // a save replaces what the stream held
      // Makes the data start at offset 0 whatever the position was before. The TIFF, JPEG and PCX
      // rows instead write from the stream's current position, so a DCX image cannot be appended
      // to other data through this row.
      c.Stream->Seek(0, soBeginning);
      IXCodecTable().DCXWrite(c.Stream, c.Bitmap, c.Params, c.Progress);
    };
    r.Save.CanWrite = [] { return IXCodecTable().DCXWrite != nullptr; };
    r.Save.SetAbortingFirst = false;
  }
  {
    TIXFormatRow& r = add(ftRAW);
    r.FullName = "Camera RAW";
    r.Extensions = "CRW;CR2;NEF;RAW;PEF;RAF;X3F;BAY;ORF;SRF;MRW;DCR;SR2";
    r.Readable = true;
    // Camera files in TIFF form reach this test because TIFFButNotRaw refuses them earlier, at
    // order 20.
    r.Probe = IXRAWProbe;
    r.ProbeOrder = ixpoAfterOutside;
    // Many camera files are TIFF inside: their extension tells them apart.
    r.ClaimsContentOf = ftTIFF;
    r.LoadFile = [](TImageIO& IO, const std::string& F) { IO.LoadFromFileRAW(F); };
    r.LoadStream = [](TImageIO& IO, TStream* S) { IO.LoadFromStreamRAW(S); };
    r.ReadParams = [](TImageIO& IO, TStream* S, TIXBitmap* B, TIOParamBlock& P, TProgressRec& p) {
      if (!IXCodecTable().RAWRead) return NoReader(IO);
      IXCodecTable().RAWRead(S, B, P, true, p);
    };
    r.Describe = [](const TIOParamBlock& P) { return " (" + P.RAW_Camera() + ")"; };
    r.Read = [](TIXReadCall& c) {
      if (!IXCodecTable().RAWRead) return false;
      IXCodecTable().RAWRead(c.Stream, c.Bitmap, c.Params, false, c.Progress);
      return true;
    };
  }
  {
    TIXFormatRow& r = add(ftPSD);
    r.FullName = "Photoshop PSD";
    r.Extensions = "PSD";
    r.Readable = r.Writable = true;
    r.Probe = IXPSDProbe;
    r.ProbeOrder = 150;
    r.ReadParams = [](TImageIO& IO, TStream* S, TIXBitmap*, TIOParamBlock& P, TProgressRec& p) {
      if (!IXCodecTable().PSDRead) return NoReader(IO);
      // Neither a bitmap nor a layer list is handed over, since just the parameters are wanted.
      IXCodecTable().PSDRead(S, nullptr, P, nullptr, false, p);
    };
    r.SaveExtensions = "*.psd;";
    r.SaveOrder = 16;
    r.Read = [](TIXReadCall& c) {
      if (!IXCodecTable().PSDRead) return false;
      // Holds the file's layers for the length of this call; what the view or the image is to keep
      // is transferred from it below.
      TIXLayerList layers;
      // Taken once before the read, because the codec gets Params by reference and could change
      // it. The clearing, the read and the choice afterwards then all follow the same answer.
      const bool load = c.Params.PSD_LoadLayers();
      // Old layers go only when there is a container, layers are wanted and replacing is asked
      // for. Otherwise the file's layers join the present ones. If one layer with a bitmap is in
      // the view afterwards, PutPSDLayers takes it over as the base.
      if (c.Layers && load && c.Params.PSD_ReplaceLayers()) c.Layers->LayersClear();
      // Transparency left from an earlier image must go before the read, or it would stay on a
      // file that brings none.
      c.Bitmap->RemoveAlphaChannel(false, clWhite);
      IXCodecTable().PSDRead(c.Stream, c.Bitmap, c.Params, &layers, load, c.Progress);
      // With a container, loading on and three layers, the layers go to the view. Without a
      // container, a single layer lends its alpha to the image, unless a thumbnail was asked for,
      // and three layers leave the merged image as it was read. The test for an empty list is
      // needed because PutPSDLayers reads the first element.
      if (c.Layers && load && !layers.empty()) PutPSDLayers(c.Layers, layers, c.Params.Width(), c.Params.Height());
      else if (layers.size() == 1 && !c.Params.GetThumbnail()) TakeLayerAlpha(c.Bitmap, *layers[0]);
      return true;
    };
    r.Write = [](TIXWriteCall& c) {
      TImageView* view = c.Layers;
      // A view with one layer, or no view at all, has nothing to stack, so the bitmap is written
      // with an empty layer list.
      if (!view || view->LayersCount() < 2)
        return IXCodecTable().PSDWrite(c.Stream, c.Params, c.Progress, {}, c.Bitmap);
      // The view's layers, with their rendering in the first layer's format as the merged image.
      std::vector<TIXLayer*> layers;
      // The pointers are borrowed from the view, bottom layer first by index, so the view's layers
      // must not change until the write has returned.
      for (int i = 0; i < view->LayersCount(); ++i) layers.push_back(view->GetLayer(i));
      TIXBitmap merged;
      view->LayersDrawTo(&merged);
      // Layer 0 sets the format of the merged image, with ix24RGB as the fallback when it has no
      // bitmap. If layer 0 is ix48RGB and the rendering came out as ix24RGB, the rendering is
      // converted to ix48RGB.
      const TIXPixelFormat first = layers[0]->Bitmap ? layers[0]->Bitmap->PixelFormat() : ix24RGB;
      if (merged.PixelFormat() != first) merged.SetPixelFormat(first);
      // The merged image lives on this stack frame, so the writer has to be done with it when the
      // call returns.
      IXCodecTable().PSDWrite(c.Stream, c.Params, c.Progress, layers, &merged);
    };
    r.Save.CanWrite = [] { return IXCodecTable().PSDWrite != nullptr; };
    r.Save.SetAbortingFirst = false;
  }
  // Vector objects and catalogues have no reader here; layers files come and go
  // through a layer container.
  {
    TIXFormatRow& r = add(ftIXV);
    r.FullName = "Vectorial objects";
    r.Extensions = "IXV";
    r.Readable = r.Writable = true;
    // The name and, below, the stream are ignored; the object is just told which file type was
    // asked for.
    r.LoadFile = [](TImageIO& IO, const std::string&) { IO.LoadWithoutReader(ftIXV); };
    r.LoadStream = [](TImageIO& IO, TStream*) { IO.LoadWithoutReader(ftIXV); };
  }
  {
    TIXFormatRow& r = add(ftLYR);
    r.FullName = "Layers";
    r.Extensions = "LYR";
    r.Readable = r.Writable = true;
    // Also the test of vector-object files and layers with vector objects.
    r.Probe = IXLYRProbe;
    r.ProbeOrder = 160;
    r.LoadFile = [](TImageIO& IO, const std::string& F) { IO.LoadLayersFile(F); };
    r.LoadStream = [](TImageIO& IO, TStream* S) { IO.LoadLayersStream(S); };
    // This is the one row that saves through SaveFile. It has no Write or CanWrite, because the
    // data comes from the object's layers and not from a single bitmap.
    r.SaveFile = [](TImageIO& IO, const std::string& F) { IO.SaveLayersFile(F); };
    r.SaveExtensions = "*.lyr;";
    r.SaveOrder = 19;
  }
  {
    TIXFormatRow& r = add(ftALL);
    r.FullName = "Layers and objects";
    r.Extensions = "ALL";
    r.Readable = r.Writable = true;
    r.LoadFile = [](TImageIO& IO, const std::string&) { IO.LoadWithoutReader(ftALL); };
    r.LoadStream = [](TImageIO& IO, TStream*) { IO.LoadWithoutReader(ftALL); };
    // A save by this name is refused: only a layer container writes it.
    r.SaveExtensions = "*.all;";
    r.SaveOrder = 18;
  }
  {
    TIXFormatRow& r = add(ftHDP);
    r.FullName = "Microsoft HD Photo";
    r.Extensions = "WDP;HDP;JXR";
    r.Readable = r.Writable = true;
    // The function is stored, not called, so availability is asked for when the row is used and
    // not when the table is built.
    r.Available = IXWICAvailable;
    r.Probe = IXHDPProbe;
    r.ProbeOrder = 10;
    // The reader entry, the codec and a bound image must all be there; if any is missing, even
    // just the bitmap, the read ends as aborted.
    r.ReadParams = [](TImageIO& IO, TStream* S, TIXBitmap* B, TIOParamBlock& P, TProgressRec& p) {
      // The HD Photo reader has no parameters-only mode: it decodes into the bound image.
      if (IXCodecTable().HDPRead && IXWICAvailable() && B) IXCodecTable().HDPRead(S, B, P, true, p);
      else NoReader(IO);
    };
    r.SaveExtensions = "*.hdp;*.wdp;*.jxr;";
    r.SaveOrder = 17;
    r.Read = [](TIXReadCall& c) {
      // Availability is tested again here, since an entry in the table does not mean that the
      // codec is installed. A false result leaves the bitmap untouched.
      if (!IXCodecTable().HDPRead || !IXWICAvailable()) return false;
      IXCodecTable().HDPRead(c.Stream, c.Bitmap, c.Params, false, c.Progress);
      return true;
    };
    r.Write = [](TIXWriteCall& c) { IXCodecTable().HDPWrite(c.Stream, c.Bitmap, c.Params, c.Progress); };
    // Both conditions are needed: the entry has to be filled and the codec has to be available at
    // the time of the question.
    r.Save.CanWrite = [] { return IXCodecTable().HDPWrite != nullptr && IXWICAvailable(); };
    r.Save.SetAbortingFirst = false;
    // The formats HD Photo stores as they are; the others go as colour.
    r.Save.Takes = {ix1g, ix8g, ix16g, ix24RGB, ixCMYK, ix48RGB};
  }
  {
    // Videos are detected here but read by the media source, outside the registry.
    TIXFormatRow& r = add(ftAVI);
    // The test and its order are all this row has besides its type, so a video can be recognised
    // by content but not loaded or saved through the table.
    r.Probe = IXAVIProbe;
    r.ProbeOrder = 110;
  }
  return t;
}

}  // namespace

const std::vector<TIXFormatRow>& IXCodecFormatTable() {
  // Built on the first call and kept to the end of the program. The vector does not change after
  // that, so references to its rows stay valid for callers.
  static const std::vector<TIXFormatRow> table = BuildFormatTable();
  return table;
}
