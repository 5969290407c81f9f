// The EXIF and GPS groups of a TIFF page: read into the parameter block, and
// written as the main-directory tags plus the EXIF and GPS directories.
#include <algorithm>
#include <cstring>

#include "imaging/codecs/tiffinternal.h"
#include "imaging/container/ixexif.h"
#include "imaging/container/ixstreams.h"
#include "imaging/io/iometa.h"
#include "imaging/io/ioparams.h"
#include "platform/text.h"

namespace {

std::string Text(const TTIFFIFD& IFD, int Tag, bool CutAtNul = true) {
  std::string s;
  IXTIFFTagString(IFD, Tag, CutAtNul, s);
  return s;
}
std::string Inline(const TTIFFIFD& IFD, int Tag) {
  std::string s;
  IXTIFFTagInlineString(IFD, Tag, true, s);
  return s;
}
std::string Wide(const TTIFFIFD& IFD, int Tag) {
  std::string s;
  IXTIFFTagWideString(IFD, Tag, s);
  return s;
}
int Int(const TTIFFIFD& IFD, int Tag, int Default) { return int(IXTIFFTagInteger(IFD, Tag, Default)); }

const char kUnicode[8] = {'U', 'N', 'I', 'C', 'O', 'D', 'E', 0};

void ReadUserComment(const TTIFFIFD& E, TIOParamBlock& P) {
  if (IXTIFFTagIndex(37510, E) < 0) return;
  const std::vector<std::uint8_t> raw = IXTIFFTagRawData(E, 37510);
  if (raw.size() < 9) {
    P.SetEXIF_UserCommentCode(std::string(kUnicode, 8));
    P.SetEXIF_UserComment("");
    return;
  }
  const std::string code(raw.begin(), raw.begin() + 8);
  P.SetEXIF_UserCommentCode(code);
  if (code == std::string(kUnicode, 8)) {
    std::u16string w;
    for (std::size_t i = 8; i + 1 < raw.size(); i += 2) w.push_back(char16_t(raw[i] | raw[i + 1] << 8));
    P.SetEXIF_UserComment(plat::to_utf8(w));
  } else {
    std::u16string w;
    for (std::size_t i = 8; i < raw.size(); ++i) w.push_back(char16_t(raw[i]));
    P.SetEXIF_UserComment(plat::to_utf8(w));
  }
}

}  // namespace

