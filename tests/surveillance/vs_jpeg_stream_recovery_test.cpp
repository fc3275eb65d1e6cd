// The start-up repair of recordings a crash left open: what it keeps, cuts, rewrites and refuses,
// checked against the bytes the frames were written as.
#include "surveillance/vs_jpeg_stream_recovery.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/tools.h"
#include "jpeg_stream_files.h"
#include "platform/exceptions.h"
#include "platform/streams.h"
#include "support/peer_process.h"
#include "support/small_volume.h"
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

  const TRecovery recovery = RecoverJpegStream(dir.File("LKP20260301100000000.jfw"));
  EXPECT_EQ(recovery.outcome, TRecoveryOutcome::kClosed);
  const std::string closed = recovery.name;
  EXPECT_EQ(closed, dir.File("LKP20260301100002000.jfs"));  // the third frame's time
  EXPECT_FALSE(fs::exists(dir.File("LKP20260301100000000.jfw")));
  EXPECT_EQ(fs::file_size(closed), end);
  TFileJpegStream stream;
  stream.Open(closed, TCustomJpegStream::kModeRead);
  EXPECT_EQ(PlayAll(stream), (std::vector<int>{16, 24, 32}));

  // The name is taken, the next one by a dangling link: the next free millisecond, and the link
  // leads nowhere still.
  fs::create_symlink(dir.File("nowhere"), dir.File("LKP20260301100002001.jfs"));
  WriteBytes(dir.File("again.jfw"), whole);
  EXPECT_EQ(RecoverJpegStream(dir.File("again.jfw")).name, dir.File("LKP20260301100002002.jfs"));
  EXPECT_EQ(ReadBytes(closed), whole.substr(0, end));
  EXPECT_FALSE(fs::exists(dir.File("nowhere")));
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
    const TRecovery recovery = RecoverJpegStream(dir.File("cut.jfw"));
    const std::string& closed = recovery.name;
    if (kept == 0) {
      ASSERT_EQ(recovery.outcome, TRecoveryOutcome::kRemoved);
      ASSERT_FALSE(fs::exists(dir.File("cut.jfw")));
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

      const std::string closed = RecoverJpegStream(dir.File("r.jfw")).name;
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

  const std::string closed = RecoverJpegStream(dir.File("r.jfw")).name;
  const std::time_t changed_s = std::chrono::system_clock::to_time_t(changed);
  EXPECT_EQ(
      closed,
      dir.File("LKP" + FormatDateTime("yyyymmddhhnnsszzz", UnixToDateTime(changed_s)) + ".jfs"));
  EXPECT_EQ(ReadBytes(closed), bytes);
}

// Whatever the repair does to a leftover, the closed recording keeps the last change the leftover
// had, to the nanosecond: the viewer lists it, and the auto-erase judges it, by that time and not
// by the repair's.
TEST(JpegStreamRecovery, ARepairedRecordingKeepsTheLeftoversLastChange) {
  test::SmallVolume volume(256 << 10);
  if (!volume.Mounted()) GTEST_SKIP() << "no right to mount a small volume";
  const std::vector<std::string> frames = ThreeFrames();
  const std::vector<size_t> at = FrameOffsets(frames);
  test::TempDir dir;
  WriteRecording(dir.File("whole.jfw"), frames);
  const std::string whole = ReadBytes(dir.File("whole.jfw"));
  std::string damaged = whole;
  damaged[at[1] + 40] ^= 1;
  const std::string others = whole.substr(0, at[1]) + whole.substr(at[2]);
  struct Case {
    const char* name;
    std::string leftover;
    std::string kept;
    bool full_disk;
  };
  const Case cases[] = {
      {"a clean end, only renamed", whole, whole, false},
      {"a frame cut off", whole + whole.substr(at[0], 50), whole, false},
      {"damage between frames, written anew", damaged, others, false},
      {"damage between frames on a full disk, moved in place", damaged, others, true},
  };
  // 9 December 2026, a little past 10:00 UTC.
  const timespec changed = {1'796'810'404, 900'123'456};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string leftover =
        (c.full_disk ? volume.File("LKP20261209100000000.jfw") : dir.File("r.jfw"));
    WriteBytes(leftover, c.leftover);
    if (c.full_disk) volume.FillUntilFree(0);
    const timespec times[2] = {changed, changed};
    ASSERT_EQ(::utimensat(AT_FDCWD, leftover.c_str(), times, 0), 0);

    const TRecovery recovery = RecoverJpegStream(leftover);
    ASSERT_EQ(recovery.outcome, TRecoveryOutcome::kClosed);
    EXPECT_EQ(ReadBytes(recovery.name), c.kept);
    struct stat closed {};
    ASSERT_EQ(::stat(recovery.name.c_str(), &closed), 0);
    EXPECT_EQ(closed.st_mtim.tv_sec, changed.tv_sec);
    EXPECT_EQ(closed.st_mtim.tv_nsec, changed.tv_nsec);
    if (c.full_disk) {
      EXPECT_EQ(std::distance(fs::directory_iterator(volume.Path()), fs::directory_iterator()), 2)
          << "the closed file and the filler, no rewrite beside them";
    }
  }
}

