/*
 * Writes bitmaps as PostScript pages, holding a page's encoded data in memory until the lines that
 * precede it, with its size, are out. Opening a document stores two stream positions in the
 * handle: the page count line and the place for the next page. Adding a page jumps to the first to
 * raise the count, then to the second to append, and moves the second on. Closing writes the
 * trailer there, so the calls go open, pages, close, on one seekable stream.
 */
#include "imaging/codecs/ps.h"

#include <string>
#include <vector>

#include "imaging/codecs/codecsupport.h"
#include "imaging/codecs/docpages.h"
#include "imaging/codecs/jpeg/jpeg.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixencoders.h"
#include "imaging/container/ixstreams.h"
#include "imaging/io/ioparams.h"
#include "platform/datetime.h"

namespace {

/// Width of the page count field of the "%%Pages: " line.
constexpr int kCountField = 6;
const std::string kPagesPrefix = "%%Pages: ";

// Pads on the right to six characters, so a later count overwrites the field without moving what
// follows. A longer number comes back at full length, so the caller has to stay below 1000000.
std::string CountField(int Count) {
  std::string s = std::to_string(Count);
  if (int(s.size()) < kCountField) s.append(std::size_t(kCountField) - s.size(), ' ');
  return s;
}

void Line(TStream* Stream, const std::string& Text) { IXStreamWriteLineCRLF(Stream, Text); }

/// Page data as ASCII85 text, with the count of characters the encoding made
/// (line breaks and end markers not counted).
class TPageData {
 public:
  TPageData() { fOut.SetSize(0); }
  void Add(const std::uint8_t* Data, int Count) {
    fBuf.resize(std::size_t(IXASCII85BufferSize(Count)));
    const std::uint8_t* src = Data;
    char* dest = fBuf.data();
    const int n = IXWriteASCII85(src, Count, dest, fChars);
    fOut.WriteBuffer(fBuf.data(), n);
  }
  int Chars() const { return fChars; }
  TMemoryStream& Stream() { return fOut; }

 private:
  TMemoryStream fOut;
  std::vector<char> fBuf;
  int fChars = 0;
};

}  // namespace

TIXPSWriterHandle IXPSWriterOpen(TStream* Stream, TIOParamBlock& IOParams) {
  auto h = std::make_unique<TIXPSWriter>();
  Line(Stream, "%!PS-Adobe-3.0");
  Line(Stream, "%%Creator: Tervalon");
  Line(Stream, "%%Title: " + IOParams.PS_Title());
  Line(Stream, "%%CreationDate: " + plat::format_date_time("ddd mmm dd hh:nn:ss yyyy", plat::now_local()));
  Line(Stream, "%%DocumentData: Clean7Bit");
  Line(Stream, "%%LanguageLevel: 2");
  // Taken before the line is written, so it points at its first character. The zero written next
  // is what the first added page reads back and raises to 1.
  h->PagesLine = Stream->Position();
  Line(Stream, kPagesPrefix + CountField(0));
  Line(Stream, "%%BoundingBox: 0 0 " + std::to_string(IOParams.PS_PaperWidth() - 1) + " " +
                   std::to_string(IOParams.PS_PaperHeight() - 1));
  Line(Stream, "%%EndComments");
  h->NextPage = Stream->Position();
  return h;
}

