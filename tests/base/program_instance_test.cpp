#include "base/program_instance.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "platform/message_loop.h"
#include "platform/waitable_event.h"
#include "support/child_process.h"
#include "support/xdg_sandbox.h"

namespace lkp {
namespace {

constexpr int kPatienceMs = 60000;

// Bringing the window forward may ask for a password first; the second start has its answer and
// ends before that, rather than waiting for the user.
TEST(ProgramInstance, ASecondStartHasItsAnswerBeforeTheWindowIsBroughtForward) {
  test::XdgSandbox sandbox;
  TProgramInstance first({"LKPSRVINSTMTX", "LKPSRVINSTSBUFF", "WM_LKPSRVSHAREDMESSAGE", 7});
  ASSERT_TRUE(first.Acquire());
  std::unique_ptr<test::ChildProcess> second;
  std::optional<int> second_exit;
  TEvent brought_forward;
  first.Publish([&] {
    second_exit = second->Wait(kPatienceMs);
    brought_forward.Set();
  });
  second = std::make_unique<test::ChildProcess>(
      LKP_PLATFORM_PEER,
      std::vector<std::string>{"second-start", "LKPSRVINSTMTX", "LKPSRVINSTSBUFF"});
  ASSERT_EQ(WaitDispatching(brought_forward, kPatienceMs), TWaitResult::kSignalled);
  EXPECT_EQ(second_exit, 0) << "4: the second start gave up waiting for its answer";
}

}  // namespace
}  // namespace lkp
