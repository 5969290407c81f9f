// GIF loading: one frame as stored, or an animation's frames replayed on the
// logical screen up to the frame asked for.
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "imaging/container/ixalphadraw.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixmask.h"
#include "imaging/io/imageio.h"
#include "imaging/io/imageio_internal.h"
#include "imaging/io/iosupport.h"

/// The composed state of one GIF file after frame Done: the canvas, the canvas
/// saved for a frame that restores it, and the previous frame's disposal.
struct TImageIO::TGIFCompose {
  std::string File;
  std::uintmax_t Size = 0;
  std::filesystem::file_time_type Time{};
  TIXGIFFrameMap Map;
  std::int32_t Done = -1;
  std::unique_ptr<TIXBitmap> Canvas;
  /// What lay under the rectangle of the last frame that restores it (SavedX,
  /// SavedY on the canvas): only that rectangle changes until it is restored.
  std::unique_ptr<TIXBitmap> Saved;
  int SavedX = 0, SavedY = 0;
  TIXGIFAction PrevAction = ioGIF_None;
  int PrevX = 0, PrevY = 0, PrevW = 0, PrevH = 0;

  /// Size and time of the named file; false when it cannot be looked at.
  static bool Identify(const std::string& Name, std::uintmax_t& Size, std::filesystem::file_time_type& Time) {
    std::error_code ec;
    Size = std::filesystem::file_size(Name, ec);
    if (ec) return false;
    Time = std::filesystem::last_write_time(Name, ec);
    return !ec;
  }
  bool Describes(const std::string& Name) const {
    std::uintmax_t size = 0;
    std::filesystem::file_time_type time{};
    return Name == File && Identify(Name, size, time) && size == Size && time == Time;
  }
};

namespace {

/// A screen larger than the frame drawn on it is only made when the file's data
/// could paint it at the best ratio LZW reaches: the readers' floor for small
/// images would let a few bytes claim millions of pixels of background.
bool Paintable(int W, int H, TIXBitmap& Frame, std::int64_t FileBytes) {
  const std::int64_t own = std::int64_t(Frame.Width()) * Frame.Height();
  return IXPlausibleImageSize(W, H, FileBytes, kGIFPixelsPerByte, std::max(own, kGIFSmallPixels));
}

/// Pixels and alpha of a W x H rectangle from (SX, SY) of From to (DX, DY) of To.
void CopyWithAlpha(TIXBitmap& From, TIXBitmap& To, int SX, int SY, int DX, int DY, int W, int H) {
  From.CopyRectTo(&To, SX, SY, DX, DY, W, H);
  From.AlphaChannel()->CopyRectTo(To.AlphaChannel(), SX, SY, DX, DY, W, H);
}

}  // namespace

bool TImageIO::DoLoadFromStreamGIF(TStream* Stream, const std::string* FileName, TProgressRec& Progress,
                                   TIXMaskOut& Mask, std::int32_t& Frames) {
  const TIXCodecs& c = IXCodecs();
  if (!c.GIFRead || !c.GIFMapFrames || !c.GIFReadMapped) return false;
  TIOParamBlock& P = *fParams;
  if (P.GIF_RAWLoad()) {
    fGIFCompose.reset();
    // Nothing of a previous image may pass for a frame that is not there.
    fIXBitmap->FreeImage(true);
    c.GIFRead(Stream, fIXBitmap, Frames, false, Mask, false, Progress, P);
    if (fIXBitmap->IsEmpty()) fAborting = true;
  } else {
    Frames = ComposeGIF(Stream, FileName, Progress);
  }
  P.SetGIF_ImageCount(Frames);
  SetBackground(IXRGBToColor(P.GIF_FlagTranspColor() ? P.GIF_TranspColor() : P.GIF_Background()));
  return true;
}

