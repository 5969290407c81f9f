#pragma once
/// Local date and time, and the date-time format strings the system writes
/// ("hhmmsszzz", "yyyy-mm-dd hh:nn:ss").
#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

struct LocalTime {
    int year = 0, month = 0, day = 0;              ///< month and day from 1
    int hour = 0, minute = 0, second = 0, millisecond = 0;
    int day_of_week = 0;                           ///< 1 = Sunday ... 7 = Saturday
};

LocalTime now_local();
LocalTime to_local(std::int64_t unix_ms);

/// Formats with the usual date-time pattern letters: yyyy, yy, m, mm (minutes
/// when it follows h or hh), mmm, mmmm, d, dd, ddd, dddd, h, hh, n, nn, s, ss,
/// z, zzz, am/pm, ampm; text in double or single quotes is copied; other
/// characters stand as they are.
std::string format_date_time(std::string_view pattern, const LocalTime& t);

/// The locale's short date and long time patterns in the same letters.
std::string locale_short_date_format();
std::string locale_time_format();

/// Milliseconds since the epoch, and a steady clock for measuring intervals.
std::int64_t unix_time_ms();
std::int64_t steady_ms();
void sleep_ms(int ms);

/// `prefix` + the local time "hhnnsszzz" + `suffix`, made after a pause of
/// 1 ms, so that two names made one after the other by one thread differ (a
/// clock that has not moved on is waited out).
std::string time_stamped_name(std::string_view prefix, std::string_view suffix = {});

} // namespace plat
