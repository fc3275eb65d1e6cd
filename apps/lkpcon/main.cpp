// The console program.
#include <QApplication>

#include <filesystem>
#include <string>
#include <vector>

#include "console/lkpcon_command_line.h"
#include "console/lkpcon_program.h"
#include "platform/display_platform.h"
#include "platform/termination_signals.h"

int main(int argc, char** argv) {
  // Before anything else: a stop request during start-up ends the program cleanly too.
  lkp::CatchTerminationSignals();
  std::vector<std::string> arguments(argv + 1, argv + argc);
  const bool display = lkp::UseDisplay(lkp::ConsoleRunIsHeadless(arguments));
  QApplication app(argc, argv);
  // The console ends by its own rule, never because its last window was hidden.
  QApplication::setQuitOnLastWindowClosed(false);
  return lkp::RunConsoleProgram(std::filesystem::canonical("/proc/self/exe"), arguments, display);
}
