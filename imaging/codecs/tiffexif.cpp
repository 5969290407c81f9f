// The EXIF and GPS groups of a TIFF page: read into the parameter block, and
// written as the main-directory tags plus the EXIF and GPS directories.
#include "imaging/codecs/tiffinternal.h"
#include "imaging/io/ioparams.h"

namespace tiffint {

void ReadEXIFGroups(const TTIFFIFD&, const TTIFFIFD*, const TTIFFIFD*, const TTIFFVars&, TIOParamBlock&) {}

}  // namespace tiffint
