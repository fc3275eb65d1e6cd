// The lkpcon program and its recording folder: a crash's leftover closed at the next start, two
// consoles recording into one folder, hostile entries where the repair looks, and another
// account's leftovers in a shared folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "base/tools.h"
#include "console/console_program.h"
#include "console/engine/lkpcon_recordings.h"
#include "console/recording_files.h"
#include "console/settings/lkpcon_store.h"
#include "platform/atomic_file.h"
#include "platform/bitmap.h"
#include "platform/clock.h"
#include "platform/jpeg_codec.h"
#include "platform/streams.h"
#include "support/peer_process.h"
#include "surveillance/ip_camera_peer_client.h"
#include "surveillance/vs_jpeg_stream.h"

namespace lkp::test {
namespace {

using namespace std::chrono_literals;

// The consoles below watch the "Test pattern" device and record into `folder`.
void WatchTheTestPattern(TLkpconStore& store, const std::string& folder) {
  std::filesystem::create_directories(folder);
  store.Write(rk::RK_LKPCON_STOP, 1);
  store.Write(rk::RK_LKPCON_LG, 1);
  store.Write(rk::RK_LKPCON_VS, 4);
  store.Write(rk::RK_LKPCON_LDNAME, "Test pattern");
  store.Write(rk::RK_LKPCON_STMD, folder);
}

// A console killed while recording leaves its recording open; the next start repairs it even when
// it records nothing, so the viewer lists it.
TEST_F(ConsoleProgram, AStartAfterAKillClosesTheRecordingLeftOpenWithoutRecording) {
  const std::string folder = sandbox_.File("records");
  WatchTheTestPattern(store_, folder);
  {
    const auto recording = Start({"--headless", "--record"});
    ASSERT_EQ(WaitForOpenRecordings(folder, 1).size(), 1u);
    recording->Signal(SIGKILL);
    EXPECT_EQ(Finish(*recording), 128 + SIGKILL);
  }
  const auto watching = Start({"--headless"});
  const auto listed = [&folder] { return ListRecordings(folder, TRecordingLinks::kFollow); };
  const int64_t deadline_ms = MonotonicMs() + kStartMs;
  while (MonotonicMs() < deadline_ms && listed().empty()) std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(watching->Running());
  watching->Signal(SIGTERM);
  EXPECT_EQ(Finish(*watching), 0) << watching->ErrorOutput();
  EXPECT_TRUE(FilesWithExtension(folder, ".jfw").empty());
  ASSERT_EQ(listed().size(), 1u);
  const TRecordedFrames frames = ReadRecording(folder + "/" + listed()[0].name);
  EXPECT_TRUE(frames.read_to_end);
  EXPECT_GE(frames.times_ms.size(), 3u);
}

// Two consoles, each with its data folder, record into one folder: neither takes the other's open
// recording for a crash's leftover, and each closes its own, also when both end at once.
TEST_F(ConsoleProgram, TwoConsolesRecordIntoOneFolderEachIntoItsOwnFile) {
  const std::string folder = sandbox_.File("shared records");
  WatchTheTestPattern(store_, folder);
  const auto first = Start({"--headless", "--record"});
  const std::vector<std::string> first_open = WaitForOpenRecordings(folder, 1);
  ASSERT_EQ(first_open.size(), 1u);
  for (const char* own : {"second-state", "second-runtime"})
    std::filesystem::create_directories(sandbox_.File(own));
  const auto second = Start({"--headless", "--record"}, "",
                            {{"XDG_STATE_HOME", sandbox_.File("second-state")},
                             {"XDG_RUNTIME_DIR", sandbox_.File("second-runtime")}});
  const std::vector<std::string> both_open = WaitForOpenRecordings(folder, 2);
  ASSERT_EQ(both_open.size(), 2u) << second->ErrorOutput();
  EXPECT_EQ(both_open[0], first_open[0]) << "the first console's recording is still open";
  EXPECT_TRUE(FilesWithExtension(folder, ".jfs").empty());
  const size_t first_frames = ReadRecording(first_open[0]).times_ms.size();
  second->Signal(SIGTERM);
  EXPECT_EQ(Finish(*second), 0) << second->ErrorOutput();
  ASSERT_EQ(FilesWithExtension(folder, ".jfw"), first_open);
  const int64_t deadline_ms = MonotonicMs() + kStartMs;
  while (MonotonicMs() < deadline_ms &&
         ReadRecording(first_open[0]).times_ms.size() <= first_frames)
    std::this_thread::sleep_for(100ms);
  EXPECT_GT(ReadRecording(first_open[0]).times_ms.size(), first_frames)
      << "the first console goes on writing its file";
  first->Signal(SIGTERM);
  EXPECT_EQ(Finish(*first), 0) << first->ErrorOutput();
  const std::vector<std::string> closed = FilesWithExtension(folder, ".jfs");
  ASSERT_EQ(closed.size(), 2u);
  for (const std::string& name : closed) EXPECT_TRUE(ReadRecording(name).read_to_end) << name;

  // Ended together, as a shutdown ends them: both close in the same moment, often the same
  // millisecond, and each file keeps a name of its own.
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    const auto one = Start({"--headless", "--record"});
    ASSERT_EQ(WaitForOpenRecordings(folder, 1).size(), 1u);
    const auto other = Start({"--headless", "--record"}, "",
                             {{"XDG_STATE_HOME", sandbox_.File("second-state")},
                              {"XDG_RUNTIME_DIR", sandbox_.File("second-runtime")}});
    ASSERT_EQ(WaitForOpenRecordings(folder, 2).size(), 2u) << other->ErrorOutput();
    one->Signal(SIGTERM);
    other->Signal(SIGTERM);
    EXPECT_EQ(Finish(*one), 0) << one->ErrorOutput();
    EXPECT_EQ(Finish(*other), 0) << other->ErrorOutput();
    EXPECT_TRUE(FilesWithExtension(folder, ".jfw").empty());
    const std::vector<std::string> now_closed = FilesWithExtension(folder, ".jfs");
    ASSERT_EQ(now_closed.size(), 2u + 2 * round);
    for (const std::string& name : now_closed) {
      const TRecordedFrames frames = ReadRecording(name);
      EXPECT_TRUE(frames.read_to_end) << name;
      EXPECT_GE(frames.times_ms.size(), 3u) << name;
    }
  }
}

// A leftover recording of three small frames, the second one damaged: its repair writes the
// file anew without it.
void WriteLeftoverWithDamageBetweenFrames(const std::string& file_name) {
  {
    TJpegEncoder encoder;
    const std::span<const uint8_t> jpeg = encoder.Encode(TBitmap(32, 24), 90);
    TFileJpegStream stream;
    stream.Open(file_name, TCustomJpegStream::kModeWrite);
    for (int i = 0; i < 3; ++i) stream.WriteFrame(jpeg, 1'700'000'000'000 + i * 1000);
  }
  TFileStream file(file_name, fmOpenReadWrite);
  file.SetPosition(TCustomJpegStream::kStreamHeaderSize + 2 * TCustomJpegStream::kFrameHeaderSize +
                   (file.Size() - TCustomJpegStream::kStreamHeaderSize) / 3);
  file.WriteBuffer("damage", 6);
}

// What each entry was before the console started; compared with what it is after.
std::string Look(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ignored;
  const fs::file_status status = fs::symlink_status(path, ignored);
  std::string look = std::to_string(static_cast<int>(status.type()));
  if (fs::is_symlink(status)) look += " -> " + fs::read_symlink(path, ignored).string();
  if (fs::is_regular_file(status)) {
    look += " " + std::to_string(fs::file_size(path, ignored));
    if (fs::file_size(path, ignored) < 1'000'000) look += " " + ReadWholeFile(path).value_or("");
  }
  return look;
}

// Entries a shared or hostile recording folder holds where the start-up repair looks: none is
// followed or waited on. The console watching (not recording) gives its line about the entry and
// ends on SIGTERM within the usual deadline, and each entry, and what it leads to, is as it was.
TEST_F(ConsoleProgram, HostileEntriesInTheRecordingFolderAreNeitherFollowedNorWaitedOn) {
  namespace fs = std::filesystem;
  const std::string leftover = "LKP20200101000000000.jfw";
  struct Entry {
    const char* name;
    std::function<void(const std::string& folder)> make;
    std::vector<std::string> untouched;  // names in the folder
    const char* line;                    // waited for before the signal; nullptr: a moment
  };
  const Entry entries[] = {
      {"a FIFO",
       [&](const std::string& folder) {
         ASSERT_EQ(mkfifo((folder + "/" + leftover).c_str(), 0600), 0);
       },
       {leftover},
       "passes it over"},
      {"a dangling link",
       [&](const std::string& folder) {
         fs::create_symlink(folder + "/nowhere", folder + "/" + leftover);
       },
       {leftover, "nowhere"},
       "passes it over"},
      {"a link at the repair's name",
       [&](const std::string& folder) {
         WriteLeftoverWithDamageBetweenFrames(folder + "/" + leftover);
         std::ofstream(folder + "/user file") << "the user's own";
         fs::create_symlink(folder + "/user file", folder + "/" + leftover + ".repair");
       },
       {leftover + ".repair", "user file"},
       "stands where the repair of a recording writes"},
      {"an interrupted repair's file",
       [&](const std::string& folder) {
         WriteLeftoverWithDamageBetweenFrames(folder + "/" + leftover);
         std::ofstream(folder + "/" + leftover + ".2.repair") << "an earlier repair's part";
       },
       {},
       "was left by an interrupted repair of a recording and was deleted"},
      {"a sparse leftover of 1 TiB",
       [&](const std::string& folder) {
         WriteLeftoverWithDamageBetweenFrames(folder + "/" + leftover);
         fs::resize_file(folder + "/" + leftover, uintmax_t{1} << 40);
       },
       {leftover},
       nullptr},
      {"a short file",
       [&](const std::string& folder) {
         std::ofstream(folder + "/" + leftover) << "16 bytes of text";
       },
       {},
       "set aside as"},
      {"a folder",
       [&](const std::string& folder) {
         fs::create_directory(folder + "/" + leftover);
         std::ofstream(folder + "/" + leftover + "/inside") << "kept";
       },
       {leftover, leftover + "/inside"},
       "passes it over"},
  };
  for (const Entry& entry : entries) {
    SCOPED_TRACE(entry.name);
    const std::string folder = sandbox_.File(std::string("records of ") + entry.name);
    WatchTheTestPattern(store_, folder);
    entry.make(folder);
    std::vector<std::string> before;
    for (const std::string& name : entry.untouched) before.push_back(Look(folder + "/" + name));

    const auto console = Start({"--headless"});
    if (entry.line) {
      EXPECT_TRUE(WaitForLines(*console, {entry.line}));
    } else {
      EXPECT_TRUE(WaitForSignalHandlers(*console));
      std::this_thread::sleep_for(3s);
    }
    console->Signal(SIGTERM);
    EXPECT_EQ(Finish(*console), 0) << console->ErrorOutput();
    for (size_t i = 0; i < entry.untouched.size(); ++i)
      EXPECT_EQ(Look(folder + "/" + entry.untouched[i]), before[i]) << entry.untouched[i];
  }
  // The leftovers behind the link and the interrupted repair were repaired all the same, and that
  // repair's file is gone; the short file was set aside.
  EXPECT_FALSE(std::filesystem::exists(
      sandbox_.File("records of an interrupted repair's file/" + leftover + ".2.repair")));
  for (const char* name : {"a link at the repair's name", "an interrupted repair's file"}) {
    const std::string folder = sandbox_.File(std::string("records of ") + name);
    const std::vector<std::string> closed = FilesWithExtension(folder, ".jfs");
    ASSERT_EQ(closed.size(), 1u) << name;
    EXPECT_EQ(ReadRecording(closed[0]).times_ms.size(), 2u) << name;
  }
  EXPECT_EQ(ReadWholeFile(sandbox_.File("records of a short file/" + leftover + ".unreadable")),
            "16 bytes of text");
}

// A recording folder two accounts share: this console's account meets the other's crash leftover
// and its recording in progress, which it may read but not write. Both are left as they are, told
// in one line in the run, however often the repair passes (the start, the recording's start,
// each reconnect).
TEST_F(ConsoleProgram, AnotherAccountsLeftoverIsLeftAloneWithOneLineInTheRun) {
  namespace fs = std::filesystem;
  PeerProcess camera("ip_camera_peer.py", {"--model", "http"});
  StoreSource(store_, 8, camera.Port(), "snapshot.jpg");
  store_.Write(rk::RK_LKPCON_RI, 2);  // a picture every 200 ms
  store_.Write(rk::RK_LKPCON_ASEN, false);
  store_.Write(rk::RK_LKPCON_ARC, true);
  const std::string folder = sandbox_.File("shared records");
  store_.Write(rk::RK_LKPCON_STMD, folder);
  fs::create_directories(folder);
  // The console runs as "nobody", in folders of its own; the shared folder takes anyone's files.
  constexpr int kOtherAccount = 65534;
  for (const auto& entry : fs::recursive_directory_iterator(sandbox_.File("")))
    ASSERT_EQ(::lchown(entry.path().c_str(), kOtherAccount, kOtherAccount), 0) << entry.path();
  ASSERT_EQ(::chown(sandbox_.File("").c_str(), kOtherAccount, kOtherAccount), 0);
  fs::permissions(folder, fs::perms::all);
  // The test's account's files, as its recordings are made: readable by others.
  const std::string leftover = folder + "/LKP20200101000000000.jfw";
  WriteLeftoverWithDamageBetweenFrames(leftover);
  const std::string writing = folder + "/LKP20200101000500000.jfw";
  fs::copy_file(leftover, writing);
  for (const std::string& file : {leftover, writing}) fs::permissions(file, fs::perms(0644));
  PeerProcess writer("file_writer.py", {writing});
  ASSERT_EQ(writer.Ask("lock"), "locked");
  const std::string leftover_before = Look(leftover);
  const std::string writing_before = Look(writing);
  const auto changed = fs::last_write_time(leftover);

  const std::string uid = std::to_string(kOtherAccount);
  const auto console = Start(
      {"--reuid=" + uid, "--regid=" + uid, "--clear-groups", kConsole, "--headless", "--record"},
      "", {{"HOME", sandbox_.File("")}}, "/usr/bin/setpriv");
  const std::string told =
      "recordings left open by a crash that this account may not write are "
      "left as they are: 1";
  ASSERT_TRUE(WaitForLines(*console, {told})) << console->ErrorOutput();
  ASSERT_EQ(WaitForOpenRecordings(folder, 3).size(), 3u) << "its own recording, and the two";
  // A camera that reboots: the console reconnects, and its recording starts again, in a new file.
  SetPeerUnavailable(camera.Port(), 3);
  const int64_t deadline_ms = MonotonicMs() + kStartMs;
  while (MonotonicMs() < deadline_ms && FilesWithExtension(folder, ".jfs").empty())
    std::this_thread::sleep_for(100ms);
  ASSERT_EQ(FilesWithExtension(folder, ".jfs").size(), 1u) << console->Output();
  ASSERT_EQ(WaitForOpenRecordings(folder, 3).size(), 3u) << console->Output();
  std::this_thread::sleep_for(2s);  // the repair's pass at that start
  console->Signal(SIGTERM);
  EXPECT_EQ(Finish(*console), 0) << console->ErrorOutput();

  const std::string& output = console->Output();
  size_t lines = 0;
  for (size_t at = output.find(told); at != std::string::npos; at = output.find(told, at + 1))
    ++lines;
  EXPECT_EQ(lines, 1u) << output;
  EXPECT_EQ(output.find("Permission denied"), std::string::npos) << output;
  EXPECT_EQ(Look(leftover), leftover_before);
  EXPECT_EQ(fs::last_write_time(leftover), changed);
  EXPECT_EQ(Look(writing), writing_before);
  // Its own recordings were closed as ever.
  EXPECT_GE(FilesWithExtension(folder, ".jfs").size(), 2u) << output;
}

}  // namespace
}  // namespace lkp::test
