// The repair of a damaged leftover on a disk without room for a copy of it: its frames are moved
// down within the file. A crash at any moment of that repair (here the repair's process ends at
// the n-th time it asks whether to end, for every n) leaves a file that the next repair closes
// with each frame once and in order.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "jpeg_stream_files.h"
#include "platform/bitmap.h"
#include "platform/jpeg_codec.h"
#include "support/small_volume.h"
#include "support/temp_dir.h"
#include "surveillance/vs_jpeg_stream.h"
#include "surveillance/vs_jpeg_stream_recovery.h"

namespace lkp {
namespace {

namespace fs = std::filesystem;
using namespace test::jpeg_stream_files;

constexpr int kEndedAsACrash = 42;

// A picture of noise: its JPEG takes more than a byte a pixel, so that moving one frame takes
// several of the repair's reads.
std::string NoiseJpeg(int width, int height, uint32_t seed) {
  TBitmap picture(width, height);
  std::mt19937 random(seed);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = picture.ScanLine(y);
    for (int x = 0; x < width * 3; ++x) row[x] = static_cast<uint8_t>(random());
  }
  TJpegEncoder encoder;
  const auto bytes = encoder.Encode(picture, 95);
  return {bytes.begin(), bytes.end()};
}

// Repairs `file_name` in a child process that ends at once, as in a crash, when the repair asks
// for the `ask`-th time whether to end. True when it ended so; false when the repair was done
// before.
bool RepairEndingAtAsk(const std::string& file_name, int ask) {
  const pid_t child = fork();
  if (child == 0) {
    int asked = 0;
    try {
      RecoverJpegStream(file_name, [&asked, ask] {
        if (++asked == ask) _exit(kEndedAsACrash);
        return false;
      });
    } catch (...) {
      _exit(1);
    }
    _exit(0);
  }
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) &&
              (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == kEndedAsACrash))
      << "status " << status;
  return WIFEXITED(status) && WEXITSTATUS(status) == kEndedAsACrash;
}

// The time stamps of the frames a reader plays from `file_name` to its end, each frame's bytes
// being those of the frame of that time in `frames`; empty when one is not, or reading fails.
std::vector<int64_t> PlayedTimes(const std::string& file_name,
                                 const std::map<int64_t, std::string>& frames) {
  std::vector<int64_t> times;
  bool as_written = true;
  try {
    TFileJpegStream stream;
    stream.Open(file_name, TCustomJpegStream::kModeRead);
    stream.OnFrame = [&](TCustomJpegStream& sender) {
      const auto frame = frames.find(sender.GetFrameTimeMs());
      const std::span<const uint8_t> jpeg = sender.FrameJpeg();
      as_written = as_written && frame != frames.end() &&
                   frame->second == std::string(jpeg.begin(), jpeg.end());
      times.push_back(sender.GetFrameTimeMs());
    };
    while (!stream.EndOfStream()) stream.Next();
  } catch (const std::exception& error) {
    ADD_FAILURE() << error.what();
    return {};
  }
  if (!as_written) return {};
  return times;
}

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  return names;
}

struct TDamage {
  const char* name;
  // Damages the recording of `frames`; false when frames behind the damage are no longer than
  // it, so that moving one never overwrites its own original.
  std::function<void(std::string& bytes, const std::vector<size_t>& at)> apply;
  bool shorter_than_frames;
};

void PrintTo(const TDamage& damage, std::ostream* out) {
  *out << damage.name;
}

class CompactionCrash : public ::testing::TestWithParam<TDamage> {};

TEST_P(CompactionCrash, TheNextRepairKeepsEachFrameOnceAndInOrder) {
  const TDamage& damage = GetParam();
  // Frame 3 is the largest: damaged, it leaves room for any later frame.
  std::vector<std::string> jpegs;
  for (uint32_t i = 0; i < 10; ++i) jpegs.push_back(NoiseJpeg(i == 2 ? 400 : 320, 240, i));
  test::TempDir dir;
  WriteRecording(dir.File("r.jfw"), jpegs);
  std::string leftover = ReadBytes(dir.File("r.jfw"));
  damage.apply(leftover, FrameOffsets(jpegs));
  std::map<int64_t, std::string> intact;
  std::vector<int64_t> intact_times;
  for (size_t i = 0; i < jpegs.size(); ++i) {
    if (i == 2 && !damage.shorter_than_frames) continue;
    intact_times.push_back(kStartMs + static_cast<int64_t>(i) * 1000);
    intact[intact_times.back()] = jpegs[i];
  }

  // Room for a tenth of a copy.
  test::SmallVolume volume(static_cast<int64_t>(leftover.size()) + 128 * 1024);
  if (!volume.Mounted()) GTEST_SKIP() << "no right to mount a small volume";
  const std::string file_name = volume.File("LKP20260301100000000.jfw");
  int moves_cut_short = 0;
  int frames_lost = 0;
  for (int ask = 1;; ++ask) {
    SCOPED_TRACE("ended at ask " + std::to_string(ask));
    for (const auto& entry : fs::directory_iterator(volume.Path())) fs::remove(entry.path());
    WriteBytes(file_name, leftover);

    const bool ended = RepairEndingAtAsk(file_name, ask);
    if (ended) {
      if (ReadBytes(file_name) != leftover) ++moves_cut_short;
      ASSERT_EQ(RecoverJpegStream(file_name).outcome, TRecoveryOutcome::kClosed);
    }
    const std::vector<std::string> left = FolderEntries(volume.Path());
    ASSERT_EQ(left.size(), 1u) << "the closed recording alone: " << testing::PrintToString(left);
    const std::vector<int64_t> played = PlayedTimes(volume.File(left[0]), intact);
    ASSERT_FALSE(played.empty());
    for (size_t i = 1; i < played.size(); ++i)
      ASSERT_LT(played[i - 1], played[i]) << "each frame once, in order";
    ASSERT_LE(played.size(), intact_times.size());
    const size_t lost = intact_times.size() - played.size();
    if (!ended) {
      EXPECT_EQ(played, intact_times) << "a repair to its end";
      break;
    }
    if (damage.shorter_than_frames) {
      ASSERT_LE(lost, 1u) << "the frame being moved, at most";
    } else {
      ASSERT_EQ(lost, 0u);
    }
    frames_lost += static_cast<int>(lost);
  }
  EXPECT_GE(moves_cut_short, 10) << "the move was ended at many moments";
  if (!damage.shorter_than_frames) {
    EXPECT_EQ(frames_lost, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Damages, CompactionCrash,
    ::testing::Values(TDamage{"ALargeFrameDamaged",
                              [](std::string& bytes, const std::vector<size_t>& at) {
                                bytes[at[2] + TCustomJpegStream::kFrameHeaderSize + 1000] ^= 0x01;
                              },
                              false},
                      TDamage{"AFewBytesBetweenFrames",
                              [](std::string& bytes, const std::vector<size_t>& at) {
                                bytes.insert(at[3], std::string(300, 'x'));
                              },
                              true}),
    [](const ::testing::TestParamInfo<TDamage>& info) { return info.param.name; });

}  // namespace
}  // namespace lkp
