// The EXIF and GPS groups of a TIFF page: read into the parameter block, and
// written as the main-directory tags plus the EXIF and GPS directories.
#include <cstring>
#include <string>
#include <vector>

#include "imaging/codecs/tiff/tiffinternal.h"
#include "imaging/container/ixstreams.h"
#include "imaging/io/iometa.h"
#include "imaging/io/ioparams.h"
#include "platform/text.h"

namespace tiffint {

namespace {

// The block's numeric fields are 32-bit, so the tag's 64-bit value is narrowed here. Callers pick
// the default that marks an absent tag: usually -1, because 0 is a real value for many Exif tags,
// and 0 where a zero can't be meant, as for the image width.
std::int32_t Int(const TTIFFIFD& D, int Tag, std::int64_t Default) {
  return std::int32_t(IXTIFFTagInteger(D, Tag, Default));
}

// The string starts out empty, so a tag that yields nothing comes back as empty text, which the
// writing side leaves out.
std::string Text(const TTIFFIFD& D, int Tag) {
  std::string s;
  IXTIFFTagString(D, Tag, true, s);
  return s;
}

// Used for short values such as the reference letters and version bytes. TIFF keeps a value of up
// to four bytes in the directory entry itself instead of at an offset.
std::string Inline(const TTIFFIFD& D, int Tag) {
  std::string s;
  IXTIFFTagInlineString(D, Tag, true, s);
  return s;
}

// Reads the XP tags 40091 to 40095, the ones that IXTIFFAddWideString writes as two-byte
// characters.
std::string Wide(const TTIFFIFD& D, int Tag) {
  std::string s;
  IXTIFFTagWideString(D, Tag, s);
  return s;
}

/// The user comment: an 8-byte character code, then the text. A Unicode text is
/// in the block's byte order (that is how cameras and editors store it).
void ReadUserComment(const TTIFFIFD& D, TIOParamBlock& P) {
  // The code contains a NUL as its eighth byte, so it is compared with memcmp and copied with an
  // explicit length. A plain C string would stop after seven characters.
  static const char kUnicode[8] = {'U', 'N', 'I', 'C', 'O', 'D', 'E', 0};
  // Both fields are reset before the tag is looked up, so a parameter block that is used again
  // doesn't keep the comment of an earlier image.
  P.SetEXIF_UserCommentCode("");
  P.SetEXIF_UserComment("");
  if (IXTIFFTagIndex(37510, D) < 0) return;
  std::vector<std::uint8_t> raw = IXTIFFTagRawData(D, 37510);
  // Eight code bytes and at least one byte of text are needed. Anything shorter counts as an empty
  // Unicode comment, and the check also keeps the fixed eight-byte reads below inside the buffer.
  if (raw.size() < 9) {
    P.SetEXIF_UserCommentCode(std::string(kUnicode, 8));
    return;
  }
  const std::string code(reinterpret_cast<const char*>(raw.data()), 8);
  P.SetEXIF_UserCommentCode(code);
  if (std::memcmp(raw.data(), kUnicode, 8) == 0) {
    std::u16string w;
    // Joins the bytes in pairs after the code. The bytes 41 00 in a little-endian file and 00 41
    // in a big-endian one both give U+0041. The test on i + 1 drops an odd last byte instead of
    // reading past the end.
    for (std::size_t i = 8; i + 1 < raw.size(); i += 2)
      w.push_back(D.LittleEndian ? char16_t(raw[i] | raw[i + 1] << 8) : char16_t(raw[i] << 8 | raw[i + 1]));
    // The text ends at its first NUL. This removes the terminator that IXTIFFAddUserComment
    // appends, along with any padding behind it.
    if (const std::size_t z = w.find(u'\0'); z != std::u16string::npos) w.resize(z);
    P.SetEXIF_UserComment(plat::to_utf8(w));
  } else {
    // With any other code the bytes are taken over as they stand, without conversion. The size
    // check above guarantees at least one byte here.
    std::string s(reinterpret_cast<const char*>(raw.data()) + 8, raw.size() - 8);
    if (const std::size_t z = s.find('\0'); z != std::string::npos) s.resize(z);
    P.SetEXIF_UserComment(s);
  }
}

// Fills the main-directory fields from two sources: values already gathered in V are copied, the
// others are looked up in D. The defaults given here matter to IXTIFFWriteEXIFTags, which tests
// for them to decide whether a tag is written.
void ReadMainGroup(const TTIFFIFD& D, const TTIFFVars& V, TIOParamBlock& P) {
  P.SetEXIF_ImageDescription(V.ImageDescription);
  P.SetEXIF_Make(Text(D, 271));
  P.SetEXIF_Model(Text(D, 272));
  P.SetEXIF_DateTime(Text(D, 306));
  P.SetEXIF_Orientation(V.Orientation);
  P.SetEXIF_ResolutionUnit(V.ResolutionUnit);
  P.SetEXIF_Software(V.Software);
  // Absent is -1 and not 0, since the writer outputs a rating of 0 as a real value.
  P.SetEXIF_XPRating(Int(D, 18246, -1));
  P.SetEXIF_XPTitle(Wide(D, 40091));
  P.SetEXIF_XPComment(Wide(D, 40092));
  P.SetEXIF_XPAuthor(Wide(D, 40093));
  P.SetEXIF_XPKeywords(Wide(D, 40094));
  P.SetEXIF_XPSubject(Wide(D, 40095));
  P.SetEXIF_Artist(V.Artist);
  // Each missing component becomes -1. If both are missing, AnySet finds nothing to write and the
  // tag stays out of a saved file; the three arrays below follow the same rule.
  for (int i = 0; i < 2; ++i) P.SetEXIF_WhitePoint(i, IXTIFFTagRationalAt(D, 318, i, -1));
  P.SetEXIF_YCbCrPositioning(Int(D, 531, -1));
  for (int i = 0; i < 6; ++i) P.SetEXIF_PrimaryChromaticities(i, IXTIFFTagRationalAt(D, 319, i, -1));
  for (int i = 0; i < 3; ++i) P.SetEXIF_YCbCrCoefficients(i, IXTIFFTagRationalAt(D, 529, i, -1));
  for (int i = 0; i < 6; ++i) P.SetEXIF_ReferenceBlackWhite(i, IXTIFFTagRationalAt(D, 532, i, -1));
  P.SetEXIF_Copyright(Text(D, 33432));
}

// D must be the EXIF directory, or an empty one, in which case the fields receive their absent
// values. Those differ by field, so a changed default has to be checked against the tests in
// IXTIFFWriteEXIFTags.
void ReadExifGroup(const TTIFFIFD& D, TIOParamBlock& P) {
  P.SetEXIF_ExposureTime(IXTIFFTagRational(D, 33434, -1));
  P.SetEXIF_FNumber(IXTIFFTagRational(D, 33437, -1));
  P.SetEXIF_CompressedBitsPerPixel(IXTIFFTagRational(D, 37122, 0));
  P.SetEXIF_ShutterSpeedValue(IXTIFFTagRational(D, 37377, -1));
  P.SetEXIF_ApertureValue(IXTIFFTagRational(D, 37378, -1));
  // Brightness and exposure bias can be negative, and -1 is an ordinary value for them, so -1000
  // marks the absent tag.
  P.SetEXIF_BrightnessValue(IXTIFFTagRational(D, 37379, -1000));
  P.SetEXIF_ExposureBiasValue(IXTIFFTagRational(D, 37380, -1000));
  P.SetEXIF_MaxApertureValue(IXTIFFTagRational(D, 37381, -1000));
  P.SetEXIF_SubjectDistance(IXTIFFTagRational(D, 37382, -1));
  P.SetEXIF_FocalLength(IXTIFFTagRational(D, 37386, -1));
  P.SetEXIF_FocalPlaneXResolution(IXTIFFTagRational(D, 41486, -1));
  P.SetEXIF_FocalPlaneYResolution(IXTIFFTagRational(D, 41487, -1));
  P.SetEXIF_ExposureIndex(IXTIFFTagRational(D, 41493, -1));
  P.SetEXIF_DigitalZoomRatio(IXTIFFTagRational(D, 41988, -1));

  P.SetEXIF_ExposureProgram(Int(D, 34850, -1));
  // The tag may hold one or two speeds. A missing one reads as 0, and the writer uses that zero to
  // choose between one value, two values and no tag.
  for (int i = 0; i < 2; ++i) P.SetEXIF_ISOSpeedRatings(i, std::int32_t(IXTIFFTagIntegerAt(D, 34855, i, 0)));
  P.SetEXIF_MeteringMode(Int(D, 37383, -1));
  P.SetEXIF_LightSource(Int(D, 37384, -1));
  P.SetEXIF_Flash(Int(D, 37385, -1));
  P.SetEXIF_ColorSpace(Int(D, 40961, -1));
  P.SetEXIF_ExifImageWidth(Int(D, 40962, 0));
  P.SetEXIF_ExifImageHeight(Int(D, 40963, 0));
  P.SetEXIF_FocalPlaneResolutionUnit(Int(D, 41488, -1));
  P.SetEXIF_SensingMethod(Int(D, 41495, -1));
  P.SetEXIF_FileSource(Int(D, 41728, -1));
  P.SetEXIF_SceneType(Int(D, 41729, -1));
  P.SetEXIF_ExposureMode(Int(D, 41986, -1));
  P.SetEXIF_WhiteBalance(Int(D, 41987, -1));
  P.SetEXIF_FocalLengthIn35mmFilm(Int(D, 41989, -1));
  P.SetEXIF_SceneCaptureType(Int(D, 41990, -1));
  P.SetEXIF_GainControl(Int(D, 41991, -1));
  P.SetEXIF_Contrast(Int(D, 41992, -1));
  P.SetEXIF_Saturation(Int(D, 41993, -1));
  P.SetEXIF_Sharpness(Int(D, 41994, -1));
  P.SetEXIF_SubjectDistanceRange(Int(D, 41996, -1));

  // Exif stores its versions as four characters without a NUL, for instance 0230, which exactly
  // fill the entry's value field. That is why they are read with Inline and not Text.
  P.SetEXIF_ExifVersion(Inline(D, 36864));
  P.SetEXIF_FlashPixVersion(Inline(D, 40960));
  P.SetEXIF_DateTimeOriginal(Text(D, 36867));
  P.SetEXIF_DateTimeDigitized(Text(D, 36868));
  P.SetEXIF_SubsecTime(Text(D, 37520));
  P.SetEXIF_SubsecTimeOriginal(Text(D, 37521));
  P.SetEXIF_SubsecTimeDigitized(Text(D, 37522));
  P.SetEXIF_RelatedSoundFile(Text(D, 40964));
  P.SetEXIF_ImageUniqueID(Text(D, 42016));
  ReadUserComment(D, P);

  // The maker note stays a raw block; only one that lies inside the stream.
  P.EXIF_MakerNote()->Clear();
  // The entry's value is taken as an offset from Base and its count as a length in bytes. The
  // casts make the sum 64-bit, so a huge offset and count can't wrap around and pass the test.
  // With Base 0, offset 1000 and count 500, the stream must have at least 1500 bytes. A note that
  // fails leaves the block cleared.
  if (const int i = IXTIFFTagIndex(37500, D); i >= 0) {
    const TTIFFTag& t = D.Entries[std::size_t(i)];
    if (t.Count >= 1 && D.Base + std::int64_t(t.Value) + std::int64_t(t.Count) <= StreamSize(D.Stream))
      P.EXIF_MakerNote()->Data() = IXTIFFTagRawData(D, 37500);
  }
}

// The GPS directory numbers its tags from 0 in a space of its own, so D must be that directory:
// the same small numbers mean other things elsewhere.
void ReadGPSGroup(const TTIFFIFD& D, TIOParamBlock& P) {
  std::string version;
  // Turns the version bytes into dotted text: a byte 2 followed by a byte 3 gives "2.3". The
  // unsigned char keeps bytes above 127 from printing as negative numbers. An absent tag leaves
  // the text empty, and IXTIFFWriteGPSIFD takes that to mean there is no GPS group.
  if (IXTIFFTagIndex(0, D) >= 0) {
    std::string bytes;
    IXTIFFTagInlineString(D, 0, true, bytes);
    for (unsigned char c : bytes) {
      if (!version.empty()) version += '.';
      version += std::to_string(int(c));
    }
  }
  P.SetEXIF_GPSVersionID(version);
  // Spreads one tag of three rationals over three setters, passed as member pointers: degrees,
  // minutes, seconds, or hour, minute, second for tag 7. Values 52, 30 and 15 go to D0, M and S in
  // that order. A missing component reads as 0, so the numbers alone don't tell an absent position
  // from a zero one.
  auto dms = [&](int Tag, void (TIOParamBlock::*D0)(const double&), void (TIOParamBlock::*M)(const double&),
                 void (TIOParamBlock::*S)(const double&)) {
    (P.*D0)(IXTIFFTagRationalAt(D, Tag, 0, 0));
    (P.*M)(IXTIFFTagRationalAt(D, Tag, 1, 0));
    (P.*S)(IXTIFFTagRationalAt(D, Tag, 2, 0));
  };
  P.SetEXIF_GPSLatitudeRef(Inline(D, 1));
  dms(2, &TIOParamBlock::SetEXIF_GPSLatitudeDegrees, &TIOParamBlock::SetEXIF_GPSLatitudeMinutes,
      &TIOParamBlock::SetEXIF_GPSLatitudeSeconds);
  P.SetEXIF_GPSLongitudeRef(Inline(D, 3));
  dms(4, &TIOParamBlock::SetEXIF_GPSLongitudeDegrees, &TIOParamBlock::SetEXIF_GPSLongitudeMinutes,
      &TIOParamBlock::SetEXIF_GPSLongitudeSeconds);
  // Kept as text so that an absent tag, which is empty, differs from a stored 0. The writer turns
  // it back into a number.
  P.SetEXIF_GPSAltitudeRef(IXTIFFTagIndex(5, D) >= 0 ? std::to_string(IXTIFFTagInteger(D, 5, 0)) : std::string());
  P.SetEXIF_GPSAltitude(IXTIFFTagRational(D, 6, 0));
  dms(7, &TIOParamBlock::SetEXIF_GPSTimeStampHour, &TIOParamBlock::SetEXIF_GPSTimeStampMinute,
      &TIOParamBlock::SetEXIF_GPSTimeStampSecond);
  P.SetEXIF_GPSSatellites(Text(D, 8));
  P.SetEXIF_GPSStatus(Inline(D, 9));
  P.SetEXIF_GPSMeasureMode(Inline(D, 10));
  P.SetEXIF_GPSDOP(IXTIFFTagRational(D, 11, 0));
  P.SetEXIF_GPSSpeedRef(Inline(D, 12));
  P.SetEXIF_GPSSpeed(IXTIFFTagRational(D, 13, 0));
  P.SetEXIF_GPSTrackRef(Inline(D, 14));
  P.SetEXIF_GPSTrack(IXTIFFTagRational(D, 15, 0));
  P.SetEXIF_GPSImgDirectionRef(Inline(D, 16));
  P.SetEXIF_GPSImgDirection(IXTIFFTagRational(D, 17, 0));
  P.SetEXIF_GPSMapDatum(Text(D, 18));
  P.SetEXIF_GPSDestLatitudeRef(Inline(D, 19));
  dms(20, &TIOParamBlock::SetEXIF_GPSDestLatitudeDegrees, &TIOParamBlock::SetEXIF_GPSDestLatitudeMinutes,
      &TIOParamBlock::SetEXIF_GPSDestLatitudeSeconds);
  P.SetEXIF_GPSDestLongitudeRef(Inline(D, 21));
  dms(22, &TIOParamBlock::SetEXIF_GPSDestLongitudeDegrees, &TIOParamBlock::SetEXIF_GPSDestLongitudeMinutes,
      &TIOParamBlock::SetEXIF_GPSDestLongitudeSeconds);
  P.SetEXIF_GPSDestBearingRef(Inline(D, 23));
  P.SetEXIF_GPSDestBearing(IXTIFFTagRational(D, 24, 0));
  P.SetEXIF_GPSDestDistanceRef(Inline(D, 25));
  P.SetEXIF_GPSDestDistance(IXTIFFTagRational(D, 26, 0));
  P.SetEXIF_GPSDateStamp(Text(D, 29));
}

}  // namespace

void ReadEXIFGroups(const TTIFFIFD& Main, const TTIFFIFD* Exif, const TTIFFIFD* GPS, const TTIFFVars& V,
                    TIOParamBlock& P) {
  // Main is required, while Exif and GPS may be null. Both group readers run even then, so their
  // fields are reset and no values of an earlier image remain in P.
  ReadMainGroup(Main, V, P);
  // An absent directory reads as a directory without tags: every field absent.
  TTIFFIFD none;
  none.Stream = Main.Stream;
  none.LittleEndian = Main.LittleEndian;
  ReadExifGroup(Exif ? *Exif : none, P);
  ReadGPSGroup(GPS ? *GPS : none, P);
}

}  // namespace tiffint

