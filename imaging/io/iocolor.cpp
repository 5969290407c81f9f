/*
 * Converts pixels between colour spaces, through ICC profiles when colour management is on and the
 * profiles fit, otherwise by built-in formulas. The row converter tries the profile pair first and
 * falls through to formulas that need BGR on at least one side. The whole-image path has no such
 * fallback: it rewrites pixels or palette through the file's own profile, or reports false. An
 * applied profile is refused by both paths and by the embedding check, since the pixels no longer
 * match it.
 */
#include "imaging/io/iocolor.h"

#include <lcms2.h>

#include <cstring>
#include <vector>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixcolorconv.h"
#include "imaging/container/ixsamples.h"
#include "imaging/container/ixsettings.h"
#include "imaging/container/ixstreams.h"
#include "imaging/io/ioparams.h"
#include "imaging/io/iosupport.h"

namespace {

// The profile a row of this block converts from, or nullptr: the file's own
// when it is valid, else the default profile when one was set.
TIXICC* InputProfile(TIOParamBlock* IOParams) {
  TIXICC* in = IOParams->InputICCProfileOpt();
  TIXICC* def = IOParams->DefaultICCProfileOpt();
  // With no default set, this hands back the file's profile even when it is invalid or nullptr, so
  // the caller must still test the result.
  if ((in && in->IsValid()) || !def) return in;
  return def;
}

// False means the caller has to convert by its own formulas; it is not an error.
bool ConvertThroughProfile(void* In, TIXColorSpace InCS, void* Out, TIXColorSpace OutCS, int Width,
                           TIOParamBlock* IOParams) {
  if (!IOParams || !IXGetGlobalSettings()->EnableCMS()) return false;
  TIXICC* in = InputProfile(IOParams);
  if (!in || !in->IsValid() || in->IsApplied() || !in->CheckTransform(InCS)) return false;
  TIXICC* out = IOParams->OutputICCProfile();
  if (!out->IsValid()) return false;
  return in->Transform(out, InCS, OutCS, 0, 0, In, Out, Width);
}

}  // namespace

