// The Photoshop writer: header, colour table, resources, layer records with
// their PackBits channels, and the merged image.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/codecs/codecsupport.h"
#include "imaging/codecs/jpeg/jpeg.h"
#include "imaging/codecs/packbits.h"
#include "imaging/codecs/psd/psd.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixicc.h"
#include "imaging/container/ixiptc.h"
#include "imaging/io/ioparams.h"
#include "imaging/processing/ixview.h"
#include "imaging/processing/imageproc.h"

namespace {

/// The file in memory, then written in one go (lengths are patched as they become known).
class TOut {
 public:
  // Keeps the low 8 bits, so the wider writers can pass a shifted value without masking it first.
  void U8(int v) { fB.push_back(std::uint8_t(v)); }
  void U16(int v) {
    U8(v >> 8);
    U8(v);
  }
  // Big-endian, as the format wants. The cast through uint32 turns a negative value into its two's
  // complement: a layer at PosY -5 is stored as FF FF FF FB.
  void U32(std::int64_t v) {
    U16(int(std::uint32_t(v) >> 16));
    U16(int(std::uint32_t(v) & 0xFFFF));
  }
  void Bytes(const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    fB.insert(fB.end(), b, b + n);
  }
  void Text(const char* s) { Bytes(s, std::strlen(s)); }
  std::size_t Pos() const { return fB.size(); }
  // Overwrites two bytes already in the buffer and never extends it, so the caller must first
  // reserve the slot with U16(0) or U32(0).
  void Put16(std::size_t at, int v) {
    fB[at] = std::uint8_t(v >> 8);
    fB[at + 1] = std::uint8_t(v);
  }
  void Put32(std::size_t at, std::int64_t v) {
    Put16(at, int(std::uint32_t(v) >> 16));
    Put16(at + 2, int(std::uint32_t(v) & 0xFFFF));
  }
  std::vector<std::uint8_t>& Data() { return fB; }

