// The layers file: every layer's properties and image in one stream.
//
// Reading checks every count, length and offset against the bytes the stream
// still holds before it allocates anything, so a damaged or hostile file ends
// in a false result, never in a crash or a huge allocation.
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixfilebuffer.h"
#include "imaging/container/ixstreams.h"
#include "imaging/io/imageio.h"
#include "imaging/io/ioregistry.h"
#include "imaging/processing/ixview.h"

namespace {

// Stores the layer stack in one stream: a header, a property block for each layer, then the
// images, found through an offset in each block. The writer leaves the offsets at zero and fills
// them in once it knows where an image starts; the reader takes a block, jumps to its image and
// comes back for the next block. RAW images carry a length and may be deflated, while other
// formats pass through the view's IO object, which works on the current layer, so each layer is
// made current first.
constexpr char kMagic[13] = {'I', 'M', 'A', 'G', 'I', 'N', 'G', 'L', 'A', 'Y', 'E', 'R', 'S'};
// The version written. A new field needs a higher number, its bytes in BlockSize and a matching
// test in LoadLayers, at the same place in the order.
constexpr std::int32_t kVersion = 7;
constexpr std::int32_t kZlibRAW = -1, kPlainRAW = -2;

// Writes the value's bytes as they lie in memory, so byte order and width are those of T. Flags
// and enums are cast to one byte by the caller to fix their width.
template <class T>
void Put(TStream* S, const T& Value) {
  S->WriteBuffer(&Value, sizeof Value);
}

/// Reads that fail (false) at the end of the data instead of raising.
class TReader {
 public:
  explicit TReader(TStream* S) : fS(S), fSize(S->Size()) {}
  bool Bytes(void* Data, std::int64_t Count) {
    // Refused before the read, so a bad count never reaches the stream or the narrowing cast
    // below.
    if (Count < 0 || Count > Left()) return false;
    // A count of 0 succeeds without touching Data, which may then be null.
    return Count == 0 || fS->Read(Data, std::int32_t(Count)) == Count;
  }
  template <class T>
  bool Get(T& Value) {
    return Bytes(&Value, sizeof Value);
  }
  bool Bool(bool& Value) {
    // Read as a byte first, so that values other than 0 and 1 cannot end up inside a bool.
    std::uint8_t b = 0;
    if (!Get(b)) return false;
    Value = b != 0;
    return true;
  }
  std::int64_t Left() { return fSize - fS->Position(); }
  std::int64_t Size() const { return fSize; }