void IXDefaultConvertColor(void* InputScanline, int InputColorSpace, void* OutputScanline, int OutputColorSpace,
                           int ImageWidth, TIOParamBlock* IOParams) {
  // The range test comes before the casts and relies on the enumerators lying between ixcmsRGB and
  // ixcmsYCBCR. Rejected values or an empty row leave the output untouched.
  if (InputColorSpace < ixcmsRGB || InputColorSpace > ixcmsYCBCR || OutputColorSpace < ixcmsRGB ||
      OutputColorSpace > ixcmsYCBCR || ImageWidth <= 0)
    return;
  const auto inCS = TIXColorSpace(InputColorSpace);
  const auto outCS = TIXColorSpace(OutputColorSpace);
  if (ConvertThroughProfile(InputScanline, inCS, OutputScanline, outCS, ImageWidth, IOParams)) return;

  const auto* in = static_cast<const std::uint8_t*>(InputScanline);
  auto* out = static_cast<std::uint8_t*>(OutputScanline);
  const int n = ImageWidth;
  if (outCS == ixcmsBGR) {
    switch (inCS) {
      case ixcmsRGB:
        for (int i = 0; i < n; ++i, in += 3, out += 3) {
          const std::uint8_t r = in[0], g = in[1], b = in[2];  // the rows may be the same
          out[0] = b;
          out[1] = g;
          out[2] = r;
        }
        return;
      case ixcmsBGR:
        // Unlike memcpy, memmove allows input and output to be the same row.
        std::memmove(out, in, std::size_t(n) * 3);
        return;
      case ixcmsCMYK:
        IXConvertCMYKRowToRGB(reinterpret_cast<const TCMYK*>(in), reinterpret_cast<TRGB*>(out), n);
        return;
      case ixcmsCIELab:
        for (int i = 0; i < n; ++i) {
          TCIELab lab;
          std::memcpy(&lab, in + 3 * i, 3);
          const TRGB rgb = IXCIELabToRGB(lab);
          // A TRGB lies in memory as blue, green, red, so it can be copied straight into a BGR
          // row.
          std::memcpy(out + 3 * i, &rgb, 3);
        }
        return;
      // With three pixels, pixel 2 fills bytes 6 to 8 and pixel 1 bytes 3 to 5, so gray bytes 1
      // and 0 are still intact when their turn comes.
      case ixcmsGray8:
        // Backwards, so that a row converted in place is not overwritten early.
        for (int i = n - 1; i >= 0; --i) out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = in[i];
        return;
      case ixcmsRGB48:  // little-endian words: the high byte comes second
        for (int i = 0; i < n; ++i, in += 6, out += 3) {
          // The words run red, green, blue, so the third word gives the first output byte. Bytes
          // 34 12 (hex) make the word 0x1234.
          out[0] = IXWordTo8(unsigned(in[5] << 8 | in[4]));
          out[1] = IXWordTo8(unsigned(in[3] << 8 | in[2]));
          out[2] = IXWordTo8(unsigned(in[1] << 8 | in[0]));
        }
        return;
      case ixcmsRGB48_SE:
        for (int i = 0; i < n; ++i, in += 6, out += 3) {
          // Here the high byte comes first: bytes 12 34 (hex) make 0x1234.
          out[0] = IXWordTo8(unsigned(in[4] << 8 | in[5]));
          out[1] = IXWordTo8(unsigned(in[2] << 8 | in[3]));
          out[2] = IXWordTo8(unsigned(in[0] << 8 | in[1]));
        }
        return;
      case ixcmsYCBCR:
        for (int i = 0; i < n; ++i, in += 3, out += 3) {
          TRGB rgb;
          IXYCbCrToRGB(rgb, in[0], in[1], in[2]);
          std::memcpy(out, &rgb, 3);
        }
        return;
      default:
        return;
    }
  }
  // Without a profile, a pair with BGR on neither side, such as RGB to CMYK, ends here with
  // nothing written.
  if (inCS != ixcmsBGR) return;
  switch (outCS) {
    case ixcmsCMYK:
      // Backwards: each pixel grows from 3 to 4 bytes.
      for (int i = n - 1; i >= 0; --i) {
        // The pixel is copied out first because its target can overlap it: in place, pixel 1 is
        // read from bytes 3 to 5 and written to 4 to 7.
        TRGB rgb;
        std::memcpy(&rgb, in + 3 * i, 3);
        const TCMYK c = IXConvertRGBToCMYK(rgb);
        std::memcpy(out + 4 * i, &c, 4);
      }
      return;
    case ixcmsCIELab:
      for (int i = 0; i < n; ++i) {
        TRGB rgb;
        std::memcpy(&rgb, in + 3 * i, 3);
        const TCIELab lab = IXRGBToCIELab(rgb);
        std::memcpy(out + 3 * i, &lab, 3);
      }
      return;
    case ixcmsGray8: {
      const TIXImageGlobalSettings* s = IXGetGlobalSettings();
      const int cr = s->RedToGrayCoef(), cg = s->GreenToGrayCoef(), cb = s->BlueToGrayCoef();
      // Forwards is right here, as the row shrinks: pixel i writes byte i, and the unread pixels
      // start at byte 3 * i + 3.
      for (int i = 0; i < n; ++i) out[i] = std::uint8_t(IXGrayOf(in[3 * i + 2], in[3 * i + 1], in[3 * i], cr, cg, cb));
      return;
    }
    default:
      return;
  }
}

