/*
 * These tests cover the recording list, the choice of whether automatic erasing acts, and the
 * erasing itself. ListRecordings keeps only regular .jfs files, sorted without regard to case, and
 * with kFollow it also includes links that lead to regular files. AutoEraseAction turns the day
 * count, the ask setting and the viewer's visibility into erase now, ask or nothing.
 * EraseOldRecordings compares each recording's age in calendar days, taken from RecordingAgeDays
 * and a fake clock, against the limit. It deletes through a replaceable delete procedure, reports
 * failures to a log callback and returns the number of successful deletes.
 */
#include "console/viewer/lkpcon_auto_erase.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "base/file_tools.h"
#include "console/engine/lkpcon_recordings.h"
#include "console/recording_fixture.h"
#include "platform/exceptions.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"

namespace lkp {
namespace {

namespace fs = std::filesystem;

// Late in the day, so that "more than 7 calendar days" and "more than 7 × 24 hours" differ.
const TDateTime kToday = EncodeDate(2026, 1, 15) + EncodeTime(23, 30, 0, 0);

// Writes a one-byte file and then sets its modification time, so the age depends only on
// `write_time`.
void Touch(const std::string& path, TDateTime write_time) {
  SaveBufferToFile("x", 1, path);
  test::SetWriteTime(path, write_time);
}

std::vector<std::string> Names(const std::vector<TRecordingFile>& recordings) {
  std::vector<std::string> names;
  for (const TRecordingFile& recording : recordings) names.push_back(recording.name);
  return names;
}

// The .jfw file, the directory, the FIFO, the dangling link and the links to a folder or a pipe
// never appear. kFollow adds only link.jfs, which leads to a regular file. Sorting ignores case,
// giving rec_a, Rec_B, REC_C, with "link" before "rec".
TEST(Recordings, OnlyClosedRecordingsSortedIgnoringCaseAndLinksOnlyForTheViewer) {
  test::TempDir dir;
  const TDateTime written = EncodeDate(2026, 1, 7) + EncodeTime(13, 45, 10, 0);
  for (const char* name : {"Rec_B.jfs", "rec_a.jfs", "REC_C.jfs", "rec_d.jfw"})
    Touch(dir.File(name), written);
  fs::create_directory(dir.File("old.jfs"));
  ASSERT_EQ(mkfifo(dir.File("pipe.jfs").c_str(), 0600), 0);
  fs::create_symlink(dir.File("rec_a.jfs"), dir.File("link.jfs"));
  fs::create_symlink(dir.File("gone.jfs"), dir.File("dangling.jfs"));
  fs::create_symlink(dir.File("old.jfs"), dir.File("to_folder.jfs"));
  fs::create_symlink(dir.File("pipe.jfs"), dir.File("to_pipe.jfs"));

  const std::vector<TRecordingFile> recordings =
      ListRecordings(dir.Path(), TRecordingLinks::kPassOver);
  EXPECT_EQ(Names(recordings), (std::vector<std::string>{"rec_a.jfs", "Rec_B.jfs", "REC_C.jfs"}));
  for (const TRecordingFile& recording : recordings) EXPECT_EQ(recording.write_time, written);
  const std::vector<TRecordingFile> viewed = ListRecordings(dir.Path(), TRecordingLinks::kFollow);
  EXPECT_EQ(Names(viewed),
            (std::vector<std::string>{"link.jfs", "rec_a.jfs", "Rec_B.jfs", "REC_C.jfs"}));
  for (const TRecordingFile& recording : viewed) EXPECT_EQ(recording.write_time, written);
  // The item text is the write time as dd.mm.yy hh:mm:ss. For the link it is the target's time.
  EXPECT_EQ(RecordingItemText(dir.File("link.jfs"), "link.jfs"), "07.01.26 13:45:10");

  EXPECT_EQ(RecordingItemText(dir.File("Rec_B.jfs"), "Rec_B.jfs"), "07.01.26 13:45:10");
  fs::remove(dir.File("Rec_B.jfs"));
  // When the file is gone, the text falls back to the name that was passed in.
  EXPECT_EQ(RecordingItemText(dir.File("Rec_B.jfs"), "Rec_B.jfs"), "Rec_B.jfs");
  // A folder that does not exist gives an empty list rather than an error.
  EXPECT_TRUE(ListRecordings(dir.File("missing"), TRecordingLinks::kFollow).empty());
}

TEST(AutoErase, RequestsActOnlyWhenTheRuleIsOnAndTheViewerClosed) {
  const struct {
    int days;
    bool ask;
    bool viewer_visible;
    TAutoEraseAction action;
  } cases[] = {
      {7, false, false, TAutoEraseAction::kEraseNow}, {7, true, false, TAutoEraseAction::kAsk},
      {1, true, false, TAutoEraseAction::kAsk},       {7, false, true, TAutoEraseAction::kNothing},
      {7, true, true, TAutoEraseAction::kNothing},    {0, false, false, TAutoEraseAction::kNothing},
      {-1, true, false, TAutoEraseAction::kNothing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.days) + " ask " + std::to_string(c.ask) + " viewer " +
                 std::to_string(c.viewer_visible));
    EXPECT_EQ(AutoEraseAction(c.days, c.ask, c.viewer_visible), c.action);
  }
}

class AutoEraseTest : public ::testing::Test {
 protected:
  // Every file the rule must not touch, and two it must.
  void SetUp() override {
    struct Entry {
      const char* name;
      TDateTime written;
    };
    // With a limit of 7 against kToday (15 Jan 23:30), b is only about 7 days 23.5 hours old but 8
    // calendar days old, so it goes. c is over 7 × 24 hours old but only 7 calendar days old, so
    // it stays. f is a .jfw file, x.jfs is a directory, l.jfs is a link, and target.dat has the
    // wrong extension.
    const Entry entries[] = {
        {"a_8_days.jfs", EncodeDate(2026, 1, 7) + EncodeTime(10, 0, 0, 0)},
        {"b_8_calendar_days.jfs", EncodeDate(2026, 1, 7) + EncodeTime(23, 59, 59, 0)},
        {"c_7_days_23_hours.jfs", EncodeDate(2026, 1, 8) + EncodeTime(0, 30, 0, 0)},
        {"d_today.jfs", EncodeDate(2026, 1, 15) + EncodeTime(0, 0, 1, 0)},
        {"e_future.jfs", EncodeDate(2026, 2, 1)},
        {"f_30_days.jfw", kToday - 30},
        {"target.dat", kToday - 30},
    };
    for (const Entry& entry : entries) Touch(dir_.File(entry.name), entry.written);
    fs::create_directory(dir_.File("x.jfs"));
    test::SetWriteTime(dir_.File("x.jfs"), kToday - 30);
    fs::create_symlink(dir_.File("target.dat"), dir_.File("l.jfs"));
    test::SetWriteTime(dir_.File("l.jfs"), kToday - 30, true);
  }

