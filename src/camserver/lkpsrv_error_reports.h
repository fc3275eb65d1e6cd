#pragma once
// Sending the collected exceptions to the maker: one report request per line of the exception
// file, all stamped with the same sending time.

#include <string>

#include "platform/date_time.h"

namespace lkp {

enum class TExceptionReportResult { kSent, kNoHost, kNoFile, kFailed };

// On kSent the file is gone; otherwise it stays for the next time. `program_text` is the title
// and version (ReportProgramText).
TExceptionReportResult SendExceptionReport(const std::string& file_name, const std::string& host,
                                           const std::string& program_text, TDateTime now);

}  // namespace lkp
