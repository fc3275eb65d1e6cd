// Every test program runs on a QApplication (offscreen), so that the main thread is the GUI
// thread, as in the programs.
#include <gtest/gtest.h>
#include <QApplication>
#include <QSettings>

#include <cstdlib>
#include <string>

#include "support/temp_dir.h"

namespace {

// Qt settles the folder of its own settings (the file dialogs keep their state there) at their
// first use and writes there whenever a dialog closes. Settled in the build folder, they stay
// out of the tests' temporary folders, which are gone by then; a death test's child ends without
// cleaning up, so the folder is not a temporary one.
void SettleQtSettingsIn(const std::string& folder) {
  const QByteArray outer = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(folder));
  QSettings(QSettings::UserScope, "QtProject");
  if (outer.isNull())
    qunsetenv("XDG_CONFIG_HOME");
  else
    qputenv("XDG_CONFIG_HOME", outer);
}

}  // namespace

int main(int argc, char** argv) {
  // Tests find their scripts and generated fixtures through these (an outer setting wins).
  setenv("LKP_SOURCE_DIR", LKP_SOURCE_DIR, 0);
  setenv("LKP_BINARY_DIR", LKP_BINARY_DIR, 0);
  lkp::test::MoveTempFoldersOffAFullDisk();
  SettleQtSettingsIn(LKP_BINARY_DIR "/qt-settings");
  qputenv("QT_QPA_PLATFORM",
          qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  // The programs end by their own rule, never because a window was closed.
  QApplication::setQuitOnLastWindowClosed(false);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
