#pragma once
// Xvfb for the program tests where a window matters: a plain X display with no window manager and
// no notification area. It tells its display number once it is ready, and -noreset keeps it as
// it is when its last client goes.

#include <string>

#include "support/child_process.h"

namespace lkp::test {

class VirtualDisplay {
 public:
  VirtualDisplay();
  const std::string& Name() const { return name_; }

  // Waits until a window whose title contains `title` exists (shown at least once).
  bool WaitForWindow(const std::string& title) const;
  // Waits until a window whose title contains `title` is mapped: on the screen now.
  bool WaitForMappedWindow(const std::string& title) const;

 private:
  // Runs an X client on this display; its standard output.
  std::string Run(const std::string& program, const std::vector<std::string>& arguments) const;
  bool WaitFor(const std::string& title, bool mapped) const;

  ChildProcess xvfb_;  // ended with SIGTERM
  std::string name_;
};

}  // namespace lkp::test
