// The console's engine when the recording folder changes under a running recording (removed,
// moved away and replaced by an empty one) on a small volume of its own, and when it cannot be
// made at all, or is missing at the start: the user is told, the recording goes on where it
// belongs or ends with a line, the free-space floor holds, and watching goes on.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/mainwindow/console_engine_fixture.h"
#include "console/recording_files.h"
#include "console/settings/lkpcon_data_folder.h"
#include "platform/controls.h"
#include "support/peer_process.h"
#include "support/small_volume.h"

namespace lkp::test {
namespace {

namespace fs = std::filesystem;

constexpr int kEvery200Ms = 2;     // refresh interval index of the options
constexpr int kFloorPercent = 50;  // the highest the options take
constexpr const char* kGone = "The recording file was removed or moved away while recording: \"";
constexpr const char* kCannotBeOpened = "The recording cannot be opened: ";

class RecordFolderUnderFoot : public ConsoleEngine {
 protected:
  void SetUp() override {
    ConsoleEngine::SetUp();
    volume_.emplace(512 << 10);
    if (!volume_->Mounted()) GTEST_SKIP() << "no right to mount a small volume";
    record_folder_ = volume_->File("records");
    store_.Write(rk::RK_LKPCON_RI, kEvery200Ms);
    store_.Write(rk::RK_LKPCON_MHS, kFloorPercent);
  }
  void TearDown() override {
    ConsoleEngine::TearDown();  // the window first: it holds files on the volume
    volume_.reset();
  }

  std::optional<SmallVolume> volume_;
};

TEST_F(RecordFolderUnderFoot, IsNoticedAtTheNextFrameAndTheFreeSpaceFloorHolds) {
  struct Case {
    const char* name;
    std::function<void(const std::string& folder)> change;
    int old_files_left;  // the first recording's, where the folder went
  };
  const Case cases[] = {
      {"removed", [](const std::string& folder) { fs::remove_all(folder); }, 0},
      {"moved away and replaced by an empty one",
       [](const std::string& folder) {
         fs::rename(folder, folder + " away");
         fs::create_directory(folder);
       },
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : fs::directory_iterator(volume_->Path())) fs::remove_all(entry.path());
    OpenLocal();
    window_->StartRecording();
    ASSERT_TRUE(WaitUntil([&] { return RecordedFrames() >= 2; }, kStartMs)) << LogFile();
    const std::string first = window_->RecordingFileName();
    c.change(RecordFolder());

    ASSERT_TRUE(WaitUntil([&] { return Count(LogFile(), kGone + first) == 1; }, 10000))
        << LogFile();
    // Free space returns as the old file goes; the new one fills the volume down to the floor.
    ASSERT_TRUE(WaitUntil([&] { return !window_->IsRecording(); }, kStartMs)) << LogFile();
    const std::string log = LogFile();
    EXPECT_EQ(Count(log, "Not enough free space on HDD. Recording aborted.("), 1u) << log;
    EXPECT_EQ(Count(log, "Stream I/O error"), 0u) << "the volume never filled up";
    EXPECT_GE(volume_->FreePercent(), kFloorPercent - 5);
    EXPECT_TRUE(window_->IsEngineActive()) << "watching goes on";
    const std::vector<std::string> closed = FilesWithExtension(RecordFolder(), ".jfs");
    ASSERT_EQ(closed.size(), 1u) << "the recording went on in the folder, made again";
    EXPECT_NE(log.find("Recording started \"" + RecordFolder() + "/"), std::string::npos) << log;
    const TRecordedFrames frames = ReadRecording(closed[0]);
    EXPECT_TRUE(frames.read_to_end);
    EXPECT_GE(frames.times_ms.size(), 2u);
    EXPECT_EQ(FilesWithExtension(RecordFolder() + " away", ".jfw").size(),
              static_cast<size_t>(c.old_files_left));
    window_->EngineControl(true);
    window_.reset();
  }
}

// The data folder turned into a file: the default recording folder inside it cannot be made. The
// start that records from the start, and each reconnect, say so in a line and watch on; the server
// is not blamed.
TEST_F(ConsoleEngine, ARecordingFolderThatCannotBeMadeLeavesTheWatchingOn) {
  PeerProcess peer("console_server_peer.py");
  store_.Write(rk::RK_LKPCON_RI, kEvery200Ms);
  store_.Write(rk::RK_LKPCON_ASEN, false);
  store_.Write(rk::RK_LKPCON_ARC, true);
  store_.Write(rk::RK_LKPCON_OSR, true);
  Open(peer.Port());
  fs::remove(RecordFolder());  // the options fall back to the data folder's own
  const std::string data_folder = fs::path(GetDataFolder()).parent_path().string();
  const std::string moved = sandbox_.File("data folder moved");
  fs::rename(data_folder, moved);
  { std::ofstream(data_folder).put('x'); }
  // With a file in the data folder's place the log file cannot be written either: the lines are
  // read where the user sees them, in the event list.
  const auto log = [] { return EventLines(); };
  const QWidget& live = *window_->findChild<QWidget*>("Image1");

  ASSERT_TRUE(window_->EngineControl(false));
  ASSERT_TRUE(WaitUntil([&] { return !live.isHidden(); }, kStartMs)) << log();
  PostMessage(window_->Handle(), Tfm_lkpcon_main::kMsgStopEngine, 0);  // a failure's reconnect
  ASSERT_TRUE(WaitUntil([&] { return Count(log(), kCannotBeOpened) == 2; }, kStartMs)) << log();
  ASSERT_TRUE(WaitUntil([&] { return !live.isHidden(); }, kStartMs)) << log();
  EXPECT_TRUE(window_->IsEngineActive());
  EXPECT_FALSE(window_->IsRecording());
  const std::string text = log();
  EXPECT_EQ(Count(text, "Connecting to 127.0.0.1..."), 2u) << text;
  EXPECT_EQ(Count(text, "Cannot be conected"), 0u) << text;
  EXPECT_EQ(Count(text, "Connection to server failed"), 0u) << text;
  EXPECT_EQ(Count(text, "Exception: "), 0u) << text;
  window_->EngineControl(true);
  fs::remove(data_folder);
  fs::rename(moved, data_folder);
}

// A recording folder on a disk that is not attached: recording goes on in the default folder, and
// the log says where, once.
TEST_F(ConsoleEngine, AMissingRecordFolderIsNamedInTheLogWhenTheDefaultTakesItsPlace) {
  PeerProcess peer("console_server_peer.py");
  Open(peer.Port());
  fs::remove_all(RecordFolder());
  for (int start = 0; start < 2; ++start) {
    window_->StartRecording();
    ASSERT_TRUE(WaitUntil([&] { return RecordedFrames() >= 1; }, kStartMs));
  }
  const std::string name = window_->RecordingFileName();
  window_->EngineControl(true);
  const std::string default_folder = fs::path(name).parent_path().string();
  EXPECT_NE(default_folder, RecordFolder());
  EXPECT_EQ(Count(LogFile(),
                  "The recording folder does not exist; recordings go to the default "
                  "folder: \"" +
                      RecordFolder() + "\" -> \"" + default_folder),
            1u)
      << LogFile();
  EXPECT_FALSE(fs::exists(RecordFolder()));
}

}  // namespace
}  // namespace lkp::test
