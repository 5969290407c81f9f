// The PDF object model byte for byte, and the PDF and PostScript writers
// checked by what outside readers make of their files: Ghostscript renders each
// page (it must equal the source enlarged by pixel replication), qpdf checks the
// structure, pdfinfo and pdfimages read the document and image data.
#include <gtest/gtest.h>

#include <clocale>
#include <regex>
#include <sstream>

#include "imaging/codecs/pdf.h"
#include "imaging/codecs/ps.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixpdf.h"
#include "imaging/container/ixstreams.h"
#include "imaging/io/imageio.h"
#include "imaging/io/ioparams.h"
#include "tests/codecs/codec_fixture.h"

using namespace codectest;

namespace {

// Returns the exact bytes that Write produces. Building the string from an iterator range keeps
// NUL and high bytes, which a conversion through a C string would cut or lose.
std::string Serialised(TIXPDFObject& o) {
  TMemoryStream s;
  o.Write(&s);
  auto b = BytesOf(s);
  return std::string(b.begin(), b.end());
}

// Takes the stream by reference and leaves it usable. DocumentFunctionsNumberLinkAndWrite calls
// this after the header and then goes on writing, so the write position must still be at the end
// afterwards.
std::string Text(TMemoryStream& s) {
  auto b = BytesOf(s);
  return std::string(b.begin(), b.end());
}

// Pairs each object with its expected bytes, builds them all first and serialises them only after
// the locale switch, so number formatting inside Write runs under a decimal comma.
TEST(PdfObjects, SerialiseByteForByte) {
  struct Case {
    std::unique_ptr<TIXPDFObject> obj;
    std::string want;
  };
  std::vector<Case> cases;
  // A space would end a PDF name, so it is written as # and two hex digits.
  cases.push_back({std::make_unique<TIXPDFNameObject>("Device RGB"), "/Device#20RGB"});
  cases.push_back({std::make_unique<TIXPDFNameObject>("a#b/c"), "/a#b/c"});
  // A byte above ASCII is also hex-coded in a name. The same byte in a string object, two cases
  // further on, stays raw.
  cases.push_back({std::make_unique<TIXPDFNameObject>("\xE9"), "/#E9"});
  // Without the C++ escaping the output is (a\(b\)\\c): parentheses and the backslash each get a
  // backslash in front, since a bare one could end the string early.
  cases.push_back({std::make_unique<TIXPDFStringObject>("a(b)\\c"), "(a\\(b\\)\\\\c)"});
  cases.push_back({std::make_unique<TIXPDFStringObject>("\xE9\t\n\r\b\f"), "(\xE9\\t\\n\\r\\b\\f)"});
  cases.push_back({std::make_unique<TIXPDFRefObject>(12, 0), "12 0 R"});
  cases.push_back({std::make_unique<TIXPDFBooleanObject>(false), "false"});
  // PDF numbers have no exponent form, so 1e-7 and 1e16 must be spelt out in full. Whole values
  // carry no decimal point, and negative zero loses its sign.
  for (auto [v, t] : std::vector<std::pair<double, std::string>>{{612, "612"},
                                                                  {0.5, "0.5"},
                                                                  {-3.25, "-3.25"},
                                                                  {595.276, "595.276"},
                                                                  {1000000, "1000000"},
                                                                  {1e-7, "0.0000001"},
                                                                  {1e16, "10000000000000000"},
                                                                  {-0.0, "0"}})
    cases.push_back({std::make_unique<TIXPDFNumericObject>(v), t});
  // Each element is followed by a space, which is why one stands before the closing bracket. The
  // empty array below has none.
  auto box = std::make_unique<TIXPDFArrayObject>();
  for (double v : {0.0, 0.0, 612.0, 792.0}) box->Add(std::make_unique<TIXPDFNumericObject>(v));
  cases.push_back({std::move(box), "[0 0 612 792 ]"});
  cases.push_back({std::make_unique<TIXPDFArrayObject>(), "[]"});
  cases.push_back({std::make_unique<TIXPDFDictionaryObject>(), "<< >>"});
  // Add appends and does not replace: adding the same key twice gives two entries, in the order of
  // insertion.
  auto dict = std::make_unique<TIXPDFDictionaryObject>();
  dict->Add("Type", std::make_unique<TIXPDFNameObject>("Page"));
  dict->Add("Type", std::make_unique<TIXPDFNameObject>("Again"));
  cases.push_back({std::move(dict), "<< /Type /Page\n/Type /Again\n>>"});
  // A null pointer with length 0 is valid input. The line feeds around the data are written even
  // when there is none, and they do not count towards /Length.
  cases.push_back({TIXPDFStreamObject::CreateCopy(nullptr, 0), "<< /Length 0\n>>\nstream\n\nendstream"});

  // A locale with a decimal comma must not change a byte.
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // Copied into a string because a later setlocale call may overwrite the buffer that the returned
  // pointer refers to.
  const std::string saved = old ? old : "C";
  // A null result means the locale is not installed and the current one stays in force. The
  // comparisons then still run, but prove nothing about the comma, hence the log line at the end.
  const bool comma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  for (auto& c : cases) EXPECT_EQ(Serialised(*c.obj), c.want);
  // The locale is process-wide, so it must be put back for the tests that follow. The loop above
  // uses EXPECT, not ASSERT, so that a mismatch cannot return before this line.
  std::setlocale(LC_NUMERIC, saved.c_str());
  if (!comma) GTEST_LOG_(INFO) << "no decimal-comma locale here; the C locale was used";
}

// Flushing empties the in-memory data, after which Write has to fetch the payload from the cache.
// Serialising twice afterwards shows that reading the cache does not use it up.
TEST(PdfObjects, CachedStreamWritesTheSameBytesTwice) {
  const std::string payload = "BT /F1 12 Tf (x) Tj ET";
  auto s = TIXPDFStreamObject::CreateCopy(payload.data(), std::int64_t(payload.size()));
  const std::string before = Serialised(*s);
  s->FlushToCache();
  EXPECT_TRUE(s->Cached());
  EXPECT_TRUE(s->data.empty());
  EXPECT_EQ(Serialised(*s), before);
  EXPECT_EQ(Serialised(*s), "<< /Length 22\n>>\nstream\n" + payload + "\nendstream");

  // Many streams in one shared file, each giving back its own bytes.
  auto shared = std::make_shared<TIXPDFSharedCache>();
  std::vector<std::unique_ptr<TIXPDFStreamObject>> parts;
  // The empty text matters: a stream without bytes must still count as cached and later come back
  // with length 0, not with a neighbour's data.
  for (const std::string text : {"first", "", "third part"}) {
    parts.push_back(TIXPDFStreamObject::CreateCopy(text.data(), std::int64_t(text.size())));
    parts.back()->FlushToCache(shared);
    EXPECT_TRUE(parts.back()->Cached());
  }
  // Read back in the reverse order of writing, so no part can rely on where the previous read left
  // the shared file.
  EXPECT_EQ(Serialised(*parts[2]), "<< /Length 10\n>>\nstream\nthird part\nendstream");
  EXPECT_EQ(Serialised(*parts[1]), "<< /Length 0\n>>\nstream\n\nendstream");
  EXPECT_EQ(Serialised(*parts[0]), "<< /Length 5\n>>\nstream\nfirst\nendstream");
}

// Object numbers follow the order of adding, starting at 1: catalog 1, resources 2, page 3, page
// tree 4, info 5. The list owns the objects; the pointers returned here only refer to them.
TEST(PdfObjects, DocumentFunctionsNumberLinkAndWrite) {
  TIXPDFObjectList list;
  auto* catalog = IXPDFAddCatalog(list);
  auto* res = IXPDFAddObject(list, std::make_unique<TIXPDFDictionaryObject>());
  std::vector<TIXPDFDictionaryObject*> pages;
  auto box = std::make_unique<TIXPDFArrayObject>();
  box->Add(std::make_unique<TIXPDFNumericObject>(0));
  // The 7 is the number of the content object, supplied by the caller. No object 7 is in this
  // list, so it is only written out as a reference.
  auto* page = IXPDFAddPage(list, pages, res, 7, std::move(box));
  // Links both ways: the page gets /Parent and the catalog gets /Pages, each naming object 4. It
  // has to run after the pages are added, since /Kids and /Count come from them.
  IXPDFAddPages(list, pages);
  auto* info = IXPDFAddObject(list, std::make_unique<TIXPDFDictionaryObject>());
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(catalog->Index, 1);
  EXPECT_EQ(info->Index, 5);
  EXPECT_EQ(Serialised(*page), "<< /Type /Page\n/Resources 2 0 R\n/MediaBox [0 ]\n/Contents 7 0 R\n/Parent 4 0 R\n>>");
  EXPECT_EQ(Serialised(*catalog), "<< /Type /Catalog\n/Pages 4 0 R\n>>");
  // The list index is one less than the object number, so entry 3 is object 4.
  EXPECT_EQ(Serialised(*list[3]), "<< /Type /Pages\n/Kids [3 0 R ]\n/Count 1\n>>");

  TMemoryStream out;
  IXPDFWriteHeader(&out);
  // The comment line with four bytes above 127 marks the file as binary for tools that would
  // otherwise treat it as text.
  EXPECT_EQ(Text(out), "%PDF-1.4\n%\xC8\xD2\xF0\xFE\n");
  IXPDFWriteObjects(&out, list);
  // Everything before this position is header and objects, so it is the offset of the xref table,
  // which startxref must repeat.
  const std::int64_t x = out.Position();
  IXPDFWriteTrailer(&out, list, info);
  const std::string all = Text(out);
  const std::string tail = all.substr(std::size_t(x));
  std::istringstream lines(tail);
  std::string line;
  std::vector<std::string> got;
  while (std::getline(lines, line)) got.push_back(line);
  // Two lines for xref and its range, six entries (the free entry 0 and five objects), five lines
  // of trailer dictionary, and three for startxref, the offset and the end mark: 16 in all.
  ASSERT_EQ(got.size(), 2u + 6u + 5u + 3u);
  EXPECT_EQ(got[0], "xref");
  EXPECT_EQ(got[1], "0 6");
  EXPECT_EQ(got[2], "0000000000 65535 f ");
  for (int i = 0; i < 5; ++i) {
    // Readers find entry n by multiplying, so every entry must have the same length: 10 digits, a
    // space, 5 digits, a space, the letter and a space make 19.
    EXPECT_EQ(got[std::size_t(3 + i)].size(), 19u);  // 20 bytes with the LF
    const auto pos = std::stoll(got[std::size_t(3 + i)].substr(0, 10));
    // The first ten digits are the object's byte offset. The text there must be the object's own
    // header; the 6 is the length of " 0 obj" after the number.
    EXPECT_EQ(all.substr(std::size_t(pos), std::to_string(i + 1).size() + 6), std::to_string(i + 1) + " 0 obj");
  }
  EXPECT_EQ(got[8], "trailer");
  EXPECT_EQ(got[9], "<< /Size 6");
  EXPECT_EQ(got[10], "/Root 1 0 R");
  EXPECT_EQ(got[11], "/Info 5 0 R");
  EXPECT_EQ(got[13], "startxref");
  EXPECT_EQ(got[14], std::to_string(x));
  EXPECT_EQ(got[15], "%%EOF");
}

// ---- writers -----------------------------------------------------------------------------

/// A smooth colour page (so JPEG can keep it at 40 dB) or a coordinate-coded
/// bilevel page.
std::unique_ptr<TIXBitmap> Page(int w, int h, bool bilevel, int seed) {
  // The seed makes the pages of one document differ, so pages that are swapped or repeated show up
  // in the comparison.
  auto b = std::make_unique<TIXBitmap>(w, h, bilevel ? ix1g : ix24RGB);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (bilevel) {
        // Neighbouring columns and rows get different patterns, which exposes shifted or swapped
        // coordinates. With seed 0, pixel (0,0) is set because 0 is below 3, while (1,0) is clear:
        // 3 % 7 is 3 and 1 is no multiple of 11.
        b->SetPixels_ix1g(x, y, ((x * 3 + y * 5 + seed) % 7) < 3 || (x + y) % 11 == 0);
      } else {
        TRGB c;
        // Runs from 0 in the first column to 255 in the last. The max avoids a division by zero
        // for a page one pixel wide.
        c.r = std::uint8_t(x * 255 / std::max(1, w - 1));
        c.g = std::uint8_t(y * 255 / std::max(1, h - 1));
        // The position adds less than 120, so seeds up to 3 stay below 240. From seed 4 on the sum
        // can pass 255 and wrap, which would break the smooth gradient that JPEG needs.
        c.b = std::uint8_t(seed * 40 + (x + y) * 120 / (w + h));
        b->SetPixels_ix24RGB(x, y, c);
      }
    }
  return b;
}

