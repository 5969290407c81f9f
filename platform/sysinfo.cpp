#include "platform/sysinfo.h"

#include <fstream>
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

// Distinct (package, core) pairs from the sysfs topology of each online CPU.
int cores_from_sysfs()
{
    std::set<std::pair<long, long>> cores;
    const long max_cpu = ::sysconf(_SC_NPROCESSORS_CONF);
    for (long cpu = 0; cpu < (max_cpu > 0 ? max_cpu : 1); ++cpu) {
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

// The same pairs from the "physical id" and "core id" lines of /proc/cpuinfo.
int cores_from_cpuinfo()
{
    std::ifstream f("/proc/cpuinfo");
    std::set<std::pair<long, long>> cores;
    std::string line;
    long package = 0, core = -1;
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
            if (core >= 0)
                cores.emplace(package, core);
            package = 0;
            core = -1;
            continue;
        }
        field(line, "physical id", package);
        field(line, "core id", core);
    }
    if (core >= 0)
        cores.emplace(package, core);
    return static_cast<int>(cores.size());
}

} // namespace

int logical_processor_count()
{
    long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

int physical_core_count()
{
    int n = cores_from_sysfs();
    if (n <= 0)
        n = cores_from_cpuinfo();
    const int logical = logical_processor_count();
    if (n <= 0 || n > logical)
        n = logical;
    return n;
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

} // namespace plat
