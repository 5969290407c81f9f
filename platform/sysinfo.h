#pragma once
/// Machine facts the programs size themselves by.
#include <cstdint>
#include <string>

namespace plat {

int logical_processor_count();   ///< online logical processors, at least 1
/// Distinct (package, core) pairs among the processors the calling thread may
/// run on (its affinity mask), at least 1.
int physical_core_count();
std::uint64_t physical_memory_bytes();
std::string user_name();         ///< login name, "" when unknown

} // namespace plat
