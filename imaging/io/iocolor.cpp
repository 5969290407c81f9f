#include "imaging/io/iocolor.h"

#include <cstring>

#include "imaging/container/ixcolorconv.h"
#include "imaging/container/ixsamples.h"
#include "imaging/container/ixsettings.h"
#include "imaging/container/ixstreams.h"
#include "imaging/io/ioparams.h"

namespace {

// The profile a row of this block converts from, or nullptr: the file's own
// when it is valid, else the default profile when one was set.
TIXICC* InputProfile(TIOParamBlock* IOParams) {
  TIXICC* in = IOParams->InputICCProfileOpt();
  TIXICC* def = IOParams->DefaultICCProfileOpt();
  if ((in && in->IsValid()) || !def) return in;
  return def;
}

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
          std::memcpy(out + 3 * i, &rgb, 3);
        }
        return;
      case ixcmsGray8:
        // Backwards, so that a row converted in place is not overwritten early.
        for (int i = n - 1; i >= 0; --i) out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = in[i];
        return;
      case ixcmsRGB48:  // little-endian words: the high byte comes second
        for (int i = 0; i < n; ++i, in += 6, out += 3) {
          out[0] = IXWordTo8(unsigned(in[5] << 8 | in[4]));
          out[1] = IXWordTo8(unsigned(in[3] << 8 | in[2]));
          out[2] = IXWordTo8(unsigned(in[1] << 8 | in[0]));
        }
        return;
      case ixcmsRGB48_SE:
        for (int i = 0; i < n; ++i, in += 6, out += 3) {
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
  if (inCS != ixcmsBGR) return;
  switch (outCS) {
    case ixcmsCMYK:
      // Backwards: each pixel grows from 3 to 4 bytes.
      for (int i = n - 1; i >= 0; --i) {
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
      for (int i = 0; i < n; ++i) out[i] = std::uint8_t(IXGrayOf(in[3 * i + 2], in[3 * i + 1], in[3 * i], cr, cg, cb));
      return;
    }
    default:
      return;
  }
}
