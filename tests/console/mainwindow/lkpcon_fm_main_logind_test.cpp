// The console keeps the computer awake through its scheduler only while the option asks for it,
// against a login manager on a private system bus.
#include <gtest/gtest.h>

#include <QCheckBox>

#include "base/kv_lang_manager.h"
#include "console/mainwindow/lkpcon_fm_main.h"
#include "console/options/lkpcon_fm_options.h"
#include "console/scheduler/vs_fm_scheduler.h"
#include "platform/forms.h"
#include "platform/message_loop.h"
#include "support/private_login_manager.h"
#include "support/xdg_sandbox.h"

namespace lkp {
namespace {

std::unique_ptr<Tfm_lkpcon_main> StartConsole() {
  auto window = std::make_unique<Tfm_lkpcon_main>("/opt/larkos/lkpcon", false);
  window->CreateServices(false);
  window->InitializeMainForm();
  return window;
}

TEST(ConsoleKeepAwake, TheSchedulerHoldsSleepOffOnlyWithTheOption) {
  test::XdgSandbox sandbox;
  const test::PrivateLoginManager& logind = test::PrivateLoginManager::StartCounting();
  SetApplicationTitle("Larkos Pro Console");

  auto window = StartConsole();
  ASSERT_TRUE(window->Scheduler()->ThreadRunning());
  EXPECT_EQ(logind.IdleInhibitorsOnceHeld(1).Held(), 1);

  // Switched off and saved: the next start of the scheduler (a language change) lets go.
  window->Options().findChild<QCheckBox*>("CheckBox11")->setChecked(false);
  window->Options().BitBtn1Click();
  LangManager().SetLanguage(kvlEnglish);
  EXPECT_EQ(logind.IdleInhibitorsOnceHeld(0).Held(), 0);
  window.reset();

  window = StartConsole();
  ASSERT_TRUE(window->Scheduler()->ThreadRunning());
  EXPECT_EQ(logind.IdleInhibitorsOnceHeld(0).Held(), 0);
  window.reset();
  if (QuitRequested()) RunMessageLoop();
}

}  // namespace
}  // namespace lkp
