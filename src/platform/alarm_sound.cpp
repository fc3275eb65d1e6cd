/*
 * Plays an alarm file through libcanberra, creating the context only on the first Play that finds
 * a sound output or a remote sound server. Play and Stop share one sound id, so each Play first
 * cancels whatever alarm still sounds. The destructor frees the context when one was made.
 */
#include "platform/alarm_sound.h"

#include <canberra.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/user_dirs.h"

namespace lkp {
namespace {

// One id for every alarm, so cancelling it stops only this player's sound.
constexpr uint32_t kSoundId = 1;

// ALSA names playback devices pcmC<card>D<device>p.
bool IsPlaybackDevice(const std::string& name) {
  // "pcmC0D0p" passes; the capture device "pcmC0D0c" and "controlC0" do not.
  return name.starts_with("pcmC") && name.ends_with("p");
}

}  // namespace

bool HasSoundOutput(const std::string& device_dir, const std::string& runtime_dir) {
  std::error_code error;
  // The PulseAudio and PipeWire sockets; an empty runtime folder is skipped because the path would
  // otherwise point at the root folder.
  for (const char* socket : {"pulse/native", "pipewire-0"}) {
    if (!runtime_dir.empty() && std::filesystem::exists(runtime_dir + "/" + socket, error))
      return true;
  }
  // The error_code overloads make a missing device folder end the loop and give false instead of
  // throwing.
  std::filesystem::directory_iterator entries(device_dir, error);
  for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    if (IsPlaybackDevice(entries->path().filename().string())) return true;
  }
  return false;
}

TAlarmSound::TAlarmSound() = default;

TAlarmSound::~TAlarmSound() {
  if (context_ != nullptr) ca_context_destroy(context_);
}

void TAlarmSound::Play(const std::string& wav_path) {
  if (context_ == nullptr) {
    // Without an output the sound library only complains on standard error at every alarm.
    const bool remote_server = std::getenv("PULSE_SERVER") != nullptr;
    // With no output the context stays null, so this check runs again at every Play until a device
    // appears.
    if (!remote_server && !HasSoundOutput("/dev/snd", GetUserRuntimeDir())) return;
    if (ca_context_create(&context_) != CA_SUCCESS) {
      // Kept null so Stop and the destructor skip it and the next Play tries again.
      context_ = nullptr;
      return;
    }
  }
  ca_context_cancel(context_, kSoundId);
  ca_context_play(context_, kSoundId, CA_PROP_MEDIA_FILENAME, wav_path.c_str(),
                  CA_PROP_CANBERRA_CACHE_CONTROL, "never", nullptr);
}

void TAlarmSound::Stop() {
  if (context_ != nullptr) ca_context_cancel(context_, kSoundId);
}

}  // namespace lkp
