// The parameter block's fields read and written as text, by name.
#include <cstdio>
#include <string_view>
#include <type_traits>
#include <unordered_map>

#include "imaging/container/ixexif.h"
#include "imaging/container/ixstreams.h"
#include "imaging/io/imageio.h"
#include "imaging/io/ioparams.h"

namespace {

// Every name the block answers to, in search order.
constexpr std::string_view kNames[] = {
    "FILENAME", "FILETYPESTR", "FILETYPE", "BITSPERSAMPLE", "SAMPLESPERPIXEL", "WIDTH", "HEIGHT", "DPIX", "DPIY",
    "COLORMAPITEM", "COLORMAPCOUNT", "ISNATIVEPIXELFORMAT", "ENABLEADJUSTORIENTATION", "ABORTING",
    "TIFF_COMPRESSIONSTR", "TIFF_COMPRESSION", "TIFF_IMAGEINDEX", "TIFF_SUBINDEX", "TIFF_IMAGECOUNT",
    "TIFF_JPEGQUALITY", "TIFF_ZIPCOMPRESSION", "TIFF_STRIPCOUNT", "TIFF_PHOTOMETINTEPRETSTR",
    "TIFF_PHOTOMETINTEPRET", "TIFF_PLANARCONF", "TIFF_NEWSUBFILETYPE", "TIFF_XPOS", "TIFF_YPOS", "TIFF_GETTILE",
    "TIFF_DOCUMENTNAME", "TIFF_IMAGEDESCRIPTION", "TIFF_PAGENAME", "TIFF_PAGENUMBER", "TIFF_PAGECOUNT",
    "TIFF_JPEGCOLORSPACE", "TIFF_FILLORDER", "TIFF_ORIENTATION", "TIFF_ENABLEADJUSTORIENTATION", "TIFF_BYTEORDER",
    "DCX_IMAGEINDEX", "AVI_FRAMECOUNT", "AVI_FRAMEDELAYTIME", "GIF_VERSION", "GIF_IMAGEINDEX", "GIF_IMAGECOUNT",
    "GIF_XPOS", "GIF_YPOS", "GIF_DELAYTIME", "GIF_TRANSPARENT", "GIF_TRANSPCOLOR", "GIF_INTERLACED",
    "GIF_WINWIDTH", "GIF_WINHEIGHT", "GIF_BACKGROUND", "GIF_RATIO", "JPEG_COLORSPACE", "JPEG_QUALITY",
    "JPEG_DCTMETHOD", "JPEG_OPTIMALHUFFMAN", "JPEG_SMOOTH", "JPEG_PROGRESSIVE", "JPEG_SCALE_USED", "JPEG_SCALE",
    "JPEG_ENABLEADJUSTORIENTATION", "JPEG_GETEXIFTHUMBNAIL", "JPEG_WARNINGTOT", "JPEG_WARNINGCODE",
    "JPEG_ORIGINALWIDTH", "JPEG_ORIGINALHEIGHT", "ORIGINALWIDTH", "ORIGINALHEIGHT", "JPEG_CROMASUBSAMPLING",
    "PCX_VERSION", "PCX_COMPRESSION", "BMP_VERSION", "BMP_COMPRESSION", "BMP_HANDLETRANSPARENCY",
    "BMPRAW_CHANNELORDER", "BMPRAW_PLANES", "BMPRAW_ROWALIGN", "BMPRAW_HEADERSIZE", "BMPRAW_DATAFORMAT",
    "ICO_IMAGEINDEX", "ICO_BACKGROUND", "CUR_IMAGEINDEX", "CUR_XHOTSPOT", "CUR_YHOTSPOT", "CUR_BACKGROUND",
    "PNG_INTERLACED", "PNG_BACKGROUND", "PNG_FILTER", "PNG_COMPRESSION", "PSD_LOADLAYERS", "PSD_REPLACELAYERS",
    "PSD_HASPREMULTIPLIEDALPHA", "HDP_IMAGEQUALITY", "HDP_LOSSLESS", "TGA_XPOS", "TGA_YPOS", "TGA_COMPRESSED",
    "TGA_DESCRIPTOR", "TGA_AUTHOR", "TGA_DATE", "TGA_IMAGENAME", "TGA_BACKGROUND", "TGA_ASPECTRATIO",
    "TGA_GAMMA", "TGA_GRAYLEVEL", "J2000_COLORSPACE", "J2000_RATE", "J2000_SCALABLEBY", "PS_PAPERWIDTH",
    "PS_PAPERHEIGHT", "PS_COMPRESSION", "PS_TITLE", "PDF_PAPERWIDTH", "PDF_PAPERHEIGHT", "PDF_COMPRESSION",
    "PDF_TITLE", "PDF_AUTHOR", "PDF_SUBJECT", "PDF_KEYWORDS", "PDF_CREATOR", "PDF_PRODUCER", "EXIF_HASEXIF",
    "EXIF_IMAGEDESCRIPTION", "EXIF_MAKE", "EXIF_MODEL", "EXIF_ORIENTATION", "EXIF_XRESOLUTION",
    "EXIF_YRESOLUTION", "EXIF_RESOLUTIONUNIT", "EXIF_SOFTWARE", "EXIF_DATETIME", "EXIF_COPYRIGHT",
    "EXIF_EXPOSURETIME", "EXIF_FNUMBER", "EXIF_EXPOSUREPROGRAM", "EXIF_EXIFVERSION", "EXIF_DATETIMEORIGINAL",
    "EXIF_DATETIMEDIGITIZED", "EXIF_COMPRESSEDBITSPERPIXEL", "EXIF_SHUTTERSPEEDVALUE", "EXIF_APERTUREVALUE",
    "EXIF_BRIGHTNESSVALUE", "EXIF_EXPOSUREBIASVALUE", "EXIF_MAXAPERTUREVALUE", "EXIF_SUBJECTDISTANCE",
    "EXIF_METERINGMODE", "EXIF_LIGHTSOURCE", "EXIF_FLASH", "EXIF_FOCALLENGTH", "EXIF_SUBSECTIME",
    "EXIF_SUBSECTIMEORIGINAL", "EXIF_SUBSECTIMEDIGITIZED", "EXIF_FLASHPIXVERSION", "EXIF_COLORSPACE",
    "EXIF_EXIFIMAGEWIDTH", "EXIF_EXIFIMAGEHEIGHT", "EXIF_RELATEDSOUNDFILE", "EXIF_FOCALPLANEXRESOLUTION",
    "EXIF_FOCALPLANEYRESOLUTION", "EXIF_FOCALPLANERESOLUTIONUNIT", "EXIF_EXPOSUREINDEX", "EXIF_SENSINGMETHOD",
    "EXIF_FILESOURCE", "EXIF_SCENETYPE", "EXIF_USERCOMMENT", "EXIF_USERCOMMENTCODE", "EXIF_EXPOSUREMODE",
    "EXIF_WHITEBALANCE", "EXIF_DIGITALZOOMRATIO", "EXIF_FOCALLENGTHIN35MMFILM", "EXIF_SCENECAPTURETYPE",
    "EXIF_GAINCONTROL", "EXIF_CONTRAST", "EXIF_SATURATION", "EXIF_SHARPNESS", "EXIF_SUBJECTDISTANCERANGE",
    "EXIF_IMAGEUNIQUEID", "EXIF_ARTIST", "EXIF_ISOSPEEDRATINGS0", "EXIF_ISOSPEEDRATINGS1", "EXIF_XPRATING",
    "EXIF_XPTITLE", "EXIF_XPCOMMENT", "EXIF_XPAUTHOR", "EXIF_XPKEYWORDS", "EXIF_XPSUBJECT", "EXIF_WHITEPOINT0",
    "EXIF_WHITEPOINT1", "EXIF_YCBCRCOEFFICIENTS0", "EXIF_YCBCRCOEFFICIENTS1", "EXIF_YCBCRCOEFFICIENTS2",
    "EXIF_YCBCRPOSITIONING", "EXIF_GPSVERSIONID", "EXIF_GPSLATITUDE", "EXIF_GPSLATITUDEREF",
    "EXIF_GPSLATITUDEDEGREES", "EXIF_GPSLATITUDEMINUTES", "EXIF_GPSLATITUDESECONDS", "EXIF_GPSLONGITUDE",
    "EXIF_GPSLONGITUDEREF", "EXIF_GPSLONGITUDEDEGREES", "EXIF_GPSLONGITUDEMINUTES", "EXIF_GPSLONGITUDESECONDS",
    "EXIF_GPSALTITUDEREF", "EXIF_GPSALTITUDE", "EXIF_GPSTIMESTAMPHOUR", "EXIF_GPSTIMESTAMPMINUTE",
    "EXIF_GPSTIMESTAMPSECOND", "EXIF_GPSSATELLITES", "EXIF_GPSSTATUS", "EXIF_GPSMEASUREMODE", "EXIF_GPSDOP",
    "EXIF_GPSSPEEDREF", "EXIF_GPSSPEED", "EXIF_GPSTRACKREF", "EXIF_GPSTRACK", "EXIF_GPSIMGDIRECTIONREF",
    "EXIF_GPSIMGDIRECTION", "EXIF_GPSMAPDATUM", "EXIF_GPSDESTLATITUDEREF", "EXIF_GPSDESTLATITUDEDEGREES",
    "EXIF_GPSDESTLATITUDEMINUTES", "EXIF_GPSDESTLATITUDESECONDS", "EXIF_GPSDESTLONGITUDEREF",
    "EXIF_GPSDESTLONGITUDEDEGREES", "EXIF_GPSDESTLONGITUDEMINUTES", "EXIF_GPSDESTLONGITUDESECONDS",
    "EXIF_GPSDESTBEARINGREF", "EXIF_GPSDESTBEARING", "EXIF_GPSDESTDISTANCEREF", "EXIF_GPSDESTDISTANCE",
    "EXIF_GPSDATESTAMP", "RAW_HALFSIZE", "RAW_GAMMA", "RAW_BRIGHT", "RAW_REDSCALE", "RAW_BLUESCALE",
    "RAW_QUICKINTERPOLATE", "RAW_USEAUTOWB", "RAW_USECAMERAWB", "RAW_FOURCOLORRGB", "RAW_CAMERA",
    "RAW_GETEXIFTHUMBNAIL", "RAW_AUTOADJUSTCOLORS", "RAW_EXTRAPARAMS", "MEDIAFILE_FRAMECOUNT",
    "MEDIAFILE_FRAMEDELAYTIME", "IMAGEINDEX", "IMAGECOUNT", "GETTHUMBNAIL", "ISRESOURCE", "XMP_INFO",
};

// The highest ordinal of each enumeration, so that a value out of range is not stored.
template <class E> constexpr int EnumMax();
// Store compares a parsed ordinal with this bound, so the accepted range for an enumeration is 0
// up to the value returned here. The primary template has no body: an enumeration type that
// reaches Store without a specialisation in this list does not build. When an enumerator is added
// after the last one of an enumeration, its entry has to move with it, or the new ordinal is
// refused by name.
template <> constexpr int EnumMax<TIOTIFFCompression>() { return ioTIFF_UNKNOWN; }
template <> constexpr int EnumMax<TIOTIFFPhotometInterpret>() { return ioTIFF_CIELAB; }
template <> constexpr int EnumMax<TIOByteOrder>() { return ioLittleEndian; }
template <> constexpr int EnumMax<TIXGIFAction>() { return ioGIF_RestorePrev; }
template <> constexpr int EnumMax<TIOJPEGColorspace>() { return ioJPEG_YCbCrK; }
template <> constexpr int EnumMax<TIOJPEGDctMethod>() { return ioJPEG_FLOAT; }
template <> constexpr int EnumMax<TIOJPEGCromaSubsampling>() { return ioJPEG_NONE; }
template <> constexpr int EnumMax<TIOJPEGScale>() { return ioJPEG_EIGHTH; }
template <> constexpr int EnumMax<TIOJ2000ColorSpace>() { return ioJ2000_YCbCr; }
template <> constexpr int EnumMax<TIOJ2000ScalableBy>() { return ioJ2000_Resolution; }
template <> constexpr int EnumMax<TIOPCXCompression>() { return ioPCX_RLE; }
template <> constexpr int EnumMax<TIOBMPVersion>() { return ioBMP_BMOS2V2; }
template <> constexpr int EnumMax<TIOBMPCompression>() { return ioBMP_RLE; }
template <> constexpr int EnumMax<TIOPNGFilter>() { return ioPNG_FILTER_ALL; }
template <> constexpr int EnumMax<TIXDICOMRange>() { return ixdrSetBlackWhite; }
template <> constexpr int EnumMax<TIOPSCompression>() { return ioPS_JPEG; }
template <> constexpr int EnumMax<TIOPDFCompression>() { return ioPDF_LZW; }
template <> constexpr int EnumMax<TIOBMPRAWChannelOrder>() { return coBGR; }
template <> constexpr int EnumMax<TIOBMPRAWPlanes>() { return plPlanar; }
template <> constexpr int EnumMax<TIOBMPRAWDataFormat>() { return dfTextHex; }

// Values stored when the text does not convert (0 for every entry not here).
struct TFallback {
  // Compared with the normalised name, so an entry has to be spelled in upper case to be found.
  std::string_view Name;
  // Held as a double so that one table serves whole and fractional fields; ParseIntOr truncates it
  // to an integer, while ParseRealOr passes it through, as 0.9 for HDP_IMAGEQUALITY needs.
  double Value;
};
// Consulted for integer, enumeration and real fields; Store ignores the fallback for booleans,
// colours and strings. For an enumeration the fallback still goes through the range check, so a
// negative one would leave the field unchanged instead of being stored.
constexpr TFallback kFallbacks[] = {
    {"BITSPERSAMPLE", 8}, {"SAMPLESPERPIXEL", 8}, {"BMPRAW_ROWALIGN", 8}, {"WIDTH", 1}, {"HEIGHT", 1},
    {"DPIX", 1}, {"DPIY", 1}, {"TIFF_FILLORDER", 1}, {"TIFF_ORIENTATION", 1}, {"TIFF_BYTEORDER", 1},
    {"JPEG_CROMASUBSAMPLING", 1}, {"PNG_COMPRESSION", 1}, {"TIFF_GETTILE", -1}, {"EXIF_EXPOSUREPROGRAM", -1},
    {"EXIF_METERINGMODE", -1}, {"EXIF_LIGHTSOURCE", -1}, {"EXIF_FLASH", -1}, {"EXIF_COLORSPACE", -1},
    {"EXIF_FOCALPLANERESOLUTIONUNIT", -1}, {"EXIF_SENSINGMETHOD", -1}, {"EXIF_FILESOURCE", -1},
    {"EXIF_SCENETYPE", -1}, {"EXIF_EXPOSUREMODE", -1}, {"EXIF_WHITEBALANCE", -1},
    {"EXIF_FOCALLENGTHIN35MMFILM", -1}, {"EXIF_SCENECAPTURETYPE", -1}, {"EXIF_GAINCONTROL", -1},
    {"EXIF_CONTRAST", -1}, {"EXIF_SATURATION", -1}, {"EXIF_SHARPNESS", -1}, {"EXIF_SUBJECTDISTANCERANGE", -1},
    {"EXIF_XPRATING", -1}, {"PS_PAPERWIDTH", 595}, {"PDF_PAPERWIDTH", 595}, {"PS_PAPERHEIGHT", 842},
    {"PDF_PAPERHEIGHT", 842}, {"HDP_IMAGEQUALITY", 0.9}, {"EXIF_FNUMBER", -1}, {"EXIF_SHUTTERSPEEDVALUE", -1},
    {"EXIF_APERTUREVALUE", -1}, {"EXIF_SUBJECTDISTANCE", -1}, {"EXIF_FOCALLENGTH", -1},
    {"EXIF_FOCALPLANEXRESOLUTION", -1}, {"EXIF_FOCALPLANEYRESOLUTION", -1}, {"EXIF_EXPOSUREINDEX", -1},
    {"EXIF_DIGITALZOOMRATIO", -1}, {"EXIF_BRIGHTNESSVALUE", -1000}, {"EXIF_EXPOSUREBIASVALUE", -1000},
    {"EXIF_MAXAPERTUREVALUE", -1000},
};

// Linear search, first match wins. A name without an entry yields 0, which is therefore what
// unreadable text stores in such a numeric field.
double FallbackOf(std::string_view Name) {
  for (const TFallback& f : kFallbacks)
    if (f.Name == Name) return f.Value;
  return 0;
}

/// A strict decimal integer (no hexadecimal, no blanks), as the by-name form takes it.
bool ParseInt(const std::string& Text, std::int32_t& Value) {
  // Value is written on success alone, so a caller may pass an uninitialised variable as long as
  // it checks the result first.
  if (Text.empty()) return false;
  // One leading sign is skipped here and applied after the loop. The next check refuses a sign
  // with no digits behind it, such as "-".
  std::size_t i = (Text[0] == '-' || Text[0] == '+') ? 1 : 0;
  if (i == Text.size()) return false;
  long long v = 0;
  for (; i < Text.size(); ++i) {
    if (Text[i] < '0' || Text[i] > '9') return false;
    v = v * 10 + (Text[i] - '0');
    // Checked after each digit so that v cannot overflow however long the text is: v is at most
    // 2147483648 before the next multiplication by ten, which a long long holds easily. The limit
    // is one above INT32_MAX because the sign is not applied yet and "-2147483648" must still get
    // through.
    if (v > 2147483648LL) return false;
  }
  if (Text[0] == '-') v = -v;
  // Settles the one magnitude the loop lets through for both signs: "2147483648" is refused here,
  // "-2147483648" is accepted.
  if (v > INT32_MAX || v < INT32_MIN) return false;
  Value = std::int32_t(v);
  return true;
}

// Overload set that picks the text form by the field's static type. Pass a std::string for text: a
// const char* would select the bool overload, since the built-in pointer-to-bool conversion ranks
// above constructing a string.
std::string Format(std::int32_t v) { return std::to_string(v); }
std::string Format(bool v) { return IXBoolToStrW(v); }
std::string Format(double v) { return IXFloatToStrDotW(v); }
std::string Format(const TRGB& v) { return IXRGBToStrW(v); }
std::string Format(const std::string& v) { return v; }
// Enumerations are written as their ordinal, the same form Store reads back. Being an exact match,
// this template is preferred to the integer overload even for unscoped enumerations.
template <class E, std::enable_if_t<std::is_enum_v<E>, int> = 0>
std::string Format(E v) {
  return std::to_string(int(v));
}

// Empty, malformed or out-of-range text all give the fallback, cut to an integer. v is read only
// after ParseInt has succeeded, which is why it needs no initial value.
std::int32_t ParseIntOr(const std::string& Text, double Fallback) {
  std::int32_t v;
  return ParseInt(Text, v) ? v : std::int32_t(Fallback);
}
// Conversion failure is recognised by the default coming back unchanged, hence the exact
// comparison with kNone. The fallback is substituted afterwards, so it never takes part in that
// test.
double ParseRealOr(const std::string& Text, double Fallback) {
  constexpr long double kNone = -1.0e300L;  // no text converts to this
  const long double v = IXWideStrToFloatDef(Text, kNone);
  return v == kNone ? Fallback : double(v);
}

// Writes the text into a field of type T through its setter; false when the
// value is refused (an enumeration ordinal out of range).
template <class T, class Setter>
bool Store(const std::string& Text, double Fallback, Setter&& set) {
  // The chain has to be "if constexpr": the setter takes one particular type, and a plain "if"
  // would also compile the calls that pass it a colour or a string. A type outside the chain
  // stores nothing and still returns true; kNamedType keeps such fields out of the accessor map.
  if constexpr (std::is_same_v<T, std::int32_t>) {
    set(ParseIntOr(Text, Fallback));
  } else if constexpr (std::is_same_v<T, bool>) {
    set(IXStrToBoolW(Text));
  } else if constexpr (std::is_same_v<T, double>) {
    set(ParseRealOr(Text, Fallback));
  } else if constexpr (std::is_same_v<T, TRGB>) {
    set(IXStrToRGBW(Text));
  } else if constexpr (std::is_same_v<T, std::string>) {
    set(Text);
  } else if constexpr (std::is_enum_v<T>) {
    // The fallback is applied before the range check. For TIFF_PHOTOMETINTEPRET, which has no
    // fallback entry, "abc" becomes 0 and is stored as ordinal 0, whereas "-1" converts properly
    // and is then refused, leaving the field as it was.
    const std::int32_t v = ParseIntOr(Text, Fallback);
    if (v < 0 || v > EnumMax<T>()) return false;
    set(T(v));
  }
  return true;
}

// A pair of plain function pointers, so the lambdas placed here must not capture anything; the
// block arrives as a parameter. Set returns nothing, which means that a value refused by Store
// goes unreported.
struct TAccessor {
  std::string (*Get)(const TIOParamBlock&);
  void (*Set)(TIOParamBlock&, const std::string&, double);
};

// The types that can travel as text. This list, the branches of Store and the Format overloads
// have to agree: a type added here alone would fail to format or be silently dropped on writing.
template <class T>
constexpr bool kNamedType = std::is_same_v<T, std::int32_t> || std::is_same_v<T, bool> ||
                            std::is_same_v<T, double> || std::is_same_v<T, TRGB> ||
                            std::is_same_v<T, std::string> || std::is_enum_v<T>;

// Lets the accessor lambdas compile for fields of other types too. The test in TV_NAMED is an
// ordinary "if" outside a template, so its body is compiled for each field in the lists, including
// those it then leaves out at run time.
template <class T>
std::string FormatAny(const T& v) {
  if constexpr (kNamedType<T>) return Format(v);
  else return {};
}

// Name of a field -> its accessor: the default rule, generated from the field lists.
const std::unordered_map<std::string, TAccessor>& Accessors() {
  // Built on the first call and kept for the life of the program; the language makes the
  // initialisation of a local static happen once even when threads race for it.
  static const std::unordered_map<std::string, TAccessor> map = [] {
    std::unordered_map<std::string, TAccessor> m;
    auto add = [&m](std::string Name, TAccessor A) {
      // Keys are folded to upper case because lookups come in through Normalised, which does the
      // same. A key left in mixed case would never be found.
      for (char& c : Name) c = char(std::toupper(static_cast<unsigned char>(c)));
      // emplace keeps the existing entry when a key is already present, so for two field names
      // that differ in case alone the first one listed wins.
      m.emplace(std::move(Name), A);
    };
// Expands once per field and registers a getter and a setter under the field's own name. A listed
// field must offer name() and Set followed by that name, even if its type is not a named one,
// because the lambdas are compiled regardless.
#define TV_NAMED(type, name, ...)                                                                     \
  if (kNamedType<type>)                                                                               \
    add(#name, TAccessor{[](const TIOParamBlock& P) { return FormatAny(P.name()); },                   \
                         [](TIOParamBlock& P, const std::string& Text, double Fallback) {             \
                           Store<type>(Text, Fallback, [&P](const type& v) { P.Set##name(v); });      \
                         }});
    // The field lists take one macro per category of field; passing the same one in each position
    // gives all categories the same treatment.
    TV_IOPARAMS_FIELDS(TV_NAMED, TV_NAMED)
    TV_IOPARAMS_EXIF_FIELDS(TV_NAMED, TV_NAMED, TV_NAMED)
#undef TV_NAMED
    return m;
  }();
  // The reference stays valid between calls, and nothing changes the map after it has been built.
  return map;
}

// The gate in front of both GetProperty and SetProperty, expecting a normalised name. A field that
// has an accessor but is absent from kNames cannot be reached by name, so a new field must be
// added there as well.
bool InTable(const std::string& Name) {
  // Palette entries carry their index in the name, so the prefix alone is enough here and
  // ColorMapIndex judges the rest. A name shorter than 12 characters is safe to compare: it simply
  // does not match.
  if (Name.compare(0, 12, "COLORMAPITEM") == 0) return true;
  for (std::string_view n : kNames)
    if (n == Name) return true;
  return false;
}

// Makes names case-insensitive: "Tiff_XPos" and "TIFF_XPOS" reach the same field. The cast to
// unsigned char matters because toupper is undefined for negative values, which a plain char may
// hold for non-ASCII bytes.
std::string Normalised(const std::string& Name) {
  std::string n = IXRemoveControlChars(Name);
  for (char& c : n) c = char(std::toupper(static_cast<unsigned char>(c)));
  return n;
}

// Palette index named after "COLORMAPITEM"; -1 when it is outside the palette.
int ColorMapIndex(const TIOParamBlock& P, const std::string& Name) {
  std::int32_t i = 0;
  // The 12 characters of "COLORMAPITEM" are skipped, so "COLORMAPITEM17" gives 17; the callers
  // have already checked the prefix, which keeps substr within the string. A suffix that is
  // missing or not a number selects entry 0.
  if (!ParseInt(Name.substr(12), i)) i = 0;
  // The palette pointer is tested first, so a block without a palette gives -1 for any index. With
  // 16 colours, 15 is the last index accepted.
  return (P.ColorMap() && i >= 0 && i < P.ColorMapCount()) ? i : -1;
}

// Indexed by the ordinal of the compression, 0 to 10, so the order must follow the enumeration: 4
// is "G4FAX", 5 is "LZW". The bound in GetProperty is a literal 10 and has to change together with
// this array.
const char* const kCompressionNames[] = {"UNCOMPRESSED", "CCITT1D", "G3FAX1D",  "G3FAX2D", "G4FAX",  "LZW",
                                         "OLDJPEG",      "JPEG",    "PACKBITS", "ZIP",     "DEFLATE"};
// Indexed by the photometric ordinal, 0 to 7, under the same arrangement: GetProperty tests
// against a literal 7.
const char* const kPhotometricNames[] = {"WB", "BW", "RGB", "RGBPAL", "TRANSPMASK", "CMYK", "YCBCR", "CIELAB"};

// Dates by name are written and read as year-month-day, whatever the locale.
std::string FormatDate(double Value) {
  // The time of day is decoded along with the date because the call delivers both, and is then
  // dropped from the text.
  int y, mo, d, h, mi, s;
  IXDecodeDateTime(Value, y, mo, d, h, mi, s);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, mo, d);
  return buf;
}
bool ParseDate(const std::string& Text, double& Value) {
  int y, mo, d;
  char tail;
  // The trailing %c detects leftovers: "2024-03-05" converts three items and passes, "2024-03-05x"
  // converts four and is refused. Zero padding is not required, so "2024-3-5" passes as well.
  if (std::sscanf(Text.c_str(), "%d-%d-%d%c", &y, &mo, &d, &tail) != 3) return false;
  // The scan checks the shape alone; whether the date can be encoded is left to this call, whose
  // result becomes the answer. The time is set to midnight.
  return IXTryEncodeDateTime(y, mo, d, 0, 0, 0, Value);
}

}  // namespace

