#include "support/virtual_display.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "platform/clock.h"

namespace lkp::test {
namespace {

constexpr int kPatienceMs = 60000;

// The ids of the windows in an `xwininfo -root -tree` listing whose title contains `title`.
std::vector<std::string> WindowIds(const std::string& tree, const std::string& title) {
  std::vector<std::string> ids;
  std::istringstream lines(tree);
  for (std::string line; std::getline(lines, line);) {
    const size_t quote = line.find('"');
    if (quote == std::string::npos || line.find(title, quote) == std::string::npos) continue;
    std::istringstream fields(line);
    std::string id;
    fields >> id;
    ids.push_back(id);
  }
  return ids;
}

}  // namespace

VirtualDisplay::VirtualDisplay()
    : xvfb_("Xvfb",
            {"-displayfd", "1", "-noreset", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
            {.error_output = ChildProcess::TErrorOutput::kApart}) {
  const std::optional<std::string> number = xvfb_.ReadLine(kPatienceMs);
  EXPECT_TRUE(number) << xvfb_.ErrorOutput();
  name_ = ":" + number.value_or("");
}

std::string VirtualDisplay::Run(const std::string& program,
                                const std::vector<std::string>& arguments) const {
  ChildProcess client(program, arguments, {.environment = {"DISPLAY=" + name_}});
  client.Wait(kPatienceMs);
  return client.Output();
}

bool VirtualDisplay::WaitFor(const std::string& title, bool mapped) const {
  const int64_t deadline_ms = MonotonicMs() + kPatienceMs;
  std::string tree;
  while (MonotonicMs() < deadline_ms) {
    tree = Run("xwininfo", {"-root", "-tree"});
    for (const std::string& id : WindowIds(tree, title)) {
      if (!mapped ||
          Run("xwininfo", {"-id", id}).find("Map State: IsViewable") != std::string::npos)
        return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ADD_FAILURE() << "no " << (mapped ? "mapped " : "") << "window \"" << title << "\" in:\n" << tree;
  return false;
}

bool VirtualDisplay::WaitForWindow(const std::string& title) const {
  return WaitFor(title, false);
}

bool VirtualDisplay::WaitForMappedWindow(const std::string& title) const {
  return WaitFor(title, true);
}

}  // namespace lkp::test
