// The EXIF and GPS groups of a TIFF page: read into the parameter block, and
// written as the main-directory tags plus the EXIF and GPS directories.
#include <cstring>
#include <string>
#include <vector>

#include "imaging/codecs/tiffinternal.h"
#include "imaging/io/ioparams.h"
#include "platform/text.h"

namespace tiffint {

namespace {

// The cast applies to Default as well, so a caller's default has to fit in 32 bits.
std::int32_t Int(const TTIFFIFD& D, int Tag, std::int64_t Default) {
  return std::int32_t(IXTIFFTagInteger(D, Tag, Default));
}

// The reader's outcome is not checked. The string starts empty, so a tag that leaves it untouched
// gives empty text.
std::string Text(const TTIFFIFD& D, int Tag) {
  std::string s;
  IXTIFFTagString(D, Tag, true, s);
  return s;
}

// For short values, which TIFF keeps in the directory entry itself when they fit in four bytes,
// such as a one-letter GPS reference with its terminator.
std::string Inline(const TTIFFIFD& D, int Tag) {
  std::string s;
  IXTIFFTagInlineString(D, Tag, true, s);
  return s;
}

// Serves the XP tags, 40091 to 40095, which Windows stores as UTF-16 rather than 8-bit characters.
std::string Wide(const TTIFFIFD& D, int Tag) {
  std::string s;
  IXTIFFTagWideString(D, Tag, s);
  return s;
}

/// The user comment: an 8-byte character code, then the text. A Unicode text is
/// in the block's byte order (that is how cameras and editors store it).
void ReadUserComment(const TTIFFIFD& D, TIOParamBlock& P) {
  // The closing zero is the eighth byte of the code, so the comparison and the copies below pass
  // the length 8 instead of relying on a terminator.
  static const char kUnicode[8] = {'U', 'N', 'I', 'C', 'O', 'D', 'E', 0};
  // Both fields are emptied first, so the early return for an absent tag cannot leave a comment
  // from an earlier read.
  P.SetEXIF_UserCommentCode("");
  P.SetEXIF_UserComment("");
  if (IXTIFFTagIndex(37510, D) < 0) return;
  std::vector<std::uint8_t> raw = IXTIFFTagRawData(D, 37510);
  // Eight code bytes and at least one byte of text are needed. A shorter tag counts as an empty
  // Unicode comment, which differs from an absent tag, where the code is empty too.
  if (raw.size() < 9) {
    P.SetEXIF_UserCommentCode(std::string(kUnicode, 8));
    return;
  }
  const std::string code(reinterpret_cast<const char*>(raw.data()), 8);
  P.SetEXIF_UserCommentCode(code);
  if (std::memcmp(raw.data(), kUnicode, 8) == 0) {
    std::u16string w;
    // Two bytes make one unit: 41 00 in a little-endian block and 00 41 in a big-endian one both
    // give 0x0041. An odd last byte is dropped, so 13 raw bytes yield two units.
    for (std::size_t i = 8; i + 1 < raw.size(); i += 2)
      w.push_back(D.LittleEndian ? char16_t(raw[i] | raw[i + 1] << 8) : char16_t(raw[i] << 8 | raw[i + 1]));
    // The text ends at the first zero unit; padding after it is cut before the conversion to
    // UTF-8.
    if (const std::size_t z = w.find(u'\0'); z != std::u16string::npos) w.resize(z);
    P.SetEXIF_UserComment(plat::to_utf8(w));
  } else {
    // Every code other than the Unicode one lands here, and its bytes are passed on without
    // conversion, up to the first zero.
    std::string s(reinterpret_cast<const char*>(raw.data()) + 8, raw.size() - 8);
    if (const std::size_t z = s.find('\0'); z != std::string::npos) s.resize(z);
    P.SetEXIF_UserComment(s);
  }
}

// Values already held in V are copied from there, so V must be filled before this runs; the rest
// are looked up in the main directory.
void ReadMainGroup(const TTIFFIFD& D, const TTIFFVars& V, TIOParamBlock& P) {
  P.SetEXIF_ImageDescription(V.ImageDescription);
  P.SetEXIF_Make(Text(D, 271));
  P.SetEXIF_Model(Text(D, 272));
  P.SetEXIF_DateTime(Text(D, 306));
  P.SetEXIF_Orientation(V.Orientation);
  P.SetEXIF_ResolutionUnit(V.ResolutionUnit);
  P.SetEXIF_Software(V.Software);
  P.SetEXIF_XPRating(Int(D, 18246, -1));
  P.SetEXIF_XPTitle(Wide(D, 40091));
  P.SetEXIF_XPComment(Wide(D, 40092));
  P.SetEXIF_XPAuthor(Wide(D, 40093));
  P.SetEXIF_XPKeywords(Wide(D, 40094));
  P.SetEXIF_XPSubject(Wide(D, 40095));
  P.SetEXIF_Artist(V.Artist);
  for (int i = 0; i < 2; ++i) P.SetEXIF_WhitePoint(i, IXTIFFTagRationalAt(D, 318, i, -1));
  P.SetEXIF_YCbCrPositioning(Int(D, 531, -1));
  // Three x, y pairs in the order red, green, blue, so index 2 is the x of green.
  for (int i = 0; i < 6; ++i) P.SetEXIF_PrimaryChromaticities(i, IXTIFFTagRationalAt(D, 319, i, -1));
  for (int i = 0; i < 3; ++i) P.SetEXIF_YCbCrCoefficients(i, IXTIFFTagRationalAt(D, 529, i, -1));
  // A black and a white reference for each of the three components, so indices 2 and 3 belong to
  // the second one.
  for (int i = 0; i < 6; ++i) P.SetEXIF_ReferenceBlackWhite(i, IXTIFFTagRationalAt(D, 532, i, -1));
  P.SetEXIF_Copyright(Text(D, 33432));
}

void ReadExifGroup(const TTIFFIFD& D, TIOParamBlock& P) {
  P.SetEXIF_ExposureTime(IXTIFFTagRational(D, 33434, -1));
  P.SetEXIF_FNumber(IXTIFFTagRational(D, 33437, -1));
  P.SetEXIF_CompressedBitsPerPixel(IXTIFFTagRational(D, 37122, 0));
  P.SetEXIF_ShutterSpeedValue(IXTIFFTagRational(D, 37377, -1));
  P.SetEXIF_ApertureValue(IXTIFFTagRational(D, 37378, -1));
  // Brightness and exposure bias are signed, and -1 is a valid value for them. Their default is
  // therefore -1000, where most of the other fields here use -1.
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
  // The tag can hold several ratings; the first two are kept, with 0 as the default for each.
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

  // The version is four characters without a terminator, such as 0230, which just fills the
  // entry's value field.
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
  if (const int i = IXTIFFTagIndex(37500, D); i >= 0) {
    const TTIFFTag& t = D.Entries[std::size_t(i)];
    // The tag's offset counts from Base. With Base 12, offset 1000 and count 500 the note ends at
    // 1512, so the stream must hold at least 1512 bytes. The parts are widened to 64 bits before
    // they are added, so a huge offset or count cannot wrap round and pass the test. A note that
    // fails stays empty.
    if (t.Count >= 1 && D.Base + std::int64_t(t.Value) + std::int64_t(t.Count) <= StreamSize(D.Stream))
      P.EXIF_MakerNote()->Data() = IXTIFFTagRawData(D, 37500);
  }
}

// The tag numbers 0 to 29 have these meanings only inside a GPS directory, so D must not be the
// main or the EXIF one.
void ReadGPSGroup(const TTIFFIFD& D, TIOParamBlock& P) {
  std::string version;
  if (IXTIFFTagIndex(0, D) >= 0) {
    std::string bytes;
    IXTIFFTagInlineString(D, 0, true, bytes);
    for (unsigned char c : bytes) {
      if (!version.empty()) version += '.';
      version += std::to_string(int(c));
    }
  }
  P.SetEXIF_GPSVersionID(version);
  // Passes the three rationals of one tag to three setters, in order. The default is 0, so a
  // missing position looks like zero degrees, and the reference field beside it has to tell them
  // apart.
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
  // 0 is a real value here, meaning above sea level, so presence is tested first: an absent tag
  // gives an empty string and not "0".
  P.SetEXIF_GPSAltitudeRef(IXTIFFTagIndex(5, D) >= 0 ? std::to_string(IXTIFFTagInteger(D, 5, 0)) : std::string());
  P.SetEXIF_GPSAltitude(IXTIFFTagRational(D, 6, 0));
  // The time stamp has the same three-rational layout as an angle: hour, minute, second.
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
  // A date such as 2020:01:31 with its terminator takes 11 bytes, too many for the entry itself,
  // hence Text and not Inline.
  P.SetEXIF_GPSDateStamp(Text(D, 29));
}

}  // namespace

void ReadEXIFGroups(const TTIFFIFD& Main, const TTIFFIFD* Exif, const TTIFFIFD* GPS, const TTIFFVars& V,
                    TIOParamBlock& P) {
  ReadMainGroup(Main, V, P);
  // An absent directory reads as a directory without tags: every field absent.
  TTIFFIFD none;
  none.Stream = Main.Stream;
  none.LittleEndian = Main.LittleEndian;
  // The group readers run even without a directory, because they overwrite every field they
  // handle; skipping them would leave values from an earlier page in P.
  ReadExifGroup(Exif ? *Exif : none, P);
  ReadGPSGroup(GPS ? *GPS : none, P);
}

}  // namespace tiffint