/// What a page of PaperW x PaperH points must show: the image enlarged by whole
/// factor F at the top left, white elsewhere (RGB bytes, top row first).
std::vector<std::uint8_t> Expected(TIXBitmap& b, int f, int paperW, int paperH) {
  // Starts all white, so only the area of the image has to be filled. The image times f must fit
  // on the paper, as the loops do not check the bounds.
  std::vector<std::uint8_t> out(std::size_t(paperW) * std::size_t(paperH) * 3, 255);
  for (int y = 0; y < b.Height() * f; ++y)
    for (int x = 0; x < b.Width() * f; ++x) {
      // Integer division repeats each source pixel f times in both directions: with f = 3, output
      // columns 3 to 5 all take source column 1.
      const TRGB c = b.GetPixels(x / f, y / f);
      auto* p = &out[(std::size_t(y) * std::size_t(paperW) + std::size_t(x)) * 3];
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
    }
  return out;
}

// The compression is a plain int because it holds a TIOPDFCompression or a TIOPSCompression,
// depending on the pdf flag. The test casts it back accordingly.
struct WriterCase {
  bool pdf;
  int compression;
  const char* name;
  const char* filter;  // pdfimages' "enc" column, PDF only
};

// In points. Ghostscript renders at 72 dpi, so these are also the pixel dimensions of a rendered
// page.
constexpr int kPaperW = 120, kPaperH = 90;
/// Page sizes and their whole enlargement factors on the 120 x 90 paper.
const std::vector<std::array<int, 3>> kSizes = {{40, 30, 3}, {120, 90, 1}, {30, 45, 2}};

