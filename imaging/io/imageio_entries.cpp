// The per-format load and save entries of TImageIO and the frame they share.
#include <cstdio>
#include <cstring>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixmask.h"
#include "imaging/container/ixsettings.h"
#include "imaging/container/ixstreams.h"
#include "imaging/io/imageio.h"
#include "imaging/io/imageio_internal.h"
#include "imaging/io/ioformats.h"
#include "imaging/io/iocolor.h"
#include "imaging/io/ioexif.h"
#include "imaging/processing/ixview.h"

namespace {

// Carries out the loading and saving of one image in a format already chosen. An entry fills a
// frame, by hand for loading TIFF, GIF, JPEG and PCX and from the format table through FrameOf and
// SaveFrameOf for the rest. RunLoad then opens the source, calls the frame's Read and applies
// profile, mask, DPI and file information, while RunSave converts the pixels, calls Write and
// removes a file that failed. Frames and codecs share fIXBitmap, fParams, fAborting and fFailText,
// and DoFinishWork ends each run. Helpers for the 12-byte stream header and for masks complete the
// set.
constexpr std::uint16_t kReadMode = fmOpenRead | fmShareDenyWrite;
constexpr std::uint16_t kCreateMode = fmCreate;

// Stops at the first zero or after MaxLen bytes. With a MaxLen of 5 a four-letter magic matches
// only if a zero follows it: "TIFF" and a zero give "TIFF", but "TIFFx" stays "TIFFx" and is
// refused.
std::string MagicText(const std::uint8_t* b, int MaxLen) {
  std::string r;
  for (int i = 0; i < MaxLen && b[i] != 0; ++i) r += char(b[i]);
  return r;
}

// Bytes 8 to 11 hold the length, lowest byte first: 0x10 0x27 0 0 gives 0x2710, or 10000. Each
// byte is widened to unsigned before the shift, because a high byte of 128 or more would not fit a
// signed int.
std::int32_t HeaderLength(const std::uint8_t* h) {
  return std::int32_t(std::uint32_t(h[8]) | (std::uint32_t(h[9]) << 8) | (std::uint32_t(h[10]) << 16) |
                      (std::uint32_t(h[11]) << 24));
}

/// Runs F when the scope ends, also when an exception passes.
template <class F>
struct TFinally {
  F f;
  ~TFinally() { f(); }
};
// Lets the type be deduced from the lambda in "TFinally finish{...}"; before C++20 an aggregate
// needs this guide.
template <class F>
TFinally(F) -> TFinally<F>;

}  // namespace

// Second half of a pair: IXReserveStreamHeader leaves room at P, the data is written, then this
// goes back and fills the header in. The stream must be seekable and stand at the end of the data.
void IXCompleteStreamHeader(TStream* Stream, std::int64_t P, const char* Magic) {
  // Magic, zeros, then the length of the data written since P.
  const std::int64_t end = Stream->Position();
  std::uint8_t h[12] = {0};
  // Copied without its closing zero. Magic may have at most 8 characters, or it would run into the
  // length at h[8].
  std::memcpy(h, Magic, std::strlen(Magic));
  // The header itself is not counted: with P at 100 and the end at 1112 the length is 1000, stored
  // as 0xE8 0x03 0 0.
  const auto len = std::uint32_t(std::int32_t(end - P - 12));
  h[8] = std::uint8_t(len);
  h[9] = std::uint8_t(len >> 8);
  h[10] = std::uint8_t(len >> 16);
  h[11] = std::uint8_t(len >> 24);
  Stream->Seek(P, soBeginning);
  Stream->WriteBuffer(h, 12);
  // Back to the end, so that whatever is written next follows the data instead of overwriting it.
  Stream->Seek(end, soBeginning);
}

// The caller has to note the stream position before this call, since IXCompleteStreamHeader needs
// it as P.
void IXReserveStreamHeader(TStream* Stream) {
  static const std::uint8_t zero[12] = {0};
  Stream->WriteBuffer(zero, 12);
}

std::unique_ptr<TIXMask> IXAlphaAsMask(TIXBitmap* Bitmap) {
  // Null means the bitmap has no alpha channel; callers must test for it.
  if (!Bitmap->HasAlphaChannel()) return nullptr;
  auto mask = std::make_unique<TIXMask>();
  Bitmap->AlphaChannel()->CopyToTIXMask(mask.get());
  return mask;
}

