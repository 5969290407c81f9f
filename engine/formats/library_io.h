#pragma once
/// The engine's hold on the image library's front door: its one-time set-up
/// and which destination formats have a writer in this build.
#include <string>

namespace tv {

/// Sets up the library's format registry once per process.
void ensure_image_library();
/// True when the library has a writer for the destination key (";jpg;" ...).
bool library_writes(const std::string& key);

} // namespace tv
