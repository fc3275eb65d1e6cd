#pragma once
// Points the user's configuration, state and runtime folders at a fresh temporary folder for the
// life of the object, so that nothing touches the real user's files; child processes started
// meanwhile inherit it.

#include <optional>
#include <string>

#include "support/temp_dir.h"

namespace lkp::test {

class XdgSandbox {
 public:
  XdgSandbox();
  ~XdgSandbox();
  XdgSandbox(const XdgSandbox&) = delete;
  XdgSandbox& operator=(const XdgSandbox&) = delete;

  std::string ConfigDir() const { return dir_.File("config"); }
  std::string RuntimeDir() const { return dir_.File("runtime"); }
  std::string File(const std::string& name) const { return dir_.File(name); }

 private:
  TempDir dir_;
  std::optional<std::string> saved_[3];
};

}  // namespace lkp::test
