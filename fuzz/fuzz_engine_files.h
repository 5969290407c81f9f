#pragma once
// A private folder for the engine-helper targets: the input goes into a real
// file there (the helpers take paths and rewrite files in place), and every
// file a helper made is removed after each input. The helpers flush each file
// they write: the folder is memory-backed where the machine allows.
#include <cstdint>
#include <string>

#include "engine/core/declare.h"
#include "fuzz_files.h"

namespace fuzz_engine {

/// The folder, made on first use and removed with everything in it when the
/// process ends; the engine's temporary files go there too.
inline const std::string& folder() {
  static const bool temp = (tv::set_declare_temp_folder(fuzz_files::folder() + "/"), true);
  (void)temp;
  return fuzz_files::folder();
}

inline std::string put(const std::string& name, const uint8_t* data, size_t size) {
  return fuzz_files::put(name, data, size, folder());
}
inline void clear() { fuzz_files::clear(folder()); }

}  // namespace fuzz_engine
