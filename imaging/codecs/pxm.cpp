/*
 * Reads the text and binary forms of P1 to P6 into a bitmap and writes the binary ones. Probing
 * and reading share one header parser built on a tokenizer; the reader then fills the parameter
 * block, checks that the remaining bytes can hold the pixels, allocates the bitmap and converts
 * row by row. The writer picks a form from the parameters and the pixel format, converts a copy if
 * that format does not fit, and sends header and rows. Both signal failure through an abort flag.
 */
#include "imaging/codecs/pxm.h"

#include <cctype>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "imaging/codecs/codecsupport.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixicc.h"
#include "imaging/container/ixsamples.h"
#include "imaging/container/ixsettings.h"
#include "imaging/container/ixstreams.h"
#include "imaging/io/ioparams.h"

namespace {

/// Header and ASCII sample tokens.
class TTokenReader : public TIXByteReader {
 public:
  using TIXByteReader::TIXByteReader;

  /// The next token: "#" and the trimmed rest of its line, a word of letters and
  /// digits (the byte that ends it is consumed), or "" at the end of the stream.
  std::string Next() {
    int c = Get();
    while (c >= 0 && c != '#' && !std::isalnum(c)) c = Get();
    if (c < 0) return {};
    std::string t(1, char(c));
    if (c == '#') {
      for (c = Get(); c >= 0 && c != '\n' && c != '\r'; c = Get()) t += char(c);
      // The "#" stays in front so that callers can tell a comment from a word, and an empty
      // comment from the end of the stream.
      return "#" + IXTrimA(t.substr(1));
    }
    // Exactly one byte after the word is consumed. The header's last number depends on this:
    // binary pixel data start right behind that byte.
    for (c = Get(); c >= 0 && std::isalnum(c); c = Get()) t += char(c);
    return t;
  }
};

int HeaderNumber(const std::string& t) { return t.empty() || t[0] == '#' ? -1 : IXStrToIntDefA(t, -1); }

struct THeader {
  std::string Magic;
  // Max keeps its -1 for P1 and P4, whose headers end after the height, so it passes the upper
  // limit check and never counts as wide.
  int Width = -1, Height = -1, Max = -1;
  bool HasMax() const { return Magic != "P1" && Magic != "P4"; }
};

/// Reads the header tokens; comments go to Comments when given. False when the
/// first token is not P1 to P6 or the header ends early.
bool ReadHeader(TTokenReader& R, THeader& H, std::vector<std::string>* Comments, int MaxTokens) {
  // The field counter skips comments while n counts them too: comments may stand between any two
  // fields but use up the token limit.
  int field = 0;
  for (int n = 0; n < MaxTokens; ++n) {
    const std::string t = R.Next();
    if (t.empty()) return false;
    if (t[0] == '#') {
      if (Comments) Comments->push_back(t.substr(1));
      continue;
    }
    switch (field++) {
      case 0:
        // Stored before it is checked, so that the reader can tell a foreign file from one of
        // these that breaks off in its header.
        H.Magic = t;
        if (t.size() != 2 || t[0] != 'P' || t[1] < '1' || t[1] > '6') return false;
        break;
      case 1: H.Width = HeaderNumber(t); break;
      case 2:
        H.Height = HeaderNumber(t);
        if (!H.HasMax()) return true;
        break;
      default: H.Max = HeaderNumber(t); return true;
    }
  }
  return false;
}

/// Sample v of range 0..Max scaled to 0..Top, to the nearest level; values above
/// Max are Top.
inline int Scale(int v, int Max, int Top) {
  return int(IXRescaleSample(std::uint32_t(v), std::uint32_t(Max), std::uint32_t(Top)));
}

}  // namespace

// Leaves the maximum value unchecked, so a header that passes here can still be refused by
// IXPXMRead. The limit of 501 tokens bounds the comments it goes through.
bool IXPXMProbe(TStream* Stream) {
  const std::int64_t at = Stream->Position();
  bool ok = false;
  try {
    TTokenReader r(Stream);
    THeader h;
    ok = ReadHeader(r, h, nullptr, 501) && h.Width > 0 && h.Height > 0;
  } catch (const std::exception&) {
    ok = false;
  }
  Stream->Seek(at, soBeginning);
  return ok;
}

