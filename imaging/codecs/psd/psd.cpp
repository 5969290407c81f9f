// The Photoshop reader: header, colour table, image resources, layer records
// with their channels, and the merged image.
#include "imaging/codecs/psd/psd.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "imaging/codecs/codecsupport.h"
#include "imaging/codecs/jpeg/jpeg.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixfilebuffer.h"
#include "imaging/container/ixicc.h"
#include "imaging/container/ixiptc.h"
#include "imaging/container/ixsamples.h"
#include "imaging/container/ixsettings.h"
#include "imaging/io/ioparams.h"
#include "imaging/processing/ixview.h"

namespace {

// Unsigned big-endian, as PSD stores its numbers. Signed values need a cast by the caller: FF FE
// gives 65534, and -2 as a 16-bit signed integer.
std::uint16_t BE16(const std::uint8_t* p) { return std::uint16_t((p[0] << 8) | p[1]); }
std::uint32_t BE32(const std::uint8_t* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

struct THeader {
  int Channels = 0, Rows = 0, Columns = 0, Depth = 0, Mode = 0;
};

// Expects the 26 bytes of the fixed header. The sides are compared while still unsigned, so a
// value such as 0xFFFFFFFF is refused instead of turning negative in the cast. A side of zero
// passes here and is refused when the merged image is read.
bool ParseHeader(const std::uint8_t* h, THeader& H) {
  if (std::memcmp(h, "8BPS", 4) != 0 || BE16(h + 4) != 1) return false;
  H.Channels = BE16(h + 12);
  const std::uint32_t rows = BE32(h + 14), cols = BE32(h + 18);
  H.Depth = BE16(h + 22);
  H.Mode = BE16(h + 24);
  if (H.Channels < 1 || H.Channels > 24 || H.Depth < 1 || H.Depth > 16 || H.Mode > 9) return false;
  if (rows > std::uint32_t(IXMaxImageSide) || cols > std::uint32_t(IXMaxImageSide)) return false;
  H.Rows = int(rows);
  H.Columns = int(cols);
  return true;
}

/// The pixel formats the depths and colour modes give; ixnull for the others.
TIXPixelFormat FormatOf(int Depth, int Mode) {
  if (Depth == 1) return Mode == 0 ? ix1g : ixnull;
  if (Depth == 8) {
    switch (Mode) {
      case 1: case 7: case 8: return ix8g;
      case 2: return ix8p;
      case 3: return ix24RGB;
      case 4: return ixCMYK;
      case 9: return ixCIELab;
      default: return ixnull;
    }
  }
  // Gray and RGB keep their 16 bits; CMYK and Lab go to formats that IXPSDReadChannel fills with 8
  // bits a sample, and mode 7 has no 16-bit form here.
  if (Depth == 16) {
    switch (Mode) {
      case 1: case 8: return ix16g;
      case 3: return ix48RGB;
      case 4: return ixCMYK;
      case 9: return ixCIELab;
      default: return ixnull;
    }
  }
  return ixnull;
}

/// Colour channels of a mode (the channel after them is the transparency).
int ColourChannels(int Mode) {
  switch (Mode) {
    case 3: case 9: return 3;
    case 4: return 4;
    default: return 1;
  }
}

// Rounded up to whole bytes: 10 pixels of 1 bit take 2. The product is made in 64 bits so that a
// wide row cannot overflow.
std::int64_t RowBytes(int Width, int Depth) { return (std::int64_t(Width) * Depth + 7) / 8; }

/// PackBits into Out (Count bytes); the row stops at its length whatever the data says.
void UnpackRow(const std::uint8_t* In, std::int64_t InLen, std::uint8_t* Out, std::int64_t Count) {
  std::int64_t i = 0, o = 0;
  while (i < InLen && o < Count) {
    const int n = In[i++];
    // A count byte n up to 127 is followed by n + 1 literal bytes. The copy is cut to what both
    // buffers still hold, while i moves by the full amount and so ends the loop when the input was
    // short.
    if (n < 128) {
      const std::int64_t k = std::min<std::int64_t>({n + 1, InLen - i, Count - o});
      std::memcpy(Out + o, In + i, std::size_t(k));
      o += k;
      i += n + 1;
    } else if (n > 128) {
      // Above 128, one byte is repeated 257 - n times: FE 41 gives three bytes of 41. The value
      // 128 itself matches neither branch and is skipped.
      if (i >= InLen) break;
      const std::int64_t k = std::min<std::int64_t>(257 - n, Count - o);
      std::memset(Out + o, In[i++], std::size_t(k));
      o += k;
    }
  }
}

// True when Out was filled completely. Input left over is accepted, because the merged image may
// ask for fewer channels than its stream holds, and zlib then stops without reporting the stream's
// end.
bool Inflate(const std::uint8_t* In, std::int64_t InLen, std::uint8_t* Out, std::int64_t OutLen) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(In);
  z.avail_in = uInt(std::min<std::int64_t>(InLen, 0x7FFFFFFF));
  z.next_out = Out;
  z.avail_out = uInt(OutLen);
  const int r = inflate(&z, Z_FINISH);
  const bool ok = (r == Z_STREAM_END || r == Z_OK || r == Z_BUF_ERROR) && z.avail_out == 0;
  inflateEnd(&z);
  return ok;
}

/// Undoes the row-wise delta of compression 3.
void Unpredict(std::uint8_t* Rows, int Width, int Height, int Depth) {
  const std::int64_t rb = RowBytes(Width, Depth);
  for (int y = 0; y < Height; ++y) {
    std::uint8_t* r = Rows + rb * y;
    if (Depth == 16) {
      for (int x = 1; x < Width; ++x) {
        // Sums wrap at 16 bits: FFFF followed by a difference of 2 becomes 1. The left neighbour
        // has to be restored already, so x runs upwards.
        const std::uint16_t v = std::uint16_t(BE16(r + 2 * x) + BE16(r + 2 * (x - 1)));
        r[2 * x] = std::uint8_t(v >> 8);
        r[2 * x + 1] = std::uint8_t(v);
      }
    } else {
      // Bytes wrap in the same way: 10, 5, 255 become 10, 15, 14.
      for (std::int64_t x = 1; x < rb; ++x) r[x] = std::uint8_t(r[x] + r[x - 1]);
    }
  }
}

/// The bytes a channel of this compression can at least take, for the size test
/// before anything is allocated: how many pixels one stored byte can stand for.
double PixelsPerByte(int Compression, int Depth) {
  const double perByte = 8.0 / Depth;
  if (Compression == 0) return perByte;
  // Two bytes of PackBits give at most 128, hence 64 per byte; at 16 bits a pixel, one stored byte
  // stands for up to 32 pixels.
  if (Compression == 1) return perByte * 64;
  return perByte * 1032;  // deflate's best ratio
}

/// A channel's data in memory: the compression word, then its rows.
/// Decodes one channel's rows (RowCounts gives the RLE row lengths when the
/// table lies elsewhere, as in the merged image).
bool DecodeRows(const std::uint8_t* Data, std::int64_t Len, int Compression, int Width, int Height, int Depth,
                const std::uint16_t* RowCounts, std::vector<std::uint8_t>& Rows) {
  const std::int64_t rb = RowBytes(Width, Depth);
  if (!IXPlausibleImageSize(Width, Height, std::max<std::int64_t>(Len, 1), PixelsPerByte(Compression, Depth)))
    return false;
  // Cleared first, so a row whose packed data ends early keeps zeros at its tail.
  Rows.assign(std::size_t(rb * Height), 0);
  if (Compression == 0) {
    std::memcpy(Rows.data(), Data, std::size_t(std::min<std::int64_t>(Len, rb * Height)));
    return Len >= rb * Height;
  }
  if (Compression == 1) {
    // Offset of the next packed row. Without a table from the caller, Data opens with one 16-bit
    // length per row, so for 100 rows the packed bytes start at 200; with one, they start at 0.
    std::int64_t at = 0;
    std::vector<std::uint16_t> counts;
    if (!RowCounts) {
      if (Len < 2 * std::int64_t(Height)) return false;
      counts.resize(std::size_t(Height));
      for (int y = 0; y < Height; ++y) counts[std::size_t(y)] = BE16(Data + 2 * y);
      RowCounts = counts.data();
      at = 2 * std::int64_t(Height);
    }
    for (int y = 0; y < Height; ++y) {
      // A row may be cut by the end of the data, hence the minimum; n turns negative once at has
      // passed Len. Below, at moves by the stored length and not by what UnpackRow used, so the
      // next row starts where the table puts it.
      const std::int64_t n = std::min<std::int64_t>(RowCounts[y], Len - at);
      if (n < 0) return false;
      UnpackRow(Data + at, n, Rows.data() + rb * y, rb);
      at += RowCounts[y];
    }
    // Lengths that add up to more than Len count as damage, even though the rows were unpacked.
    return at <= Len;
  }
  if (Compression == 2 || Compression == 3) {
    if (!Inflate(Data, Len, Rows.data(), rb * Height)) return false;
    if (Compression == 3) Unpredict(Rows.data(), Width, Height, Depth);
    return true;
  }
  return false;
}

// One layer as its record describes it; the pixels come later in the file, after the last record.
// The M bounds mean something only with HasMask set, and the channel lengths include the two-byte
// compression word.
struct TLayerRecord {
  int Top = 0, Left = 0, Bottom = 0, Right = 0;
  std::vector<std::pair<int, std::int64_t>> Channels;  // id, data length
  int Opacity = 255, Clipping = 0, Flags = 0;
  bool HasMask = false;
  int MTop = 0, MLeft = 0, MBottom = 0, MRight = 0;
  std::string Name;
};

// Bounds-checked big-endian reading. Positions are absolute in the stream, and its size is taken
// once, at construction. Bytes tests the limit before it reads, so a request past the end returns
// false and moves nothing.
class TReader {
 public:
  TReader(TStream* S) : fS(S), fSize(S->Size()) {}
  bool Bytes(void* p, std::int64_t n) {
    if (n < 0 || fS->Position() + n > fSize) return false;
    return IXReadExact(fS, p, n);
  }
  bool U8(int& v) {
    std::uint8_t b;
    if (!Bytes(&b, 1)) return false;
    v = b;
    return true;
  }
  bool U16(int& v) {
    std::uint8_t b[2];
    if (!Bytes(b, 2)) return false;
    v = BE16(b);
    return true;
  }
  // Sign-extended, for bounds that may be negative; U32 returns lengths in the same 64-bit type
  // without a sign.
  bool I32(std::int64_t& v) {
    std::uint8_t b[4];
    if (!Bytes(b, 4)) return false;
    v = std::int32_t(BE32(b));
    return true;
  }
  bool U32(std::int64_t& v) {
    std::uint8_t b[4];
    if (!Bytes(b, 4)) return false;
    v = BE32(b);
    return true;
  }
  std::int64_t Pos() { return fS->Position(); }
  bool Seek(std::int64_t p) {
    if (p < 0 || p > fSize) return false;
    fS->SetPosition(p);
    return true;
  }
  std::int64_t Left() { return fSize - fS->Position(); }
  TStream* Stream() { return fS; }

