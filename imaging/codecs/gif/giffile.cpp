// Operations on existing GIF files, block by block, without decoding the
// frames already there: counting, deleting, inserting, looping.
#include <algorithm>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <string>

#include "imaging/codecs/codecsupport.h"
#include "imaging/codecs/gif/gif.h"
#include "imaging/codecs/gif/gifinternal.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixstreams.h"
#include "imaging/io/ioparams.h"
#include "platform/paths.h"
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

/// What this process last learnt of a GIF file's structure: its frame count and
/// where its trailer is, valid while the file keeps the stamp it had then. A
/// file that grows frame by frame is then appended to at its trailer, without a
/// pass over (or a rewrite of) the frames already there, so adding the n-th
/// frame costs the same as adding the first.
struct TKnownFile {
  plat::FileStamp Stamp;
  std::int32_t Frames = 0;
  std::int64_t Trailer = 0;
};

std::mutex& KnownLock() {
  static std::mutex m;
  return m;
}

std::map<std::string, TKnownFile>& KnownFiles() {
  static std::map<std::string, TKnownFile> files;
  return files;
}

bool Known(const std::string& FileName, TKnownFile& Out) {
  plat::FileStamp now;
  if (!plat::file_stamp(FileName, now)) return false;
  std::lock_guard<std::mutex> g(KnownLock());
  auto it = KnownFiles().find(FileName);
  if (it == KnownFiles().end() || !(it->second.Stamp == now)) return false;
  Out = it->second;
  return true;
}

void Remember(const std::string& FileName, std::int32_t Frames, std::int64_t Trailer) {
  TKnownFile k;
  k.Frames = Frames;
  k.Trailer = Trailer;
  const bool stamped = plat::file_stamp(FileName, k.Stamp) && k.Stamp.size == Trailer + 1;
  std::lock_guard<std::mutex> g(KnownLock());
  auto& files = KnownFiles();
  if (!stamped) {
    files.erase(FileName);
    return;
  }
  if (files.size() >= 16 && files.find(FileName) == files.end()) files.erase(files.begin());
  files[FileName] = k;
}

/// Appends the new frame at the known trailer; false when it cannot be done so
/// (the caller then takes the whole-file way). The file keeps its old bytes when
/// the frame cannot be written.
bool AppendAtTrailer(const std::string& FileName, const TKnownFile& K, TIXBitmap* Bitmap, TIOParamBlock& IOParams,
                     TProgressRec& Progress, bool& Aborting, std::int32_t& Frames) {
  TFrameImage F;
  if (!PrepareFrame(Bitmap, IOParams, true, F)) {
    Aborting = true;
    Frames = 0;
    return true;
  }
  if (F.Alpha) IOParams.SetGIF_FlagTranspColor(true);
  if (Progress.fOnProgress) Progress.fOnProgress(Progress.Sender, 30);
  TMemoryStream frame;
  WriteNewFrame(&frame, F, IOParams, Aborting);
  if (Aborting) {
    Frames = 0;
    return true;
  }
  const std::uint8_t trailer = 0x3B;
  frame.WriteBuffer(&trailer, 1);
  TIXWideFileStream file(FileName, fmOpenReadWrite | fmShareExclusive);
  std::uint8_t last = 0;
  file.SetPosition(K.Trailer);
  if (file.Size() != K.Trailer + 1 || file.Read(&last, 1) != 1 || last != trailer) return false;
  try {
    file.SetPosition(K.Trailer);
    frame.SetPosition(0);
    IXCopyStream(&file, &frame, frame.Size());
  } catch (const std::exception&) {
    // A short write (a full disk): the file is cut back to what it was.
    file.SetSize(K.Trailer);
    file.SetPosition(K.Trailer);
    file.WriteBuffer(&trailer, 1);
    Aborting = true;
    Frames = 0;
    return true;
  }
  Frames = K.Frames + 1;
  if (Progress.fOnProgress) Progress.fOnProgress(Progress.Sender, 100);
  return true;
}

}  // namespace

