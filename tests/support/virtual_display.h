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

  // Waits until `program` has a window whose title contains `title` (shown at least once); fails
  // at once, with the program's output, when the program ends first.
  bool WaitForWindow(const std::string& title, ChildProcess& program) const;
  // The same for a window that is mapped: on the screen now.
  bool WaitForMappedWindow(const std::string& title, ChildProcess& program) const;

 private:
  // Runs an X client on this display; its standard output.
  std::string Run(const std::string& program, const std::vector<std::string>& arguments) const;
  bool WaitFor(const std::string& title, bool mapped, ChildProcess& program) const;

  ChildProcess xvfb_;  // ended with SIGTERM
  std::string name_;
};

}  // namespace lkp::test
