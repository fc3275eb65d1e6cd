// The start-up repair of recordings a crash left open: what it keeps, cuts, rewrites and refuses,
// checked against the bytes the frames were written as.
#include "surveillance/vs_jpeg_stream_recovery.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/tools.h"
#include "jpeg_stream_files.h"
#include "platform/exceptions.h"
#include "platform/streams.h"
#include "support/peer_process.h"
#include "support/temp_dir.h"
#include "surveillance/vs_jpeg_stream.h"

namespace lkp {
namespace {

namespace fs = std::filesystem;
using namespace test::jpeg_stream_files;

TEST(JpegStreamRecovery, CutsAfterTheLastWholeFrameAndCloses) {
  test::TempDir dir;
  const std::vector<std::string> frames = ThreeFrames();
  WriteRecording(dir.File("LKP20260301100000000.jfw"), frames);
  const std::string whole = ReadBytes(dir.File("LKP20260301100000000.jfw"));
  const size_t end = FrameOffsets(frames)[3];
  WriteBytes(dir.File("LKP20260301100000000.jfw"), whole + whole.substr(262, 20));

  const std::string closed = RecoverJpegStream(dir.File("LKP20260301100000000.jfw"));
  EXPECT_EQ(closed, dir.File("LKP20260301100002000.jfs"));  // the third frame's time
  EXPECT_FALSE(fs::exists(dir.File("LKP20260301100000000.jfw")));
  EXPECT_EQ(fs::file_size(closed), end);
  TFileJpegStream stream;
  stream.Open(closed, TCustomJpegStream::kModeRead);
  EXPECT_EQ(PlayAll(stream), (std::vector<int>{16, 24, 32}));

  // The name is taken: the next millisecond.
  WriteBytes(dir.File("again.jfw"), whole);
  EXPECT_EQ(RecoverJpegStream(dir.File("again.jfw")), dir.File("LKP20260301100002001.jfs"));
}

TEST(JpegStreamRecovery, EveryCutKeepsExactlyTheWholeFramesBeforeIt) {
  test::TempDir dir;
  const std::vector<std::string> frames = ThreeFrames();
  const std::vector<size_t> at = FrameOffsets(frames);
  WriteRecording(dir.File("r.jfw"), frames);
  const std::string whole = ReadBytes(dir.File("r.jfw"));
  for (size_t cut = at[0]; cut <= whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    WriteBytes(dir.File("cut.jfw"), whole.substr(0, cut));
    size_t kept = 0;
    while (kept < frames.size() && at[kept + 1] <= cut) ++kept;
    const std::string closed = RecoverJpegStream(dir.File("cut.jfw"));
    if (kept == 0) {
      ASSERT_EQ(closed, "");
      continue;
    }
    ASSERT_EQ(ReadBytes(closed), whole.substr(0, at[kept]));
    fs::remove(closed);
  }
}

// Each frame of a recording is damaged in turn, in each way a disk or a crash damages one: the
// repaired file holds exactly the other frames' bytes, and the reader plays all of them.
TEST(JpegStreamRecovery, EachDamagedFrameIsLeftOutAndEveryOtherPlays) {
  test::TempDir dir;
  std::vector<std::string> frames;
  std::vector<int> widths;
  for (int i = 1; i <= 8; ++i) {
    frames.push_back(JpegOfWidth(WidthOfFrame(i)));
    widths.push_back(WidthOfFrame(i));
  }
  const std::vector<size_t> at = FrameOffsets(frames);
  WriteRecording(dir.File("r.jfw"), frames);
  const std::string whole = ReadBytes(dir.File("r.jfw"));

  const auto set_length = [](std::string& bytes, size_t frame, int32_t length) {
    for (int i = 0; i < 4; ++i) bytes[frame + 14 + i] = static_cast<char>(length >> (8 * i));
  };
  struct Damage {
    const char* name;
    std::function<void(std::string& bytes, size_t frame, size_t data_length)> apply;
  };
  const Damage damages[] = {
      {"a data byte changed",
       [](std::string& b, size_t f, size_t n) { b[f + 34 + n / 2] ^= 0x01; }},
      {"a length bit flipped", [](std::string& b, size_t f, size_t) { b[f + 14] ^= 0x01; }},
      {"the length far too large",
       [&](std::string& b, size_t f, size_t) { set_length(b, f, 0x7FFFFFFF); }},
      {"the length too small",
       [&](std::string& b, size_t f, size_t n) { set_length(b, f, static_cast<int32_t>(n) - 40); }},
      {"the length negative", [&](std::string& b, size_t f, size_t) { set_length(b, f, -5); }},
      {"the magic broken", [](std::string& b, size_t f, size_t) { b[f + 1] ^= 0x40; }},
      {"a piece of the data cut out",
       [](std::string& b, size_t f, size_t n) { b.erase(f + 34 + n / 3, 50); }},
      {"the header cut in half", [](std::string& b, size_t f, size_t) { b.erase(f + 10, 17); }},
  };
  for (size_t k = 0; k < frames.size(); ++k) {
    std::string others = whole.substr(0, at[k]) + whole.substr(at[k + 1]);
    std::vector<int> other_widths = widths;
    other_widths.erase(other_widths.begin() + static_cast<std::ptrdiff_t>(k));
    const size_t last_kept = k + 1 == frames.size() ? k - 1 : frames.size() - 1;
    const int64_t last_time_ms = kStartMs + static_cast<int64_t>(last_kept) * 1000;
    const TDateTime last_time = MillisecondsToDateTime(last_time_ms);
    for (const Damage& damage : damages) {
      SCOPED_TRACE("frame " + std::to_string(k + 1) + ": " + damage.name);
      std::string damaged = whole;
      damage.apply(damaged, at[k], frames[k].size());
      WriteBytes(dir.File("r.jfw"), damaged);

      const std::string closed = RecoverJpegStream(dir.File("r.jfw"));
      EXPECT_EQ(closed, dir.File("LKP" + FormatDateTime("yyyymmddhhnnsszzz", last_time) + ".jfs"));
      EXPECT_EQ(ReadBytes(closed), others);
      EXPECT_FALSE(fs::exists(dir.File("r.jfw")));
      EXPECT_FALSE(fs::exists(dir.File("r.jfw.repair")));
      {
        TFileJpegStream stream;
        stream.Open(closed, TCustomJpegStream::kModeRead);
        EXPECT_EQ(PlayAll(stream), other_widths);
        EXPECT_EQ(stream.GetFrameTimeMs(), last_time_ms);
      }
      fs::remove(closed);
    }
  }
}

// A time stamp that is no date cannot name the file: its last change does.
TEST(JpegStreamRecovery, DamagedTimeStampNamesTheFileByItsLastChange) {
  test::TempDir dir;
  WriteRecording(dir.File("r.jfw"), ThreeFrames());
  std::string bytes = ReadBytes(dir.File("r.jfw"));
  const size_t last_time = FrameOffsets(ThreeFrames())[2] + 4;
  for (size_t i = 0; i < 8; ++i) bytes[last_time + i] = i == 7 ? '\x7F' : '\xFF';
  WriteBytes(dir.File("r.jfw"), bytes);
  const auto changed = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  fs::last_write_time(dir.File("r.jfw"), std::chrono::file_clock::from_sys(changed));

  const std::string closed = RecoverJpegStream(dir.File("r.jfw"));
  const std::time_t changed_s = std::chrono::system_clock::to_time_t(changed);
  EXPECT_EQ(
      closed,
      dir.File("LKP" + FormatDateTime("yyyymmddhhnnsszzz", UnixToDateTime(changed_s)) + ".jfs"));
  EXPECT_EQ(ReadBytes(closed), bytes);
}

TEST(JpegStreamRecovery, HandlesFilesWithoutWholeFrames) {
  test::TempDir dir;
  const std::vector<std::string> frames = ThreeFrames();
  WriteRecording(dir.File("r.jfw"), frames);
  const std::string whole = ReadBytes(dir.File("r.jfw"));
  const std::vector<size_t> at = FrameOffsets(frames);

  for (size_t size : {size_t{0}, size_t{100}, size_t{262}, at[1] - 1}) {
    SCOPED_TRACE(size);
    WriteBytes(dir.File("cut.jfw"), whole.substr(0, size));
    EXPECT_EQ(RecoverJpegStream(dir.File("cut.jfw")), "");
    EXPECT_FALSE(fs::exists(dir.File("cut.jfw")));
  }

  std::string foreign = whole;
  foreign[0] = 'X';
  WriteBytes(dir.File("foreign.jfw"), foreign);
  EXPECT_THROW(RecoverJpegStream(dir.File("foreign.jfw")), EStreamError);
  EXPECT_EQ(ReadBytes(dir.File("foreign.jfw")), foreign);

  // Damage without a single intact frame: nothing to keep, and nothing is lost either.
  std::string damaged = whole.substr(0, at[1]);
  damaged[at[1] - 3] ^= 1;
  WriteBytes(dir.File("damaged.jfw"), damaged);
  EXPECT_THROW(RecoverJpegStream(dir.File("damaged.jfw")), EStreamError);
  EXPECT_EQ(ReadBytes(dir.File("damaged.jfw")), damaged);
}

// Two consoles may record into one folder: a recording that its writer holds locked is never
// repaired or renamed, whichever process writes it, and is repaired once nobody holds it.
TEST(JpegStreamRecovery, ARecordingBeingWrittenIsLeftAlone) {
  test::TempDir dir;
  const std::vector<std::string> frames = ThreeFrames();
  WriteRecording(dir.File("whole.jfw"), frames);
  const std::string whole = ReadBytes(dir.File("whole.jfw"));
  fs::remove(dir.File("whole.jfw"));
  // A frame half written, as it looks to anyone else while its writer is at work.
  const std::string writing = whole + whole.substr(262, 40);

  const std::string other = dir.File("LKP20260301095959000.jfw");
  WriteBytes(other, writing);
  test::PeerProcess writer("file_writer.py", {other});
  ASSERT_EQ(writer.Ask("lock"), "locked");
  EXPECT_EQ(RecoverJpegStream(other), other);
  EXPECT_EQ(ReadBytes(other), writing);
  ASSERT_EQ(writer.Ask("unlock"), "unlocked");
  EXPECT_EQ(RecoverJpegStream(other), dir.File("LKP20260301100002000.jfs"));

  const std::string own = dir.File("LKP20260301110000000.jfw");
  {
    TFileJpegStream stream;
    stream.Open(own, TCustomJpegStream::kModeWrite);
    TStringStream jpeg(frames[0]);
    stream.WriteFrame(jpeg, kStartMs);
    const std::string written = ReadBytes(own);
    EXPECT_EQ(RecoverJpegStream(own), own) << "this process's own recording";
    test::PeerProcess another("file_writer.py", {own});
    EXPECT_EQ(another.Ask("lock"), "refused") << "another process";
    EXPECT_EQ(ReadBytes(own), written);
    // Renamed while open, it keeps its lock.
    stream.Rename(dir.File("LKP20260301110000500.jfs"));
    test::PeerProcess viewer("file_writer.py", {stream.GetFileName()});
    EXPECT_EQ(viewer.Ask("lock"), "refused");
  }
  test::PeerProcess after("file_writer.py", {dir.File("LKP20260301110000500.jfs")});
  EXPECT_EQ(after.Ask("lock"), "locked") << "closed, nobody holds it";
}

}  // namespace
}  // namespace lkp
