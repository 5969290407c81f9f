// Load and save by name, by content and by number, and the parameters-only reads.
#include <cctype>
#include <cstring>

#include "imaging/codecs/png.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixfilebuffer.h"
#include "imaging/container/ixsettings.h"
#include "imaging/container/ixstreams.h"
#include "imaging/io/imageio.h"
#include "imaging/io/ixview.h"
#include "platform/text.h"

namespace {

constexpr std::uint16_t kReadMode = fmOpenRead | fmShareDenyWrite;
constexpr std::uint16_t kCreateMode = fmCreate;
const char* const kMediaExtensions = "*.mpe;*.mpg;*.mpeg;*.wmv;";

}  // namespace

// ---- by number -------------------------------------------------------------------------------

void TImageIO::ImportMetafileOrFail(const std::string* FileName, TStream* Stream) {
  // A load by the front door reports damage through Aborting like every other format.
  try {
    if (FileName) ImportMetafile(*FileName, -1, -1, true);
    else ImportMetafile(Stream, -1, -1, true);
  } catch (const EInvalidGraphic&) {
    fFailText = "not a valid metafile";
    fAborting = true;
  }
}

void TImageIO::LoadWithoutReader(std::int32_t FileType) {
  // Vector objects and catalogues have no reader here.
  if (PrepareBitmap()) {
    fParams->ResetInfo();
    Fail();
    fParams->SetFileName("");
    fParams->SetFileType(FileType >= ftIXV ? FileType : ftUnknown);
  }
  DoFinishWork();
}

void TImageIO::LoadFormatFile(const std::string& FileName, std::int32_t FileType) {
  switch (FileType) {
    case ftTIFF: LoadFromFileTIFF(FileName); break;
    case ftGIF: LoadFromFileGIF(FileName); break;
    case ftJPEG: LoadFromFileJpeg(FileName); break;
    case ftPCX: LoadFromFilePCX(FileName); break;
    case ftBMP: LoadFromFileBMP(FileName); break;
    case ftICO: LoadFromFileICO(FileName); break;
    case ftCUR: LoadFromFileCUR(FileName); break;
    case ftPNG: LoadFromFilePNG(FileName); break;
    case ftTGA: LoadFromFileTGA(FileName); break;
    case ftPXM: LoadFromFilePXM(FileName); break;
    case ftJP2: LoadFromFileJP2(FileName); break;
    case ftJ2K: LoadFromFileJ2K(FileName); break;
    case ftWBMP: LoadFromFileWBMP(FileName); break;
    case ftDCX: LoadFromFileDCX(FileName); break;
    case ftRAW: LoadFromFileRAW(FileName); break;
    case ftBMPRAW: LoadFromFileBMPRAW(FileName); break;
    case ftPSD: LoadFromFilePSD(FileName); break;
    case ftDICOM: LoadFromFileDICOM(FileName); break;
    case ftHDP: LoadFromFileHDP(FileName); break;
    case ftLYR: LoadLayersFile(FileName); break;
    case ftWMF:
    case ftEMF: ImportMetafileOrFail(&FileName, nullptr); break;
    case ftIXV:
    case ftALL:
      LoadWithoutReader(FileType);
      break;
    default:
      break;
  }
}

