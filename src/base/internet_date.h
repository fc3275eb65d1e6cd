#pragma once
// Dates as HTTP headers write them, converted to local date-time.

#include <string>

#include "platform/date_time.h"

namespace lkp {

// Reads "Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT" and
// "Sun Nov  6 08:49:37 1994" (all UTC); 0 for text that is none of them.
TDateTime InternetDateToLocal(const std::string& text);

}  // namespace lkp
