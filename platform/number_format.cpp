/*
 * Formats numbers by the user's numeric locale through a temporary locale object, so the process's
 * own locale is neither consulted nor changed. Each separator is looked up on first use and kept
 * in a function static.
 */
#include "platform/number_format.h"

#include <cmath>
#include <langinfo.h>
#include <locale.h>

namespace plat {

namespace {

/// One item of the environment's LC_NUMERIC category; empty when unset.
std::string numeric_item(nl_item item)
{
    std::string value;
    if (locale_t loc = ::newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0))) {
        if (const char* s = ::nl_langinfo_l(item, loc))
            value = s;
        ::freelocale(loc);
    }
    return value;
}

} // namespace

char decimal_separator()
{
    static const char sep = [] {
        const std::string radix = numeric_item(RADIXCHAR);
        // One char is returned, so a separator of several bytes also gives ".".
        return radix.size() == 1 ? radix[0] : '.';
    }();
    return sep;
}

std::string format_one_decimal(double value)
{
    static const std::string grouping_sep = numeric_item(THOUSEP);
    // Rounding to whole tenths first lets a carry reach the integer part: 9.96 becomes 100 tenths,
    // printed as "10" and "0".
    const long long tenths = std::llround(value * 10.0);
    const long long whole = (tenths < 0 ? -tenths : tenths) / 10;
    std::string digits = std::to_string(whole);
    if (!grouping_sep.empty())
        for (int p = static_cast<int>(digits.size()) - 3; p > 0; p -= 3)
            digits.insert(static_cast<size_t>(p), grouping_sep);
    return (tenths < 0 ? "-" : "") + digits + decimal_separator() +
           std::to_string((tenths < 0 ? -tenths : tenths) % 10);
}

} // namespace plat