class DocumentWriters : public ::testing::TestWithParam<WriterCase> {};

// For each compression, writes colour and bilevel documents of one and three pages, renders them
// and compares every page. The PDF files then also go through the structure and image list checks.
TEST_P(DocumentWriters, PagesRenderAsTheSourceEnlarged) {
  const WriterCase wc = GetParam();
  ScratchDir dir;
  for (bool bilevel : {false, true}) {
    for (int pages : {1, 3}) {
      SCOPED_TRACE(std::string(wc.name) + (bilevel ? " 1-bit " : " RGB ") + std::to_string(pages) + " page(s)");
      TIOParamBlock params(nullptr);
      params.SetJPEG_Quality(90);
      // The bitmaps must outlive the writing, because the rendered pages are compared with them
      // afterwards.
      std::vector<std::unique_ptr<TIXBitmap>> sources;
      bool aborting = false;
      TProgressRec progress;
      progress.Aborting = &aborting;
      const std::string file = dir / (std::string(wc.pdf ? "doc.pdf" : "doc.ps"));
      {
        // The enclosing block destroys the stream before Ghostscript opens the file, so that the
        // tools see it complete.
        TIXWideFileStream out(file, fmCreate);
        if (wc.pdf) {
          params.SetPDF_PaperWidth(kPaperW);
          params.SetPDF_PaperHeight(kPaperH);
          params.SetPDF_Compression(TIOPDFCompression(wc.compression));
          params.SetPDF_Title("Pages \xC3\xA9t\xC3\xA9");
          // The PDF writer gathers pages in the handle and receives the stream only on closing.
          // The PostScript writer in the other branch is given the stream at every step.
          auto h = IXPDFWriterOpen(params);
          for (int i = 0; i < pages; ++i) {
            // The page number indexes kSizes, so a page count above 3 would need more entries
            // there.
            sources.push_back(Page(kSizes[std::size_t(i)][0], kSizes[std::size_t(i)][1], bilevel, i));
            IXPDFWriterAddPage(h.get(), sources.back().get(), params, progress);
          }
          IXPDFWriterClose(std::move(h), &out, params);
        } else {
          params.SetPS_PaperWidth(kPaperW);
          params.SetPS_PaperHeight(kPaperH);
          params.SetPS_Compression(TIOPSCompression(wc.compression));
          auto h = IXPSWriterOpen(&out, params);
          for (int i = 0; i < pages; ++i) {
            sources.push_back(Page(kSizes[std::size_t(i)][0], kSizes[std::size_t(i)][1], bilevel, i));
            IXPSWriterAddPage(h.get(), &out, sources.back().get(), params, progress);
          }
          IXPSWriterClose(std::move(h), &out);
        }
      }
      ASSERT_FALSE(aborting);
      // The fixed media option keeps the device at the paper size whatever the document asks for.
      // The %d in the output name counts pages from 1.
      ASSERT_TRUE(codectest::Run("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=png16m -r72 -dDEVICEWIDTHPOINTS=" +
                      std::to_string(kPaperW) + " -dDEVICEHEIGHTPOINTS=" + std::to_string(kPaperH) +
                      " -dFIXEDMEDIA -sOutputFile='" + dir / "page%d.png" + "' '" + file + "'"));
      for (int i = 0; i < pages; ++i) {
        int w = 0, h = 0;
        auto got = MagickPixels(dir / ("page" + std::to_string(i + 1) + ".png"), "rgb", w, h, dir);
        ASSERT_EQ(w, kPaperW);
        ASSERT_EQ(h, kPaperH);
        // The factor is the largest enlargement that fits: 30 x 45 allows 120 / 30 = 4 across but
        // only 90 / 45 = 2 down, so 2 is used and the right half stays white.
        auto want = Expected(*sources[std::size_t(i)], kSizes[std::size_t(i)][2], kPaperW, kPaperH);
        // Only colour pages are lossy under JPEG. Bilevel pages are fax-coded in that mode and
        // must therefore match exactly.
        const bool lossy = !bilevel && wc.compression == (wc.pdf ? int(ioPDF_JPEG) : int(ioPS_JPEG));
        if (lossy) EXPECT_GE(PSNR(got, want), 40.0) << "page " << i + 1;
        else EXPECT_TRUE(SamePixels(got, want, 3, kPaperW)) << "page " << i + 1;
      }
      // A file for one page more would mean that the document holds an extra page.
      ASSERT_FALSE(codectest::Run("test -e '" + dir / ("page" + std::to_string(pages + 1) + ".png") + "'"));
      // The star stands outside the quotes so that the shell expands it. Without this cleanup,
      // page2.png from a three-page round would make the check above fail in the next one-page
      // round.
      codectest::Run("rm -f '" + dir / "page" + "'*.png");
      if (!wc.pdf) continue;
      EXPECT_TRUE(codectest::Run("qpdf --check '" + file + "'"));
      const std::string info = RunOutput("pdfinfo '" + file + "'");
      EXPECT_TRUE(std::regex_search(info, std::regex("\nPages: +" + std::to_string(pages) + "\n"))) << info;
      EXPECT_TRUE(std::regex_search(info, std::regex("\nPage size: +120 x 90 pts"))) << info;
      EXPECT_TRUE(std::regex_search(info, std::regex("Title: +Pages \xC3\xA9t\xC3\xA9\n"))) << info;
      const std::string list = RunOutput("pdfimages -list '" + file + "'");
      std::string want = wc.filter;
      // The table's filter applies when the page kind suits the compression. Otherwise the writer
      // switches per page: bilevel under JPEG becomes fax, and colour under fax becomes
      // uncompressed, which pdfimages lists as "image".
      if (bilevel && wc.compression == ioPDF_JPEG) want = "ccitt";
      if (!bilevel && (wc.compression == ioPDF_G4FAX || wc.compression == ioPDF_G3FAX2D)) want = "image";
      std::istringstream rows(list);
      std::string row;
      int images = 0;
      while (std::getline(rows, row)) {
        std::istringstream f(row);
        std::string pageNo, num, type, width, height, color, comp, bpc, enc;
        f >> pageNo >> num >> type >> width >> height >> color >> comp >> bpc >> enc;
        // Skips the two heading rows: the third word of the first is "type", and the row of dashes
        // has no third word, so the string stays empty.
        if (type != "image") continue;
        ++images;
        EXPECT_EQ(enc, want) << row;
        EXPECT_EQ(color, bilevel ? "gray" : "rgb") << row;
      }
      EXPECT_EQ(images, pages) << list;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Compressions, DocumentWriters,
    ::testing::Values(WriterCase{true, ioPDF_UNCOMPRESSED, "pdf-none", "image"},
                      WriterCase{true, ioPDF_RLE, "pdf-rle", "image"},
                      WriterCase{true, ioPDF_G4FAX, "pdf-g4", "ccitt"},
                      WriterCase{true, ioPDF_G3FAX2D, "pdf-g3", "ccitt"},
                      WriterCase{true, ioPDF_JPEG, "pdf-jpeg", "jpeg"},
                      WriterCase{true, ioPDF_LZW, "pdf-lzw", "image"},
                      WriterCase{false, ioPS_RLE, "ps-rle", ""}, WriterCase{false, ioPS_G4FAX, "ps-g4", ""},
                      WriterCase{false, ioPS_G3FAX2D, "ps-g3", ""}, WriterCase{false, ioPS_JPEG, "ps-jpeg", ""}),
    [](const auto& info) {
      // GoogleTest allows only letters, digits and underscores in parameter names, so "pdf-g4"
      // becomes "pdf_g4".
      std::string n = info.param.name;
      for (char& c : n)
        if (c == '-') c = '_';
      return n;
    });

// Adds every page before closing, since closing writes the document. Uses EXPECT because ASSERT
// needs a function returning void; after a failure the caller still gets the text.
std::string PdfOf(const std::vector<TIXBitmap*>& pages, TIOParamBlock& params) {
  bool aborting = false;
  TProgressRec progress;
  progress.Aborting = &aborting;
  auto h = IXPDFWriterOpen(params);
  for (auto* p : pages) IXPDFWriterAddPage(h.get(), p, params, progress);
  TMemoryStream out;
  IXPDFWriterClose(std::move(h), &out, params);
  EXPECT_FALSE(aborting);
  return Text(out);
}

TEST(PdfWriter, OneBilevelPageWithTheDefaults) {
  auto b = Page(100, 50, true, 0);
  TIOParamBlock params(nullptr);
  const std::string pdf = PdfOf({b.get()}, params);
  // One page takes seven objects, the last being the information dictionary. With the free entry 0
  // that makes the 8 in the xref range and in /Size.
  EXPECT_NE(pdf.find("\n7 0 obj\n"), std::string::npos);
  EXPECT_EQ(pdf.find("\n8 0 obj\n"), std::string::npos);
  EXPECT_NE(pdf.find("xref\n0 8\n"), std::string::npos);
  // The search stops in front of the length, which depends on the encoder, and the next one
  // resumes at the filter. /K -1 there stands for Group 4.
  EXPECT_NE(pdf.find("3 0 obj\n<< /Type /XObject\n/Subtype /Image\n/Length "), std::string::npos);
  EXPECT_NE(pdf.find("\n/Filter /CCITTFaxDecode\n/DecodeParms << /K -1\n/BlackIs1 true\n/Columns 100\n/Rows 50\n"
                     "/EndOfLine false\n/Uncompressed true\n/EncodedByteAlign false\n/EndOfBlock false\n>>\n"
                     "/ColorSpace /DeviceGray\n/BitsPerComponent 1\n/Width 100\n/Height 50\n>>\nstream\n"),
            std::string::npos);
  // 100 x 50 on A4 is drawn 595 x 297 at the top.
  EXPECT_NE(pdf.find("stream\nq\n595 0 0 297 0 545 cm\n/lm1 Do\nQ\nendstream"), std::string::npos);
  // The name lm1 has to match the one the content stream draws with, or the image would not be
  // found.
  EXPECT_NE(pdf.find("2 0 obj\n<< /ProcSet [/PDF /ImageB ]\n/XObject << /lm1 3 0 R\n>>\n>>"), std::string::npos);
  EXPECT_NE(pdf.find("/MediaBox [0 0 595 842 ]"), std::string::npos);
  // Empty information texts give no keys; the creation date is always there.
  const auto info = pdf.find("7 0 obj\n<< /CreationDate (D:");
  ASSERT_NE(info, std::string::npos);
  // The searched text is 28 characters long, so this starts at the date: 14 digits, the closing
  // parenthesis and a line feed.
  EXPECT_TRUE(std::regex_match(pdf.substr(info + 28, 16), std::regex("[0-9]{14}\\)\n"))) << pdf.substr(info, 50);
  EXPECT_EQ(pdf.find("/Title"), std::string::npos);
  EXPECT_NE(pdf.find("trailer\n<< /Size 8\n/Root 1 0 R\n/Info 7 0 R\n>>\nstartxref\n"), std::string::npos);
}

TEST(PdfWriter, BilevelPageUnderJpegTakesGroup3ForThatPageOnly) {
  auto mono = Page(16, 8, true, 0);
  auto colour = Page(16, 8, false, 1);
  TIOParamBlock params(nullptr);
  params.SetPDF_Compression(ioPDF_JPEG);
  const std::string pdf = PdfOf({mono.get(), colour.get()}, params);
  // The switch to fax for the bilevel page must not leak into the caller's parameters, or the
  // colour page after it would lose its JPEG coding.
  EXPECT_EQ(params.PDF_Compression(), ioPDF_JPEG);
  const auto fax = pdf.find("/DecodeParms << /K 1\n");
  const auto dct = pdf.find("/Filter /DCTDecode\n/ColorSpace /DeviceRGB\n");
  ASSERT_NE(fax, std::string::npos);
  ASSERT_NE(dct, std::string::npos);
  // /K 1 is Group 3 with two-dimensional lines. The images stand in the file in page order,
  // bilevel first.
  EXPECT_LT(fax, dct);
}

// The length 24 is 4 x 2 pixels of 3 bytes, with no /Filter key after it. The author is set before
// the title, yet the title is written first: the order of the keys is fixed, not that of the
// calls.
TEST(PdfWriter, ColourUnderFaxIsUncompressedAndInfoKeepsItsOrder) {
  auto colour = Page(4, 2, false, 0);
  TIOParamBlock params(nullptr);
  params.SetPDF_Author("A (b)");
  params.SetPDF_Title("T");
  params.SetPDF_Producer("P");
  const std::string pdf = PdfOf({colour.get()}, params);
  EXPECT_NE(pdf.find("<< /Type /XObject\n/Subtype /Image\n/Length 24\n/ColorSpace /DeviceRGB\n/BitsPerComponent 8\n"
                     "/Width 4\n/Height 2\n>>"),
            std::string::npos);
  EXPECT_NE(pdf.find("<< /Title (T)\n/Author (A \\(b\\))\n/Producer (P)\n/CreationDate (D:"), std::string::npos);

  // A page in another layout is written as colour, never read as colour rows.
  TIXBitmap gray(5, 3, ix8g);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) gray.SetPixels_ix8(x, y, std::uint8_t(x * 50));
  TIOParamBlock p2(nullptr);
  p2.SetPDF_Compression(ioPDF_UNCOMPRESSED);
  const std::string g = PdfOf({&gray}, p2);
  // 45 is 5 x 3 pixels of 3 bytes; rows of one gray byte per pixel would give 15.
  const std::string head = "/Length 45\n/ColorSpace /DeviceRGB\n/BitsPerComponent 8\n/Width 5\n/Height 3\n>>\nstream\n";
  const auto at = g.find(head);
  ASSERT_NE(at, std::string::npos);
  // The first two pixels are gray 0 and 50, which is 0x32, each repeated for three channels. The
  // explicit length 6 is needed because the literal begins with NUL bytes.
  EXPECT_EQ(g.substr(at + head.size(), 6), std::string("\0\0\0\x32\x32\x32", 6));
}

TEST(PdfWriter, EmptyHandleWritesNothingAndAFailedPageIsLeftOut) {
  TIOParamBlock params(nullptr);
  TMemoryStream out;
  IXPDFWriterClose(nullptr, &out, params);
  EXPECT_EQ(out.Size(), 0);
  IXPSWriterClose(nullptr, &out);
  EXPECT_EQ(out.Size(), 0);

  bool aborting = false;
  TProgressRec progress;
  progress.Aborting = &aborting;
  auto h = IXPDFWriterOpen(params);
  TIXBitmap empty;
  // A bitmap without pixels raises the abort flag and leaves the handle's page list as it was.
  IXPDFWriterAddPage(h.get(), &empty, params, progress);
  EXPECT_TRUE(aborting);
  EXPECT_TRUE(h->pages.empty());
  // Cleared before each call, so that every check sees the flag set by its own call and not by an
  // earlier one.
  aborting = false;
  IXPDFWriteImage(&out, &empty, params, progress);
  EXPECT_TRUE(aborting);
  EXPECT_EQ(out.Size(), 0) << "no empty document for a failed page";
  aborting = false;
  IXPSWriteImage(&out, &empty, params, progress);
  EXPECT_TRUE(aborting);
  EXPECT_EQ(out.Size(), 0);
}

// Writes three pages through one handle, changing the compression before the last, which shows
// that the parameters are read anew for each page.
TEST(PsWriter, HeaderPagesAndScaling) {
  TIOParamBlock params(nullptr);
  params.SetPS_Compression(ioPS_G4FAX);
  bool aborting = false;
  TProgressRec progress;
  progress.Aborting = &aborting;
  TMemoryStream out;
  auto colour = Page(100, 50, false, 0);
  auto mono = Page(100, 50, true, 0);
  auto h = IXPSWriterOpen(&out, params);
  IXPSWriterAddPage(h.get(), &out, colour.get(), params, progress);
  IXPSWriterAddPage(h.get(), &out, mono.get(), params, progress);
  params.SetPS_Compression(ioPS_JPEG);
  IXPSWriterAddPage(h.get(), &out, mono.get(), params, progress);
  IXPSWriterClose(std::move(h), &out);
  const std::string ps = Text(out);
  // Searching backwards from position 0 can only match at the start, so this tests the prefix. It
  // ends before the date, which varies.
  EXPECT_EQ(ps.rfind("%!PS-Adobe-3.0\r\n%%Creator: Tervalon\r\n%%Title: No Title\r\n%%CreationDate: ", 0), 0u);
  // At 595 points wide the height is 50 x 595 / 100 = 297.5, cut to 297. Moving the origin up to
  // 842 and scaling by a negative height draws the top row first. The string buffer holds one row
  // of one colour component, 100 bytes.
  EXPECT_NE(ps.find("\r\n%%DocumentData: Clean7Bit\r\n%%LanguageLevel: 2\r\n%%Pages: 3     \r\n"
                    "%%BoundingBox: 0 0 594 841\r\n%%EndComments\r\n%%Page: 1 1\r\n0 842 translate\r\n"
                    "595 -297 scale\r\n100 50 8\r\n[ 100 0 0 50 0 0 ]\r\n/rstr 100 string def\r\n"),
            std::string::npos);
  EXPECT_NE(ps.find("true 3\r\n%%BeginData:      "), std::string::npos);
  EXPECT_NE(ps.find("%%Page: 2 2\r\n"), std::string::npos);
  // The bilevel page under JPEG is coded Group 3 2-D, with its data.
  const auto p3 = ps.find("%%Page: 3 3\r\n");
  ASSERT_NE(p3, std::string::npos);
  // Searched from page 3 onwards, so nothing on the earlier pages can satisfy it.
  EXPECT_NE(ps.find("currentfile /ASCII85Decode filter << /K 1 /BlackIs1 true /Columns 100 /Rows 50 ", p3),
            std::string::npos);
  const std::string end = "~>\r\n%%EndData\r\nshowpage\r\n%%Trailer\r\n%%EOF\r\n";
  // Stops the test if the text is too short; otherwise the unsigned subtraction below would wrap
  // round.
  ASSERT_GT(ps.size(), end.size());
  EXPECT_EQ(ps.substr(ps.size() - end.size()), end);
  // Every ASCII85 block ends with "~>": three per colour row, one per bilevel page.
  std::size_t blocks = 0;
  // The tilde lies outside the ASCII85 alphabet, so coded data cannot contain the end mark by
  // chance. 50 rows of 3 components and 2 bilevel pages give 152.
  for (auto at = ps.find("~>"); at != std::string::npos; at = ps.find("~>", at + 2)) ++blocks;
  EXPECT_EQ(blocks, 50u * 3 + 2);
}

}  // namespace
