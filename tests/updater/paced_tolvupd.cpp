// The updater program that stops between linking the program as ".old" and renaming the new file
// over it, until it is killed, so that a kill lands in that moment however late it comes.
#include <QApplication>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "updater/tolvupd_program.h"
#include "updater/tolvupd_update_steps.h"

namespace {

// Longer than any test takes to kill it; bounded, so that a failed test leaves no updater behind.
constexpr auto kPauseAfterLink = std::chrono::seconds(60);

class TPacedSteps : public lkp::TUpdateSteps {
 public:
  void LinkFile(const std::string& existing, const std::string& link) override {
    TUpdateSteps::LinkFile(existing, link);
    std::this_thread::sleep_for(kPauseAfterLink);
  }
};

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  TPacedSteps steps;
  return lkp::RunUpdaterProgram(std::vector<std::string>(argv + 1, argv + argc), false, steps);
}