// A leftover without an intact frame is dealt with once: what a crash leaves before the first
// whole frame is removed (nothing of a recording is lost), anything else is set aside under a
// name no repair takes again, its bytes as they were.
TEST(JpegStreamRecovery, ALeftoverWithoutWholeFramesIsRemovedOrSetAsideOnce) {
  test::TempDir dir;
  const std::vector<std::string> frames = ThreeFrames();
  WriteRecording(dir.File("r.jfw"), frames);
  const std::string whole = ReadBytes(dir.File("r.jfw"));
  const std::vector<size_t> at = FrameOffsets(frames);
  std::string foreign = whole;
  foreign[0] = 'X';
  std::string damaged = whole.substr(0, at[1]);  // one frame, and that one damaged
  damaged[at[1] - 3] ^= 1;
  struct Case {
    const char* name;
    std::string bytes;
    int64_t sparse_size;  // > 0: the bytes, then a hole up to this size
    TRecoveryOutcome outcome;
  };
  const Case cases[] = {
      {"empty", "", 0, TRecoveryOutcome::kRemoved},
      {"a part of the stream header", whole.substr(0, 100), 0, TRecoveryOutcome::kRemoved},
      {"the stream header alone", whole.substr(0, 262), 0, TRecoveryOutcome::kRemoved},
      {"a first frame cut off", whole.substr(0, at[1] - 1), 0, TRecoveryOutcome::kRemoved},
      {"16 bytes of text", "not a recording\n", 0, TRecoveryOutcome::kSetAside},
      {"a short file of other bytes", "\x10\x78\x5B\xDA\x02", 0, TRecoveryOutcome::kSetAside},
      {"another stream header", foreign, 0, TRecoveryOutcome::kSetAside},
      {"damage without an intact frame", damaged, 0, TRecoveryOutcome::kSetAside},
      {"a header and a hole", whole.substr(0, 262), 16 << 20, TRecoveryOutcome::kSetAside},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string leftover = dir.File("LKP20260301100000000.jfw");
    WriteBytes(leftover, c.bytes);
    if (c.sparse_size > 0) TFileStream(leftover, fmOpenReadWrite).SetSize(c.sparse_size);
    const std::string before = ReadBytes(leftover);

    const TRecovery recovery = RecoverJpegStream(leftover);
    EXPECT_EQ(recovery.outcome, c.outcome);
    EXPECT_EQ(recovery.size, static_cast<int64_t>(before.size()));
    EXPECT_FALSE(fs::exists(leftover));
    if (c.outcome == TRecoveryOutcome::kSetAside) {
      EXPECT_EQ(recovery.name, leftover + ".unreadable");
      EXPECT_EQ(ReadBytes(recovery.name), before);
      fs::remove(recovery.name);
    }
  }

  // Set aside again under the same name: the name already set aside stays.
  WriteBytes(dir.File("x.jfw"), "first");
  WriteBytes(dir.File("x.jfw.unreadable"), "kept");
  EXPECT_EQ(RecoverJpegStream(dir.File("x.jfw")).name, dir.File("x.jfw.2.unreadable"));
  EXPECT_EQ(ReadBytes(dir.File("x.jfw.unreadable")), "kept");
}

