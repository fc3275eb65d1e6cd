// The updater program: installs a downloaded package over a program and starts it again.
#include <QApplication>

#include <cstdlib>
#include <string>
#include <vector>

#include "updater/tolvupd_program.h"

int main(int argc, char** argv) {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  const bool display = (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY")) &&
                       !(platform && std::string(platform) == "offscreen");
  if (!display) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  std::vector<std::string> arguments(argv + 1, argv + argc);
  return lkp::RunUpdaterProgram(arguments, display);
}
