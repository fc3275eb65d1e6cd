#pragma once
// Starting a program at log-on: the XDG autostart entry "~/.config/autostart/<name>.desktop"
// that stands in for a value of the "Run" key.

#include <optional>
#include <string>

#include "platform/reg_key_store.h"

namespace lkp {

// The entry runs `program_path` without arguments; users see it as `display_name` (the name when
// empty). Raises EOSError, or ERegistryException for a name that cannot be a file name.
void WriteAutostartEntry(const std::string& name, const std::string& program_path,
                         const std::string& display_name = {});
// The program path of the entry, or nothing when there is none.
std::optional<std::string> ReadAutostartEntry(const std::string& name);
// True when an entry existed.
bool DeleteAutostartEntry(const std::string& name);

// The "Run" key: each text value is one autostart entry.
class TAutostartKey : public TRegKeyStore {
 public:
  std::shared_ptr<const TRegData> Read(const std::string& name) override;
  // Raises ERegistryException for anything but a text.
  void Write(const std::string& name, TRegData data) override;
  bool Delete(const std::string& name) override;
};

}  // namespace lkp
