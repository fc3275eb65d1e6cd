// The scheduler window's engine: registered actions, Init, the ticking thread with keep-awake,
// and actions sent to the host's window.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>

#include "base/kv_lang_manager.h"
#include "console/scheduler/scheduler_fixture.h"
#include "console/scheduler/vs_fm_scheduler.h"
#include "platform/keep_awake.h"
#include "platform/message_loop.h"
#include "support/fake_clock.h"
#include "support/modal.h"
#include "support/peer_process.h"

namespace lkp {
namespace {

using test::At;
using test::kMo;
using test::OneTime;
using test::Weekly;

using TLines = std::vector<std::pair<std::string, uint8_t>>;

// The host's window on a thread of its own, as the main window is to a scheduler that sends
// from elsewhere: a posted message would arrive after the pass, a sent one within it.
class ActionThread : public TThread {
 public:
  struct Seen {
    std::mutex mutex;
    std::vector<std::string> steps;
    void Add(const std::string& step) {
      std::lock_guard lock(mutex);
      steps.push_back(step);
    }
  };

  explicit ActionThread(std::shared_ptr<Seen> seen) : seen_(std::move(seen)) {}
  HWND Window() {
    ready_.Wait(10'000);
    return window_.load();
  }

 protected:
  void Execute() override {
    const HWND window = AllocateHWnd([this](TMessage& message) -> LRESULT {
      if (message.message != WM_SCHEDULER()) return 0;
      const std::string id = std::to_string(message.wparam);
      seen_->Add("begin " + id);
      SleepUnlessTerminated(30);
      seen_->Add("end " + id);
      return 0;
    });
    window_.store(window);
    ready_.Set();
    DispatchUntilTerminated(UINT32_MAX);
    DeallocateHWnd(window);
  }

 private:
  std::shared_ptr<Seen> seen_;
  std::atomic<HWND> window_{0};
  TEvent ready_{false};
};

class InhibitorSpy : public TSleepInhibitor {
 public:
  explicit InhibitorSpy(bool& held) : held_(held) {}
  bool Available() override { return true; }
  bool Hold() override { return held_ = true; }
  void Release() override { held_ = false; }

