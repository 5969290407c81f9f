// Operations on existing GIF files, block by block, without decoding the
// frames already there: counting, deleting, inserting, looping.
#include <algorithm>
#include <cstring>
#include <exception>
#include <string>

#include "imaging/codecs/codecsupport.h"
#include "imaging/codecs/gif.h"
#include "imaging/codecs/gifinternal.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixstreams.h"
#include "imaging/io/ioparams.h"
#include "platform/text.h"

using namespace ixgif;

namespace {

/// The header (as GIF89a) and the global table into Dest; false when the source
/// is no GIF.
bool CopyHeader(TStream* Source, TStream* Dest, THeader& H) {
  if (!ReadHeader(Source, H)) return false;
  std::memcpy(H.Bytes.data() + 3, "89a", 3);
  Dest->WriteBuffer(H.Bytes.data(), kHeaderSize);
  if (H.Table.Present) {
    std::array<std::uint8_t, 768> t{};
    for (int i = 0; i < H.Table.Count; ++i) {
      const TRGB& c = H.Table.Entries[std::size_t(i)];
      t[std::size_t(3 * i)] = c.r;
      t[std::size_t(3 * i + 1)] = c.g;
      t[std::size_t(3 * i + 2)] = c.b;
    }
    Dest->WriteBuffer(t.data(), H.Table.Count * 3);
  }
  return true;
}

/// The image descriptor (its separator already read), local table, code size and
/// data into Dest (nullptr: skipped); false when the stream ends inside.
bool CopyFrame(TStream* Source, TStream* Dest) {
  std::uint8_t d[10] = {0x2C};
  if (!IXReadExact(Source, d + 1, 9)) return false;
  const int table = (d[9] & 0x80) ? (2 << (d[9] & 7)) * 3 : 0;
  std::vector<std::uint8_t> rest(std::size_t(table) + 1);
  if (!IXReadExact(Source, rest.data(), std::int64_t(rest.size()))) return false;
  if (!Dest) return SkipSubBlocks(Source);
  Dest->WriteBuffer(d, 10);
  Dest->WriteBuffer(rest.data(), int(rest.size()));
  return CopySubBlocks(Source, Dest);
}

/// An extension (0x21 already read) with its label into Dest (nullptr: skipped).
bool CopyExtension(TStream* Source, TStream* Dest, std::uint8_t Label) {
  if (!Dest) return SkipSubBlocks(Source);
  const std::uint8_t b[2] = {0x21, Label};
  Dest->WriteBuffer(b, 2);
  return CopySubBlocks(Source, Dest);
}

/// The copy replaces the file; only a whole copy is ever written.
void SaveOver(const std::string& FileName, TMemoryStream& Copy) {
  const std::string bytes(static_cast<const char*>(Copy.Memory()), std::size_t(Copy.Size()));
  if (!plat::write_file_bytes(FileName, bytes)) throw EFCreateError("Cannot create file \"" + FileName + "\"");
}

/// The new frame: control extension, descriptor with its local table, data.
void WriteNewFrame(TStream* Dest, TFrameImage& F, TIOParamBlock& P, bool& Aborting) {
  WriteControl(Dest, F, P, Aborting);
  WriteDescriptor(Dest, F, P, true, Aborting);
  WriteTable(Dest, F, Aborting);
  if (!WriteImageData(Dest, F, P)) Aborting = true;
}

}  // namespace

std::int32_t IXGIFScanFrames(const std::string& FileName, std::int32_t SkipIndex, bool Rewrite) {
  TMemoryStream copy;
  std::int32_t copied = 0;
  {
    TIXWideFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
    TIXBufferedReadStream in(&file, 65536, false);
    THeader h;
    if (!CopyHeader(&in, &copy, h)) return 0;
    const std::int64_t size = in.Size();
    std::int32_t index = 0;
    bool cut = false;
    while (in.Position() < size) {
      std::uint8_t id = 0;
      if (in.Read(&id, 1) != 1 || id == 0x3B) break;
      if (id == 0x21) {
        std::uint8_t label = 0;
        // The left-out frame loses its graphic control extension too.
        cut = in.Read(&label, 1) != 1 ||
              !CopyExtension(&in, label == 0xF9 && index == SkipIndex ? nullptr : &copy, label);
      } else if (id == 0x2C) {
        const bool keep = index != SkipIndex;
        cut = !CopyFrame(&in, keep ? &copy : nullptr);
        if (!cut && keep) ++copied;
        ++index;
      }
      if (cut) break;
    }
    // A file that ends inside a block is not rewritten; one without its trailer
    // gets it.
    if (cut && Rewrite) return 0;
    const std::uint8_t trailer = 0x3B;
    copy.WriteBuffer(&trailer, 1);
  }
  if (Rewrite) SaveOver(FileName, copy);
  return copied;
}

