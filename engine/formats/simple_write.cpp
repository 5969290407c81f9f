// The image library's writers with the job's format parameters.
#include "engine/formats/qelconvert.h"

namespace tv {

// The library's saving front door is not in this build yet: no format has a
// writer behind it.
int TQelConvert::simple_write() { return kNoWriter; }

} // namespace tv