void IXPXMRead(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& IOParams, TProgressRec& Progress, bool Preview) {
  bool local = false;
  bool& aborting = IXAbortFlag(Progress, local);
  auto fail = [&](const std::string& Why = {}) {
    if (!Why.empty()) IXFailReason(Progress, Why);
    IXFailRead(aborting, Bitmap, Preview);
  };
  try {
    IOParams.PXM_Comments().clear();
    TTokenReader r(Stream);
    THeader h;
    const bool complete = ReadHeader(r, h, &IOParams.PXM_Comments(), 1 << 20);
    // A valid magic with an incomplete header means that the data broke off. A first word that is
    // no such magic goes on to the next test and fails without a reason.
    if (!complete && h.Magic.size() == 2 && h.Magic[0] == 'P' && h.Magic[1] >= '1' && h.Magic[1] <= '6')
      return fail(IXCutShortIn("header"));
    if (!complete || h.Width <= 0 || h.Height <= 0 || (h.HasMax() && h.Max < 1) || h.Max > 65535)
      return fail(complete ? "its header is damaged" : std::string());
    IOParams.FreeColorMap();
    const int w = h.Width, ht = h.Height;
    IXSetReadSize(IOParams, w, ht);
    IXSetDefaultResolution(IOParams);
    const char kind = h.Magic[1];
    const bool wide = h.Max > 255;
    const int samples = kind == '3' || kind == '6' ? 3 : 1;
    // Only binary samples with a maximum above 255 are reported as 16 bits. ASCII samples are
    // scaled to 0..255 below, so P2 with a maximum of 1000 reports 8.
    IOParams.SetBitsPerSample(kind == '1' || kind == '4' ? 1 : wide && kind >= '5' ? 16 : 8);
    IOParams.SetSamplesPerPixel(samples);
    if (Preview || !Bitmap) return;

    // Bytes the smallest encoding of one pixel takes: a character per bit of
    // P1, a digit and a separator per ASCII sample, the binary sample bytes.
    const bool ascii = kind <= '3';
    double pixelsPerByte = 1;
    switch (kind) {
      case '1': pixelsPerByte = 1; break;
      case '2':
      case '3': pixelsPerByte = 0.5 / samples; break;
      case '4': pixelsPerByte = 8; break;
      default: pixelsPerByte = 1.0 / (samples * (wide ? 2 : 1)); break;
    }
    // Comes before the remaining bytes are counted and before binary rows are read from Stream
    // directly, past the reader.
    r.Release();
    const std::int64_t left = IXStreamBytesLeft(Stream);
    // Less than even the tightest encoding of the pixels takes: the data ends early.
    if (!IXPlausibleImageSize(w, ht, left, pixelsPerByte)) return fail(IXCutShortIn("pixel data"));
    // P4 rows are padded to whole bytes, so 10 pixels take 2. The exact test that follows catches
    // what a mere ratio cannot: 10 by 100 bits would fit 125 bytes at 8 pixels each, but the
    // padded rows need 200.
    const std::int64_t rowBytes = kind == '4' ? (std::int64_t(w) + 7) / 8 : std::int64_t(w) * samples * (wide ? 2 : 1);
    if (!ascii && left < rowBytes * ht) return fail(IXCutShortIn("pixel data"));

    const bool native16 = wide && IOParams.IsNativePixelFormat;
    const TIXPixelFormat fmt = kind == '1' || kind == '4' ? ix1g : !native16 ? ix24RGB : kind == '5' ? ix16g : ix48RGB;
    if (!Bitmap->Allocate(w, ht, fmt)) return fail("not enough memory");
    TIXAccessGuard access(Bitmap, ixdWrite);
    const double per1 = 100.0 / ht;
    TIXRowProgress progress(Progress, aborting);
    std::vector<std::uint8_t> buf(static_cast<std::size_t>(rowBytes));
    const int max = h.Max;
    for (int y = 0; y < ht; ++y) {
      std::uint8_t* row = Bitmap->GetScanLine(y);
      if (kind == '1') {
        std::memset(row, 0, std::size_t((w + 7) / 8));
        for (int x = 0; x < w;) {
          // Reads single characters, not tokens, because the digits of P1 need no separators and
          // Next would return 0110 as one word.
          const int c = r.Get();
          if (c < 0) return fail(IXCutShortIn("pixel data"));
          // The file's 0 is white, which is a set bit in the bitmap. Pixel 10 is bit 0x20 of byte
          // 1.
          if (c == '0') row[x >> 3] |= std::uint8_t(0x80 >> (x & 7));
          if (c == '0' || c == '1') ++x;
        }
        // No progress after the last row.
        if (y + 1 < ht && !progress.Step((y + 1) * per1, false)) break;
        continue;
      }
      if (ascii) {
        for (int x = 0; x < w; ++x) {
          std::uint8_t* px = row + 3 * x;
          for (int c = 0; c < samples; ++c) {
            const std::string t = r.Next();
            if (t.empty()) return fail(IXCutShortIn("pixel data"));
            const int v = t[0] == '#' ? 0 : IXStrToIntDefA(t, 0);
            // With a maximum of 15, a sample of 7 becomes 7 * 255 / 15 = 119.
            const auto s = std::uint8_t(Scale(v < 0 ? 0 : v, max, 255));
            if (samples == 1) px[0] = px[1] = px[2] = s;
            else px[2 - c] = s;
          }
        }
      } else {
        if (!IXReadExact(Stream, buf.data(), rowBytes)) return fail(IXCutShortIn("pixel data"));
        const std::uint8_t* b = buf.data();
        switch (fmt) {
          case ix1g:
            // In P4 a 1 is black, in the bitmap it is white, so the whole row is inverted, padding
            // bits included.
            for (std::int64_t i = 0; i < rowBytes; ++i) row[i] = std::uint8_t(~b[i]);
            break;
          case ix16g: {
            auto* d = reinterpret_cast<std::uint16_t*>(row);
            // Two-byte samples are stored high byte first: 0x01 0x2C is 300, which with a maximum
            // of 300 becomes 65535.
            for (int x = 0; x < w; ++x) d[x] = std::uint16_t(Scale((b[2 * x] << 8) | b[2 * x + 1], max, 65535));
            break;
          }
          case ix48RGB: {
            auto* d = reinterpret_cast<std::uint16_t*>(row);
            for (int i = 0; i < 3 * w; ++i) d[i] = std::uint16_t(Scale((b[2 * i] << 8) | b[2 * i + 1], max, 65535));
            break;
          }
          default:
            // Gray or red, green, blue samples into blue, green, red pixels.
            for (int x = 0; x < w; ++x) {
              std::uint8_t* px = row + 3 * x;
              for (int c = 0; c < samples; ++c) {
                const int i = x * samples + c;
                const int v = wide ? (b[2 * i] << 8) | b[2 * i + 1] : b[i];
                const auto s = std::uint8_t(max == 255 ? v : Scale(v, max, 255));
                if (samples == 1) px[0] = px[1] = px[2] = s;
                else px[2 - c] = s;
              }
            }
            break;
        }
      }
      // A false result ends the loop without calling fail, so the rows converted so far are not
      // discarded here.
      if (!progress.Step((y + 1) * per1, false)) break;
    }
  } catch (const std::exception&) {
    fail();
  }
}

