#pragma once
// The motion alarm's decisions, picture by picture: whether alarms are armed yet (the leaving
// delay), which motion pictures go out by e-mail (a limited number per time window, in which a
// picture the sending side dropped counts no more) and FTP,
// and when enough motion pictures in a row raise the alarm: a log line, the sound, a status mail
// and, in training mode, the question whether the alarm was right. Durations run on the
// monotonic clock. GUI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "console/settings/lkpcon_settings.h"
#include "platform/date_time.h"

namespace lkp {

class TBitmap;
class TGivenBackPlaces;
class TMemoryFile;

// Alarms wait `leaving_delay_ms` after the engine started at `engine_start_ms` (monotonic),
// unless they were armed at once (the Play command, a reconnect).
bool AlarmsArmedNow(bool armed_at_once, int64_t engine_start_ms, int64_t leaving_delay_ms);

// The options as they stand when a picture arrives.
struct TMotionAlarmSettings {
  int alarm_limit = rk::RK_LKPCON_ALI.default_value;
  // E-mail (FTP) interval "on motion" while e-mail (FTP) sending is on.
  bool mail_on_motion = false;
  bool ftp_on_motion = false;
  int mails_per_window = rk::RK_LKPCON_ALEML.default_value;
  int mail_window_minutes = rk::RK_LKPCON_ALEMT.default_value;
  std::string ftp_file_name = rk::RK_LKPCON_FUFN.default_value;
  bool play_sound = rk::RK_LKPCON_ASEN.default_value;
  // A file that does not exist plays the built-in sound.
  std::string sound_file;
  bool training_mode = false;
  // The training question or the motion-sensitivity window is on screen.
  bool training_question_blocked = false;
  std::string mail_subject;     // "Larkos Pro - motion detected"
  std::string motion_log_text;  // "Motion detected"
};

// What an alarm reaches outside itself; an empty outlet is skipped.
struct TMotionAlarmOutlets {
  // `on_dropped` is to be called (on any thread) when the picture goes unsent after all.
  std::function<void(const std::string& subject, const TBitmap& picture,
                     std::function<void()> on_dropped)>
      send_mail;
  std::function<void(const std::string& remote_name, const TBitmap& picture)> send_ftp;
  std::function<void(const std::string& wav_path)> play_sound;
  std::function<void(const std::string& text, int event_code)> status_mail;
  std::function<void()> ask_training_question;
  std::function<void(const std::string& text, int kind)> log;
};

class TMotionAlarm {
 public:
  // Holds the built-in sound in memory from the start, for a disk that later refuses its file.
  explicit TMotionAlarm(TMotionAlarmOutlets outlets);
  ~TMotionAlarm();

  // One armed picture and the detector's verdict on it; `settings` are read for a motion picture
  // only. Delivery failures are raised to the caller; the sound and the status mail never raise.
  void Picture(const TBitmap& picture, TDateTime frame_time, bool motion,
               const TMotionAlarmSettings& settings);

  int MotionPicturesInRow() const { return motion_in_row_; }

 private:
  void MailPicture(const TBitmap& picture, TDateTime frame_time,
                   const TMotionAlarmSettings& settings);
  void Raise(TDateTime frame_time, const TMotionAlarmSettings& settings);
  void PlaySound(const TMotionAlarmSettings& settings);

  TMotionAlarmOutlets outlets_;
  std::unique_ptr<TMemoryFile> built_in_sound_;  // none when memory could not hold it
  int motion_in_row_ = 0;
  // The e-mail window lives across engine restarts; it only renews itself. A picture that goes
  // unsent gives its place back.
  std::optional<int64_t> mail_window_start_ms_;
  int mails_in_window_ = 0;
  std::shared_ptr<TGivenBackPlaces> given_back_;
};

// The alarm sound to play: `configured` when that file exists, else "alm.wav" in the data
// folder, written from the built-in sound when missing; when the disk refuses that file,
// `in_memory` (the built-in sound's copy, when there is one). Raises when none can be had.
std::string PrepareAlarmSound(const std::string& configured, const TMemoryFile* in_memory);

}  // namespace lkp