 private:
  TStream* fS;
  std::int64_t fSize;
};

/// Bytes of one information block of that version, without name and user data.
std::int64_t BlockSize(std::int32_t Version) {
  // The sum includes the two length fields and the image offset: 43 bytes for version 1, 65 for
  // version 7. It has to match what LoadLayers reads.
  std::int64_t n = 1 + 1 + 4 + 4 + 4 + 1 + 1 + 1 + 8 + 1 + 1 + 4 + 4 + 8;
  if (Version >= 3) n += 1 + 1 + 1 + 4 + 4 + 1;
  if (Version >= 4) n += 1;
  if (Version >= 6) n += 1;
  if (Version >= 7) n += 8;
  return n;
}

/// A layer image format a file may name: the two RAW forms or a type this build
/// reads (and, for writing, writes). Layers inside layers are refused: they would
/// recurse; so are the metafiles, whose loads let the content decide.
bool ImageFormatUsable(std::int32_t Format, bool Writing) {
  if (Format == kZlibRAW || Format == kPlainRAW) return true;
  if (Format == ftIXV || Format == ftLYR || Format == ftALL || Format == ftWMF || Format == ftEMF) return false;
  const TIXFileFormatInfo* e = FindFormatByType(Format);
  return e && (Writing ? e->WriteFunction != nullptr : e->ReadFunction != nullptr);
}

/// The most bytes a RAW image whose header is in Head can take; -1 while Head is
/// too short to tell.
std::int64_t RAWLimit(const std::vector<std::uint8_t>& Head) {
  auto i32 = [&](std::size_t at) {
    std::int32_t v = 0;
    std::memcpy(&v, Head.data() + at, 4);
    return v;
  };
  // The palette count lies at byte 16, so 20 bytes are needed before it can be read.
  if (Head.size() < 20) return -1;
  const std::int32_t palette = i32(16);
  if (palette < 0 || palette > 256) return 0;
  // Three bytes for each palette entry. With 256 entries the image header starts at 788, and 843
  // bytes must be there before the limit is known.
  const std::size_t at = 20 + 3 * std::size_t(palette);
  if (Head.size() < at + 55) return -1;
  const std::int32_t w = i32(at), h = i32(at + 4);
  const std::uint8_t format = Head[at + 8];
  // A header that makes no sense allows 0 bytes, which makes InflateRAW reject the data.
  if (w < 0 || h < 0 || format >= IXPixelFormatCount) return 0;
  // Rows at the widest alignment, for the image and its alpha channel.
  const std::int64_t rows = IXCalcRowLen(w, IXPixelFormatBitCount[format], 32) * h;
  const std::int64_t alpha = IXCalcRowLen(w, 8, 32) * h;
  // For 100 by 50 pixels in 24 bits without a palette: 20 + 56 + 15000 + 5000 + 64 = 20140.
  return std::int64_t(at) + 56 + rows + alpha + 64;
}

/// Inflates a zlib stream holding one RAW image, stopping as soon as the output
/// passes what the image's own header allows.
bool InflateRAW(const std::vector<std::uint8_t>& In, std::vector<std::uint8_t>& Out) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(In.data());
  z.avail_in = uInt(In.size());
  int rc = Z_OK;
  std::int64_t limit = -1;
  while (rc == Z_OK) {
    const std::size_t done = Out.size();
    // Checked before the buffer grows, so the output passes the limit by less than one step of
    // 65536 bytes.
    if (limit >= 0 && std::int64_t(done) > limit) break;
    Out.resize(done + 65536);
    z.next_out = Out.data() + done;
    z.avail_out = 65536;
    rc = inflate(&z, Z_NO_FLUSH);
    // Cut back to the bytes really produced, so the next round appends without a gap.
    Out.resize(done + (65536 - z.avail_out));
    // Tried after each step until enough of the header has been inflated.
    if (limit < 0) limit = RAWLimit(Out);
    if (rc == Z_BUF_ERROR && z.avail_in == 0) break;
  }
  inflateEnd(&z);
  // The stream must have come to its proper end, so cut off data fails. Output too short to give a
  // limit passes here and is left to the RAW loader.
  return rc == Z_STREAM_END && (limit < 0 || std::int64_t(Out.size()) <= limit);
}

}  // namespace

// Reads the 25 byte header (13 of signature, then version, format and count) and puts the position
// back whatever the result. The format and count are not judged here.
bool IXLYRProbe(TStream* Stream) {
  const std::int64_t p = Stream->Position();
  std::uint8_t h[25] = {};
  const bool whole = Stream->Read(h, 25) == 25;
  Stream->SetPosition(p);
  std::int32_t version = 0;
  std::memcpy(&version, h + 13, 4);
  return whole && std::memcmp(h, kMagic, 13) == 0 && version > 0;
}

// ---- writing -----------------------------------------------------------------------------------

void TImageView::LayersSaveToStream(TStream* Stream, int CompressionFormat) {
  // Replaced before the header is written, so the file names PNG as its format.
  if (CompressionFormat == ftTIFF) CompressionFormat = ftPNG;
  if (!ImageFormatUsable(CompressionFormat, true))
    throw EWriteError("Layers cannot be written as file type " + std::to_string(CompressionFormat));
  const int current = fLayersCurrent;
  const bool constrains = fLayersSelectConstrains;
  // With the constraint on, SetLayersCurrent would step past layers that are not selectable, and
  // the wrong image would be written for them.
  fLayersSelectConstrains = false;
  struct Restore {
    TImageView* v;
    int current;
    bool constrains;
    ~Restore() {
      // The old layer is selected while the constraint is still off, as it may not be selectable
      // itself. This also runs when writing throws.
      v->SetLayersCurrent(current);
      v->fLayersSelectConstrains = constrains;
    }
  } restore{this, current, constrains};
  SaveLayers(Stream, CompressionFormat);
}

