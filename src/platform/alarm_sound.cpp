#include "platform/alarm_sound.h"

#include <canberra.h>

namespace lkp {
namespace {

constexpr uint32_t kSoundId = 1;

}  // namespace

TAlarmSound::TAlarmSound() = default;

TAlarmSound::~TAlarmSound() {
  if (context_ != nullptr) ca_context_destroy(context_);
}

void TAlarmSound::Play(const std::string& wav_path) {
  if (context_ == nullptr && ca_context_create(&context_) != CA_SUCCESS) {
    context_ = nullptr;
    return;
  }
  ca_context_cancel(context_, kSoundId);
  ca_context_play(context_, kSoundId, CA_PROP_MEDIA_FILENAME, wav_path.c_str(),
                  CA_PROP_CANBERRA_CACHE_CONTROL, "never", nullptr);
}

void TAlarmSound::Stop() {
  if (context_ != nullptr) ca_context_cancel(context_, kSoundId);
}

}  // namespace lkp