std::int32_t IXGIFInsertFrame(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& IOParams, TProgressRec& Progress) {
  bool local = false;
  bool& aborting = IXAbortFlag(Progress, local);
  if (Progress.fOnProgress) Progress.fOnProgress(Progress.Sender, 0);
  if (aborting || !Bitmap || Bitmap->IsEmpty()) return 0;
  std::int32_t i = 0;
  try {
    const std::int64_t p0 = Stream->Position();
    std::int32_t w = IOParams.GIF_ImageIndex();
    TMemoryStream copy;
    THeader h;
    if (!CopyHeader(Stream, &copy, h)) {
      aborting = false;
      Stream->Seek(p0, soBeginning);
      return 0;
    }
    TFrameImage F;
    if (!PrepareFrame(Bitmap, IOParams, true, F)) {
      aborting = true;
      return 0;
    }
    if (F.Alpha) IOParams.SetGIF_FlagTranspColor(true);
    if (Progress.fOnProgress) Progress.fOnProgress(Progress.Sender, 30);
    const std::int64_t size = Stream->Size();
    bool whole = false;
    auto insert = [&] {
      WriteNewFrame(&copy, F, IOParams, aborting);
      w = -1;
    };
    while (!aborting) {
      std::uint8_t id = 0x3B;
      if (Stream->Position() < size && Stream->Read(&id, 1) != 1) break;
      if (id == 0x3B) {
        // At or past the end: the new frame goes last, and counts.
        if (w >= 0) {
          insert();
          ++i;
        }
        copy.WriteBuffer(&id, 1);
        whole = true;
        break;
      }
      if (id == 0x21) {
        std::uint8_t label = 0;
        if (Stream->Read(&label, 1) != 1) break;
        if (label == 0xF9 && i == w) {
          insert();
          ++i;
        }
        if (!CopyExtension(Stream, &copy, label)) break;
      } else if (id == 0x2C) {
        // A frame without a control extension of its own: the new one goes in
        // front of it.
        if (i == w) {
          insert();
          ++i;
        }
        if (!CopyFrame(Stream, &copy)) break;
        if (i + 1 == w) {
          if (Progress.fOnProgress) Progress.fOnProgress(Progress.Sender, 70);
          if (aborting) break;
          insert();
          i += 2;
        } else {
          ++i;
        }
      }
    }
    // Data that end inside a block, or a failed frame: the stream stays as it was.
    if (!whole || aborting) {
      aborting = true;
      Stream->Seek(p0, soBeginning);
      return 0;
    }
    Stream->Seek(p0, soBeginning);
    copy.SetPosition(0);
    Stream->SetSize(p0);
    Stream->CopyFrom(&copy, 0);
    if (Progress.fOnProgress) Progress.fOnProgress(Progress.Sender, 100);
  } catch (const std::exception&) {
    aborting = true;
    return 0;
  }
  return i;
}

std::int32_t IXGIFInsertFrameInFile(const std::string& FileName, TIXBitmap* Bitmap, TIOParamBlock& IOParams,
                                    TProgressRec& Progress) {
  bool local = false;
  if (IXAbortFlag(Progress, local)) return 0;
  // Read whole and written back whole, so that a failure leaves the file as it was.
  TMemoryStream image;
  {
    TIXWideFileStream file(FileName, fmOpenReadWrite | fmShareExclusive);
    image.LoadFromStream(&file);
  }
  image.SetPosition(0);
  const std::int32_t frames = IXGIFInsertFrame(&image, Bitmap, IOParams, Progress);
  if (frames > 0) SaveOver(FileName, image);
  return frames;
}

void IXGIFMakeAnimated(const std::string& FileName, std::uint16_t LoopCount, std::int32_t Width,
                       std::int32_t Height) {
  TMemoryStream copy;
  {
    TIXWideFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
    TMemoryStream in;
    in.LoadFromStream(&file);
    in.SetPosition(0);
    THeader h;
    if (!ReadHeader(&in, h)) return;
    std::memcpy(h.Bytes.data() + 3, "89a", 3);
    IXPutLE16(h.Bytes.data() + 6, std::uint32_t(std::max<int>(Width, IXGetLE16(h.Bytes.data() + 6))));
    IXPutLE16(h.Bytes.data() + 8, std::uint32_t(std::max<int>(Height, IXGetLE16(h.Bytes.data() + 8))));
    const std::int64_t tableEnd = in.Position();
    copy.WriteBuffer(h.Bytes.data(), kHeaderSize);
    in.SetPosition(kHeaderSize);
    if (tableEnd > kHeaderSize) copy.CopyFrom(&in, tableEnd - kHeaderSize);
    // An existing looping extension right behind the table is replaced.
    std::uint8_t b[14] = {};
    if (in.Read(b, 14) == 14 && b[0] == 0x21 && b[1] == 0xFF && b[2] == 11 && std::memcmp(b + 3, "NETSCAPE2.0", 11) == 0) {
      if (!SkipSubBlocks(&in)) return;
    } else {
      in.SetPosition(tableEnd);
    }
    std::uint8_t loop[19] = {0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 0x03, 0x01, 0, 0, 0};
    IXPutLE16(loop + 16, LoopCount);
    copy.WriteBuffer(loop, 19);
    const std::int64_t rest = in.Size() - in.Position();
    if (rest > 0) copy.CopyFrom(&in, rest);
  }
  SaveOver(FileName, copy);
}
