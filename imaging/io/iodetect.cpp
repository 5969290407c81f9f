#include <cstring>
#include <string>

#include "imaging/container/ixstreams.h"
#include "imaging/io/iocodecs.h"
#include "imaging/io/ioparams.h"
#include "imaging/io/ioregistry.h"

namespace {

/// Reads Count bytes at P into Buf; false when the stream has fewer.
bool ReadAt(TStream* Stream, std::int64_t P, std::uint8_t* Buf, std::int32_t Count) {
  Stream->Seek(P, soBeginning);
  std::memset(Buf, 0, std::size_t(Count));
  return Stream->Read(Buf, Count) == Count;
}

/// The text of a stream header's magic: bytes up to the first 0, at most MaxLen.
std::string HeaderMagic(const std::uint8_t* Buf, int MaxLen) {
  std::string r;
  for (int i = 0; i < MaxLen && Buf[i] != 0; ++i) r += char(Buf[i]);
  return r;
}

bool Probe(bool (*Test)(TStream*), TStream* Stream) { return Test != nullptr && Test(Stream); }

std::int32_t Detect(TStream* Stream, std::int64_t P) {
  const std::int64_t S = Stream->Size();
  const TIXCodecs& c = IXCodecs();
  std::uint8_t b[128];

  // The stream headers come first: behind a header the format tests below would
  // see the header bytes, so such a stream is recognised by its header or not at all.
  if (S > 12 && ReadAt(Stream, P, b, 12) && HeaderMagic(b, 5) == "JFIF") return ftJPEG;
  if (S > 13 && ReadAt(Stream, P, b, 13) && b[0] == 'G' && b[1] == 'I' && b[2] == 'F') return ftGIF;
  if (S > 12 && ReadAt(Stream, P, b, 12) && HeaderMagic(b, 5) == "PCX2") return ftPCX;
  if (S > 4 && ReadAt(Stream, P, b, 4) && HeaderMagic(b, 4) == "PCX") return ftPCX;
  if (S > 14 && ReadAt(Stream, P, b, 14) && b[0] == 'B' && b[1] == 'M') return ftBMP;
  if (S > 128 && ReadAt(Stream, P, b, 128) && b[0] == 0x0A && b[1] <= 5) return ftPCX;
  if (S > 12 && ReadAt(Stream, P, b, 12) && HeaderMagic(b, 5) == "TIFF") return ftTIFF;
  Stream->Seek(P, soBeginning);

  // The format tests restore the position themselves; HD Photo is TIFF-structured,
  // so it is asked before TIFF, and camera RAW files in TIFF form are left to the RAW test.
  if (Probe(c.HDPProbe, Stream)) return ftHDP;
  if (Probe(c.TIFFProbe, Stream) && !Probe(c.TIFFCameraRawProbe, Stream)) return ftTIFF;
  if (S > 8 && Probe(c.PNGProbe, Stream)) return ftPNG;
  if (Probe(c.DICOMProbe, Stream)) return ftDICOM;
  if (Probe(c.ICOProbe, Stream)) return ftICO;
  if (Probe(c.CURProbe, Stream)) return ftCUR;
  if (Probe(c.TGAProbe, Stream)) return ftTGA;
  if (Probe(c.PXMProbe, Stream)) return ftPXM;
  if (Probe(c.JP2Probe, Stream)) return ftJP2;
  if (Probe(c.J2KProbe, Stream)) return ftJ2K;
  if (IXAVIProbe(Stream)) return ftAVI;
  if (Probe(c.DCXProbe, Stream)) return ftDCX;
  if (Probe(c.WMFProbe, Stream)) return ftWMF;
  if (Probe(c.EMFProbe, Stream)) return ftEMF;
  if (Probe(c.PSDProbe, Stream)) return ftPSD;
  // Vector-object files (and layers with vector objects) have no reader here.
  if (Probe(c.LYRProbe, Stream)) return ftLYR;
  // JPEG last among the fixed tests: its start marker may lie a little after the position.
  if (c.JpegProbe && c.JpegProbe(Stream, true) >= 0) return ftJPEG;
  for (int i = 0; i < FileFormatsCount(); ++i) {
    const TIXFileFormatInfo* e = FileFormatAt(i);
    if (!e->TryFunction) continue;
    Stream->Seek(P, soBeginning);
    if (e->TryFunction(Stream, e->FileType)) return e->FileType;
  }
  Stream->Seek(P, soBeginning);
  if (Probe(c.RAWProbe, Stream)) return ftRAW;
  return ftUnknown;
}

}  // namespace

bool IXAVIProbe(TStream* Stream) {
  const std::int64_t p = Stream->Position();
  std::uint8_t b[12];
  std::memset(b, 0, sizeof b);
  const bool whole = Stream->Read(b, 12) == 12;
  Stream->Seek(p, soBeginning);
  return whole && std::memcmp(b, "RIFF", 4) == 0 && std::memcmp(b + 8, "AVI ", 4) == 0;
}

std::int32_t DetectStreamFileType(TStream* Stream) {
  if (!Stream) return ftUnknown;
  std::int64_t P = 0;
  std::int32_t r = ftUnknown;
  try {
    P = Stream->Position();
    r = Detect(Stream, P);
  } catch (...) {
    r = ftUnknown;
  }
  try {
    Stream->Seek(P, soBeginning);
  } catch (...) {
  }
  return r;
}

std::int32_t DetectFileType(const std::string& FileName, bool Verify) {
  if (FileName.empty() || !IXFileExists(FileName)) return ftUnknown;
  std::int32_t r = ftUnknown;
  try {
    TIXWideFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
    r = DetectStreamFileType(&f);
  } catch (...) {
    r = ftUnknown;
  }
  const TIXFileFormatInfo* e = FindFormatByExtension(IXExtractFileExtW(FileName, true));
  // A camera RAW file in TIFF form is known by its extension.
  if (e && e->FileType == ftRAW && r == ftTIFF) r = ftRAW;
  if (e && !e->InternalFormat) return e->FileType;
  if (Verify && r != ftUnknown) {
    if (!e) r = ftUnknown;
    else if (r == ftICO || r == ftCUR) r = e->FileType;  // icon and cursor share one layout
    else if (e->FileType != r) r = ftUnknown;
  }
  return r;
}
