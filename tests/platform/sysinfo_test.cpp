#include "platform/sysinfo.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

namespace {

TEST(SysInfo, FactsAreThoseOfThisMachine)
{
    const int logical = plat::logical_processor_count();
    EXPECT_EQ(logical, ::sysconf(_SC_NPROCESSORS_ONLN));
    EXPECT_GE(plat::physical_core_count(), 1);
    EXPECT_LE(plat::physical_core_count(), logical);
    EXPECT_GT(plat::physical_memory_bytes(), 64ull << 20);
    const passwd* pw = ::getpwuid(::geteuid());
    ASSERT_NE(pw, nullptr);
    EXPECT_EQ(plat::user_name(), pw->pw_name);
}

} // namespace
