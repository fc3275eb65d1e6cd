// The updater program: installs a downloaded package over a program and starts it again.
#include <QApplication>

#include <string>
#include <vector>

#include "platform/display_platform.h"
#include "updater/tolvupd_program.h"

int main(int argc, char** argv) {
  const bool display = lkp::UseDisplay(false);
  QApplication app(argc, argv);
  std::vector<std::string> arguments(argv + 1, argv + argc);
  return lkp::RunUpdaterProgram(arguments, display);
}
