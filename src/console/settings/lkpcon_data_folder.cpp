#include "console/settings/lkpcon_data_folder.h"

#include <filesystem>
#include <system_error>

#include "base/file_tools.h"
#include "platform/exceptions.h"

namespace lkp {
namespace {

std::string Ensured(const std::string& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error) RaiseOSError(error.value(), path);
  return path;
}

}  // namespace

std::string GetDataFolder() {
  return Ensured(DataFolderPath());
}

std::string DataFolderPath() {
  return JoinPath(GetTempDir(), "_ostrevik_cz_lkpcon") + "/";
}

std::string GetUpdateFolder() {
  return Ensured(JoinPath(GetDataFolder(), "upd"));
}

std::string GetDefaultRecordFolder() {
  return Ensured(JoinPath(GetDataFolder(), "frms"));
}

bool FolderExists(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::is_directory(path, ignored);
}

}  // namespace lkp
