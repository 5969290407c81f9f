#pragma once
// Fuzz targets start no programs: a start fails as it does for a tool that is not
// installed, so the paths that handle a missing tool are searched, and no input
// pays for a process.
#include "platform/process.h"

namespace fuzz_no_programs {
inline const bool kRefused = (plat::set_program_starts_allowed(false), true);
}  // namespace fuzz_no_programs
