// Every test program runs on a QApplication (offscreen), so that the main thread is the GUI
// thread, as in the programs.
#include <gtest/gtest.h>
#include <QApplication>

#include <cstdlib>

#include "support/temp_dir.h"

int main(int argc, char** argv) {
  // Tests find their scripts and generated fixtures through these (an outer setting wins).
  setenv("LKP_SOURCE_DIR", LKP_SOURCE_DIR, 0);
  setenv("LKP_BINARY_DIR", LKP_BINARY_DIR, 0);
  lkp::test::MoveTempFoldersOffAFullDisk();
  qputenv("QT_QPA_PLATFORM",
          qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  // The programs end by their own rule, never because a window was closed.
  QApplication::setQuitOnLastWindowClosed(false);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
