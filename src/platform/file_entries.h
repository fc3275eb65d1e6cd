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

// Gives the entry `from` the name `to` unless an entry holds that name, a dangling link too: false
// then, and nothing changed. Where the file system refuses such a rename (some shares), `to` is
// made a hard link and `from` removed; lacking links too, `to` is claimed as a new empty file and
// `from` renamed over it. Raises EOSError with `from` for other failures.
bool RenameWithoutReplacing(const std::string& from, const std::string& to);

}  // namespace lkp