// ---- the frames --------------------------------------------------------------------------

void TImageIO::Fail() {
  // No codec for the format: nothing can be read, and a previous image must not
  // pass for the result.
  fAborting = true;
  if (fIXBitmap) fIXBitmap->FreeImage(true);
}

// With a FileName the file is opened here and Stream is ignored; without one Stream is read from
// where it stands and is not closed. An exception from the reader is passed on after the finish,
// and the steps after decoding are then skipped.
void TImageIO::RunLoad(TStream* Stream, const TLoadFrame& F, const std::string* FileName) {
  // Declared first and so destroyed last: DoFinishWork runs after the buffer and the file have
  // been closed, on early returns and exceptions too.
  TFinally finish{[this] { DoFinishWork(); }};
  fFailText.clear();
  // With SetAbortingFirst a file load counts as failed until the file is open. Stream loads start
  // with the flag clear.
  fAborting = FileName != nullptr && F.SetAbortingFirst;
  if (!PrepareBitmap()) return;
  fParams->ResetInfo();
  std::unique_ptr<TIXWideFileStream> file;
  // Declared after file, so it is destroyed before the stream it reads from.
  std::unique_ptr<TIXBufferedReadStream> buffered;
  if (FileName) {
    file = std::make_unique<TIXWideFileStream>(*FileName, kReadMode);
    Stream = file.get();
    if (F.FileBuffer > 0) {
      buffered = std::make_unique<TIXBufferedReadStream>(file.get(), F.FileBuffer, true);
      Stream = buffered.get();
    }
  }
  fAborting = false;
  TProgressRec progress = NewProgress(true);
  // The old alpha channel goes before decoding; otherwise the transparency of the previous image
  // could remain on a new one that brings none.
  fIXBitmap->RemoveAlphaChannel(false, clWhite);
  TIXMaskOut mask;
  // An empty file says so, whatever its reader makes of it.
  if (FileName && Stream->Size() == 0) fFailText = "the file is empty";
  bool decoded = true;
  try {
    decoded = F.Read(Stream, progress, mask);
    // A false result means that there is no codec, not that the data is bad. Readers report bad
    // data through fAborting or an exception.
    if (!decoded) Fail();
  } catch (const std::exception& e) {
    // A reason already noted, such as the empty file, says more than the exception text and is
    // kept.
    if (fFailText.empty()) fFailText = e.what();
    throw;
  }
  // A reader that gave up without a word: where it stopped tells whether the
  // file ran out.
  if (decoded && fAborting && fFailText.empty() && FileName)
    fFailText = Stream->Size() > 0 && Stream->Position() >= Stream->Size() ? "the file is cut short"
                                                                            : "the file is damaged or cut short";
  // Readers that convert through the file's profile as they decode mark it
  // applied; the pixels of every other reader are converted here.
  IXApplyInputProfile(fIXBitmap, *fParams);
  if (F.DefaultDPI) ApplyDefaultDPI();
  // A reader's transparency mask becomes the alpha channel.
  if (mask && !fIXBitmap->IsEmpty() && mask->Width() == fIXBitmap->Width() && mask->Height() == fIXBitmap->Height())
    IXMaskToAlphaChannel(*mask, *fIXBitmap);
  // A mask whose size differs from the bitmap was not applied above and is dropped here without an
  // error.
  mask.reset();
  if (F.AdjustDPI && fAutoAdjustDPI) AdjustDPIAspect();
  // A load from a stream clears the name, so that the name of an earlier file does not stay with
  // the new image.
  fParams->SetFileName(FileName ? *FileName : std::string());
  fParams->SetFileType(F.FileType);
  if (F.SyncView) SyncViewDPI();
  Update();
}

void TImageIO::LoadFile(const std::string& FileName, const TLoadFrame& F) { RunLoad(nullptr, F, &FileName); }

