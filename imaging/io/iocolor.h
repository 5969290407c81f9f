#pragma once
/// The built-in row colour conversion that readers and writers reach through
/// the global settings' ConvertColorFunction.
#include "imaging/container/ixicc.h"

class TIOParamBlock;

/// Converts ImageWidth pixels between two TIXColorSpace layouts. With the global
/// EnableCMS on and a usable input profile in IOParams (not yet applied to the
/// pixels), the row goes through that profile into OutputICCProfile; otherwise
/// through the built-in conversions. A pair without a conversion leaves the
/// output row untouched.
void IXDefaultConvertColor(void* InputScanline, int InputColorSpace, void* OutputScanline, int OutputColorSpace,
                           int ImageWidth, TIOParamBlock* IOParams);
