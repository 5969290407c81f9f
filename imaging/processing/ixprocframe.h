#pragma once
/// The shape every framed operation of the processing object shares, and the
/// formatting of undo captions.
#include <cstdio>
#include <string>

#include "imaging/processing/imageproc.h"

class TIXMask;

/// "%d" and "%f" filled in, as the undo captions have them: "%f" with two decimals.
template <class... A>
std::string IXCaption(const std::string& Format, A... Args) {
  std::string format;
  for (std::size_t i = 0; i < Format.size(); ++i) {
    format += Format[i];
    if (Format[i] == '%' && i + 1 < Format.size() && Format[i + 1] == 'f') format += ".2";
  }
  char buf[160];
  std::snprintf(buf, sizeof buf, format.c_str(), Args...);
  return buf;
}

/// Begin the processing frame with the allowed formats and the caption, run
/// Work(ProcBitmap, x1, y1, x2, y2, mask) on the bitmap it hands out, write the
/// result back and signal the end. False (nothing done) when the frame refuses.
template <class F>
bool IXRunFramed(TImageProc& Proc, TIXPixelFormatSet Allowed, const std::string& Caption, F&& Work) {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  TIXBitmap* bmp = nullptr;
  TIXMask* mask = nullptr;
  if (!Proc.BeginImageProcessing(Allowed, x1, y1, x2, y2, Caption, bmp, mask)) return false;
  Work(bmp, x1, y1, x2, y2, mask);
  Proc.EndImageProcessing(bmp, mask);
  Proc.NotifyWorkFinished();
  return true;
}
