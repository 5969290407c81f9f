/*
 * Builds a PDF as a list of objects and writes it only on closing. Opening creates the catalog and
 * the resources that all pages share; each added page contributes an image stream, a short content
 * stream that draws it, and a page entry; closing adds the page tree and the information, then
 * writes header, objects and trailer. The handle carries this state between the calls, so they
 * must come in that order, with the same handle. The one-image function runs all three.
 */
#include "imaging/codecs/pdf.h"

#include <cstring>
#include <vector>

#include "imaging/codecs/ccitt.h"
#include "imaging/codecs/codecsupport.h"
#include "imaging/codecs/docpages.h"
#include "imaging/codecs/jpeg/jpeg.h"
#include "imaging/codecs/tiff/tifflzw.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixencoders.h"
#include "imaging/container/ixpdf.h"
#include "imaging/container/ixsettings.h"
#include "imaging/container/ixstreams.h"
#include "imaging/io/ioparams.h"
#include "imaging/processing/ixproc.h"
#include "platform/datetime.h"

namespace {

std::unique_ptr<TIXPDFNameObject> Name(const char* Text) { return std::make_unique<TIXPDFNameObject>(Text); }
std::unique_ptr<TIXPDFNumericObject> Num(double Value) { return std::make_unique<TIXPDFNumericObject>(Value); }

/// The info text as a PDF string: bytes as they are when all are ASCII, else
/// the UTF-8 text as UTF-16BE with its byte-order mark.
std::string InfoText(const std::string& Text) {
  bool ascii = true;
  for (unsigned char c : Text)
    if (c >= 0x80) ascii = false;
  if (ascii) return Text;
  // The byte-order mark tells a PDF reader that the string is UTF-16BE; without it the bytes would
  // be taken as 8-bit text.
  std::string out = "\xFE\xFF";
  auto put16 = [&](std::uint32_t u) {
    out += char(u >> 8);
    out += char(u & 0xFF);
  };
  for (std::size_t i = 0; i < Text.size();) {
    const auto c = static_cast<unsigned char>(Text[i]);
    // The replacement character stays in place for a lead byte whose sequence is cut off by the
    // end of the text. Only that one byte is then passed over.
    std::uint32_t cp = 0xFFFD;
    std::size_t n = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c >> 5) == 6 && i + 1 < Text.size()) {
      // The bytes C3 A9 give 3 << 6 | 29 hex, which is E9.
      cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(Text[i + 1]) & 0x3Fu);
      n = 2;
    } else if ((c >> 4) == 14 && i + 2 < Text.size()) {
      cp = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(Text[i + 1]) & 0x3Fu) << 6) |
           (static_cast<unsigned char>(Text[i + 2]) & 0x3Fu);
      n = 3;
    } else if ((c >> 3) == 30 && i + 3 < Text.size()) {
      cp = ((c & 0x07u) << 18) | ((static_cast<unsigned char>(Text[i + 1]) & 0x3Fu) << 12) |
           ((static_cast<unsigned char>(Text[i + 2]) & 0x3Fu) << 6) | (static_cast<unsigned char>(Text[i + 3]) & 0x3Fu);
      n = 4;
    } else if (c < 0xC0 || c > 0xF4) {
      // A lone byte of a legacy 8-bit text: taken as Latin-1.
      cp = c;
    }
    i += n;
    if (cp >= 0x10000) {
      // Values beyond 16 bits become a surrogate pair: 1F600 less 10000 is F600, which gives D83D
      // and DE00.
      cp -= 0x10000;
      put16(0xD800 + (cp >> 10));
      put16(0xDC00 + (cp & 0x3FF));
    } else {
      put16(cp);
    }
  }
  return out;
}

