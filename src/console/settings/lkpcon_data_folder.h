#pragma once
// The console's data folder "<GetTempDir>/_ostrevik_cz_lkpcon/" and the folders inside it. Each
// routine creates its folder (with missing parents) when missing; a failure raises EOSError.
//
// A running console holds its data folder, so that two consoles never share one. While it is
// held, GetDataFolder only looks at it; one deleted or replaced during the run is made again at
// the same path and held again before anything is written in it. When another console holds it
// by then, this one no longer uses it: GetDataFolder raises EOSError.

#include <string>

#include "platform/exceptions.h"

namespace lkp {

// Another console holds the data folder.
class EDataFolderInUse : public EOSError {
 public:
  explicit EDataFolderInUse(const std::string& folder);
  const std::string& Folder() const noexcept { return folder_; }

 private:
  std::string folder_;
};

// Ends in "/".
std::string GetDataFolder();
// Holds the data folder (made when missing) for the rest of the run. Raises EOSError, and
// EDataFolderInUse when another console holds it.
void HoldDataFolder();
// Lets it go, so that a console started next is not refused. Until the process ends, a data
// folder made again is still held before it is used.
void ReleaseDataFolder();
// The same path, without making the folder.
std::string DataFolderPath();
// "upd": update and banner downloads.
std::string GetUpdateFolder();
// "frms": where recordings go unless the options name another folder.
std::string GetDefaultRecordFolder();
// True when `path` names an existing folder.
bool FolderExists(const std::string& path);

}  // namespace lkp
