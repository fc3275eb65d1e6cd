// The camera server program.
#include <QApplication>

#include <filesystem>
#include <string>
#include <vector>

#include "camserver/lkpsrv_command_line.h"
#include "camserver/lkpsrv_program.h"
#include "platform/display_platform.h"
#include "platform/termination_signals.h"

int main(int argc, char** argv) {
  // Before anything else: a stop request during start-up ends the program cleanly too.
  lkp::CatchTerminationSignals();
  std::vector<std::string> arguments(argv + 1, argv + argc);
  const bool display = lkp::UseDisplay(lkp::ServerRunIsHeadless(arguments));
  QApplication app(argc, argv);
  // The server ends by its own rule, never because a window was closed.
  QApplication::setQuitOnLastWindowClosed(false);
  return lkp::RunServerProgram(std::filesystem::canonical("/proc/self/exe"), arguments, display);
}
