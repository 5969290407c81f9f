#include "imaging/io/iocodecs.h"

#include "imaging/codecs/tifflzw.h"

// One line per entry point, in the order of the table; a codec fills its rows
// here (and includes its header above) when it is built.

const TIXCodecs& IXCodecs() {
  static const TIXCodecs table = [] {
    TIXCodecs c;
    c.TIFFLZWDecompress = IXTIFFLZWDecompress;
    c.TIFFLZWCompress = IXTIFFLZWCompress;
    return c;
  }();
  return table;
}

bool IXWICAvailable() {
  static const bool available = IXCodecs().WICAvailable != nullptr && IXCodecs().HDPRead != nullptr &&
                                IXCodecs().WICAvailable();
  return available;
}
