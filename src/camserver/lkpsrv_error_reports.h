#pragma once
// Sending the collected exceptions to the maker: one report request per line of the exception
// file, all stamped with the same sending time, and none sent twice.

#include <string>

#include "platform/date_time.h"

namespace lkp {

enum class TExceptionReportResult { kSent, kNoHost, kNoFile, kFailed };

// On kSent the file is gone; otherwise the lines not yet sent stay for the next time (each line is
// removed once its request succeeded). `program_text` is the title and version
// (ReportProgramText).
TExceptionReportResult SendExceptionReport(const std::string& file_name, const std::string& host,
                                           const std::string& program_text, TDateTime now);

}  // namespace lkp
