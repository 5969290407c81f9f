#pragma once
/// The entry from drawing into the row renderers: the rows of A drawn from S by the
/// renderer of S's pixel format (Plain: the opaque one, else the blending one).
#include "imaging/container/ixbitmap.h"

/// A scale step of 1 in the 14-bit fixed point of TIXRenderRowArgs' steps.
constexpr int kIXRenderUnitStep = 16384;

void IXRenderRows(TIXBitmap* S, const TIXRenderRowArgs& A, bool Plain);