// Reads in three stages: the name is normalised and checked against the table, names needing
// special treatment are answered one by one, and whatever remains goes to the generated accessors.
// A special case must stand before the accessor lookup to take effect.
std::string TIOParamBlock::GetProperty(const std::string& Name) const {
  const std::string n = Normalised(Name);
  // An unknown name yields this literal text, not an empty string, which is how a caller can tell
  // it from a known property with nothing to show.
  if (!InTable(n)) return "INVALID PROPERTY";
  if (n.compare(0, 12, "COLORMAPITEM") == 0) {
    const int i = ColorMapIndex(*this, n);
    // An index outside the palette reads as an empty string.
    return i < 0 ? std::string() : IXRGBToStrW(ColorMap()[i]);
  }
  if (n == "FILETYPESTR") return FileTypeStr();
  if (n == "COLORMAPCOUNT") return Format(ColorMapCount());
  if (n == "ISNATIVEPIXELFORMAT") return Format(IsNativePixelFormat);
  // A block that is not attached to an image I/O object reports false.
  if (n == "ABORTING") return Format(fImageIO ? fImageIO->Aborting() : false);
  if (n == "TIFF_COMPRESSIONSTR") {
    const int c = int(TIFF_Compression());
    // Ordinals past the end of the name table read as "UNKNOWN" instead of indexing beyond it.
    return c <= 10 ? kCompressionNames[c] : "UNKNOWN";
  }
  if (n == "TIFF_PHOTOMETINTEPRETSTR") {
    const int c = int(TIFF_PhotometInterpret());
    return c <= 7 ? kPhotometricNames[c] : "UNKNOWN";
  }
  if (n == "TIFF_PHOTOMETINTEPRET") return Format(TIFF_PhotometInterpret());
  if (n == "GIF_TRANSPARENT") return Format(GIF_FlagTranspColor());
  if (n == "EXIF_HASEXIF") return Format(EXIF_HasEXIFData());
  if (n == "JPEG_ORIGINALWIDTH") return Format(OriginalWidth());
  if (n == "JPEG_ORIGINALHEIGHT") return Format(OriginalHeight());
  if (n == "JPEG_WARNINGTOT") return Format(JPEG_WarningTot());
  if (n == "JPEG_WARNINGCODE") return Format(JPEG_WarningCode());
  if (n == "MEDIAFILE_FRAMEDELAYTIME") return Format(MEDIAFILE_FrameDelayTime());
  // The element index is the last character of the name: '1' - '0' is 1. The table check has
  // already limited which digits can occur.
  if (n == "EXIF_ISOSPEEDRATINGS0" || n == "EXIF_ISOSPEEDRATINGS1") return Format(EXIF_ISOSpeedRatings(n.back() - '0'));
  if (n == "EXIF_WHITEPOINT0" || n == "EXIF_WHITEPOINT1") return Format(EXIF_WhitePoint(n.back() - '0'));
  // Comparing the 22-character prefix is enough, because the names in the table that begin with it
  // end in 0, 1 or 2.
  if (n.compare(0, 22, "EXIF_YCBCRCOEFFICIENTS") == 0) return Format(EXIF_YCbCrCoefficients(n.back() - '0'));
  if (n == "EXIF_GPSLATITUDE") return Format(EXIF_GPSLatitude());
  if (n == "EXIF_GPSLONGITUDE") return Format(EXIF_GPSLongitude());
  // Handled ahead of the accessors so that the date appears as year-month-day; the general form
  // for a double would print the bare number.
  if (n == "TGA_DATE") return FormatDate(TGA_Date());
  const auto& m = Accessors();
  const auto it = m.find(n);
  // A name that is in the table but has neither a special case nor an accessor reads as empty.
  return it == m.end() ? std::string() : it->second.Get(*this);
}

