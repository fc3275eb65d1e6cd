#pragma once
// The settings store of the current user, in the shape of the registry the programs were
// designed for. A key such as "\software\Ostrevik-cz\Lkpcon\" is the file
// "$XDG_CONFIG_HOME/Ostrevik-cz/Lkpcon.reg" (see reg_file.h); its subkeys live in the folder
// "Ostrevik-cz/Lkpcon/". The log-on key "\SOFTWARE\Microsoft\Windows\CurrentVersion\Run\" is the
// user's autostart folder, one entry per text value.
//
// Every call reads or writes the files at once. A file is parsed again only when it changed on
// disk since this process last read or wrote it, so two objects, threads or programs always see
// each other's writes, and reading many values costs one read of the file.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/reg_file.h"

namespace lkp {

class TRegKeyStore;

class TRegistry {
 public:
  TRegistry();
  ~TRegistry();
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  // A path beginning with "\" is taken from HKEY_CURRENT_USER, any other from the open key.
  // False when the key is missing and `can_create` is false, or when it cannot be created.
  bool OpenKey(const std::string& key, bool can_create);
  void CloseKey();
  bool KeyExists(const std::string& key) const;
  // Deletes the key with its values and subkeys; false when there was none.
  bool DeleteKey(const std::string& key);
  // The file that holds the values of `key`; empty for the log-on key and a path that names no
  // key.
  std::string KeyFilePath(const std::string& key) const;
  // The open key's path below HKEY_CURRENT_USER without the outer "\", e.g.
  // "software\Ostrevik-cz\Lkpcon"; empty when no key is open.
  std::string CurrentPath() const;

  // Raises when the open key's values could not be read or written now: ERegFileError when its
  // file does not parse or something else stands in its place, EOSError when that file or its
  // lock file cannot be opened.
  void CheckUsable() const;

  // The value operations work on the open key and raise ERegistryException when none is open.
  // A value of another type than the reader's raises ERegistryException.
  bool ValueExists(const std::string& name) const;
  std::optional<TRegDataType> GetDataType(const std::string& name) const;
  bool DeleteValue(const std::string& name);

  int32_t ReadInteger(const std::string& name, int32_t default_value) const;
  // Any integer but 0 reads as true.
  bool ReadBool(const std::string& name, bool default_value) const;
  std::string ReadString(const std::string& name, const std::string& default_value) const;
  // Nothing when the value is missing.
  std::optional<TRegBinary> ReadBinary(const std::string& name) const;

  void WriteInteger(const std::string& name, int32_t value);
  // Writes 1 or 0.
  void WriteBool(const std::string& name, bool value);
  void WriteString(const std::string& name, const std::string& value);
  void WriteBinary(const std::string& name, std::span<const uint8_t> bytes);
  // Writes every entry at once: in a key file all of them or, when the write fails, none.
  void WriteValues(std::vector<TRegEntry> entries);

 private:
  using TKeyPath = std::vector<std::string>;

  std::optional<TKeyPath> Resolve(const std::string& key) const;
  TRegKeyStore& Store() const;
  // Raises ERegistryException for a value of another type; nullptr when it is missing.
  std::shared_ptr<const TRegData> ReadTyped(const std::string& name, TRegDataType type) const;

  TKeyPath current_;
  std::unique_ptr<TRegKeyStore> store_;
};

}  // namespace lkp