// A target file is removed again if the save fails, but bytes written to a caller's stream stay
// there. The pixel format may be changed in fIXBitmap itself.
void TImageIO::RunSave(TStream* Stream, const TSaveFrame& F, const std::string* FileName) {
  // A save to a format without a writer creates nothing.
  if (!F.Available) {
    fAborting = true;
    DoFinishWork();
    return;
  }
  std::unique_ptr<TIXWideFileStream> file;
  bool created = false;
  auto createFile = [&] {
    file = std::make_unique<TIXWideFileStream>(*FileName, kCreateMode);
    // Set only once the file is open, so the cleanup does not delete a file that could not be
    // opened.
    created = true;
    Stream = file.get();
  };
  bool written = false;
  {
    // The inner scope makes DoFinishWork run before the last check for a failed write below.
    TFinally finish{[this] { DoFinishWork(); }};
    if (FileName && F.CreateBeforeCheck) createFile();
    fAborting = FileName != nullptr && F.SetAbortingFirst;
    try {
      if (!PrepareBitmap()) {
        // Nothing to write: a file made before the check goes again.
        file.reset();
        if (created) std::remove(FileName->c_str());
        return;
      }
      // An empty Takes means no conversion. Otherwise a format not in the list becomes ix24RGB:
      // with ix1g and ix24RGB listed, a bitmap in a third format is converted.
      if (!F.Takes.empty()) {
        bool ok = false;
        for (TIXPixelFormat t : F.Takes) ok = ok || fIXBitmap->PixelFormat() == t;
        if (!ok) fIXBitmap->SetPixelFormat(ix24RGB);
      }
      fAborting = false;
      TProgressRec progress = NewProgress(true);
      // Created this late so that a bitmap which cannot be prepared or converted leaves an
      // existing file of that name alone.
      if (FileName && !file) createFile();
      F.Write(Stream, progress);
      written = true;
      if (FileName) {
        fParams->SetFileName(*FileName);
        fParams->SetFileType(F.FileType);
      }
    } catch (...) {
      written = false;
      // Closed before the removal, as an open file may refuse to be deleted.
      file.reset();
      if (created) std::remove(FileName->c_str());
      throw;
    }
  }
  // A failed write leaves no partial file behind.
  if (created && (!written || fAborting)) {
    file.reset();
    std::remove(FileName->c_str());
  }
}

void TImageIO::SaveFile(const std::string& FileName, const TSaveFrame& F) { RunSave(nullptr, F, &FileName); }

// ---- loads ---------------------------------------------------------------------------------

bool TImageIO::ReadTIFF(TStream* Stream, TProgressRec& Progress, TIXMaskOut& Mask, std::int32_t& Pages,
                        bool Headers) {
  const TIXCodecs& c = IXCodecs();
  if (!c.TIFFRead) return false;
  // Taken before the buffered stream is made, because buffering can move Stream ahead of what has
  // been used.
  const std::int64_t start = Stream->Position();
  TIXBufferedReadStream in(Stream, 8192, IXGetGlobalSettings()->UseRelativeStreams());
  std::int64_t dataEnd = -1;
  if (Headers) {
    std::uint8_t h[12] = {0};
    const std::int64_t hp = in.Position();
    if (in.Read(h, 12) != 12 || MagicText(h, 5) != "TIFF") {
      // The result is true all the same: false would tell RunLoad that the codec is missing.
      fAborting = true;
      Pages = 0;
      return true;
    }
    // Counted in the positions of the buffered stream: with hp at 0 and a length of 5000 the data
    // ends at 5012.
    dataEnd = hp + 12 + HeaderLength(h);
  }
  c.TIFFRead(fIXBitmap, &in, Pages, *fParams, Progress, false, &Mask, false, false, false, false, nullptr);
  if (dataEnd >= 0) {
    in.Seek(dataEnd, soBeginning);
    // The caller's stream continues after this image's data.
    const std::int64_t base = IXGetGlobalSettings()->UseRelativeStreams() ? start : 0;
    Stream->Seek(base + dataEnd, soBeginning);
  }
  return true;
}

std::int32_t TImageIO::LoadFromFileTIFF(const std::string& FileName) {
  std::int32_t pages = 0;
  TLoadFrame F;
  F.FileType = ftTIFF;
  // The lambda runs inside LoadFile, so the reference to pages is still valid. The count stays 0
  // if the reader is not reached. Files are read without a stream header, hence the false.
  F.Read = [&](TStream* s, TProgressRec& p, TIXMaskOut& m) { return ReadTIFF(s, p, m, pages, false); };
  LoadFile(FileName, F);
  return pages;
}

