#pragma once
// Path and file helpers. Paths use "/".

#include <cstdint>
#include <string>

#include "platform/string_list.h"

namespace lkp {

// Attribute set of ListFiles.
enum TFileAttributes : unsigned {
  faHidden = 0x02,     // names starting with "."
  faDirectory = 0x10,  // folders as well as files
  faAnyFile = 0x3F,
};

// directory + "/" + name; the slash is left out when the directory is empty or ends in "/".
std::string JoinPath(const std::string& directory, const std::string& name);
// The per-user persistent folder ($XDG_STATE_HOME, default ~/.local/state), created with mode
// 0700 when missing, ending in "/".
std::string GetTempDir();
// Clears `names`, then adds the bare names matching the mask's file part (MatchWildcard) in the
// mask's folder, sorted by name. Files always; folders with faDirectory; dot names with faHidden.
void ListFiles(const std::string& path_mask, unsigned attributes, TStringList& names);
// Overwrite flag 1 replaces an existing destination; otherwise an existing one fails. Failures
// raise EOSError.
void CopyFileChecked(const std::string& source, const std::string& destination, int overwrite);
// Creates or truncates the file; a short write raises "Stream write error".
void SaveBufferToFile(const void* buffer, int64_t count, const std::string& file_name);

}  // namespace lkp