 private:
  bool& held_;
};

class SchedulerEngine : public ::testing::Test {
 protected:
  SchedulerEngine() {
    LangManager().SetLanguage(kvlCzech);
    seen_ = std::make_shared<ActionThread::Seen>();
    actions_ = std::make_shared<ActionThread>(seen_);
    actions_->Start();
    host_.action_window = actions_->Window();
    host_.set_keep_awake = [this](uint32_t flags) { return keep_awake_.Set(flags); };
    host_.keep_computer_awake = [this] { return keep_awake_option_; };
    host_.show_wait_notice = [this](const std::string& text) { notices_.push_back(text); };
    host_.hide_wait_notice = [this] { notices_.push_back("hidden"); };
    scheduler_.SetHost(host_);
    const char* names[] = {"Záznam obrazu", "Odesílání na e-mail", "Odesílání na FTP"};
    for (int id = 1; id <= 3; ++id) scheduler_.AddAction(names[id - 1], id);
  }
  ~SchedulerEngine() override {
    scheduler_.StopThread();
    std::shared_ptr<TThread> thread = actions_;
    StopThread(thread, 10'000);
    LangManager().SetLanguage(kvlCzech);
  }

  void Init() { Init(folder_); }
  void Init(const test::TaskFolder& folder) {
    scheduler_.Init(folder.Source(), [this](void* sender, const std::string& text, uint8_t kind) {
      EXPECT_EQ(sender, nullptr);
      log_.emplace_back(text, kind);
    });
  }
  // A tick as the thread posts it, handled at once.
  void Tick() { SendMessage(scheduler_.Handle(), Tfm_vs_scheduler::kMsgTick); }
  std::vector<std::string> Steps() {
    std::lock_guard lock(seen_->mutex);
    return seen_->steps;
  }

  test::FakeClock clock_{At(2026, 3, 2, 9)};  // a Monday
  test::TaskFolder folder_;
  std::shared_ptr<ActionThread::Seen> seen_;
  std::shared_ptr<ActionThread> actions_;
  bool held_ = false;
  TKeepAwake keep_awake_{std::make_unique<InhibitorSpy>(held_)};
  bool keep_awake_option_ = true;
  std::vector<std::string> notices_;
  TSchedulerHost host_;
  Tfm_vs_scheduler scheduler_;
  TLines log_;
};

TEST_F(SchedulerEngine, ActionRegistryKeepsOrderAndNamesTheFirstOfAnId) {
  scheduler_.AddAction("Again one", 1);
  EXPECT_EQ(scheduler_.ActionCount(), 4);
  EXPECT_EQ(scheduler_.ActionNameAt(3), "Again one");
  EXPECT_EQ(scheduler_.ActionIdAt(1), 2);
  EXPECT_EQ(scheduler_.ActionNameById(1), "Záznam obrazu");
  EXPECT_EQ(scheduler_.ActionNameById(9), "");
  scheduler_.ClearActions();
  EXPECT_EQ(scheduler_.ActionCount(), 0);
  EXPECT_EQ(scheduler_.ActionNameById(1), "");
}

TEST_F(SchedulerEngine, DueTasksAreSentOneAfterAnotherWithTheirNamesLogged) {
  Init();
  auto list = scheduler_.EventList();
  list->AddEvent(OneTime(At(2026, 3, 2, 8, 30), 3));
  list->AddEvent(OneTime(At(2026, 3, 2, 7), 1));
  list->AddEvent(Weekly(kMo, EncodeTime(8, 0, 0, 0), At(2026, 3, 1, 12), 2));
  list->AddEvent(OneTime(At(2026, 3, 2, 7, 30), 7));  // no action has id 7
  list->AddEvent(OneTime(At(2026, 3, 2, 10), 1));     // not due yet
  log_.clear();

  Tick();
  // Each action has run before the next is sent, all of them before the pass returned.
  EXPECT_EQ(Steps(), (std::vector<std::string>{"begin 1", "end 1", "begin 7", "end 7", "begin 2",
                                               "end 2", "begin 3", "end 3"}));
  EXPECT_EQ(log_, (TLines{{"[plánovač] - Záznam obrazu", 0},
                          {"[plánovač] - ", 0},
                          {"[plánovač] - Odesílání na e-mail", 0},
                          {"[plánovač] - Odesílání na FTP", 0}}));
  EXPECT_EQ(list->Count(), 2);

  LangManager().SetLanguage(kvlEnglish);
  list->AddEvent(OneTime(At(2026, 3, 2, 8), 3));
  log_.clear();
  Tick();
  EXPECT_EQ(log_, (TLines{{"[scheduler] - Odesílání na FTP", 0}}));
}

// The program is asked to end while task 2's action runs: that action finishes, the task behind
// it is neither sent nor logged and runs at the next start. The host hears when the pass that
// sends tasks begins and ends, and of no tick that sends none.
TEST_F(SchedulerEngine, AnEndRequestEndsThePassAfterTheActionUnderWay) {
  bool end_requested = false;
  std::vector<bool> pass_running;
  host_.end_requested = [&] {
    const std::vector<std::string> steps = Steps();
    return end_requested || std::find(steps.begin(), steps.end(), "begin 2") != steps.end();
  };
  host_.pass_running = [&](bool running) { pass_running.push_back(running); };
  scheduler_.SetHost(host_);
  Init();
  auto list = scheduler_.EventList();
  list->AddEvent(OneTime(At(2026, 3, 2, 7), 1));
  list->AddEvent(OneTime(At(2026, 3, 2, 7, 30), 2));
  list->AddEvent(OneTime(At(2026, 3, 2, 8), 3));
  log_.clear();

  Tick();
  EXPECT_EQ(Steps(), (std::vector<std::string>{"begin 1", "end 1", "begin 2", "end 2"}));
  EXPECT_EQ(log_,
            (TLines{{"[plánovač] - Záznam obrazu", 0}, {"[plánovač] - Odesílání na e-mail", 0}}));
  EXPECT_EQ(pass_running, (std::vector<bool>{true, false}));
  end_requested = true;
  Tick();
  EXPECT_EQ(Steps().size(), 4u);
  EXPECT_EQ(pass_running.size(), 2u);

  // The next start.
  list.reset();
  host_.end_requested = {};
  scheduler_.SetHost(host_);
  Init();
  log_.clear();
  Tick();
  EXPECT_EQ(Steps().back(), "end 3");
  EXPECT_EQ(log_, (TLines{{"[plánovač] - Odesílání na FTP", 0}}));
  EXPECT_EQ(scheduler_.EventList()->Count(), 0);
}

TEST_F(SchedulerEngine, RefusedActionIsLoggedNotSentAndCountsAsRun) {
  host_.accepts_action = [] { return false; };
  scheduler_.SetHost(host_);
  Init();
  scheduler_.EventList()->AddEvent(OneTime(At(2026, 3, 2, 7), 2));
  log_.clear();
  Tick();
  EXPECT_TRUE(Steps().empty());
  ASSERT_EQ(log_.size(), 2u);
  EXPECT_EQ(log_[0], (std::pair<std::string, uint8_t>{"[plánovač] - Odesílání na e-mail", 0}));
  EXPECT_EQ(log_[1].second, Tfm_vs_scheduler::kLogError);
  EXPECT_NE(log_[1].first.find("Odesílání na e-mail"), std::string::npos);
  EXPECT_EQ(scheduler_.EventList()->Count(), 0);
}

TEST_F(SchedulerEngine, InitLoadsTheFileAndLogsATornTail) {
  folder_.Write(std::string(50, '\0') + std::string(23, '\x11'));
  Init();
  EXPECT_TRUE(scheduler_.ThreadRunning());
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_EQ(log_[0].first.rfind("[plánovač] - lkp.wtl ends in 23 bytes", 0), 0u) << log_[0].first;
  EXPECT_EQ(log_[0].second, 1);
}

TEST_F(SchedulerEngine, InitThatCannotOpenTheFileLeavesTheSchedulerOffAndTriesAgain) {
  folder_.Block();
  Init();
  EXPECT_EQ(scheduler_.EventList(), nullptr);
  EXPECT_NE(scheduler_.OffText().find("Plánovač úloh je vypnut: "), std::string::npos);
  EXPECT_TRUE(scheduler_.ThreadRunning());  // its ticks try again
  folder_.Unblock();
  Tick();
  EXPECT_NE(scheduler_.EventList(), nullptr);
  EXPECT_EQ(scheduler_.OffText(), "");
  EXPECT_TRUE(log_.empty());
}

std::string Slot(const TMibEvent& event) {
  const TMibEvent::TBytes record = event.ToBytes();
  return '\1' + std::string(record.begin(), record.end());
}

// A torn tail is forgiven only behind tasks this console could have written; action 5 is none of
// the three registered here.
TEST_F(SchedulerEngine, ADamagedTaskFileLeavesTheSchedulerOffAndRunsNothing) {
  const std::string tasks =
      Slot(OneTime(At(2026, 3, 2, 8), 5)) + Slot(OneTime(At(2026, 3, 2, 8), 2));
  const std::string damaged = tasks + std::string(23, '\x11');
  folder_.Write(damaged);
  Init();
  EXPECT_EQ(scheduler_.EventList(), nullptr);
  const std::string off = "Plánovač úloh je vypnut: File read/write error: " + folder_.FilePath();
  EXPECT_EQ(scheduler_.OffText().rfind(off, 0), 0u) << scheduler_.OffText();
  clock_.Advance(5000);
  Tick();
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_EQ(log_[0].first.rfind("[plánovač] - " + off, 0), 0u) << log_[0].first;
  EXPECT_TRUE(Steps().empty());
  EXPECT_EQ(folder_.FileBytes(), damaged);

  // Without the tail the file loads as it always has, the unknown action included.
  folder_.Write(tasks);
  clock_.Advance(30'000);
  Tick();  // opens the file
  Tick();  // runs its tasks
  EXPECT_EQ(Steps(), (std::vector<std::string>{"begin 5", "end 5", "begin 2", "end 2"}));
}

// The user deletes the task file, or the whole data folder, while the console runs: the file the
// folder source gives then is opened at the next tick, and the tasks of the deleted one are gone.
TEST_F(SchedulerEngine, ATaskFileRemovedDuringTheRunIsOpenedAgain) {
  const std::string folder = folder_.Path();
  const std::string file = folder_.FilePath();
  const struct {
    const char* name;
    std::function<void()> remove;
  } cases[] = {
      {"the file", [&] { std::filesystem::remove(file); }},
      {"the folder", [&] { std::filesystem::remove_all(folder); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scheduler_.Init(
        [&] {
          std::filesystem::create_directories(folder);
          return folder;
        },
        [this](void*, const std::string& text, uint8_t kind) { log_.emplace_back(text, kind); });
    const std::shared_ptr<tMibEventList> before = scheduler_.EventList();
    ASSERT_NE(before, nullptr);
    before->AddEvent(OneTime(At(2026, 3, 2, 8), 1));
    log_.clear();
    c.remove();
    Tick();
    const std::string removed =
        "[plánovač] - Soubor úloh byl odstraněn nebo nahrazen, plánovač jej otevírá znovu: " + file;
    EXPECT_EQ(log_, (TLines{{removed, 1}}));
    const std::shared_ptr<tMibEventList> after = scheduler_.EventList();
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after, before);
    EXPECT_EQ(after->Count(), 0);
    Tick();
    EXPECT_TRUE(Steps().empty()) << "the deleted file's task is gone with it";
    after->AddEvent(OneTime(At(2026, 3, 3, 8), 2));
    EXPECT_EQ(test::StoredTasks(folder_.FileBytes()).size(), 1u);
    EXPECT_EQ(log_.size(), 1u);
  }
}

TEST_F(SchedulerEngine, AConsoleThatStillHoldsTheFileIsWaitedForThenRetriedLater) {
  // The console before this one is still ending: it holds the task file, with a task due.
  test::PeerProcess ending("file_writer.py", {folder_.FilePath()});
  ASSERT_EQ(ending.Ask("lock"), "locked");
  const TMibEvent::TBytes record = OneTime(At(2026, 3, 2, 8), 2).ToBytes();
  std::string hex;
  for (const uint8_t byte : std::string(1, '\1') + std::string(record.begin(), record.end())) {
    static const char kDigits[] = "0123456789abcdef";
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  ASSERT_EQ(ending.Ask("append " + hex), "appended");
  Init();
  EXPECT_EQ(scheduler_.EventList(), nullptr);
  clock_.Advance(2000);
  Tick();
  EXPECT_TRUE(log_.empty());  // still waiting, nothing to say yet
  ASSERT_EQ(ending.Ask("unlock"), "unlocked");
  Tick();  // opens the file
  Tick();  // runs its task
  EXPECT_EQ(Steps(), (std::vector<std::string>{"begin 2", "end 2"}));
  EXPECT_EQ(log_, (TLines{{"[plánovač] - Odesílání na e-mail", 0}}));

  // Held past the wait: the scheduler says it is off, once, and tries again every 30 s.
  test::TaskFolder other;
  test::PeerProcess still_ending("file_writer.py", {other.FilePath()});
  ASSERT_EQ(still_ending.Ask("lock"), "locked");
  Init(other);
  log_.clear();  // the first thread's stop
  clock_.Advance(5000);
  Tick();
  Tick();
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_NE(log_[0].first.find("[plánovač] - Plánovač úloh je vypnut: "), std::string::npos);
  EXPECT_NE(log_[0].first.find("lkp.wtl is in use by another program"), std::string::npos);
  EXPECT_EQ(log_[0].second, 1);
  ASSERT_EQ(still_ending.Ask("unlock"), "unlocked");
  clock_.Advance(29'000);
  Tick();
  EXPECT_EQ(scheduler_.EventList(), nullptr);
  clock_.Advance(1000);
  Tick();
  EXPECT_NE(scheduler_.EventList(), nullptr);
  EXPECT_EQ(log_.size(), 1u);
}

TEST_F(SchedulerEngine, ThreadTicksThePassAndStopsWithNoticeAndLogLines) {
  Init();
  scheduler_.EventList()->AddEvent(OneTime(At(2026, 3, 2, 8), 1));
  clock_.Advance(1001);
  for (int round = 0; round < 2000 && Steps().size() < 2; ++round) {
    DispatchThreadMessages();
    TEvent(false).Wait(5);
  }
  EXPECT_EQ(Steps(), (std::vector<std::string>{"begin 1", "end 1"}));

  log_.clear();
  scheduler_.StopThread();
  EXPECT_FALSE(scheduler_.ThreadRunning());
  EXPECT_EQ(log_, (TLines{{"StopThread/SchedulerThread - enter", 6},
                          {"StopThread/SchedulerThread - leave", 6}}));
  EXPECT_EQ(notices_,
            (std::vector<std::string>{"Čekám na dokončení úlohy plánovače...", "hidden"}));

  log_.clear();
  scheduler_.StopThread();  // none runs: no lines, no notice
  EXPECT_TRUE(log_.empty());
  EXPECT_EQ(notices_.size(), 2u);
}

TEST_F(SchedulerEngine, KeepAwakeFollowsTheOptionAtEachStart) {
  Init();
  EXPECT_TRUE(held_);
  keep_awake_option_ = false;
  Init();  // a language change
  EXPECT_FALSE(held_);
  keep_awake_option_ = true;
  scheduler_.StartThread();
  EXPECT_TRUE(held_);
}

TEST_F(SchedulerEngine, WithoutInhibitorsKeepAwakeAsksNothingFurther) {
  int calls = 0;
  host_.set_keep_awake = [&calls](uint32_t) {
    ++calls;
    return 0u;  // not available
  };
  scheduler_.SetHost(host_);
  Init();
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(scheduler_.ThreadRunning());
}

// A form the active-form rule can find by its focus.
class SampleForm : public TForm {
 public:
  explicit SampleForm(const char* name) : TForm(name) { resize(120, 60); }
};

TEST(SchedulerDispatchRule, TheFocusedOrLastFocusedWindowDecides) {
  SampleForm main_form("fm_main"), scheduler("fm_scheduler"), options("fm_options");
  SetMainForm(&main_form);
  const std::vector<const TForm*> accepting = {&main_form, &scheduler};

  // Headless, nothing had the focus: the main window counts, also when it is hidden.
  EXPECT_TRUE(ActiveFormAccepts(accepting, true));
  EXPECT_TRUE(ActiveFormAccepts(accepting, false));

  // A modal window other than an accepting one refuses, headless or not.
  bool headless_modal = true, shown_modal = true, scheduler_modal = false;
  test::WhenModal([&](QWidget&) {
    headless_modal = ActiveFormAccepts(accepting, true);
    shown_modal = ActiveFormAccepts(accepting, false);
    options.close();
  });
  options.ShowModal();
  EXPECT_FALSE(headless_modal);
  EXPECT_FALSE(shown_modal);

  // The scheduler window shown modally accepts.
  test::WhenModal([&](QWidget&) {
    scheduler_modal = ActiveFormAccepts(accepting, false);
    scheduler.close();
  });
  scheduler.ShowModal();
  EXPECT_TRUE(scheduler_modal);

  // A closed window that had the focus no longer counts: the main window does again.
  EXPECT_TRUE(ActiveFormAccepts(accepting, false));

  // A non-modal window that has the focus refuses.
  options.show();
  options.activateWindow();
  for (int round = 0; round < 400 && !options.isActiveWindow(); ++round) {
    ProcessMessages();
    TEvent(false).Wait(5);
  }
  EXPECT_FALSE(ActiveFormAccepts(accepting, false));
  EXPECT_TRUE(ActiveFormAccepts(accepting, true));
  options.hide();

  SetMainForm(nullptr);
  EXPECT_FALSE(ActiveFormAccepts(accepting, true));
}

}  // namespace
}  // namespace lkp
