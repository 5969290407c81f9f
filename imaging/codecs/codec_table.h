#pragma once
/// The codecs' tables, handed to the front door by the library's start-up file:
/// the codec entry points, and the format table (one row per file type).
#include <vector>

#include "imaging/io/iocodecs.h"
#include "imaging/io/ioformats.h"

/// The codec entry points of this build.
const TIXCodecs& IXCodecTable();
/// One row per file type, in registry order.
const std::vector<TIXFormatRow>& IXCodecFormatTable();
