/*
 * Turns instants into local calendar fields and renders those fields through patterns made of
 * letters such as "yyyy" and "hh". An instant in Unix milliseconds goes through to_local into a
 * LocalTime, which format_date_time reads while it walks the pattern from left to right. The
 * locale's own strftime formats are first rewritten into the same letters, so a single formatter
 * serves both sources. Names of months and days and the AM/PM words come from nl_langinfo and so
 * follow the process's current locale. The one state kept between calls is the last stamped name
 * of each thread.
 */
#include "platform/datetime.h"

#include <cctype>
#include <chrono>
#include <ctime>
#include <langinfo.h>
#include <thread>

namespace plat {

namespace {

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Needs at <= s.size(): the subtraction is unsigned and would wrap to a huge length otherwise.
// Both callers pass an index inside the pattern.
bool starts_with_ci(std::string_view s, std::size_t at, std::string_view word)
{
    if (s.size() - at < word.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (lower(s[at + i]) != lower(word[i]))
            return false;
    return true;
}

std::string padded(int value, int width)
{
    std::string digits = std::to_string(value);
    if (static_cast<int>(digits.size()) < width)
        digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
    return digits;
}

// The items are looked up in a table because POSIX does not promise that their constants are
// consecutive. nl_langinfo may reuse its buffer, so the result has to be copied before the next
// call; format_date_time appends it at once.
const char* month_name(int month, bool abbreviated)
{
    static const nl_item full[12] = {MON_1, MON_2, MON_3, MON_4, MON_5, MON_6,
                                     MON_7, MON_8, MON_9, MON_10, MON_11, MON_12};
    static const nl_item abbr[12] = {ABMON_1, ABMON_2, ABMON_3, ABMON_4, ABMON_5, ABMON_6,
                                     ABMON_7, ABMON_8, ABMON_9, ABMON_10, ABMON_11, ABMON_12};
    if (month < 1 || month > 12)
        return "";
    return nl_langinfo(abbreviated ? abbr[month - 1] : full[month - 1]);
}

const char* day_name(int day_of_week, bool abbreviated)
{
    static const nl_item full[7] = {DAY_1, DAY_2, DAY_3, DAY_4, DAY_5, DAY_6, DAY_7};
    static const nl_item abbr[7] = {ABDAY_1, ABDAY_2, ABDAY_3, ABDAY_4, ABDAY_5, ABDAY_6, ABDAY_7};
    if (day_of_week < 1 || day_of_week > 7)
        return "";
    return nl_langinfo(abbreviated ? abbr[day_of_week - 1] : full[day_of_week - 1]);
}

// Whether the pattern asks for a 12-hour clock anywhere outside quotes.
bool uses_twelve_hours(std::string_view p)
{
    char quote = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (quote) {
            if (p[i] == quote)
                quote = 0;
        } else if (p[i] == '"' || p[i] == '\'') {
            quote = p[i];
        } else if (starts_with_ci(p, i, "am/pm") || starts_with_ci(p, i, "ampm")) {
            return true;
        }
    }
    return false;
}

// Translates one strftime conversion into pattern letters.
std::string strftime_to_pattern(char conv)
{
    switch (conv) {
    case 'd': return "dd";
    case 'e': return "d";
    case 'm': return "mm";
    case 'y': return "yy";
    case 'Y': case 'G': return "yyyy";
    case 'H': case 'I': return "hh";
    case 'k': case 'l': return "h";
    case 'M': return "nn";
    case 'S': return "ss";
    case 'p': case 'P': return "ampm";
    case 'b': case 'h': return "mmm";
    case 'B': return "mmmm";
    case 'a': return "ddd";
    case 'A': return "dddd";
    case 'D': return "mm/dd/yy";
    case 'F': return "yyyy-mm-dd";
    case 'T': return "hh:nn:ss";
    case 'R': return "hh:nn";
    case 'r': return "hh:nn:ss ampm";
    default: return {};
    }
}

// A strftime format from nl_langinfo in the pattern letters; literal text that
// holds letters goes into double quotes so it is not read as a pattern.
std::string translate_strftime(std::string_view f)
{
    std::string out;
    std::string literal;
    // Literal text is collected until a conversion produces letters, then written in one piece:
    // "%d de %m" gives dd" de "mm, where an unquoted "de" would have its "d" read as the day.
    auto flush = [&] {
        if (literal.empty())
            return;
        bool letters = false;
        for (char c : literal)
            if (std::isalpha(static_cast<unsigned char>(c)))
                letters = true;
        if (letters && literal.find('"') == std::string::npos)
            out += '"' + literal + '"';
        else
            out += literal;
        literal.clear();
    };
    for (std::size_t i = 0; i < f.size(); ++i) {
        // A lone "%" at the very end has no conversion letter and stays as text.
        if (f[i] != '%' || i + 1 >= f.size()) {
            literal += f[i];
            continue;
        }
        ++i;
        bool no_pad = false;
        // glibc flags, field widths and the E/O modifiers.
        while (i < f.size() && (f[i] == '-' || f[i] == '_' || f[i] == '0' || f[i] == '^' ||
                                f[i] == '#' || std::isdigit(static_cast<unsigned char>(f[i])))) {
            if (f[i] == '-')
                no_pad = true;
            ++i;
        }
        while (i < f.size() && (f[i] == 'E' || f[i] == 'O'))
            ++i;
        if (i >= f.size())
            break;
        char conv = f[i];
        if (conv == '%' || conv == 'n' || conv == 't') {
            literal += conv == '%' ? '%' : conv == 'n' ? '\n' : '\t';
            continue;
        }
        std::string piece = strftime_to_pattern(conv);
        if (piece.empty())
            continue;
        // "%-d" turns "dd" into "d", which prints 5 instead of 05. "yy" is left alone because the
        // formatter prints two digits for one "y" as well, and longer pieces such as "mm/dd/yy"
        // keep their padding.
        if (no_pad && piece.size() == 2 && piece[0] == piece[1] && piece != "yy")
            piece.resize(1);
        flush();
        out += piece;
    }
    flush();
    return out;
}

} // namespace

LocalTime to_local(std::int64_t unix_ms)
{
    std::int64_t secs = unix_ms / 1000;
    std::int64_t ms = unix_ms % 1000;
    // Division truncates towards zero, so times before 1970 need a borrow to keep the milliseconds
    // in 0 to 999: -1 ms gives second 0 and -1 ms, which becomes second -1 and 999 ms.
    if (ms < 0) {
        ms += 1000;
        --secs;
    }
    std::time_t tt = static_cast<std::time_t>(secs);
    std::tm tm {};
    // The reentrant form fills the caller's struct, so threads do not share localtime's static
    // result.
    localtime_r(&tt, &tm);
    LocalTime t;
    t.year = tm.tm_year + 1900;
    t.month = tm.tm_mon + 1;
    t.day = tm.tm_mday;
    t.hour = tm.tm_hour;
    t.minute = tm.tm_min;
    t.second = tm.tm_sec;
    t.millisecond = static_cast<int>(ms);
    t.day_of_week = tm.tm_wday + 1;
    return t;
}

LocalTime now_local() { return to_local(unix_time_ms()); }

std::string format_date_time(std::string_view p, const LocalTime& t)
{
    std::string out;
    // Found out before the walk, because the hour usually comes before the am/pm mark that decides
    // how it is written.
    const bool twelve = uses_twelve_hours(p);
    // "m" right after an hour means minutes, also across separators ("hh:mm").
    bool after_hour = false;
    std::size_t i = 0;
    // Counts the same letter from i onwards in either case, so "YYYY" equals "yyyy". Each case
    // below calls it with the letter just matched, so the run is at least 1 and the walk moves on.
    auto run_of = [&](char c) {
        std::size_t n = 0;
        while (i + n < p.size() && lower(p[i + n]) == c)
            ++n;
        return n;
    };
    while (i < p.size()) {
        const char c = p[i];
        const char lc = lower(c);
        if (c == '"' || c == '\'') {
            // A quote that is not closed takes the rest of the pattern as text. after_hour is left
            // as it was, so in "h'h'mm" the "mm" still means minutes.
            std::size_t close = p.find(c, i + 1);
            if (close == std::string_view::npos)
                close = p.size();
            out.append(p.substr(i + 1, close - i - 1));
            i = close < p.size() ? close + 1 : close;
            continue;
        }
        // An "a" that starts neither mark falls through to the switch and is copied like other
        // text.
        if (lc == 'a') {
            if (starts_with_ci(p, i, "am/pm")) {
                // The case of the pattern's letters is kept.
                std::string_view word = t.hour < 12 ? p.substr(i, 2) : p.substr(i + 3, 2);
                out.append(word);
                i += 5;
                after_hour = false;
                continue;
            }
            if (starts_with_ci(p, i, "ampm")) {
                const char* word = nl_langinfo(t.hour < 12 ? AM_STR : PM_STR);
                // Locales with a 24-hour clock may define these strings as empty; the English
                // words then stand in.
                out += (word && *word) ? word : (t.hour < 12 ? "AM" : "PM");
                i += 4;
                after_hour = false;
                continue;
            }
        }
        std::size_t n = 0;
        switch (lc) {
        case 'y':
            n = run_of('y');
            // One or two letters give the last two digits, three or more the full year: 2024
            // becomes 24 or 2024.
            out += n <= 2 ? padded(t.year % 100, 2) : padded(t.year, 4);
            after_hour = false;
            break;
        case 'm':
            n = run_of('m');
            // In "hh:mm" the "mm" is the minute, in "yyyy-mm" the month. Three or more letters
            // give the month's name even after an hour.
            if (after_hour && n <= 2)
                out += padded(t.minute, static_cast<int>(n));
            else if (n <= 2)
                out += padded(t.month, static_cast<int>(n));
            else
                out += month_name(t.month, n == 3);
            after_hour = false;
            break;
        case 'd':
            n = run_of('d');
            if (n <= 2)
                out += padded(t.day, static_cast<int>(n));
            else
                out += day_name(t.day_of_week, n == 3);
            after_hour = false;
            break;
        case 'h': {
            n = run_of('h');
            int h = t.hour;
            // Hours 0 and 12 both show as 12, and 13 shows as 1.
            if (twelve) {
                h %= 12;
                if (h == 0)
                    h = 12;
            }
            out += padded(h, n >= 2 ? 2 : 1);
            after_hour = true;
            break;
        }
        case 'n':
            n = run_of('n');
            out += padded(t.minute, n >= 2 ? 2 : 1);
            after_hour = false;
            break;
        case 's':
            n = run_of('s');
            out += padded(t.second, n >= 2 ? 2 : 1);
            after_hour = false;
            break;
        case 'z':
            n = run_of('z');
            // Only a run of exactly three is padded: 7 ms is "007" for "zzz" and "7" for "z".
            out += padded(t.millisecond, n == 3 ? 3 : 1);
            after_hour = false;
            break;
        // after_hour is not cleared here, which is what lets it pass over the ":" in "hh:mm".
        default:
            out += c;
            n = 1;
            break;
        }
        i += n;
    }
    return out;
}

// In the "C" locale the format is "%m/%d/%y", which becomes "mm/dd/yy".
std::string locale_short_date_format() { return translate_strftime(nl_langinfo(D_FMT)); }

std::string locale_time_format() { return translate_strftime(nl_langinfo(T_FMT)); }

std::int64_t unix_time_ms()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Only the difference between two results has a meaning; the starting point is unspecified, but
// changes to the system time do not affect it.
std::int64_t steady_ms()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Zero and negative values return at once. A positive pause may last longer than asked, as
// sleep_for promises only the minimum.
void sleep_ms(int ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// With prefix "a" and suffix ".tmp", 09:05:07.042 gives "a090507042.tmp". The comparison covers
// the whole name, so a different prefix or suffix ends the loop at once.
std::string time_stamped_name(std::string_view prefix, std::string_view suffix)
{
    // The pause keeps successive names of one thread apart; the thread's last
    // name is remembered so that a clock that has not moved on (or went back)
    // cannot repeat it.
    thread_local std::string last;
    std::string name;
    do {
        sleep_ms(1);
        name = std::string(prefix) + format_date_time("hhnnsszzz", now_local()) + std::string(suffix);
    } while (name == last);
    last = name;
    return name;
}

} // namespace plat
