// Keep-awake of the running scheduler against a login manager on a private system bus. A test
// program of its own: the process binds to the system bus once.
#include <gtest/gtest.h>

#include <cstdlib>

#include "console/scheduler/scheduler_fixture.h"
#include "console/scheduler/vs_fm_scheduler.h"
#include "platform/waitable_event.h"
#include "support/peer_process.h"
#include "support/temp_dir.h"

namespace lkp {
namespace {

struct TInhibitors {
  int taken = 0;
  int closed = 0;
  int Held() const { return taken - closed; }
};

// The inhibitors the login manager handed out and saw closed, once `held` of them are held (or
// after about four seconds). A close reaches the manager a moment after the call that made it.
TInhibitors InhibitorsOnceHeld(const test::TempDir& dir, int held) {
  TInhibitors seen;
  for (int round = 0; round < 400; ++round) {
    const std::string calls = test::ReadFileBytes(dir.File("logind.log"));
    seen = {};
    for (size_t at = calls.find("Inhibit idle block\n"); at != std::string::npos;
         at = calls.find("Inhibit idle block\n", at + 1))
      ++seen.taken;
    for (size_t at = calls.find("close idle\n"); at != std::string::npos;
         at = calls.find("close idle\n", at + 1))
      ++seen.closed;
    if (seen.Held() == held) break;
    TEvent(false).Wait(10);
  }
  return seen;
}

TEST(SchedulerKeepAwake, HoldsAnIdleInhibitorOnlyWhileTheOptionIsOn) {
  test::TempDir dir;
  test::PeerProcess logind("fake_logind.py", {dir.Path()});
  setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + dir.File("bus")).c_str(), 1);
  test::TaskFolder folder;
  bool keep_awake = false;
  Tfm_vs_scheduler scheduler;
  TSchedulerHost host;
  host.keep_computer_awake = [&keep_awake] { return keep_awake; };
  scheduler.SetHost(host);

  scheduler.Init(folder.Path(), nullptr);
  EXPECT_EQ(InhibitorsOnceHeld(dir, 0).taken, 0);

  keep_awake = true;
  scheduler.Init(folder.Path(), nullptr);  // a language change
  EXPECT_EQ(InhibitorsOnceHeld(dir, 1).Held(), 1);
  // Each start probes the state, which lets the inhibitor go, and takes a new one.
  scheduler.StartThread();
  const TInhibitors restarted = InhibitorsOnceHeld(dir, 1);
  EXPECT_EQ(restarted.taken, 2);
  EXPECT_EQ(restarted.Held(), 1);

  keep_awake = false;
  scheduler.StartThread();
  EXPECT_EQ(InhibitorsOnceHeld(dir, 0).Held(), 0);
  scheduler.StopThread();
  // Never the user's own suspend.
  EXPECT_EQ(test::ReadFileBytes(dir.File("logind.log")).find("sleep"), std::string::npos);
}

}  // namespace
}  // namespace lkp