void TImageView::SaveLayers(TStream* Stream, int CompressionFormat) {
  CurrentLayer()->Bitmap = fIXBitmap;
  Stream->WriteBuffer(kMagic, 13);
  Put(Stream, kVersion);
  Put(Stream, std::int32_t(CompressionFormat));
  Put(Stream, std::int32_t(fLayers.size()));
  // Where each layer's offset field lies, for filling in later.
  std::vector<std::int64_t> offsetAt;
  for (const auto& l : fLayers) {
    Put(Stream, std::uint8_t(l->Visible));
    Put(Stream, std::uint8_t(l->VisibleBox));
    Put(Stream, l->Transparency);
    Put(Stream, l->Opacity);
    Put(Stream, l->PosX);
    Put(Stream, l->PosY);
    Put(Stream, std::uint8_t(l->Cropped));
    Put(Stream, std::uint8_t(l->Locked));
    Put(Stream, std::uint8_t(l->Magnify.Enabled));
    Put(Stream, l->Magnify.Rate);
    Put(Stream, std::uint8_t(l->Magnify.Style));
    Put(Stream, std::uint8_t(l->Magnify.Source));
    Put(Stream, std::uint8_t(l->Operation));
    Put(Stream, l->ResizedWidth);
    Put(Stream, l->ResizedHeight);
    Put(Stream, std::uint8_t(l->ResampleFilter));
    Put(Stream, std::uint8_t(l->UseResampleFilter));
    Put(Stream, std::int32_t(l->Name.size()));
    if (!l->Name.empty()) Stream->WriteBuffer(l->Name.data(), std::int32_t(l->Name.size()));
    // A negative length, or no data at all, counts as 0.
    const std::int32_t userLen = l->UserData ? std::max(l->UserDataLen, 0) : 0;
    Put(Stream, userLen);
    if (userLen > 0) {
      // Exactly userLen bytes are written: with a length of 10 and 6 bytes of data, 4 zeros
      // follow.
      std::vector<std::uint8_t> block(std::size_t(userLen), 0);
      std::memcpy(block.data(), l->UserData->data(), std::min(block.size(), l->UserData->size()));
      Stream->WriteBuffer(block.data(), userLen);
    }
    Put(Stream, std::uint8_t(l->IsMask));
    Put(Stream, std::uint8_t(l->Selectable));
    Put(Stream, std::uint8_t(l->DrawOuter));
    offsetAt.push_back(Stream->Position());
    Put(Stream, std::int64_t(0));
  }
  for (std::size_t i = 0; i < fLayers.size(); ++i) {
    // The image starts at the present end. The offset is a position in the whole stream, not
    // relative to the signature, so the data must later be read from a stream where it begins at
    // the same place.
    const std::int64_t here = Stream->Position();
    Stream->SetPosition(offsetAt[i]);
    Put(Stream, here);
    Stream->SetPosition(here);
    // IO() encodes the view's current image, so layer i has to be current.
    SetLayersCurrent(int(i));
    TIXBitmap* image = fLayers[i]->Bitmap;
    if (CompressionFormat == kZlibRAW || CompressionFormat == kPlainRAW) {
      std::vector<std::uint8_t> raw(std::size_t(image->CalcRAWSize()));
      image->SaveRAWToBufferOrStream(raw.data(), nullptr, false);
      std::vector<std::uint8_t> packed;
      const std::vector<std::uint8_t>* data = &raw;
      if (CompressionFormat == kZlibRAW) {
        // compress2 needs room for the worst case; it then sets n to the real length, and the
        // buffer is cut to it.
        uLongf n = compressBound(uLong(raw.size()));
        packed.resize(n);
        if (compress2(packed.data(), &n, raw.data(), uLong(raw.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
          throw EWriteError("Layer image could not be compressed");
        packed.resize(n);
        data = &packed;
      }
      // The length in front of the image is a signed 32 bit number.
      if (data->size() > 0x7FFFFFFF) throw EWriteError("Layer image too large for a layers file");
      Put(Stream, std::int32_t(data->size()));
      if (!data->empty()) Stream->WriteBuffer(data->data(), std::int32_t(data->size()));
    } else {
      // The parameter block is shared by all the layers, so depth and channels are set for each
      // image; otherwise a gray mask would leave its values to the colour layer after it.
      TIOParamBlock& P = IO()->Params();
      switch (image->PixelFormat()) {
        case ix1g:
          P.SetBitsPerSample(1);
          P.SetSamplesPerPixel(1);
          break;
        case ix8g:
          P.SetBitsPerSample(8);
          P.SetSamplesPerPixel(1);
          P.SetJPEG_ColorSpace(ioJPEG_GRAYLEV);
          break;
        default:
          P.SetBitsPerSample(8);
          P.SetSamplesPerPixel(3);
          P.SetJPEG_ColorSpace(ioJPEG_YCbCr);
          break;
      }
      IO()->SaveToStream(Stream, CompressionFormat);
      if (IO()->Aborting()) throw EWriteError("Layer image could not be written");
    }
    // The next image must start behind everything written so far, wherever the encoder left the
    // position.
    Stream->Seek(0, soEnd);
  }
}

void TImageView::LayersSaveToFile(const std::string& FileName, int CompressionFormat) {
  bool ok = false;
  try {
    TIXWideFileStream f(FileName, fmCreate);
    LayersSaveToStream(&f, CompressionFormat);
    ok = true;
  } catch (...) {
    // A half-written layers file is no layers file.
    if (!ok) std::remove(FileName.c_str());
    // The stream has been closed by unwinding before the handler runs, so the removal acts on a
    // closed file.
    throw;
  }
}

// ---- reading -----------------------------------------------------------------------------------

bool TImageView::LayersLoadFromStream(TStream* Stream) {
  TReader in(Stream);
  char magic[13];
  std::int32_t version = 0, format = 0, count = 0;
  if (!in.Bytes(magic, 13) || !in.Get(version) || !in.Get(format) || !in.Get(count)) return false;
  // A layer image that turns out to be a layers file again would recurse.
  if (std::memcmp(magic, kMagic, 13) != 0 || fLoadingLayers) return false;
  // Every layer needs at least its block: with 6500 bytes left, version 7 allows no more than 100
  // layers.
  bool ok = version >= 1 && count >= 0 && ImageFormatUsable(format, false) && count <= in.Left() / BlockSize(version);
  if (ok) {
    fLoadingLayers = true;
    // Lowers the flag even when an exception leaves the block, or no later load would be accepted.
    struct Done {
      bool& flag;
      ~Done() { flag = false; }
    } done{fLoadingLayers};
    try {
      ok = LoadLayers(Stream, version, format, count);
    } catch (const std::exception&) {
      // Damaged data: the layers read so far stay.
      ok = false;
    }
  }
  // Done after a failure too, so the parameters match layer 0 as it now stands.
  if (fImageIO) {
    TIOParamBlock& P = fImageIO->Params();
    TIXBitmap* b0 = fLayers[0]->Bitmap;
    P.SetWidth(b0->Width());
    P.SetHeight(b0->Height());
    P.SetOriginalWidth(b0->Width());
    P.SetOriginalHeight(b0->Height());
  }
  Update();
  return ok;
}

bool TImageView::LoadLayers(TStream* Stream, std::int32_t version, std::int32_t format, std::int32_t count) {
  TReader in(Stream);
  while (fLayers.size() > 1) LayersRemove(int(fLayers.size()) - 1);
  for (int i = 0; i < count; ++i) {
    // The first block goes into the layer 0 that is kept; each later one gets a new layer, which
    // LayersAdd makes current. A count of 0 leaves layer 0 unchanged.
    if (i > 0) LayersAdd();
    TIXLayer* l = CurrentLayer();
    std::uint8_t b = 0;
    bool ok = in.Bool(l->Visible) && in.Bool(l->VisibleBox) && in.Get(l->Transparency);
    // Fields newer than the file's version are skipped and keep the values the layer already has.
    if (ok && version >= 7) ok = in.Get(l->Opacity);
    ok = ok && in.Get(l->PosX) && in.Get(l->PosY) && in.Bool(l->Cropped) && in.Bool(l->Locked) &&
         in.Bool(l->Magnify.Enabled) && in.Get(l->Magnify.Rate) && in.Get(b);
    // One bit is used, so any byte gives one of two styles.
    l->Magnify.Style = TIXMagnifyStyle(b & 1);
    if (ok && version >= 3) {
      ok = in.Get(b);
      l->Magnify.Source = TIXMagnifySource(b & 1);
    }
    ok = ok && in.Get(b);
    // A number beyond the known operations falls back to normal drawing instead of an invalid enum
    // value.
    l->Operation = b < IXRenderOperationCount ? TIXRenderOperation(b) : ixlNormal;
    ok = ok && in.Get(l->ResizedWidth) && in.Get(l->ResizedHeight);
    if (ok && version >= 3) {
      ok = in.Get(b);
      l->ResampleFilter = b <= rfProjectWB ? TResampleFilter(b) : rfNone;
      std::int32_t n = 0;
      // The length is compared with the bytes left before the string is sized by it; the user data
      // below follows the same rule.
      ok = ok && in.Bool(l->UseResampleFilter) && in.Get(n) && n >= 0 && n <= in.Left();
      if (ok) {
        l->Name.assign(std::size_t(n), '\0');
        ok = in.Bytes(l->Name.data(), n);
      }
      ok = ok && in.Get(n) && n >= 0 && n <= in.Left();
      if (ok) {
        l->UserDataLen = n;
        l->UserData = n > 0 ? std::make_shared<std::vector<std::uint8_t>>(std::size_t(n)) : nullptr;
        ok = n == 0 || in.Bytes(l->UserData->data(), n);
      }
      ok = ok && in.Bool(l->IsMask);
    }
    if (ok && version >= 4) ok = in.Bool(l->Selectable);
    if (ok && version >= 6) ok = in.Bool(l->DrawOuter);
    l->ClientAreaBox = TRect{};
    std::int64_t offset = 0;
    // The offset must point inside the stream; one at or past the end has no image behind it.
    if (!ok || !in.Get(offset) || offset < 0 || offset >= in.Size()) return false;
    // The next layer's block starts here.
    const std::int64_t back = Stream->Position();
    Stream->SetPosition(offset);
    SetLayersCurrent(i);
    TIXBitmap* image = CurrentLayer()->Bitmap;
    if (format == kZlibRAW || format == kPlainRAW) {
      std::int32_t n = 0;
      if (!in.Get(n) || n < 0 || n > in.Left()) return false;
      std::vector<std::uint8_t> data(static_cast<std::size_t>(n));
      if (!in.Bytes(data.data(), n)) return false;
      if (format == kZlibRAW) {
        std::vector<std::uint8_t> raw;
        if (!InflateRAW(data, raw)) return false;
        // From here on both RAW forms hold plain RAW data.
        data.swap(raw);
      }
      if (!image->LoadRAWFromBufferOrStream(data.data(), nullptr, std::int64_t(data.size()))) return false;
    } else {
      TImageIO* io = IO();
      const bool native = io->NativePixelFormat();
      // A mask stays 8-bit gray.
      if (CurrentLayer()->IsMask) io->SetNativePixelFormat(true);
      io->LoadFromStreamFormat(Stream, format);
      io->SetNativePixelFormat(native);
      // IO reports a failed load by this flag, so it has to be asked.
      if (io->Aborting()) return false;
    }
    // Without this the next block would be read from behind the image.
    Stream->SetPosition(back);
  }
  return true;
}

bool TImageView::LayersLoadFromFile(const std::string& FileName) {
  TIXWideFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
  // The new stream stands at its first byte, from which the offsets of a saved file count.
  return LayersLoadFromStream(&f);
}
