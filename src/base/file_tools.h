#pragma once
// Path and file helpers. Paths use "/".

#include <cstdint>
#include <string>
#include <vector>

#include "platform/messages.h"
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
// The per-user persistent folder, GetUserStateDir (platform/user_dirs.h): created with mode 0700
// when missing, ending in "/"; raises EOSError when it cannot be created.
std::string GetTempDir();
// Clears `names`, then adds the bare names matching the mask's file part (MatchWildcard, ignoring
// case) in the mask's folder, sorted by name. Files always; folders with faDirectory; dot names
// with faHidden.
void ListFiles(const std::string& path_mask, unsigned attributes, TStringList& names);
// Overwrite flag 1 replaces an existing destination; otherwise an existing one fails. The copy
// is made beside the destination and takes its place only when complete; a destination that is
// the source itself is refused. Failures raise EOSError and leave the destination as it was.
void CopyFileChecked(const std::string& source, const std::string& destination, int overwrite);
// Creates or replaces the file: the bytes go to a fresh file beside it, which takes the name only
// when complete and keeps the replaced file's permissions and group (WriteFileReplacing), so that
// a link of the name is never written through and a failure leaves the old file. In a folder that
// takes no new file, a regular file of the name the user may write is written in place. A short
// write raises "Stream write error".
void SaveBufferToFile(const void* buffer, int64_t count, const std::string& file_name);

// The program that opens documents and addresses in the user's chosen application (xdg-open),
// and the arguments that go before the address (none). The program is empty when it is not
// installed.
struct TBrowserCommand {
  std::string program;
  std::vector<std::string> arguments;
};
TBrowserCommand GetBrowserCommand();
// Opens a file or an address in the user's chosen application, without waiting. The target
// reaches the opener as one argument, never through a shell. False when the opener could not be
// started. `owner` is kept for the callers' sake; the opened window belongs to another program.
bool OpenDocument(HWND owner, const std::string& target);

}  // namespace lkp
