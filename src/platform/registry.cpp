/*
 * Maps registry-style key paths onto files under the user's configuration folder. Resolve turns a
 * key text into path parts, taken from the root or from the open key. OpenKey then picks a store
 * for those parts: the autostart store for the log-on Run key, a TRegFileKey on the folder path
 * plus ".reg" for any other. current_ and store_ are set together by OpenKey and cleared together
 * by CloseKey. Every value operation goes through Store(), which raises while no key is open, and
 * the typed readers check the stored type through ReadTyped.
 */
#include "platform/registry.h"

#include <algorithm>
#include <filesystem>

#include "platform/autostart.h"
#include "platform/plain_text.h"
#include "platform/reg_file_key.h"
#include "platform/user_dirs.h"

namespace lkp {
namespace {

// Compared part by part with SameText; the four-iterator std::equal also needs equal lengths, so a
// subkey such as "...\run\x" is an ordinary file key.
bool IsRunKey(const std::vector<std::string>& path) {
  static const std::vector<std::string> kRunKey = {"software", "microsoft", "windows",
                                                   "currentversion", "run"};
  return std::equal(path.begin(), path.end(), kRunKey.begin(), kRunKey.end(), SameText);
}

// The key's place under the configuration folder, without the ".reg" of its values file;
// "software" is the folder itself.
std::string FolderPathOf(const std::vector<std::string>& path) {
  // Example: {"software","A","B"} gives config/A/B and {"other","A"} gives config/other/A; Resolve
  // never yields an empty path, so front() is always valid here.
  std::string folder = GetUserConfigDir();
  for (size_t i = SameText(path.front(), "software") ? 1 : 0; i < path.size(); ++i)
    folder += "/" + path[i];
  return folder;
}

// Each part gets a leading "\": {"software","A"} becomes "\software\A", and an empty path becomes
// "".
std::string JoinKey(const std::vector<std::string>& path) {
  std::string text;
  for (const std::string& part : path) text += "\\" + part;
  return text;
}

// Everything before the last '/': config/A/B gives config/A, the folder that holds B.reg; with no
// '/' the whole text comes back.
std::string ParentOf(const std::string& path) {
  return path.substr(0, path.rfind('/'));
}

// With the error_code overload, a path that cannot be examined counts as missing instead of
// raising.
bool Exists(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::exists(path, ignored);
}

}  // namespace

TRegistry::TRegistry() = default;
TRegistry::~TRegistry() = default;

std::optional<TRegistry::TKeyPath> TRegistry::Resolve(const std::string& key) const {
  // Trace: open key {"software","A"} and key "B\\C\\" give the parts "B", "C", "" and the path
  // {"software","A","B","C"}; empty parts from doubled or trailing backslashes are skipped.
  TKeyPath path = key.starts_with('\\') ? TKeyPath{} : current_;
  size_t start = 0;
  // The "<=" lets the loop run once more after the last backslash, so the final part is always
  // examined.
  while (start <= key.size()) {
    size_t end = key.find('\\', start);
    if (end == std::string::npos) end = key.size();
    std::string part = key.substr(start, end - start);
    // A part must stay one file name: no way out of the settings folder.
    if (part == "." || part == ".." || part.find('/') != std::string::npos ||
        part.find('\0') != std::string::npos)
      return std::nullopt;
    if (!part.empty()) path.push_back(std::move(part));
    start = end + 1;
  }
  // "\" alone, or "" with no key open, names nothing.
  if (path.empty()) return std::nullopt;
  return path;
}

bool TRegistry::OpenKey(const std::string& key, bool can_create) {
  const std::optional<TKeyPath> path = Resolve(key);
  if (!path) return false;
  // The store is built before current_ changes, so a failed open leaves the previous key open.
  std::unique_ptr<TRegKeyStore> store;
  if (IsRunKey(*path)) {
    store = std::make_unique<TAutostartKey>();
  } else {
    const std::string folder = FolderPathOf(*path);
    // KeyExists resolves `key` again against current_, which must still be the old key for a
    // relative path to mean the same here.
    if (!KeyExists(key)) {
      if (!can_create) return false;
      // The values file itself appears with the first value.
      try {
        // Only the folders above the key are made, e.g. config/A for config/A/B; the key's own
        // folder is not created here.
        MakePrivateFolders(ParentOf(folder));
      } catch (const EOSError&) {
        return false;
      }
    }
    store = std::make_unique<TRegFileKey>(folder + ".reg", JoinKey(*path));
  }
  current_ = *path;
  store_ = std::move(store);
  return true;
}

void TRegistry::CloseKey() {
  current_.clear();
  store_.reset();
}

bool TRegistry::KeyExists(const std::string& key) const {
  const std::optional<TKeyPath> path = Resolve(key);
  if (!path) return false;
  if (IsRunKey(*path)) return true;
  const std::string folder = FolderPathOf(*path);
  // A key exists by its values file, or by its folder of subkeys even when it has no values of its
  // own.
  return Exists(folder + ".reg") || Exists(folder);
}

bool TRegistry::DeleteKey(const std::string& key) {
  const std::optional<TKeyPath> path = Resolve(key);
  if (!path || IsRunKey(*path)) return false;
  const std::string folder = FolderPathOf(*path);
  if (!KeyExists(key)) return false;
  // True when either the file or anything in the folder was removed; a folder error raises even
  // after the file went.
  bool deleted = TRegFileKey(folder + ".reg", JoinKey(*path)).DeleteFile();
  std::error_code error;
  if (std::filesystem::remove_all(folder, error) > 0) deleted = true;
  if (error) throw ERegistryException("Can't delete registry key " + JoinKey(*path));
  return deleted;
}

std::string TRegistry::KeyFilePath(const std::string& key) const {
  const std::optional<TKeyPath> path = Resolve(key);
  if (!path || IsRunKey(*path)) return "";
  return FolderPathOf(*path) + ".reg";
}

std::string TRegistry::CurrentPath() const {
  const std::string joined = JoinKey(current_);
  // substr(1) drops the leading "\" that JoinKey puts before the first part.
  return joined.empty() ? joined : joined.substr(1);
}

TRegKeyStore& TRegistry::Store() const {
  if (!store_) throw ERegistryException("No registry key is open");
  return *store_;
}

std::shared_ptr<const TRegData> TRegistry::ReadTyped(const std::string& name,
                                                     TRegDataType type) const {
  // A missing value gives nullptr and so the caller's default; a value of another type raises.
  std::shared_ptr<const TRegData> data = Store().Read(name);
  if (data && DataTypeOf(*data) != type)
    throw ERegistryException("Invalid data type for '" + name + "'");
  return data;
}

void TRegistry::CheckUsable() const {
  Store().CheckUsable();
}

bool TRegistry::ValueExists(const std::string& name) const {
  return Store().Read(name) != nullptr;
}

std::optional<TRegDataType> TRegistry::GetDataType(const std::string& name) const {
  const std::shared_ptr<const TRegData> data = Store().Read(name);
  if (!data) return std::nullopt;
  return DataTypeOf(*data);
}

bool TRegistry::DeleteValue(const std::string& name) {
  return Store().Delete(name);
}

int32_t TRegistry::ReadInteger(const std::string& name, int32_t default_value) const {
  const auto data = ReadTyped(name, TRegDataType::rdInteger);
  // The stored word is reinterpreted: 4294967295 reads as -1, the reverse of WriteInteger.
  return data ? static_cast<int32_t>(std::get<uint32_t>(*data)) : default_value;
}

bool TRegistry::ReadBool(const std::string& name, bool default_value) const {
  // Only integer values count; a string value raises instead of returning the default.
  const auto data = ReadTyped(name, TRegDataType::rdInteger);
  return data ? std::get<uint32_t>(*data) != 0 : default_value;
}

std::string TRegistry::ReadString(const std::string& name, const std::string& default_value) const {
  const auto data = ReadTyped(name, TRegDataType::rdString);
  return data ? std::get<std::string>(*data) : default_value;
}

std::optional<TRegBinary> TRegistry::ReadBinary(const std::string& name) const {
  const auto data = ReadTyped(name, TRegDataType::rdBinary);
  if (!data) return std::nullopt;
  return std::get<TRegBinary>(*data);
}

void TRegistry::WriteInteger(const std::string& name, int32_t value) {
  Store().Write(name, static_cast<uint32_t>(value));
}

void TRegistry::WriteBool(const std::string& name, bool value) {
  Store().Write(name, uint32_t{value ? 1u : 0u});
}

void TRegistry::WriteString(const std::string& name, const std::string& value) {
  Store().Write(name, value);
}

void TRegistry::WriteBinary(const std::string& name, std::span<const uint8_t> bytes) {
  Store().Write(name, TRegBinary(bytes.begin(), bytes.end()));
}

void TRegistry::WriteValues(std::vector<TRegEntry> entries) {
  // A file key replaces its file once for all entries; the autostart store falls back to the base
  // class's one-by-one Write loop.
  Store().WriteAll(std::move(entries));
}

}  // namespace lkp
