// The parameter block's metadata groups: the EXIF setters that keep EXIF_Tags in
// step, the computed date and GPS values, the IPTC field operations and the
// EXIF thumbnail.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixexif.h"
#include "imaging/container/ixstreams.h"
#include "imaging/io/imageio.h"
#include "imaging/io/ioparams.h"
#include "imaging/processing/ixproc.h"
#include "imaging/processing/ixresample.h"

namespace {

// Leaves a tag already in its wanted state alone, so repeated writes through a setter neither
// duplicate a number nor disturb the order of the others.
void KeepTag(std::vector<std::int32_t>& Tags, std::int32_t Tag, bool Present) {
  const auto it = std::find(Tags.begin(), Tags.end(), Tag);
  if (Present && it == Tags.end()) Tags.push_back(Tag);
  if (!Present && it != Tags.end()) Tags.erase(it);
}

// A real that is not a number counts as absent.
bool HoldsValue(double Value, double Absent) { return !std::isnan(Value) && Value != Absent; }
// Integer fields compare exactly with their absent value; the setter macro converts that value to
// the field's type, which selects between the two overloads.
bool HoldsValue(std::int32_t Value, std::int32_t Absent) { return Value != Absent; }

// Only an exact match with Negative flips the sign. 33 degrees, 30 minutes and 36 seconds give 33
// + 0.5 + 0.01 = 33.51, or -33.51 when Ref is "S" and Negative is "S".
double Degrees(double D, double M, double S, const std::string& Ref, const char* Negative) {
  const double v = D + M / 60 + S / 3600;
  return Ref == Negative ? -v : v;
}

// The inverse of Degrees: the sign moves into the reference letter and the three parts stay
// non-negative. -33.51 with "N" and "S" gives "S", 33, then 0.51 * 60 = 30.6, so 30 minutes and
// 0.6 * 60 = 36 seconds. Zero takes the positive letter.
void SplitDegrees(double Value, const char* Positive, const char* Negative, std::string& Ref, double& D, double& M,
                  double& S) {
  Ref = Value >= 0 ? Positive : Negative;
  const double a = std::fabs(Value);
  D = std::trunc(a);
  const double m = (a - D) * 60;
  M = std::trunc(m);
  S = (m - M) * 60;
}

std::string DegreesText(std::string Ref, double D, double M, double S) {
  // Trimmed twice, because blanks may stand before a closing zero character as well as after it.
  Ref = IXTrimA(Ref);
  if (!Ref.empty() && Ref.back() == '\0') Ref.pop_back();
  Ref = IXTrimA(Ref);
  // Zero degrees alone does not mean a missing position: with a reference letter, a point on the
  // equator or the prime meridian still gets its text.
  if (D == 0 && Ref.empty()) return {};
  // Some positions carry the seconds as a fraction of the minutes: 30.6 minutes with 0 seconds
  // becomes 36 seconds here, and the minutes are cut to 30 when printed.
  if (S == 0) S = (M - std::trunc(M)) * 60;
  char sec[64];
  std::snprintf(sec, sizeof sec, "%.2f", S);
  std::string s = sec;
  // Drops needless decimals: "36.00" becomes "36" and "29.60" becomes "29.6". The test for a point
  // keeps the zeros of a whole number from being stripped.
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  // The two escaped bytes are the degree sign in UTF-8, so the result is UTF-8 text such as 33°
  // 30' 36" S.
  return std::to_string(IXTruncOr<std::int64_t>(D, 0)) + "\xC2\xB0 " + std::to_string(IXTruncOr<std::int64_t>(M, 0)) +
         "' " + s + "\" " + IXUpperCaseA(Ref);
}

// Trailing zero characters go, carriage returns become blanks.
std::string CleanIPTCText(std::string Text) {
  while (!Text.empty() && Text.back() == '\0') Text.pop_back();
  std::replace(Text.begin(), Text.end(), '\r', ' ');
  return Text;
}

// Within record 2 this dataset may occur many times, one keyword per item, so the single-string
// read and write treat it as a list.
constexpr std::int32_t IPTCKeywords = 25;

}  // namespace

// ---- EXIF fields that keep EXIF_Tags ---------------------------------------------

