#pragma once
// Numbers and dates as the user's locale writes them, and names compared as it cases them.

#include <string>

#include "platform/date_time.h"

namespace lkp {

// `value` with `decimals` places and the system's decimal separator ("6.0" or "6,0").
std::string FormatFixed(double value, int decimals);
// `value` in the system's short date and time format ("12/12/26 2:05 PM", "12.12.26 14:05").
std::string FormatShortDateTime(TDateTime value);
// True when the two UTF-8 texts differ at most in case, by the user's locale ("ČTENÍ", "čtení").
bool SameTextInLocale(const std::string& a, const std::string& b);

}  // namespace lkp