std::int32_t TImageIO::LoadFromStreamTIFF(TStream* Stream) {
  std::int32_t pages = 0;
  TLoadFrame F;
  F.FileType = ftTIFF;
  F.Read = [&](TStream* s, TProgressRec& p, TIXMaskOut& m) {
    // Only the stream form looks for the 12-byte header, and only when fStreamHeaders is set.
    return ReadTIFF(s, p, m, pages, fStreamHeaders);
  };
  RunLoad(Stream, F, nullptr);
  return pages;
}

std::int32_t TImageIO::LoadFromFileGIF(const std::string& FileName) {
  std::int32_t frames = 0;
  TLoadFrame F;
  F.FileType = ftGIF;
  F.FileBuffer = 65536;
  // The reader also gets the file name, which the stream form replaces with null.
  F.Read = [&](TStream* s, TProgressRec& p, TIXMaskOut& m) { return DoLoadFromStreamGIF(s, &FileName, p, m, frames); };
  LoadFile(FileName, F);
  return frames;
}

std::int32_t TImageIO::LoadFromStreamGIF(TStream* Stream) {
  std::int32_t frames = 0;
  TLoadFrame F;
  F.FileType = ftGIF;
  F.Read = [&](TStream* s, TProgressRec& p, TIXMaskOut& m) { return DoLoadFromStreamGIF(s, nullptr, p, m, frames); };
  RunLoad(Stream, F, nullptr);
  return frames;
}

void TImageIO::LoadFromFileJpeg(const std::string& FileName) {
  TLoadFrame F;
  F.FileType = ftJPEG;
  // A JPEG file that cannot be opened leaves fAborting set.
  F.SetAbortingFirst = true;
  F.FileBuffer = 65536;
  F.Read = [this](TStream* s, TProgressRec& p, TIXMaskOut&) {
    if (!IXCodecs().JpegRead) return false;
    IXCodecs().JpegRead(s, nullptr, fIXBitmap, *fParams, p, 0);
    return true;
  };
  LoadFile(FileName, F);
}

void TImageIO::LoadFromStreamJpeg(TStream* Stream) {
  TLoadFrame F;
  F.FileType = ftJPEG;
  F.Read = [this](TStream* s, TProgressRec& p, TIXMaskOut&) {
    if (!IXCodecs().JpegRead) return false;
    // The JPEG form of the stream header is looked for whatever StreamHeaders says.
    const std::int64_t P = s->Position();
    std::uint8_t h[12] = {0};
    const bool header = s->Read(h, 12) == 12 && MagicText(h, 5) == "JFIF";
    // Without a header the 12 bytes just read belong to the image, so the stream goes back to P.
    s->Seek(header ? P + 12 : P, soBeginning);
    IXCodecs().JpegRead(s, nullptr, fIXBitmap, *fParams, p, 0);
    // The header's length decides where the stream ends up, however far the codec read, so that
    // data after the image can follow.
    if (header) s->Seek(P + 12 + HeaderLength(h), soBeginning);
    return true;
  };
  RunLoad(Stream, F, nullptr);
}

void TImageIO::LoadFromFilePCX(const std::string& FileName) {
  TLoadFrame F;
  F.FileType = ftPCX;
  F.Read = [this](TStream* s, TProgressRec& p, TIXMaskOut&) {
    if (!IXCodecs().PCXRead) return false;
    // The codec is told the size of the data; for a file that is the whole stream.
    IXCodecs().PCXRead(s, fIXBitmap, *fParams, false, p, s->Size());
    return true;
  };
  LoadFile(FileName, F);
}

void TImageIO::LoadFromStreamPCX(TStream* Stream) {
  TLoadFrame F;
  F.FileType = ftPCX;
  F.Read = [this](TStream* s, TProgressRec& p, TIXMaskOut&) {
    if (!IXCodecs().PCXRead) return false;
    std::int64_t count = s->Size();
    std::int64_t dataEnd = -1;
    if (fStreamHeaders) {
      const std::int64_t P = s->Position();
      std::uint8_t h[12] = {0};
      s->Read(h, 12);
      const std::string magic = MagicText(h, 5);
      // Without a header of either kind the load is aborted. An empty stream ends here too,
      // because h stays zero and the magic is empty.
      if (magic.compare(0, 3, "PCX") != 0) {
        fAborting = true;
        return true;
      }
      if (magic == "PCX2") {
        // Only the "PCX2" header carries a length. The older form leaves count at the stream size
        // and dataEnd at -1, so the stream is not moved after the read.
        count = HeaderLength(h);
        dataEnd = P + 12 + count;
      } else {
        s->Seek(P + 4, soBeginning);  // the older four-byte header
      }
    }
    IXCodecs().PCXRead(s, fIXBitmap, *fParams, false, p, count);
    if (dataEnd >= 0) s->Seek(dataEnd, soBeginning);
    return true;
  };
  RunLoad(Stream, F, nullptr);
}