 private:
  std::vector<std::uint8_t> fB;
};

// Maps a pixel format to the colour mode number of the file header. -1 marks a format the file
// cannot hold, which IXPSDWrite turns into an abort.
int ModeOf(TIXPixelFormat pf) {
  switch (pf) {
    case ix1g: return 0;
    case ix8p: return 2;
    case ix8g: case ix16g: return 1;
    case ix24RGB: case ix48RGB: case ix32RGB: return 3;
    case ixCMYK: return 4;
    case ixCIELab: return 9;
    default: return -1;
  }
}

// The reverse of ModeOf for layers. An ix32RGB merged image (mode 3, depth 8) gives ix24RGB
// layers, because a layer's transparency is taken from its separate alpha channel. The default
// case stands for mode 9.
TIXPixelFormat LayerFormat(int Mode, int Depth) {
  switch (Mode) {
    case 0: return ix1g;
    case 1: return Depth == 16 ? ix16g : ix8g;
    case 2: return ix8p;
    case 3: return Depth == 16 ? ix48RGB : ix24RGB;
    case 4: return ixCMYK;
    default: return ixCIELab;
  }
}

/// Colour channels of the bitmap as the file stores them (an ix32RGB image's
/// fourth byte is its transparency).
int Colours(TIXBitmap* B) { return B->PixelFormat() == ix32RGB ? 3 : B->ChannelCount(); }

/// One row of channel c (-1: transparency) as the file stores it.
void ChannelRow(TIXBitmap* B, int c, int y, std::vector<std::uint8_t>& Row) {
  const int w = B->Width();
  const TIXPixelFormat pf = B->PixelFormat();
  const int depth = pf == ix1g ? 1 : (pf == ix16g || pf == ix48RGB) ? 16 : 8;
  const int n = B->ChannelCount();
  // Transparency comes from one of three places: nowhere for 1-bit images, whose row is left
  // empty, the fourth byte of ix32RGB pixels, or the attached 8-bit alpha bitmap.
  if (c == -1) {
    if (depth == 1) {
      Row.clear();
      return;
    }
    // Starts fully opaque, 255 or 0xFFFF per pixel, which is what remains when the bitmap has no
    // alpha channel.
    Row.assign(std::size_t(w) * (depth == 16 ? 2 : 1), 255);
    if (pf == ix32RGB) {
      const std::uint8_t* s = B->ScanLine(y);
      for (int x = 0; x < w; ++x) Row[std::size_t(x)] = s[4 * x + 3];
      return;
    }
    TIXBitmap* A = B->AlphaChannelOpt();
    if (!A) return;
    const std::uint8_t* a = A->ScanLine(y);
    for (int x = 0; x < w; ++x) {
      if (depth == 16) {
        // Multiplying by 257 repeats the byte, so the 8-bit range maps exactly onto 16 bits: 0
        // stays 0, 128 becomes 0x8080 and 255 becomes 0xFFFF.
        const int v = a[x] * 257;
        Row[2 * std::size_t(x)] = std::uint8_t(v >> 8);
        Row[2 * std::size_t(x) + 1] = std::uint8_t(v);
      } else {
        Row[std::size_t(x)] = a[x];
      }
    }
    return;
  }
  const std::uint8_t* s = B->ScanLine(y);
  if (depth == 1) {
    const std::size_t rb = std::size_t((w + 7) / 8);
    Row.resize(rb);
    // The file's bits have the opposite sense to the bitmap's, so a byte 0x0F is stored as 0xF0.
    // Any unused bits at the end of the row are inverted too.
    for (std::size_t i = 0; i < rb; ++i) Row[i] = std::uint8_t(~s[i]);
    return;
  }
  if (depth == 16) {
    Row.resize(std::size_t(w) * 2);
    for (int x = 0; x < w; ++x) {
      // Samples are interleaved, two bytes each: with n = 3, channel 1 of pixel 2 is sample 7, at
      // byte 14. The two bytes are swapped because memory holds the low byte first and the file
      // wants the high byte first.
      const std::uint8_t* p = s + 2 * (std::size_t(x) * std::size_t(n) + std::size_t(c));
      Row[2 * std::size_t(x)] = p[1];
      Row[2 * std::size_t(x) + 1] = p[0];
    }
    return;
  }
  Row.resize(std::size_t(w));
  // 8-bit RGB pixels lie in memory as blue, green, red while the file's channel 0 is red, so
  // channel 0 reads byte 2 and channel 2 reads byte 0. Other formats keep their order.
  const int from = (pf == ix24RGB || pf == ix32RGB) && c < 3 ? 2 - c : c;
  const bool lab = pf == ixCIELab && c > 0;
  for (int x = 0; x < w; ++x) {
    const std::uint8_t v = s[std::size_t(x) * std::size_t(n) + std::size_t(from)];
    // The a and b channels of Lab are signed in memory and offset by 128 in the file: 0 becomes
    // 128, and -128 (0x80) wraps to 0.
    Row[std::size_t(x)] = lab ? std::uint8_t(v + 128) : v;
  }
}

/// Rows of one channel, packed, their counts into the slots at Table.
/// MaskDepth: a mask's rows at the document's depth (16-bit files keep 16-bit masks).
void WriteRows(TOut& O, std::size_t Table, TIXBitmap* B, int c, bool MaskRows, int MaskDepth = 8) {
  std::vector<std::uint8_t> row, packed;
  for (int y = 0; y < B->Height(); ++y) {
    if (MaskRows) {
      const std::uint8_t* s = B->ScanLine(y);
      if (MaskDepth == 16) {
        row.clear();
        for (int x = 0; x < B->Width(); ++x) row.insert(row.end(), {s[x], s[x]});  // v x 257, big-endian
      } else {
        row.assign(s, s + B->Width());
      }
    } else {
      ChannelRow(B, c, y, row);
    }
    packed.clear();
    IXPackBitsEncode(row.data(), int(row.size()), packed);
    O.Put16(Table + 2 * std::size_t(y), int(packed.size()));
    O.Bytes(packed.data(), packed.size());
  }
}

// Id, empty name, size, data. A block has to start at an even offset, so the pad byte owed by an
// odd-sized predecessor is added here and is not counted in that one's size. Testing the absolute
// position works because everything before the resource section has an even length.
void Resource(TOut& O, int Id, const void* Data, std::size_t Size) {
  if (O.Pos() & 1) O.U8(0);
  O.Text("8BIM");
  O.U16(Id);
  O.U16(0);
  O.U32(std::int64_t(Size));
  O.Bytes(Data, Size);
}

// Compares one byte per pixel, so it is valid only for ix8p bitmaps; the search ends at the first
// hit.
bool IndexUsed(TIXBitmap* B, int Index) {
  for (int y = 0; y < B->Height(); ++y) {
    const std::uint8_t* r = B->ScanLine(y);
    for (int x = 0; x < B->Width(); ++x)
      if (r[x] == Index) return true;
  }
  return false;
}

}  // namespace

