// GIF frames read; the shared block layout of reader, writer and file operations.
#include "imaging/codecs/gif/gif.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <vector>

#include "imaging/codecs/codecsupport.h"
#include "imaging/codecs/gif/gifinternal.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixmask.h"
#include "imaging/container/ixsettings.h"
#include "imaging/io/ioparams.h"
#include "imaging/processing/ixcolordepth.h"
#include "imaging/container/ixquantizer.h"

namespace ixgif {

// Checks the three letters of the signature but not the version after them.
bool ReadHeader(TStream* Stream, THeader& H) {
  if (!IXReadExact(Stream, H.Bytes.data(), kHeaderSize)) return false;
  if (H.Bytes[0] != 'G' || H.Bytes[1] != 'I' || H.Bytes[2] != 'F') return false;
  H.Table.Count = 0;
  if (H.Bytes[10] & 0x80) {
    // The size field is an exponent: 0 gives 2 entries, 7 gives 256.
    H.Table.Count = 2 << (H.Bytes[10] & 7);
    H.Table.Present = true;
  }
  // Set even without a global table, because a frame without a local one takes its bit depth from
  // here.
  H.Table.Bits = (H.Bytes[10] & 7) + 1;
  if (H.Table.Present && !H.Table.Read(Stream)) return false;
  return true;
}

// Count must be set beforehand and be at most 256, which fills the 768-byte buffer exactly.
bool TColorTable::Read(TStream* Stream) {
  std::array<std::uint8_t, 768> rgb{};
  if (!IXReadExact(Stream, rgb.data(), std::int64_t(Count) * 3)) return false;
  for (int i = 0; i < Count; ++i) Entries[std::size_t(i)] = IXMakeRGB(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
  return true;
}

// Passes over a chain of blocks, each led by its length, up to the zero length that ends it. A
// block reaching past the end of the stream is noticed only when the next length cannot be read.
bool SkipSubBlocks(TStream* Stream) {
  for (;;) {
    std::uint8_t n = 0;
    if (Stream->Read(&n, 1) != 1) return false;
    if (n == 0) return true;
    Stream->Seek(n, soCurrent);
  }
}

// Copies the chain unchanged, including the closing zero. On false the blocks before the break
// have already been written to Dest.
bool CopySubBlocks(TStream* Source, TStream* Dest) {
  std::array<std::uint8_t, 256> block{};
  for (;;) {
    if (Source->Read(block.data(), 1) != 1) return false;
    const int n = block[0];
    if (n == 0) {
      Dest->WriteBuffer(block.data(), 1);
      return true;
    }
    if (Source->Read(block.data() + 1, n) != n) return false;
    Dest->WriteBuffer(block.data(), n + 1);
  }
}

}  // namespace ixgif

using namespace ixgif;

namespace {

/// Graphic control values of the wanted frame (all 0 without an extension).
struct TControl {
  // Bit 0 marks a transparent index; bits 2 to 4 say what to do with the frame once it has been
  // shown.
  std::uint8_t Flags = 0;
  std::uint16_t Delay = 0;
  std::uint8_t TranspIndex = 0;
};

/// One reading call: where blocks start, which frame is wanted, whether to stop
/// once it is read.
struct TReadJob {
  // Counted from the first frame of the file, as is FirstIndex, even when reading starts at a
  // later frame.
  std::int32_t Wanted = 0;
  std::int32_t FirstIndex = 0;  ///< index of the frame whose blocks come first
  bool StopAfterWanted = false;
  bool CollectComments = true;
  bool Preview = false;
  bool NoMask = false;
};

// Reads one frame in two steps: Header first, since its colour table serves frames without their
// own, then Blocks, which sends each block to its handler. Bitmap, mask and abort flag belong to
// the caller and are changed directly.
class TFrameReader {
 public:
  TFrameReader(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& P, TProgressRec& Progress,
               std::shared_ptr<TIXMask>& Mask, bool& Aborting)
      : fS(Stream), fBitmap(Bitmap), fP(P), fProgress(Progress), fMask(Mask), fAborting(Aborting) {}