// Only a regular file is a leftover: a FIFO is refused without waiting for a writer, and neither
// a link nor what it leads to is touched.
TEST(JpegStreamRecovery, AnEntryThatIsNoRegularFileIsRefusedAndStays) {
  test::TempDir dir;
  WriteRecording(dir.File("elsewhere.jfw"), ThreeFrames());
  const std::string recording = ReadBytes(dir.File("elsewhere.jfw"));
  ASSERT_EQ(::mkfifo(dir.File("fifo.jfw").c_str(), 0600), 0);
  fs::create_symlink(dir.File("elsewhere.jfw"), dir.File("link.jfw"));
  fs::create_symlink(dir.File("nowhere"), dir.File("dangling.jfw"));
  fs::create_directory(dir.File("folder.jfw"));
  for (const char* name : {"fifo.jfw", "link.jfw", "dangling.jfw", "folder.jfw"}) {
    SCOPED_TRACE(name);
    const fs::file_type type = fs::symlink_status(dir.File(name)).type();
    EXPECT_THROW(RecoverJpegStream(dir.File(name)), EFOpenError);
    EXPECT_EQ(fs::symlink_status(dir.File(name)).type(), type);
  }
  EXPECT_EQ(ReadBytes(dir.File("elsewhere.jfw")), recording);
  EXPECT_FALSE(fs::exists(dir.File("nowhere")));
  EXPECT_EQ(fs::directory_iterator(dir.File("folder.jfw")), fs::directory_iterator());
}

