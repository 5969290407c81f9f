#pragma once
/// Machine facts the programs size themselves by.
#include <cstdint>
#include <string>

namespace plat {

int logical_processor_count();   ///< online logical processors this process may run on, at least 1
/// Distinct (package, core) pairs among the processors the calling thread may
/// run on (its affinity mask), at least 1.
int physical_core_count();
std::uint64_t physical_memory_bytes();
std::string user_name();         ///< login name, "" when unknown
/// Lets the heap keep what the process frees for its next allocations instead
/// of handing it back to the system at once: a batch allocates buffers of the
/// same sizes image after image, and fresh memory costs a page fault per page.
void keep_freed_memory();

} // namespace plat