void TImageIO::LoadFormatStream(TStream* Stream, std::int32_t FileType, bool ByNumber) {
  switch (FileType) {
    case ftTIFF: LoadFromStreamTIFF(Stream); break;
    case ftGIF: LoadFromStreamGIF(Stream); break;
    case ftJPEG: LoadFromStreamJpeg(Stream); break;
    case ftPCX: LoadFromStreamPCX(Stream); break;
    case ftBMP: LoadFromStreamBMP(Stream); break;
    case ftICO: LoadFromStreamICO(Stream); break;
    case ftCUR: LoadFromStreamCUR(Stream); break;
    case ftPNG: LoadFromStreamPNG(Stream); break;
    case ftTGA: LoadFromStreamTGA(Stream); break;
    case ftPXM: LoadFromStreamPXM(Stream); break;
    case ftJP2: LoadFromStreamJP2(Stream); break;
    case ftJ2K: LoadFromStreamJ2K(Stream); break;
    case ftDCX: LoadFromStreamDCX(Stream); break;
    case ftRAW: LoadFromStreamRAW(Stream); break;
    case ftPSD: LoadFromStreamPSD(Stream); break;
    case ftDICOM: LoadFromStreamDICOM(Stream); break;
    case ftHDP: LoadFromStreamHDP(Stream); break;
    // Only by number: these have no content test.
    case ftWBMP:
      if (ByNumber) LoadFromStreamWBMP(Stream);
      break;
    case ftBMPRAW:
      if (ByNumber) LoadFromStreamBMPRAW(Stream);
      break;
    case ftLYR: LoadLayersStream(Stream); break;
    case ftWMF:
    case ftEMF: ImportMetafileOrFail(nullptr, Stream); break;
    case ftIXV:
    case ftALL:
      LoadWithoutReader(FileType);
      break;
    default:
      break;
  }
}

// ---- layers files ----------------------------------------------------------------------------

void TImageIO::LoadLayersFile(const std::string& FileName) {
  struct Finish {
    TImageIO* io;
    ~Finish() {
      io->fParams->SetFileType(ftLYR);
      io->DoFinishWork();
    }
  } finish{this};
  if (TImageView* v = LayerContainer()) {
    fAborting = !v->LayersLoadFromFile(FileName);
    return;
  }
  fAborting = true;
  if (!PrepareBitmap()) return;
  // Without a container of its own the caller gets the layers flattened.
  TImageView temp;
  temp.SetLegacyBitmap(false);
  if (!temp.LayersLoadFromFile(FileName)) {
    Fail();  // a previous image must not pass for the result
    return;
  }
  temp.LayersMergeAll();
  fIXBitmap->Assign(temp.IXBitmap());
  fParams->SetWidth(fIXBitmap->Width());
  fParams->SetHeight(fIXBitmap->Height());
  fParams->SetFileName(FileName);
  fAborting = false;
  Update();
}

void TImageIO::LoadLayersStream(TStream* Stream) {
  TImageView* v = LayerContainer();
  if (!v) {
    // Only a layer container takes layers from a stream.
    fAborting = true;
    return;
  }
  fAborting = !v->LayersLoadFromStream(Stream);
  fParams->SetFileType(ftLYR);
  DoFinishWork();
}

void TImageIO::SaveLayersFile(const std::string& FileName) {
  TImageView* v = LayerContainer();
  if (!v) {
    fAborting = true;
    return;
  }
  fAborting = true;
  v->LayersSaveToFile(FileName, -1);
  fAborting = false;
}

// ---- loads -----------------------------------------------------------------------------------

