#pragma once
/// Which destination formats have a writer in the image library of this build.
#include <string>

namespace tv {

/// True when the library has a writer for the destination key (";jpg;" ...).
bool library_writes(const std::string& key);

} // namespace tv