void IXPSWriterAddPage(TIXPSWriter* Handle, TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& IOParams,
                       TProgressRec& Progress) {
  bool local = false;
  bool& aborting = IXAbortFlag(Progress, local);
  // A missing handle is passed on as a missing bitmap, so both leave here before the stream is
  // touched.
  if (IXNothingToWrite(Handle ? Bitmap : nullptr, aborting)) return;
  std::unique_ptr<TIXBitmap> converted;
  Bitmap = IXDocPage(Bitmap, converted);
  // The page count in the header, read back and rewritten one higher. The whole
  // field is read, so counts up to 999999 survive.
  Stream->SetPosition(Handle->PagesLine);
  std::string field(kPagesPrefix.size() + kCountField, ' ');
  Stream->Read(field.data(), std::int32_t(field.size()));
  // The prefix is cut off and the padding trimmed first; text that is no number counts as 1, which
  // makes this page 2.
  int count = IXStrToIntDefA(IXTrimA(field.substr(kPagesPrefix.size())), 1);
  if (count < 0) count = 1;
  const int page = count + 1;
  // A seventh digit would run into the line end behind the field, so from 1000000 on the header
  // keeps its count.
  if (page < 1000000) {
    Stream->SetPosition(Handle->PagesLine);
    const std::string text = kPagesPrefix + CountField(page);
    Stream->WriteBuffer(text.data(), std::int32_t(text.size()));
  }
  Stream->SetPosition(Handle->NextPage);

  const int w = Bitmap->Width(), h = Bitmap->Height();
  const int pw = IOParams.PS_PaperWidth(), ph = IOParams.PS_PaperHeight();
  int dw = 1, dh = 1;
  IXFitInside(w, h, pw, ph, dw, dh);
  const bool bilevel = Bitmap->PixelFormat() == ix1g;
  const std::string ws = std::to_string(w), hs = std::to_string(h);
  Line(Stream, "%%Page: " + std::to_string(page) + " " + std::to_string(page));
  // Moves the origin to the top of the paper; the negative height in the next line then makes the
  // image grow downwards, so row 0 lands at the top. A paper height of 842 gives "0 842
  // translate".
  Line(Stream, "0 " + std::to_string(ph) + " translate");
  Line(Stream, std::to_string(dw) + " -" + std::to_string(dh) + " scale");
  Line(Stream, ws + " " + hs + " " + (bilevel ? "1" : "8"));
  // Maps the unit square, stretched to the drawn size by the scale above, onto w by h samples.
  Line(Stream, "[ " + ws + " 0 0 " + hs + " 0 0 ]");
  IOParams.SetBitsPerSample(bilevel ? 1 : 8);
  IOParams.SetSamplesPerPixel(bilevel ? 1 : 3);

  TIXAccessGuard access(Bitmap, ixdRead);
  TPageData data;
  TIOPSCompression compression = IOParams.PS_Compression();
  const double per1 = 100.0 / h;
  TIXRowProgress progress(Progress, aborting);
  if (bilevel) {
    // JPEG has no bilevel form: such a page is coded Group 3 2-D.
    if (compression == ioPS_JPEG) compression = ioPS_G3FAX2D;
    if (compression == ioPS_RLE) {
      // Rows are packed to whole bytes (a width of 10 takes 2), and the whole page is coded as one
      // run-length block, unlike the colour branch.
      std::vector<std::uint8_t> rows(std::size_t((w + 7) / 8) * std::size_t(h));
      IXDocBilevelRows(Bitmap, rows);
      for (int y = 0; y < h; ++y) progress.Step(y * per1, false);
      std::vector<std::uint8_t> rle(std::size_t(IXRunLengthBufferSize(int(rows.size()))));
      const int n = IXRunLengthEncode(rows.data(), int(rows.size()), rle.data());
      data.Add(rle.data(), n);
      Line(Stream, "currentfile /ASCII85Decode filter /RunLengthDecode filter");
    } else {
      TMemoryStream fax;
      // What is not Group 4 here is coded as Group 3 2-D, and /K in the filter line has to agree:
      // -1 for the first, 1 for the second.
      IXDocFaxEncode(Bitmap, compression == ioPS_G4FAX, &fax, aborting);
      data.Add(static_cast<const std::uint8_t*>(fax.Memory()), int(fax.Size()));
      Line(Stream, std::string("currentfile /ASCII85Decode filter << /K ") +
                       (compression == ioPS_G4FAX ? "-1" : "1") + " /BlackIs1 true /Columns " + ws + " /Rows " + hs +
                       " /EndOfLine false /Uncompressed true /EncodedByteAlign false /EndOfBlock false >> "
                       "/CCITTFaxDecode filter");
    }
  } else if (compression == ioPS_JPEG) {
    TMemoryStream jpeg;
    IXJpegWrite(&jpeg, Bitmap, IOParams, Progress);
    data.Add(static_cast<const std::uint8_t*>(jpeg.Memory()), int(jpeg.Size()));
    Line(Stream, "currentfile /ASCII85Decode filter << >> /DCTDecode filter");
    Line(Stream, "false 3");
  } else {
    // One RunLength block per channel and row, red first, read by one procedure each.
    std::vector<std::uint8_t> plane(static_cast<std::size_t>(w));
    std::vector<std::uint8_t> rle(std::size_t(IXRunLengthBufferSize(w)));
    for (int y = 0; y < h; ++y) {
      const std::uint8_t* row = Bitmap->ScanLine(y);
      for (int c = 2; c >= 0; --c) {
        for (int x = 0; x < w; ++x) plane[std::size_t(x)] = row[x * 3 + c];
        // The row holds blue, green, red, so offset 2 is red; c runs down from 2 to match the
        // order of the procedures below.
        const int n = IXRunLengthEncode(plane.data(), w, rle.data());
        data.Add(rle.data(), n);
      }
      if (!progress.Step(y * per1, false)) break;
    }
    // One string per colour, a row wide. The procedures open fresh filters at each call, which is
    // why a row of one channel has to be a complete block of its own.
    for (const char* ch : {"r", "g", "b"}) Line(Stream, std::string("/") + ch + "str " + ws + " string def");
    for (const char* ch : {"r", "g", "b"})
      Line(Stream, std::string("{currentfile /ASCII85Decode filter /RunLengthDecode filter ") + ch +
                       "str readstring pop}");
    Line(Stream, "true 3");
  }
  Line(Stream, "%%BeginData:      " + std::to_string(data.Chars()) + " ASCII Bytes");
  Line(Stream, bilevel ? "image" : "colorimage");
  IXCopyStream(Stream, &data.Stream(), 0);
  Line(Stream, "%%EndData");
  Line(Stream, "showpage");
  Handle->NextPage = Stream->Position();
}

void IXPSWriterClose(TIXPSWriterHandle Handle, TStream* Stream) {
  if (!Handle) return;
  Stream->SetPosition(Handle->NextPage);
  Line(Stream, "%%Trailer");
  Line(Stream, "%%EOF");
}

void IXPSWriteImage(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& IOParams, TProgressRec& Progress) {
  // Nothing to draw: no document of no pages.
  if (!Bitmap || Bitmap->IsEmpty()) {
    bool local = false;
    // Reported as an abort, so the caller can tell that no document was written.
    IXAbortFlag(Progress, local) = true;
    return;
  }
  auto h = IXPSWriterOpen(Stream, IOParams);
  IXPSWriterAddPage(h.get(), Stream, Bitmap, IOParams, Progress);
  IXPSWriterClose(std::move(h), Stream);
}