  /// Header fields into the parameter block; false when it is not a GIF.
  bool Header() {
    if (!ReadHeader(fS, fH)) return false;
    fP.SetGIF_Version(std::string(reinterpret_cast<const char*>(fH.Bytes.data()), 6));
    fP.SetGIF_WinWidth(IXGetLE16(&fH.Bytes[6]));
    fP.SetGIF_WinHeight(IXGetLE16(&fH.Bytes[8]));
    fP.SetGIF_Ratio(fH.Bytes[12]);
    IXSetDefaultResolution(fP);
    fP.SetSamplesPerPixel(1);
    // The header gives the background as an index, which means nothing without a global table.
    if (fH.Table.Present) fP.SetGIF_Background(fH.Table.Entries[fH.Bytes[11]]);
    return true;
  }

  /// Walks the blocks from the stream's position; returns the frames met.
  std::int32_t Blocks(const TReadJob& Job) {
    const std::int64_t size = fS->Size();
    std::int32_t counter = Job.FirstIndex;
    // A header with nothing behind it counts as a failure, not as a file of no frames.
    if (fS->Position() >= size) fAborting = true;
    while (!fAborting) {
      std::uint8_t id = 0;
      // From here on a missing trailer simply ends the walk; the frames already met still count.
      if (fS->Position() >= size || fS->Read(&id, 1) != 1) break;
      if (id == 0x3B) break;
      if (id == 0x21) {
        std::uint8_t label = 0;
        if (fS->Read(&label, 1) != 1) break;
        // The control block precedes its image, so it belongs to the wanted frame exactly when
        // counter has reached that number. Those of other frames are skipped.
        if (label == 0xF9 && counter == Job.Wanted) {
          ReadControl();
        } else if (label == 0xFE) {
          Comment(Job.CollectComments);
        } else {
          // Its result is not needed: if the chain was cut short, the next read of a block id ends
          // the loop.
          SkipSubBlocks(fS);
        }
      } else if (id == 0x2C) {
        const bool wanted = counter == Job.Wanted;
        const bool more = Descriptor(wanted, Job);
        // Counted whether or not the frame was complete. If Wanted is never reached, the walk ends
        // without an abort and the bitmap has not been touched.
        ++counter;
        if (!more || (wanted && Job.StopAfterWanted)) break;
      }
      // Any other byte is padding some writers leave between blocks.
    }
    return counter;
  }

 private:
  void ReadControl() {
    std::uint8_t n = 0;
    if (fS->Read(&n, 1) != 1) return;
    std::array<std::uint8_t, 255> b{};
    if (n > 0 && fS->Read(b.data(), n) != n) return;
    // A shorter block leaves the control values at 0; of a longer one only the first four bytes
    // are used.
    if (n >= 4) {
      fControl.Flags = b[0];
      fControl.Delay = IXGetLE16(&b[1]);
      fControl.TranspIndex = b[3];
    }
    // The block was read by its length, so what remains is the closing zero and any further
    // sub-blocks.
    SkipSubBlocks(fS);
  }

  // Each sub-block becomes one line of its own. The chain is walked even when Collect is false,
  // because the stream must end up behind it.
  void Comment(bool Collect) {
    std::array<char, 256> b{};
    for (;;) {
      std::uint8_t n = 0;
      if (fS->Read(&n, 1) != 1 || n == 0) return;
      if (fS->Read(b.data(), n) != n) return;
      // A length of at most 255 leaves room for this zero. The text ends at the first zero byte,
      // so anything after an earlier one is dropped.
      b[n] = 0;
      const std::string line(b.data());
      if (Collect && !line.empty()) fP.GIF_Comments().push_back(line);
    }
  }

