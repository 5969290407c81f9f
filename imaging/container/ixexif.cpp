/*
 * Recognises EXIF and TIFF headers, converts dates between EXIF text and day counts, and parses
 * numbers for metadata readers. Date text is cut at fixed columns, range-checked and turned into a
 * day count by DaysFromCivil; the way back goes through IXDecodeDateTime and CivilFromDays. Both
 * directions count from 1970 and shift by DateDelta, so they must change together. Bad text is
 * reported by a return value, whereas a stream exception passes on to the caller.
 */
#include "imaging/container/ixexif.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/container/ixdefs.h"

bool IXIsEXIFHeader(const void* Buffer, std::int32_t Length) {
  static const char id[5] = {'E', 'x', 'i', 'f', 0};
  return Buffer != nullptr && Length >= 5 && std::memcmp(Buffer, id, 5) == 0;
}

namespace {

/// The first c at or after From and before End, or End.
const std::uint8_t* NextByte(const std::uint8_t* From, const std::uint8_t* End, std::uint8_t c) {
  if (From >= End) return End;
  const void* f = std::memchr(From, c, std::size_t(End - From));
  return f ? static_cast<const std::uint8_t*>(f) : End;
}

/// Whether the 8 bytes at p open a TIFF (or ORF, RW2) header whose first
/// directory lies before Size.
bool IsTIFFHeaderAt(const std::uint8_t* p, std::int64_t Size) {
  const bool le = p[0] == 'I' && p[1] == 'I';
  const bool be = p[0] == 'M' && p[1] == 'M';
  if (!le && !be) return false;
  // The version and the directory offset are read in the byte order the first two letters
  // announce: 49 49 2A 00 08 00 00 00 gives version 42 and offset 8.
  const std::uint32_t ver = le ? (p[2] | (p[3] << 8)) : ((p[2] << 8) | p[3]);
  const std::uint32_t ifd = le ? (std::uint32_t(p[4]) | (std::uint32_t(p[5]) << 8) | (std::uint32_t(p[6]) << 16) |
                                  (std::uint32_t(p[7]) << 24))
                               : ((std::uint32_t(p[4]) << 24) | (std::uint32_t(p[5]) << 16) |
                                  (std::uint32_t(p[6]) << 8) | std::uint32_t(p[7]));
  return std::int64_t(ifd) < Size && (ver == 42 || ver == 0x4F52 || ver == 0x5352);
}

}  // namespace

std::int64_t IXFindTIFFHeader(TStream* Stream) {
  const std::int64_t start = Stream->Position();
  const std::int64_t size = Stream->Size();
  // Search at most the first 128 KB, and never allocate more than is left.
  const std::int64_t left = size > start ? size - start : 0;
  std::vector<std::uint8_t> buf(std::size_t(std::min<std::int64_t>(131072, left)));
  std::int64_t result = -1;
  try {
    const std::int32_t got = Stream->Read(buf.data(), std::int32_t(buf.size()));
    // Only an 'I' or an 'M' can start a header: the library's byte search finds
    // the next of each, so most files cost no step per byte.
    const std::uint8_t* const begin = buf.data();
    // Stops seven bytes early, so IsTIFFHeaderAt can read eight bytes at every candidate; with got
    // = 8 only offset 0 remains, and a shorter read leaves nothing to search.
    const std::uint8_t* const end = got >= 8 ? begin + got - 7 : begin;  // a header starts before end
    const std::uint8_t* nextI = NextByte(begin, end, 'I');
    const std::uint8_t* nextM = NextByte(begin, end, 'M');
    for (;;) {
      const std::uint8_t* p = std::min(nextI, nextM);
      if (p >= end) break;
      if (IsTIFFHeaderAt(p, size)) {
        result = p - begin;
        break;
      }
      // Only the cursor just tested moves on. The other still points at the next letter of its
      // kind, and taking the lower of the two keeps the candidates in stream order.
      if (p == nextI) nextI = NextByte(p + 1, end, 'I');
      else nextM = NextByte(p + 1, end, 'M');
    }
  } catch (...) {
    Stream->SetPosition(start);
    throw;
  }
  Stream->SetPosition(start);
  return result;
}

// ---- date and time ------------------------------------------------------------

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Counts years from March, so that a leap day falls at the end of a year: January and February
  // belong to the year before.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  // (153 * k + 2) / 5 is the number of days before month k counted from March: 0 for March, 31 for
  // April, 61 for May.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01 the era is 4 and doe is 135080, so 4 * 146097 + 135080 - 719468 = 0.
  return era * 146097 + std::int64_t(doe) - 719468;
}

void CivilFromDays(std::int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = unsigned(z - era * 146097);
  // Takes out the leap days counted so far before dividing by 365; without that the last days of a
  // 400-year era would land in a year too many.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = int(doy - (153 * mp + 2) / 5 + 1);
  m = int(mp < 10 ? mp + 3 : mp - 9);
  y = int(std::int64_t(yoe) + era * 400 + (m <= 2));
}

// 1899-12-30 is day 0 of TDateTime.
const std::int64_t DateDelta = DaysFromCivil(1899, 12, 30);

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

// A decimal integer with optional blanks around it and an optional sign.
bool ParseInt(const std::string& s, int& v) {
  std::size_t b = 0, e = s.size();
  while (b < e && s[b] == ' ') ++b;
  while (e > b && s[e - 1] == ' ') --e;
  if (b < e && s[b] == '+') ++b;
  if (b == e) return false;
  const auto r = std::from_chars(s.data() + b, s.data() + e, v);
  return r.ec == std::errc() && r.ptr == s.data() + e;
}

}  // namespace

