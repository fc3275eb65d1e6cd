#include "platform/alarm_sound.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.h"

namespace lkp {
namespace {

// Build machines have no sound device: every play must come back at once and quietly.
TEST(AlarmSoundTest, PlayingWhatCannotBePlayedIsIgnored) {
  test::TempDir dir;
  std::ofstream(dir.File("not-a-sound.wav")) << "RIFF but not really";
  TAlarmSound sound;
  EXPECT_NO_THROW(sound.Play(dir.File("missing.wav")));
  EXPECT_NO_THROW(sound.Play(dir.File("not-a-sound.wav")));
  EXPECT_NO_THROW(sound.Play(dir.File("not-a-sound.wav")));
  EXPECT_NO_THROW(sound.Stop());
}

}  // namespace
}  // namespace lkp