std::int32_t IXGIFScanFrames(const std::string& FileName, std::int32_t SkipIndex, bool Rewrite) {
  TKnownFile known;
  if (SkipIndex < 0 && !Rewrite && Known(FileName, known)) return known.Frames;
  TMemoryStream copy;
  std::int32_t copied = 0;
  std::int64_t trailerAt = -1;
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
      if (in.Read(&id, 1) != 1) break;
      if (id == 0x3B) {
        trailerAt = in.Position() - 1;
        break;
      }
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
  if (Rewrite) {
    SaveOver(FileName, copy);
    Remember(FileName, copied, copy.Size() - 1);
  } else if (SkipIndex < 0 && trailerAt >= 0) {
    Remember(FileName, copied, trailerAt);
  }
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
  bool& aborting = IXAbortFlag(Progress, local);
  if (aborting) return 0;
  TKnownFile known;
  if (Bitmap && !Bitmap->IsEmpty() && IOParams.GIF_ImageIndex() >= 0 && Known(FileName, known) &&
      IOParams.GIF_ImageIndex() >= known.Frames) {
    if (Progress.fOnProgress) Progress.fOnProgress(Progress.Sender, 0);
    std::int32_t frames = 0;
    if (AppendAtTrailer(FileName, known, Bitmap, IOParams, Progress, aborting, frames)) {
      if (frames > 0) Remember(FileName, frames, plat::file_size_of(FileName) - 1);
      return frames;
    }
  }
  // Read whole and written back whole, so that a failure leaves the file as it was.
  TMemoryStream image;
  {
    TIXWideFileStream file(FileName, fmOpenReadWrite | fmShareExclusive);
    image.LoadFromStream(&file);
  }
  image.SetPosition(0);
  const std::int32_t frames = IXGIFInsertFrame(&image, Bitmap, IOParams, Progress);
  if (frames > 0) {
    SaveOver(FileName, image);
    Remember(FileName, frames, image.Size() - 1);
  }
  return frames;
}

namespace {

/// Makes the file animated in place when it already has a looping extension
/// right behind its global table: only the version, the screen size and the
/// loop count change, so the frames are neither read nor copied. False when the
/// extension is missing.
bool AnimateInPlace(const std::string& FileName, std::uint16_t LoopCount, std::int32_t Width, std::int32_t Height) {
  TKnownFile known;
  const bool wasKnown = Known(FileName, known);
  {
    TIXWideFileStream file(FileName, fmOpenReadWrite | fmShareExclusive);
    TIXBufferedReadStream in(&file, 4096, false);
    THeader h;
    if (!ReadHeader(&in, h)) return true;  // no GIF: nothing to do
    const std::int64_t tableEnd = in.Position();
    std::uint8_t b[19] = {};
    if (in.Read(b, 19) != 19 || b[0] != 0x21 || b[1] != 0xFF || b[2] != 11 || std::memcmp(b + 3, "NETSCAPE2.0", 11) != 0 ||
        b[14] != 3 || b[15] != 1 || b[18] != 0)
      return false;
    std::array<std::uint8_t, kHeaderSize> head = h.Bytes;
    std::memcpy(head.data() + 3, "89a", 3);
    IXPutLE16(head.data() + 6, std::uint32_t(std::max<int>(Width, IXGetLE16(h.Bytes.data() + 6))));
    IXPutLE16(head.data() + 8, std::uint32_t(std::max<int>(Height, IXGetLE16(h.Bytes.data() + 8))));
    std::uint8_t loop[2];
    IXPutLE16(loop, LoopCount);
    const bool headSame = head == h.Bytes, loopSame = loop[0] == b[16] && loop[1] == b[17];
    if (headSame && loopSame) return true;
    if (!headSame) {
      file.SetPosition(0);
      file.WriteBuffer(head.data(), kHeaderSize);
    }
    if (!loopSame) {
      file.SetPosition(tableEnd + 16);
      file.WriteBuffer(loop, 2);
    }
  }
  if (wasKnown) Remember(FileName, known.Frames, known.Trailer);
  return true;
}

}  // namespace

void IXGIFMakeAnimated(const std::string& FileName, std::uint16_t LoopCount, std::int32_t Width,
                       std::int32_t Height) {
  if (AnimateInPlace(FileName, LoopCount, Width, Height)) return;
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