// A leftover with damage between its frames is written anew under a temporary name. Whatever
// holds that name and is not an interrupted rewrite's file (a link to a user's file, a dangling
// link, a file another program holds) is left as it is and reported, and the rewrite takes the
// next name.
TEST(JpegStreamRecovery, ARewriteNeverWritesThroughWhatHoldsItsTemporaryName) {
  const std::vector<std::string> frames = ThreeFrames();
  const std::vector<size_t> at = FrameOffsets(frames);
  enum class THolder { kLinkToUsersFile, kDanglingLink, kHeldFile };
  struct Case {
    const char* name;
    std::vector<std::string> taken;  // temporary names held, in the order tried
    THolder holder;
  };
  const Case cases[] = {
      {"a link to the user's file", {"r.jfw.repair"}, THolder::kLinkToUsersFile},
      {"a dangling link", {"r.jfw.repair"}, THolder::kDanglingLink},
      {"a file another program holds", {"r.jfw.repair"}, THolder::kHeldFile},
      {"two names held", {"r.jfw.repair", "r.jfw.2.repair"}, THolder::kLinkToUsersFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    WriteRecording(dir.File("r.jfw"), frames);
    std::string damaged = ReadBytes(dir.File("r.jfw"));
    damaged[at[1] + 40] ^= 1;  // the second frame's data
    WriteBytes(dir.File("r.jfw"), damaged);
    WriteBytes(dir.File("user file"), "the user's own");
    std::vector<std::unique_ptr<test::PeerProcess>> holders;
    for (const std::string& name : c.taken) {
      if (c.holder == THolder::kHeldFile) {
        WriteBytes(dir.File(name), "another program's");
        holders.push_back(std::make_unique<test::PeerProcess>(
            "file_writer.py", std::vector<std::string>{dir.File(name)}));
        ASSERT_EQ(holders.back()->Ask("lock"), "locked");
      } else {
        fs::create_symlink(dir.File(c.holder == THolder::kDanglingLink ? "nowhere" : "user file"),
                           dir.File(name));
      }
    }

    const TRecovery recovery = RecoverJpegStream(dir.File("r.jfw"));
    ASSERT_EQ(recovery.outcome, TRecoveryOutcome::kClosed);
    EXPECT_EQ(ReadBytes(recovery.name), damaged.substr(0, at[1]) + damaged.substr(at[2]));
    std::vector<std::string> in_the_way;
    for (const std::string& name : c.taken) in_the_way.push_back(dir.File(name));
    EXPECT_EQ(recovery.in_the_way, in_the_way);
    EXPECT_TRUE(recovery.rewrites_removed.empty());
    for (const std::string& name : c.taken) {
      EXPECT_EQ(fs::is_symlink(dir.File(name)), c.holder != THolder::kHeldFile);
      if (c.holder == THolder::kHeldFile) {
        EXPECT_EQ(ReadBytes(dir.File(name)), "another program's");
      }
    }
    EXPECT_EQ(ReadBytes(dir.File("user file")), "the user's own");
    EXPECT_FALSE(fs::exists(dir.File("nowhere")));
    EXPECT_FALSE(fs::exists(dir.File("r.jfw")));
    EXPECT_FALSE(fs::exists(dir.File("r.jfw." + std::to_string(c.taken.size() + 1) + ".repair")));
  }
}

// A rewrite that a crash or an end interrupted leaves its file beside the leftover. The next
// repair of that leftover removes such files (regular, of a rewrite's names, held by nobody) and
// reports them, whether the leftover then needs a rewrite or not; anything else stays.
TEST(JpegStreamRecovery, AnInterruptedRewriteIsRemovedBeforeTheRepairStartsAgain) {
  const std::vector<std::string> frames = ThreeFrames();
  const std::vector<size_t> at = FrameOffsets(frames);
  const std::vector<std::string> interrupted = {"r.jfw.17.repair", "r.jfw.2.repair",
                                                "r.jfw.repair"};
  const std::vector<std::string> others = {"r.jfw.1.repair", "r.jfw.02.repair", "r.jfw.x.repair",
                                           "r.jfw.repair.kept", "other.jfw.repair"};
  for (const bool damaged : {false, true}) {
    SCOPED_TRACE(damaged ? "damage between frames" : "a clean end");
    test::TempDir dir;
    WriteRecording(dir.File("r.jfw"), frames);
    std::string leftover = ReadBytes(dir.File("r.jfw"));
    if (damaged) leftover[at[1] + 40] ^= 1;
    WriteBytes(dir.File("r.jfw"), leftover);
    for (const std::string& name : interrupted) WriteBytes(dir.File(name), leftover.substr(0, 900));
    for (const std::string& name : others) WriteBytes(dir.File(name), "not a rewrite");

    const TRecovery recovery = RecoverJpegStream(dir.File("r.jfw"));
    ASSERT_EQ(recovery.outcome, TRecoveryOutcome::kClosed);
    std::vector<std::string> removed;
    for (const std::string& name : interrupted) removed.push_back(dir.File(name));
    EXPECT_EQ(recovery.rewrites_removed, removed);
    EXPECT_TRUE(recovery.in_the_way.empty()) << "the rewrite took the first name";
    for (const std::string& name : interrupted) EXPECT_FALSE(fs::exists(dir.File(name))) << name;
    for (const std::string& name : others) EXPECT_EQ(ReadBytes(dir.File(name)), "not a rewrite");
    TFileJpegStream stream;
    stream.Open(recovery.name, TCustomJpegStream::kModeRead);
    EXPECT_EQ(PlayAll(stream).size(), damaged ? 2u : 3u);
  }
}

// The rewrite takes the leftover's place: others sharing the folder keep the access they had.
TEST(JpegStreamRecovery, ARewriteKeepsTheLeftoversModeAndGroup) {
  test::TempDir dir;
  const std::vector<std::string> frames = ThreeFrames();
  WriteRecording(dir.File("r.jfw"), frames);
  std::string damaged = ReadBytes(dir.File("r.jfw"));
  damaged[FrameOffsets(frames)[1] + 40] ^= 1;
  WriteBytes(dir.File("r.jfw"), damaged);
  struct stat before {};
  ASSERT_EQ(::stat(dir.File("r.jfw").c_str(), &before), 0);
  const gid_t group = ::geteuid() == 0 ? before.st_gid + 4242 : before.st_gid;
  ASSERT_EQ(::chown(dir.File("r.jfw").c_str(), static_cast<uid_t>(-1), group), 0);
  ASSERT_EQ(::chmod(dir.File("r.jfw").c_str(), 0664), 0);

  const std::string closed = RecoverJpegStream(dir.File("r.jfw")).name;
  struct stat after {};
  ASSERT_EQ(::stat(closed.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 07777, 0664u);
  EXPECT_EQ(after.st_gid, group);
}

// A recording reserves disk blocks past its end while it is written; a crash leaves them taken.
// Whether the repair cuts the file, rewrites it or keeps it whole, they go back.
TEST(JpegStreamRecovery, ARepairedFileGivesItsReservedBlocksBack) {
  const std::vector<std::string> frames = ThreeFrames();
  const std::vector<size_t> at = FrameOffsets(frames);
  struct Case {
    const char* name;
    std::function<void(std::string& bytes)> crash;
  };
  const Case cases[] = {
      {"whole", [](std::string&) {}},
      {"a frame cut off", [&](std::string& b) { b += b.substr(at[0], 50); }},
      {"damage between frames", [&](std::string& b) { b[at[1] + 40] ^= 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    WriteRecording(dir.File("r.jfw"), frames);
    std::string bytes = ReadBytes(dir.File("r.jfw"));
    c.crash(bytes);
    WriteBytes(dir.File("r.jfw"), bytes);
    {
      // Reserved past the stream's back, so its close keeps the reserve, as a crash does.
      TFileStream file(dir.File("r.jfw"), fmOpenReadWrite);
      const int reserved = ::fallocate(file.Handle(), FALLOC_FL_KEEP_SIZE, file.Size(), 8 << 20);
      ASSERT_EQ(reserved, 0) << "a file system without reservations";
    }
    struct stat info {};
    ASSERT_EQ(::stat(dir.File("r.jfw").c_str(), &info), 0);
    ASSERT_GE(info.st_blocks * 512, 8 << 20) << "the crash left the reserve";

    const std::string closed = RecoverJpegStream(dir.File("r.jfw")).name;
    ASSERT_EQ(::stat(closed.c_str(), &info), 0);
    EXPECT_LT(info.st_blocks * 512, info.st_size + 64 * 1024);
  }
}

// The bytes this process has read so far.
int64_t BytesReadSoFar() {
  std::ifstream io("/proc/self/io");
  for (std::string line; std::getline(io, line);)
    if (line.starts_with("rchar: ")) return std::stoll(line.substr(7));
  return -1;
}

// A leftover that takes long to scan (here 32 MB behind its one frame, with no frame magic) ends
// at the first read after the end is requested, and stays as it was for the next start.
TEST(JpegStreamRecovery, AnEndRequestStopsTheScanAtItsNextRead) {
  test::TempDir dir;
  constexpr int64_t kJunkBytes = 32 << 20;
  WriteRecording(dir.File("r.jfw"), {JpegOfWidth(16)});
  const std::string recording = ReadBytes(dir.File("r.jfw"));
  const std::string leftover = recording + std::string(kJunkBytes, 'x');
  WriteBytes(dir.File("r.jfw"), leftover);
  WriteBytes(dir.File("s.jfw"), leftover);

  int asked = 0;
  int64_t start = BytesReadSoFar();
  EXPECT_THROW(RecoverJpegStream(dir.File("r.jfw"), [&asked] { return ++asked > 4; }), EAbort);
  const int64_t read_until_ended = BytesReadSoFar() - start;
  EXPECT_EQ(ReadBytes(dir.File("r.jfw")), leftover);

  start = BytesReadSoFar();
  EXPECT_EQ(RecoverJpegStream(dir.File("s.jfw"), [] { return false; }).outcome,
            TRecoveryOutcome::kClosed);
  const int64_t read_whole = BytesReadSoFar() - start;
  EXPECT_GE(read_whole, kJunkBytes);
  EXPECT_LT(read_until_ended, 1 << 20) << "of " << read_whole;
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
  EXPECT_EQ(RecoverJpegStream(other).outcome, TRecoveryOutcome::kLeftAlone);
  EXPECT_EQ(ReadBytes(other), writing);
  ASSERT_EQ(writer.Ask("unlock"), "unlocked");
  EXPECT_EQ(RecoverJpegStream(other).name, dir.File("LKP20260301100002000.jfs"));

  const std::string own = dir.File("LKP20260301110000000.jfw");
  {
    TFileJpegStream stream;
    stream.Open(own, TCustomJpegStream::kModeWrite);
    TStringStream jpeg(frames[0]);
    stream.WriteFrame(jpeg, kStartMs);
    const std::string written = ReadBytes(own);
    EXPECT_EQ(RecoverJpegStream(own).outcome, TRecoveryOutcome::kLeftAlone)
        << "this process's own recording";
    test::PeerProcess another("file_writer.py", {own});
    EXPECT_EQ(another.Ask("lock"), "refused") << "another process";
    EXPECT_EQ(ReadBytes(own), written);
    // Renamed while open, it keeps its lock.
    ASSERT_TRUE(stream.TryRename(dir.File("LKP20260301110000500.jfs")));
    test::PeerProcess viewer("file_writer.py", {stream.GetFileName()});
    EXPECT_EQ(viewer.Ask("lock"), "refused");
  }
  test::PeerProcess after("file_writer.py", {dir.File("LKP20260301110000500.jfs")});
  EXPECT_EQ(after.Ask("lock"), "locked") << "closed, nobody holds it";
}

}  // namespace
}  // namespace lkp
