#pragma once
// Single entries of the file system, taken as they are: a symbolic link is judged and removed as
// the link itself, never as what it points to, unless a caller asks for the link's target.

#include <string>

#include "platform/date_time.h"

namespace lkp {

enum class TEntryKind { kMissing, kRegular, kDirectory, kSymbolicLink, kOther };

struct TEntryStatus {
  TEntryKind kind = TEntryKind::kMissing;
  TDateTime write_time = 0;  // local time, whole seconds
};

// The entry's kind and last-write time without following a link; kMissing when it does not exist
// or cannot be looked at.
TEntryStatus GetEntryStatus(const std::string& path);

// The same for what `path` leads to, following links: kMissing for a dangling link.
TEntryStatus GetTargetStatus(const std::string& path);

// Whether `path` names a file, directly or through links (a folder is not a file).
bool FileExists(const std::string& path);

// Removes a file or a link (never a folder); raises EOSError with the path when it cannot.
void DeleteFile(const std::string& path);

}  // namespace lkp
