// X11 bitmaps read.
#include "imaging/codecs/xbm.h"

#include <charconv>
#include <cstdint>
#include <cstring>

#include "imaging/container/ixbitmap.h"

namespace {

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

/// Moves At past blanks and C comments; false in a comment that does not end.
bool SkipBlanks(std::string_view s, std::size_t& At) {
  while (At < s.size()) {
    if (Blank(s[At])) {
      ++At;
    } else if (s.compare(At, 2, "/*") == 0) {
      const std::size_t end = s.find("*/", At + 2);
      if (end == std::string_view::npos) return false;
      At = end + 2;
    } else {
      return true;
    }
  }
  return true;
}

std::string_view Word(std::string_view s, std::size_t& At) {
  const std::size_t start = At;
  while (At < s.size() && !Blank(s[At])) ++At;
  return s.substr(start, At - start);
}

bool EndsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

/// One number of the array: hexadecimal with 0x, else decimal.
bool Number(std::string_view s, std::size_t& At, std::uint32_t& Value) {
  int base = 10;
  if (s.compare(At, 2, "0x") == 0 || s.compare(At, 2, "0X") == 0) {
    At += 2;
    base = 16;
  }
  const auto r = std::from_chars(s.data() + At, s.data() + s.size(), Value, base);
  if (r.ec != std::errc() || r.ptr == s.data() + At) return false;
  At = std::size_t(r.ptr - s.data());
  return true;
}

TIXDecodeEnd Fail(TIXBitmap& B, std::string& Why, TIXDecodeEnd End, std::string Text) {
  B.FreeImage(true);
  Why = std::move(Text);
  return End;
}

std::uint8_t Reversed(std::uint8_t b) {
  b = std::uint8_t((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = std::uint8_t((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return std::uint8_t((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

}  // namespace

bool IXXBMProbe(std::string_view Data) {
  std::size_t at = 0;
  if (!SkipBlanks(Data, at) || Word(Data, at) != "#define" || !SkipBlanks(Data, at)) return false;
  const std::string_view name = Word(Data, at);
  return name == "width" || EndsWith(name, "_width");
}

TIXDecodeEnd IXXBMDecode(std::string_view Data, TIXBitmap& Bitmap, std::string& Why) {
  using E = TIXDecodeEnd;
  Why.clear();
  Bitmap.FreeImage(true);
  if (!IXXBMProbe(Data)) return Fail(Bitmap, Why, E::NotOfFormat, IXNotFormat("XBM"));
  // The defines: width and height, and hot spots that do not matter here.
  std::size_t at = 0;
  std::int64_t w = 0, h = 0;
  while (SkipBlanks(Data, at) && Data.compare(at, 7, "#define") == 0) {
    at += 7;
    SkipBlanks(Data, at);
    const std::string_view name = Word(Data, at);
    SkipBlanks(Data, at);
    const std::string_view value = Word(Data, at);
    std::int64_t v = 0;
    const auto r = std::from_chars(value.data(), value.data() + value.size(), v);
    const bool number = r.ec == std::errc() && r.ptr == value.data() + value.size();
    if (name == "width" || EndsWith(name, "_width")) {
      if (!number) return Fail(Bitmap, Why, E::Damaged, "a width that is not a number");
      w = v;
    } else if (name == "height" || EndsWith(name, "_height")) {
      if (!number) return Fail(Bitmap, Why, E::Damaged, "a height that is not a number");
      h = v;
    }
  }
  if (w < 1 || h < 1) return Fail(Bitmap, Why, E::Damaged, "no width and height, or an empty one");
  const std::size_t open = Data.find('{', at);
  if (open == std::string_view::npos) return Fail(Bitmap, Why, E::Damaged, IXCutShortIn("pixel data"));
  // X10 bitmaps hold 16-bit words, each pixel row padded to whole words: the
  // declaration's type says so (the array's name may hold "short" too).
  bool words = false;
  for (std::size_t i = at; i < open && !words;) {
    while (i < open && !IsNameChar(Data[i])) ++i;
    const std::size_t start = i;
    while (i < open && IsNameChar(Data[i])) ++i;
    words = Data.substr(start, i - start) == "short";
  }
  if (!IXWithinPixelBudget(w, h)) return Fail(Bitmap, Why, E::Damaged, IXTooLarge(w, h));
  const std::int64_t unit = words ? 16 : 8;
  const std::int64_t perRow = (w + unit - 1) / unit;
  // Each value takes at least two characters ("0,").
  if (perRow * h > std::int64_t(Data.size() - open) / 2) return Fail(Bitmap, Why, E::Damaged, IXCutShortIn("pixel data"));
  if (!Bitmap.Allocate(int(w), int(h), ix1g)) return Fail(Bitmap, Why, E::Damaged, IXTooLarge(w, h));

  at = open + 1;
  const std::size_t rowBytes = std::size_t((w + 7) / 8);
  for (int y = 0; y < int(h); ++y) {
    std::uint8_t* dst = Bitmap.GetScanLine(y);
    std::size_t out = 0;
    for (std::int64_t i = 0; i < perRow; ++i) {
      if (!SkipBlanks(Data, at) || at >= Data.size() || Data[at] == '}')
        return Fail(Bitmap, Why, E::Damaged, IXCutShortIn("pixel data"));
      std::uint32_t v = 0;
      if (!Number(Data, at, v)) return Fail(Bitmap, Why, E::Damaged, "pixel data that is not a list of numbers");
      SkipBlanks(Data, at);
      if (at < Data.size() && Data[at] == ',') ++at;
      // The first pixel is the lowest bit; a set bit is black, which ix1g
      // holds as 0 with the first pixel in the highest bit.
      for (int b = 0; b < (words ? 2 : 1) && out < rowBytes; ++b)
        dst[out++] = std::uint8_t(~Reversed(std::uint8_t(v >> (8 * b))));
    }
  }
  return E::Done;
}
