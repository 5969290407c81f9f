/*
 * The first call fixes the answer for the process; empty rows give false.
 */
#include "imaging/io/iocodecs.h"

bool IXWICAvailable() {
  static const bool available = IXCodecs().WICAvailable != nullptr && IXCodecs().HDPRead != nullptr &&
                                IXCodecs().WICAvailable();
  return available;
}