#define TV_IOPARAM_NONE(type, name, def)
// Stores the value, then lists or unlists its tag number: setting EXIF_FNumber to 2.8 adds 33437,
// setting it back to -1 removes it. The conversion type(absent) is needed to pick the right
// HoldsValue.
#define TV_IOPARAM_TAGGED_SETTER(type, name, absent, tag)   \
  void TIOParamBlock::Set##name(const type& Value) {          \
    fE.name = Value;                                          \
    KeepTag(fEXIF_Tags, tag, HoldsValue(Value, type(absent))); \
  }
// Only the T rows produce code here. The F setters are inline in the class and the L setters are
// written by hand, so a new T row gets its setter from this line alone.
TV_IOPARAMS_EXIF_FIELDS(TV_IOPARAM_NONE, TV_IOPARAM_NONE, TV_IOPARAM_TAGGED_SETTER)
#undef TV_IOPARAM_NONE
#undef TV_IOPARAM_TAGGED_SETTER

// ---- computed values ---------------------------------------------------------------

double TIOParamBlock::EXIF_DateTime2() const { return IXEXIFToDateTime(fE.EXIF_DateTime); }
// Only the text is stored; the getter parses it again on each call.
void TIOParamBlock::SetEXIF_DateTime2(double Value) { fE.EXIF_DateTime = IXDateTimeToEXIF(Value); }
double TIOParamBlock::EXIF_DateTimeOriginal2() const { return IXEXIFToDateTime(fE.EXIF_DateTimeOriginal); }
void TIOParamBlock::SetEXIF_DateTimeOriginal2(double Value) { fE.EXIF_DateTimeOriginal = IXDateTimeToEXIF(Value); }
double TIOParamBlock::EXIF_DateTimeDigitized2() const { return IXEXIFToDateTime(fE.EXIF_DateTimeDigitized); }
void TIOParamBlock::SetEXIF_DateTimeDigitized2(double Value) {
  fE.EXIF_DateTimeDigitized = IXDateTimeToEXIF(Value);
}

double TIOParamBlock::EXIF_GPSLatitude() const {
  return Degrees(fE.EXIF_GPSLatitudeDegrees, fE.EXIF_GPSLatitudeMinutes, fE.EXIF_GPSLatitudeSeconds,
                 fE.EXIF_GPSLatitudeRef, "S");
}
void TIOParamBlock::SetEXIF_GPSLatitude(double Value) {
  // The four fields are passed by reference and replaced together, so no old minutes or reference
  // letter can remain beside new degrees.
  SplitDegrees(Value, "N", "S", fE.EXIF_GPSLatitudeRef, fE.EXIF_GPSLatitudeDegrees, fE.EXIF_GPSLatitudeMinutes,
               fE.EXIF_GPSLatitudeSeconds);
}
double TIOParamBlock::EXIF_GPSLongitude() const {
  return Degrees(fE.EXIF_GPSLongitudeDegrees, fE.EXIF_GPSLongitudeMinutes, fE.EXIF_GPSLongitudeSeconds,
                 fE.EXIF_GPSLongitudeRef, "W");
}
void TIOParamBlock::SetEXIF_GPSLongitude(double Value) {
  SplitDegrees(Value, "E", "W", fE.EXIF_GPSLongitudeRef, fE.EXIF_GPSLongitudeDegrees, fE.EXIF_GPSLongitudeMinutes,
               fE.EXIF_GPSLongitudeSeconds);
}
std::string TIOParamBlock::EXIF_GPSLatitude_Str() const {
  return DegreesText(fE.EXIF_GPSLatitudeRef, fE.EXIF_GPSLatitudeDegrees, fE.EXIF_GPSLatitudeMinutes,
                     fE.EXIF_GPSLatitudeSeconds);
}
std::string TIOParamBlock::EXIF_GPSLongitude_Str() const {
  return DegreesText(fE.EXIF_GPSLongitudeRef, fE.EXIF_GPSLongitudeDegrees, fE.EXIF_GPSLongitudeMinutes,
                     fE.EXIF_GPSLongitudeSeconds);
}

// ---- IPTC fields ---------------------------------------------------------------------