namespace tiffint {

void ReadEXIFGroups(const TTIFFIFD& Main, const TTIFFIFD* Exif, const TTIFFIFD* GPS, const TTIFFVars& V,
                    TIOParamBlock& P) {
  P.SetEXIF_ImageDescription(V.ImageDescription);
  P.SetEXIF_Make(Text(Main, 271));
  P.SetEXIF_Model(Text(Main, 272));
  P.SetEXIF_DateTime(Text(Main, 306));
  P.SetEXIF_Orientation(V.Orientation);
  P.SetEXIF_ResolutionUnit(V.ResolutionUnit);
  P.SetEXIF_Software(V.Software);
  P.SetEXIF_XPRating(Int(Main, 18246, -1));
  P.SetEXIF_XPTitle(Wide(Main, 40091));
  P.SetEXIF_XPComment(Wide(Main, 40092));
  P.SetEXIF_XPAuthor(Wide(Main, 40093));
  P.SetEXIF_XPKeywords(Wide(Main, 40094));
  P.SetEXIF_XPSubject(Wide(Main, 40095));
  P.SetEXIF_Artist(V.Artist);
  for (int i = 0; i < 2; ++i) P.SetEXIF_WhitePoint(i, IXTIFFTagRationalAt(Main, 318, i, -1));
  P.SetEXIF_YCbCrPositioning(Int(Main, 531, -1));
  for (int i = 0; i < 6; ++i) P.SetEXIF_PrimaryChromaticities(i, IXTIFFTagRationalAt(Main, 319, i, -1));
  for (int i = 0; i < 3; ++i) P.SetEXIF_YCbCrCoefficients(i, IXTIFFTagRationalAt(Main, 529, i, -1));
  for (int i = 0; i < 6; ++i) P.SetEXIF_ReferenceBlackWhite(i, IXTIFFTagRationalAt(Main, 532, i, -1));
  P.SetEXIF_Copyright(Text(Main, 33432));

  if (Exif) {
    const TTIFFIFD& E = *Exif;
    P.SetEXIF_ExposureTime(IXTIFFTagRational(E, 33434, -1));
    P.SetEXIF_FNumber(IXTIFFTagRational(E, 33437, -1));
    P.SetEXIF_CompressedBitsPerPixel(IXTIFFTagRational(E, 37122, 0));
    P.SetEXIF_ShutterSpeedValue(IXTIFFTagRational(E, 37377, -1));
    P.SetEXIF_ApertureValue(IXTIFFTagRational(E, 37378, -1));
    P.SetEXIF_BrightnessValue(IXTIFFTagRational(E, 37379, -1000));
    P.SetEXIF_ExposureBiasValue(IXTIFFTagRational(E, 37380, -1000));
    P.SetEXIF_MaxApertureValue(IXTIFFTagRational(E, 37381, -1000));
    P.SetEXIF_SubjectDistance(IXTIFFTagRational(E, 37382, -1));
    P.SetEXIF_FocalLength(IXTIFFTagRational(E, 37386, -1));
    P.SetEXIF_FocalPlaneXResolution(IXTIFFTagRational(E, 41486, -1));
    P.SetEXIF_FocalPlaneYResolution(IXTIFFTagRational(E, 41487, -1));
    P.SetEXIF_ExposureIndex(IXTIFFTagRational(E, 41493, -1));
    P.SetEXIF_DigitalZoomRatio(IXTIFFTagRational(E, 41988, -1));
    P.SetEXIF_ExposureProgram(Int(E, 34850, -1));
    P.SetEXIF_ISOSpeedRatings(0, int(IXTIFFTagIntegerAt(E, 34855, 0, 0)));
    P.SetEXIF_ISOSpeedRatings(1, int(IXTIFFTagIntegerAt(E, 34855, 1, 0)));
    P.SetEXIF_MeteringMode(Int(E, 37383, -1));
    P.SetEXIF_LightSource(Int(E, 37384, -1));
    P.SetEXIF_Flash(Int(E, 37385, -1));
    P.SetEXIF_ColorSpace(Int(E, 40961, -1));
    P.SetEXIF_ExifImageWidth(Int(E, 40962, 0));
    P.SetEXIF_ExifImageHeight(Int(E, 40963, 0));
    P.SetEXIF_FocalPlaneResolutionUnit(Int(E, 41488, -1));
    P.SetEXIF_SensingMethod(Int(E, 41495, -1));
    P.SetEXIF_FileSource(Int(E, 41728, -1));
    P.SetEXIF_SceneType(Int(E, 41729, -1));
    P.SetEXIF_ExposureMode(Int(E, 41986, -1));
    P.SetEXIF_WhiteBalance(Int(E, 41987, -1));
    P.SetEXIF_FocalLengthIn35mmFilm(Int(E, 41989, -1));
    P.SetEXIF_SceneCaptureType(Int(E, 41990, -1));
    P.SetEXIF_GainControl(Int(E, 41991, -1));
    P.SetEXIF_Contrast(Int(E, 41992, -1));
    P.SetEXIF_Saturation(Int(E, 41993, -1));
    P.SetEXIF_Sharpness(Int(E, 41994, -1));
    P.SetEXIF_SubjectDistanceRange(Int(E, 41996, -1));
    P.SetEXIF_ExifVersion(Inline(E, 36864));
    P.SetEXIF_FlashPixVersion(Inline(E, 40960));
    P.SetEXIF_DateTimeOriginal(Text(E, 36867));
    P.SetEXIF_DateTimeDigitized(Text(E, 36868));
    P.SetEXIF_SubsecTime(Text(E, 37520));
    P.SetEXIF_SubsecTimeOriginal(Text(E, 37521));
    P.SetEXIF_SubsecTimeDigitized(Text(E, 37522));
    P.SetEXIF_RelatedSoundFile(Text(E, 40964));
    P.SetEXIF_ImageUniqueID(Text(E, 42016));
    ReadUserComment(E, P);
    // The maker note is kept as its raw bytes, so that it is written back unchanged.
    P.EXIF_MakerNote()->Clear();
    if (const int i = IXTIFFTagIndex(37500, E); i >= 0) {
      const TTIFFTag& t = E.Entries[std::size_t(i)];
      if (t.Count >= 1 && E.Base + std::int64_t(t.Value) + t.Count <= StreamSize(E.Stream))
        P.EXIF_MakerNote()->Data() = IXTIFFTagRawData(E, 37500);
    }
  }

  if (GPS) {
    const TTIFFIFD& G = *GPS;
    if (IXTIFFTagIndex(0, G) >= 0) {
      std::vector<std::uint8_t> v = IXTIFFTagRawData(G, 0);
      std::string s;
      for (std::uint8_t b : v) {
        if (b == 0) break;
        if (!s.empty()) s += '.';
        s += std::to_string(b);
      }
      P.SetEXIF_GPSVersionID(s);
    }
    P.SetEXIF_GPSLatitudeRef(Inline(G, 1));
    P.SetEXIF_GPSLatitudeDegrees(IXTIFFTagRationalAt(G, 2, 0, 0));
    P.SetEXIF_GPSLatitudeMinutes(IXTIFFTagRationalAt(G, 2, 1, 0));
    P.SetEXIF_GPSLatitudeSeconds(IXTIFFTagRationalAt(G, 2, 2, 0));
    P.SetEXIF_GPSLongitudeRef(Inline(G, 3));
    P.SetEXIF_GPSLongitudeDegrees(IXTIFFTagRationalAt(G, 4, 0, 0));
    P.SetEXIF_GPSLongitudeMinutes(IXTIFFTagRationalAt(G, 4, 1, 0));
    P.SetEXIF_GPSLongitudeSeconds(IXTIFFTagRationalAt(G, 4, 2, 0));
    P.SetEXIF_GPSAltitudeRef(IXTIFFTagIndex(5, G) >= 0 ? std::to_string(Int(G, 5, 0)) : "");
    P.SetEXIF_GPSAltitude(IXTIFFTagRational(G, 6, 0));
    P.SetEXIF_GPSTimeStampHour(IXTIFFTagRationalAt(G, 7, 0, 0));
    P.SetEXIF_GPSTimeStampMinute(IXTIFFTagRationalAt(G, 7, 1, 0));
    P.SetEXIF_GPSTimeStampSecond(IXTIFFTagRationalAt(G, 7, 2, 0));
    P.SetEXIF_GPSSatellites(Text(G, 8));
    P.SetEXIF_GPSStatus(Inline(G, 9));
    P.SetEXIF_GPSMeasureMode(Inline(G, 10));
    P.SetEXIF_GPSDOP(IXTIFFTagRational(G, 11, 0));
    P.SetEXIF_GPSSpeedRef(Inline(G, 12));
    P.SetEXIF_GPSSpeed(IXTIFFTagRational(G, 13, 0));
    P.SetEXIF_GPSTrackRef(Inline(G, 14));
    P.SetEXIF_GPSTrack(IXTIFFTagRational(G, 15, 0));
    P.SetEXIF_GPSImgDirectionRef(Inline(G, 16));
    P.SetEXIF_GPSImgDirection(IXTIFFTagRational(G, 17, 0));
    P.SetEXIF_GPSMapDatum(Text(G, 18));
    P.SetEXIF_GPSDestLatitudeRef(Inline(G, 19));
    P.SetEXIF_GPSDestLatitudeDegrees(IXTIFFTagRationalAt(G, 20, 0, 0));
    P.SetEXIF_GPSDestLatitudeMinutes(IXTIFFTagRationalAt(G, 20, 1, 0));
    P.SetEXIF_GPSDestLatitudeSeconds(IXTIFFTagRationalAt(G, 20, 2, 0));
    P.SetEXIF_GPSDestLongitudeRef(Inline(G, 21));
    P.SetEXIF_GPSDestLongitudeDegrees(IXTIFFTagRationalAt(G, 22, 0, 0));
    P.SetEXIF_GPSDestLongitudeMinutes(IXTIFFTagRationalAt(G, 22, 1, 0));
    P.SetEXIF_GPSDestLongitudeSeconds(IXTIFFTagRationalAt(G, 22, 2, 0));
    P.SetEXIF_GPSDestBearingRef(Inline(G, 23));
    P.SetEXIF_GPSDestBearing(IXTIFFTagRational(G, 24, 0));
    P.SetEXIF_GPSDestDistanceRef(Inline(G, 25));
    P.SetEXIF_GPSDestDistance(IXTIFFTagRational(G, 26, 0));
    P.SetEXIF_GPSDateStamp(Text(G, 29));
  }
}

}  // namespace tiffint