 private:
  TStream* fS;
  std::int64_t fSize;
};

// What one section of the file hands on to the later ones. LoadLayers starts as the caller's wish
// and is cleared when the thumbnail has become the result.
struct TState {
  THeader H;
  std::vector<std::uint8_t> Palette;
  int TransparencyIndex = -1;
  bool LoadLayers = false;
  bool ThumbTaken = false;
  bool HasProfile = false;
};

// Walks the resource blocks up to the section's end. A block that does not parse ends the walk
// without an error, and the reader is then placed behind the section so that the layers can still
// be read.
void ReadResources(TReader& R, TIOParamBlock& P, TState& St, TIXBitmap* Bitmap) {
  std::int64_t len = 0;
  if (!R.U32(len)) return;
  const std::int64_t start = R.Pos(), end = start + len;
  while (R.Pos() < end) {
    // Data of odd length is followed by a padding byte, so blocks start at an even distance from
    // start.
    if ((R.Pos() - start) & 1) R.Seek(R.Pos() + 1);
    char sig[4];
    if (!R.Bytes(sig, 4) || std::memcmp(sig, "8BIM", 4) != 0) break;
    int id = 0, nameLen = 0;
    if (!R.U16(id) || !R.U8(nameLen)) break;
    // The length byte counts towards the total: a name of 3 makes 4 and skips 3, an empty name
    // skips 1.
    const int skip = (nameLen + 1) % 2 == 0 ? nameLen : nameLen + 1;  // name padded to an even total
    if (!R.Seek(R.Pos() + skip)) break;
    std::int64_t size = 0;
    if (!R.U32(size) || size < 1 || size > R.Left() || R.Pos() + size > end) break;
    const std::int64_t dataAt = R.Pos();
    std::vector<std::uint8_t> d(static_cast<std::size_t>(size));
    if (!R.Bytes(d.data(), size)) break;
    switch (id) {
      case 1005:
        if (size >= 16) {
          // Fixed point with 16 fraction bits: 0x012C0000 gives 300. The vertical value lies 8
          // bytes further on.
          P.SetDpiX(std::int32_t(BE32(d.data()) / 65536));
          P.SetDpiY(std::int32_t(BE32(d.data() + 8) / 65536));
        }
        break;
      case 1028: P.IPTC_Info()->LoadFromStandardBuffer(d.data(), std::int32_t(size)); break;
      case 1036:
        if (size > 28) {
          auto thumb = std::make_unique<TIXBitmap>();
          // The JPEG starts behind a 28-byte head. It gets its own parameter block and abort flag,
          // so a damaged thumbnail does not stop the reading of the image.
          TIXMemStream js(d.data() + 28, size - 28);
          TIOParamBlock tp(nullptr);
          bool aborted = false;
          TProgressRec pr;
          pr.Aborting = &aborted;
          try {
            IXJpegRead(&js, nullptr, thumb.get(), tp, pr, false, false, false, false, true, false, -1, false);
          } catch (const std::exception&) {
            aborted = true;
          }
          if (!aborted && !thumb->IsEmpty()) {
            P.SetEXIF_Bitmap(std::move(thumb));
            if (P.GetThumbnail() && Bitmap) {
              // With a thumbnail asked for, it becomes the result: layers are switched off, and
              // ThumbTaken keeps the merged image from overwriting it.
              Bitmap->Assign(P.EXIF_Bitmap());
              St.LoadLayers = false;
              St.ThumbTaken = true;
            }
          }
        }
        break;
      case 1039:
        P.InputICCProfile()->LoadFromBuffer(d.data(), std::int32_t(size));
        St.HasProfile = true;
        break;
      case 1047:
        if (size >= 2) St.TransparencyIndex = BE16(d.data());
        break;
      case 1060: P.SetXMP_Info(std::string(d.begin(), d.end())); break;
      default: break;
    }
    R.Seek(dataAt + size);
  }
  // Position plus rest is the file's size. Seek refuses to go beyond it, so an overlong section is
  // limited to the end of the file.
  R.Seek(std::min<std::int64_t>(end, R.Pos() + R.Left()));
}

// Reads one record and leaves the reader at the start of the next. After false the caller gives up
// the file, since the later records and the channel data can no longer be located.
bool ReadRecord(TReader& R, TLayerRecord& L) {
  std::int64_t t, l, b, r;
  if (!R.I32(t) || !R.I32(l) || !R.I32(b) || !R.I32(r)) return false;
  L.Top = int(t);
  L.Left = int(l);
  L.Bottom = int(b);
  L.Right = int(r);
  int n = 0;
  if (!R.U16(n) || n > 56) return false;
  for (int i = 0; i < n; ++i) {
    int id = 0;
    std::int64_t len = 0;
    if (!R.U16(id) || !R.U32(len)) return false;
    // Ids are signed: from 0 the colour channels, -1 the transparency, -2 the layer mask.
    L.Channels.push_back({std::int16_t(id), len});
  }
  // Four bytes of signature and four of blend mode; the blend mode is read past but not used.
  char sig[8];
  if (!R.Bytes(sig, 8) || std::memcmp(sig, "8BIM", 4) != 0) return false;
  if (!R.U8(L.Opacity) || !R.U8(L.Clipping) || !R.U8(L.Flags)) return false;
  int filler;
  std::int64_t extra = 0;
  if (!R.U8(filler) || !R.U32(extra) || extra > R.Left()) return false;
  const std::int64_t extraStart = R.Pos(), extraEnd = extraStart + extra;
  std::int64_t maskLen = 0;
  if (!R.U32(maskLen) || R.Pos() + maskLen > extraEnd) return false;
  const std::int64_t maskEnd = R.Pos() + maskLen;
  // A shorter block has no room for the four bounds and counts as no mask. What follows the bounds
  // is jumped over by the seek to maskEnd.
  if (maskLen >= 16) {
    std::int64_t mt, ml, mb, mr;
    if (!R.I32(mt) || !R.I32(ml) || !R.I32(mb) || !R.I32(mr)) return false;
    L.HasMask = true;
    L.MTop = int(mt);
    L.MLeft = int(ml);
    L.MBottom = int(mb);
    L.MRight = int(mr);
  }
  if (!R.Seek(maskEnd)) return false;
  std::int64_t blendLen = 0;
  if (!R.U32(blendLen) || R.Pos() + blendLen > extraEnd || !R.Seek(R.Pos() + blendLen)) return false;
  int nameLen = 0;
  if (R.Pos() < extraEnd) {
    if (!R.U8(nameLen) || R.Pos() + nameLen > extraEnd) return false;
    L.Name.resize(std::size_t(nameLen));
    if (nameLen && !R.Bytes(L.Name.data(), nameLen)) return false;
  }
  return R.Seek(extraEnd);
}

}  // namespace

