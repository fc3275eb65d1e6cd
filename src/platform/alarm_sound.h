#pragma once
// Plays the alarm sound file in the background. Playing is best effort: a machine without a
// sound device, or a file that cannot be played, stays silent and nothing is reported.

#include <string>

struct ca_context;

namespace lkp {

// Whether anything could play a sound: an ALSA playback device in `device_dir` (/dev/snd) or a
// sound server's socket in `runtime_dir` (the user's runtime folder).
bool HasSoundOutput(const std::string& device_dir, const std::string& runtime_dir);

class TAlarmSound {
 public:
  TAlarmSound();
  ~TAlarmSound();
  TAlarmSound(const TAlarmSound&) = delete;
  TAlarmSound& operator=(const TAlarmSound&) = delete;

  // Starts `wav_path` from its beginning, cutting off a sound that still plays; returns at once.
  void Play(const std::string& wav_path);
  void Stop();

 private:
  ca_context* context_ = nullptr;
};

}  // namespace lkp