std::string TIOParamBlock::ReadIPTCField(std::int32_t RecordNumber, std::int32_t DataSet) {
  const int first = fIPTC_Info.IndexOf(RecordNumber, DataSet);
  if (first < 0) return {};
  // Every field but the keywords yields its first item only; the overload with Dest returns all
  // items of any field.
  if (RecordNumber != 2 || DataSet != IPTCKeywords) return CleanIPTCText(fIPTC_Info.GetStrings(first));
  std::string r;
  // Starting at the first match is enough, and it lets the separator test compare with that index:
  // items "cat" and "dog" give "cat, dog".
  for (int i = first; i < fIPTC_Info.Count(); ++i) {
    if (fIPTC_Info.GetRecordNumber(i) != RecordNumber || fIPTC_Info.GetDataSet(i) != DataSet) continue;
    if (i != first) r += ", ";
    r += CleanIPTCText(fIPTC_Info.GetStrings(i));
  }
  return r;
}

// Dest loses its earlier contents even when nothing matches.
void TIOParamBlock::ReadIPTCField(std::int32_t RecordNumber, std::int32_t DataSet, std::vector<std::string>& Dest) {
  Dest.clear();
  for (int i = 0; i < fIPTC_Info.Count(); ++i)
    if (fIPTC_Info.GetRecordNumber(i) == RecordNumber && fIPTC_Info.GetDataSet(i) == DataSet)
      Dest.push_back(CleanIPTCText(fIPTC_Info.GetStrings(i)));
}

void TIOParamBlock::WriteIPTCField(std::int32_t RecordNumber, std::int32_t DataSet, const std::string& Value) {
  // Keywords given as one text are split at commas, so a keyword that contains a comma has to go
  // through the overload taking a vector.
  if (RecordNumber == 2 && DataSet == IPTCKeywords) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // "a, b,,c" gives "a", "b", "" and "c"; the vector overload skips the empty part. An empty
    // Value gives a single empty part, which clears all keywords.
    for (;;) {
      const std::size_t comma = Value.find(',', start);
      parts.push_back(IXTrimA(Value.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    WriteIPTCField(RecordNumber, DataSet, parts);
    return;
  }
  // Other fields are edited in place at their first item; an empty Value deletes that item, and
  // further items with the same numbers stay.
  const int idx = fIPTC_Info.IndexOf(RecordNumber, DataSet);
  if (idx >= 0) {
    if (Value.empty()) fIPTC_Info.DeleteItem(idx);
    else if (fIPTC_Info.GetStrings(idx) != Value) fIPTC_Info.SetStrings(idx, Value);
  } else if (!Value.empty()) {
    fIPTC_Info.AddStringItem(RecordNumber, DataSet, Value);
  }
}

void TIOParamBlock::WriteIPTCField(std::int32_t RecordNumber, std::int32_t DataSet,
                                   const std::vector<std::string>& Values) {
  // Clearing first makes this a replacement of the whole field, so an empty vector, or one of
  // empty strings, simply removes it.
  ClearIPTCField(RecordNumber, DataSet);
  for (const std::string& v : Values)
    if (!v.empty()) fIPTC_Info.AddStringItem(RecordNumber, DataSet, v);
}

void TIOParamBlock::ClearIPTCField(std::int32_t RecordNumber, std::int32_t DataSet) {
  // Runs backwards so that a deletion does not shift the items still to be visited.
  for (int i = fIPTC_Info.Count() - 1; i >= 0; --i)
    if (fIPTC_Info.GetRecordNumber(i) == RecordNumber && fIPTC_Info.GetDataSet(i) == DataSet) fIPTC_Info.DeleteItem(i);
}

// ---- EXIF thumbnail ------------------------------------------------------------------

void TIOParamBlock::UpdateEXIFThumbnail(std::int32_t Width, std::int32_t Height, TResampleFilter Filter) {
  TIXBitmap* src = fImageIO ? fImageIO->IXBitmap() : nullptr;
  // Without a source image the existing thumbnail is left as it is.
  if (!src || src->IsEmpty()) return;
  if (!fEXIF_Bitmap) fEXIF_Bitmap = std::make_unique<TIXBitmap>();
  int w = Width, h = Height;
  // Settles the final size in w and h before allocation, since either may come in as -1.
  IXCalcResampleSize(w, h, src->Width(), src->Height(), false);
  // 8-bit and 16-bit gray images keep their format; every other source format becomes a 24-bit RGB
  // thumbnail.
  const TIXPixelFormat pf = src->PixelFormat() == ix8g || src->PixelFormat() == ix16g ? src->PixelFormat() : ix24RGB;
  if (!fEXIF_Bitmap->Allocate(w, h, pf)) return;
  ResampleBitmap(src, fEXIF_Bitmap.get(), nullptr, Filter, nullptr, nullptr);
}
