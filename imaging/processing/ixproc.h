#pragma once
/// The processing routines the codecs and the front door hand their geometry,
/// 1-bit and palette work to, and the processing unit's start-up.
#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixbitmapcopy.h"
#include "imaging/container/ixpackeddib.h"
#include "imaging/container/ixquantizer.h"
#include "imaging/processing/ixcolordepth.h"
#include "imaging/processing/ixresample.h"
#include "imaging/processing/ixrotate.h"
#include "imaging/processing/ixtone.h"

/// The processing unit's start-up and shut-down, run by the library's.
void IXProcInitialize();
void IXProcFinalize();
