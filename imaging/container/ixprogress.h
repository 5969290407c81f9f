#pragma once
/// Progress reporting shared by the processing kernels: a percentage is sent only
/// when it differs from the last one sent.
#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixdefs.h"
#include "imaging/container/ixprogressrec.h"

class TIXProgressSender {
 public:
  TIXProgressSender(const TIXProgressEvent& Event, void* Sender) : fEvent(Event), fSender(Sender) {}
  explicit TIXProgressSender(const TProgressRec* Rec)
      : fEvent(Rec ? Rec->fOnProgress : Empty()), fSender(Rec ? Rec->Sender : nullptr) {}
  void Send(int per) {
    if (!fEvent || per == fLast) return;
    fLast = per;
    fEvent(fSender, per);
  }
  bool Active() const { return bool(fEvent); }

 private:
  static const TIXProgressEvent& Empty() {
    static const TIXProgressEvent none;
    return none;
  }
  const TIXProgressEvent& fEvent;
  void* fSender;
  int fLast = -1;
};

/// The two row-progress forms: after row r of h rows, Trunc((r + 1) x 100 / (h - 0.5))
/// or, plain, Trunc(r x 100 / h).
inline int IXRowProgress(int r, int h, bool Plain) {
  return Plain ? int(static_cast<long long>(r) * 100 / h) : int((r + 1) * 100 / (h - 0.5));
}

/// f(pixel) for every pixel of an ix24RGB bitmap, with row progress of either form.
template <class F>
void IXForEachRGB(TIXBitmap* b, TIXProgressSender& Progress, bool Plain, F&& f) {
  const int w = b->Width(), h = b->Height();
  for (int y = 0; y < h; ++y) {
    auto* p = reinterpret_cast<TRGB*>(b->GetScanLine(y));
    for (int x = 0; x < w; ++x) f(p[x]);
    Progress.Send(IXRowProgress(y, h, Plain));
  }
}