// ---- writing ------------------------------------------------------------------------------

void IXTIFFAddWideString(TTIFFTagList& List, int Tag, const std::string& Text) {
  // Empty text adds no tag at all, not one holding just a terminator.
  if (Text.empty()) return;
  const std::u16string w = plat::to_utf16(Text);
  std::vector<std::uint8_t> b;
  // Each UTF-16 unit goes out low byte first, under the byte type, so the count is in bytes and
  // not characters. "A" becomes 41 00 and, with the two zero bytes added below, a tag of count 4.
  for (char16_t c : w) b.insert(b.end(), {std::uint8_t(c), std::uint8_t(c >> 8)});
  b.insert(b.end(), {0, 0});
  IXTIFFAddRaw(List, Tag, 1, std::uint32_t(b.size()), b.data(), b.size());
}

namespace {
// Always use this with the length 8. Built from the pointer alone, a std::string would end before
// the NUL and fail the size test below.
const char kUnicodeCode[8] = {'U', 'N', 'I', 'C', 'O', 'D', 'E', 0};
}  // namespace

// An empty code selects Unicode. An empty comment, or a code that isn't exactly eight bytes long,
// adds no tag, because a reader finds the text by skipping eight bytes.
void IXTIFFAddUserComment(TTIFFTagList& List, const std::string& CodeIn, const std::string& Comment) {
  const std::string code = CodeIn.empty() ? std::string(kUnicodeCode, 8) : CodeIn;
  if (Comment.empty() || code.size() != 8) return;
  std::vector<std::uint8_t> b(code.begin(), code.end());
  // The explicit length keeps the padding NULs in the comparison. The text bytes then follow
  // unconverted with one NUL: "Hi" takes 8 + 2 + 1 = 11 bytes. With the Unicode code it takes 8 +
  // 4 + 2 = 14.
  if (code == std::string("ASCII\0\0\0", 8)) {
    b.insert(b.end(), Comment.begin(), Comment.end());
    b.push_back(0);
  } else {
    for (char16_t c : plat::to_utf16(Comment)) b.insert(b.end(), {std::uint8_t(c), std::uint8_t(c >> 8)});
    if (code == std::string(kUnicodeCode, 8)) b.insert(b.end(), {0, 0});
  }
  IXTIFFAddRaw(List, 37510, 7, std::uint32_t(b.size()), b.data(), b.size());
}

