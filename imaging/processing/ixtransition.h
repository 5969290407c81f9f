#pragma once
/// The state a processing object keeps for its prepared transition.
#include "imaging/container/ixbitmap.h"
#include "imaging/processing/imageproc.h"

struct TImageProc::TTransition {
  TIXTransitionType Effect = ixttCrossFade;
  TIXTransitionTiming Timing = ixttLinear;
  int Width = 0, Height = 0;
  TResampleFilter Filter{};
  TIXBitmap Start, End;  // fitted, ix24RGB
  TIXBitmap Full;        // pan and zoom: the start picture at its own size
  TRect StartRect, EndRect;
};