// Turns a table row into a frame for RunLoad. A type without a reader gets a Read that returns
// false, which makes RunLoad drop the image through Fail instead of leaving the old one.
TImageIO::TLoadFrame TImageIO::FrameOf(std::int32_t FileType, bool IsFile) {
  TLoadFrame F;
  F.FileType = FileType;
  const TIXFormatRow* row = IXFormatRowOf(FileType);
  if (!row || !row->Read) {
    F.Read = [](TStream*, TProgressRec&, TIXMaskOut&) { return false; };
    return F;
  }
  F.SetAbortingFirst = row->Load.SetAbortingFirst;
  F.DefaultDPI = row->Load.DefaultDPI;
  F.AdjustDPI = row->Load.AdjustDPI;
  F.SyncView = IsFile ? row->Load.SyncViewFile : row->Load.SyncViewStream;
  // The call is put together when the frame runs, so it sees the bitmap as it is after
  // PrepareBitmap. The row is held by pointer and must outlive the frame.
  F.Read = [this, row, IsFile](TStream* s, TProgressRec& p, TIXMaskOut& m) {
    TIXReadCall call{*this, s, fIXBitmap, *fParams, p, m, IsFile, LayerContainer()};
    return row->Read(call);
  };
  return F;
}

// Generates a file entry and a stream entry that differ only in the flag given to FrameOf and in
// where the data comes from.
#define TV_LOAD_ENTRIES(Name, Type)                                  \
  void TImageIO::LoadFromFile##Name(const std::string& FileName) {  \
    LoadFile(FileName, FrameOf(Type, true));                        \
  }                                                                 \
  void TImageIO::LoadFromStream##Name(TStream* Stream) { RunLoad(Stream, FrameOf(Type, false), nullptr); }

// CUR and DICOM have load entries but no save entries below; PS and PDF have it the other way
// round.
TV_LOAD_ENTRIES(BMP, ftBMP)
TV_LOAD_ENTRIES(ICO, ftICO)
TV_LOAD_ENTRIES(CUR, ftCUR)
TV_LOAD_ENTRIES(PNG, ftPNG)
TV_LOAD_ENTRIES(TGA, ftTGA)
TV_LOAD_ENTRIES(PXM, ftPXM)
TV_LOAD_ENTRIES(JP2, ftJP2)
TV_LOAD_ENTRIES(J2K, ftJ2K)
TV_LOAD_ENTRIES(WBMP, ftWBMP)
TV_LOAD_ENTRIES(DCX, ftDCX)
TV_LOAD_ENTRIES(PSD, ftPSD)
TV_LOAD_ENTRIES(DICOM, ftDICOM)
TV_LOAD_ENTRIES(HDP, ftHDP)
#undef TV_LOAD_ENTRIES

void TImageIO::LoadFromFileBMPRAW(const std::string& FileName) {
  // An empty name is ignored and fAborting keeps its value.
  if (FileName.empty()) return;
  LoadFile(FileName, FrameOf(ftBMPRAW, true));
}
void TImageIO::LoadFromStreamBMPRAW(TStream* Stream) { RunLoad(Stream, FrameOf(ftBMPRAW, false), nullptr); }

void TImageIO::DoLoadFromStreamRAW(TStream* Stream, const std::string* FileName) {
  // A format added from outside may have taken the extension RAW.
  const std::int32_t t = FileTypeOfExtension("RAW");
  // The extension now belongs to another format, so the data goes to LoadFromStreamFormat with
  // that format's number. A file is opened here first, as that method takes a stream.
  if (t != ftRAW) {
    if (FileName) {
      TIXWideFileStream f(*FileName, kReadMode);
      LoadFromStreamFormat(&f, t);
    } else {
      LoadFromStreamFormat(Stream, t);
    }
    return;
  }
  // One of the two arguments is null: a given FileName selects the file form of both the frame and
  // RunLoad.
  RunLoad(Stream, FrameOf(ftRAW, FileName != nullptr), FileName);
}
void TImageIO::LoadFromFileRAW(const std::string& FileName) { DoLoadFromStreamRAW(nullptr, &FileName); }
void TImageIO::LoadFromStreamRAW(TStream* Stream) { DoLoadFromStreamRAW(Stream, nullptr); }

