// Placeholders for readers that other readers call and that have not joined
// yet: each fails, so the caller goes on as it would after a failed tool run.
#include "engine/formats/qelread.h"

namespace tv {

int TQelRead::f300_plus() { return kFailed; }

int TQelRead::webshots() { return kFailed; }

int TQelRead::new_pat_read() { return kFailed; }

int TQelRead::new_ppp_read() { return kFailed; }

int TQelRead::new_new_ppp_read() { return kFailed; }

} // namespace tv
