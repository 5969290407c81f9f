// Load and save by name, by content and by number, and the parameters-only reads.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixfilebuffer.h"
#include "imaging/container/ixsettings.h"
#include "imaging/container/ixstreams.h"
#include "imaging/io/imageio.h"
#include "imaging/io/imageio_internal.h"
#include "imaging/io/ioformats.h"
#include "imaging/io/iosupport.h"
#include "imaging/processing/ixview.h"
#include "platform/text.h"

namespace {

// Routes load, save and parameters-only requests to the code for one format, chosen by file
// extension, by detected content or by an explicit number. Built-in formats go through their row
// of the format table, by the row's own entry or the common frames RunLoad and RunSave. Formats
// added from outside are called through their ReadFunction and WriteFunction, with the opening,
// file information and finishing done here. Image and parameters end up in fIXBitmap and fParams,
// failure in fAborting and, for some causes, a reason in fFailText. The Read and Write methods of
// TIXBitmap run the same paths through a temporary TImageIO.
constexpr std::uint16_t kReadMode = fmOpenRead | fmShareDenyWrite;
constexpr std::uint16_t kCreateMode = fmCreate;
// Consulted only after the format table has no entry for the extension. ".avi" is not listed
// because LoadFromFile tests for it earlier.
const char* const kMediaExtensions = "*.mpe;*.mpg;*.mpeg;*.wmv;";

}  // namespace

// ---- by number -------------------------------------------------------------------------------

void TImageIO::ImportMetafileOrFail(const std::string* FileName, TStream* Stream) {
  // A load by the front door reports damage through Aborting like every other format.
  try {
    if (FileName) ImportMetafile(*FileName, -1, -1, true);
    else ImportMetafile(Stream, -1, -1, true);
  } catch (const EInvalidGraphic&) {
    // Only EInvalidGraphic becomes a failed load; other exceptions pass on to the caller.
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
    // Numbers from ftIXV up keep their type, so the caller can still tell what the file was; lower
    // ones are reported as ftUnknown.
    fParams->SetFileType(FileType >= ftIXV ? FileType : ftUnknown);
  }
  DoFinishWork();
}

// A row's own entry where it has one, else its reader in the common load frame.

void TImageIO::LoadFormatFile(const std::string& FileName, std::int32_t FileType) {
  const TIXFormatRow* row = IXFormatRowOf(FileType);
  // A number without a row changes nothing, not even fAborting.
  if (!row) return;
  if (row->LoadFile) row->LoadFile(*this, FileName);
  else if (row->Read) LoadFile(FileName, FrameOf(FileType, true));
}

// ByNumber tells whether the caller named the format or it was detected from the content. Rows
// marked LoadStreamByNumberOnly are passed over in the second case, and the call then returns with
// nothing changed.
void TImageIO::LoadFormatStream(TStream* Stream, std::int32_t FileType, bool ByNumber) {
  const TIXFormatRow* row = IXFormatRowOf(FileType);
  if (!row || (!ByNumber && row->LoadStreamByNumberOnly)) return;
  if (row->LoadStream) row->LoadStream(*this, Stream);
  else if (row->Read) RunLoad(Stream, FrameOf(FileType, false), nullptr);
}

// ---- layers files ----------------------------------------------------------------------------

void TImageIO::LoadLayersFile(const std::string& FileName) {
  // The destructor runs on each return below and when an exception passes, so the type is ftLYR
  // and the work is finished after failed loads too.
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
  // Stays true until the flattened image has been handed over, so that each early return below
  // counts as a failure.
  fAborting = true;
  if (!PrepareBitmap()) return;
  // Without a container of its own the caller gets the layers flattened.
  TImageView temp;
  temp.SetLegacyBitmap(false);
  if (!temp.LayersLoadFromFile(FileName)) {
    Fail();  // a previous image must not pass for the result
    return;
  }
  // The merge has to come before Assign, which takes a single bitmap from temp; temp and its
  // layers are gone when the function returns.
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
  // The type becomes ftLYR whether or not the layers could be read; fAborting alone tells the
  // outcome.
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
  // Set before the save and cleared after it, so that an exception from the container leaves the
  // failure recorded.
  fAborting = true;
  v->LayersSaveToFile(FileName, -1);
  fAborting = false;
}

