#include "engine/formats/qelread_library.h"

namespace tv {

// The image library's loading front door is not in this build yet: nothing is
// read through it.
bool library_to_tiff(const std::string&, const std::string&) { return false; }

bool is_deep_tiff(const std::string&) { return false; }

} // namespace tv
