// Pages added to, replaced in and counted in existing multi-page files, and
// PostScript and PDF documents written page by page.
#include <functional>
#include <optional>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixstreams.h"
#include "imaging/io/imageio.h"
#include "platform/text.h"

namespace {

constexpr std::uint16_t kReadMode = fmOpenRead | fmShareDenyWrite;
// No one else may read or write a file while its pages are relinked.
constexpr std::uint16_t kUpdateMode = fmOpenReadWrite | fmShareExclusive;

struct TFinishWork {
  std::function<void()> f;
  ~TFinishWork() { f(); }
};

}  // namespace

// ---- TIFF ------------------------------------------------------------------------------------

std::int32_t TImageIO::InsertToFileTIFF(const std::string& FileName) {
  fAborting = true;
  TFinishWork finish{[this] { DoFinishWork(); }};
  if (!PrepareBitmap() || !IXCodecs().TIFFWrite) return 0;
  TProgressRec progress = NewProgress(true);
  TIXWideFileStream file(FileName, kUpdateMode);
  fAborting = false;
  const std::int32_t pages = IXCodecs().TIFFWrite(&file, true, fIXBitmap, progress, *fParams);
  return fAborting ? 0 : pages;
}

std::int32_t TImageIO::InsertToStreamTIFF(TStream* Stream) {
  fAborting = true;
  TFinishWork finish{[this] { DoFinishWork(); }};
  if (!PrepareBitmap() || !IXCodecs().TIFFWrite) return 0;
  TProgressRec progress = NewProgress(true);
  fAborting = false;
  Stream->SetPosition(0);
  const std::int32_t pages = IXCodecs().TIFFWrite(Stream, true, fIXBitmap, progress, *fParams);
  return fAborting ? 0 : pages;
}

std::int32_t TImageIO::ReplaceStreamTIFF(TStream* Stream) {
  // The page goes on a copy first: a page that cannot be put in its place (no
  // bitmap, a big-endian file) must not cost the old one.
  TMemoryStream copy;
  const std::int64_t at = Stream->Position();
  copy.LoadFromStream(Stream);
  Stream->SetPosition(at);
  if (IXCodecs().TIFFDeletePage && PrepareBitmap()) {
    copy.SetPosition(0);
    IXCodecs().TIFFDeletePage(&copy, fParams->TIFF_ImageIndex());
  }
  const std::int32_t pages = InsertToStreamTIFF(&copy);
  if (pages <= 0 || fAborting) return pages;
  Stream->SetPosition(0);
  copy.SetPosition(0);
  IXCopyStream(Stream, &copy, copy.Size());
  Stream->SetSize(copy.Size());
  return pages;
}

std::int32_t TImageIO::ReplaceFileTIFF(const std::string& FileName) {
  TIXWideFileStream file(FileName, kUpdateMode);
  return ReplaceStreamTIFF(&file);
}

// ---- GIF -------------------------------------------------------------------------------------

std::int32_t TImageIO::InsertToFileGIF(const std::string& FileName) {
  fAborting = false;
  TFinishWork finish{[this] { DoFinishWork(); }};
  const TIXCodecs& c = IXCodecs();
  if (!PrepareBitmap() || fIXBitmap->IsEmpty() || !c.GIFInsertFrameInFile || !c.GIFMakeAnimated) {
    fAborting = true;
    return 0;
  }
  // The logical screen grows to hold the new frame where it is placed.
  TIOParamBlock& P = *fParams;
  if (P.GIF_WinWidth() < fIXBitmap->Width() + P.GIF_XPos()) P.SetGIF_WinWidth(fIXBitmap->Width() + P.GIF_XPos());
  if (P.GIF_WinHeight() < fIXBitmap->Height() + P.GIF_YPos()) P.SetGIF_WinHeight(fIXBitmap->Height() + P.GIF_YPos());
  TProgressRec progress = NewProgress(true);
  const std::int32_t frames = c.GIFInsertFrameInFile(FileName, fIXBitmap, P, progress);
  // A file that is no whole GIF takes no frame: that is a failure too.
  if (frames <= 0) fAborting = true;
  if (!fAborting) c.GIFMakeAnimated(FileName, 0, P.GIF_WinWidth(), P.GIF_WinHeight());
  return fAborting ? 0 : frames;
}

std::int32_t TImageIO::ReplaceFileGIF(const std::string& FileName) {
  // Taken out only once the new frame is known to have a place: otherwise the
  // file is put back as it was.
  const std::optional<std::string> before = plat::read_file_bytes(FileName);
  if (!before || !PrepareBitmap() || fIXBitmap->IsEmpty() || IXGetGIFFrameCount(FileName) <= 0) {
    fAborting = true;
    DoFinishWork();
    return 0;
  }
  IXDeleteGIFFrame(FileName, fParams->GIF_ImageIndex());
  std::int32_t frames = 0;
  try {
    frames = InsertToFileGIF(FileName);
  } catch (...) {
    plat::write_file_bytes(FileName, *before);
    throw;
  }
  if (frames <= 0 || fAborting) plat::write_file_bytes(FileName, *before);
  return frames;
}