// ---- writing ------------------------------------------------------------------------------

void IXTIFFAddWideString(TTIFFTagList& List, int Tag, const std::string& Text) {
  if (Text.empty()) return;
  const std::u16string w = plat::to_utf16(Text);
  std::vector<std::uint8_t> b;
  for (char16_t c : w) b.insert(b.end(), {std::uint8_t(c), std::uint8_t(c >> 8)});
  b.insert(b.end(), {0, 0});
  IXTIFFAddRaw(List, Tag, 1, std::uint32_t(b.size()), b.data(), b.size());
}

void IXTIFFAddUserComment(TTIFFTagList& List, const std::string& CodeIn, const std::string& Comment) {
  const std::string code = CodeIn.empty() ? std::string(kUnicode, 8) : CodeIn;
  if (Comment.empty() || code.size() != 8) return;
  std::vector<std::uint8_t> b(code.begin(), code.end());
  if (code == std::string("ASCII\0\0\0", 8)) {
    b.insert(b.end(), Comment.begin(), Comment.end());
    b.push_back(0);
  } else {
    for (char16_t c : plat::to_utf16(Comment)) b.insert(b.end(), {std::uint8_t(c), std::uint8_t(c >> 8)});
    if (code == std::string(kUnicode, 8)) b.insert(b.end(), {0, 0});
  }
  IXTIFFAddRaw(List, 37510, 7, std::uint32_t(b.size()), b.data(), b.size());
}

