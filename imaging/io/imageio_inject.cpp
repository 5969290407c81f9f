// IPTC and EXIF data put into existing JPEG and TIFF files without decoding the image.
#include <string_view>

#include "imaging/container/ixstreams.h"
#include "imaging/io/imageio.h"
#include "platform/text.h"

namespace {

// Puts metadata from fParams into JPEG and TIFF data through the codec table and returns false
// when the codec is missing or reports failure. The entries that take file names read the whole
// source into memory, let the codec write to a second memory stream, and replace the target only
// after success. The stream entries hand the caller's streams straight to the codec.
constexpr std::uint16_t kReadMode = fmOpenRead | fmShareDenyWrite;

// The file is closed again on return. Callers that write back to the same name need this, since
// the open stream denies writing to others.
void ReadWholeFile(const std::string& FileName, TMemoryStream& Into) {
  TIXWideFileStream f(FileName, kReadMode);
  Into.LoadFromStream(&f);
  Into.SetPosition(0);
}

/// The file's new content goes to a sibling file that then takes its name, so
/// a failed write never leaves the original cut short.
void ReplaceFile(const std::string& FileName, TMemoryStream& Content) {
  const std::string_view bytes(static_cast<const char*>(Content.Memory()), std::size_t(Content.Size()));
  if (!plat::write_file_bytes(FileName, bytes)) throw EFCreateError("Cannot create file \"" + FileName + "\"");
}

}  // namespace

bool TImageIO::InjectJpegMetadata(const std::string& FileName, bool IPTC) {
  // Declared before any other work, so DoFinishWork runs on each way out, including an exception
  // from reading or replacing the file.
  struct TFinish {
    TImageIO* io;
    ~TFinish() { io->DoFinishWork(); }
  } finish{this};
  fAborting = false;
  TProgressRec p = NewProgress(true);
  const TIXCodecs& c = IXCodecs();
  if (IPTC ? !c.JpegInjectIPTC : !c.JpegInjectEXIF) return false;
  TMemoryStream in, out;
  ReadWholeFile(FileName, in);
  const bool done = IPTC ? c.JpegInjectIPTC(&in, &out, fParams->IPTC_Info(), p)
                         : c.JpegInjectEXIF(&in, &out, *fParams, p);
  // ReplaceFile writes Size() bytes, so the stream is cut where the codec stopped writing.
  out.SetSize(out.Position());
  if (done) ReplaceFile(FileName, out);
  return done;
}

bool TImageIO::InjectJpegIPTC(const std::string& FileName) { return InjectJpegMetadata(FileName, true); }
bool TImageIO::InjectJpegEXIF(const std::string& FileName) { return InjectJpegMetadata(FileName, false); }

bool TImageIO::InjectJpegIPTCStream(TStream* InputStream, TStream* OutputStream) {
  TProgressRec p;
  p.Sender = this;
  p.Aborting = &fAborting;
  const TIXCodecs& c = IXCodecs();
  return c.JpegInjectIPTC && c.JpegInjectIPTC(InputStream, OutputStream, fParams->IPTC_Info(), p);
}

bool TImageIO::InjectJpegEXIFStream(TStream* InputStream, TStream* OutputStream) {
  TProgressRec p;
  p.Sender = this;
  p.Aborting = &fAborting;
  const TIXCodecs& c = IXCodecs();
  return c.JpegInjectEXIF && c.JpegInjectEXIF(InputStream, OutputStream, *fParams, p);
}

bool TImageIO::InjectTIFFEXIF(TStream* InputStream, TStream* OutputStream, std::int32_t pageIndex) {
  const TIXCodecs& c = IXCodecs();
  return c.TIFFInjectEXIF && c.TIFFInjectEXIF(InputStream, OutputStream, pageIndex, *fParams) != 0;
}

// The input is wholly in memory before the output is written, so both names may be the same, as in
// the overload below.
bool TImageIO::InjectTIFFEXIF(const std::string& InputFileName, const std::string& OutputFileName,
                              std::int32_t pageIndex) {
  TMemoryStream in, out;
  ReadWholeFile(InputFileName, in);
  if (!InjectTIFFEXIF(&in, &out, pageIndex)) return false;
  ReplaceFile(OutputFileName, out);
  return true;
}

bool TImageIO::InjectTIFFEXIF(const std::string& FileName, std::int32_t pageIndex) {
  return InjectTIFFEXIF(FileName, FileName, pageIndex);
}