// ---- DCX -------------------------------------------------------------------------------------

void TImageIO::InsertToFileDCX(const std::string& FileName) {
  fAborting = true;
  TIXWideFileStream file(FileName, kUpdateMode);
  TFinishWork finish{[this] { DoFinishWork(); }};
  if (!PrepareBitmap() || !IXCodecs().DCXWrite) return;
  fAborting = false;
  TProgressRec progress = NewProgress(true);
  // Unlike SaveToStreamDCX the stream keeps its pages: the writer rebuilds the
  // file with the new one among them.
  IXCodecs().DCXWrite(&file, fIXBitmap, *fParams, progress);
}

// ---- counters and deleters -------------------------------------------------------------------

namespace {

std::int32_t CountIn(const std::string& FileName, std::int32_t (*Count)(TStream*)) {
  TIXWideFileStream file(FileName, kReadMode);
  return Count ? Count(&file) : 0;
}

}  // namespace

std::int32_t IXGetTIFFPageCount(const std::string& FileName) { return CountIn(FileName, IXCodecs().TIFFPageCount); }

std::int32_t IXGetDCXPageCount(const std::string& FileName) { return CountIn(FileName, IXCodecs().DCXPageCount); }

std::int32_t IXGetICOImageCount(const std::string& FileName) { return CountIn(FileName, IXCodecs().ICOImageCount); }

std::int32_t IXGetGIFFrameCount(const std::string& FileName) {
  try {
    return IXCodecs().GIFScanFrames ? IXCodecs().GIFScanFrames(FileName, -1, false) : 0;
  } catch (...) {
    return 0;
  }
}

std::int32_t IXDeleteTIFFPage(const std::string& FileName, std::int32_t Index) {
  TIXWideFileStream file(FileName, kUpdateMode);
  return IXCodecs().TIFFDeletePage ? IXCodecs().TIFFDeletePage(&file, Index) : 0;
}

std::int32_t IXDeleteGIFFrame(const std::string& FileName, std::int32_t Index) {
  return IXCodecs().GIFScanFrames ? IXCodecs().GIFScanFrames(FileName, Index, true) : 0;
}

// ---- PostScript and PDF documents ------------------------------------------------------------

namespace {

/// The writers take ix24RGB or ix1g pages.
void PreparePage(TIXBitmap* B) {
  if (B->PixelFormat() != ix24RGB && B->PixelFormat() != ix1g) B->SetPixelFormat(ix24RGB);
}

}  // namespace

void TImageIO::CreatePSFile(const std::string& FileName) {
  if (!IXCodecs().PSWriterOpen) {
    // No PostScript writer here: no file is made.
    fAborting = true;
    return;
  }
  ClosePSFile();
  fAborting = false;
  auto file = std::make_unique<TIXWideFileStream>(FileName, fmCreate);
  fPS_handle = IXCodecs().PSWriterOpen(file.get(), *fParams);
  fPS_stream = std::move(file);
}

void TImageIO::SaveToPS() {
  if (!fIXBitmap || !fPS_handle) return;
  PreparePage(fIXBitmap);
  fAborting = false;
  TProgressRec progress = NewProgress(true);
  IXCodecs().PSWriterAddPage(fPS_handle.get(), fPS_stream.get(), fIXBitmap, *fParams, progress);
}

void TImageIO::ClosePSFile() {
  // The fields are cleared first, so that a failing close leaves no half-open document.
  TIXPSWriterHandle handle = std::move(fPS_handle);
  std::unique_ptr<TStream> stream = std::move(fPS_stream);
  if (handle) IXCodecs().PSWriterClose(std::move(handle), stream.get());
}

void TImageIO::CreatePDFFile(const std::string& FileName) {
  if (!IXCodecs().PDFWriterOpen) {
    fAborting = true;
    return;
  }
  ClosePDFFile();
  fAborting = false;
  // The file stays empty until ClosePDFFile writes the whole document.
  auto file = std::make_unique<TIXWideFileStream>(FileName, fmCreate);
  fPDF_handle = IXCodecs().PDFWriterOpen(*fParams);
  fPDF_stream = std::move(file);
}

void TImageIO::SaveToPDF() {
  if (!fIXBitmap || !fPDF_handle) return;
  PreparePage(fIXBitmap);
  fAborting = false;
  TProgressRec progress = NewProgress(true);
  IXCodecs().PDFWriterAddPage(fPDF_handle.get(), fIXBitmap, *fParams, progress);
}

void TImageIO::ClosePDFFile() {
  TIXPDFWriterHandle handle = std::move(fPDF_handle);
  std::unique_ptr<TStream> stream = std::move(fPDF_stream);
  if (handle) IXCodecs().PDFWriterClose(std::move(handle), stream.get(), *fParams);
}