  /// The image descriptor and its data; false when reading must end.
  bool Descriptor(bool Wanted, const TReadJob& Job) {
    // A wanted frame cut short is a failure; any other ends the scan.
    const auto cut = [&](const char* Part) { return Wanted ? Fail(IXCutShortIn(Part)) : false; };
    // Four 16-bit little-endian values (left, top, width, height) and a flag byte.
    std::array<std::uint8_t, 9> d{};
    if (!IXReadExact(fS, d.data(), 9)) return cut("image descriptor");
    TColorTable local;
    if (d[8] & 0x80) {
      local.Present = true;
      local.Count = 2 << (d[8] & 7);
      local.Bits = (d[8] & 7) + 1;
      if (!local.Read(fS)) return cut("colour table");
    }
    // The local table has been read by now, so the stream stands at the image data. A broken chain
    // returns false and ends the scan without an abort.
    if (!Wanted) return SkipFrameData();
    if (fProgress.fOnProgress) fProgress.fOnProgress(fProgress.Sender, 30);
    if (fAborting) return false;
    // A local table replaces the global one entirely. With neither, Count is 0.
    const TColorTable& table = local.Present ? local : fH.Table;
    // Indices the table does not reach take its entry 0.
    std::array<TRGB, 256> pal{};
    for (int i = 0; i < 256; ++i) pal[std::size_t(i)] = table.Entries[std::size_t(i < table.Count ? i : 0)];
    const int w = IXGetLE16(&d[4]), h = IXGetLE16(&d[6]);
    const bool interlaced = (d[8] & 0x40) != 0;
    // pal has 256 entries, so any transparent index can be looked up, even one beyond the table.
    fP.SetGIF_TranspColor(pal[fControl.TranspIndex]);
    fP.SetGIF_XPos(IXGetLE16(&d[0]));
    fP.SetGIF_YPos(IXGetLE16(&d[2]));
    IXSetReadSize(fP, w, h);
    fP.SetGIF_DelayTime(fControl.Delay);
    fP.SetGIF_FlagTranspColor((fControl.Flags & 1) != 0);
    fP.SetGIF_Interlaced(interlaced);
    // Flags of 0x09 give (9 >> 2) & 7 = 2, with the transparency bit set beside it.
    fP.SetGIF_Action(TIXGIFAction((fControl.Flags >> 2) & 7));

    std::vector<std::uint8_t> index;
    if (Job.Preview) {
      // A preview needs no pixels, but the chain is still walked, so that a cut file is reported
      // and the next block can be found.
      if (!SkipFrameData()) return Fail(IXCutShortIn("image data"));
    } else {
      const std::int64_t at = fS->Position();
      // Neither the size check nor the decoder can tell an end of file from
      // a false size or bad codes: the sub-blocks can.
      const auto whole = [&] {
        // Walks the data to its end and then returns to the start, so it can be asked before or
        // after a decoding attempt.
        const bool ok = SkipFrameData();
        fS->SetPosition(at);
        return ok;
      };
      // Width and height are compared with the bytes left before any memory is taken for them, so
      // a short file with a false size is refused early.
      if (!IXPlausibleImageSize(w, h, IXStreamBytesLeft(fS), kGIFPixelsPerByte, kGIFSmallPixels))
        return Fail(whole() ? IXTooLarge(w, h) : IXCutShortIn("image data"));
      try {
        index.assign(std::size_t(w) * std::size_t(h), 0);
      } catch (const std::bad_alloc&) {
        return Fail("not enough memory");
      }
      // A decoder set in the parameter block takes precedence over the global default.
      TGIFLZWDecompFunc decomp = fP.GIF_LZWDecompFunc() ? fP.GIF_LZWDecompFunc()
                                                        : IXGetGlobalSettings()->DefGIF_LZWDECOMPFUNC();
      if (decomp) decomp(fS, h, w, interlaced, index.data());
      // A decoder that leaves the stream where it was counts as having failed.
      if (!decomp || fS->Position() == at)
        return Fail(whole() ? "its image data is damaged" : IXCutShortIn("image data"));
      if (fProgress.fOnProgress) fProgress.fOnProgress(fProgress.Sender, 70);
      if (fAborting) return false;
    }

    const int bits = table.Bits;
    fP.SetBitsPerSample(bits);
    // The map has one entry for each index that the bit depth allows: 8 for 3 bits.
    TRGB* map = fP.NewColorMap(1 << bits);
    for (int i = 0; i < (1 << bits); ++i) map[i] = pal[std::size_t(i)];
    if (Job.Preview) return true;

    // One-bit pixels have fixed colours, so a two-entry table qualifies only when it is black then
    // white. The reverse order takes one of the other formats and keeps its look.
    const bool oneBit = bits == 1 && IXSameRGB(pal[0], IXMakeRGB(0, 0, 0)) &&
                        IXSameRGB(pal[1], IXMakeRGB(255, 255, 255));
    const TIXPixelFormat fmt = oneBit ? ix1g : fP.IsNativePixelFormat ? ix8p : ix24RGB;
    if (!fBitmap || !fBitmap->Allocate(w, h, fmt)) return Fail("not enough memory");
    if (fmt == ix8p) {
      // All 256 entries are set, though only the table's own are declared as used.
      for (int i = 0; i < 256; ++i) fBitmap->SetPalette(i, pal[std::size_t(i)]);
      fBitmap->SetPaletteUsed(1 << bits);
    }
    const bool transparent = fP.GIF_FlagTranspColor() && !Job.NoMask;
    if (transparent) {
      // An existing mask object is reused. It starts fully opaque at 255, and the transparent
      // pixels are set to 0 row by row below.
      if (!fMask) fMask = std::make_shared<TIXMask>();
      fMask->AllocateBits(w, h, 8);
      fMask->Fill(255);
    }
    const std::uint8_t ti = fControl.TranspIndex;
    for (int y = 0; y < h; ++y) {
      const std::uint8_t* src = index.data() + std::size_t(y) * std::size_t(w);
      std::uint8_t* dst = fBitmap->GetScanLine(y);
      switch (fmt) {
        case ix1g: {
          // The row must be cleared first, as only the 1 bits are set afterwards; the leftmost
          // pixel is the top bit.
          std::memset(dst, 0, std::size_t((w + 7) / 8));
          for (int x = 0; x < w; ++x)
            if (src[x] == 1) dst[x >> 3] |= std::uint8_t(0x80 >> (x & 7));
          break;
        }
        case ix8p:
          // Indices beyond the table become 0, the same colour that pal gives them in the 24-bit
          // case.
          for (int x = 0; x < w; ++x) dst[x] = src[x] < table.Count ? src[x] : 0;
          break;
        default:
          for (int x = 0; x < w; ++x) std::memcpy(dst + 3 * x, &pal[src[x]], 3);
          break;
      }
      if (transparent) {
        // The test uses the decoded index, not the colour, so an opaque pixel of the same colour
        // under another index stays visible.
        std::uint8_t* m = fMask->GetScanLine(y);
        for (int x = 0; x < w; ++x)
          if (src[x] == ti) m[x] = 0;
      }
    }
    if (transparent) {
      // A mask that turns out to be full hides nothing, so it is dropped and the caller gets a
      // null pointer.
      fMask->SyncFull();
      if (fMask->Full()) fMask.reset();
    }
    return true;
  }

