/*
 * Exercises tAnswList, a table of pending answers keyed by small integer ids. NewAnswer hands out
 * the lowest free id, CompleteAnswer stores a result or an error message once, and WaitAnswer
 * waits for it, then either hands the item to the caller or frees it. The tests cover id reuse,
 * completion before the wait, errors, empty results, completion from other threads, a quit during
 * the wait, a race between completion and time-out, and an item outliving its table.
 */
#include "base/vs_du_dataansw.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/message_loop.h"
#include "platform/messages.h"

namespace lkp {
namespace {

// Any id not currently taken must raise EListError with this message; reaching the next line means
// GetAnswer returned.
void ExpectInvalidIndex(tAnswList& table, int answer_id) {
  try {
    table.GetAnswer(answer_id);
    ADD_FAILURE() << "no error for id " << answer_id;
  } catch (const EListError& error) {
    EXPECT_EQ(error.Message(), "Invalid index of answer");
  }
}

TEST(AnswList, IdsAreReusedLowestFirst) {
  tAnswList table;
  EXPECT_EQ(table.NewAnswer(), 0);
  EXPECT_EQ(table.NewAnswer(), 1);
  EXPECT_EQ(table.NewAnswer(), 2);
  EXPECT_EQ(table.WaitAnswer(1, 0), nullptr);  // a failed wait frees the item and its id
  ExpectInvalidIndex(table, 1);
  EXPECT_EQ(table.NewAnswer(), 1);
  // Ids 0 and 2 are still taken after 1 is reused, so the next new id is 3.
  EXPECT_EQ(table.NewAnswer(), 3);
  EXPECT_EQ(table.GetAnswer(3).AnswerId(), 3);
  ExpectInvalidIndex(table, -1);
  // 4 is past the highest id handed out so far.
  ExpectInvalidIndex(table, 4);
}

TEST(AnswList, AnswerCompletedBeforeTheWaitIsKept) {
  tAnswList table;
  const int id = table.NewAnswer();
  ASSERT_TRUE(table.CompleteAnswer(id, 42));
  // A wait of zero still returns the item, because the answer was completed before the wait began.
  std::unique_ptr<tAnswItem> item = table.WaitAnswer(id, 0);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(std::any_cast<int>(item->Result()), 42);
  EXPECT_FALSE(table.CompleteAnswer(id, 43));  // one answer per request
  EXPECT_NO_THROW(table.GetAnswer(id));        // the id stays taken while the caller holds the item
  item.reset();
  ExpectInvalidIndex(table, id);
  // Once the caller releases the item, its id is free and completing it fails.
  EXPECT_FALSE(table.CompleteAnswer(id, 1));
}

TEST(AnswList, ErrorIsRaisedAndItsItemFreed) {
  tAnswList table;
  const int id = table.NewAnswer();
  // An error message with an empty result makes the wait raise EAnswerError carrying that text.
  table.CompleteAnswer(id, {}, "Camera refused");
  try {
    table.WaitAnswer(id, 1000);
    ADD_FAILURE() << "no error";
  } catch (const EAnswerError& error) {
    EXPECT_EQ(error.Message(), "Camera refused");
  }
  ExpectInvalidIndex(table, id);
  // The id freed by the error is the lowest free one, so it is handed out again.
  EXPECT_EQ(table.NewAnswer(), id);
}

TEST(AnswList, CompletionWithoutResultGivesNothing) {
  tAnswList table;
  const int id = table.NewAnswer();
  // An empty result ends the wait with nullptr and frees the id, just as a time-out does.
  table.CompleteAnswer(id, {});
  EXPECT_EQ(table.WaitAnswer(id, 1000), nullptr);
  ExpectInvalidIndex(table, id);
}

TEST(AnswList, AnswerFromAnotherThreadEndsTheWait) {
  // On the main thread the wait dispatches; on a worker it blocks. Both wake at completion.
  tAnswList table;
  const int on_main = table.NewAnswer();
  std::thread completer([&] { table.CompleteAnswer(on_main, std::string("frame")); });
  auto item = table.WaitAnswer(on_main, 60000);
  completer.join();
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(std::any_cast<std::string>(item->Result()), "frame");

  const int on_worker = table.NewAnswer();
  std::unique_ptr<tAnswItem> worker_item;
  std::thread waiter([&] { worker_item = table.WaitAnswer(on_worker, 60000); });
  while (!table.CompleteAnswer(on_worker, 7)) std::this_thread::yield();
  waiter.join();
  ASSERT_NE(worker_item, nullptr);
  EXPECT_EQ(std::any_cast<int>(worker_item->Result()), 7);
}

TEST(AnswList, QuitDuringTheWaitEndsItAndStaysPending) {
  tAnswList table;
  const int id = table.NewAnswer();
  // The window gives PostMessage a target, so the WM_QUIT with exit code 4 reaches the waiting
  // thread's dispatching.
  const HWND window = AllocateHWnd([](TMessage&) -> LRESULT { return 0; });
  std::thread poster([&] { PostMessage(window, WM_QUIT, 4); });
  EXPECT_EQ(table.WaitAnswer(id, 60000), nullptr);
  poster.join();
  ExpectInvalidIndex(table, id);
  // The quit is kept pending after ending the wait, so the next message loop returns its code 4.
  EXPECT_TRUE(QuitRequested());
  EXPECT_EQ(RunMessageLoop(), 4);
  DeallocateHWnd(window);
}

TEST(AnswList, CompletingWhileTheWaitTimesOutNeverTouchesAFreedItem) {
  // Run under AddressSanitizer: the completer races each waiter's time-out.
  tAnswList table;
  std::atomic<int> current{-1};
  std::atomic<bool> stop{false};
  std::thread completer([&] {
    while (!stop) {
      // current may name an id that has already been freed or reused; completing it must still
      // never touch a freed item.
      const int id = current.load();
      if (id >= 0) table.CompleteAnswer(id, id);
    }
  });
  std::thread waiter([&] {
    for (int round = 0; round < 2000; ++round) {
      const int id = table.NewAnswer();
      current = id;
      // Time-outs alternate between 0 and 1 ms, so completion lands both before and during the
      // wait.
      auto item = table.WaitAnswer(id, round % 2);
      if (item) {
        // A returned item holds its own id as its result, so results never cross to another
        // request.
        EXPECT_EQ(std::any_cast<int>(item->Result()), id);
      }
    }
  });
  waiter.join();
  stop = true;
  completer.join();
}

TEST(AnswList, ItemHandedOutMayOutliveTheTable) {
  std::unique_ptr<tAnswItem> item;
  {
    tAnswList table;
    table.NewAnswer();  // still waiting: freed with the table
    const int id = table.NewAnswer();
    table.CompleteAnswer(id, 1);
    item = table.WaitAnswer(id, 0);
    ASSERT_NE(item, nullptr);
  }
  // The item handed out keeps its result after its table has been destroyed.
  EXPECT_EQ(std::any_cast<int>(item->Result()), 1);
}

}  // namespace
}  // namespace lkp