// Tests the whole header and not just the signature, so an impossible depth or channel count is
// refused here too. A standard exception becomes false, and the position is restored after it as
// well.
bool IXPSDProbe(TStream* Stream) {
  const std::int64_t at = Stream->Position();
  bool ok = false;
  try {
    std::uint8_t h[26];
    THeader H;
    ok = IXReadExact(Stream, h, 26) && ParseHeader(h, H);
  } catch (const std::exception&) {
    ok = false;
  }
  Stream->SetPosition(at);
  return ok;
}

// Stores one decoded channel from big-endian rows. Calls for the channels of one image share
// Bitmap: the first allocates it cleared, later ones find size and format right and add their
// part. A channel number with no place in the format is ignored.
void IXPSDReadChannel(TIXBitmap* Bitmap, int Width, int Height, int Channel, const std::uint8_t* Rows,
                      int TransparencyIndex, const std::uint8_t* Palette, int ColorMode, int Depth) {
  const TIXPixelFormat pf = FormatOf(Depth, ColorMode);
  if (pf == ixnull || Width <= 0 || Height <= 0) return;
  if (!(Bitmap->Width() == Width && Bitmap->Height() == Height && Bitmap->PixelFormat() == pf) &&
      !Bitmap->AllocateCleared(Width, Height, pf))
    return;
  const int colours = ColourChannels(ColorMode);
  // For RGB, colours is 3, so id -1 from a layer and plane 3 of the merged image both go to the
  // alpha channel. Bilevel images take none, and palette images derive theirs from
  // TransparencyIndex.
  const bool alpha = pf != ix1g && pf != ix8p && (Channel == -1 || Channel == colours);
  if (!alpha && (Channel < 0 || Channel >= colours)) return;
  const std::int64_t rb = RowBytes(Width, Depth);
  const bool wide = Depth == 16;
  TIXBitmap* A = alpha ? Bitmap->GetAlphaChannel() : nullptr;
  // The table is planar: 256 reds, then 256 greens, then 256 blues.
  if (pf == ix8p && Channel == 0 && Palette)
    for (int i = 0; i < 256; ++i) Bitmap->SetPalette(i, IXMakeRGB(Palette[i], Palette[256 + i], Palette[512 + i]));
  TIXBitmap* AP = pf == ix8p && TransparencyIndex >= 0 ? Bitmap->GetAlphaChannel() : nullptr;
  for (int y = 0; y < Height; ++y) {
    const std::uint8_t* s = Rows + rb * y;
    if (alpha) {
      std::uint8_t* o = A->ScanLine(y);
      for (int x = 0; x < Width; ++x) o[x] = wide ? IXWordTo8(BE16(s + 2 * x)) : s[x];
      continue;
    }
    std::uint8_t* o = Bitmap->ScanLine(y);
    switch (pf) {
      case ix1g:
        // The file's bits have the opposite sense of ix1g.
        for (std::int64_t x = 0; x < rb; ++x) o[x] = std::uint8_t(~s[x]);
        break;
      case ix8g:
        std::memcpy(o, s, std::size_t(Width));
        break;
      case ix8p: {
        std::memcpy(o, s, std::size_t(Width));
        if (AP) {
          std::uint8_t* a = AP->ScanLine(y);
          for (int x = 0; x < Width; ++x) a[x] = s[x] == TransparencyIndex ? 0 : 255;
        }
        break;
      }
      case ix16g:
        for (int x = 0; x < Width; ++x) {
          o[2 * x] = s[2 * x + 1];
          o[2 * x + 1] = s[2 * x];
        }
        break;
      case ix24RGB:
        // The bitmap holds blue first, so red, channel 0, goes to offset 2.
        for (int x = 0; x < Width; ++x) o[3 * x + 2 - Channel] = s[x];
        break;
      case ix48RGB:
        for (int x = 0; x < Width; ++x) {
          // Unlike the 24-bit format, red comes first here, with the low byte of each sample ahead
          // of the high one.
          std::uint8_t* w = o + 6 * x + 2 * Channel;
          w[0] = s[2 * x + 1];
          w[1] = s[2 * x];
        }
        break;
      case ixCMYK:
        for (int x = 0; x < Width; ++x) o[4 * x + Channel] = wide ? IXWordTo8(BE16(s + 2 * x)) : s[x];
        break;
      case ixCIELab:
        for (int x = 0; x < Width; ++x) {
          // The high byte comes first in the file, so the low 8 bits are dropped. The two colour
          // axes are centred on 128 in the file and signed in the bitmap: 128 becomes 0, and 100
          // becomes 228, the byte for -28.
          const std::uint8_t v = wide ? s[2 * x] : s[x];
          o[3 * x + Channel] = Channel == 0 ? v : std::uint8_t(v - 128);
        }
        break;
      default: break;
    }
  }
  if (AP) AP->SetFull(false);
}

