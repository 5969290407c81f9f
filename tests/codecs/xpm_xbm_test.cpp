// X11 pixmaps and bitmaps decoded from memory: every colour form a writer
// uses, the bit orders of both bitmap layouts, and malformed or hostile text
// failing with its reason before anything large is allocated.
#include <gtest/gtest.h>

#include <string>

#include "imaging/codecs/xbm.h"
#include "imaging/codecs/xpm.h"
#include "imaging/container/ixbitmap.h"

namespace {

using E = TIXDecodeEnd;

/// R, G, B, alpha of one pixel of an ix24RGB page (its alpha channel if any).
std::string Pixel(TIXBitmap& b, int x, int y) {
  // Pixel bytes lie in the row as blue, green, red, so they are printed from p[2] down to p[0] to
  // give the usual order.
  const std::uint8_t* p = b.GetScanLine(y) + 3 * x;
  // HasAlphaChannel() is asked first because AlphaChannel() creates a channel when there is none;
  // calling it on an opaque page would change the bitmap under test.
  const int a = b.HasAlphaChannel() ? b.AlphaChannel()->GetScanLine(y)[x] : 255;
  return std::to_string(p[2]) + "," + std::to_string(p[1]) + "," + std::to_string(p[0]) + "," + std::to_string(a);
}

// Each key is two characters, a letter and a blank, so the blank is part of the key and a reader
// may not trim it. The four hex lengths check the scaling: one digit 8 becomes 8 x 17 = 136, while
// 80, 800 and 8000 must all end as 128. Scaling 800 gives 2048 x 255 / 4095 = 127.53, so cutting
// off the fraction would yield 127 and fail.
TEST(XPMDecode, EveryColourFormReadsToItsExactLevels) {
  // Hex of 1, 2, 3 and 4 digits a channel scales to full range; names may
  // hold blanks and capitals; greys are X11's own levels; "c" wins over "m".
  const std::string text =
      "  /* XPM */\nstatic char * x[] = {\n\"8 2 8 2 0 0\",\n"
      "\"a  c #F80\", \"b  c #FF8000\", \"c  c #FFF800000\", \"d  c #FFFF80000000\",\n"
      "\"e  m white c Light Goldenrod\", \"f  c Gray50\", \"g  s mask c None\", \"h  g4 grey c grey\",\n"
      "/* pixels */\n\"a b c d e f g h \",\n\"h g f e d c b a \"};\n";
  TIXBitmap b;
  std::string why;
  ASSERT_EQ(IXXPMDecode(text, b, why), E::Done) << why;
  ASSERT_EQ(b.Width(), 8);
  ASSERT_EQ(b.Height(), 2);
  // Entry e has to take its "c" colour although the "m" one comes first, and g has to pass over
  // its symbolic name to reach None, which reads as black with alpha 0.
  const char* want[] = {"255,136,0,255", "255,128,0,255", "255,128,0,255", "255,128,0,255",
                        "238,221,130,255", "127,127,127,255", "0,0,0,0", "190,190,190,255"};
  for (int x = 0; x < 8; ++x) {
    EXPECT_EQ(Pixel(b, x, 0), want[x]) << x;
    // Row 1 spells the same keys in reverse, so the colour at x in row 0 is found at 7 - x here.
    EXPECT_EQ(Pixel(b, 7 - x, 1), want[x]) << x;
  }
}

// The table declares None but both pixels use b. An alpha channel therefore has to come from the
// pixels that are really transparent, not from a table entry. The text also has no C declaration
// before its brace, and still has to decode.
TEST(XPMDecode, OpaquePixmapsHaveNoAlphaChannel) {
  TIXBitmap b;
  std::string why;
  ASSERT_EQ(IXXPMDecode("/* XPM */ {\"2 1 2 1\", \"a c None\", \"b c red\", \"bb\"}", b, why), E::Done);
  EXPECT_FALSE(b.HasAlphaChannel());
}

// Each text has one fault and names the end and the reason it must lead to. Damaged stands for
// text that breaks the layout or stops early, Unsupported for well-formed variants the decoder
// does not handle, and NotOfFormat for text without the XPM mark. Several texts carry spare
// characters after the fault, so that running out of input is not what stops them first.
TEST(XPMDecode, MalformedAndHostileTextFailsSayingWhy) {
  struct Case {
    const char* name;
    std::string text;
    E end;
    std::string why;
  };
  // Shared start up to the opening brace. Used alone it is already recognised as XPM, so what
  // follows decides the result.
  const std::string head = "/* XPM */\nstatic char *x[] = {\n";
  // The sizes of 9223372036854775807 are the largest signed 64-bit value: multiplying them before
  // checking them would overflow, and the message must still print them unchanged. The hex #12345
  // has five digits, which do not divide into three channels, so it is reported in the same way as
  // an unknown name.
  const Case cases[] = {
      {"another format", "#define x_width 1\n", E::NotOfFormat, "not a XPM file"},
      {"version 2", "! XPM2\n2 1 1 1\na c red\naa\n", E::Unsupported, "an XPM 2 pixmap"},
      {"no header", head, E::Damaged, "the file is cut short in its header"},
      {"header of words", head + "\"two by one\"", E::Damaged, "a header that is not width"},
      {"empty size", head + "\"0 1 1 1\", \"a c red\", \"\"", E::Damaged, "a header with an empty size"},
      {"nine characters a pixel", head + "\"1 1 1 9\"", E::Unsupported, "9 characters per pixel"},
      {"more colours than text", head + "\"1 1 1000000 1\", \"a c red\"", E::Damaged,
       "the file is cut short in its colour table"},
      {"a gigapixel claimed", head + "\"60000 60000 1 1\", \"a c red\", \"a\"", E::Damaged,
       "too large: the header claims 60000 x 60000 pixels"},
      {"a size past any integer", head + "\"9223372036854775807 9223372036854775807 1 1\", \"a c red\", \"a\"",
       E::Damaged, "too large: the header claims 9223372036854775807 x 9223372036854775807 pixels"},
      {"more pixels than text", head + "\"300 300 1 1\", \"a c red\", \"aaa\"", E::Damaged,
       "the file is cut short in its pixel data"},
      {"a row missing", head + "\"2 2 1 1\", \"a c red\", \"aa\"};   ", E::Damaged,
       "the file is cut short in its pixel data"},
      {"a short row", head + "\"3 1 1 1\", \"a c red\", \"aa\", \"     \"", E::Damaged,
       "a pixel row shorter than the width"},
      {"a pixel of no colour", head + "\"2 1 1 1\", \"a c red\", \"ab\", \"   \"", E::Damaged,
       "a pixel of a colour the table does not hold"},
      {"an entry without a colour", head + "\"1 1 2 1\", \"a c red\", \"b\", \"a\"", E::Damaged,
       "a colour entry without a colour"},
      {"an entry without a key", head + "\"1 1 1 1\", \"a red\", \"a\", \"     \"", E::Damaged,
       "a colour entry without a key"},
      {"an unknown name", head + "\"1 1 1 1\", \"a c blurple\", \"a\", \"     \"", E::Unsupported,
       "a colour name it does not know: blurple"},
      {"a bad hex", head + "\"1 1 1 1\", \"a c #12345\", \"a\", \"     \"", E::Unsupported,
       "a colour name it does not know: #12345"},
      {"HSV", head + "\"1 1 1 1\", \"a c %0 0 0\", \"a\", \"     \"", E::Unsupported, "a colour given as HSV"},
      {"symbols only", head + "\"1 1 1 1\", \"a s background\", \"a\", \"     \"", E::Unsupported,
       "a colour given only by a symbolic name"},
      {"a comment that does not end", head + "\"1 1 1 1\", /* \"a c red\", \"a\"", E::Damaged,
       "the file is cut short in its colour table"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new bitmap and reason for each case, so that nothing left by the previous one can satisfy
    // the checks.
    TIXBitmap b;
    std::string why;
    EXPECT_EQ(IXXPMDecode(c.text, b, why), c.end);
    // Only the start of the message is compared, so a case may give just its first words, and
    // details that follow can change freely.
    EXPECT_EQ(why.substr(0, c.why.size()), c.why);
    // A failure in the pixel rows must not leave half an image: "ab" fails at its second pixel,
    // after the first was already valid.
    EXPECT_TRUE(b.IsEmpty());
  }
}

/// The page as rows of '#' (black) and '.' (white).
std::string Rows(TIXBitmap& b) {
  std::string out;
  for (int y = 0; y < b.Height(); ++y) {
    for (int x = 0; x < b.Width(); ++x) out += b.GetPixels_ix1g(x, y) ? '.' : '#';
    out += '\n';
  }
  return out;
}

TEST(XBMDecode, BytesAndWordsReadLowestBitFirst) {
  // 10 pixels a row: the second byte (or the word's high byte) holds the last two.
  const std::string bytes =
      "/* made by hand */\n#define t_width 10\n#define t_height 2\n#define t_x_hot 1\n"
      "static unsigned char t_bits[] = {\n 0x01, 0x02, 0xf0,\n 0x01 };\n";
  // The same bits as the text above: a short holds 16 pixels with its low byte first, so 0x0201
  // stands for the bytes 0x01, 0x02 and one value covers a whole row.
  const std::string words = "#define t_width 10\n#define t_height 2\nstatic short t_bits[] = {0x0201, 0x01f0};\n";
  // A name that holds the word is no type.
  const std::string named = "#define shortcut_width 10\n#define shortcut_height 2\n"
                            "static char shortcut_bits[] = {0x01, 0x02, 0xf0, 0x01};\n";
  // If the name "shortcut" were taken for the type short, each of its four values would fill a row
  // of its own, and row 0 would be 0x0001 with only pixel 0 black.
  for (const std::string& text : {bytes, words, named}) {
    TIXBitmap b;
    std::string why;
    ASSERT_EQ(IXXBMDecode(text, b, why), E::Done) << why;
    // Rows() reads through the 1-bit accessor, so the format has to be settled first.
    ASSERT_EQ(b.PixelFormat(), ix1g);
    // Row 0 is 0x01, 0x02: bit 0 of the first byte blackens pixel 0 and bit 1 of the second pixel
    // 9. Row 1 is 0xf0, 0x01: bits 4 to 7 give pixels 4 to 7, and bit 0 of the next byte pixel 8.
    // Set bits are black in the file but 0 in ix1g, so the decoder inverts them.
    EXPECT_EQ(Rows(b), "#........#\n....#####.\n");
  }
}

// As with the pixmaps, one fault a text. "a width of words" also lacks a height, so the bad number
// has to be reported before the missing line.
TEST(XBMDecode, MalformedAndHostileTextFailsSayingWhy) {
  struct Case {
    const char* name;
    std::string text;
    E end;
    std::string why;
  };
  // The 800 x 800 claim needs 80000 bytes of pixels, far more than the text could spell. The 8 x 3
  // case is short by a single value, with blanks after it to lengthen the text.
  const Case cases[] = {
      {"another format", "/* XPM */", E::NotOfFormat, "not a XBM file"},
      {"no height", "#define a_width 8\nstatic char a_bits[] = {0x01};", E::Damaged, "no width and height"},
      {"a width of words", "#define a_width eight\n", E::Damaged, "a width that is not a number"},
      {"no array", "#define a_width 8\n#define a_height 1\n", E::Damaged, "the file is cut short in its pixel data"},
      {"a gigapixel claimed", "#define a_width 60000\n#define a_height 60000\nstatic char a_bits[] = {0x01};",
       E::Damaged, "too large: the header claims 60000 x 60000 pixels"},
      {"a width past any integer",
       "#define a_width 9223372036854775807\n#define a_height 2\nstatic char a_bits[] = {0x01};", E::Damaged,
       "too large: the header claims 9223372036854775807 x 2 pixels"},
      {"more pixels than text", "#define a_width 800\n#define a_height 800\nstatic char a_bits[] = {0x01};",
       E::Damaged, "the file is cut short in its pixel data"},
      {"values missing", "#define a_width 8\n#define a_height 3\nstatic char a_bits[] = {0x01, 0x02};            ",
       E::Damaged, "the file is cut short in its pixel data"},
      {"a value of words", "#define a_width 8\n#define a_height 2\nstatic char a_bits[] = {0x01, zz};            ",
       E::Damaged, "pixel data that is not a list of numbers"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TIXBitmap b;
    std::string why;
    EXPECT_EQ(IXXBMDecode(c.text, b, why), c.end);
    EXPECT_EQ(why.substr(0, c.why.size()), c.why);
    // Also holds when values were already read: 0x01 is accepted before "zz" stops the decoding.
    EXPECT_TRUE(b.IsEmpty());
  }
}

}  // namespace