void IXTIFFAddMakerNote(TTIFFTagList& List, int Tag, const TIXTagsHandler& Handler) {
  const std::vector<std::uint8_t>& d = Handler.Data();
  // A note of fewer than 13 bytes, an empty one included, is left out. A longer one is written
  // byte for byte as undefined data.
  if (d.size() < 13) return;
  IXTIFFAddRaw(List, Tag, 7, std::uint32_t(d.size()), d.data(), d.size());
}

namespace {

// Tells whether an array holds anything besides the absent marker: {-1, -1} gives false, {0.3127,
// 0.329} true. Exact comparison of doubles works here because the reader assigns -1 directly and
// doesn't compute it.
bool AnySet(const double* v, int n) {
  for (int i = 0; i < n; ++i)
    if (v[i] != -1) return true;
  return false;
}

}  // namespace

// The version text is the switch for the whole group: while it is empty, none of the other GPS
// fields is written, whatever they hold. Call this before List itself is written, since it adds
// the pointer tag to it.
void IXTIFFWriteGPSIFD(TTIFFTagList& List, TIOParamBlock& P) {
  if (P.EXIF_GPSVersionID().empty()) return;
  TTIFFTagList G;
  G.Stream = List.Stream;
  G.Abort = List.Abort;
  std::string version;
  {
    const std::string& s = P.EXIF_GPSVersionID();
    std::size_t from = 0;
    // Splits the version at its dots, one byte per piece. For "2.3" the pieces start at 0 and 2,
    // and from then becomes 4, past the length 3, which ends the loop. The <= lets a trailing dot
    // yield one last empty piece, and substr accepts a start equal to the length. Each number is
    // cut to its low eight bits.
    while (from <= s.size()) {
      std::size_t dot = s.find('.', from);
      if (dot == std::string::npos) dot = s.size();
      version.push_back(char(std::uint8_t(IXStrToIntDefA(s.substr(from, dot - from), 0))));
      from = dot + 1;
    }
  }
  // Exif readers want the version as four bytes and each reference letter with its NUL.
  version.resize(4, '\0');
  IXTIFFAddRaw(G, 0, 1, 4, version.data(), 4);
  // The count includes the terminator, so "N" is written as two bytes. Reading size + 1 bytes is
  // valid because c_str() guarantees the NUL. An empty reference adds no tag.
  const auto ref = [&G](int Tag, const std::string& Text) {
    if (!Text.empty()) IXTIFFAddRaw(G, Tag, 2, std::uint32_t(Text.size() + 1), Text.c_str(), Text.size() + 1);
  };
  ref(1, P.EXIF_GPSLatitudeRef());
  ref(3, P.EXIF_GPSLongitudeRef());
  ref(9, P.EXIF_GPSStatus());
  ref(10, P.EXIF_GPSMeasureMode());
  ref(12, P.EXIF_GPSSpeedRef());
  ref(14, P.EXIF_GPSTrackRef());
  ref(16, P.EXIF_GPSImgDirectionRef());
  ref(19, P.EXIF_GPSDestLatitudeRef());
  ref(21, P.EXIF_GPSDestLongitudeRef());
  ref(23, P.EXIF_GPSDestBearingRef());
  ref(25, P.EXIF_GPSDestDistanceRef());
  // From here on the numbers are added without a test for absence. ReadGPSGroup gives missing ones
  // as 0, so that is the value passed on once the directory exists.
  IXTIFFAddRationals(G, 2, {P.EXIF_GPSLatitudeDegrees(), P.EXIF_GPSLatitudeMinutes(), P.EXIF_GPSLatitudeSeconds()});
  IXTIFFAddRationals(G, 4, {P.EXIF_GPSLongitudeDegrees(), P.EXIF_GPSLongitudeMinutes(), P.EXIF_GPSLongitudeSeconds()});
  IXTIFFAddRationals(G, 7, {P.EXIF_GPSTimeStampHour(), P.EXIF_GPSTimeStampMinute(), P.EXIF_GPSTimeStampSecond()});
  IXTIFFAddRationals(G, 20, {P.EXIF_GPSDestLatitudeDegrees(), P.EXIF_GPSDestLatitudeMinutes(),
                             P.EXIF_GPSDestLatitudeSeconds()});
  IXTIFFAddRationals(G, 22, {P.EXIF_GPSDestLongitudeDegrees(), P.EXIF_GPSDestLongitudeMinutes(),
                             P.EXIF_GPSDestLongitudeSeconds()});
  IXTIFFAddByte(G, 5, IXStrToIntDefA(P.EXIF_GPSAltitudeRef(), 0));
  IXTIFFAddRational(G, 6, P.EXIF_GPSAltitude());
  IXTIFFAddRational(G, 11, P.EXIF_GPSDOP());
  IXTIFFAddRational(G, 13, P.EXIF_GPSSpeed());
  IXTIFFAddRational(G, 15, P.EXIF_GPSTrack());
  IXTIFFAddRational(G, 17, P.EXIF_GPSImgDirection());
  IXTIFFAddRational(G, 24, P.EXIF_GPSDestBearing());
  IXTIFFAddRational(G, 26, P.EXIF_GPSDestDistance());
  IXTIFFAddAscii(G, 8, P.EXIF_GPSSatellites());
  IXTIFFAddAscii(G, 18, P.EXIF_GPSMapDatum());
  IXTIFFAddAscii(G, 29, P.EXIF_GPSDateStamp());
  // The GPS directory is written to the stream first, as the argument, and its result becomes the
  // pointer tag in the main directory.
  IXTIFFAddLong(List, 34853, IXTIFFWriteDirectory(G, 0));
}

