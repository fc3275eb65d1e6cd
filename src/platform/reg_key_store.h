#pragma once
// Where the values of one open settings key are kept: a ".reg" file, or the autostart entries
// that stand in for the log-on "Run" key.

#include <optional>
#include <string>

#include "platform/reg_file.h"

namespace lkp {

class TRegKeyStore {
 public:
  virtual ~TRegKeyStore() = default;
  virtual std::optional<TRegData> Read(const std::string& name) = 0;
  virtual void Write(const std::string& name, TRegData data) = 0;
  // True when the value existed.
  virtual bool Delete(const std::string& name) = 0;
};

}  // namespace lkp