void IXPXMWrite(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& IOParams, TProgressRec& Progress) {
  bool local = false;
  bool& aborting = IXAbortFlag(Progress, local);
  if (IXNothingToWrite(Bitmap, aborting)) return;
  try {
    const int bps = IOParams.BitsPerSample(), spp = IOParams.SamplesPerPixel();
    const TIXPixelFormat pf = Bitmap->PixelFormat();
    enum { kP4, kP5, kP6Wide, kP6Words, kP6, kNone } form = kNone;
    // The first match wins, so the order matters: an ix24RGB bitmap with 16 bits and 3 samples
    // must be tested before the general ix24RGB case, and an ix1g bitmap becomes P4 whatever the
    // parameters say.
    if ((bps == 1 && spp == 1) || pf == ix1g) form = kP4;
    else if (bps == 8 && spp == 1) form = kP5;
    else if (bps == 16 && spp == 3 && pf == ix24RGB) form = kP6Wide;
    else if (pf == ix48RGB) form = kP6Words;
    else if ((bps == 8 && spp == 3) || pf == ix24RGB) form = kP6;
    if (form == kNone) {
      aborting = true;
      return;
    }
    // Each form reads one pixel format; any other is converted in a copy.
    const TIXPixelFormat want = form == kP4 ? ix1g : form == kP6Words ? ix48RGB : ix24RGB;
    std::unique_ptr<TIXBitmap> copy;
    TIXBitmap* src = Bitmap;
    if (pf != want) {
      copy = std::make_unique<TIXBitmap>();
      if (!copy->Allocate(Bitmap->Width(), Bitmap->Height(), want)) {
        aborting = true;
        return;
      }
      copy->CopyAndConvertFormat(Bitmap);
      src = copy.get();
    }
    const int w = src->Width(), h = src->Height();
    std::string header = form == kP4 ? "P4 " : form == kP5 ? "P5 " : "P6 ";
    // The break before "#" puts it at the start of a line and the one after it ends the comment,
    // so that the size is read as numbers again.
    for (const std::string& line : IOParams.PXM_Comments()) header += "\n# " + line + "\n";
    header += std::to_string(w) + " " + std::to_string(h);
    if (form != kP4) header += form == kP6Wide || form == kP6Words ? " 65535" : " 255";
    // One separator byte, the one that Next consumes after the last number; a second would be
    // taken as pixel data.
    header += "\n";
    IXStreamWriteChecked(Stream, aborting, header.data(), int(header.size()));

    TIXAccessGuard access(src, ixdRead);
    TIXConvertColorFunction toGray = IXGetGlobalSettings()->ConvertColorFunction();
    const std::size_t rowBytes = form == kP4 ? std::size_t(w + 7) / 8
                                 : form == kP5 ? std::size_t(w)
                                 : form == kP6 ? std::size_t(w) * 3
                                               : std::size_t(w) * 6;
    std::vector<std::uint8_t> out(rowBytes);
    const double per1 = 100.0 / h;
    TIXRowProgress progress(Progress, aborting);
    for (int y = 0; y < h && !aborting; ++y) {
      std::uint8_t* row = src->GetScanLine(y);
      switch (form) {
        case kP4:
          for (std::size_t i = 0; i < rowBytes; ++i) out[i] = std::uint8_t(~row[i]);
          break;
        case kP5:
          if (toGray) toGray(row, ixcmsBGR, out.data(), ixcmsGray8, w, nullptr);
          break;
        case kP6Wide:
          for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
              // Multiplying by 257 repeats the byte, 0xAB becoming 0xABAB, so 255 maps exactly to
              // 65535. The index 2 - c turns blue, green, red into the file's order.
              const int v = row[3 * x + 2 - c] * 257;
              out[std::size_t(6 * x + 2 * c)] = std::uint8_t(v >> 8);
              out[std::size_t(6 * x + 2 * c + 1)] = std::uint8_t(v);
            }
          break;
        case kP6Words: {
          const auto* wd = reinterpret_cast<const std::uint16_t*>(row);
          for (int i = 0; i < 3 * w; ++i) {
            out[std::size_t(2 * i)] = std::uint8_t(wd[i] >> 8);
            out[std::size_t(2 * i + 1)] = std::uint8_t(wd[i]);
          }
          break;
        }
        default:
          for (int x = 0; x < w; ++x) {
            out[std::size_t(3 * x)] = row[3 * x + 2];
            out[std::size_t(3 * x + 1)] = row[3 * x + 1];
            out[std::size_t(3 * x + 2)] = row[3 * x];
          }
          break;
      }
      IXStreamWriteChecked(Stream, aborting, out.data(), int(rowBytes));
      if (!progress.Step((y + 1) * per1, false)) break;
    }
  } catch (const std::exception&) {
    aborting = true;
  }
}