/// The image stream of one page, before its Type, Subtype and size keys.
std::unique_ptr<TIXPDFStreamObject> BilevelImage(TIXBitmap* Bitmap, TIOPDFCompression Compression,
                                                 TIOParamBlock& IOParams, bool& Aborting) {
  const int w = Bitmap->Width(), h = Bitmap->Height();
  // Rows are padded to whole bytes: 10 pixels take 2.
  const int rowBytes = (w + 7) / 8;
  std::unique_ptr<TIXPDFStreamObject> img;
  TMemoryStream out;
  switch (Compression) {
    case ioPDF_RLE: {
      std::vector<std::uint8_t> rows(std::size_t(rowBytes) * std::size_t(h));
      IXDocBilevelRows(Bitmap, rows);
      // The buffer is first sized by IXRunLengthBufferSize, then cut to the length the encoder
      // returns, so no unused bytes get into the stream.
      std::vector<std::uint8_t> rle(std::size_t(IXRunLengthBufferSize(int(rows.size()))));
      rle.resize(std::size_t(IXRunLengthEncode(rows.data(), int(rows.size()), rle.data())));
      img = TIXPDFStreamObject::CreateTake(std::move(rle));
      auto filter = std::make_unique<TIXPDFArrayObject>();
      filter->Add(Name("RunLengthDecode"));
      img->dict->Add("Filter", std::move(filter));
      break;
    }
    case ioPDF_G4FAX:
    case ioPDF_G3FAX2D: {
      const bool g4 = Compression == ioPDF_G4FAX;
      IXDocFaxEncode(Bitmap, g4, &out, Aborting);
      img = TIXPDFStreamObject::CreateCopy(out.Memory(), out.Size());
      img->dict->Add("Filter", Name("CCITTFaxDecode"));
      auto parms = std::make_unique<TIXPDFDictionaryObject>();
      // In PDF a negative K means pure two-dimensional Group 4 coding, and a positive one Group 3
      // with mixed one- and two-dimensional lines. It has to match what IXDocFaxEncode was told to
      // write.
      parms->Add("K", Num(g4 ? -1 : 1));
      parms->Add("BlackIs1", std::make_unique<TIXPDFBooleanObject>(true));
      parms->Add("Columns", Num(w));
      // Needed because EndOfBlock is false below: the decoder then stops by the row count instead
      // of waiting for an end pattern.
      parms->Add("Rows", Num(h));
      parms->Add("EndOfLine", std::make_unique<TIXPDFBooleanObject>(false));
      parms->Add("Uncompressed", std::make_unique<TIXPDFBooleanObject>(true));
      parms->Add("EncodedByteAlign", std::make_unique<TIXPDFBooleanObject>(false));
      parms->Add("EndOfBlock", std::make_unique<TIXPDFBooleanObject>(false));
      img->dict->Add("DecodeParms", std::move(parms));
      break;
    }
    case ioPDF_LZW: {
      TTIFFLZWCompFunc lzw = IOParams.TIFF_LZWCompFunc() ? IOParams.TIFF_LZWCompFunc() : IXTIFFLZWCompress;
      // Carries the compressor's state from row to row, so that all rows form one LZW stream. The
      // closing call without data ends that stream and must come before out is copied.
      void* state = nullptr;
      std::vector<std::uint8_t> row(static_cast<std::size_t>(rowBytes));
      for (int y = 0; y < h; ++y) {
        std::memcpy(row.data(), Bitmap->ScanLine(y), std::size_t(rowBytes));
        lzw(row.data(), rowBytes, &out, &state);
      }
      lzw(nullptr, 0, &out, &state);
      img = TIXPDFStreamObject::CreateCopy(out.Memory(), out.Size());
      img->dict->Add("Filter", Name("LZWDecode"));
      break;
    }
    // Whatever has no case above is stored as plain rows without a Filter entry. JPEG does not get
    // here, because the caller has already replaced it with Group 3.
    default: {
      std::vector<std::uint8_t> rows(std::size_t(rowBytes) * std::size_t(h));
      IXDocBilevelRows(Bitmap, rows);
      img = TIXPDFStreamObject::CreateTake(std::move(rows));
      break;
    }
  }
  img->dict->Add("ColorSpace", Name("DeviceGray"));
  img->dict->Add("BitsPerComponent", Num(1));
  return img;
}