  // The image data begins with one byte for the LZW code size, which is not part of the sub-block
  // chain.
  bool SkipFrameData() {
    std::uint8_t codeSize = 0;
    if (fS->Read(&codeSize, 1) != 1) return false;
    return SkipSubBlocks(fS);
  }

  // The one way out for a wanted frame that cannot be read: it notes the reason, sets the abort
  // flag and releases the bitmap's image and the mask, so no half-read frame remains. It always
  // returns false, so callers can return its result.
  bool Fail(const std::string& Why) {
    IXFailReason(fProgress, Why);
    fAborting = true;
    if (fBitmap) fBitmap->FreeImage(true);
    fMask.reset();
    return false;
  }

  TStream* fS;
  TIXBitmap* fBitmap;
  TIOParamBlock& fP;
  TProgressRec& fProgress;
  std::shared_ptr<TIXMask>& fMask;
  bool& fAborting;
  THeader fH;
  // Filled only by the control block of the wanted frame, so other frames cannot leave values
  // here.
  TControl fControl;
};

}  // namespace

// Reads the frame chosen by GIF_ImageIndex and counts all of them. The walk therefore goes on
// after the wanted frame, which also gathers the comments that follow it.
void IXGIFRead(TStream* Stream, TIXBitmap* Bitmap, std::int32_t& FrameCount, TIOParamBlock& IOParams,
               TProgressRec& Progress, bool Preview, std::shared_ptr<TIXMask>& Mask, bool NoMask) {
  bool local = false;
  bool& aborting = IXAbortFlag(Progress, local);
  FrameCount = 0;
  if (Progress.fOnProgress) Progress.fOnProgress(Progress.Sender, 0);
  if (aborting) return;
  try {
    TFrameReader r(Stream, Bitmap, IOParams, Progress, Mask, aborting);
    // Comments are appended while reading, so those of an earlier call have to go first.
    IOParams.GIF_Comments().clear();
    if (!r.Header()) {
      aborting = true;
      return;
    }
    TReadJob job;
    job.Wanted = IOParams.GIF_ImageIndex();
    job.Preview = Preview;
    job.NoMask = NoMask;
    FrameCount = r.Blocks(job);
  } catch (const std::exception&) {
    // If the walk itself throws, its count is not assigned and FrameCount stays 0.
    aborting = true;
  }
  IOParams.SetImageCount(FrameCount);
  if (Progress.fOnProgress && !aborting) Progress.fOnProgress(Progress.Sender, 100);
}

// Notes where the blocks of each frame begin, so IXGIFReadMapped can go straight to one. The
// result tells only whether the header could be read: a file cut short later still gives true,
// with the frames found up to there.
bool IXGIFMapFrames(TStream* Stream, TIXGIFFrameMap& Map) {
  Map = TIXGIFFrameMap();
  const std::int64_t start = Stream->Position();
  bool ok = false;
  try {
    THeader h;
    if (ReadHeader(Stream, h)) {
      ok = true;
      const std::int64_t size = Stream->Size();
      // A frame's region begins right after the previous frame's data, so it takes in the control
      // block ahead of the image. Starting at the descriptor would lose delay and transparency.
      std::int64_t regionStart = Stream->Position();
      while (Stream->Position() < size) {
        std::uint8_t id = 0;
        if (Stream->Read(&id, 1) != 1 || id == 0x3B) break;
        if (id == 0x21) {
          std::uint8_t label = 0;
          if (Stream->Read(&label, 1) != 1) break;
          if (label == 0xFE) {
            std::array<char, 256> b{};
            for (;;) {
              std::uint8_t n = 0;
              // This leaves only the comment loop; the block walk goes on from the current
              // position.
              if (Stream->Read(&n, 1) != 1 || n == 0 || Stream->Read(b.data(), n) != n) break;
              b[n] = 0;
              if (b[0]) Map.Comments.emplace_back(b.data());
            }
          } else if (!SkipSubBlocks(Stream)) {
            break;
          }
        } else if (id == 0x2C) {
          std::array<std::uint8_t, 9> d{};
          if (!IXReadExact(Stream, d.data(), 9)) break;
          // The local table is passed over unread: a size field of 7 means 256 * 3 = 768 bytes.
          if (d[8] & 0x80) Stream->Seek(std::int64_t(2 << (d[8] & 7)) * 3, soCurrent);
          // Recorded before the data is checked, so a last frame cut short is counted here just as
          // it is by Blocks.
          Map.FrameStarts.push_back(regionStart);
          std::uint8_t codeSize = 0;
          if (Stream->Read(&codeSize, 1) != 1 || !SkipSubBlocks(Stream)) break;
          regionStart = Stream->Position();
        }
      }
    }
  } catch (const std::exception&) {
  }
  // Puts the stream back where the call found it, also after a bad header or an exception.
  Stream->Seek(start, soBeginning);
  return ok;
}

// Reads one frame by its noted start. The stream must stand at the GIF header, which is read again
// because a frame may depend on the global colour table.
void IXGIFReadMapped(TStream* Stream, const TIXGIFFrameMap& Map, std::int32_t Index, TIXBitmap* Bitmap,
                     TIOParamBlock& IOParams, TProgressRec& Progress, std::shared_ptr<TIXMask>& Mask, bool NoMask) {
  bool local = false;
  bool& aborting = IXAbortFlag(Progress, local);
  if (Progress.fOnProgress) Progress.fOnProgress(Progress.Sender, 0);
  if (aborting) return;
  try {
    TFrameReader r(Stream, Bitmap, IOParams, Progress, Mask, aborting);
    if (!r.Header()) {
      aborting = true;
      return;
    }
    IOParams.GIF_Comments() = Map.Comments;
    // An index outside the map leaves the header fields set and the bitmap untouched, without an
    // abort.
    if (Index >= 0 && Index < Map.Count()) {
      Stream->Seek(Map.FrameStarts[std::size_t(Index)], soBeginning);
      TReadJob job;
      // Both get the same number, so the first image met is the wanted one and its control block
      // is accepted.
      job.Wanted = job.FirstIndex = Index;
      job.StopAfterWanted = true;
      // The whole file's comments were just taken from the map; collecting here would add some of
      // them twice.
      job.CollectComments = false;
      job.NoMask = NoMask;
      r.Blocks(job);
    }
  } catch (const std::exception&) {
    aborting = true;
  }
  IOParams.SetImageCount(Map.Count());
  if (Progress.fOnProgress && !aborting) Progress.fOnProgress(Progress.Sender, 100);
}

// ---- writing ---------------------------------------------------------------------------------

namespace ixgif {

// Turns a bitmap into one index byte per pixel and a palette. It settles the bit depth, brings the
// pixels into one of three layouts, builds the palette, writes the indices and finally finds the
// entries for transparency and background. After false F is only partly filled.
bool PrepareFrame(TIXBitmap* Bitmap, TIOParamBlock& P, bool InsertRule, TFrameImage& F) {
  F.Width = Bitmap->Width();
  F.Height = Bitmap->Height();
  F.Alpha = Bitmap->HasAlphaChannel();
  std::unique_ptr<TIXBitmap> holder;
  TIXBitmap* work = Bitmap;
  // Always converts from the original bitmap, not from work, so a second conversion does not build
  // on the losses of the first.
  auto convert = [&](TIXPixelFormat to) {
    holder = std::make_unique<TIXBitmap>();
    if (!holder->Allocate(F.Width, F.Height, to)) return false;
    holder->CopyAndConvertFormat(Bitmap);
    work = holder.get();
    return true;
  };
  int b = P.BitsPerSample();
  TRGB c0 = IXMakeRGB(0, 0, 0), c1 = IXMakeRGB(255, 255, 255);
  if (b == 1) {
    if (Bitmap->PixelFormat() != ix1g) {
      // Two colours keep their own (the darker on the clear bits); more become
      // black and white, or, when a frame is inserted, stay at 8 bits.
      holder = IXConvertTwoColorsTo1Bit(Bitmap, c0, c1);
      if (holder) {
        work = holder.get();
      } else if (InsertRule) {
        b = 8;
      } else if (!convert(ix1g)) {
        return false;
      }
    }
  } else {
    // Any depth outside 1..8 becomes 8. A bilevel bitmap wanted at more bits goes through 24-bit
    // colour, so that it gets a palette from the quantizer.
    b = b < 2 || b > 8 ? 8 : b;
    if (Bitmap->PixelFormat() == ix1g && !convert(ix24RGB)) return false;
  }
  const TIXPixelFormat pf = work->PixelFormat();
  if (pf != ix1g && pf != ix8p && pf != ix24RGB && !convert(ix24RGB)) return false;
  // A transparent entry needs room beside black and white.
  if (F.Alpha && b == 1) b = 2;
  F.Bits = b;
  // With alpha, the last entry is kept for transparency: 4 bits leave n = 15 colours at 0..14, and
  // index 15 is the transparent one.
  const int n = (1 << b) - (F.Alpha ? 1 : 0);
  F.Colours = n;
  TIXBitmap* alpha = F.Alpha ? Bitmap->AlphaChannel() : nullptr;
  // Palette pixels keep their indices when these fit below n; a palette whose
  // visible pixels use entries beyond (a transparent entry that took one of
  // the first n, say) is gathered again by colour.
  if (work->PixelFormat() == ix8p) {
    bool fits = true;
    for (int y = 0; y < F.Height && fits; ++y) {
      const std::uint8_t* row = work->GetScanLine(y);
      const std::uint8_t* a = alpha ? alpha->GetScanLine(y) : nullptr;
      // Only pixels with alpha 255 count as visible; the others get the transparent index later,
      // so their palette index does not matter.
      for (int x = 0; x < F.Width && fits; ++x) fits = row[x] < n || (a && a[x] != 255);
    }
    if (!fits && !convert(ix24RGB)) return false;
  }
  F.Index.assign(std::size_t(F.Width) * std::size_t(F.Height) + 9, 0);
  // WriteTable writes every entry the depth allows, so those the image does not use need a defined
  // colour.
  F.Map.fill(IXMakeRGB(0, 0, 0));
  std::unique_ptr<TIXQuantizer> q;
  if (work->PixelFormat() == ix1g) {
    F.Map[0] = c0;
    F.Map[1] = c1;
  } else {
    // Transparent pixels take the transparent index: their colours take no room.
    TIXQuantizer::TAlphaRows opaque;
    if (alpha) opaque = [alpha](int y) -> const std::uint8_t* { return alpha->GetScanLine(y); };
    // Fills the first n entries of F.Map, and q stays alive because the pixel loop asks it for
    // indices.
    q = std::make_unique<TIXQuantizer>(work, F.Map.data(), n, opaque);
  }
  for (int y = 0; y < F.Height; ++y) {
    std::uint8_t* out = F.Index.data() + std::size_t(y) * std::size_t(F.Width);
    const std::uint8_t* row = work->GetScanLine(y);
    switch (work->PixelFormat()) {
      case ix1g:
        for (int x = 0; x < F.Width; ++x) out[x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
        break;
      case ix8p:
        // An index of n or more can only be under a transparent pixel by now, and the alpha step
        // below replaces whatever is put here.
        for (int x = 0; x < F.Width; ++x)
          out[x] = std::uint8_t(row[x] < n ? row[x] : q->GetRGBIndex(work->GetPalette(row[x])));
        break;
      default: {
        const auto* px = reinterpret_cast<const TRGB*>(row);
        for (int x = 0; x < F.Width; ++x) out[x] = std::uint8_t(q->GetRGBIndex(px[x]));
        break;
      }
    }
    if (alpha) {
      const std::uint8_t* a = alpha->GetScanLine(y);
      // GIF knows no partial transparency: anything below 255 becomes fully transparent. This must
      // follow the switch, which writes every pixel.
      for (int x = 0; x < F.Width; ++x)
        if (a[x] != 255) out[x] = std::uint8_t(n);
    }
  }
  // The entry a colour stands for: the quantizer's choice for a colour image,
  // the nearest entry otherwise.
  auto indexOf = [&](const TRGB& c) {
    if (q && work->PixelFormat() == ix24RGB) return q->GetRGBIndex(c);
    return IXFindNearestPaletteColor(F.Map.data(), n, (c.r << 16) | (c.g << 8) | c.b);
  };
  // Without alpha, the transparent colour from the parameters is translated to an entry, even if
  // the flag that would use it is off.
  F.TranspIndex = F.Alpha ? n : indexOf(P.GIF_TranspColor());
  F.BackgroundIndex = indexOf(P.GIF_Background());
  return true;
}

// Writes three bytes for each of the 1 << Bits entries, 48 for a depth of 4, since readers derive
// the table's length from the depth alone.
void WriteTable(TStream* Stream, const TFrameImage& F, bool& Aborting) {
  std::vector<std::uint8_t> t;
  for (int i = 0; i < (1 << F.Bits); ++i) t.insert(t.end(), {F.Map[std::size_t(i)].r, F.Map[std::size_t(i)].g, F.Map[std::size_t(i)].b});
  IXStreamWriteChecked(Stream, Aborting, t.data(), int(t.size()));
}

void WriteControl(TStream* Stream, const TFrameImage& F, TIOParamBlock& P, bool& Aborting) {
  const bool transparent = F.Alpha || P.GIF_FlagTranspColor();
  // Action 2 with transparency gives 1 | (2 << 2) = 9. The 4 is the block's length and the last
  // zero ends the extension.
  std::uint8_t g[8] = {0x21, 0xF9, 4, std::uint8_t((transparent ? 1 : 0) | ((P.GIF_Action() & 7) << 2)), 0, 0,
                       std::uint8_t(F.TranspIndex), 0};
  IXPutLE16(g + 4, std::uint32_t(P.GIF_DelayTime()));
  IXStreamWriteChecked(Stream, Aborting, g, 8);
}

// Table only sets the flag and size bits; the caller has to write the local table straight after
// this. For 4 bits the flag byte is 0x80 | 3 = 0x83.
void WriteDescriptor(TStream* Stream, const TFrameImage& F, TIOParamBlock& P, bool Table, bool& Aborting) {
  std::uint8_t d[10] = {0x2C};
  IXPutLE16(d + 1, std::uint32_t(P.GIF_XPos()));
  IXPutLE16(d + 3, std::uint32_t(P.GIF_YPos()));
  IXPutLE16(d + 5, std::uint32_t(F.Width));
  IXPutLE16(d + 7, std::uint32_t(F.Height));
  d[9] = std::uint8_t((P.GIF_Interlaced() ? 0x40 : 0) | (Table ? 0x80 | (F.Bits - 1) : 0));
  IXStreamWriteChecked(Stream, Aborting, d, 10);
}

// Must follow the descriptor, or the local table if there is one. True means only that a coder was
// found and called. F.Index is in plain row order; interlacing is left to the coder.
bool WriteImageData(TStream* Stream, TFrameImage& F, TIOParamBlock& P) {
  TGIFLZWCompFunc comp = P.GIF_LZWCompFunc() ? P.GIF_LZWCompFunc() : IXGetGlobalSettings()->DefGIF_LZWCOMPFUNC();
  if (!comp) return false;
  comp(Stream, F.Height, F.Width, P.GIF_Interlaced(), F.Index.data(), F.Bits);
  return true;
}

}  // namespace ixgif

// Writes a complete file with one frame: header, global table, control block, descriptor, image
// data, comments and trailer, in the order a reader expects them. Preparation comes first, so a
// bitmap that cannot be converted leaves the stream empty of output.
void IXGIFWrite(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& IOParams, TProgressRec& Progress) {
  bool local = false;
  bool& aborting = IXAbortFlag(Progress, local);
  if (Progress.fOnProgress) Progress.fOnProgress(Progress.Sender, 0);
  if (aborting) return;
  if (!Bitmap || Bitmap->IsEmpty()) {
    aborting = true;
    return;
  }
  try {
    TFrameImage F;
    if (!PrepareFrame(Bitmap, IOParams, false, F)) {
      aborting = true;
      return;
    }
    // Changes the caller's parameters, so they agree with the file about its transparent colour.
    if (F.Alpha) IOParams.SetGIF_FlagTranspColor(true);
    if (Progress.fOnProgress) Progress.fOnProgress(Progress.Sender, 30);
    if (aborting) return;
    std::string version = IOParams.GIF_Version();
    // Only a six-character version starting with GIF is written as given, since exactly six bytes
    // are copied into the header.
    if (version.size() != 6 || version.compare(0, 3, "GIF") != 0) version = "GIF89a";
    std::uint8_t h[kHeaderSize];
    std::memcpy(h, version.data(), 6);
    IXPutLE16(h + 6, std::uint32_t(F.Width));
    IXPutLE16(h + 8, std::uint32_t(F.Height));
    // Table present, colour resolution and table size in one byte: 8 bits give 0x80 | 0x70 | 7 =
    // 0xF7.
    h[10] = std::uint8_t(0x80 | ((F.Bits - 1) << 4) | (F.Bits - 1));
    h[11] = std::uint8_t(F.BackgroundIndex);
    h[12] = 0;
    IXStreamWriteChecked(Stream, aborting, h, kHeaderSize);
    WriteTable(Stream, F, aborting);
    WriteControl(Stream, F, IOParams, aborting);
    // No local table, so the frame uses the global one written just before.
    WriteDescriptor(Stream, F, IOParams, false, aborting);
    if (Progress.fOnProgress) Progress.fOnProgress(Progress.Sender, 70);
    if (aborting) return;
    if (!WriteImageData(Stream, F, IOParams)) {
      aborting = true;
      return;
    }
    // The comments, each line one sub-block (longer lines in several, split
    // where a character begins); empty lines have none.
    std::vector<std::uint8_t> c = {0x21, 0xFE};
    for (const std::string& line : IOParams.GIF_Comments()) {
      std::size_t at = 0;
      while (at < line.size()) {
        // A sub-block's length has to fit one byte. A line of 300 plain characters is written as
        // blocks of 255 and 45, which read back as two lines.
        std::size_t n = std::min<std::size_t>(255, line.size() - at);
        while (n > 1 && at + n < line.size() && (std::uint8_t(line[at + n]) & 0xC0) == 0x80) --n;
        c.push_back(std::uint8_t(n));
        c.insert(c.end(), line.begin() + std::ptrdiff_t(at), line.begin() + std::ptrdiff_t(at + n));
        at += n;
      }
    }
    // The zero ends the comment chain and 0x3B ends the file. Without any comments the extension
    // is still written, with an empty chain.
    c.insert(c.end(), {0, 0x3B});
    IXStreamWriteChecked(Stream, aborting, c.data(), int(c.size()));
    if (Progress.fOnProgress && !aborting) Progress.fOnProgress(Progress.Sender, 100);
  } catch (const std::exception&) {
    // What was written before the exception stays in the stream; the abort flag tells the caller
    // not to use it.
    aborting = true;
  }
}
