#pragma once
// The console's data folder "<GetTempDir>/_ostrevik_cz_lkpcon/" and the folders inside it. Each
// routine creates its folder (with missing parents) when missing; a failure raises EOSError.

#include <string>

namespace lkp {

// Ends in "/".
std::string GetDataFolder();
// The same path, without making the folder.
std::string DataFolderPath();
// "upd": update and banner downloads.
std::string GetUpdateFolder();
// "frms": where recordings go unless the options name another folder.
std::string GetDefaultRecordFolder();
// True when `path` names an existing folder.
bool FolderExists(const std::string& path);

}  // namespace lkp