// ---- loads -----------------------------------------------------------------------------------

namespace {

/// The reason for a file whose content no reader recognises: the format its
/// extension names, where one does.
std::string NotOfItsFormat(const std::string& FileName) {
  // For "photo.png" with a known ".png" the text is "not a PNG file"; an unknown extension gets
  // the general text. The size test keeps out an empty extension and a lone dot, and substr(1)
  // drops the dot.
  std::string ext = IXExtractFileExtW(FileName, true);
  if (ext.size() > 1 && FindFormatByExtension(ext)) {
    // The cast matters: toupper is undefined for negative values, which a plain char above 127 can
    // have.
    for (char& c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
    return "not a " + ext.substr(1) + " file";
  }
  return "not a file of a known image format";
}

/// A built-in format the front door cannot read.
bool WriteOnly(std::int32_t FileType) {
  const TIXFormatRow* row = IXFormatRowOf(FileType);
  // A number without a row is not write-only, so callers go on to their normal path with it.
  return row && !row->Readable;
}

/// A format added from outside, read through its own function.
void ReadOutsideFormat(TImageIO& io, TIXBitmap* B, TIOParamBlock& P, const TIXFileFormatInfo& E, TStream* S,
                       TProgressRec& Progress) {
  (void)io;
  // The final false asks for the whole image; ParamsFromStreamType passes true to the same
  // function for the parameters alone.
  E.ReadFunction(S, B, P, Progress, false);
}

}  // namespace

// The order of the tests decides. A URL goes first, then ".avi", which wins even over an explicit
// ImageFormat, then a positive ImageFormat, then the format table by extension, and last the media
// extensions. A format registered for ".mpg" is therefore used before the media reader.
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
  // Zero and negative numbers, such as the -1 that TIXBitmap::Read passes, leave the choice to the
  // extension.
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
  // A built-in format that nothing here reads (the document formats) fails on
  // the path of the formats added from outside.
  if (E->InternalFormat && !WriteOnly(E->FileType)) {
    LoadFormatFile(FileName, E->FileType);
    return;
  }
  // Cleared before anything can fail, so that the details of the previous file are not taken for
  // those of this one.
  fParams->SetFileName("");
  fParams->SetFileType(ftUnknown);
  fParams->ResetInfo();
  if (!E->ReadFunction) {
    fAborting = true;
    DoFinishWork();
    return;
  }
  // True while the bitmap is prepared and the file opened: if the open throws, the load already
  // counts as failed.
  fAborting = true;
  if (!PrepareBitmap()) return;
  TIXWideFileStream f(FileName, kReadMode);
  fAborting = false;
  fParams->SetFileName(FileName);
  fParams->SetFileType(E->FileType);
  TProgressRec p = NewProgress(true);
  try {
    // Exceptions of an outside reader stop here and become fAborting; LoadFromFileFormat lets them
    // through to its caller.
    ReadOutsideFormat(*this, fIXBitmap, *fParams, *E, &f, p);
  } catch (...) {
    fAborting = true;
  }
  // The resolution is worked on only after a complete read, while Update and DoFinishWork below
  // run in both cases.
  if (!fAborting) {
    if (fAutoAdjustDPI) AdjustDPIAspect();
    SyncViewDPI();
  }
  Update();
  DoFinishWork();
}