  // Sorting is needed because directory_iterator returns entries in no fixed order.
  std::vector<std::string> Left() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.Path()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Declared first, so the fake clock fixes "now" at kToday before any file is written.
  test::FakeClock clock_{kToday};
  test::TempDir dir_;
  std::vector<std::pair<std::string, uint8_t>> log_;
  TEraseLogProc log_to_list_ = [this](const std::string& text, uint8_t kind) {
    log_.emplace_back(text, kind);
  };
};

const std::vector<std::string> kAllEntries = {"a_8_days.jfs",
                                              "b_8_calendar_days.jfs",
                                              "c_7_days_23_hours.jfs",
                                              "d_today.jfs",
                                              "e_future.jfs",
                                              "f_30_days.jfw",
                                              "l.jfs",
                                              "target.dat",
                                              "x.jfs"};

TEST_F(AutoEraseTest, DeletesRecordingsOlderThanNCalendarDays) {
  // The count is in calendar days: from 7 Jan to 15 Jan gives 8 whatever the time of day, and a
  // date after today gives a negative age.
  EXPECT_EQ(RecordingAgeDays(EncodeDate(2026, 1, 7) + EncodeTime(23, 59, 59, 0), kToday), 8);
  EXPECT_EQ(RecordingAgeDays(EncodeDate(2026, 1, 16), kToday), -1);

  // Only a_8_days and b_8_calendar_days are old enough, regular and .jfs.
  EXPECT_EQ(EraseOldRecordings(dir_.Path(), 7, log_to_list_), 2);
  EXPECT_EQ(Left(),
            (std::vector<std::string>{"c_7_days_23_hours.jfs", "d_today.jfs", "e_future.jfs",
                                      "f_30_days.jfw", "l.jfs", "target.dat", "x.jfs"}));
  EXPECT_TRUE(log_.empty());
}

TEST_F(AutoEraseTest, ZeroDaysErasesNothing) {
  EXPECT_EQ(EraseOldRecordings(dir_.Path(), 0, log_to_list_), 0);
  EXPECT_EQ(Left(), kAllEntries);
}

// With g_old added there are three deletions, attempted in name order a, b, g. The second one
// throws EACCES; it is logged as "path: message" with kind 1, the third still runs, and the return
// value counts only the two successes.
TEST_F(AutoEraseTest, AFailedDeleteIsLoggedAndTheOthersStillGo) {
  Touch(dir_.File("g_old.jfs"), kToday - 20);
  std::vector<std::string> attempts;
  const TDeleteFileProc refuse_the_second = [&](const std::string& path) {
    attempts.push_back(path);
    if (attempts.size() == 2) RaiseOSError(EACCES, path);
    DeleteFile(path);
  };
  EXPECT_EQ(EraseOldRecordings(dir_.Path(), 7, log_to_list_, refuse_the_second), 2);
  ASSERT_EQ(attempts.size(), 3u);
  EXPECT_EQ(attempts[1], dir_.File("b_8_calendar_days.jfs"));
  EXPECT_TRUE(fs::exists(dir_.File("b_8_calendar_days.jfs")));
  EXPECT_FALSE(fs::exists(dir_.File("a_8_days.jfs")));
  EXPECT_FALSE(fs::exists(dir_.File("g_old.jfs")));
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_EQ(log_[0].first, dir_.File("b_8_calendar_days.jfs") + ": " + SysErrorMessage(EACCES));
  EXPECT_EQ(log_[0].second, 1);
}

}  // namespace
}  // namespace lkp
