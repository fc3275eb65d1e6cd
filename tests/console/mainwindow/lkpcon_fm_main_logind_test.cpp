// The console keeps the computer awake through its scheduler only while the option asks for it,
// against a login manager on a private system bus. A test program of its own: the process binds
// to the system bus once.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <cstdlib>

#include "base/kv_lang_manager.h"
#include "console/mainwindow/lkpcon_fm_main.h"
#include "console/options/lkpcon_fm_options.h"
#include "console/scheduler/vs_fm_scheduler.h"
#include "platform/forms.h"
#include "platform/message_loop.h"
#include "platform/waitable_event.h"
#include "support/peer_process.h"
#include "support/temp_dir.h"
#include "support/xdg_sandbox.h"

namespace lkp {
namespace {

// Idle inhibitors held now, once there are `held` of them (or after about four seconds).
int IdleInhibitorsOnceHeld(const test::TempDir& dir, int held) {
  int now_held = 0;
  for (int round = 0; round < 400; ++round) {
    const std::string calls = test::ReadFileBytes(dir.File("logind.log"));
    auto count = [&calls](const std::string& line) {
      int seen = 0;
      for (size_t at = calls.find(line); at != std::string::npos; at = calls.find(line, at + 1))
        ++seen;
      return seen;
    };
    now_held = count("Inhibit idle block\n") - count("close idle\n");
    if (now_held == held) break;
    DispatchThreadMessages();
    TEvent(false).Wait(10);
  }
  return now_held;
}

std::unique_ptr<Tfm_lkpcon_main> StartConsole() {
  auto window = std::make_unique<Tfm_lkpcon_main>("/opt/larkos/lkpcon", false);
  window->CreateServices(false);
  window->InitializeMainForm();
  return window;
}

TEST(ConsoleKeepAwake, TheSchedulerHoldsSleepOffOnlyWithTheOption) {
  test::XdgSandbox sandbox;
  test::TempDir dir;
  test::PeerProcess logind("fake_logind.py", {dir.Path()});
  setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + dir.File("bus")).c_str(), 1);
  SetApplicationTitle("Larkos Pro Console");

  auto window = StartConsole();
  ASSERT_TRUE(window->Scheduler()->ThreadRunning());
  EXPECT_EQ(IdleInhibitorsOnceHeld(dir, 1), 1);

  // Switched off and saved: the next start of the scheduler (a language change) lets go.
  window->Options().findChild<QCheckBox*>("CheckBox11")->setChecked(false);
  window->Options().BitBtn1Click();
  LangManager().SetLanguage(kvlEnglish);
  EXPECT_EQ(IdleInhibitorsOnceHeld(dir, 0), 0);
  window.reset();

  window = StartConsole();
  ASSERT_TRUE(window->Scheduler()->ThreadRunning());
  EXPECT_EQ(IdleInhibitorsOnceHeld(dir, 0), 0);
  window.reset();
  if (QuitRequested()) RunMessageLoop();
}

}  // namespace
}  // namespace lkp
