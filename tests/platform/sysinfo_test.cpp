/*
 * Compares the reported machine facts with what the system calls say, then narrows the process's
 * own processor set to see the count follow it.
 */
#include "platform/sysinfo.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sched.h>
#include <unistd.h>

namespace {

TEST(SysInfo, FactsAreThoseOfThisMachine)
{
    const int logical = plat::logical_processor_count();
    // Not an equality: the affinity mask may allow fewer processors than are online.
    EXPECT_LE(logical, ::sysconf(_SC_NPROCESSORS_ONLN));
    EXPECT_GE(plat::physical_core_count(), 1);
    EXPECT_LE(plat::physical_core_count(), logical);
    EXPECT_GT(plat::physical_memory_bytes(), 64ull << 20);
    const passwd* pw = ::getpwuid(::geteuid());
    ASSERT_NE(pw, nullptr);
    EXPECT_EQ(plat::user_name(), pw->pw_name);
}

TEST(SysInfo, ProcessorsAreThoseTheProcessMayRunOn)
{
    // Held to one processor (as taskset or a container's share holds it), the
    // count that sizes the worker pools is one.
    cpu_set_t before;
    ASSERT_EQ(::sched_getaffinity(0, sizeof before, &before), 0);
    EXPECT_EQ(plat::logical_processor_count(), CPU_COUNT(&before));
    int first = 0;
    while (!CPU_ISSET(first, &before))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    // Kept in a variable so that the old mask is back in place before the check, whatever its
    // outcome.
    const int held = plat::logical_processor_count();
    ::sched_setaffinity(0, sizeof before, &before);
    EXPECT_EQ(held, 1);
}

} // namespace
