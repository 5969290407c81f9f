#include "platform/sysinfo.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <malloc.h>
#include <sched.h>
#include <pwd.h>
#include <set>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace plat {

namespace {

bool read_int_file(const std::string& path, long& value)
{
    std::ifstream f(path);
    return static_cast<bool>(f >> value);
}

// The processors this thread may run on (its affinity mask, which the process
// inherits from its parent or a cpuset); every configured one when the mask
// cannot be read.
std::vector<long> usable_cpus()
{
    const long configured = std::max(1L, ::sysconf(_SC_NPROCESSORS_CONF));
    std::vector<long> cpus;
    // The kernel's mask may be wider than the configured count: grow until it fits.
    for (long size = std::max(configured, 1024L); size <= (1L << 20); size *= 2) {
        cpu_set_t* set = CPU_ALLOC(size);
        if (!set)
            break;
        const std::size_t bytes = CPU_ALLOC_SIZE(size);
        CPU_ZERO_S(bytes, set);
        const int rc = ::sched_getaffinity(0, bytes, set);
        if (rc == 0)
            for (long cpu = 0; cpu < size; ++cpu)
                if (CPU_ISSET_S(cpu, bytes, set))
                    cpus.push_back(cpu);
        CPU_FREE(set);
        if (rc == 0 || errno != EINVAL)
            break;
    }
    if (cpus.empty())
        for (long cpu = 0; cpu < configured; ++cpu)
            cpus.push_back(cpu);
    return cpus;
}

// Distinct (package, core) pairs from the sysfs topology of the given online CPUs.
int cores_from_sysfs(const std::vector<long>& cpus)
{
    std::set<std::pair<long, long>> cores;
    for (long cpu : cpus) {
        const std::string base = "/sys/devices/system/cpu/cpu" + std::to_string(cpu);
        long online = 1;
        if (read_int_file(base + "/online", online) && online == 0)
            continue;
        long package = 0, core = 0;
        if (!read_int_file(base + "/topology/core_id", core))
            continue;
        read_int_file(base + "/topology/physical_package_id", package);
        cores.emplace(package, core);
    }
    return static_cast<int>(cores.size());
}

// The same pairs from the "processor", "physical id" and "core id" lines of /proc/cpuinfo.
int cores_from_cpuinfo(const std::vector<long>& cpus)
{
    std::ifstream f("/proc/cpuinfo");
    std::set<std::pair<long, long>> cores;
    const std::set<long> usable(cpus.begin(), cpus.end());
    std::string line;
    long processor = -1, package = 0, core = -1;
    auto field = [](const std::string& l, const char* key, long& out) {
        if (l.rfind(key, 0) != 0)
            return false;
        auto colon = l.find(':');
        if (colon == std::string::npos)
            return false;
        try {
            out = std::stol(l.substr(colon + 1));
        } catch (...) {
            return false;
        }
        return true;
    };
    while (std::getline(f, line)) {
        if (line.empty()) {
            if (core >= 0 && usable.count(processor))
                cores.emplace(package, core);
            processor = -1;
            package = 0;
            core = -1;
            continue;
        }
        field(line, "processor", processor);
        field(line, "physical id", package);
        field(line, "core id", core);
    }
    if (core >= 0 && usable.count(processor))
        cores.emplace(package, core);
    return static_cast<int>(cores.size());
}

} // namespace

int logical_processor_count()
{
    // A process held to some processors (taskset, a container's share) sizes
    // its threads by those, not by the machine's.
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    const long usable = static_cast<long>(usable_cpus().size());
    const long n = online > 0 ? std::min(online, usable) : usable;
    return n > 0 ? static_cast<int>(n) : 1;
}

int physical_core_count()
{
    const std::vector<long> cpus = usable_cpus();
    int n = cores_from_sysfs(cpus);
    if (n <= 0)
        n = cores_from_cpuinfo(cpus);
    // Without a topology every usable processor counts as a core.
    const int usable = std::min(static_cast<int>(cpus.size()), logical_processor_count());
    if (n <= 0 || n > usable)
        n = usable;
    return std::max(n, 1);
}

std::uint64_t physical_memory_bytes()
{
    long pages = ::sysconf(_SC_PHYS_PAGES);
    long page_size = ::sysconf(_SC_PAGESIZE);
    if (pages > 0 && page_size > 0)
        return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
    std::ifstream f("/proc/meminfo");
    std::string key;
    std::uint64_t kb = 0;
    while (f >> key) {
        if (key == "MemTotal:" && f >> kb)
            return kb * 1024;
        f.ignore(4096, '\n');
    }
    return 0;
}

std::string user_name()
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd pw {};
    passwd* result = nullptr;
    if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &result) == 0 && result &&
        result->pw_name)
        return result->pw_name;
    return {};
}

void keep_freed_memory()
{
    // Blocks up to the largest threshold the heap allows (32 MiB) come from
    // the heap; the top of a heap is given back only past 256 MiB free.
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 256 << 20);
    // Two heaps at most: with one per worker thread, each keeps its own
    // freed blocks, and the peak grows with the worker count.
    ::mallopt(M_ARENA_MAX, 2);
}

} // namespace plat
