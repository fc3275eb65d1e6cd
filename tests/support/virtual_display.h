#pragma once
// Xvfb for the tests where a window matters, and a wait for a program's window on it.

#include <string>

#include "support/child_process.h"

namespace lkp::test {

class VirtualDisplay {
 public:
  // Fails the test when Xvfb does not tell its display number within `start_ms`.
  explicit VirtualDisplay(int start_ms = 60000);
  // ":n", for DISPLAY.
  const std::string& Name() const { return name_; }

  // Waits until `program` has shown a window whose title contains `title`; fails the test at
  // once, with the program's output, when the program ends first.
  bool WaitForWindow(const std::string& title, ChildProcess& program, int timeout_ms = 60000);

 private:
  ChildProcess xvfb_;  // ended with SIGTERM
  std::string name_;
};

}  // namespace lkp::test