void TImageIO::LoadFromFileAuto(const std::string& FileName) {
  fFailText.clear();
  // The detected type wins over the extension. Only when detection gives ftUnknown does
  // LoadFromFile choose by the name.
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
    // The -1 is needed: with a positive number LoadFromFile would come back here, and for an
    // ordinary name the two would call each other without end.
    if (WriteOnly(FileFormat)) LoadFromFile(FileName, -1);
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
  // Calls DoFinishWork on each way out from here, also when the reader throws. It is declared
  // after f, so it runs while the file is still open.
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
  // Detection reads from the stream, so the start is kept for the Seek below. It need not be 0: an
  // image may begin in the middle of a longer stream.
  const std::int64_t P = Stream->Position();
  const std::int32_t T = DetectStreamFileType(Stream);
  TIXFileFormatInfo* E = FindFormatByType(T);
  if (!E) {
    fAborting = true;
    return;
  }
  Stream->Seek(P, soBeginning);
  if (E->InternalFormat) {
    // The false says that the type came from the content, which rules out rows that load from a
    // stream by number only.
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
  // Zero stands for "detect it"; LoadFromBuffer uses the same convention.
  if (FileFormat == 0) {
    LoadFromStream(Stream);
    return;
  }
  TIXFileFormatInfo* E = FindFormatByType(FileFormat);
  if (!E) return;
  if (E->InternalFormat) {
    // Rows with LoadStreamByContent do not rely on the caller's number: the stream is examined
    // again and its content picks the reader.
    const TIXFormatRow* row = IXFormatRowOf(FileFormat);
    if (row && row->LoadStreamByContent) LoadFromStream(Stream);
    else LoadFormatStream(Stream, FileFormat, true);
    return;
  }
  // For an outside format the number only showed that it is registered; the reader is still chosen
  // by content.
  LoadFromStream(Stream);
}

void TImageIO::LoadFromBuffer(const void* Buffer, std::int64_t BufferSize, std::int32_t Format) {
  if (!Buffer || BufferSize <= 0) {
    fAborting = true;
    return;
  }
  // The stream lives for this call only, and Buffer has to stay valid until it returns.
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
  // The test for 0 is needed here, since ParamsFromStreamFormat takes its number literally and
  // does no detection.
  if (Format != 0) ParamsFromStreamFormat(&s, Format);
  else ParamsFromStream(&s);
}

// ---- parameters only -----------------------------------------------------------------------

void TImageIO::ParamsFromStreamType(TStream* S, std::int32_t FileType) {
  // Success leaves fAborting as it was, so callers must clear it first, as both do. The row's
  // ReadParams is preferred; otherwise the format's ReadFunction is called with its last argument
  // true. With neither, the read fails.
  TProgressRec p = NewProgress(false);
  if (const TIXFormatRow* row = IXFormatRowOf(FileType); row && row->ReadParams) {
    row->ReadParams(*this, S, fIXBitmap, *fParams, p);
    return;
  }
  const TIXFileFormatInfo* E = FindFormatByType(FileType);
  if (E && E->ReadFunction) E->ReadFunction(S, fIXBitmap, *fParams, p, true);
  else fAborting = true;
}

// Errors are not thrown to the caller. A type of ftUnknown afterwards marks the failure, whether
// the reader threw or only set fAborting, while the file name is kept in both cases.
void TImageIO::ParamsFromFileFormat(const std::string& FileName, std::int32_t Format) {
  fFailText.clear();
  fParams->SetFileType(Format);
  try {
    fParams->ResetInfo();
    fAborting = true;
    TIXWideFileStream f(FileName, kReadMode);
    TIXBufferedReadStream in(&f, 8192, IXGetGlobalSettings()->UseRelativeStreams());
    fAborting = false;
    // The reason is noted before the read, because the read may throw or give up without one.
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
    // The inner handler covers the reading, the outer one the creation of the buffered stream.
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
    // ParamsFromFileFormat catches its own errors, so the handler here is for the detection, which
    // runs before it.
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
  // The first row whose number or extension matches chooses the writer, so a name
  // ending in ".jpg" is always written as JPEG.
  static const std::vector<const TIXFormatRow*> bySaveOrder = [] {
    // Built once, on the first save. It keeps pointers, so the rows of IXFormatRows have to stay
    // where they are.
    std::vector<const TIXFormatRow*> r;
    for (const TIXFormatRow& row : IXFormatRows())
      if (row.SaveOrder > 0) r.push_back(&row);
    // Stable, so rows with equal SaveOrder keep their table order and the choice does not vary.
    std::stable_sort(r.begin(), r.end(),
                     [](const TIXFormatRow* a, const TIXFormatRow* b) { return a->SaveOrder < b->SaveOrder; });
    return r;
  }();
  const std::string ext = IXExtractFileExtW(FileName, true);
  for (const TIXFormatRow* r : bySaveOrder) {
    // Number and extension are tested together on each row. Where they point to different rows,
    // the one with the lower SaveOrder is used.
    if (r->FileType != ImageFormat && !IXExtInList(ext, r->SaveExtensions)) continue;
    // Layers and vector objects are written only from a layer container.
    if (r->SaveFile) r->SaveFile(*this, FileName);
    else if (r->Write) SaveFile(FileName, SaveFrameOf(r->FileType, true));
    else fAborting = true;
    return;
  }
  // Only outside formats can succeed from here on; a negative number means that the extension
  // decides.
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
  // Outside writers are given ix24RGB or ix1g and nothing else. The conversion is made in
  // fIXBitmap itself, so the bitmap keeps the new pixel format after the save.
  if (fIXBitmap->PixelFormat() != ix24RGB && fIXBitmap->PixelFormat() != ix1g) fIXBitmap->SetPixelFormat(ix24RGB);
  bool ok = false;
  {
    // The inner block closes the file before the removal below; Windows does not normally delete a
    // file that is still open.
    TIXWideFileStream f(FileName, kCreateMode);
    fAborting = false;
    fParams->SetFileName(FileName);
    fParams->SetFileType(E->FileType);
    TProgressRec p = NewProgress(true);
    try {
      E->WriteFunction(&f, fIXBitmap, *fParams, p);
      // A writer can also fail without throwing, by setting fAborting.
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
  const TIXFormatRow* row = IXFormatRowOf(FileType);
  // Rows marked OwnEntriesOnly are not written by number to a stream; a built-in one falls through
  // to the failure below.
  if (row && row->Write && !row->Save.OwnEntriesOnly) {
    RunSave(Stream, SaveFrameOf(FileType, false), nullptr);
    return;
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
  // An exception goes on to the caller after the finish, and bytes already written stay in the
  // stream.
  E->WriteFunction(Stream, fIXBitmap, *fParams, p);
}

// ---- persistence of TIXBitmap through a temporary front door ---------------------------------

namespace {

bool ReadThrough(TIXBitmap* B, TIOParamBlock* IOParams, const std::function<void(TImageIO&)>& Load) {
  auto io = TImageIO::CreateFromBitmap(B);
  // The caller's options go in before the load and the values read come back after it. If Load
  // throws, IOParams is left as it was.
  if (IOParams) io->Params().Assign(*IOParams);
  Load(*io);
  if (IOParams) IOParams->Assign(io->Params());
  return io->Aborting();
}

bool WriteThrough(TIXBitmap* B, TIOParamBlock* IOParams, const std::function<void(TImageIO&)>& Save) {
  auto io = TImageIO::CreateFromBitmap(B);
  // Parameters go in only: changes the save makes to its own block, such as rebuilt JPEG markers,
  // are not assigned back.
  if (IOParams) io->Params().Assign(*IOParams);
  Save(*io);
  return !io->Aborting();
}

}  // namespace

bool TIXBitmap::Read(const std::string& FileName, TIOParamBlock* IOParams) {
  // With -1 the extension picks the reader; the stream overload below goes by content.
  return ReadThrough(this, IOParams, [&](TImageIO& io) { io.LoadFromFile(FileName, -1); });
}

bool TIXBitmap::Read(TStream* Stream, TIOParamBlock* IOParams) {
  return ReadThrough(this, IOParams, [&](TImageIO& io) { io.LoadFromStream(Stream); });
}

bool TIXBitmap::Read(const void* Buffer, int BufferSize, int Format, TIOParamBlock* IOParams) {
  // A Format of 0 has the content examined.
  return ReadThrough(this, IOParams, [&](TImageIO& io) { io.LoadFromBuffer(Buffer, BufferSize, Format); });
}

bool TIXBitmap::Write(const std::string& FileName, TIOParamBlock* IOParams) {
  // The extension alone picks the writer, since -1 names no format.
  return WriteThrough(this, IOParams, [&](TImageIO& io) { io.SaveToFile(FileName, -1); });
}

bool TIXBitmap::Write(TStream* Stream, int FileType, TIOParamBlock* IOParams) {
  return WriteThrough(this, IOParams, [&](TImageIO& io) { io.SaveToStream(Stream, FileType); });
}