std::int32_t TImageIO::ComposeGIF(TStream* Stream, const std::string* FileName, TProgressRec& A) {
  const TIXCodecs& c = IXCodecs();
  TIOParamBlock& P = *fParams;
  const std::int32_t N = P.GIF_ImageIndex();
  const std::int64_t start = Stream->Position();
  // The file loaded last continues from the frame it showed; anything else
  // starts at frame 0.
  std::shared_ptr<TGIFCompose> st;
  if (FileName && fGIFCompose && N > fGIFCompose->Done && fGIFCompose->Describes(*FileName)) st = fGIFCompose;
  fGIFCompose.reset();
  if (!st) {
    st = std::make_shared<TGIFCompose>();
    if (FileName) {
      st->File = *FileName;
      TGIFCompose::Identify(*FileName, st->Size, st->Time);
    }
    if (!c.GIFMapFrames(Stream, st->Map)) {
      Fail();
      return 0;
    }
  }
  const std::int32_t count = st->Map.Count();
  TProgressRec B;
  if (N <= 0) B = A;
  B.Sender = this;
  B.Aborting = &fAborting;

  TIXPixelFormat noted = ix24RGB;
  std::unique_ptr<TIXBitmap> single;
  for (std::int32_t i = st->Done + 1; i < count; ++i) {
    auto F = std::make_unique<TIXBitmap>();
    Stream->Seek(start, soBeginning);
    P.SetImageIndex(i);
    TIXMaskOut mask;
    c.GIFReadMapped(Stream, st->Map, i, F.get(), P, B, mask);
    if (fAborting || F->IsEmpty()) break;
    noted = F->PixelFormat();
    ApplyDefaultDPI();
    const int W = std::max(P.GIF_WinWidth(), F->Width()), H = std::max(P.GIF_WinHeight(), F->Height());
    if (mask) IXMaskToAlphaChannel(*mask, *F);
    if (count == 1) {
      single = std::move(F);
    } else {
      const TColor bg = IXRGBToColor(P.GIF_Background());
      TIXBitmap* canvas = st->Canvas.get();
      // What the previous frame leaves behind: only its own rectangle changes.
      if (st->PrevAction == ioGIF_RestorePrev && st->Saved && canvas) {
        CopyWithAlpha(*st->Saved, *canvas, 0, 0, st->SavedX, st->SavedY, st->Saved->Width(), st->Saved->Height());
      } else if (st->PrevAction == ioGIF_DrawBackground && canvas) {
        const int x2 = st->PrevX + st->PrevW - 1, y2 = st->PrevY + st->PrevH - 1;
        canvas->FillRect(st->PrevX, st->PrevY, x2, y2, bg);
        canvas->AlphaChannel()->FillRect(st->PrevX, st->PrevY, x2, y2, 0);
      }
      if (!canvas || canvas->IsEmpty()) {
        // Judged before anything is filled: a few bytes may claim 65535 x 65535.
        if (!Paintable(W, H, *F, Stream->Size())) break;
        st->Canvas = std::make_unique<TIXBitmap>();
        canvas = st->Canvas.get();
        canvas->SetLocation(ixMemory);
        if (!canvas->Allocate(W, H, ix24RGB)) break;
        canvas->Fill(bg);
        canvas->AlphaChannel()->Fill(0);
      }
      // A frame larger than the screen enlarges it with opaque background; the
      // canvas never shrinks again.
      const int CW = std::max(W, canvas->Width()), CH = std::max(H, canvas->Height());
      if (canvas->Width() < CW || canvas->Height() < CH) {
        if (!Paintable(CW, CH, *F, Stream->Size())) break;
        canvas->Resize(CW, CH, bg, 255, ixhLeft, ixvTop);
      }
      const int x = P.GIF_XPos(), y = P.GIF_YPos();
      if (P.GIF_Action() == ioGIF_RestorePrev) {
        // What the frame is about to cover, as far as it lies on the canvas.
        const int x1 = std::clamp(x, 0, CW), y1 = std::clamp(y, 0, CH);
        const int x2 = int(std::clamp<std::int64_t>(std::int64_t(x) + F->Width(), 0, CW));
        const int y2 = int(std::clamp<std::int64_t>(std::int64_t(y) + F->Height(), 0, CH));
        st->Saved.reset();
        if (x2 > x1 && y2 > y1) {
          st->Saved = std::make_unique<TIXBitmap>();
          st->Saved->SetLocation(ixMemory);
          if (!st->Saved->Allocate(x2 - x1, y2 - y1, ix24RGB)) break;
          st->SavedX = x1;
          st->SavedY = y1;
          CopyWithAlpha(*canvas, *st->Saved, x1, y1, 0, 0, x2 - x1, y2 - y1);
        }
      }
      IXDrawAlphaTested(F.get(), canvas, x, y);
      F->MergeAlphaRectTo(canvas, 0, 0, x, y, F->Width(), F->Height());
      canvas->AlphaChannel()->SetFull(false);
      st->PrevX = x;
      st->PrevY = y;
      st->PrevW = F->Width();
      st->PrevH = F->Height();
      st->PrevAction = P.GIF_Action();
      // The composed picture is one frame covering the screen.
      P.SetGIF_Action(ioGIF_DrawBackground);
      P.SetGIF_XPos(0);
      P.SetGIF_YPos(0);
    }
    st->Done = i;
    if (A.fOnProgress) A.fOnProgress(A.Sender, int(std::int64_t(i) * 100 / count));
    if (fAborting || i >= N) break;
  }
  P.SetImageIndex(N);
  TIXBitmap* picture = single ? single.get() : st->Canvas.get();
  // A frame that failed leaves no picture: the frames before it are not it.
  if (fAborting || !picture || picture->IsEmpty() || st->Done < std::min(N, count - 1)) {
    Fail();
    return count;
  }
  fIXBitmap->Assign(picture);
  // A black and white frame keeps the colours of the frames under it.
  if (!single && noted != ix24RGB && noted != ix1g) fIXBitmap->SetPixelFormat(noted);
  if (FileName && count > 1) fGIFCompose = st;
  return count;
}
