/*
 * Small file helpers on std::filesystem and the platform layer: copies and replacing writes are
 * handed to platform routines, and OpenDocument runs xdg-open found on the search path. ListFiles
 * gathers the matches first and then sorts them, so the list does not depend on the order in which
 * the folder is read.
 */
#include "base/file_tools.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "base/tools.h"
#include "platform/atomic_file.h"
#include "platform/exceptions.h"
#include "platform/plain_text.h"
#include "platform/process.h"
#include "platform/streams.h"
#include "platform/user_dirs.h"

namespace lkp {

namespace fs = std::filesystem;

std::string JoinPath(const std::string& directory, const std::string& name) {
  if (directory.empty() || directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

std::string GetTempDir() {
  return GetUserStateDir();
}

void ListFiles(const std::string& path_mask, unsigned attributes, TStringList& names) {
  names.Clear();
  const size_t slash = path_mask.rfind('/');
  // The folder keeps its trailing slash: "/data/LKPCON_*.UPD" gives the folder "/data/" and the
  // mask "lkpcon_*.upd". A mask with no slash searches ".".
  const std::string folder = slash == std::string::npos ? "." : path_mask.substr(0, slash + 1);
  // Names differ from the mask in case as the design's file names do ("LKPCON_1.UPD").
  const std::string mask =
      LowerCase(slash == std::string::npos ? path_mask : path_mask.substr(slash + 1));
  std::vector<std::string> found;
  std::error_code error;
  // With the error_code form, a missing or unreadable folder ends the loop quietly and leaves the
  // list empty.
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name[0] == '.' && !(attributes & faHidden)) continue;
    std::error_code type_error;
    // An entry whose type cannot be read counts as a file.
    if (entry.is_directory(type_error) && !(attributes & faDirectory)) continue;
    if (MatchWildcard(LowerCase(name), mask)) found.push_back(name);
  }
  std::sort(found.begin(), found.end());
  for (const auto& name : found) names.Add(name);
}

void CopyFileChecked(const std::string& source, const std::string& destination, int overwrite) {
  // Only the value 1 overwrites; 0, 2 or any other value refuses an existing destination.
  CopyFileAtomically(source, destination, overwrite == 1);
}

void SaveBufferToFile(const void* buffer, int64_t count, const std::string& file_name) {
  WriteFileReplacing(file_name, [&](TStream& file) { file.WriteBuffer(buffer, count); });
}

TBrowserCommand GetBrowserCommand() {
  return {FindProgramOnPath("xdg-open"), {}};
}

bool OpenDocument(HWND /*owner*/, const std::string& target) {
  TBrowserCommand command = GetBrowserCommand();
  if (command.program.empty()) return false;
  command.arguments.push_back(target);
  try {
    RunProcess(command.program, command.arguments, false, true);
  } catch (const EOSError&) {
    return false;
  }
  return true;
}

}  // namespace lkp
