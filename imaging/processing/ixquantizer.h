#pragma once
// The quantiser lives with the image container, whose format conversion reduces
// to a palette through it; this name stays for the codecs that include it here.
#include "imaging/container/ixquantizer.h"
