#pragma once
/// Numbers as the user's locale writes them (LC_NUMERIC of the environment,
/// whatever locale the process itself runs under).
#include <string>

namespace plat {

/// Decimal separator of the user's number format, "." when the locale gives none.
char decimal_separator();
/// The number rounded to one decimal, with the user's digit grouping and
/// decimal separator ("1,234.5").
std::string format_one_decimal(double value);

} // namespace plat
