// The encoded image written out as text, and the resolution resource of a
// JPEG's Photoshop block kept in step with the parameter block.
#include <cstdio>
#include <cstring>
#include <fstream>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixencoders.h"
#include "imaging/container/ixsettings.h"
#include "imaging/container/ixstreams.h"
#include "imaging/io/imageio.h"
#include "platform/paths.h"

namespace {

// Turns an image into text, either as ASCII art from its pixels or as a Pascal array, hex list or
// Base64 from its encoded bytes, and patches the resolution held in a JPEG's APP13 marker.
// SaveToText handles ASCII art first, straight from the scan lines; the other forms are encoded
// into memory by SaveToStream and built as one string before the file is opened.
// UpdateJpegResolutionInfo works apart from this and overwrites marker bytes in place, so the
// marker keeps its length.
std::string Hex2(std::uint8_t b) {
  char buf[3];
  std::snprintf(buf, sizeof buf, "%02X", b);
  return buf;
}

void Put32BE(std::uint8_t* p, std::uint32_t v) {
  p[0] = std::uint8_t(v >> 24), p[1] = std::uint8_t(v >> 16), p[2] = std::uint8_t(v >> 8), p[3] = std::uint8_t(v);
}

}  // namespace

// File errors raise EFCreateError, while a failed encoding just sets fAborting. The parameter
// block takes the new file name after a complete write.
void TImageIO::SaveToText(const std::string& FileName, std::int32_t ImageFormat, TIXTextFormat TextFormat) {
  if (TextFormat == ixtfASCIIArt) {
    std::ofstream out(FileName, std::ios::binary | std::ios::trunc);
    if (!out) throw EFCreateError("Cannot create file \"" + FileName + "\"");
    if (!fIXBitmap || fIXBitmap->PixelFormat() != ix24RGB) return;  // the empty file stays
    static const char kShades[] = "W@#*+:.,  ";
    const TIXImageGlobalSettings* g = IXGetGlobalSettings();
    for (int y = 0; y < fIXBitmap->Height(); ++y) {
      const std::uint8_t* row = static_cast<const std::uint8_t*>(fIXBitmap->GetScanLine(y));
      std::string line(std::size_t(fIXBitmap->Width()), ' ');
      for (int x = 0; x < fIXBitmap->Width(); ++x) {
        const std::uint8_t* px = row + x * 3;  // blue, green, red
        const int gray = (px[2] * g->RedToGrayCoef() + px[1] * g->GreenToGrayCoef() + px[0] * g->BlueToGrayCoef()) / 100;
        // Ten shades run from dark to light. Gray 128 gives 128 / 255 * 9 = 4.5, cut to 4, which
        // is '+'. The clamp keeps the index inside the table whatever the coefficients add up to.
        line[std::size_t(x)] = kShades[std::min(9, std::max(0, int(gray / 255.0 * 9)))];
      }
      out << line << '\n';
    }
    // Closed before the test, so an error while flushing the last bytes is noticed too.
    out.close();
    if (!out) throw EFCreateError("Cannot write file \"" + FileName + "\"");
    fParams->SetFileName(FileName);
    return;
  }

  // The encoding comes first: a failed or empty one leaves no text file behind.
  TMemoryStream ms;
  fAborting = false;
  SaveToStream(&ms, ImageFormat);
  if (fAborting || ms.Size() == 0) {
    fAborting = true;
    return;
  }
  const auto* bytes = static_cast<const std::uint8_t*>(ms.Memory());
  const std::size_t count = std::size_t(ms.Size());
  std::string name = FileName;
  // For photo.png the array is named photo_png and its size constant photo_png_Size.
  if (const std::size_t dot = name.find('.'); dot != std::string::npos) name[dot] = '_';
  const std::string sizeName = name + "_Size";

  std::string text;
  switch (TextFormat) {
    case ixtfPascal: {
      text += "const\n";
      text += "  " + sizeName + " = " + std::to_string(count) + ";\n";
      text += "  " + name + " : array [0.." + sizeName + "-1] of byte = (\n";
      std::string line;
      // The last byte is left out because it takes no comma. The count is at least 1 here, so
      // count - 1 cannot wrap.
      for (std::size_t i = 0; i + 1 < count; ++i) {
        line += "$" + Hex2(bytes[i]) + ",";
        // A byte takes four characters, so a line breaks after 18 bytes, at 72.
        if (line.size() > 70) {
          text += "    " + line + "\n";
          line.clear();
        }
      }
      text += "    " + line + "$" + Hex2(bytes[count - 1]) + ");\n";
      break;
    }
    case ixtfHex: {
      text += "\\\\ Size=" + std::to_string(count) + "\n";
      std::string line;
      for (std::size_t i = 0; i + 1 < count; ++i) {
        line += "0x" + Hex2(bytes[i]) + ",";
        // Five characters a byte break the line after 15 bytes, at 75.
        if (line.size() > 70) {
          text += line + "\n";
          line.clear();
        }
      }
      text += line + "0x" + Hex2(bytes[count - 1]) + "\n";
      break;
    }
    case ixtfBase64:
      ms.SetPosition(0);
      IXBase64StreamToText(&ms, text, 76);
      break;
    case ixtfASCIIArt: break;
  }
  std::ofstream out(FileName, std::ios::binary | std::ios::trunc);
  if (!out) throw EFCreateError("Cannot create file \"" + FileName + "\"");
  out << text;
  out.close();
  if (!out) throw EFCreateError("Cannot write file \"" + FileName + "\"");
  fParams->SetFileName(FileName);
}

void TImageIO::UpdateJpegResolutionInfo() {
  TIXMarkerList* ml = fParams->JPEG_MarkerList();
  const int idx = ml->IndexOf(IXJPEG_APP13);
  if (idx < 0) return;
  std::uint8_t* data = ml->GetMarkerData(idx);
  const std::size_t len = ml->GetMarkerLength(idx);
  if (!data) return;
  static const std::uint8_t kId[6] = {'8', 'B', 'I', 'M', 0x03, 0xED};
  std::size_t at = 0;
  for (;; ++at) {
    // Tested before the compare, so the search ends at the last place where six bytes still fit.
    if (at + 6 > len) return;
    if (std::memcmp(data + at, kId, 6) == 0) break;
  }
  std::size_t p = at + 6;
  if (p >= len) return;
  std::size_t nameLen = std::size_t(data[p]) + 1;  // the length byte and the name
  // An empty name takes 2 bytes in all, a name of four letters 6.
  if (nameLen % 2) ++nameLen;                      // padded to an even count
  p += nameLen;
  if (p + 4 > len) return;
  const std::uint32_t size = std::uint32_t(data[p]) << 24 | std::uint32_t(data[p + 1]) << 16 |
                             std::uint32_t(data[p + 2]) << 8 | data[p + 3];
  p += 4;
  // Both the stated size and the bytes really present must cover the 16 that are overwritten.
  if (size < 16 || p + 16 > len) return;
  std::uint8_t* r = data + p;
  // Resolution is 16.16 fixed point, high byte first: 300 becomes 01 2C 00 00.
  Put32BE(r, std::uint32_t(fParams->DpiX()) << 16);
  r[4] = 0, r[5] = 1;  // pixels per inch
  r[6] = 0, r[7] = 1;  // width in inches
  Put32BE(r + 8, std::uint32_t(fParams->DpiY()) << 16);
  r[12] = 0, r[13] = 1;
  r[14] = 0, r[15] = 1;
}