void TImageIO::LoadJpegFromFileCRW(const std::string& FileName) {
  if (FileName.empty()) return;
  // Opened before finish exists, so a file that cannot be opened throws with nothing changed and
  // no finishing call.
  TIXWideFileStream f(FileName, kReadMode);
  TFinally finish{[this] { DoFinishWork(); }};
  fAborting = false;
  if (!PrepareBitmap()) return;
  fParams->ResetInfo();
  fIXBitmap->RemoveAlphaChannel(false, clWhite);
  if (IXCodecs().CRWExtractJpeg) IXCodecs().CRWExtractJpeg(fIXBitmap, &f);
  else Fail();
  fParams->SetFileName(FileName);
  fParams->SetFileType(ftRAW);
  Update();
}

// ---- saves ---------------------------------------------------------------------------------

void TImageIO::PrepareJpegMarkers() {
  // This is the list in fParams itself, not a copy. Blocks are therefore replaced, not just added,
  // or a second save would write them twice.
  TIXMarkerList* ml = fParams->JPEG_MarkerList();
  // IPTC records the user changed, or that came from a file without markers.
  TIXIPTCInfoList* iptc = fParams->IPTC_Info();
  if (iptc->UserChanged() || (iptc->Count() > 0 && ml->Count() == 0)) {
    std::vector<std::uint8_t> buf;
    iptc->SaveToStandardBuffer(buf, true);
    const int at = ml->IndexOf(IXJPEG_APP13);
    // A JPEG segment stores its length in 16 bits and counts those two bytes as well, which leaves
    // 65535 - 2 = 65533 for the data. A larger block is not written and the marker already there
    // stays.
    if (!buf.empty() && buf.size() <= 65533) {
      if (at >= 0) ml->SetMarker(at, IXJPEG_APP13, buf.data(), std::uint16_t(buf.size()));
      else ml->AddMarker(IXJPEG_APP13, buf.data(), std::uint16_t(buf.size()));
    } else if (buf.empty() && at >= 0) {
      // No records are left, so the old marker has to go, or the removed records would be saved
      // again.
      ml->DeleteMarker(at);
    }
  }
  // The EXIF block built anew from the fields; the file's own block stays when
  // none can be built, so that nothing is lost.
  if (fParams->EXIF_HasEXIFData()) {
    std::vector<std::uint8_t> buf;
    IXSaveEXIFToBuffer(fParams.get(), buf, true);
    if (!buf.empty() && buf.size() <= 65533) {
      for (int i = 0; i < ml->Count(); ++i) {
        // EXIF and XMP both use APP1, so the type alone does not tell them apart and the content
        // is checked as well.
        if (ml->GetMarkerType(i) == IXJPEG_APP1 && IXIsEXIFHeader(ml->GetMarkerData(i), ml->GetMarkerLength(i))) {
          ml->DeleteMarker(i);
          // Deleting shifts the markers behind this one, and only the first match is replaced, so
          // the loop ends here.
          break;
        }
      }
      ml->AddMarker(IXJPEG_APP1, buf.data(), std::uint16_t(buf.size()));
    }
  }
  // A stale XMP packet goes; the block's own XMP text is written anew.
  for (int i = 0; i < ml->Count(); ++i) {
    // 225 is 0xE1, the code of APP1. The old packet is removed even when XMP_Info is empty, so
    // that clearing the text also clears it from the saved file.
    if (ml->GetMarkerType(i) == 225 && IXFindXMPPacket(ml->GetMarkerData(i), ml->GetMarkerLength(i))) {
      ml->DeleteMarker(i);
      break;
    }
  }
  if (!fParams->XMP_Info().empty()) {
    std::vector<std::uint8_t> buf;
    IXSaveXMPToAPP1(fParams->XMP_Info(), buf);
    // Text that does not fit one segment is left out, not cut.
    if (buf.size() <= 65533) ml->AddMarker(225, buf.data(), std::uint16_t(buf.size()));
  }
}

