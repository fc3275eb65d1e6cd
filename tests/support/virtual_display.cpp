#include "support/virtual_display.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "platform/clock.h"

namespace lkp::test {

// Without -noreset the server resets whenever its last client leaves, and a program connecting
// during a reset is dropped: each look for a window would be such a last client.
VirtualDisplay::VirtualDisplay(int start_ms)
    : xvfb_("Xvfb",
            {"-displayfd", "1", "-noreset", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
            {.error_output = ChildProcess::TErrorOutput::kApart}) {
  const std::optional<std::string> number = xvfb_.ReadLine(start_ms);
  EXPECT_TRUE(number) << xvfb_.ErrorOutput();
  name_ = ":" + number.value_or("");
}

bool VirtualDisplay::WaitForWindow(const std::string& title, ChildProcess& program,
                                   int timeout_ms) {
  const int64_t deadline_ms = MonotonicMs() + timeout_ms;
  std::string tree;
  while (MonotonicMs() < deadline_ms) {
    ChildProcess windows("xwininfo", {"-root", "-tree"}, {.environment = {"DISPLAY=" + name_}});
    windows.Wait(timeout_ms);
    tree = windows.Output();
    if (tree.find(title) != std::string::npos) return true;
    if (const std::optional<int> exit_code = program.Wait(0)) {
      ADD_FAILURE() << "the program ended with " << *exit_code << " before its window \"" << title
                    << "\" was shown:\n"
                    << program.Output() << program.ErrorOutput();
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ADD_FAILURE() << "no window \"" << title << "\" in:\n" << tree;
  return false;
}

}  // namespace lkp::test
