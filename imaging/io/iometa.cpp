/*
 * Deep-copies a raw tag block; null or self-assignment changes nothing.
 */
#include "imaging/io/iometa.h"

#include <cstring>
#include <stdexcept>

void TIXTagsHandler::Assign(const TIXTagsHandler* Source) {
  if (Source && Source != this) fData = Source->fData;
}