TImageIO::TSaveFrame TImageIO::SaveFrameOf(std::int32_t FileType, bool IsFile) {
  TSaveFrame F;
  F.FileType = FileType;
  const TIXFormatRow* row = IXFormatRowOf(FileType);
  if (!row || !row->Write) return F;
  // A row without CanWrite counts as writable; otherwise it is asked each time a frame is built.
  F.Available = !row->Save.CanWrite || row->Save.CanWrite();
  F.SetAbortingFirst = row->Save.SetAbortingFirst;
  F.CreateBeforeCheck = row->Save.CreateBeforeCheck;
  // A format may accept other pixel formats in a stream than in a file; RunSave converts according
  // to this list.
  F.Takes = !IsFile && row->Save.StreamTakesDiffer ? row->Save.StreamTakes : row->Save.Takes;
  F.Write = [this, row, IsFile](TStream* s, TProgressRec& p) {
    // Done inside Write, so the markers are rebuilt only once RunSave has a bitmap to save and a
    // target to write to.
    if (row->Save.JpegMarkers) PrepareJpegMarkers();
    TIXWriteCall call{*this, s, fIXBitmap, *fParams, p, IsFile, LayerContainer()};
    row->Write(call);
  };
  return F;
}

// Both generated entries rely on RunSave for a format that cannot be written: it sets fAborting
// before a file is created.
#define TV_SAVE_ENTRIES(Name, Type)                                  \
  void TImageIO::SaveToFile##Name(const std::string& FileName) {    \
    SaveFile(FileName, SaveFrameOf(Type, true));                    \
  }                                                                 \
  void TImageIO::SaveToStream##Name(TStream* Stream) {              \
    TSaveFrame F = SaveFrameOf(Type, false);                        \
    RunSave(Stream, F, nullptr);                                    \
  }

TV_SAVE_ENTRIES(TIFF, ftTIFF)
TV_SAVE_ENTRIES(GIF, ftGIF)
TV_SAVE_ENTRIES(Jpeg, ftJPEG)
TV_SAVE_ENTRIES(PCX, ftPCX)
TV_SAVE_ENTRIES(BMP, ftBMP)
TV_SAVE_ENTRIES(ICO, ftICO)
TV_SAVE_ENTRIES(PNG, ftPNG)
TV_SAVE_ENTRIES(TGA, ftTGA)
TV_SAVE_ENTRIES(PXM, ftPXM)
TV_SAVE_ENTRIES(JP2, ftJP2)
TV_SAVE_ENTRIES(J2K, ftJ2K)
TV_SAVE_ENTRIES(WBMP, ftWBMP)
TV_SAVE_ENTRIES(PS, ftPS)
TV_SAVE_ENTRIES(PDF, ftPDF)
TV_SAVE_ENTRIES(DCX, ftDCX)
TV_SAVE_ENTRIES(PSD, ftPSD)
TV_SAVE_ENTRIES(HDP, ftHDP)
#undef TV_SAVE_ENTRIES

void TImageIO::SaveToFileBMPRAW(const std::string& FileName) {
  // Nothing is created for an empty name, and fAborting keeps its value.
  if (FileName.empty()) return;
  SaveFile(FileName, SaveFrameOf(ftBMPRAW, true));
}
void TImageIO::SaveToStreamBMPRAW(TStream* Stream) { RunSave(Stream, SaveFrameOf(ftBMPRAW, false), nullptr); }

// Mask and bitmap must have the same size, because the loop runs over the mask and writes into the
// rows of the alpha channel; RunLoad checks this before it calls.
void IXMaskToAlphaChannel(TIXMask& Mask, TIXBitmap& Bitmap) {
  TIXBitmap* alpha = Bitmap.AlphaChannel();
  // An 8-bit mask already holds one byte per pixel and is taken over with its in-between values.
  if (Mask.BitsPerPixel() == 8) {
    alpha->CopyFromTIXMask(&Mask);
    return;
  }
  for (int y = 0; y < Mask.Height(); ++y) {
    std::uint8_t* row = alpha->GetScanLine(y);
    // Masks of other depths know only on and off here: a nonzero pixel becomes 255, fully opaque,
    // and zero becomes 0.
    for (int x = 0; x < Mask.Width(); ++x) row[x] = Mask.GetPixel(x, y) ? 255 : 0;
  }
  // Comes after the loop, since the rows were written directly through GetScanLine.
  alpha->SyncFull();
}
