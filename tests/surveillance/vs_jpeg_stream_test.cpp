#include "surveillance/vs_jpeg_stream.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "base/tools.h"
#include "jpeg_stream_files.h"
#include "platform/disk_space.h"
#include "platform/exceptions.h"
#include "platform/jpeg_codec.h"
#include "platform/streams.h"
#include "sparse_recording.h"
#include "support/fake_clock.h"
#include "support/file_size_limit.h"
#include "support/small_volume.h"
#include "support/temp_dir.h"

namespace lkp {
namespace {

namespace fs = std::filesystem;
using namespace test::jpeg_stream_files;

TEST(JpegStream, OneFrameFileHasTheDesignedBytes) {
  test::TempDir dir;
  {
    TFileJpegStream stream;
    stream.Open(dir.File("one.jfw"), TCustomJpegStream::kModeWrite);
    TStringStream data("abc");
    data.Seek(0, TSeekOrigin::soEnd);  // the whole stream counts, wherever it stands
    stream.WriteFrame(data, 0x0102030405060708);
    EXPECT_FALSE(stream.EndOfStream());
    EXPECT_EQ(stream.FramesWritten(), 1);
  }
  std::string expected("\x10\x78\x5B\xDA\x01\x00", 6);
  expected += std::string(256, '\0');
  expected += std::string("\x93\xBC\x71\xF4\x08\x07\x06\x05\x04\x03\x02\x01", 12);
  expected += std::string("\x13\x00\x03\x00\x00\x00", 6);  // checksum 19, length 3
  expected += std::string(16, '\0');
  expected += "abc";
  EXPECT_EQ(ReadBytes(dir.File("one.jfw")), expected);
}

TEST(JpegStream, EachFrameHoldsOnlyItsOwnData) {
  test::TempDir dir;
  const std::string big(8000, 'x');
  const std::string small(5000, 'y');
  WriteRecording(dir.File("r.jfw"), {big, small});
  const std::string bytes = ReadBytes(dir.File("r.jfw"));
  ASSERT_EQ(bytes.size(), 262u + 34 + 8000 + 34 + 5000);
  const size_t second = 262 + 34 + 8000;
  EXPECT_EQ(bytes.substr(second + 14, 4), std::string("\x88\x13\x00\x00", 4));  // 5000
  const uint16_t checksum = ByteChecksum11(small.data(), small.size());
  EXPECT_EQ(static_cast<uint8_t>(bytes[second + 12]), checksum & 0xFF);
  EXPECT_EQ(static_cast<uint8_t>(bytes[second + 13]), checksum >> 8);
}

TEST(JpegStream, ReaderRefusesDamagedFiles) {
  const std::vector<std::string> frames = ThreeFrames();
  const std::vector<size_t> at = FrameOffsets(frames);
  struct ReaderCase {
    const char* name;
    std::function<void(std::string&)> damage;
    const char* open_error;  // nullptr: opens
    size_t frames_before_error;
    const char* read_error;  // nullptr: reads to the end
  };
  const std::vector<ReaderCase> cases = {
      {"intact", [](std::string&) {}, nullptr, 3, nullptr},
      {"empty file", [](std::string& b) { b.clear(); }, "Stream I/O error", 0, nullptr},
      {"short stream header", [](std::string& b) { b.resize(100); }, "Stream I/O error", 0,
       nullptr},
      {"bad magic", [](std::string& b) { b[0] = '\x11'; }, "Invalid stream header", 0, nullptr},
      {"version 2", [](std::string& b) { b[4] = '\x02'; }, "Invalid stream header", 0, nullptr},
      {"header only", [](std::string& b) { b.resize(262); }, nullptr, 0, nullptr},
      {"bad frame magic", [&](std::string& b) { b[at[1]] = '\x00'; }, nullptr, 1, "Invalid frame"},
      {"negative length", [&](std::string& b) { b[at[1] + 17] = '\x80'; }, nullptr, 1,
       "Invalid frame"},
      {"checksum error", [&](std::string& b) { b[at[2] - 3] ^= 1; }, nullptr, 1, "Invalid frame"},
      // A whole frame follows, so this is no frame cut off by a crash.
      {"length past the end", [&](std::string& b) { b[at[1] + 16] ^= 0x40; }, nullptr, 1,
       "Invalid frame"},
  };
  test::TempDir dir;
  WriteRecording(dir.File("good.jfs"), frames);
  const std::string good = ReadBytes(dir.File("good.jfs"));
  for (const ReaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = good;
    c.damage(bytes);
    WriteBytes(dir.File("case.jfs"), bytes);
    TFileJpegStream stream;
    try {
      stream.Open(dir.File("case.jfs"), TCustomJpegStream::kModeRead);
      EXPECT_EQ(c.open_error, nullptr);
    } catch (const EStreamError& e) {
      ASSERT_NE(c.open_error, nullptr) << e.Message();
      EXPECT_EQ(e.Message(), c.open_error);
      continue;
    }
    size_t delivered = 0;
    stream.OnFrame = [&delivered](TCustomJpegStream&) { ++delivered; };
    try {
      while (!stream.EndOfStream()) stream.Next();
      EXPECT_EQ(c.read_error, nullptr);
    } catch (const EStreamError& e) {
      ASSERT_NE(c.read_error, nullptr) << e.Message();
      EXPECT_EQ(e.Message(), c.read_error);
    }
    EXPECT_EQ(delivered, c.frames_before_error);
    EXPECT_EQ(stream.GotoFrame(static_cast<int32_t>(c.frames_before_error)),
              static_cast<int32_t>(c.frames_before_error));
  }
}

TEST(JpegStream, PlaysForwardAndJumpsBack) {
  test::TempDir dir;
  WriteRecording(dir.File("r.jfs"), ThreeFrames());
  TFileJpegStream stream;
  stream.Open(dir.File("r.jfs"), TCustomJpegStream::kModeRead);
  EXPECT_EQ(stream.GetFileName(), dir.File("r.jfs"));
  EXPECT_EQ(PlayAll(stream), (std::vector<int>{16, 24, 32}));
  EXPECT_EQ(DateTimeToMilliseconds(stream.GetFrameTime().value()), kStartMs + 2000);

  EXPECT_EQ(stream.GotoFrame(2), 2);
  EXPECT_EQ(stream.Bitmap().Width(), 24);
  EXPECT_EQ(stream.GetFrameTimeMs(), kStartMs + 1000);
  EXPECT_EQ(stream.GotoFrame(10), 3);
  EXPECT_EQ(stream.Bitmap().Width(), 24);  // nothing delivered
  EXPECT_TRUE(stream.EndOfStream());
  EXPECT_EQ(stream.GotoFrame(0), 0);
  EXPECT_EQ(stream.Position(), TCustomJpegStream::kStreamHeaderSize);
  stream.First();
  EXPECT_EQ(stream.Bitmap().Width(), 16);
}

std::string Bytes(std::span<const uint8_t> data) {
  return {reinterpret_cast<const char*>(data.data()), data.size()};
}

// A JPEG of that width made `bytes` long by comment segments behind its start marker.
std::string PaddedJpeg(int width, size_t bytes) {
  const std::string jpeg = JpegOfWidth(width);
  std::string padded = jpeg.substr(0, 2);
  size_t missing = bytes - jpeg.size();
  while (missing > 0) {
    size_t segment = std::min<size_t>(missing, 65535 + 2);
    if (missing - segment < 4 && missing != segment) segment -= 4;  // the rest needs a segment too
    const size_t length = segment - 2;
    padded += std::string("\xFF\xFE", 2) + static_cast<char>(length >> 8) +
              static_cast<char>(length & 0xFF) + std::string(length - 2, 'p');
    missing -= segment;
  }
  return padded + jpeg.substr(2);
}

// The reader takes many frames a read: frames lying across its reads, and one larger than a read,
// arrive whole with their own bytes, forward and by jumps, and damage deep in the file is found.
TEST(JpegStream, FramesAcrossTheReadersChunksArriveWhole) {
  test::TempDir dir;
  std::vector<std::string> frames;
  for (const size_t bytes : {300'000u, 700'000u, 1'500'000u, 90'000u, 1'048'576u, 5'000u})
    frames.push_back(PaddedJpeg(WidthOfFrame(static_cast<int>(frames.size())), bytes));
  ASSERT_EQ(frames[2].size(), 1'500'000u);
  WriteRecording(dir.File("big.jfs"), frames);
  {
    TFileJpegStream stream;
    stream.Open(dir.File("big.jfs"), TCustomJpegStream::kModeRead);
    std::vector<int> expected_widths;
    for (size_t i = 0; i < frames.size(); ++i) expected_widths.push_back(WidthOfFrame(i));
    EXPECT_EQ(PlayAll(stream), expected_widths);
    for (int n = static_cast<int>(frames.size()); n >= 1; --n) {
      ASSERT_EQ(stream.GotoFrame(n), n);
      EXPECT_EQ(Bytes(stream.FrameJpeg()), frames[n - 1]) << n;
      EXPECT_EQ(stream.GetFrameTimeMs(), kStartMs + (n - 1) * 1000);
    }
  }
  std::string bytes = ReadBytes(dir.File("big.jfs"));
  bytes[FrameOffsets(frames)[4] + TCustomJpegStream::kFrameHeaderSize + 500'000] ^= 1;
  WriteBytes(dir.File("big.jfs"), bytes);
  TFileJpegStream stream;
  stream.Open(dir.File("big.jfs"), TCustomJpegStream::kModeRead);
  EXPECT_EQ(stream.GotoFrame(4), 4);
  EXPECT_THROW(stream.GotoFrame(6), EStreamError) << "every frame passed is checked";
}

TEST(JpegStream, KeepsTheStoredBytesOfTheDeliveredFrame) {
  test::TempDir dir;
  std::vector<std::string> frames = ThreeFrames();
  frames.push_back("not a picture");
  WriteRecording(dir.File("r.jfs"), frames);
  TFileJpegStream stream;
  stream.Open(dir.File("r.jfs"), TCustomJpegStream::kModeRead);
  EXPECT_TRUE(stream.FrameJpeg().empty());
  std::vector<std::string> delivered;
  stream.OnFrame = [&](TCustomJpegStream& sender) {
    delivered.push_back(Bytes(sender.FrameJpeg()));
  };
  for (int i = 0; i < 3; ++i) stream.Next();
  EXPECT_EQ(delivered, (std::vector<std::string>{frames[0], frames[1], frames[2]}));

  EXPECT_EQ(stream.GotoFrame(2), 2);
  EXPECT_EQ(stream.GotoFrame(10), 4);  // reads frames 3 and 4 without delivering them
  EXPECT_EQ(Bytes(stream.FrameJpeg()), frames[1]);
  stream.GotoFrame(3);
  EXPECT_THROW(stream.Next(), EJPEG);
  EXPECT_EQ(Bytes(stream.FrameJpeg()), frames[2]);  // the picture still shown
  EXPECT_EQ(stream.Bitmap().Width(), WidthOfFrame(3));
}

TEST(JpegStream, HandsTheDeliveredPictureOverAndDecodesIntoWhatItGets) {
  test::TempDir dir;
  WriteRecording(dir.File("r.jfs"), ThreeFrames());
  TFileJpegStream stream;
  stream.Open(dir.File("r.jfs"), TCustomJpegStream::kModeRead);
  TBitmap shown;
  stream.Next();
  stream.SwapBitmap(shown);
  EXPECT_EQ(shown.Width(), WidthOfFrame(1));
  EXPECT_TRUE(stream.Bitmap().Empty());
  stream.Next();
  stream.SwapBitmap(shown);
  EXPECT_EQ(shown.Width(), WidthOfFrame(2));
  EXPECT_EQ(stream.Bitmap().Width(), WidthOfFrame(1));
  stream.Next();
  EXPECT_EQ(stream.Bitmap().Width(), WidthOfFrame(3));
  EXPECT_EQ(shown.Width(), WidthOfFrame(2));
}

TEST(JpegStream, GotoFrameDecodesOnlyTheFrameItStopsAt) {
  test::TempDir dir;
  // Frames 1 and 2 carry valid checksums but no picture.
  WriteRecording(dir.File("r.jfs"), {"not a picture", "neither", JpegOfWidth(40)});
  TFileJpegStream stream;
  stream.Open(dir.File("r.jfs"), TCustomJpegStream::kModeRead);
  int delivered = 0;
  stream.OnFrame = [&delivered](TCustomJpegStream&) { ++delivered; };
  EXPECT_EQ(stream.GotoFrame(3), 3);
  EXPECT_EQ(delivered, 1);
  EXPECT_EQ(stream.Bitmap().Width(), 40);
  stream.GotoFrame(0);
  EXPECT_THROW(stream.Next(), EJPEG);  // decoder errors pass through
}

TEST(JpegStream, FileCutInsideTheLastFrameEndsAfterTheOneBefore) {
  test::TempDir dir;
  const std::vector<std::string> frames = ThreeFrames();
  const std::vector<size_t> at = FrameOffsets(frames);
  WriteRecording(dir.File("r.jfw"), frames);
  const std::string whole = ReadBytes(dir.File("r.jfw"));
  for (size_t cut = at[2]; cut < at[3]; ++cut) {
    SCOPED_TRACE(cut);
    WriteBytes(dir.File("cut.jfw"), whole.substr(0, cut));
    TFileJpegStream stream;
    stream.Open(dir.File("cut.jfw"), TCustomJpegStream::kModeRead);
    ASSERT_EQ(PlayAll(stream), (std::vector<int>{16, 24}));
    EXPECT_EQ(stream.GetFrameTimeMs(), kStartMs + 1000);
    stream.Next();  // still nothing
    EXPECT_EQ(stream.GotoFrame(3), 2);
  }
}

// A recording may be watched while it is written: the reader finds the frames added since it
// reached the end, and reading calls on the writer leave it appending.
TEST(JpegStream, ReaderFollowsARecordingThatGrows) {
  test::TempDir dir;
  const std::vector<std::string> frames = ThreeFrames();
  TFileJpegStream writer;
  writer.Open(dir.File("live.jfw"), TCustomJpegStream::kModeWrite);
  TStringStream first(frames[0]);
  writer.WriteFrame(first, kStartMs);

  TFileJpegStream reader;
  reader.Open(dir.File("live.jfw"), TCustomJpegStream::kModeRead);
  EXPECT_EQ(PlayAll(reader), (std::vector<int>{16}));

  EXPECT_EQ(writer.GotoFrame(1), 0);
  EXPECT_FALSE(writer.SkipFrame());
  for (size_t i = 1; i < frames.size(); ++i) {
    TStringStream jpeg(frames[i]);
    writer.WriteFrame(jpeg, kStartMs + static_cast<int64_t>(i) * 1000);
  }
  EXPECT_EQ(PlayAll(reader), (std::vector<int>{24, 32}));
  EXPECT_EQ(reader.Position(), static_cast<int64_t>(FrameOffsets(frames).back()));
  EXPECT_EQ(reader.GotoFrame(3), 3);
}

// The writer's frame may be only partly on disk when the reader gets there.
TEST(JpegStream, FollowerReadsAFrameThatWasHalfWrittenAtItsFirstPass) {
  const std::vector<std::string> frames = ThreeFrames();
  const std::vector<size_t> at = FrameOffsets(frames);
  test::TempDir dir;
  WriteRecording(dir.File("whole.jfs"), frames);
  const std::string whole = ReadBytes(dir.File("whole.jfs"));
  for (size_t split : {at[1] + 10, at[1] + 34, at[1] + 40, at[2] - 1}) {
    SCOPED_TRACE(split);
    WriteBytes(dir.File("live.jfw"), whole.substr(0, split));
    TFileJpegStream reader;
    reader.Open(dir.File("live.jfw"), TCustomJpegStream::kModeRead);
    EXPECT_EQ(PlayAll(reader), (std::vector<int>{16}));
    EXPECT_EQ(reader.Position(), static_cast<int64_t>(at[1]));
    {
      TFileStream file(dir.File("live.jfw"), fmOpenReadWrite);
      file.Seek(0, TSeekOrigin::soEnd);
      file.WriteBuffer(whole.data() + split, static_cast<int64_t>(whole.size() - split));
    }
    EXPECT_EQ(PlayAll(reader), (std::vector<int>{24, 32}));
  }
}

TEST(JpegStream, EmptyRecordingLeavesNoFile) {
  test::TempDir dir;
  { TFileJpegStream().Open(dir.File("empty.jfw"), TCustomJpegStream::kModeWrite); }
  EXPECT_FALSE(fs::exists(dir.File("empty.jfw")));

  const std::string jpeg = JpegOfWidth(16);
  WriteRecording(dir.File("one.jfw"), {jpeg});
  EXPECT_EQ(fs::file_size(dir.File("one.jfw")), 262 + 34 + jpeg.size());

  // What could not be created is not deleted either.
  fs::create_directory(dir.File("folder"));
  {
    TFileJpegStream stream;
    EXPECT_THROW(stream.Open(dir.File("folder"), TCustomJpegStream::kModeWrite), EFCreateError);
  }
  EXPECT_TRUE(fs::is_directory(dir.File("folder")));
}

TEST(JpegStream, FullDiskKeepsEveryEarlierFrame) {
  test::TempDir dir;
  const std::string frame(10'000, 'f');
  const size_t frame_size = 34 + frame.size();
  int written = 0;
  {
    TFileJpegStream stream;
    stream.Open(dir.File("r.jfw"), TCustomJpegStream::kModeWrite);
    test::FileSizeLimit limit(262 + 3 * frame_size + frame_size / 2);
    try {
      for (;; ++written) {
        TStringStream jpeg(frame);
        stream.WriteFrame(jpeg, kStartMs + written);
      }
    } catch (const EStreamError& e) {
      EXPECT_EQ(e.Message(), "Stream I/O error");
    }
    EXPECT_EQ(written, 3);
    EXPECT_EQ(stream.FramesWritten(), 3);
    EXPECT_EQ(fs::file_size(dir.File("r.jfw")), 262 + 3 * frame_size);

    limit.Lift();  // space returns
    TStringStream jpeg(frame);
    stream.WriteFrame(jpeg, kStartMs + 99);
    EXPECT_EQ(stream.FramesWritten(), 4);
  }
  TFileJpegStream reader;
  reader.Open(dir.File("r.jfw"), TCustomJpegStream::kModeRead);
  std::vector<int64_t> times;
  while (reader.SkipFrame()) times.push_back(reader.GetFrameTimeMs() - kStartMs);
  EXPECT_EQ(times, (std::vector<int64_t>{0, 1, 2, 99}));
}

TEST(JpegStream, ReadsASparseRecordingBeyond2GiB) {
  test::TempDir dir;
  test::WriteSparseRecording(dir.File("big.jfs"), JpegOfWidth(16), JpegOfWidth(48), kStartMs,
                             kStartMs + 5000);
  TFileJpegStream stream;
  stream.Open(dir.File("big.jfs"), TCustomJpegStream::kModeRead);
  EXPECT_EQ(stream.GotoFrame(test::kSparseRecordingFrames), test::kSparseRecordingFrames);
  EXPECT_EQ(stream.Bitmap().Width(), 48);
  EXPECT_EQ(stream.GetFrameTimeMs(), kStartMs + 5000);
  EXPECT_TRUE(stream.EndOfStream());
  EXPECT_GT(stream.Position(), int64_t{1} << 31);
}

// What others left at a recording's name, in a folder they share.
struct Occupant {
  const char* name;
  std::function<void(const test::TempDir& dir, const std::string& path)> make;
};

const Occupant kOccupants[] = {
    {"a file", [](const test::TempDir&, const std::string& path) { WriteBytes(path, "theirs"); }},
    {"a dangling link",
     [](const test::TempDir& dir, const std::string& path) {
       fs::create_symlink(dir.File("their file"), path);
     }},
    {"a link to a file",
     [](const test::TempDir& dir, const std::string& path) {
       WriteBytes(dir.File("their file"), "theirs");
       fs::create_symlink(dir.File("their file"), path);
     }},
};

// The entry at `path` and what it leads to, as they are now.
std::string EntryAndTarget(const test::TempDir& dir, const std::string& path) {
  std::error_code ignored;
  return fs::read_symlink(path, ignored).string() + "|" + test::ReadFileBytes(path) + "|" +
         test::ReadFileBytes(dir.File("their file"));
}

// A recording is created new and closed by a rename that never replaces: whatever another left
// at the name (a file, a link, a dangling link) stays as it was, the recording is refused that
// name and takes another, and both files survive whole.
TEST(JpegStream, ARecordingNeverTakesANameAnotherEntryHolds) {
  const std::string jpeg = JpegOfWidth(16);
  for (const Occupant& occupant : kOccupants) {
    SCOPED_TRACE(occupant.name);
    test::TempDir dir;
    occupant.make(dir, dir.File("taken.jfw"));
    occupant.make(dir, dir.File("taken.jfs"));
    const std::string before = EntryAndTarget(dir, dir.File("taken.jfw"));

    TFileJpegStream recording;
    EXPECT_FALSE(recording.TryCreate(dir.File("taken.jfw")));
    EXPECT_THROW(TFileJpegStream().Open(dir.File("taken.jfw"), TCustomJpegStream::kModeWrite),
                 EFCreateError);
    ASSERT_TRUE(recording.TryCreate(dir.File("mine.jfw")));
    recording.WriteFrame(std::span(reinterpret_cast<const uint8_t*>(jpeg.data()), jpeg.size()),
                         kStartMs);
    EXPECT_FALSE(recording.TryRename(dir.File("taken.jfs")));
    EXPECT_EQ(recording.GetFileName(), dir.File("mine.jfw"));
    ASSERT_TRUE(recording.TryRename(dir.File("mine.jfs")));
    EXPECT_EQ(recording.GetFileName(), dir.File("mine.jfs"));
    EXPECT_FALSE(fs::exists(dir.File("mine.jfw")));
    recording.WriteFrame(std::span(reinterpret_cast<const uint8_t*>(jpeg.data()), jpeg.size()),
                         kStartMs + 1000);

    EXPECT_EQ(EntryAndTarget(dir, dir.File("taken.jfw")), before);
    EXPECT_EQ(EntryAndTarget(dir, dir.File("taken.jfs")), before);
    TFileJpegStream reader;
    reader.Open(dir.File("mine.jfs"), TCustomJpegStream::kModeRead);
    EXPECT_EQ(PlayAll(reader), (std::vector<int>{16, 16}));
  }
}

// Another user sharing the folder reads the recordings, as before.
TEST(JpegStream, ARecordingIsReadableByOthers) {
  test::TempDir dir;
  const mode_t umask_before = ::umask(022);
  WriteRecording(dir.File("r.jfw"), ThreeFrames());
  ::umask(umask_before);
  EXPECT_EQ(fs::status(dir.File("r.jfw")).permissions(), fs::perms(0644));
}

// The viewer opens what the user picks: a link to a recording plays, a FIFO is refused at once
// rather than waiting for a writer that never comes.
TEST(JpegStream, ReadingRefusesAFifoAtOnceAndFollowsALink) {
  test::TempDir dir;
  WriteRecording(dir.File("r.jfs"), ThreeFrames());
  fs::create_symlink(dir.File("r.jfs"), dir.File("link.jfs"));
  ASSERT_EQ(::mkfifo(dir.File("fifo.jfs").c_str(), 0600), 0);
  {
    TFileJpegStream linked;
    linked.Open(dir.File("link.jfs"), TCustomJpegStream::kModeRead);
    EXPECT_EQ(PlayAll(linked), (std::vector<int>{16, 24, 32}));
  }
  try {
    TFileJpegStream().Open(dir.File("fifo.jfs"), TCustomJpegStream::kModeRead);
    FAIL() << "a FIFO opened";
  } catch (const EFOpenError& error) {
    EXPECT_NE(error.Message().find("It is not a regular file"), std::string::npos)
        << error.Message();
  }
}

// The free space is asked of the open file: a folder removed under it does not make the disk
// unreadable (nor stop the floor from holding). When the file system does not answer, the stream
// says so in a line and recording goes on.
TEST(JpegStream, ReportsFreeSpaceOfTheOpenFileOrSaysWhyNot) {
  test::FakeClock clock;
  test::TempDir dir;
  fs::create_directory(dir.File("folder"));
  std::vector<std::string> log;
  TFileJpegStream recording;
  recording.OnLog = [&log](TFileJpegStream&, const std::string& text) { log.push_back(text); };
  recording.Open(dir.File("folder/r.jfw"), TCustomJpegStream::kModeWrite);
  TStringStream jpeg(JpegOfWidth(16));
  recording.WriteFrame(jpeg, kStartMs);
  const int32_t percent = recording.GetDiskFreePercent();
  EXPECT_GE(percent, 0);
  EXPECT_LE(percent, 100);

  fs::remove_all(dir.File("folder"));
  clock.Advance(TFileJpegStream::kDiskSpaceRefreshMs);
  EXPECT_NEAR(recording.GetDiskFreePercent(), percent, 1);
  EXPECT_TRUE(log.empty());

  SetFileSystemQuery([](const std::string&) { return std::nullopt; });
  clock.Advance(TFileJpegStream::kDiskSpaceRefreshMs);
  const int32_t unreadable = recording.GetDiskFreePercent();
  SetFileSystemQuery({});
  EXPECT_EQ(unreadable, 100);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find(dir.File("folder")), std::string::npos) << log[0];
}

// Asked before every frame, the file system is read once a second; the frames written in between
// count against its answer, so a recording that fills the disk within that second still stops.
// The space reserved ahead of the file is free for this count: the file system counts it as
// used, yet the frames that fill it take nothing more.
TEST(JpegStream, FreeSpaceIsReadOnceASecondLessWhatWasWrittenSince) {
  test::FakeClock clock;
  test::TempDir dir;
  constexpr int64_t kTotalBytes = 100'000'000;
  constexpr int64_t kFrameBytes = 1'000'000;  // its header included
  constexpr int64_t kReserved = TFileJpegStream::kReservedAheadBytes;
  int queries = 0;
  int64_t available_bytes = 50'000'000;
  SetFileSystemQuery([&](const std::string&) {
    ++queries;
    return TFileSystemFigures{.block_bytes = 1000,
                              .total_blocks = kTotalBytes / 1000,
                              .free_blocks = static_cast<uint64_t>(available_bytes / 1000),
                              .available_blocks = static_cast<uint64_t>(available_bytes / 1000)};
  });
  struct Restore {
    ~Restore() { SetFileSystemQuery({}); }
  } restore;
  const auto percent = [&](int64_t free_bytes) {
    return static_cast<int32_t>(std::max<int64_t>(free_bytes, 0) * 100 / kTotalBytes);
  };
  TFileJpegStream recording;
  recording.Open(dir.File("r.jfw"), TCustomJpegStream::kModeWrite);
  EXPECT_EQ(recording.GetDiskFreePercent(), 50);
  const std::vector<uint8_t> frame(kFrameBytes - TCustomJpegStream::kFrameHeaderSize, 0x5A);
  // The first frame reserves kReserved behind itself; the next ones fill that reserve.
  recording.WriteFrame(frame, kStartMs);
  available_bytes = 20'000'000;  // another program fills the disk meanwhile
  EXPECT_EQ(recording.GetDiskFreePercent(), percent(50'000'000 - kFrameBytes));
  recording.WriteFrame(frame, kStartMs + 1);
  clock.Advance(TFileJpegStream::kDiskSpaceRefreshMs - 1);
  EXPECT_EQ(recording.GetDiskFreePercent(), percent(50'000'000 - 2 * kFrameBytes));
  EXPECT_EQ(queries, 1);

  clock.Advance(1);
  const int64_t reserve_left = kReserved - kFrameBytes;
  EXPECT_EQ(recording.GetDiskFreePercent(), percent(20'000'000 + reserve_left));
  EXPECT_EQ(queries, 2);
  for (int i = 0; i < 3; ++i) recording.WriteFrame(frame, kStartMs + 2 + i);
  EXPECT_EQ(recording.GetDiskFreePercent(), percent(20'000'000 + reserve_left - 3 * kFrameBytes));

  // More written than the disk and the reserve held: nothing is free, not a wrapped-around count.
  available_bytes = 0;
  clock.Advance(TFileJpegStream::kDiskSpaceRefreshMs);
  EXPECT_EQ(recording.GetDiskFreePercent(), percent(reserve_left - 3 * kFrameBytes));
  for (int i = 0; i < 5; ++i) recording.WriteFrame(frame, kStartMs + 5 + i);
  EXPECT_EQ(recording.GetDiskFreePercent(), 0);
}

// A small volume a quarter free, with the floor at 5 %: the 8 MB reserved ahead of the recording
// take a fifth of the volume, which the file system counts as used at once. The floor must not
// stop the recording for it; the share counted is the one df shows once the file is closed.
TEST(JpegStream, SpaceReservedAheadCountsAsFreeOnASmallVolume) {
  test::FakeClock clock;
  test::SmallVolume volume(40 * 1024 * 1024);
  if (!volume.Mounted()) GTEST_SKIP() << "no right to mount a volume";
  volume.FillUntilFree(24);
  const std::string jpeg(7000, 'j');
  int32_t lowest = 100;
  {
    TFileJpegStream recording;
    recording.Open(volume.File("r.jfw"), TCustomJpegStream::kModeWrite);
    for (int i = 0; i < 20; ++i) {
      recording.WriteFrame(std::span(reinterpret_cast<const uint8_t*>(jpeg.data()), jpeg.size()),
                           kStartMs + i * 100);
      clock.Advance(TFileJpegStream::kDiskSpaceRefreshMs);
      lowest = std::min(lowest, recording.GetDiskFreePercent());
    }
    EXPECT_LT(test::FreeSharePercent(volume.Path()), 10) << "the reserve is taken while recording";
  }
  EXPECT_GE(lowest, 20);
  EXPECT_NEAR(lowest, test::FreeSharePercent(volume.Path()), 1);
}

}  // namespace
}  // namespace lkp
