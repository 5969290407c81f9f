// Placeholders for readers that other readers call and that have not joined
// yet: each fails, so the caller goes on as it would after a failed tool run.
#include "engine/formats/qelread.h"

namespace tv {

int TQelRead::stl_read() { return kFailed; }

int TQelRead::winfax2tif(int) { return kFailed; }

} // namespace tv
