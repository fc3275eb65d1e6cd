#include "platform/alarm_sound.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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

// Without an output nothing is tried, so the sound library has nothing to complain about.
TEST(AlarmSoundTest, AnOutputIsAPlaybackDeviceOrASoundServerSocket) {
  struct Case {
    const char* name;
    std::vector<std::string> devices;  // in the device folder
    std::vector<std::string> runtime;  // in the runtime folder
    bool output;
  };
  const Case cases[] = {
      {"nothing", {}, {}, false},
      {"capture and control devices only", {"controlC0", "pcmC0D0c", "timer"}, {}, false},
      {"a playback device", {"controlC0", "pcmC0D0p"}, {}, true},
      {"a sound server", {}, {"pulse/native"}, true},
      {"a media server", {}, {"pipewire-0"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const std::string devices = dir.File("snd");
    const std::string runtime = dir.File("runtime");
    std::filesystem::create_directories(devices);
    std::filesystem::create_directories(runtime + "/pulse");
    for (const std::string& name : c.devices) std::ofstream(devices + "/" + name);
    for (const std::string& name : c.runtime) std::ofstream(runtime + "/" + name);
    EXPECT_EQ(HasSoundOutput(devices, runtime), c.output);
  }
  test::TempDir dir;
  EXPECT_FALSE(HasSoundOutput(dir.File("missing"), "")) << "no folders at all";
}

}  // namespace
}  // namespace lkp
