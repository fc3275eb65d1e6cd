#pragma once
// Start-up repair of a recording that a crash left open (".jfw").

#include <string>

namespace lkp {

// Cuts the file behind its last whole frame and gives it the closed name
// "LKP<time of its last frame, yyyymmddhhnnsszzz>.jfs" in the same folder (a later millisecond
// when that name is taken; the file's last change when that time is no date); returns the new
// name. A file without a single frame is deleted and ""
// returned. A damaged frame inside the file stops the cut: the file keeps every byte and is only
// renamed. A file that is not a recording raises "Invalid stream header" and stays as it is.
std::string RecoverJpegStream(const std::string& file_name);

}  // namespace lkp