// Expects 24-bit rows. LZW and plain storage need them turned from blue, green, red into the order
// DeviceRGB expects, while the JPEG writer is given the bitmap itself. A compression other than
// LZW and JPEG is stored plain.
std::unique_ptr<TIXPDFStreamObject> ColourImage(TIXBitmap* Bitmap, TIOPDFCompression Compression,
                                                TIOParamBlock& IOParams, TProgressRec& Progress) {
  const int w = Bitmap->Width(), h = Bitmap->Height();
  const std::size_t rowBytes = std::size_t(w) * 3;
  std::unique_ptr<TIXPDFStreamObject> img;
  const char* space = "DeviceRGB";
  if (Compression == ioPDF_LZW) {
    TTIFFLZWCompFunc lzw = IOParams.TIFF_LZWCompFunc() ? IOParams.TIFF_LZWCompFunc() : IXTIFFLZWCompress;
    TMemoryStream out;
    void* state = nullptr;
    std::vector<std::uint8_t> row(rowBytes);
    for (int y = 0; y < h; ++y) {
      IXCopyBGRToRGB(row.data(), Bitmap->ScanLine(y), w);
      lzw(row.data(), int(rowBytes), &out, &state);
    }
    lzw(nullptr, 0, &out, &state);
    img = TIXPDFStreamObject::CreateCopy(out.Memory(), out.Size());
    img->dict->Add("Filter", Name("LZWDecode"));
  } else if (Compression == ioPDF_JPEG) {
    TMemoryStream out;
    // A failure here shows in the abort flag of Progress, which the caller checks before the image
    // joins the document.
    IXJpegWrite(&out, Bitmap, IOParams, Progress);
    img = TIXPDFStreamObject::CreateCopy(out.Memory(), out.Size());
    img->dict->Add("Filter", Name("DCTDecode"));
    // The colour space must agree with the number of components in the JPEG data, and a gray JPEG
    // has one.
    if (IOParams.JPEG_ColorSpace() == ioJPEG_GRAYLEV) space = "DeviceGray";
  } else {
    std::vector<std::uint8_t> rows(rowBytes * std::size_t(h));
    for (int y = 0; y < h; ++y) IXCopyBGRToRGB(rows.data() + rowBytes * std::size_t(y), Bitmap->ScanLine(y), w);
    img = TIXPDFStreamObject::CreateTake(std::move(rows));
  }
  img->dict->Add("ColorSpace", Name(space));
  img->dict->Add("BitsPerComponent", Num(8));
  return img;
}

}  // namespace

TIXPDFWriterHandle IXPDFWriterOpen(TIOParamBlock&) {
  auto h = std::make_unique<TIXPDFWriter>();
  h->catalog = IXPDFAddCatalog(h->objects);
  auto res = std::make_unique<TIXPDFDictionaryObject>();
  // Pages refer to the resources; the document list owns them.
  res->DontFree = true;
  auto procset = std::make_unique<TIXPDFArrayObject>();
  procset->Add(Name("PDF"));
  procset->Add(Name("ImageB"));
  res->Add("ProcSet", std::move(procset));
  // The dictionary belongs to the resources; the handle keeps a plain pointer so that each new
  // page can enter its image there.
  h->xobjects = static_cast<TIXPDFDictionaryObject*>(res->Add("XObject", std::make_unique<TIXPDFDictionaryObject>()));
  h->resources = IXPDFAddObject(h->objects, std::move(res));
  return h;
}