void IXTIFFAddMakerNote(TTIFFTagList& List, int Tag, const TIXTagsHandler& Handler) {
  const std::vector<std::uint8_t>& d = Handler.Data();
  if (d.size() < 13) return;
  IXTIFFAddRaw(List, Tag, 7, std::uint32_t(d.size()), d.data(), d.size());
}

namespace {

bool AnySet(const double* v, int n) {
  for (int i = 0; i < n; ++i)
    if (v[i] != -1) return true;
  return false;
}

}  // namespace

void IXTIFFWriteGPSIFD(TTIFFTagList& List, TIOParamBlock& P) {
  if (P.EXIF_GPSVersionID().empty()) return;
  TTIFFTagList G;
  G.Stream = List.Stream;
  G.Abort = List.Abort;
  std::string version;
  {
    const std::string& s = P.EXIF_GPSVersionID();
    std::size_t from = 0;
    while (from <= s.size()) {
      std::size_t dot = s.find('.', from);
      if (dot == std::string::npos) dot = s.size();
      version.push_back(char(std::uint8_t(IXStrToIntDefA(s.substr(from, dot - from), 0))));
      from = dot + 1;
    }
  }
  IXTIFFAddInlineBytes(G, 0, version);
  IXTIFFAddInlineAscii(G, 1, P.EXIF_GPSLatitudeRef());
  IXTIFFAddInlineAscii(G, 3, P.EXIF_GPSLongitudeRef());
  IXTIFFAddInlineAscii(G, 9, P.EXIF_GPSStatus());
  IXTIFFAddInlineAscii(G, 10, P.EXIF_GPSMeasureMode());
  IXTIFFAddInlineAscii(G, 12, P.EXIF_GPSSpeedRef());
  IXTIFFAddInlineAscii(G, 14, P.EXIF_GPSTrackRef());
  IXTIFFAddInlineAscii(G, 16, P.EXIF_GPSImgDirectionRef());
  IXTIFFAddInlineAscii(G, 19, P.EXIF_GPSDestLatitudeRef());
  IXTIFFAddInlineAscii(G, 21, P.EXIF_GPSDestLongitudeRef());
  IXTIFFAddInlineAscii(G, 23, P.EXIF_GPSDestBearingRef());
  IXTIFFAddInlineAscii(G, 25, P.EXIF_GPSDestDistanceRef());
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
  IXTIFFAddLong(List, 34853, IXTIFFWriteDirectory(G, 0));
}

