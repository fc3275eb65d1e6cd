// The motion alarm after every frame, the training question and its answers, and the motion-
// sensitivity window's place in the main window.
#include <algorithm>

#include "console/dialogs/lkpcon_fm_motionsensitivity.h"
#include "console/engine/lkpcon_motion_alarm.h"
#include "console/mainwindow/lkpcon_fm_alarmnotification.h"
#include "console/mainwindow/lkpcon_fm_main.h"
#include "console/mainwindow/lkpcon_training_question.h"
#include "console/options/lkpcon_fm_options.h"
#include "platform/alarm_sound.h"
#include "surveillance/vs_dm_ftp.h"
#include "surveillance/vs_dm_smtp.h"
#include "surveillance/vs_motiondetector.h"

namespace lkp {
namespace {

// The text numbers are passed to LangText in AlarmSettings, for the mail subject and for the log
// line of a motion alarm.
enum : int { lgs_MailSubjMotionDetected = 53, lgs_LogMotionDetected = 62 };

}  // namespace

void Tfm_lkpcon_main::CreateAlarmWindows() {
  // A second call keeps the windows and the alarm it already has; motion_alarm_ is made last, so
  // while it exists all the other members made here exist too.
  if (motion_alarm_) return;
  // The sensitivity window gets the options store, a callback that sets training mode to 1, and
  // one that hands its three values to ApplyToMainDetector.
  motion_sensitivity_form_ = std::make_unique<Tfm_lkpcon_motionsensitivity>(
      options_->Store(), [this] { options_->SetTrainingMode(1); },
      [this](int sensitivity, int color_depth, int illumination) {
        ApplyToMainDetector(sensitivity, color_depth, illumination);
      });
  // The notification window's only callback sets training mode to 0.
  alarm_notification_form_ =
      std::make_unique<Tfm_lkpcon_alarmnotification>([this] { options_->SetTrainingMode(0); });
  // The question's four answers call BitBtn2Click to BitBtn5Click in that order; it starts hidden
  // and only AskTrainingQuestion shows it.
  Notebook1 = new TTrainingQuestion("Notebook1", this,
                                    {[this] { BitBtn2Click(); }, [this] { BitBtn3Click(); },
                                     [this] { BitBtn4Click(); }, [this] { BitBtn5Click(); }});
  Notebook1->hide();
  alarm_sound_ = std::make_unique<TAlarmSound>();
  // The outlets are the only way TMotionAlarm reaches the main window: mail, FTP, sound, the
  // training question, the log and status mail.
  TMotionAlarmOutlets outlets;
  outlets.send_mail = [this](const std::string& subject, const TBitmap& picture,
                             std::function<void()> on_dropped) {
    // Without an SMTP module the picture is dropped at once, so the caller's on_dropped still
    // runs; with one, SendPicture takes over the callback.
    if (smtp_) {
      smtp_->SendPicture(subject, picture, std::move(on_dropped));
    } else if (on_dropped) {
      on_dropped();
    }
  };
  outlets.send_ftp = [this](const std::string& remote_name, const TBitmap& picture) {
    // Without an FTP module the upload is skipped and nothing reports it.
    if (ftp_) ftp_->SendPicture(remote_name, picture);
  };
  outlets.play_sound = [this](const std::string& wav_path) { alarm_sound_->Play(wav_path); };
  outlets.ask_training_question = [this] { AskTrainingQuestion(); };
  outlets.log = [this](const std::string& text, int kind) { Log(text, kind); };
  outlets.status_mail = [this](const std::string& text, int event_code) {
    SendStatusMail(text, event_code);
  };
  motion_alarm_ = std::make_unique<TMotionAlarm>(std::move(outlets));
}

// Called from RunMotionAlarm only for a picture with motion, outside the form lock.
TMotionAlarmSettings Tfm_lkpcon_main::AlarmSettings() {
  TMotionAlarmSettings settings;
  settings.alarm_limit = options_->GetAlarmLimit();
  // "On motion" sends only while that delivery is switched on.
  settings.mail_on_motion = IsMailSending() && options_->GetEmailIntervalMs() == 0;
  // As for mail: a nonzero FTP interval turns the upload on motion off.
  settings.ftp_on_motion = IsFtpSending() && options_->GetFtpIntervalMs() == 0;
  settings.mails_per_window = options_->GetAlarmMailsPerWindow();
  settings.mail_window_minutes = options_->GetAlarmMailWindowMinutes();
  settings.ftp_file_name = options_->GetFtpFileName();
  settings.play_sound = options_->GetPlayAlarmSound();
  settings.sound_file = options_->GetAlarmSoundFile();
  // Any value above zero counts as on; the sensitivity window sets 1, while the notification
  // window and "do not show again" set 0.
  settings.training_mode = options_->GetTrainingMode() > 0;
  // The question is not asked again while it is on screen or while the sensitivity window is open.
  settings.training_question_blocked =
      TrainingQuestionShown() || motion_sensitivity_form_->isVisible();
  settings.mail_subject = LangText(lgs_MailSubjMotionDetected);
  settings.motion_log_text = LangText(lgs_LogMotionDetected);
  return settings;
}

void Tfm_lkpcon_main::RunMotionAlarm(const TBitmap& picture, TDateTime frame_time) {
  try {
    bool motion = false;
    {
      TMainFormLock lock(*this);
      // Nothing is fed while the window is being destroyed or the exit is under way, before
      // CreateAlarmWindows, or while AlarmsArmed says no.
      if (destroying_ || exit_under_way_ || !motion_alarm_ || !AlarmsArmed()) return;
      // With no detector the picture counts as one without motion.
      motion = detector_ && detector_->IsMotion();
    }
    // The options are read for a motion picture only: no other uses them.
    motion_alarm_->Picture(picture, frame_time, motion,
                           motion ? AlarmSettings() : TMotionAlarmSettings());
  } catch (const std::exception& error) {
    // The failure is logged at kind 1 and not rethrown, so the frame's caller never sees it.
    Log(std::string("MotionAlarm: ") + error.what(), 1);
  }
}

void Tfm_lkpcon_main::PreviewForSensitivity(const TBitmap& picture) {
  // Frames reach the sensitivity window only while it is visible.
  if (motion_sensitivity_form_ && motion_sensitivity_form_->isVisible())
    motion_sensitivity_form_->ProcessPreviewFrame(picture);
}

void Tfm_lkpcon_main::AskTrainingQuestion() {
  Notebook1->Ask();
  Notebook1->show();
  Notebook1->Centre();
  Notebook1->raise();
}

bool Tfm_lkpcon_main::TrainingQuestionShown() const {
  // False before CreateAlarmWindows has made the question.
  return Notebook1 && !Notebook1->isHidden();
}

void Tfm_lkpcon_main::CloseTrainingQuestion() {
  Notebook1->hide();
  // Every answer closes the question first; a ticked "do not show again" sets training mode to 0.
  if (Notebook1->DoNotShowAgain()) options_->SetTrainingMode(0);
}

void Tfm_lkpcon_main::BitBtn2Click() {
  CloseTrainingQuestion();
}

// The second answer raises sensitivity and colour depth by one step each, capped at the detector's
// maxima. For example, kMaxSensitivity - 1 becomes kMaxSensitivity, and kMaxSensitivity stays
// where it is.
void Tfm_lkpcon_main::BitBtn3Click() {
  CloseTrainingQuestion();
  TMainFormLock lock(*this);
  if (!detector_) return;
  // A setting at its limit stays there, as the detector keeps it.
  const int sensitivity =
      std::min(detector_->GetSensitivity() + 1, TMotionDetector::kMaxSensitivity);
  const int color_depth = std::min(detector_->GetColorDepth() + 1, TMotionDetector::kMaxColorDepth);
  // Both values go to the store together in one batch.
  TSettingsBatch batch;
  batch.Add(rk::RK_LKPCON_MS, sensitivity);
  batch.Add(rk::RK_LKPCON_CS, color_depth);
  // Stored first: a store that refuses them leaves the detector as it was.
  options_->Store().Write(std::move(batch));
  detector_->SetSensitivity(sensitivity);
  detector_->SetColorDepth(color_depth);
}

void Tfm_lkpcon_main::BitBtn4Click() {
  CloseTrainingQuestion();
  // The third answer opens the sensitivity window without blocking.
  motion_sensitivity_form_->show();
  motion_sensitivity_form_->raise();
}

void Tfm_lkpcon_main::BitBtn5Click() {
  // The fourth answer opens the window in the same way and then runs its ToolButton3Click.
  BitBtn4Click();
  motion_sensitivity_form_->ToolButton3Click();
}

void Tfm_lkpcon_main::ToolButton11Click() {
  // The tool button opens the window modally, but not while it is already visible, for example
  // after an answer opened it.
  if (!motion_sensitivity_form_ || motion_sensitivity_form_->isVisible()) return;
  motion_sensitivity_form_->ShowModal();
}

void Tfm_lkpcon_main::ApplyToMainDetector(int sensitivity, int color_depth, int illumination) {
  TMainFormLock lock(*this);
  // Without a detector (no source open) the values are dropped; nothing is stored here.
  if (!detector_) return;
  detector_->SetSensitivity(sensitivity);
  detector_->SetColorDepth(color_depth);
  detector_->SetIlluminationLevel(illumination);
}

}  // namespace lkp