void IXPDFWriterAddPage(TIXPDFWriter* Handle, TIXBitmap* Bitmap, TIOParamBlock& IOParams, TProgressRec& Progress) {
  bool local = false;
  bool& aborting = IXAbortFlag(Progress, local);
  // A missing handle is passed on as a missing bitmap, so one test covers both.
  if (IXNothingToWrite(Handle ? Bitmap : nullptr, aborting)) return;
  std::unique_ptr<TIXBitmap> converted;
  // From here on Bitmap may point to the copy held by converted, which therefore has to live until
  // the function ends.
  Bitmap = IXDocPage(Bitmap, converted);
  const bool bilevel = Bitmap->PixelFormat() == ix1g;
  IOParams.SetBitsPerSample(bilevel ? 1 : 8);
  IOParams.SetSamplesPerPixel(bilevel ? 1 : 3);
  // The flag may have been set before this call. Only a change from clear to set means that this
  // page failed.
  const bool wasAborting = aborting;
  TIXAccessGuard access(Bitmap, ixdRead);
  std::unique_ptr<TIXPDFStreamObject> img;
  TIOPDFCompression compression = IOParams.PDF_Compression();
  if (bilevel) {
    // JPEG has no bilevel form: this page is coded Group 3 2-D, the setting stays.
    if (compression == ioPDF_JPEG) compression = ioPDF_G3FAX2D;
    img = BilevelImage(Bitmap, compression, IOParams, aborting);
  } else {
    img = ColourImage(Bitmap, compression, IOParams, Progress);
  }
  // A page whose data failed is left out, so the document stays readable.
  if (aborting && !wasAborting) return;
  const int w = Bitmap->Width(), h = Bitmap->Height();
  // Inserted at the front, ahead of the filter and colour keys that the image functions have
  // already added.
  img->dict->Insert(0, "Type", Name("XObject"));
  img->dict->Insert(1, "Subtype", Name("Image"));
  img->dict->Add("Width", Num(w));
  img->dict->Add("Height", Num(h));
  // Done once the data are complete; later steps need only the object and its index, not the
  // pixels.
  img->FlushToCache(Handle->cache);
  auto* image = IXPDFAddObject(Handle->objects, std::move(img));
  Handle->images.push_back(image);

  const int pw = IOParams.PDF_PaperWidth(), ph = IOParams.PDF_PaperHeight();
  int dw = 1, dh = 1;
  IXFitInside(w, h, pw, ph, dw, dh);
  // Counted after the image was added, so the first page uses lm1. The same name must appear in
  // the content stream and in the XObject dictionary, or the page would draw nothing.
  const std::string k = std::to_string(Handle->images.size());
  // An image fills a unit square, which cm scales to dw by dh. PDF measures from the bottom, so
  // the image is raised by ph - dh to touch the top: 612 by 306 on a page 792 high gives 612 0 0
  // 306 0 486 cm.
  const std::string text = "q\n" + std::to_string(dw) + " 0 0 " + std::to_string(dh) + " 0 " +
                           std::to_string(ph - dh) + " cm\n/lm" + k + " Do\nQ";
  auto* content = IXPDFAddObject(Handle->objects, TIXPDFStreamObject::CreateCopy(text.data(), std::int64_t(text.size())));
  Handle->contents.push_back(content);
  Handle->xobjects->Add("lm" + k, std::make_unique<TIXPDFRefObject>(image->Index, 0));
  auto box = std::make_unique<TIXPDFArrayObject>();
  box->Add(Num(0));
  box->Add(Num(0));
  box->Add(Num(pw));
  box->Add(Num(ph));
  // The page refers to its content by index, so the content object must already be in the list.
  IXPDFAddPage(Handle->objects, Handle->pages, Handle->resources, content->Index, std::move(box));
}

void IXPDFWriterClose(TIXPDFWriterHandle Handle, TStream* Stream, TIOParamBlock& IOParams) {
  if (!Handle) return;
  // Left until now because the tree has to list all the pages.
  IXPDFAddPages(Handle->objects, Handle->pages);
  auto info = std::make_unique<TIXPDFDictionaryObject>();
  const std::pair<const char*, std::string> texts[] = {
      {"Title", IOParams.PDF_Title()},       {"Author", IOParams.PDF_Author()},
      {"Subject", IOParams.PDF_Subject()},   {"Keywords", IOParams.PDF_Keywords()},
      {"Creator", IOParams.PDF_Creator()},   {"Producer", IOParams.PDF_Producer()}};
  // Fields left empty get no entry at all.
  for (const auto& [key, value] : texts)
    if (!value.empty()) info->Add(key, std::make_unique<TIXPDFStringObject>(InfoText(value)));
  info->Add("CreationDate",
            std::make_unique<TIXPDFStringObject>("D:" + plat::format_date_time("yyyymmddhhnnss", plat::now_local())));
  // Joins the list before the objects are written, so it goes out with them and the trailer can
  // refer to it.
  auto* infoObj = IXPDFAddObject(Handle->objects, std::move(info));
  TIXBlockWriteStream out(Stream);
  IXPDFWriteHeader(&out);
  IXPDFWriteObjects(&out, Handle->objects);
  IXPDFWriteTrailer(&out, Handle->objects, infoObj);
  // Pushes out what the block writer still holds while Stream is in use here.
  out.Flush();
  // The handle, every object and the temporary files go with Handle.
}

void IXPDFWriteImage(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& IOParams, TProgressRec& Progress) {
  auto h = IXPDFWriterOpen(IOParams);
  IXPDFWriterAddPage(h.get(), Bitmap, IOParams, Progress);
  // A page that failed leaves nothing to write: no empty document is made.
  if (h->pages.empty()) return;
  // Closing takes over the handle, so h is empty afterwards.
  IXPDFWriterClose(std::move(h), Stream, IOParams);
}
