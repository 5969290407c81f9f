#pragma once
/// One ICC colour profile as found in an image or profile file, and the
/// conversion of pixel rows from it to another profile through the colour
/// management library (LittleCMS).
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/container/ixdefs.h"
#include "imaging/container/ixvcl.h"

class TIXBitmap;

/// Pixel layouts a transform reads and writes.
enum TIXColorSpace : std::uint8_t {
  ixcmsRGB = 0,       ///< 3 bytes R, G, B
  ixcmsBGR = 1,       ///< 3 bytes B, G, R
  ixcmsCMYK = 2,      ///< 4 bytes C, M, Y, K, stored inverted (255 = no ink)
  ixcmsCMYK6 = 3,     ///< 6-byte pixels, the first 4 bytes C, M, Y, K, not inverted
  ixcmsCIELab = 4,    ///< TCIELab: L x 2.55, signed a and b
  ixcmsGray8 = 5,     ///< 1 byte
  ixcmsRGB48 = 6,     ///< three 16-bit words R, G, B in host order
  ixcmsRGB48_SE = 7,  ///< the same with each word's bytes swapped
  ixcmsYCBCR = 8,     ///< 3 bytes Y, Cb, Cr
};

/// Empty -> loaded (bytes, opened profile, header texts) -> transforming (one
/// prepared transform, reused while layouts, intent and flags stay the same) ->
/// applied (the transform was released, so the pixels carry the conversion).
/// Used by one thread at a time.
class TIXICC {
 public:
  /// The flag is kept for callers; every profile goes through the one library.
  explicit TIXICC(bool UseLCMS = true);
  ~TIXICC();
  TIXICC(const TIXICC&) = delete;
  TIXICC& operator=(const TIXICC&) = delete;

  /// Clear, keep a copy of the bytes, open them.
  void LoadFromBuffer(const void* buffer, std::int32_t bufferlen);
  /// With StandardICC the rest of the stream from its position is the profile;
  /// otherwise a 32-bit little-endian length comes first.
  void LoadFromStream(TStream* Stream, bool StandardICC);
  /// Raises EFOpenError when the file cannot be opened.
  void LoadFromFile(const std::string& FileName);
  void SaveToStream(TStream* Stream, bool StandardICC) const;
  /// Clear, then a copy of Source's profile (nullptr only clears).
  void Assign(const TIXICC* Source);
  /// Releases the transform and the profile and frees the bytes; the texts stay.
  void Clear();
  /// A profile is open.
  bool IsValid() const { return fMSProfile != nullptr; }
  /// Clear, then the sRGB profile (no bytes kept, texts not refreshed).
  void Assign_sRGBProfile();
  /// These leave the object empty: no built-in Lab or XYZ profile is kept.
  void Assign_LabProfile(double WhitePoint_x, double WhitePoint_y, double WhitePoint_Y_);
  void Assign_LabProfileFromTemp(int TempK);
  void Assign_LabProfileD50();
  void Assign_XYZProfile();

  bool IsTransforming() const { return fMSTransform != nullptr; }
  /// Releases the prepared transform, if any; the profile then counts as applied.
  void FreeTransform();
  /// Whether pixels of that layout suit this profile's colour space (true when unknown).
  bool CheckTransform(TIXColorSpace InputFormat) const;
  /// ImageWidth pixels from this profile to Destination's. Only ixcmsBGR and
  /// ixcmsCMYK outputs are written. False (and nothing written) when no
  /// transform can be made.
  bool Transform(TIXICC* Destination, TIXColorSpace InputFormat, TIXColorSpace OutputFormat, std::int32_t Intent,
                 std::int32_t Flags, const void* InputBuffer, void* OutputBuffer, std::int32_t ImageWidth);
  /// Gives DestinationBitmap the source's size and transforms row by row,
  /// stopping at the first row that fails; false for an image without rows.
  bool Apply(TIXBitmap* SourceBitmap, TIXColorSpace SourceFormat, TIXBitmap* DestinationBitmap,
             TIXColorSpace DestinationFormat, TIXICC* DestinationProfile, std::int32_t Intent, std::int32_t Flags);
  /// The same in place.
  bool Apply2(TIXBitmap* Bitmap, TIXColorSpace SourceFormat, TIXColorSpace DestinationFormat,
              TIXICC* DestinationProfile, std::int32_t Intent, std::int32_t Flags);
  /// Converts the whole image into DestPixelFormat through DestProfile (ix8g,
  /// ix24RGB, ixCMYK, ix48RGB, ixCIELab); false and unchanged for other formats.
  bool ConvertBitmap(TIXBitmap* Bitmap, TIXPixelFormat DestPixelFormat, TIXICC* DestProfile);

  void* MSProfile() const { return fMSProfile; }
  void* MSTransform() const { return fMSTransform; }
  bool IsApplied() const { return fApplied; }
  const std::uint8_t* Raw() const { return fRaw.empty() ? nullptr : fRaw.data(); }
  std::int32_t RawLength() const { return std::int32_t(fRaw.size()); }
  const std::string& Copyright() const { return fCopyright; }
  const std::string& Description() const { return fDescription; }
  const std::string& InputColorSpace() const { return fInputColorSpace; }
  const std::string& OutputColorSpace() const { return fOutputColorSpace; }

 private:
  void OpenRaw();
  static void* SharedTransform(const TIXICC& In, const TIXICC& Out, TIXColorSpace InputFormat,
                               TIXColorSpace OutputFormat);
  void ReadHeaderTexts();

  std::vector<std::uint8_t> fRaw;
  void* fMSProfile = nullptr;    // cmsHPROFILE
  bool fApplied = false;
  bool fIsSRGB = false;          // opened by Assign_sRGBProfile, so that Assign can copy it
  TIXColorSpace fInputFormat = ixcmsRGB, fOutputFormat = ixcmsRGB;
  std::int32_t fIntent = 0, fFlags = 0;
  void* fMSTransform = nullptr;  // cmsHTRANSFORM
  bool fSharedTransform = false; // fMSTransform belongs to the process-wide cache
  std::string fCopyright;
  std::string fDescription;
  std::string fInputColorSpace;
  std::string fOutputColorSpace;
};