// Follows the file's order: header, colour table, resources, layer section, merged image. Damage
// is thrown as EReadError, which the handler at the end turns into a reason and the abort flag.
// Params is filled on the way, so it may hold size and metadata even when the image fails.
void IXPSDRead(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& Params, TProgressRec& Progress, bool LoadLayers,
               TIXPSDLayers* Layers) {
  bool local = false;
  bool& aborting = IXAbortFlag(Progress, local);
  if (Progress.fOnProgress) Progress.fOnProgress(Progress.Sender, 0);
  TState St;
  St.LoadLayers = LoadLayers;
  std::unique_ptr<TIXBitmap> temp;
  TIXBitmap* target = Bitmap;
  try {
    TReader R(Stream);
    std::uint8_t h[26];
    if (!R.Bytes(h, 26) || !ParseHeader(h, St.H)) {
      IXFailReason(Progress, IXNotFormat("Photoshop"));
      aborting = true;
      return;
    }
    const THeader& H = St.H;
    if (FormatOf(H.Depth, H.Mode) == ixnull || H.Channels < ColourChannels(H.Mode)) {
      IXFailReason(Progress, "a depth or colour mode this reader does not take");
      aborting = true;
      return;
    }
    if (Bitmap && Bitmap->Location() == ixTBitmap) {
      // Such a bitmap is not decoded into directly: temp takes the pixels and is assigned at the
      // very end, if nothing failed.
      temp = std::make_unique<TIXBitmap>();
      target = temp.get();
    }
    Params.SetImageCount(1);
    IXSetReadSize(Params, H.Columns, H.Rows);
    Params.SetBitsPerSample(H.Depth);
    Params.SetSamplesPerPixel(H.Channels);
    // Defaults, replaced when the resources hold a resolution.
    Params.SetDpiX(96);
    Params.SetDpiY(96);

    std::int64_t cmLen = 0;
    if (!R.U32(cmLen) || cmLen > R.Left()) throw EReadError("cut");
    if (cmLen == 768) {
      St.Palette.resize(768);
      R.Bytes(St.Palette.data(), 768);
    } else {
      R.Seek(R.Pos() + cmLen);
    }
    ReadResources(R, Params, St, target);

    // Layer and mask information.
    std::int64_t sectionLen = 0;
    if (!R.U32(sectionLen) || sectionLen > R.Left()) throw EReadError("cut");
    const std::int64_t sectionStart = R.Pos(), sectionEnd = sectionStart + sectionLen;
    if (sectionLen >= 1) {
      std::int64_t infoLen = 0;
      int rawCount = 0;
      if (R.U32(infoLen) && infoLen >= 2 && sectionStart + 4 + infoLen <= sectionEnd && R.U16(rawCount)) {
        // The count is signed, and its sign says nothing about the number: FFFD is -3 and means 3
        // layers.
        const int count = std::abs(int(std::int16_t(rawCount)));
        // Without LoadLayers a file of one layer still delivers it, while two or more are left to
        // the merged image.
        const bool wanted = Layers && !(count >= 2 && !St.LoadLayers);
        if (wanted && count > 0) {
          std::vector<TLayerRecord> recs(static_cast<std::size_t>(count));
          bool ok = true;
          for (auto& rec : recs)
            if (!(ok = ReadRecord(R, rec))) break;
          if (!ok) throw EReadError("cut");
          const std::int64_t infoEnd = sectionStart + 4 + infoLen;
          // Channel data follows the last record without gaps, layer by layer in record order, so
          // the lengths alone lead from one channel to the next.
          std::int64_t at = R.Pos();
          std::vector<std::uint8_t> data, rows;
          for (std::size_t li = 0; li < recs.size(); ++li) {
            const TLayerRecord& rec = recs[li];
            auto layer = std::make_shared<TIXLayer>(nullptr, std::make_unique<TIXBitmap>());
            layer->PosX = rec.Left;
            layer->PosY = rec.Top;
            layer->Opacity = rec.Opacity / 255.0;
            layer->Name = rec.Name;
            layer->Visible = (rec.Flags & 2) == 0;
            layer->Cropped = rec.Clipping == 0;
            std::shared_ptr<TIXLayer> mask;
            // Bounds of any 32-bit values: a layer wider or taller than any image has no pixels to read.
            const auto side = [](std::int64_t from, std::int64_t to) {
              // Taken in 64 bits, as the difference of two 32-bit bounds can overflow an int: from
              // -2000000000 to 2000000000 is 4000000000.
              const std::int64_t d = to - from;
              return d > 0 && d <= IXMaxImageSide ? int(d) : 0;
            };
            const int w = side(rec.Left, rec.Right), hgt = side(rec.Top, rec.Bottom);
            for (const auto& [id, len] : rec.Channels) {
              // A channel too short for its compression word, or reaching beyond the layer data,
              // is passed over; at still moves on, so the next one is looked for in its own place.
              if (len < 2 || at + len > infoEnd) {
                at += std::max<std::int64_t>(len, 0);
                continue;
              }
              data.resize(std::size_t(len));
              R.Seek(at);
              if (!R.Bytes(data.data(), len)) throw EReadError("cut");
              at += len;
              const int comp = BE16(data.data());
              if (id == -2) {
                if (!rec.HasMask) continue;
                const int mw = side(rec.MLeft, rec.MRight), mh = side(rec.MTop, rec.MBottom);
                if (mw == 0 || mh == 0) continue;
                // Masks are 8 bits deep (16 in 16-bit files), also in Bitmap-mode files.
                const int md = H.Depth == 16 ? 16 : 8;
                if (!DecodeRows(data.data() + 2, len - 2, comp, mw, mh, md, nullptr, rows)) continue;
                mask = std::make_shared<TIXLayer>(nullptr, std::make_unique<TIXBitmap>());
                mask->PosX = rec.MLeft;
                mask->PosY = rec.MTop;
                mask->IsMask = true;
                mask->Visible = false;
                // Mode 1 makes the mask a gray bitmap, whatever the file's own colour mode.
                IXPSDReadChannel(mask->Bitmap, mw, mh, 0, rows.data(), -1, nullptr, 1, md);
                continue;
              }
              if (w == 0 || hgt == 0) continue;
              // A channel that cannot be decoded is left out and the layer keeps its others.
              if (!DecodeRows(data.data() + 2, len - 2, comp, w, hgt, H.Depth, nullptr, rows)) continue;
              IXPSDReadChannel(layer->Bitmap, w, hgt, id, rows.data(), St.TransparencyIndex,
                               St.Palette.empty() ? nullptr : St.Palette.data(), H.Mode, H.Depth);
            }
            const bool empty = layer->Bitmap->Width() == 0 || layer->Bitmap->Height() == 0;
            if (!empty) {
              // The mask goes directly behind its layer; a layer without pixels is dropped
              // together with its mask.
              Layers->push_back(layer);
              if (mask) Layers->push_back(mask);
            }
            if (Progress.fOnProgress) Progress.fOnProgress(Progress.Sender, int(double(li) / count * 100));
          }
        }
      }
    }
    R.Seek(std::min<std::int64_t>(sectionEnd, R.Pos() + R.Left()));
    // The merged image starts here, however much of the layer section was read.
    if (sectionLen >= 1) R.Seek(sectionEnd);

    // The merged image.
    const bool mergedWanted = (!St.LoadLayers || !Layers || Layers->empty()) && target &&
                              !(Params.GetThumbnail() && St.ThumbTaken);
    // Needed when layers are not wanted, have nowhere to go or gave none, unless the thumbnail is
    // already the result.
    if (mergedWanted) {
      int comp = 0;
      if (!R.U16(comp) || comp > 3) throw EReadError("cut");
      const std::int64_t rb = RowBytes(H.Columns, H.Depth);
      // Colour channels plus one for transparency: an RGB file of 5 channels gives 4 planes, one
      // of 3 gives 3. Modes 0 and 2 get no extra plane.
      const std::int64_t planes = std::min(H.Channels, ColourChannels(H.Mode) + (H.Mode == 2 || H.Mode == 0 ? 0 : 1));
      std::vector<std::uint16_t> counts;
      if (comp == 1) {
        // The length table covers H.Channels, including those beyond planes, so it is read whole
        // to reach the packed data behind it.
        const std::int64_t n = std::int64_t(H.Channels) * H.Rows;
        if (2 * n > R.Left()) throw EReadError("cut");
        std::vector<std::uint8_t> t(std::size_t(2 * n));
        R.Bytes(t.data(), 2 * n);
        counts.resize(std::size_t(n));
        for (std::int64_t i = 0; i < n; ++i) counts[std::size_t(i)] = BE16(t.data() + 2 * i);
      }
      if (H.Columns == 0 || H.Rows == 0) throw EReadError("cut");
      if (!IXPlausibleImageSize(H.Columns, H.Rows, R.Left(), PixelsPerByte(comp, H.Depth))) {
        IXFailReason(Progress, IXTooLarge(H.Columns, H.Rows));
        throw EReadError("cut");
      }
      std::vector<std::uint8_t> rows;
      std::vector<std::uint8_t> data;
      if (comp == 2 || comp == 3) {
        // One deflate stream over all channels.
        data.resize(std::size_t(R.Left()));
        R.Bytes(data.data(), std::int64_t(data.size()));
        std::vector<std::uint8_t> all;
        // Decoded as one tall image: 4 planes of 100 rows make 400 rows, and plane c starts at row
        // 100 * c. Channels after these stay in the stream.
        if (!DecodeRows(data.data(), std::int64_t(data.size()), comp, H.Columns, H.Rows * int(planes), H.Depth,
                        nullptr, all))
          throw EReadError("cut");
        for (int c = 0; c < planes; ++c)
          IXPSDReadChannel(target, H.Columns, H.Rows, c, all.data() + std::size_t(rb * H.Rows * c),
                           St.TransparencyIndex, St.Palette.empty() ? nullptr : St.Palette.data(), H.Mode,
                           H.Depth);
      } else {
        for (int c = 0; c < H.Channels && c < planes; ++c) {
          std::int64_t len;
          if (comp == 0) {
            len = rb * H.Rows;
          } else {
            len = 0;
            // The row lengths of channel c begin at c * Rows: with 100 rows, channel 2 uses
            // entries 200 to 299.
            for (int y = 0; y < H.Rows; ++y) len += counts[std::size_t(c) * std::size_t(H.Rows) + std::size_t(y)];
          }
          if (len > R.Left()) throw EReadError("cut");
          data.resize(std::size_t(len));
          R.Bytes(data.data(), len);
          // The table was read apart from the data, so it is handed over, and DecodeRows does not
          // look for one in front of the rows.
          if (!DecodeRows(data.data(), len, comp, H.Columns, H.Rows, H.Depth,
                          comp == 1 ? counts.data() + std::size_t(c) * std::size_t(H.Rows) : nullptr, rows))
            throw EReadError("cut");
          IXPSDReadChannel(target, H.Columns, H.Rows, c, rows.data(), St.TransparencyIndex,
                           St.Palette.empty() ? nullptr : St.Palette.data(), H.Mode, H.Depth);
        }
      }
    }

    if (!Params.IsNativePixelFormat) {
      TIXICC* in = Params.InputICCProfileOpt();
      TIXICC* out = Params.OutputICCProfileOpt();
      // HasProfile ties colour management to a profile found in this file; one that Params held
      // before does not count.
      const bool cms = St.HasProfile && IXGetGlobalSettings()->EnableCMS() && in && in->IsValid() &&
                       !in->IsApplied() && out && out->IsValid();
      auto to24 = [&](TIXBitmap* b) {
        if (!b || b->IsEmpty() || b->PixelFormat() == ix1g || b->PixelFormat() == ix24RGB) return;
        // Without usable profiles, or when their conversion fails, the plain format change takes
        // over.
        if (!(cms && in->ConvertBitmap(b, ix24RGB, out))) b->SetPixelFormat(ix24RGB);
      };
      if (Layers)
        for (auto& l : *Layers)
          if (!l->IsMask) to24(l->Bitmap);
      if (mergedWanted) to24(target);
    }
  } catch (const std::bad_alloc&) {
    IXFailReason(Progress, "not enough memory");
    aborting = true;
  } catch (const EStreamError&) {
    IXFailReason(Progress, kIXCutShort);
    aborting = true;
  }
  // A failed read may leave a partly filled image, so it is freed; with temp in use, Bitmap was
  // not touched and keeps its content.
  if (aborting && Bitmap && !temp) Bitmap->FreeImage(true);
  if (temp && !aborting) Bitmap->Assign(temp.get());
}
