/*
 * Checks the formatting of local times by letter patterns, the conversion from epoch milliseconds,
 * the patterns taken from the locale, and the clocks. The formatting cases use a fixed time built
 * by hand, so they do not depend on the time zone; the conversion test sets the zone itself and
 * puts it back.
 */
#include "platform/datetime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

plat::LocalTime at(int hour, int minute, int second, int ms)
{
    plat::LocalTime t;
    t.year = 2024;
    t.month = 3;
    t.day = 7;
    // Days count from Sunday as 1.
    t.day_of_week = 5;  // Thursday
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    t.millisecond = ms;
    return t;
}

TEST(DateTime, FormatsThePatternLetters)
{
    struct Case {
        const char* pattern;
        plat::LocalTime t;
        const char* expected;
    } cases[] = {
        {"hhmmsszzz", at(9, 30, 5, 123), "093005123"},
        {"hhmmsszzz", at(0, 0, 0, 7), "000000007"},
        {"yyyy-mm-dd hh:nn:ss", at(9, 30, 5, 123), "2024-03-07 09:30:05"},
        {"hh:mm", at(9, 4, 5, 0), "09:04"},                 // m after h: minutes
        {"d/m/yy h:n:s.z", at(9, 4, 5, 12), "7/3/24 9:4:5.12"},
        {"HH:NN AM/PM", at(21, 30, 0, 0), "09:30 PM"},
        {"h am/pm", at(0, 0, 0, 0), "12 am"},
        {"h:nn ampm", at(12, 5, 0, 0), "12:05 PM"},
        {"mmm mmmm ddd dddd", at(1, 2, 3, 4), "Mar March Thu Thursday"},
        {"yyyy\"y-m\"mm'd'", at(1, 2, 3, 4), "2024y-m03d"},
        {"[yy]#", at(1, 2, 3, 4), "[24]#"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plat::format_date_time(c.pattern, c.t), c.expected) << c.pattern;
}

TEST(DateTime, ConvertsEpochMillisecondsToLocalTime)
{
    const char* old = std::getenv("TZ");
    // Copied, because the pointer from getenv may no longer be valid once setenv changes the
    // variable.
    const std::string saved = old ? old : "";
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    const plat::LocalTime t = plat::to_local(1709803805123);
    EXPECT_EQ(plat::format_date_time("yyyy-mm-dd hh:nn:ss.zzz dddd", t), "2024-03-07 09:30:05.123 Thursday");
    EXPECT_EQ(t.day_of_week, 5);
    // Times before 1970 must round down: -1 ms is second -1 with 999 ms, not second 0 with a
    // negative remainder.
    EXPECT_EQ(plat::format_date_time("yyyy-mm-dd hh:nn:ss.zzz", plat::to_local(-1)), "1969-12-31 23:59:59.999");
    // An unset TZ differs from an empty one, so it is removed again and not set to "".
    if (old)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

TEST(DateTime, LocalePatternsUseTheSameLetters)
{
    // Programs start in the "C" locale until they choose another.
    EXPECT_EQ(plat::locale_short_date_format(), "mm/dd/yy");
    EXPECT_EQ(plat::locale_time_format(), "hh:nn:ss");
}

TEST(DateTime, ClocksMove)
{
    const std::int64_t a = plat::steady_ms();
    plat::sleep_ms(5);
    EXPECT_GE(plat::steady_ms() - a, 5);
    // The bound lies in November 2023, so this catches a clock that counts seconds or starts at
    // boot.
    EXPECT_GT(plat::unix_time_ms(), 1700000000000);
}

} // namespace