namespace {

/// The 256 gray levels through the profile pair: the converted image's levels.
bool GrayTable(TIXICC* In, TIXICC* Out, std::uint8_t (&Table)[256]) {
  std::uint8_t levels[256], bgr[256 * 3];
  for (int i = 0; i < 256; ++i) levels[i] = std::uint8_t(i);
  if (!In->Transform(Out, ixcmsGray8, ixcmsBGR, 0, 0, levels, bgr, 256)) return false;
  // One channel has to stand for the level, and green is taken; any tint in the converted grays is
  // dropped.
  for (int i = 0; i < 256; ++i) Table[i] = bgr[3 * i + 1];
  return true;
}

// Runs before any pixel is changed, so a bitmap with a single coloured pixel is turned down
// untouched.
bool OnlyGrays(TIXBitmap* Bitmap) {
  for (int y = 0; y < Bitmap->Height(); ++y) {
    const auto* p = reinterpret_cast<const TRGB*>(Bitmap->ScanLine(y));
    for (int x = 0; x < Bitmap->Width(); ++x)
      if (p[x].r != p[x].g || p[x].g != p[x].b) return false;
  }
  return true;
}

bool ApplyTo(TIXBitmap* Bitmap, TIXICC* In, TIXICC* Out) {
  // ICC signatures have four characters, so the blank in "RGB " is needed for a match.
  const bool rgb = In->InputColorSpace() == "RGB ", gray = In->InputColorSpace() == "GRAY";
  switch (Bitmap->PixelFormat()) {
    case ix24RGB:
      if (rgb) return In->Apply2(Bitmap, ixcmsBGR, ixcmsBGR, Out, 0, 0);
      if (gray && OnlyGrays(Bitmap)) {
        std::uint8_t t[256];
        if (!GrayTable(In, Out, t)) return false;
        for (int y = 0; y < Bitmap->Height(); ++y) {
          std::uint8_t* p = Bitmap->ScanLine(y);
          // Each byte can go through the table on its own because the three channels are equal,
          // and they stay equal afterwards.
          for (std::int64_t i = 0, n = std::int64_t(Bitmap->Width()) * 3; i < n; ++i) p[i] = t[p[i]];
        }
        return true;
      }
      return false;
    case ix48RGB:
      // Only an RGB profile is accepted at this depth; a gray one gives false.
      return rgb && In->Apply2(Bitmap, ixcmsRGB48, ixcmsRGB48, Out, 0, 0);
    case ix8g: {
      std::uint8_t t[256];
      if (!gray || !GrayTable(In, Out, t)) return false;
      for (int y = 0; y < Bitmap->Height(); ++y) {
        std::uint8_t* p = Bitmap->ScanLine(y);
        for (int x = 0; x < Bitmap->Width(); ++x) p[x] = t[p[x]];
      }
      return true;
    }
    case ix8p: {
      // Only the palette is converted, the pixel indexes stay. The clamp keeps a negative length
      // from turning into a huge size.
      std::vector<TRGB> pal(std::size_t(std::max(Bitmap->GetPaletteLength(), 0)));
      for (std::size_t i = 0; i < pal.size(); ++i) pal[i] = Bitmap->GetPalette(int(i));
      if (pal.empty()) return false;
      if (rgb) {
        if (!In->Transform(Out, ixcmsBGR, ixcmsBGR, 0, 0, pal.data(), pal.data(), std::int32_t(pal.size())))
          return false;
      } else {
        std::uint8_t t[256];
        // A gray profile fits only if every entry is neutral; one coloured entry rejects the whole
        // palette.
        for (const TRGB& c : pal)
          if (!gray || c.r != c.g || c.g != c.b) return false;
        if (!GrayTable(In, Out, t)) return false;
        for (TRGB& c : pal) c.r = c.g = c.b = t[c.r];
      }
      // The bitmap's palette is written only now, so any earlier failure leaves it as it was.
      for (std::size_t i = 0; i < pal.size(); ++i) Bitmap->SetPalette(int(i), pal[i]);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

bool IXApplyInputProfile(TIXBitmap* Bitmap, TIOParamBlock& IOParams) {
  if (!Bitmap || Bitmap->IsEmpty() || !IXGetGlobalSettings()->EnableCMS()) return false;
  // Only the file's own profile counts here; the default profile used for row conversion is not
  // consulted.
  TIXICC* in = IOParams.InputICCProfileOpt();
  if (!in || !in->IsValid() || in->IsApplied()) return false;
  TIXICC* out = IOParams.OutputICCProfile();
  if (!out->IsValid()) return false;
  // The guard has to be in place before ApplyTo, which reads and writes scan lines, and it lasts
  // until the function returns.
  TIXAccessGuard access(Bitmap, TIXDataAccess(ixdRead | ixdWrite));
  // A profile that fits none of the pixels stays as it was, not applied.
  if (!ApplyTo(Bitmap, in, out)) return false;
  in->FreeTransform();
  return true;
}

// The result is the parameter block's own profile, not a copy. ColorSpace must be the full
// four-character signature, such as "GRAY".
const TIXICC* IXProfileToEmbed(const TIOParamBlock& IOParams, const char* ColorSpace) {
  const TIXICC* icc = IOParams.InputICCProfileOpt();
  if (!icc || !icc->IsValid() || icc->IsApplied() || icc->RawLength() <= 0) return nullptr;
  return icc->InputColorSpace() == ColorSpace ? icc : nullptr;
}

bool IXSaveSRGBProfile(const std::string& FileName) {
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  if (!srgb) return false;
  const bool saved = cmsSaveProfileToFile(srgb, FileName.c_str()) != 0;
  // The handle is closed whether or not the save worked, which is why the outcome is stored first.
  cmsCloseProfile(srgb);
  return saved;
}
