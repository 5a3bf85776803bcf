#pragma once
// Dates as the user's locale writes them.
#include <string>

// The date of a day count since 30 December 1899 (the fraction, the time of day, is ignored) in the
// system's short date format.
std::string ShortDateText(double dateTime);