void IXPSDWrite(TStream* Stream, TIOParamBlock& Params, TProgressRec& Progress, TIXBitmap* Merged,
                const std::vector<TIXLayer*>& Layers) {
  bool local = false;
  bool& aborting = IXAbortFlag(Progress, local);
  TIXBitmap* ref = Merged ? Merged : (!Layers.empty() && Layers[0] ? Layers[0]->Bitmap : nullptr);
  const int mode = ref ? ModeOf(ref->PixelFormat()) : -1;
  if (mode < 0 || !Merged || Merged->IsEmpty()) {
    aborting = true;
    return;
  }
  const int channels = Merged->ChannelCount();
  // Bits per channel, not per pixel: 48 / 3 = 16 for ix48RGB, 32 / 4 = 8 for ix32RGB.
  const int depth = Merged->BitCount() / channels;
  // Layers take the merged image's format, their shown size and an alpha channel.
  std::vector<TIXLayer*> layers;
  for (TIXLayer* l : Layers)
    if (l && l->Bitmap && !l->Bitmap->IsEmpty()) layers.push_back(l);
  for (TIXLayer* l : layers) {
    TIXBitmap* b = l->Bitmap;
    if (!l->IsMask) {
      const TIXPixelFormat want = LayerFormat(mode, depth);
      if (b->PixelFormat() != want) b->SetPixelFormat(want);
      if (b->Width() != l->Width() || b->Height() != l->Height()) {
        TImageProc proc;
        proc.SetAttachedIXBitmap(b);
        proc.Resample(l->Width(), l->Height(), l->UseResampleFilter ? l->ResampleFilter : rfNone);
      }
    } else if (b->PixelFormat() != ix8g) {
      // WriteRows reads masks as one byte per pixel. A mask keeps its own size; only layers are
      // resampled.
      b->SetPixelFormat(ix8g);
    }
    // Called for its effect on the bitmap; ChannelRow later picks the channel up through
    // AlphaChannelOpt.
    b->GetAlphaChannel();
  }

  TOut O;
  O.Text("8BPS");
  O.U16(1);
  for (int i = 0; i < 6; ++i) O.U8(0);
  O.U16(channels);
  O.U32(Merged->Height());
  O.U32(Merged->Width());
  O.U16(depth);
  O.U16(mode);

  const bool indexed = Merged->PixelFormat() == ix8p;
  if (indexed) {
    O.U32(768);
    // The colour table is planar: 256 reds, then 256 greens, then 256 blues, so the green of entry
    // i is at byte 256 + i.
    for (int k = 0; k < 3; ++k)
      for (int i = 0; i < 256; ++i) {
        const TRGB c = Merged->GetPalette(i);
        O.U8(k == 0 ? c.r : k == 1 ? c.g : c.b);
      }
  } else {
    O.U32(0);
  }

  const std::size_t resLen = O.Pos();
  O.U32(0);
  {
    std::uint8_t r[16] = {};
    auto put = [&](int at, std::int64_t v, int n) {
      for (int i = 0; i < n; ++i) r[at + i] = std::uint8_t(std::uint64_t(v) >> (8 * (n - 1 - i)));
    };
    // Resolution is 16.16 fixed point, so 300 dpi is stored as 300 x 65536 = 0x012C0000. The unit
    // 1 that follows means pixels per inch.
    put(0, std::int64_t(Params.DpiX()) * 65536, 4);
    put(4, 1, 2);
    put(6, 1, 2);
    put(8, std::int64_t(Params.DpiY()) * 65536, 4);
    put(12, 1, 2);
    put(14, 1, 2);
    Resource(O, 1005, r, 16);
  }
  // The transparency index makes entry 255 transparent: only when no pixel uses it.
  if (indexed && !IndexUsed(Merged, 255)) {
    const std::uint8_t t[2] = {0, 255};
    Resource(O, 1047, t, 2);
  }
  {
    std::vector<std::uint8_t> iptc;
    Params.IPTC_Info()->SaveToStandardBuffer(iptc, false);
    if (!iptc.empty()) Resource(O, 1028, iptc.data(), iptc.size());
  }
  if (TIXICC* icc = Params.InputICCProfileOpt(); icc && icc->RawLength() > 0)
    Resource(O, 1039, icc->Raw(), std::size_t(icc->RawLength()));
  if (TIXBitmap* thumb = Params.EXIF_Bitmap(); thumb && !thumb->IsEmpty()) {
    TMemoryStream js;
    TIOParamBlock jp(nullptr);
    // The thumbnail gets its own abort flag and progress record, so a JPEG encoder that fails or
    // throws a standard exception costs only the thumbnail and does not cancel the document.
    bool failed = false;
    TProgressRec pr;
    pr.Aborting = &failed;
    try {
      IXJpegWrite(&js, thumb, jp, pr);
    } catch (const std::exception&) {
      failed = true;
    }
    if (!failed && js.Size() > 0) {
      TOut h;
      const int w = thumb->Width(), hh = thumb->Height();
      h.U32(1);
      h.U32(w);
      h.U32(hh);
      h.U32(std::int64_t(w) * 3);
      h.U32(std::int64_t(w) * hh * 3);
      h.U32(js.Size());
      h.U16(24);
      h.U16(1);
      const auto* p = static_cast<const std::uint8_t*>(js.Memory());
      h.Bytes(p, std::size_t(js.Size()));
      Resource(O, 1036, h.Data().data(), h.Data().size());
    }
  }
  if (!Params.XMP_Info().empty()) Resource(O, 1060, Params.XMP_Info().data(), Params.XMP_Info().size());
  if (O.Pos() & 1) O.U8(0);
  // The stored length leaves out its own four bytes, hence the - 4; the layer section lengths are
  // patched the same way.
  O.Put32(resLen, std::int64_t(O.Pos() - resLen - 4));

  // Layer and mask information.
  const std::size_t sectionLen = O.Pos();
  O.U32(0);
  if (!layers.empty()) {
    const std::size_t infoLen = O.Pos();
    O.U32(0);
    int count = 0;
    for (TIXLayer* l : layers)
      if (!l->IsMask) ++count;
    O.U16(count);
    // Links the two passes over the layers: the first writes the records and notes where each
    // channel's length belongs, the second writes the pixel data and fills those lengths in.
    struct TSlots {
      TIXLayer* Layer;
      TIXLayer* Mask;
      std::vector<std::size_t> Lengths;  // alpha, colours, mask
    };
    std::vector<TSlots> slots;
    for (std::size_t i = 0; i < layers.size(); ++i) {
      TIXLayer* l = layers[i];
      if (l->IsMask) continue;
      // A mask belongs to the layer directly before it in the list. For A, mask, B the count is 2,
      // A gets the mask and B has none. A mask that does not follow a layer gets no record.
      TIXLayer* mask = i + 1 < layers.size() && layers[i + 1]->IsMask ? layers[i + 1] : nullptr;
      TIXBitmap* b = l->Bitmap;
      TSlots s{l, mask, {}};
      O.U32(l->PosY);
      O.U32(l->PosX);
      O.U32(std::int64_t(l->PosY) + b->Height());
      O.U32(std::int64_t(l->PosX) + b->Width());
      const int colours = Colours(b);
      O.U16(colours + 1 + (mask ? 1 : 0));
      auto entry = [&](int id) {
        // Negative ids are stored as 16-bit two's complement: -1 (transparency) as FFFF, -2 (layer
        // mask) as FFFE.
        O.U16(id & 0xFFFF);
        s.Lengths.push_back(O.Pos());
        O.U32(0);
      };
      entry(-1);
      for (int c = 0; c < colours; ++c) entry(c);
      if (mask) entry(-2);
      O.Text("8BIM");
      O.Text("norm");
      // The fraction is cut off, so an opacity of 0.5 is stored as 127.
      O.U8(int(std::clamp(l->Opacity, 0.0, 1.0) * 255));
      O.U8(0);
      O.U8(l->Visible ? 0 : 2);
      O.U8(0);
      const std::string name = l->Name.substr(0, 255);  // a Pascal string holds 255 bytes
      const std::size_t maskBytes = mask ? 20 : 0;
      // Mask block length, mask block, empty blending ranges, name length byte and name, rounded
      // up to a multiple of 4. A masked layer named "Layer" needs 4 + 20 + 4 + 1 + 5 = 34 bytes,
      // so it takes 36 with two bytes of padding.
      std::size_t extra = 4 + maskBytes + 4 + 1 + name.size();
      extra = (extra + 3) / 4 * 4;
      O.U32(std::int64_t(extra));
      const std::size_t extraStart = O.Pos();
      O.U32(std::int64_t(maskBytes));
      if (mask) {
        O.U32(mask->PosY);
        O.U32(mask->PosX);
        O.U32(std::int64_t(mask->PosY) + mask->Bitmap->Height());
        O.U32(std::int64_t(mask->PosX) + mask->Bitmap->Width());
        O.U8(0);
        O.U8(0);
        O.U16(0);
      }
      O.U32(0);
      O.U8(int(name.size()));
      O.Bytes(name.data(), name.size());
      while (O.Pos() - extraStart < extra) O.U8(1);
      slots.push_back(std::move(s));
    }
    for (std::size_t k = 0; k < slots.size(); ++k) {
      const TSlots& s = slots[k];
      TIXBitmap* b = s.Layer->Bitmap;
      const int colours = Colours(b);
      std::size_t slot = 0;
      auto channel = [&](TIXBitmap* src, int c, bool maskRows) {
        const std::size_t start = O.Pos();
        O.U16(1);
        const std::size_t table = O.Pos();
        for (int y = 0; y < src->Height(); ++y) O.U16(0);
        WriteRows(O, table, src, c, maskRows, depth);
        // The length covers the compression word, the row table and the packed rows: 10 rows
        // packing to 50 bytes give 2 + 20 + 50 = 72. The slot index advances with each call, so
        // the calls below must keep the order of the entries in the layer record: transparency,
        // colours, mask.
        O.Put32(s.Lengths[slot++], std::int64_t(O.Pos() - start));
      };
      channel(b, -1, false);
      for (int c = 0; c < colours; ++c) channel(b, c, false);
      if (s.Mask) channel(s.Mask->Bitmap, 0, true);
      if (Progress.fOnProgress) Progress.fOnProgress(Progress.Sender, int(double(k) / slots.size() * 100));
    }
    // Photoshop readers expect the layer info padded to an even length.
    if ((O.Pos() - infoLen - 4) & 1) O.U8(0);
    O.Put32(infoLen, std::int64_t(O.Pos() - infoLen - 4));
    O.U32(0);  // global layer mask info
    O.Put32(sectionLen, std::int64_t(O.Pos() - sectionLen - 4));
  }

  // The merged image.
  O.U16(1);
  const std::size_t table = O.Pos();
  const int h = Merged->Height();
  // Unlike a layer, the merged image has a single compression word and one table with the row
  // counts of all channels, followed by the rows channel by channel.
  for (std::int64_t i = 0; i < std::int64_t(channels) * h; ++i) O.U16(0);
  for (int c = 0; c < channels; ++c) {
    // The fourth channel of an ix32RGB image is its transparency, which ChannelRow returns for -1.
    const int src = Merged->PixelFormat() == ix32RGB && c == 3 ? -1 : c;
    // Each channel owns h consecutive slots of the shared table; with 100 rows, channel 2 starts
    // 400 bytes into it.
    WriteRows(O, table + 2 * std::size_t(c) * std::size_t(h), Merged, src, false);
    if (!layers.empty() && Progress.fOnProgress) Progress.fOnProgress(Progress.Sender, int(double(c) / channels * 100));
  }
  const auto& d = O.Data();
  std::size_t at = 0;
  while (at < d.size()) {
    // Pieces of at most 1 MiB let an abort stop the output between writes; whatever was written
    // before it stays in the stream.
    const std::int32_t n = std::int32_t(std::min<std::size_t>(d.size() - at, 1 << 20));
    IXStreamWriteChecked(Stream, aborting, d.data() + at, n);
    if (aborting) return;
    at += std::size_t(n);
  }
}