// Counterpart of GetProperty with the same stages, but it reports nothing: unknown names,
// read-only names and refused values all return quietly. A caller that needs to know whether a
// value was taken has to read it back.
void TIOParamBlock::SetProperty(const std::string& Name, const std::string& Value) {
  const std::string n = Normalised(Name);
  if (!InTable(n)) return;
  // The value is stripped like the name, so control characters do not survive in text fields set
  // by name either.
  const std::string v = IXRemoveControlChars(Value);
  // Names that can be read but not set here. They have to be turned away before the lookup below,
  // where a generated setter could otherwise accept them.
  if (n == "FILENAME" || n == "FILETYPESTR" || n == "FILETYPE" || n == "COLORMAPCOUNT" ||
      n == "TIFF_IMAGECOUNT" || n == "GIF_IMAGECOUNT" || n == "PSD_HASPREMULTIPLIEDALPHA" ||
      n == "TIFF_COMPRESSIONSTR" || n == "TIFF_PHOTOMETINTEPRETSTR")
    return;
  const double fallback = FallbackOf(n);
  if (n.compare(0, 12, "COLORMAPITEM") == 0) {
    const int i = ColorMapIndex(*this, n);
    // Writes straight into the block's palette; ColorMapIndex has already confirmed that the
    // palette exists and that the index lies inside it.
    if (i >= 0) ColorMap()[i] = IXStrToRGBW(v);
    return;
  }
  if (n == "ISNATIVEPIXELFORMAT") {
    IsNativePixelFormat = IXStrToBoolW(v);
  } else if (n == "ABORTING") {
    // Without an attached image I/O object there is nowhere to keep the flag, and the request is
    // dropped.
    if (fImageIO) fImageIO->SetAborting(IXStrToBoolW(v));
  } else if (n == "TIFF_PHOTOMETINTEPRET") {
    // The result of Store is ignored, so an ordinal out of range leaves the present value in
    // place.
    Store<TIOTIFFPhotometInterpret>(v, fallback, [this](TIOTIFFPhotometInterpret x) { SetTIFF_PhotometInterpret(x); });
  } else if (n == "GIF_TRANSPARENT") {
    SetGIF_FlagTranspColor(IXStrToBoolW(v));
  } else if (n == "EXIF_HASEXIF") {
    SetEXIF_HasEXIFData(IXStrToBoolW(v));
  } else if (n == "JPEG_ORIGINALWIDTH" || n == "ORIGINALWIDTH") {
    // Both spellings set the same field. Neither has a fallback entry, so text that is not an
    // integer stores 0.
    SetOriginalWidth(ParseIntOr(v, fallback));
  } else if (n == "JPEG_ORIGINALHEIGHT" || n == "ORIGINALHEIGHT") {
    SetOriginalHeight(ParseIntOr(v, fallback));
  } else if (n == "JPEG_WARNINGTOT") {
    SetJPEG_WarningTot(ParseIntOr(v, fallback));
  } else if (n == "JPEG_WARNINGCODE") {
    SetJPEG_WarningCode(ParseIntOr(v, fallback));
  } else if (n == "MEDIAFILE_FRAMEDELAYTIME") {
    SetMEDIAFILE_FrameDelayTime(ParseRealOr(v, fallback));
  } else if (n == "EXIF_ISOSPEEDRATINGS0" || n == "EXIF_ISOSPEEDRATINGS1") {
    // The index comes from the name's final digit, as in GetProperty, and the element not named is
    // left to its own property.
    SetEXIF_ISOSpeedRatings(n.back() - '0', ParseIntOr(v, fallback));
  } else if (n == "EXIF_WHITEPOINT0" || n == "EXIF_WHITEPOINT1") {
    SetEXIF_WhitePoint(n.back() - '0', ParseRealOr(v, fallback));
  } else if (n.compare(0, 22, "EXIF_YCBCRCOEFFICIENTS") == 0) {
    SetEXIF_YCbCrCoefficients(n.back() - '0', ParseRealOr(v, fallback));
  } else if (n == "EXIF_GPSLATITUDE") {
    SetEXIF_GPSLatitude(ParseRealOr(v, fallback));
  } else if (n == "EXIF_GPSLONGITUDE") {
    SetEXIF_GPSLongitude(ParseRealOr(v, fallback));
  } else if (n == "TGA_DATE") {
    double d;
    // Unlike the numeric fields, a date that does not parse stores no fallback: d is unset in that
    // case and the field keeps its value.
    if (ParseDate(v, d)) SetTGA_Date(d);
  } else {
    const auto& m = Accessors();
    const auto it = m.find(n);
    // Names in the table without a setter of any kind end here and are ignored.
    if (it == m.end()) return;
    try {
      it->second.Set(*this, v, fallback);
    } catch (...) {
      // A real that cannot be stored leaves the field as it was.
    }
  }
}
