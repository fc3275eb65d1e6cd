#pragma once
// One settings key kept in a ".reg" file. Every change re-reads the file under a lock file and
// writes it whole under a temporary name, so that concurrent writers in several processes lose
// no value and a crash never leaves half a file. The parsed file is kept for the next access
// while it is unchanged on disk (platform/reg_file_cache.h). A file that does not parse, or
// anything but a file in its place, is left as it is: every read and write raises
// ERegFileError naming it, until a person mends it.

#include <memory>
#include <string>

#include "platform/reg_key_store.h"

namespace lkp {

class TRegFileKey : public TRegKeyStore {
 public:
  // `key_path` is the key's path below HKEY_CURRENT_USER, written into the file's key line.
  TRegFileKey(std::string file_path, std::string key_path);

  std::shared_ptr<const TRegData> Read(const std::string& name) override;
  void Write(const std::string& name, TRegData data) override;
  // One replacement of the file for all entries.
  void WriteAll(std::vector<TRegEntry> entries) override;
  bool Delete(const std::string& name) override;
  void CheckUsable() override;

  // Removes the file; true when it existed.
  bool DeleteFile();

 private:
  std::shared_ptr<const TRegValues> ReadValues();
  // Under the lock: writes the file whole.
  void Replace(const TRegValues& values);
  std::string LockPath() const { return file_path_ + ".lock"; }

  std::string file_path_;
  std::string key_path_;
};

}  // namespace lkp