bool IXTryEncodeDateTime(int Year, int Month, int Day, int Hour, int Minute, int Second, TDateTime& Value) {
  // Month is tested before DaysInMonth uses it as a table index.
  if (Year < 1 || Year > 9999 || Month < 1 || Month > 12 || Day < 1 || Day > DaysInMonth(Year, Month) ||
      Hour < 0 || Hour > 23 || Minute < 0 || Minute > 59 || Second < 0 || Second > 59)
    return false;
  const double date = double(DaysFromCivil(Year, unsigned(Month), unsigned(Day)) - DateDelta);
  const double time = (Hour * 3600.0 + Minute * 60.0 + Second) / 86400.0;
  // Before 1899-12-30 the time still adds to the magnitude: 06:00 on 1899-12-29 is -1.25, not
  // -0.75. IXDecodeDateTime relies on this when it takes the fraction without its sign.
  Value = date >= 0 ? date + time : date - time;
  return true;
}

void IXDecodeDateTime(TDateTime Value, int& Year, int& Month, int& Day, int& Hour, int& Minute, int& Second) {
  const double days = std::trunc(Value);
  // Milliseconds of the day, rounded, as date-time values are usually decoded.
  std::int64_t ms = IXRoundOr<std::int64_t>(std::fabs(Value - days) * 86400000.0, 0);
  std::int64_t d = IXTruncOr<std::int64_t>(days, 0);
  // Rounding can reach a whole day, which would decode as hour 24; the excess is carried into the
  // day.
  if (ms >= 86400000) {
    ms -= 86400000;
    d += Value >= 0 ? 1 : -1;
  }
  CivilFromDays(d + DateDelta, Year, Month, Day);
  const std::int64_t s = ms / 1000;
  Hour = int(s / 3600);
  Minute = int(s / 60 % 60);
  Second = int(s % 60);
}

TDateTime IXEXIFToDateTime(const std::string& Text) {
  // Positions count from 1, as in the format's columns. A text that ends too early yields an empty
  // part, which ParseInt refuses.
  auto part = [&](std::size_t pos1, std::size_t n, int& v) {
    return ParseInt(pos1 - 1 < Text.size() ? Text.substr(pos1 - 1, n) : std::string(), v);
  };
  int y, mo, d, h, mi, s;
  if (!part(1, 4, y) || !part(6, 2, mo) || !part(9, 2, d) || !part(12, 2, h) || !part(15, 2, mi) ||
      !part(18, 2, s))
    return 0;
  TDateTime v = 0;
  return IXTryEncodeDateTime(y, mo, d, h, mi, s, v) ? v : 0;
}

std::string IXDateTimeToEXIF(TDateTime Value) {
  if (Value == 0) return {};
  int y, mo, d, h, mi, s;
  IXDecodeDateTime(Value, y, mo, d, h, mi, s);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d:%02d:%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
  return buf;
}

// ---- numbers and texts --------------------------------------------------------

bool IXTextToFloat(const char* Text, long double& Value) {
  if (!Text) return false;
  const char* b = Text;
  const char* e = Text + std::strlen(Text);
  while (b < e && *b == ' ') ++b;
  while (e > b && e[-1] == ' ') --e;
  bool neg = false;
  if (b < e && (*b == '+' || *b == '-')) {
    neg = *b == '-';
    ++b;
  }
  if (b == e) return false;
  // Only digits, one point and an exponent: no "inf", "nan" or hexadecimal.
  for (const char* p = b; p < e; ++p)
    if (!((*p >= '0' && *p <= '9') || *p == '.' || *p == 'e' || *p == 'E' || *p == '+' || *p == '-'))
      return false;
  // One sign was taken above, so a second one, as in "--5", is refused here; from_chars would
  // accept the minus.
  if (*b == '+' || *b == '-') return false;
  long double v = 0;
  const auto r = std::from_chars(b, e, v, std::chars_format::general);
  if (r.ec != std::errc() || r.ptr != e) return false;
  Value = neg ? -v : v;
  return true;
}

long double IXStrToFloatDefA(const std::string& Text, long double Default) {
  long double v = 0;
  if (IXTextToFloat(Text.c_str(), v)) return v;
  std::string t = Text;
  // "1,5" fails the first attempt and succeeds as "1.5"; "1.234,5" becomes "1.234.5" and ends in
  // Default.
  const std::size_t comma = t.find(',');
  if (comma != std::string::npos) {
    t[comma] = '.';
  } else {
    const std::size_t point = t.find('.');
    if (point != std::string::npos) t[point] = ',';
  }
  return IXTextToFloat(t.c_str(), v) ? v : Default;
}

long double IXWideStrToFloatDef(const std::string& Text, long double Default) {
  return IXStrToFloatDefA(Text, Default);
}

std::size_t IXStrLen(const char* Text) { return Text ? std::strlen(Text) : 0; }

// Dest must have room for Source and its closing zero.
char* IXStrCopy(char* Dest, const char* Source) { return std::strcpy(Dest, Source); }

const char* IXStrScan(const char* Text, char Ch) {
  if (!Text) return nullptr;
  for (const char* p = Text;; ++p) {
    // The match is tested before the end, so searching for character 0 returns the terminator's
    // address.
    if (*p == Ch) return p;
    if (*p == 0) return nullptr;
  }
}
