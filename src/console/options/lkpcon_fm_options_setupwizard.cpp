// The options window's setup wizard: it runs the wizard, takes over what the wizard collected,
// saves it as Save does and has the main window start the picture source.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <iterator>

#include "console/dialogs/vs_fm_ftpbrowdir.h"
#include "console/options/lkpcon_fm_options.h"
#include "console/settings/lkpcon_data_folder.h"
#include "console/setupwizard/lkpcon_fm_setupwizard.h"
#include "platform/exceptions.h"

namespace lkp {
namespace {

// The picture source of each of the wizard's IP camera kinds.
constexpr int kIpKindSources[] = {1, 2, 5, 3};

// What the wizard sets up, whatever the system is for.
constexpr int kRefresh200MsIndex = 2;  // "200 msec."
constexpr int kMinFreeSpacePercent = 5;
constexpr int kAlarmMailsPerPeriod = 3;
constexpr int kAlarmMailPeriodMinutes = 1;
// Items of the sending intervals.
constexpr int kEmailIntervalOff = 0;
constexpr int kFtpIntervalOff = 0;
constexpr int kFtpEveryMinute = 5;  // "1 min."
// A security system's alarm rules.
constexpr int kSecurityAlarmLimit = 3;
constexpr int kSecurityLeavingDelayS = 0;

// True for an empty list; false at the first empty text.
bool AllFilled(std::initializer_list<const std::string*> texts) {
  for (const std::string* text : texts)
    if (text->empty()) return false;
  return true;
}

}  // namespace

// The message is posted before the modal loop starts, so WindowProc handles it inside that loop
// and runs ToolButton4Click with the window already shown.
int Tfm_lkpcon_options::ShowOptionsWithWizard() {
  PostMessage(handle_, kMsgOpenSetupWizard);
  return ShowModal();
}

bool Tfm_lkpcon_options::SetUpWithWizard() {
  // Refused while a test runs; the local device is released first when that link is set, and the
  // return tells whether the wizard was finished.
  if (test_running_) return false;
  if (links_.release_local_device) links_.release_local_device();
  const TSetupWizardResult result = RunSetupWizard(this);
  if (result.finished) FinishSetupWizard(result);
  return result.finished;
}

void Tfm_lkpcon_options::FinishSetupWizard(const TSetupWizardResult& result) {
  // Order matters: the form is filled first, a webcam with FTP uploads on gets the web
  // presentation wizard, then the form is saved, and the picture source starts only after a
  // successful save, told whether this is a security system.
  ApplySetupWizardResult(result);
  if (result.system_type == TWizardSystemType::kWebcam && GetFtpIntervalMs() > 0)
    SpeedButton4Click();
  if (!SaveAndClose()) return;
  if (links_.start_after_wizard)
    links_.start_after_wizard(result.system_type == TWizardSystemType::kSecurity);
}

void Tfm_lkpcon_options::ApplySetupWizardResult(const TSetupWizardResult& r) {
  // The kind is checked before any control changes, so an unknown one, such as 4 with four entries
  // in kIpKindSources, throws with the form untouched.
  const bool ip_kind_known =
      r.ip_kind >= 0 && r.ip_kind < static_cast<int>(std::size(kIpKindSources));
  if (r.camera_type == TWizardCameraType::kIpCamera && !ip_kind_known)
    throw EConvertError("Unknown IP camera kind " + std::to_string(r.ip_kind));

  switch (r.camera_type) {
    case TWizardCameraType::kLocalDevice:
      SetVideoSource(kLocalSource);
      local_device_ = r.device_name;
      Edit1->clear();
      break;
    case TWizardCameraType::kIpCamera:
      // Wizard kind 2, for example, selects source 5.
      SetVideoSource(kIpKindSources[r.ip_kind]);
      ip_command_ = r.ip_command;
      ip_user_ = r.ip_user;
      ip_password_ = r.ip_password;
      Edit1->setText(ToQString(r.ip_host));
      SpinEdit1->setValue(r.ip_port);
      break;
    case TWizardCameraType::kCameraServer:
      SetVideoSource(kServerSource);
      Edit1->setText(ToQString(r.server_host));
      SpinEdit1->setValue(r.server_port);
      break;
  }
  // With by_user false only BitBtn4's state follows the source; the presets would overwrite the
  // wizard's host, port and IP texts.
  ComboBox2Change(false);

  ComboBox1->setCurrentIndex(kRefresh200MsIndex);
  CheckBox1->setChecked(true);
  CheckBox2->setChecked(true);
  CheckBox3->setChecked(false);
  CheckBox11->setChecked(true);
  Edit2->setText(ToQString(GetDefaultRecordFolder()));
  SpinEdit2->setValue(kMinFreeSpacePercent);
  SpinEdit5->setValue(kAlarmMailsPerPeriod);
  SpinEdit6->setValue(kAlarmMailPeriodMinutes);

  const bool security = r.system_type == TWizardSystemType::kSecurity;
  CheckBox5->setChecked(security);
  ComboBox3->setCurrentIndex(kEmailIntervalOff);
  CheckBox10->setChecked(security);
  CheckBox7->setChecked(security);
  CheckBox8->setChecked(security);
  // Other system types leave SpinEdit3 and SpinEdit4 as they were.
  if (security) {
    SpinEdit3->setValue(kSecurityAlarmLimit);
    SpinEdit4->setValue(kSecurityLeavingDelayS);
  }

  const bool status_mails =
      security && AllFilled({&r.mail_recipient, &r.smtp_host, &r.mail_sender});
  CheckBox9->setChecked(status_mails);
  if (status_mails) {
    Edit13->setText(ToQString(r.mail_recipient));
    Edit14->setText(ToQString(r.smtp_host));
    Edit15->setText(ToQString(std::to_string(r.smtp_port)));
    Edit16->setText(ToQString(r.mail_sender));
    status_events_.set();
  }

  // Uploads need a webcam system with host, user and password filled; otherwise the interval is
  // off and the FTP fields keep their values.
  const bool ftp = r.system_type == TWizardSystemType::kWebcam &&
                   AllFilled({&r.ftp_host, &r.ftp_user, &r.ftp_password});
  ComboBox4->setCurrentIndex(ftp ? kFtpEveryMinute : kFtpIntervalOff);
  if (ftp) {
    Edit7->setText(ToQString(r.ftp_host));
    Edit10->setText(ToQString(r.ftp_user));
    Edit11->setText(ToQString(r.ftp_password));
    Edit8->setText(ToQString(std::to_string(r.ftp_port)));
    CheckBox6->setChecked(r.ftp_passive);
    SetServerPath(*Edit9, r.ftp_directory);
  }
}

}  // namespace lkp
