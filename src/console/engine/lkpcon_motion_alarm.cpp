/*
 * Decides what each picture sets off. Every motion picture may be mailed, within a per-window
 * limit, and may be uploaded by FTP. After alarm_limit motion pictures in a row come the log line,
 * the sound, the status mail and the training question. The mail limit counts the mails sent minus
 * those given back through TGivenBackPlaces, whose Notice callbacks count only in the window they
 * were made in. The sound is the configured file, a copy written to the data folder, or the
 * program resource held in memory.
 */
#include "console/engine/lkpcon_motion_alarm.h"

#include <filesystem>
#include <mutex>

#include "base/file_tools.h"
#include "console/settings/lkpcon_data_folder.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/exceptions.h"
#include "platform/memory_file.h"
#include "platform/program_resources.h"

namespace lkp {
namespace {

constexpr int64_t kMsPerMinute = 60000;
constexpr int kMotionStatusEvent = 0;
constexpr char kFrameTimePattern[] = "dd.mm.yyyy hh:nn:ss:zzz";
constexpr char kBuiltInSound[] = "ALSOUND";
constexpr char kBuiltInSoundFile[] = "alm.wav";

}  // namespace

// The places of the e-mail window that pictures dropped unsent gave back: the sending side gives
// them from any thread, and only to the window they were counted in.
class TGivenBackPlaces : public std::enable_shared_from_this<TGivenBackPlaces> {
 public:
  // For a picture counted in the window now running.
  std::function<void()> Notice() {
    std::lock_guard lock(mutex_);
    // The callback holds a shared pointer, so it stays usable after the alarm is gone. The window
    // number it captures makes a late give-back count in no later window.
    return [places = shared_from_this(), window = window_] {
      std::lock_guard lock(places->mutex_);
      if (places->window_ == window) ++places->count_;
    };
  }
  void NewWindow() {
    std::lock_guard lock(mutex_);
    ++window_;
    // The count restarts, and callbacks from older windows now compare unequal and are ignored.
    count_ = 0;
  }
  int Count() const {
    std::lock_guard lock(mutex_);
    return count_;
  }

 private:
  mutable std::mutex mutex_;
  uint64_t window_ = 0;
  int count_ = 0;
};

TMotionAlarm::TMotionAlarm(TMotionAlarmOutlets outlets)
    : outlets_(std::move(outlets)), given_back_(std::make_shared<TGivenBackPlaces>()) {
  try {
    // When the resource exists, its copy in memory is the last fallback of PrepareAlarmSound.
    if (const auto sound = ReadProgramResource(kBuiltInSound))
      built_in_sound_ = std::make_unique<TMemoryFile>(kBuiltInSoundFile, *sound);
  } catch (const std::exception&) {
    // Then only the file can play it.
  }
}

TMotionAlarm::~TMotionAlarm() = default;

bool AlarmsArmedNow(bool armed_at_once, int64_t engine_start_ms, int64_t leaving_delay_ms) {
  // Example: engine start at 1000 with a delay of 30000 arms the alarms once the monotonic clock
  // passes 31000, or at once with armed_at_once.
  return armed_at_once || MonotonicMs() > engine_start_ms + leaving_delay_ms;
}

void TMotionAlarm::Picture(const TBitmap& picture, TDateTime frame_time, bool motion,
                           const TMotionAlarmSettings& settings) {
  // Mail and FTP act on every motion picture, before the row count, and do not wait for
  // alarm_limit.
  if (motion && settings.mail_on_motion) MailPicture(picture, frame_time, settings);
  if (motion && settings.ftp_on_motion && outlets_.send_ftp)
    outlets_.send_ftp(settings.ftp_file_name, picture);
  if (!motion) {
    motion_in_row_ = 0;
    return;
  }
  // Example: with alarm_limit 3, the third motion picture in a row raises the alarm and the count
  // restarts; a picture without motion in between resets it. A limit of 0 or 1 raises on each
  // motion picture.
  if (++motion_in_row_ < settings.alarm_limit) return;
  motion_in_row_ = 0;
  Raise(frame_time, settings);
}

void TMotionAlarm::MailPicture(const TBitmap& picture, TDateTime frame_time,
                               const TMotionAlarmSettings& settings) {
  const int64_t now_ms = MonotonicMs();
  // The first mail window starts at the first motion picture that reaches this point.
  if (!mail_window_start_ms_) mail_window_start_ms_ = now_ms;
  const int64_t window_end_ms =
      *mail_window_start_ms_ + settings.mail_window_minutes * kMsPerMinute;
  // The window is tested before it is renewed: the first motion picture after a window ran out
  // only opens the next one.
  if (window_end_ms >= now_ms &&
      mails_in_window_ - given_back_->Count() < settings.mails_per_window) {
    if (outlets_.send_mail)
      outlets_.send_mail(
          settings.mail_subject + " - " + FormatDateTime(kFrameTimePattern, frame_time), picture,
          given_back_->Notice());
    ++mails_in_window_;
  }
  // Example: with a 10-minute window, a motion picture at minute 11 is not mailed and restarts the
  // window at now.
  if (window_end_ms < now_ms) {
    mail_window_start_ms_ = now_ms;
    mails_in_window_ = 0;
    given_back_->NewWindow();
  }
}

void TMotionAlarm::Raise(TDateTime frame_time, const TMotionAlarmSettings& settings) {
  if (outlets_.log)
    outlets_.log(settings.motion_log_text + " - " + FormatDateTime(kFrameTimePattern, frame_time),
                 4);
  if (settings.play_sound) PlaySound(settings);
  if (outlets_.status_mail) {
    try {
      // A failing status mail is only logged, and the training question still follows.
      outlets_.status_mail(settings.mail_subject, kMotionStatusEvent);
    } catch (const std::exception& error) {
      if (outlets_.log) outlets_.log(error.what(), 0);
    }
  }
  if (settings.training_mode && !settings.training_question_blocked &&
      outlets_.ask_training_question)
    outlets_.ask_training_question();
}

void TMotionAlarm::PlaySound(const TMotionAlarmSettings& settings) {
  // A missing or unplayable sound leaves the alarm silent, nothing more.
  try {
    const std::string path = PrepareAlarmSound(settings.sound_file, built_in_sound_.get());
    if (outlets_.play_sound) outlets_.play_sound(path);
  } catch (const std::exception&) {
  }
}

std::string PrepareAlarmSound(const std::string& configured, const TMemoryFile* in_memory) {
  std::error_code error;
  // The error_code overloads turn an unreadable path into false instead of an exception, so the
  // next source is tried.
  if (!configured.empty() && std::filesystem::is_regular_file(configured, error)) return configured;
  const std::string path = JoinPath(GetDataFolder(), kBuiltInSoundFile);
  if (std::filesystem::exists(path, error)) return path;
  try {
    const auto sound = ReadProgramResource(kBuiltInSound);
    if (!sound) throw EFOpenError("Cannot open resource ALSOUND");
    // The file is written atomically, so a later alarm that finds it by exists never gets a
    // half-written file.
    WriteFileAtomically(
        path, std::string_view(reinterpret_cast<const char*>(sound->data()), sound->size()));
    return path;
  } catch (const std::exception&) {
    // A full disk must not silence the alarm.
    if (!in_memory) throw;
    return in_memory->Path();
  }
}

}  // namespace lkp