void IXTIFFWriteEXIFTags(TTIFFTagList& List, TIOParamBlock& P) {
  const std::vector<std::int32_t>* tags = &P.EXIF_Tags();

  // Main directory.
  IXTIFFAddAscii(List, 270, P.EXIF_ImageDescription());
  if (P.EXIF_XResolution() != 0) IXTIFFAddRational(List, 282, P.EXIF_XResolution());
  if (P.EXIF_YResolution() != 0) IXTIFFAddRational(List, 283, P.EXIF_YResolution());
  IXTIFFAddShort(List, 274, P.TIFF_Orientation());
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
  if (P.EXIF_YCbCrPositioning() != 0 && P.EXIF_YCbCrPositioning() != -1)
    IXTIFFAddShort(List, 531, P.EXIF_YCbCrPositioning());
  {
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
  E.Stream = List.Stream;
  E.Abort = List.Abort;
  IXTIFFAddRational(E, 33434, P.EXIF_ExposureTime(), tags);
  IXTIFFAddRational(E, 33437, P.EXIF_FNumber(), tags);
  IXTIFFAddShort(E, 34850, P.EXIF_ExposureProgram(), tags);
  if (P.EXIF_ISOSpeedRatings(1) != 0)
    IXTIFFAddShorts(E, 34855, {std::uint16_t(P.EXIF_ISOSpeedRatings(0)), std::uint16_t(P.EXIF_ISOSpeedRatings(1))});
  else if (P.EXIF_ISOSpeedRatings(0) != 0)
    IXTIFFAddShort(E, 34855, P.EXIF_ISOSpeedRatings(0));
  IXTIFFAddInlineAscii(E, 36864, P.EXIF_ExifVersion());
  IXTIFFAddAscii(E, 36867, P.EXIF_DateTimeOriginal());
  IXTIFFAddAscii(E, 36868, P.EXIF_DateTimeDigitized());
  IXTIFFAddRational(E, 37122, P.EXIF_CompressedBitsPerPixel(), tags);
  IXTIFFAddRational(E, 37377, P.EXIF_ShutterSpeedValue(), tags);
  IXTIFFAddRational(E, 37378, P.EXIF_ApertureValue(), tags);
  IXTIFFAddRational(E, 37379, P.EXIF_BrightnessValue(), tags);
  IXTIFFAddRational(E, 37380, P.EXIF_ExposureBiasValue(), tags);
  IXTIFFAddRational(E, 37381, P.EXIF_MaxApertureValue(), tags);
  IXTIFFAddRational(E, 37382, P.EXIF_SubjectDistance(), tags);
  IXTIFFAddShort(E, 37383, P.EXIF_MeteringMode(), tags);
  IXTIFFAddShort(E, 37384, P.EXIF_LightSource(), tags);
  IXTIFFAddShort(E, 37385, P.EXIF_Flash(), tags);
  IXTIFFAddRational(E, 37386, P.EXIF_FocalLength(), tags);
  IXTIFFAddAscii(E, 37520, P.EXIF_SubsecTime());
  IXTIFFAddAscii(E, 37521, P.EXIF_SubsecTimeOriginal());
  IXTIFFAddAscii(E, 37522, P.EXIF_SubsecTimeDigitized());
  if (!P.EXIF_FlashPixVersion().empty()) IXTIFFAddInlineAscii(E, 40960, P.EXIF_FlashPixVersion());
  IXTIFFAddShort(E, 40961, P.EXIF_ColorSpace(), tags);
  IXTIFFAddShort(E, 40962, P.EXIF_ExifImageWidth(), tags);
  IXTIFFAddShort(E, 40963, P.EXIF_ExifImageHeight(), tags);
  IXTIFFAddAscii(E, 40964, P.EXIF_RelatedSoundFile());
  IXTIFFAddRational(E, 41486, P.EXIF_FocalPlaneXResolution(), tags);
  IXTIFFAddRational(E, 41487, P.EXIF_FocalPlaneYResolution(), tags);
  IXTIFFAddShort(E, 41488, P.EXIF_FocalPlaneResolutionUnit(), tags);
  IXTIFFAddRational(E, 41493, P.EXIF_ExposureIndex(), tags);
  IXTIFFAddShort(E, 41495, P.EXIF_SensingMethod(), tags);
  IXTIFFAddUndefined(E, 41728, P.EXIF_FileSource(), tags);
  IXTIFFAddUndefined(E, 41729, P.EXIF_SceneType(), tags);
  const auto shortIfSet = [&E](int Tag, int v) {
    if (v != -1) IXTIFFAddShort(E, Tag, v);
  };
  shortIfSet(41986, P.EXIF_ExposureMode());
  shortIfSet(41987, P.EXIF_WhiteBalance());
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
  IXTIFFAddLong(List, 34665, IXTIFFWriteDirectory(E, 0));

  IXTIFFWriteGPSIFD(List, P);
}
