#pragma once
// Where the values of one open settings key are kept: a ".reg" file, or the autostart entries
// that stand in for the log-on "Run" key.

#include <memory>
#include <string>
#include <vector>

#include "platform/reg_file.h"

namespace lkp {

class TRegKeyStore {
 public:
  virtual ~TRegKeyStore() = default;
  // The stored value as the store keeps it, shared rather than copied (a value may be a
  // picture of megabytes); nullptr when it is missing.
  virtual std::shared_ptr<const TRegData> Read(const std::string& name) = 0;
  virtual void Write(const std::string& name, TRegData data) = 0;
  // Writes every entry, in order; a store that can replaces its values in one step, so that a
  // failure leaves none of them written.
  virtual void WriteAll(std::vector<TRegEntry> entries) {
    for (TRegEntry& entry : entries) Write(entry.name, std::move(entry.data));
  }
  // True when the value existed.
  virtual bool Delete(const std::string& name) = 0;
  // Raises when the values could not be read or written now, as Read and Write would.
  virtual void CheckUsable() {}
};

}  // namespace lkp