void IXTIFFWriteEXIFTags(TTIFFTagList& List, TIOParamBlock& P) {
  // Points at the block's own list, not a copy, so that list must stay unchanged until the last
  // helper call that receives it.
  const std::vector<std::int32_t>* tags = &P.EXIF_Tags();

  // Main directory.
  IXTIFFAddAscii(List, 270, P.EXIF_ImageDescription());
  // A resolution of 0 means none is known, and the tag is left out.
  if (P.EXIF_XResolution() != 0) IXTIFFAddRational(List, 282, P.EXIF_XResolution());
  if (P.EXIF_YResolution() != 0) IXTIFFAddRational(List, 283, P.EXIF_YResolution());
  IXTIFFAddShort(List, 274, P.TIFF_Orientation());
  // The unit is always 2, which is inches in TIFF, so the two resolutions above are stored as dots
  // per inch.
  IXTIFFAddShort(List, 296, 2);
  IXTIFFAddAscii(List, 305, P.EXIF_Software());
  if (P.EXIF_XPRating() >= 0) IXTIFFAddShort(List, 18246, P.EXIF_XPRating());
  IXTIFFAddWideString(List, 40091, P.EXIF_XPTitle());
  IXTIFFAddWideString(List, 40092, P.EXIF_XPComment());
  IXTIFFAddWideString(List, 40093, P.EXIF_XPAuthor());
  IXTIFFAddWideString(List, 40094, P.EXIF_XPKeywords());
  IXTIFFAddWideString(List, 40095, P.EXIF_XPSubject());
  IXTIFFAddAscii(List, 315, P.EXIF_Artist());
  IXTIFFAddAscii(List, 271, P.EXIF_Make());
  IXTIFFAddAscii(List, 272, P.EXIF_Model());
  IXTIFFAddAscii(List, 306, P.EXIF_DateTime());
  {
    double wp[2] = {P.EXIF_WhitePoint(0), P.EXIF_WhitePoint(1)};
    if (AnySet(wp, 2)) IXTIFFAddRationals(List, 318, {wp[0], wp[1]});
  }
  // Both 0 and the reader's -1 count as not set; the values TIFF defines for this tag are 1 and 2.
  if (P.EXIF_YCbCrPositioning() != 0 && P.EXIF_YCbCrPositioning() != -1)
    IXTIFFAddShort(List, 531, P.EXIF_YCbCrPositioning());
  {
    // The components are collected first because the choice is made per array: one is left out
    // only when each of its values is -1.
    double pc[6], yc[3], rb[6];
    for (int i = 0; i < 6; ++i) pc[i] = P.EXIF_PrimaryChromaticities(i), rb[i] = P.EXIF_ReferenceBlackWhite(i);
    for (int i = 0; i < 3; ++i) yc[i] = P.EXIF_YCbCrCoefficients(i);
    if (AnySet(pc, 6)) IXTIFFAddRationals(List, 319, std::vector<double>(pc, pc + 6));
    if (AnySet(yc, 3)) IXTIFFAddRationals(List, 529, std::vector<double>(yc, yc + 3));
    if (AnySet(rb, 6)) IXTIFFAddRationals(List, 532, std::vector<double>(rb, rb + 6));
  }
  IXTIFFAddAscii(List, 33432, P.EXIF_Copyright());

  // EXIF directory.
  TTIFFTagList E;
  // The EXIF directory is built in its own list but goes to the same stream as the main one and
  // shares its abort setting.
  E.Stream = List.Stream;
  E.Abort = List.Abort;
  IXTIFFAddRational(E, 33434, P.EXIF_ExposureTime(), tags);
  IXTIFFAddRational(E, 33437, P.EXIF_FNumber(), tags);
  IXTIFFAddShort(E, 34850, P.EXIF_ExposureProgram(), tags);
  // The second speed decides the count: 400 and 0 give a single value, 400 and 800 give two, and
  // two zeros give no tag, which reads back as zeros.
  if (P.EXIF_ISOSpeedRatings(1) != 0)
    IXTIFFAddShorts(E, 34855, {std::uint16_t(P.EXIF_ISOSpeedRatings(0)), std::uint16_t(P.EXIF_ISOSpeedRatings(1))});
  else if (P.EXIF_ISOSpeedRatings(0) != 0)
    IXTIFFAddShort(E, 34855, P.EXIF_ISOSpeedRatings(0));
  // The version texts are four undefined bytes in Exif; an empty one is left out
  // (an entry of no values is refused by TIFF readers).
  const auto version = [&E](int Tag, const std::string& Text) {
    if (!Text.empty())
      IXTIFFAddRaw(E, Tag, 7, std::uint32_t(Text.size()), Text.data(), std::min<std::size_t>(Text.size(), 4));
  };
  version(36864, P.EXIF_ExifVersion());
  IXTIFFAddAscii(E, 36867, P.EXIF_DateTimeOriginal());
  IXTIFFAddAscii(E, 36868, P.EXIF_DateTimeDigitized());
  IXTIFFAddRational(E, 37122, P.EXIF_CompressedBitsPerPixel(), tags);
  // Exif's signed values go out as SRATIONAL, so that readers see their sign.
  IXTIFFAddSRational(E, 37377, P.EXIF_ShutterSpeedValue(), tags);
  IXTIFFAddRational(E, 37378, P.EXIF_ApertureValue(), tags);
  IXTIFFAddSRational(E, 37379, P.EXIF_BrightnessValue(), tags);
  IXTIFFAddSRational(E, 37380, P.EXIF_ExposureBiasValue(), tags);
  IXTIFFAddRational(E, 37381, P.EXIF_MaxApertureValue(), tags);
  IXTIFFAddRational(E, 37382, P.EXIF_SubjectDistance(), tags);
  IXTIFFAddShort(E, 37383, P.EXIF_MeteringMode(), tags);
  IXTIFFAddShort(E, 37384, P.EXIF_LightSource(), tags);
  IXTIFFAddShort(E, 37385, P.EXIF_Flash(), tags);
  IXTIFFAddRational(E, 37386, P.EXIF_FocalLength(), tags);
  IXTIFFAddAscii(E, 37520, P.EXIF_SubsecTime());
  IXTIFFAddAscii(E, 37521, P.EXIF_SubsecTimeOriginal());
  IXTIFFAddAscii(E, 37522, P.EXIF_SubsecTimeDigitized());
  version(40960, P.EXIF_FlashPixVersion());
  IXTIFFAddShort(E, 40961, P.EXIF_ColorSpace(), tags);
  IXTIFFAddShort(E, 40962, P.EXIF_ExifImageWidth(), tags);
  IXTIFFAddShort(E, 40963, P.EXIF_ExifImageHeight(), tags);
  IXTIFFAddAscii(E, 40964, P.EXIF_RelatedSoundFile());
  IXTIFFAddRational(E, 41486, P.EXIF_FocalPlaneXResolution(), tags);
  IXTIFFAddRational(E, 41487, P.EXIF_FocalPlaneYResolution(), tags);
  IXTIFFAddShort(E, 41488, P.EXIF_FocalPlaneResolutionUnit(), tags);
  IXTIFFAddRational(E, 41493, P.EXIF_ExposureIndex(), tags);
  IXTIFFAddShort(E, 41495, P.EXIF_SensingMethod(), tags);
  // Exif defines these two tags as undefined bytes, so they don't go through the short helper like
  // their neighbours.
  IXTIFFAddUndefined(E, 41728, P.EXIF_FileSource(), tags);
  IXTIFFAddUndefined(E, 41729, P.EXIF_SceneType(), tags);
  // Only -1 suppresses the tag. In Exif 0 is a proper value for settings such as exposure mode,
  // where it means automatic, and has to be written.
  const auto shortIfSet = [&E](int Tag, int v) {
    if (v != -1) IXTIFFAddShort(E, Tag, v);
  };
  shortIfSet(41986, P.EXIF_ExposureMode());
  shortIfSet(41987, P.EXIF_WhiteBalance());
  // Follows the same rule for a rational: a ratio of 0 is kept, since Exif uses it to say that no
  // digital zoom was applied.
  if (P.EXIF_DigitalZoomRatio() != -1) IXTIFFAddRational(E, 41988, P.EXIF_DigitalZoomRatio());
  shortIfSet(41989, P.EXIF_FocalLengthIn35mmFilm());
  shortIfSet(41990, P.EXIF_SceneCaptureType());
  shortIfSet(41991, P.EXIF_GainControl());
  shortIfSet(41992, P.EXIF_Contrast());
  shortIfSet(41993, P.EXIF_Saturation());
  shortIfSet(41994, P.EXIF_Sharpness());
  shortIfSet(41996, P.EXIF_SubjectDistanceRange());
  IXTIFFAddAscii(E, 42016, P.EXIF_ImageUniqueID());
  IXTIFFAddUserComment(E, P.EXIF_UserCommentCode(), P.EXIF_UserComment());
  IXTIFFAddMakerNote(E, 37500, *P.EXIF_MakerNote());
  // A directory of no entries is refused by TIFF readers, and with it the whole file.
  if (!E.Tags.empty()) IXTIFFAddLong(List, 34665, IXTIFFWriteDirectory(E, 0));

  IXTIFFWriteGPSIFD(List, P);
}
