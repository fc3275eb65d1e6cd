// Keep-awake of the running scheduler against a login manager on a private system bus.
#include <gtest/gtest.h>

#include "console/scheduler/scheduler_fixture.h"
#include "console/scheduler/vs_fm_scheduler.h"
#include "support/private_login_manager.h"

namespace lkp {
namespace {

TEST(SchedulerKeepAwake, HoldsAnIdleInhibitorOnlyWhileTheOptionIsOn) {
  const test::PrivateLoginManager& logind = test::PrivateLoginManager::StartCounting();
  test::TaskFolder folder;
  bool keep_awake = false;
  Tfm_vs_scheduler scheduler;
  TSchedulerHost host;
  host.keep_computer_awake = [&keep_awake] { return keep_awake; };
  scheduler.SetHost(host);

  scheduler.Init(folder.Source(), nullptr);
  EXPECT_EQ(logind.IdleInhibitorsOnceHeld(0).taken, 0);

  keep_awake = true;
  scheduler.Init(folder.Source(), nullptr);  // a language change
  EXPECT_EQ(logind.IdleInhibitorsOnceHeld(1).Held(), 1);
  // Each start probes the state, which lets the inhibitor go, and takes a new one.
  scheduler.StartThread();
  const test::TInhibitors restarted = logind.IdleInhibitorsOnceHeld(1);
  EXPECT_EQ(restarted.taken, 2);
  EXPECT_EQ(restarted.Held(), 1);

  keep_awake = false;
  scheduler.StartThread();
  EXPECT_EQ(logind.IdleInhibitorsOnceHeld(0).Held(), 0);
  scheduler.StopThread();
  // Never the user's own suspend.
  EXPECT_EQ(logind.Calls().find("sleep"), std::string::npos);
}

}  // namespace
}  // namespace lkp
