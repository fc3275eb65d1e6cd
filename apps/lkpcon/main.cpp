// The console program.
#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "console/lkpcon_program.h"
#include "platform/termination_signals.h"

int main(int argc, char** argv) {
  // Before anything else: a stop request during start-up ends the program cleanly too.
  lkp::CatchTerminationSignals();
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  const bool display = (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY")) &&
                       !(platform && std::string(platform) == "offscreen");
  if (!display) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  // The console ends by its own rule, never because its last window was hidden.
  QApplication::setQuitOnLastWindowClosed(false);
  std::vector<std::string> arguments(argv + 1, argv + argc);
  return lkp::RunConsoleProgram(std::filesystem::canonical("/proc/self/exe"), arguments, display);
}
