// X11 pixmaps read.
#include "imaging/codecs/xpm.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "imaging/container/ixbitmap.h"

namespace {

/// Characters a pixel may be named with in one string: more than any writer
/// uses, and a bound on the key table.
constexpr int kMaxCharsPerPixel = 8;

// ParseColour finds a name by binary search, so an entry out of byte order makes itself or its
// neighbours impossible to find.
struct TNamedColour {
  const char* Name;  ///< lower case, without blanks
  std::uint32_t RGB;
};

// The X11 colour names without digits, sorted; "grayN" / "greyN" are kGreyLevels.
constexpr TNamedColour kNames[] = {
#include "xpmnames.inc"
};

// X11's grey0 .. grey100 (not quite N * 2.55 rounded).
constexpr std::uint8_t kGreyLevels[101] = {
#include "xpmgreys.inc"
};

// ASCII lower case with blanks and tabs dropped, so "Light Blue" and "lightblue" reach the name
// table as one name.
std::string Lower(std::string_view s) {
  std::string out;
  for (char c : s)
    if (c != ' ' && c != '\t') out += char(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return out;
}

/// The string literals of the C source in order, comments and declarations
/// between them passed over.
class TLiterals {
 public:
  explicit TLiterals(std::string_view s) : fS(s) {}
  /// The next literal's contents; false at the end of the text or in a literal
  /// or comment that does not end.
  bool Next(std::string_view& Out) {
    while (fAt < fS.size()) {
      const char c = fS[fAt];
      if (c == '/' && fAt + 1 < fS.size() && fS[fAt + 1] == '*') {
        const std::size_t end = fS.find("*/", fAt + 2);
        if (end == std::string_view::npos) return false;
        fAt = end + 2;
      } else if (c == '"') {
        const std::size_t end = fS.find('"', fAt + 1);
        if (end == std::string_view::npos) return false;
        // Out is a view into the file's bytes and holds as long as they do. Backslashes have no
        // special meaning; the next quote ends the literal.
        Out = fS.substr(fAt + 1, end - fAt - 1);
        fAt = end + 1;
        return true;
      } else {
        ++fAt;
      }
    }
    return false;
  }
  // Bytes not yet scanned, quotes and commas included: an upper bound for the pixel characters
  // still to come.
  std::size_t Left() const { return fS.size() - fAt; }

 private:
  std::string_view fS;
  std::size_t fAt = 0;
};

// The words are views into s and share its lifetime. A run of blanks counts as one separator, and
// a blank text gives an empty list.
std::vector<std::string_view> Words(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

// The whole word must be a number in range: "12x", an empty word and an overflowing value fail. A
// minus sign passes, so callers check the sign themselves.
bool ParseInt(std::string_view s, std::int64_t& v) {
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

/// One colour of the table: opaque RGB, or clear.
struct TEntry {
  std::uint8_t R = 0, G = 0, B = 0;
  bool Clear = false;
};

enum class TColourParse { Ok, Unknown, Unsupported };

// Case and blanks in Value do not matter. E is written only when the result is Ok.
TColourParse ParseColour(std::string_view Value, TEntry& E) {
  const std::string v = Lower(Value);
  if (v == "none") {
    E.Clear = true;
    return TColourParse::Ok;
  }
  if (!v.empty() && v[0] == '#') {
    const std::size_t digits = v.size() - 1;
    // One to four digits a channel leave 3, 6, 9 or 12 digits in all.
    if (digits == 0 || digits % 3 != 0 || digits > 12) return TColourParse::Unknown;
    const std::size_t d = digits / 3;
    // The largest value of d hex digits: 15 for one digit, 65535 for four.
    const std::uint64_t max = (std::uint64_t(1) << (4 * d)) - 1;
    std::uint8_t out[3];
    for (std::size_t c = 0; c < 3; ++c) {
      std::uint64_t x = 0;
      const char* p = v.data() + 1 + c * d;
      const auto r = std::from_chars(p, p + d, x, 16);
      // The pointer test refuses a channel that starts well but ends in something else, as "1g"
      // does in "#1g2345".
      if (r.ec != std::errc() || r.ptr != p + d) return TColourParse::Unknown;
      // Adding half of max rounds to nearest: the single digit 8 gives (8 * 255 + 7) / 15 = 136,
      // the digits 800 give (2048 * 255 + 2047) / 4095 = 128.
      out[c] = std::uint8_t((x * 255 + max / 2) / max);
    }
    E.R = out[0];
    E.G = out[1];
    E.B = out[2];
    return TColourParse::Ok;
  }
  if (!v.empty() && v[0] == '%') return TColourParse::Unsupported;
  for (const char* grey : {"gray", "grey"}) {
    std::int64_t n = -1;
    // Only a whole number from 0 to 100 behind the word counts: "grey50" reads level 50, while
    // plain "gray" and "gray101" go on to the name table.
    if (v.size() > 4 && v.compare(0, 4, grey) == 0 && ParseInt(std::string_view(v).substr(4), n) && n >= 0 &&
        n <= 100) {
      E.R = E.G = E.B = kGreyLevels[n];
      return TColourParse::Ok;
    }
  }
  const std::string name = v == "grey" ? "gray" : v;
  const auto* end = std::end(kNames);
  const auto* it = std::lower_bound(std::begin(kNames), end, name,
                                    [](const TNamedColour& a, const std::string& b) { return a.Name < b; });
  // lower_bound gives the first name not below the wanted one, which may be a different name or
  // the end.
  if (it == end || name != it->Name) return TColourParse::Unknown;
  E.R = std::uint8_t(it->RGB >> 16);
  E.G = std::uint8_t(it->RGB >> 8);
  E.B = std::uint8_t(it->RGB);
  return TColourParse::Ok;
}

bool IsKey(std::string_view w) { return w == "c" || w == "m" || w == "g" || w == "g4" || w == "s"; }

/// The colour of one table line behind its pixel key.
TIXDecodeEnd ParseEntry(std::string_view Rest, TEntry& E, std::string& Why) {
  const std::vector<std::string_view> w = Words(Rest);
  if (w.empty()) {
    Why = "a colour entry without a colour";
    return TIXDecodeEnd::Damaged;
  }
  // The value of each key runs to the next key: names may hold blanks.
  std::array<std::string, 4> values;  // c, g, g4, m
  bool any = false;
  // "c light blue m white" fills slot 0 with "light blue" and slot 3 with "white".
  for (std::size_t i = 0; i < w.size();) {
    if (!IsKey(w[i])) {
      Why = "a colour entry without a key: \"" + std::string(Rest) + "\"";
      return TIXDecodeEnd::Damaged;
    }
    const std::string_view key = w[i++];
    std::string value;
    while (i < w.size() && !IsKey(w[i])) {
      if (!value.empty()) value += ' ';
      value += w[i++];
    }
    if (value.empty()) {
      Why = "a colour entry whose key has no value: \"" + std::string(Rest) + "\"";
      return TIXDecodeEnd::Damaged;
    }
    const int slot = key == "c" ? 0 : key == "g" ? 1 : key == "g4" ? 2 : key == "m" ? 3 : -1;
    // The first value of a repeated key stands. The key "s" has slot -1, so its name is read past
    // and dropped.
    if (slot >= 0 && values[std::size_t(slot)].empty()) {
      values[std::size_t(slot)] = value;
      any = true;
    }
  }
  if (!any) {
    Why = "a colour given only by a symbolic name";
    return TIXDecodeEnd::Unsupported;
  }
  // The slots lie in order of preference and the first filled one decides: when its value cannot
  // be read, the later ones are not tried.
  for (const std::string& v : values) {
    if (v.empty()) continue;
    switch (ParseColour(v, E)) {
      case TColourParse::Ok:
        return TIXDecodeEnd::Done;
      case TColourParse::Unsupported:
        Why = "a colour given as HSV: " + v;
        return TIXDecodeEnd::Unsupported;
      case TColourParse::Unknown:
        Why = "a colour name it does not know: " + v;
        return TIXDecodeEnd::Unsupported;
    }
  }
  return TIXDecodeEnd::Unsupported;
}

/// Pixel keys to table indices: a direct table for one or two characters, a
/// hash for longer keys.
class TKeys {
 public:
  explicit TKeys(int Cpp) : fCpp(Cpp) {
    // 256 or 65536 slots, holding -1 where no colour has the key.
    if (Cpp <= 2) fDirect.assign(std::size_t(1) << (8 * Cpp), -1);
  }
  // Key must be exactly fCpp characters long. The hash keeps views, so the text they point into
  // must outlive this object. A repeated key takes the later index.
  void Add(std::string_view Key, std::int32_t Index) {
    if (fCpp <= 2) fDirect[Code(Key)] = Index;
    else fHash[Key] = Index;
  }
  std::int32_t Find(std::string_view Key) const {
    if (fCpp <= 2) return fDirect[Code(Key)];
    const auto it = fHash.find(Key);
    return it == fHash.end() ? -1 : it->second;
  }

 private:
  std::size_t Code(std::string_view k) const {
    // The unsigned casts keep characters above 127 from giving a negative index. The shift binds
    // before the or: "ab" gives 0x61 << 8 | 0x62 = 24930.
    return fCpp == 1 ? std::uint8_t(k[0]) : std::size_t(std::uint8_t(k[0])) << 8 | std::uint8_t(k[1]);
  }
  int fCpp;
  std::vector<std::int32_t> fDirect;
  std::unordered_map<std::string_view, std::int32_t> fHash;
};

// Every failure of IXXPMDecode leaves through here, so rows already written and an alpha channel
// already made are dropped with the bitmap.
TIXDecodeEnd Fail(TIXBitmap& B, std::string& Why, TIXDecodeEnd End, std::string Text) {
  B.FreeImage(true);
  Why = std::move(Text);
  return End;
}

}  // namespace

bool IXXPMProbe(std::string_view Data) {
  std::size_t i = 0;
  const auto blanks = [&] {
    while (i < Data.size() && (Data[i] == ' ' || Data[i] == '\t' || Data[i] == '\r' || Data[i] == '\n')) ++i;
  };
  const auto word = [&](std::string_view w) {
    blanks();
    if (Data.substr(i, w.size()) != w) return false;
    i += w.size();
    return true;
  };
  return word("/*") && word("XPM") && word("*/");
}

TIXDecodeEnd IXXPMDecode(std::string_view Data, TIXBitmap& Bitmap, std::string& Why) {
  using E = TIXDecodeEnd;
  Why.clear();
  Bitmap.FreeImage(true);
  if (!IXXPMProbe(Data)) {
    if (Data.substr(0, 6) == "! XPM2") return Fail(Bitmap, Why, E::Unsupported, "an XPM 2 pixmap");
    return Fail(Bitmap, Why, E::NotOfFormat, IXNotFormat("XPM"));
  }
  TLiterals text(Data);
  std::string_view line;
  if (!text.Next(line)) return Fail(Bitmap, Why, E::Damaged, IXCutShortIn("header"));
  const std::vector<std::string_view> values = Words(line);
  std::int64_t w = 0, h = 0, colours = 0, cpp = 0;
  // More than four values are allowed; the extra ones, such as a hotspot, are not read.
  if (values.size() < 4 || !ParseInt(values[0], w) || !ParseInt(values[1], h) || !ParseInt(values[2], colours) ||
      !ParseInt(values[3], cpp))
    return Fail(Bitmap, Why, E::Damaged, "a header that is not width, height, colours and characters per pixel");
  // Checked before the key table is built, because its size is a shift by 8 * cpp.
  if (cpp < 1 || cpp > kMaxCharsPerPixel)
    return Fail(Bitmap, Why, E::Unsupported, std::to_string(cpp) + " characters per pixel");
  if (colours < 1 || w < 1 || h < 1) return Fail(Bitmap, Why, E::Damaged, "a header with an empty size or no colours");
  // The table grows with the entries the text holds, not with the count it claims.
  const int keyLength = int(cpp);
  TKeys keys(keyLength);
  std::vector<TEntry> table;
  for (std::int64_t i = 0; i < colours; ++i) {
    if (!text.Next(line)) return Fail(Bitmap, Why, E::Damaged, IXCutShortIn("colour table"));
    if (std::int64_t(line.size()) < cpp)
      return Fail(Bitmap, Why, E::Damaged, "a colour entry shorter than its pixel key");
    std::string why;
    // Each turn adds exactly one entry, so the index handed to the keys is the entry's place in
    // the table.
    table.emplace_back();
    const E end = ParseEntry(line.substr(std::size_t(cpp)), table.back(), why);
    if (end != E::Done) return Fail(Bitmap, Why, end, why);
    keys.Add(line.substr(0, std::size_t(cpp)), std::int32_t(i));
  }
  // Every pixel takes cpp characters of the text that is left.
  if (!IXWithinPixelBudget(w, h)) return Fail(Bitmap, Why, E::Damaged, IXTooLarge(w, h));
  // Dividing the text, not multiplying the pixels by cpp, keeps the test from overflowing. 100 x
  // 100 pixels of 2 characters need at least 20000 bytes left.
  if (w * h > std::int64_t(text.Left()) / cpp) return Fail(Bitmap, Why, E::Damaged, IXCutShortIn("pixel data"));

  if (!Bitmap.Allocate(int(w), int(h), ix24RGB)) return Fail(Bitmap, Why, E::Damaged, IXTooLarge(w, h));
  // Made at the first clear pixel. A new alpha channel is filled with 255, so only the clear
  // pixels have to be written into it.
  TIXBitmap* alpha = nullptr;
  const std::size_t rowChars = std::size_t(w * cpp);
  for (int y = 0; y < int(h); ++y) {
    if (!text.Next(line)) return Fail(Bitmap, Why, E::Damaged, IXCutShortIn("pixel data"));
    // A longer row passes and its surplus is not read; a shorter one could not supply a full key
    // for each pixel.
    if (line.size() < rowChars) return Fail(Bitmap, Why, E::Damaged, "a pixel row shorter than the width");
    std::uint8_t* dst = Bitmap.GetScanLine(y);
    for (int x = 0; x < int(w); ++x) {
      const std::int32_t i = keys.Find(line.substr(std::size_t(x) * keyLength, std::size_t(keyLength)));
      if (i < 0) return Fail(Bitmap, Why, E::Damaged, "a pixel of a colour the table does not hold");
      const TEntry& e = table[std::size_t(i)];
      // Rows hold blue, green, red.
      dst[3 * x] = e.B;
      dst[3 * x + 1] = e.G;
      dst[3 * x + 2] = e.R;
      if (e.Clear) {
        if (!alpha) alpha = Bitmap.AlphaChannel();
        alpha->GetScanLine(y)[x] = 0;
      }
    }
  }
  if (alpha) alpha->SyncFull();
  return E::Done;
}
