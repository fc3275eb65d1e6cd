// The console's small units: log kinds and lines, the window's restored place, the start-up
// plan, the command line and the camera thread's refresh pacing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "console/lkpcon_command_line.h"
#include "console/mainwindow/lkpcon_first_run.h"
#include "console/mainwindow/lkpcon_log.h"
#include "console/mainwindow/lkpcon_thread.h"
#include "console/mainwindow/lkpcon_window_geometry.h"
#include "platform/atomic_file.h"
#include "platform/exceptions.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"

namespace lkp {
namespace {

TEST(ConsoleLog, WhatEachKindDoes) {
  struct Case {
    int kind;
    bool on_screen;
    TWarningIcon icon;
    std::string prefix;
  };
  const Case cases[] = {
      {0, true, TWarningIcon::kHide, ""},
      {1, true, TWarningIcon::kShow, "Warning"},
      {2, true, TWarningIcon::kShow, "ConnectionWarning"},
      {3, true, TWarningIcon::kShow, "Exception"},
      {4, true, TWarningIcon::kKeep, ""},
      {5, true, TWarningIcon::kKeep, "StopException"},
      {6, false, TWarningIcon::kKeep, ""},
      {7, true, TWarningIcon::kKeep, ""},
      {10, true, TWarningIcon::kKeep, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const TLogKindRule rule = LogKindRule(c.kind);
    EXPECT_EQ(rule.on_screen, c.on_screen);
    EXPECT_EQ(rule.icon, c.icon);
    EXPECT_EQ(rule.prefix, c.prefix);
  }
}

TEST(ConsoleLog, LinesCarryTheTimeAndTheFileItsPrefixes) {
  test::FakeClock clock(EncodeDate(2026, 3, 9) + EncodeTime(7, 5, 4, 321));
  EXPECT_EQ(FormatLogLine(Now(), "Stopped"), "09.03.26 07:05:04  Stopped");
  const struct {
    const char* text;
    const char* line;
  } multi_line[] = {
      {"Socket Error # 10061\r\nConnection refused",
       "09.03.26 07:05:04  Socket Error # 10061 Connection refused"},
      {"a\nb\r\rc\r\n", "09.03.26 07:05:04  a b c"},
      {"\r\nlead", "09.03.26 07:05:04   lead"},
  };
  for (const auto& c : multi_line) EXPECT_EQ(FormatLogLine(Now(), c.text), c.line) << c.text;

  test::TempDir dir;
  const std::string file = dir.File("lkpcon.log");
  std::ofstream(file) << "the last run's lines\r\n";
  {
    TLkpconLogFile log([&dir] { return dir.Path(); }, "lkpcon.log");
    ASSERT_TRUE(log.IsOpen());
    EXPECT_EQ(*ReadWholeFile(file), "") << "each start begins a new log";
    log.Write(1, FormatLogLine(Now(), "Disk almost full"));
    log.Write(6, "debug");
    log.Write(10, "mail");
    EXPECT_EQ(*ReadWholeFile(file),
              "Warning: 09.03.26 07:05:04  Disk almost full\r\ndebug\r\nmail\r\n")
        << "every line is on disk as soon as it is written";
  }
  TLkpconLogFile nowhere([&dir] { return dir.File("no-such-folder"); }, "x.log");
  EXPECT_FALSE(nowhere.IsOpen());
  nowhere.Write(3, "ignored");  // no file, no failure
  EXPECT_EQ(nowhere.TakeLoss(), "") << "a log missing from the start stays away silently";
}

// The user deletes the log, or the whole data folder, while the console runs: the lines after
// that are kept in a file made again where the folder source says, or the log says once why not.
TEST(ConsoleLog, ALogRemovedDuringTheRunIsMadeAgainAndNoLaterLineIsLost) {
  test::TempDir dir;
  const std::string folder = dir.File("data");
  std::filesystem::create_directory(folder);
  const std::string file = folder + "/lkpcon.log";
  const struct {
    const char* name;
    std::function<void()> remove;
  } cases[] = {
      {"the file", [&] { std::filesystem::remove(file); }},
      {"the folder", [&] { std::filesystem::remove_all(folder); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TLkpconLogFile log(
        [&] {
          std::filesystem::create_directories(folder);
          return folder;
        },
        "lkpcon.log");
    log.Write(0, "before");
    c.remove();
    log.Write(0, "after");
    log.Write(1, "and on");
    EXPECT_EQ(*ReadWholeFile(file), "after\r\nWarning: and on\r\n");
    EXPECT_EQ(log.TakeLoss(), "");
    std::filesystem::remove_all(folder);
  }

  // A pipe in the log's place would hold up the window once full: the log keeps off it.
  {
    std::filesystem::create_directories(folder);
    TLkpconLogFile log([&] { return folder; }, "lkpcon.log");
    std::filesystem::remove(file);
    ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
    log.Write(0, "lost");
    EXPECT_FALSE(log.IsOpen());
    EXPECT_EQ(log.TakeLoss(), "Cannot write lkpcon.log: Cannot create file \"" + file +
                                  "\". It is not a regular file");
    std::filesystem::remove_all(folder);
  }

  // Another console holds the folder made again: this one keeps out of it and says so once, and
  // writes there again once the folder is its own again.
  bool refused = false;
  TLkpconLogFile log(
      [&] {
        if (refused) throw EOSError("Another console uses the data folder", EBUSY);
        std::filesystem::create_directories(folder);
        return folder;
      },
      "lkpcon.log");
  for (int loss = 0; loss < 2; ++loss) {
    SCOPED_TRACE(loss);
    std::filesystem::remove_all(folder);
    refused = true;
    log.Write(0, "lost");
    EXPECT_EQ(log.TakeLoss(), "Cannot write lkpcon.log: Another console uses the data folder");
    log.Write(0, "lost too");
    EXPECT_EQ(log.TakeLoss(), "");
    EXPECT_FALSE(std::filesystem::exists(folder));
    refused = false;
    log.Write(0, "back");
    EXPECT_EQ(*ReadWholeFile(file), "back\r\n");
  }
  log.Close();
  std::filesystem::remove_all(folder);
  log.Write(0, "after the end");
  EXPECT_FALSE(std::filesystem::exists(folder)) << "a closed log stays closed";
}

// The camera thread wakes on 100 ms ticks and refreshes when the pacing says so. The first
// table gives the wake-ups (a late one among them) and lets the refresh take no time; the second
// lets the refresh take time on the test clock and sleeps as the pacing says.
TEST(CameraThreadPacing, RefreshesAtTheFirstWakeUpAtWhichTheIntervalHasPassed) {
  constexpr int64_t kTickMs = 100;
  struct Case {
    const char* name;
    int interval_ms;
    std::vector<int64_t> sleeps_ms;  // from one wake-up to the next
    std::vector<int64_t> refreshes_at_ms;
  };
  const Case cases[] = {
      {"interval equal to the sleep", 100, {100, 100, 100, 100}, {100, 200, 300, 400}},
      {"interval no multiple of the sleep", 250, {100, 100, 100, 100, 100, 100}, {300, 600}},
      {"late wake-up", 100, {100, 250, 100, 100}, {100, 350, 450, 550}},
      {"late wake-up counts the next interval from itself", 250, {400, 100, 100, 100}, {400, 700}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakeClock clock;
    const int64_t start_ms = MonotonicMs();
    TRefreshPacing pacing(c.interval_ms, kTickMs);
    std::vector<int64_t> refreshes_at_ms;
    for (const int64_t sleep_ms : c.sleeps_ms) {
      clock.Advance(sleep_ms);
      if (pacing.TakeDue()) refreshes_at_ms.push_back(MonotonicMs() - start_ms);
    }
    EXPECT_EQ(refreshes_at_ms, c.refreshes_at_ms);
  }
}

TEST(CameraThreadPacing, TheTimeARefreshTakesDoesNotPutTheNextOnesBack) {
  constexpr int64_t kTickMs = 100;
  struct Case {
    const char* name;
    int interval_ms;
    int64_t refresh_ms;
    std::vector<int64_t> refreshes_at_ms;
  };
  const Case cases[] = {
      {"a camera's pace", 100, 15, {100, 200, 300, 400, 500}},
      {"a longer interval", 200, 40, {200, 400}},
      {"a refresh longer than a tick", 100, 150, {100, 300, 500}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakeClock clock;
    const int64_t start_ms = MonotonicMs();
    TRefreshPacing pacing(c.interval_ms, kTickMs);
    std::vector<int64_t> refreshes_at_ms;
    while (MonotonicMs() - start_ms < 550) {
      if (pacing.TakeDue()) {
        refreshes_at_ms.push_back(MonotonicMs() - start_ms);
        clock.Advance(c.refresh_ms);
      }
      const int64_t sleep_ms = pacing.SleepMs();
      ASSERT_GT(sleep_ms, 0);
      ASSERT_LE(sleep_ms, kTickMs);
      clock.Advance(sleep_ms);
    }
    EXPECT_EQ(refreshes_at_ms, c.refreshes_at_ms);
  }
}

// A clock that moves on at every reading, as a thread held up between two readings sees it.
class MovingClock : public Clock {
 public:
  explicit MovingClock(int64_t step_ms) : step_ms_(step_ms) {}
  TDateTime Now() const override { return RealClock().Now(); }
  int64_t MonotonicMs() const override { return now_ms_.fetch_add(step_ms_); }

 private:
  const int64_t step_ms_;
  mutable std::atomic<int64_t> now_ms_{1'000'000};
  ScopedClock installed_{*this};
};

// On a busy machine a tick may pass between any two readings of the clock; the sleep still ends
// by the next tick, and never becomes negative, which as a wait means for ever.
TEST(CameraThreadPacing, TheSleepStaysWithinOneTickWhereverATickPassesBetweenReadings) {
  constexpr int64_t kTickMs = 100;
  // Every step up to two ticks puts the tick boundaries at every place between two readings.
  for (int64_t step_ms = 1; step_ms <= 2 * kTickMs; ++step_ms) {
    SCOPED_TRACE(step_ms);
    MovingClock clock(step_ms);
    TRefreshPacing pacing(250, kTickMs);
    for (int wake_up = 0; wake_up < 50; ++wake_up) {
      pacing.TakeDue();
      const int64_t sleep_ms = pacing.SleepMs();
      ASSERT_GE(sleep_ms, 0);
      ASSERT_LE(sleep_ms, kTickMs);
    }
  }
}

TEST(ConsoleGeometry, AStoredPlaceIsAppliedPartByPartAndKeptOnTheScreen) {
  struct Case {
    TWindowRect stored;
    int screen_width, screen_height;
    TWindowRect result;
  };
  const TWindowRect centred{792, 400, 336, 280};
  const Case cases[] = {
      {{1900, 10, 336, 0}, 1920, 1080, {1584, 10, 336, 280}},
      {{0, 0, 0, 0}, 1920, 1080, centred},
      {{100, 0, 640, 480}, 1920, 1080, {100, 400, 640, 480}},
      {{10, 900, 0, 300}, 1920, 1080, {10, 780, 336, 300}},
      {{5, 5, 2000, 1200}, 1920, 1080, {0, 0, 1920, 1080}},
      {{INT_MAX, INT_MAX, INT_MAX, INT_MAX}, 1920, 1080, {0, 0, 1920, 1080}},
      {{1900, 1000, INT_MAX, 300}, 1920, 1080, {0, 780, 1920, 300}},
      {{-5, -7, -336, -280}, 1920, 1080, centred},
      {{INT_MIN, INT_MIN, INT_MIN, INT_MIN}, 1920, 1080, centred},
      {{100, 100, 0, 0}, 300, 200, {0, 0, 300, 200}},
      // Smaller than the window can be: placed by the size it really gets.
      {{1270, 1008, 5, 5}, 1280, 1024, {944, 744, 336, 280}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.stored.left << "," << c.stored.top << "," << c.stored.width
                                    << "," << c.stored.height);
    EXPECT_EQ(RestoredWindowRect(centred, c.stored, {336, 280}, c.screen_width, c.screen_height),
              c.result);
  }
}

TEST(ConsoleStartup, FirstRunAndAutomaticStart) {
  struct Case {
    int stop;
    bool ac, osr, server;
    bool setup, engine, stop_after_is_one;
  };
  const Case cases[] = {
      {0, false, false, false, true, false, true},
      {0, true, true, false, true, false, true},  // the first run never starts by itself
      {0, false, false, true, false, true, false},
      {1, false, false, false, false, false, false},
      {1, true, false, false, false, true, false},
      {1, false, true, false, false, true, false},
      {1, false, false, true, false, true, false},
      {2, true, true, false, false, false, false},
      {2, false, false, true, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.stop << c.ac << c.osr << c.server);
    const TStartupPlan plan = PlanStartup(c.stop, c.ac, c.osr, c.server);
    EXPECT_EQ(plan.open_setup, c.setup);
    EXPECT_EQ(plan.start_engine, c.engine);
    EXPECT_EQ(plan.mark_first_run_done, c.stop_after_is_one);
  }
}

TEST(ConsoleCommandLine, SwitchesAndOptions) {
  const TConsoleCommandLine caption = ParseConsoleCommandLine({"/GETMAINFORMCAPTION", "77"});
  EXPECT_EQ(caption.caption_request, 77u);
  EXPECT_EQ(ParseConsoleCommandLine({"/getmainformcaption", "x"}).caption_request, 0u);
  EXPECT_EQ(ParseConsoleCommandLine({"/getmainformcaption"}).caption_request, 0u);
  EXPECT_TRUE(ParseConsoleCommandLine({"/Uninstall", "--frobnicate"}).uninstall);
  EXPECT_FALSE(ParseConsoleCommandLine({"/other"}).Switch()) << "unknown switches are ignored";

  struct Server {
    const char* text;
    std::string host;
    int port;
  };
  const Server servers[] = {
      {"127.0.0.1", "127.0.0.1", 5431}, {"cam.local:6000", "cam.local", 6000}, {"::1", "::1", 5431},
      {"[::1]:7000", "::1", 7000},      {"[fe80::1]", "fe80::1", 5431},
  };
  for (const Server& s : servers) {
    SCOPED_TRACE(s.text);
    const TConsoleCommandLine line = ParseConsoleCommandLine({"--server", s.text, "--record"});
    ASSERT_TRUE(line.server);
    EXPECT_EQ(line.server->host, s.host);
    EXPECT_EQ(line.server->port, s.port);
    EXPECT_TRUE(line.record);
  }
  EXPECT_EQ(ParseConsoleCommandLine({"--language", "EN", "--headless"}).language, 1);
  for (const std::vector<std::string>& bad :
       std::vector<std::vector<std::string>>{{"--server", "h:"},
                                             {"--server", "h:65536"},
                                             {"--server", "[::1]x"},
                                             {"--language"},
                                             {"-x"}}) {
    EXPECT_ANY_THROW(ParseConsoleCommandLine(bad)) << bad[0] << " " << bad.back();
  }
}

}  // namespace
}  // namespace lkp