namespace {

/// The reason for a file whose content no reader recognises: the format its
/// extension names, where one does.
std::string NotOfItsFormat(const std::string& FileName) {
  std::string ext = IXExtractFileExtW(FileName, true);
  if (ext.size() > 1 && FindFormatByExtension(ext)) {
    for (char& c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
    return "not a " + ext.substr(1) + " file";
  }
  return "not a file of a known image format";
}

/// A format added from outside, read through its own function.
void ReadOutsideFormat(TImageIO& io, TIXBitmap* B, TIOParamBlock& P, const TIXFileFormatInfo& E, TStream* S,
                       TProgressRec& Progress) {
  (void)io;
  E.ReadFunction(S, B, P, Progress, false);
}

}  // namespace

void TImageIO::LoadFromFile(const std::string& FileName, std::int32_t ImageFormat) {
  if (!fIXBitmap) return;
  if (FileName.empty()) {
    fAborting = true;
    DoFinishWork();
    return;
  }
  if (IXGetURLTypeW(FileName) != 0) {
    LoadFromURL(FileName);
    return;
  }
  const std::string ext = IXExtractFileExtW(FileName, true);
  if (plat::lower_ascii(ext) == ".avi") {
    LoadMediaPath(FileName, ftAVI);
    return;
  }
  if (ImageFormat > 0) {
    LoadFromFileFormat(FileName, ImageFormat);
    return;
  }
  TIXFileFormatInfo* E = FindFormatByExtension(ext);
  if (!E && IXExtInList(ext, kMediaExtensions)) {
    LoadMediaPath(FileName, plat::lower_ascii(ext) == ".wmv" ? ftWMV : ftMedia);
    return;
  }
  if (!E) {
    fFailText = NotOfItsFormat(FileName);
    fAborting = true;
    DoFinishWork();
    return;
  }
  if (E->InternalFormat && E->FileType != ftPS && E->FileType != ftPDF) {
    LoadFormatFile(FileName, E->FileType);
    return;
  }
  fParams->SetFileName("");
  fParams->SetFileType(ftUnknown);
  fParams->ResetInfo();
  if (!E->ReadFunction) {
    fAborting = true;
    DoFinishWork();
    return;
  }
  fAborting = true;
  if (!PrepareBitmap()) return;
  TIXWideFileStream f(FileName, kReadMode);
  fAborting = false;
  fParams->SetFileName(FileName);
  fParams->SetFileType(E->FileType);
  TProgressRec p = NewProgress(true);
  try {
    ReadOutsideFormat(*this, fIXBitmap, *fParams, *E, &f, p);
  } catch (...) {
    fAborting = true;
  }
  if (!fAborting) {
    if (fAutoAdjustDPI) AdjustDPIAspect();
    SyncViewDPI();
  }
  Update();
  DoFinishWork();
}

void TImageIO::LoadFromFileAuto(const std::string& FileName) {
  fFailText.clear();
  const std::int32_t t = DetectFileType(FileName, false);
  if (t != ftUnknown) LoadFromFileFormat(FileName, t);
  else LoadFromFile(FileName, -1);
}

void TImageIO::LoadFromFileFormat(const std::string& FileName, std::int32_t FileFormat) {
  // Video has no entry of its own in the format table: its frames come from
  // the media reader, whichever way the file was recognised.
  if (FileFormat == ftAVI || FileFormat == ftWMV || FileFormat == ftMedia) {
    LoadMediaPath(FileName, FileFormat);
    return;
  }
  TIXFileFormatInfo* E = FindFormatByType(FileFormat);
  if (!E) return;  // no such format: nothing is touched
  if (E->InternalFormat) {
    if (FileFormat == ftPS || FileFormat == ftPDF) LoadFromFile(FileName, -1);
    else LoadFormatFile(FileName, FileFormat);
    return;
  }
  fParams->ResetInfo();
  fParams->SetFileName("");
  fParams->SetFileType(ftUnknown);
  if (!E->ReadFunction) {
    fAborting = true;
    DoFinishWork();
    return;
  }
  fAborting = true;
  if (!PrepareBitmap()) return;
  TIXWideFileStream f(FileName, kReadMode);
  struct Finish {
    TImageIO* io;
    ~Finish() { io->DoFinishWork(); }
  } finish{this};
  fAborting = false;
  fParams->SetFileName(FileName);
  fParams->SetFileType(E->FileType);
  TProgressRec p = NewProgress(true);
  ReadOutsideFormat(*this, fIXBitmap, *fParams, *E, &f, p);
  if (fAutoAdjustDPI) AdjustDPIAspect();
  SyncViewDPI();
  Update();
}

void TImageIO::LoadFromStream(TStream* Stream) {
  const std::int64_t P = Stream->Position();
  const std::int32_t T = DetectStreamFileType(Stream);
  TIXFileFormatInfo* E = FindFormatByType(T);
  if (!E) {
    fAborting = true;
    return;
  }
  Stream->Seek(P, soBeginning);
  if (E->InternalFormat) {
    LoadFormatStream(Stream, T, false);
    return;
  }
  fParams->ResetInfo();
  fParams->SetFileName("");
  fParams->SetFileType(ftUnknown);
  if (!E->ReadFunction) {
    fAborting = true;
    DoFinishWork();
    return;
  }
  fAborting = false;
  if (!PrepareBitmap()) {
    DoFinishWork();
    return;
  }
  fParams->SetFileType(E->FileType);
  TProgressRec p = NewProgress(true);
  ReadOutsideFormat(*this, fIXBitmap, *fParams, *E, Stream, p);
  if (fAutoAdjustDPI) AdjustDPIAspect();
  SyncViewDPI();
  Update();
  DoFinishWork();
}

void TImageIO::LoadFromStreamFormat(TStream* Stream, std::int32_t FileFormat) {
  if (FileFormat == 0) {
    LoadFromStream(Stream);
    return;
  }
  TIXFileFormatInfo* E = FindFormatByType(FileFormat);
  if (!E) return;
  if (E->InternalFormat) {
    // The content decides between the two metafile kinds.
    if (FileFormat == ftWMF || FileFormat == ftEMF) LoadFromStream(Stream);
    else LoadFormatStream(Stream, FileFormat, true);
    return;
  }
  LoadFromStream(Stream);
}

void TImageIO::LoadFromBuffer(const void* Buffer, std::int64_t BufferSize, std::int32_t Format) {
  if (!Buffer || BufferSize <= 0) {
    fAborting = true;
    return;
  }
  TIXMemStream s(Buffer, BufferSize);
  if (Format != 0) LoadFromStreamFormat(&s, Format);
  else LoadFromStream(&s);
}

void TImageIO::ParamsFromBuffer(const void* Buffer, std::int64_t BufferSize, std::int32_t Format) {
  if (!Buffer || BufferSize <= 0) {
    fAborting = true;
    return;
  }
  TIXMemStream s(Buffer, BufferSize);
  if (Format != 0) ParamsFromStreamFormat(&s, Format);
  else ParamsFromStream(&s);
}

// ---- parameters only -----------------------------------------------------------------------

void TImageIO::ParamsFromStreamType(TStream* S, std::int32_t FileType) {
  const TIXCodecs& c = IXCodecs();
  TIOParamBlock& P = *fParams;
  TIXBitmap* B = fIXBitmap;
  TProgressRec p = NewProgress(false);
  TIXMaskOut mask;
  auto none = [this] { fAborting = true; };
  switch (FileType) {
    case ftTIFF:
      if (c.TIFFRead) {
        std::int32_t pages = 0;
        c.TIFFRead(B, S, pages, P, p, true, nullptr, false, false, false, false, nullptr);
      } else none();
      break;
    case ftGIF:
      if (c.GIFRead) {
        std::int32_t frames = 0;
        c.GIFRead(S, B, frames, true, mask, true, p, P);
        P.SetGIF_ImageCount(frames);
      } else none();
      break;
    case ftJPEG:
      if (c.JpegRead) c.JpegRead(S, nullptr, B, P, p, ixjoParamsOnly);
      else none();
      break;
    case ftPCX:
      if (c.PCXRead) c.PCXRead(S, B, P, true, p, S->Size());
      else none();
      break;
    case ftBMP:
      if (c.BMPRead) c.BMPRead(S, B, S->Size(), !P.BMP_HandleTransparency(), mask, true, p, P);
      else none();
      break;
    case ftICO:
      if (c.ICORead) c.ICORead(S, B, P, true, mask, p);
      else none();
      break;
    case ftCUR:
      if (c.CURRead) c.CURRead(S, B, P, true, mask, p);
      else none();
      break;
    case ftPNG:
      if (c.PNGRead) c.PNGRead(S, B, P, true, p);
      else none();
      break;
    case ftTGA:
      if (c.TGARead) c.TGARead(S, B, P, true, mask, p);
      else none();
      break;
    case ftPXM:
      if (c.PXMRead) c.PXMRead(S, B, P, true, p);
      else none();
      break;
    case ftJP2:
    case ftJ2K:
      if (c.J2000Read) c.J2000Read(S, B, P, true, p);
      else none();
      break;
    case ftWBMP:
      if (c.WBMPRead) c.WBMPRead(S, B, P, true, p);
      else none();
      break;
    case ftDCX:
      if (c.DCXReadPage) c.DCXReadPage(S, B, P, true, p);
      else none();
      break;
    case ftRAW:
      if (c.RAWRead) c.RAWRead(S, B, P, true, p);
      else none();
      break;
    case ftDICOM:
      if (c.DICOMRead) c.DICOMRead(S, P, B, true, p);
      else none();
      break;
    case ftHDP:
      // The HD Photo reader has no parameters-only mode: it decodes into the bound image.
      if (c.HDPRead && IXWICAvailable() && B) c.HDPRead(S, B, P, true, p);
      else none();
      break;
    case ftPSD:
      if (c.PSDRead) c.PSDRead(S, nullptr, P, nullptr, false, p);
      else none();
      break;
    case ftWMF:
    case ftEMF:
      ParamsFromMetafileStream(S);
      break;
    default: {
      const TIXFileFormatInfo* E = FindFormatByType(FileType);
      if (E && E->ReadFunction) E->ReadFunction(S, B, P, p, true);
      else none();
      break;
    }
  }
}

void TImageIO::ParamsFromFileFormat(const std::string& FileName, std::int32_t Format) {
  fFailText.clear();
  fParams->SetFileType(Format);
  try {
    fParams->ResetInfo();
    fAborting = true;
    TIXWideFileStream f(FileName, kReadMode);
    TIXBufferedReadStream in(&f, 8192, IXGetGlobalSettings()->UseRelativeStreams());
    fAborting = false;
    if (f.Size() == 0) fFailText = "the file is empty";
    else if (Format == ftUnknown) fFailText = NotOfItsFormat(FileName);
    ParamsFromStreamType(&in, fParams->FileType());
  } catch (...) {
    fParams->SetFileType(ftUnknown);
  }
  if (fAborting) fParams->SetFileType(ftUnknown);
  fParams->SetFileName(FileName);
  DoFinishWork();
}

void TImageIO::ParamsFromStreamFormat(TStream* Stream, std::int32_t Format) {
  try {
    TIXBufferedReadStream in(Stream, 8192, IXGetGlobalSettings()->UseRelativeStreams());
    fParams->SetFileType(Format);
    try {
      fParams->ResetInfo();
      fAborting = false;
      ParamsFromStreamType(&in, fParams->FileType());
    } catch (...) {
      fParams->SetFileType(ftUnknown);
    }
  } catch (...) {
    fParams->SetFileType(ftUnknown);
  }
  if (fAborting) fParams->SetFileType(ftUnknown);
  DoFinishWork();
}

void TImageIO::ParamsFromFile(const std::string& FileName) {
  try {
    ParamsFromFileFormat(FileName, DetectFileType(FileName, true));
  } catch (...) {
    fParams->SetFileType(ftUnknown);
  }
}

void TImageIO::ParamsFromStream(TStream* Stream) {
  try {
    ParamsFromStreamFormat(Stream, DetectStreamFileType(Stream));
  } catch (...) {
    fParams->SetFileType(ftUnknown);
  }
}

// ---- saves -----------------------------------------------------------------------------------

void TImageIO::SaveToFile(const std::string& FileName, std::int32_t ImageFormat) {
  if (FileName.empty()) return;
  struct Row {
    std::int32_t type;
    const char* exts;
  };
  // The first row whose number or extension matches chooses the writer, so a name
  // ending in ".jpg" is always written as JPEG.
  static const Row rows[] = {
      {ftJPEG, "*.jpg;*.jpeg;*.jpe;*.jif;"},
      {ftJP2, "*.jp2;"},
      {ftJ2K, "*.j2k;*.jpc;*.j2c;"},
      {ftPCX, "*.pcx;"},
      {ftDCX, "*.dcx;"},
      {ftGIF, "*.gif;"},
      {ftTIFF, "*.tif;*.tiff;*.fax;*.g3f;*.g3n;*.xif;"},
      {ftPNG, "*.png;"},
      {ftBMP, "*.bmp;*.dib;*.rle;"},
      {ftTGA, "*.tga;*.targa;*.vda;*.icb;*.vst;*.win;*.pix;"},
      {ftPXM, "*.pxm;*.pbm;*.pgm;*.ppm;"},
      {ftICO, "*.ico;"},
      {ftWBMP, "*.wbmp;"},
      {ftPS, "*.ps;*.eps;"},
      {ftPDF, "*.pdf;"},
      {ftPSD, "*.psd;"},
      {ftHDP, "*.hdp;*.wdp;*.jxr;"},
      {ftALL, "*.all;"},
      {ftLYR, "*.lyr;"},
  };
  const std::string ext = IXExtractFileExtW(FileName, true);
  for (const Row& r : rows) {
    if (r.type != ImageFormat && !IXExtInList(ext, r.exts)) continue;
    switch (r.type) {
      case ftJPEG: SaveToFileJpeg(FileName); return;
      case ftJP2: SaveToFileJP2(FileName); return;
      case ftJ2K: SaveToFileJ2K(FileName); return;
      case ftPCX: SaveToFilePCX(FileName); return;
      case ftDCX: SaveToFileDCX(FileName); return;
      case ftGIF: SaveToFileGIF(FileName); return;
      case ftTIFF: SaveToFileTIFF(FileName); return;
      case ftPNG: SaveToFilePNG(FileName); return;
      case ftBMP: SaveToFileBMP(FileName); return;
      case ftTGA: SaveToFileTGA(FileName); return;
      case ftPXM: SaveToFilePXM(FileName); return;
      case ftICO: SaveToFileICO(FileName); return;
      case ftWBMP: SaveToFileWBMP(FileName); return;
      case ftPS: SaveToFilePS(FileName); return;
      case ftPDF: SaveToFilePDF(FileName); return;
      case ftPSD: SaveToFilePSD(FileName); return;
      case ftHDP: SaveToFileHDP(FileName); return;
      case ftLYR: SaveLayersFile(FileName); return;
      default:
        // Layers and vector objects are written only from a layer container.
        fAborting = true;
        return;
    }
  }
  TIXFileFormatInfo* E = ImageFormat < 0 ? FindFormatByExtension(ext) : FindFormatByType(ImageFormat);
  if (!E || E->InternalFormat || !E->WriteFunction) {
    fAborting = true;
    return;
  }
  fAborting = true;
  if (!PrepareBitmap()) {
    DoFinishWork();
    return;
  }
  struct Finish {
    TImageIO* io;
    ~Finish() { io->DoFinishWork(); }
  } finish{this};
  if (fIXBitmap->PixelFormat() != ix24RGB && fIXBitmap->PixelFormat() != ix1g) fIXBitmap->SetPixelFormat(ix24RGB);
  bool ok = false;
  {
    TIXWideFileStream f(FileName, kCreateMode);
    fAborting = false;
    fParams->SetFileName(FileName);
    fParams->SetFileType(E->FileType);
    TProgressRec p = NewProgress(true);
    try {
      E->WriteFunction(&f, fIXBitmap, *fParams, p);
      ok = !fAborting;
    } catch (...) {
      ok = false;
    }
    if (!ok) {
      // A failed write leaves no partial file behind.
    }
  }
  if (!ok) std::remove(FileName.c_str());
  fParams->SetFileName(FileName);
  fParams->SetFileType(E->FileType);
}

void TImageIO::SaveToStream(TStream* Stream, std::int32_t FileType) {
  switch (FileType) {
    case ftTIFF: SaveToStreamTIFF(Stream); return;
    case ftGIF: SaveToStreamGIF(Stream); return;
    case ftJPEG: SaveToStreamJpeg(Stream); return;
    case ftPCX: SaveToStreamPCX(Stream); return;
    case ftBMP: SaveToStreamBMP(Stream); return;
    case ftICO: SaveToStreamICO(Stream); return;
    case ftPNG: SaveToStreamPNG(Stream); return;
    case ftTGA: SaveToStreamTGA(Stream); return;
    case ftPXM: SaveToStreamPXM(Stream); return;
    case ftJP2: SaveToStreamJP2(Stream); return;
    case ftJ2K: SaveToStreamJ2K(Stream); return;
    case ftWBMP: SaveToStreamWBMP(Stream); return;
    case ftPS: SaveToStreamPS(Stream); return;
    case ftPDF: SaveToStreamPDF(Stream); return;
    case ftDCX: SaveToStreamDCX(Stream); return;
    case ftPSD: SaveToStreamPSD(Stream); return;
    case ftHDP: SaveToStreamHDP(Stream); return;
    default: break;
  }
  TIXFileFormatInfo* E = FindFormatByType(FileType);
  if (!E || E->InternalFormat || !E->WriteFunction) {
    fAborting = true;
    return;
  }
  fAborting = false;
  if (!PrepareBitmap()) {
    DoFinishWork();
    return;
  }
  struct Finish {
    TImageIO* io;
    ~Finish() { io->DoFinishWork(); }
  } finish{this};
  if (fIXBitmap->PixelFormat() != ix24RGB && fIXBitmap->PixelFormat() != ix1g) fIXBitmap->SetPixelFormat(ix24RGB);
  fParams->SetFileType(E->FileType);
  TProgressRec p = NewProgress(true);
  E->WriteFunction(Stream, fIXBitmap, *fParams, p);
}

// ---- persistence of TIXBitmap through a temporary front door ---------------------------------

namespace {

bool ReadThrough(TIXBitmap* B, TIOParamBlock* IOParams, const std::function<void(TImageIO&)>& Load) {
  auto io = TImageIO::CreateFromBitmap(B);
  if (IOParams) io->Params().Assign(*IOParams);
  Load(*io);
  if (IOParams) IOParams->Assign(io->Params());
  return io->Aborting();
}

bool WriteThrough(TIXBitmap* B, TIOParamBlock* IOParams, const std::function<void(TImageIO&)>& Save) {
  auto io = TImageIO::CreateFromBitmap(B);
  if (IOParams) io->Params().Assign(*IOParams);
  Save(*io);
  return !io->Aborting();
}

}  // namespace

bool TIXBitmap::Read(const std::string& FileName, TIOParamBlock* IOParams) {
  return ReadThrough(this, IOParams, [&](TImageIO& io) { io.LoadFromFile(FileName, -1); });
}

bool TIXBitmap::Read(TStream* Stream, TIOParamBlock* IOParams) {
  return ReadThrough(this, IOParams, [&](TImageIO& io) { io.LoadFromStream(Stream); });
}

bool TIXBitmap::Read(const void* Buffer, int BufferSize, int Format, TIOParamBlock* IOParams) {
  return ReadThrough(this, IOParams, [&](TImageIO& io) { io.LoadFromBuffer(Buffer, BufferSize, Format); });
}

bool TIXBitmap::Write(const std::string& FileName, TIOParamBlock* IOParams) {
  return WriteThrough(this, IOParams, [&](TImageIO& io) { io.SaveToFile(FileName, -1); });
}

bool TIXBitmap::Write(TStream* Stream, int FileType, TIOParamBlock* IOParams) {
  return WriteThrough(this, IOParams, [&](TImageIO& io) { io.SaveToStream(Stream, FileType); });
}
