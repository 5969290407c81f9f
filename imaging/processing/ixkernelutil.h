#pragma once
/// Small numeric and row helpers shared by the processing kernels.
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixclamp.h"
#include "imaging/container/ixheldrows.h"
#include "imaging/container/ixsettings.h"

/// The channels of an HSV colour in hue sextant i (0 .. 5) from its value V and
/// the falling, rising and flat levels q, t and p.
inline void IXHueSextant(int i, int V, int p, int q, int t, int& r, int& g, int& b) {
  switch (i) {
    case 0: r = V; g = t; b = p; break;
    case 1: r = q; g = V; b = p; break;
    case 2: r = p; g = V; b = t; break;
    case 3: r = p; g = q; b = V; break;
    case 4: r = t; g = p; b = V; break;
    default: r = V; g = p; b = q; break;
  }
}
