#pragma once
// The options window, which is also the console's configuration store: it lives for the whole
// run, holds the loaded settings in its controls, and is what every part of the console asks for
// a setting. Four pages: basic configuration with the picture source, sending by e-mail, sending
// by FTP, alarm events.

#include <functional>
#include <optional>
#include <string>

#include "base/translated_form.h"
#include "console/lkpcon_store.h"
#include "console/lkpcon_stored_settings.h"
#include "platform/bitmap.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;

namespace lkp {

class TPxoPageControl;
class TTabSheet;
class TVideoDeviceManager;

// What the options need of the main window.
struct TOptionsLinks {
  std::function<void(bool on_top)> apply_stay_on_top;
  std::function<TVideoDeviceManager&()> capture_manager;
  std::function<TBitmap()> current_picture;  // the camera picture shown; empty when none
};

class Tfm_lkpcon_options : public TTranslatedForm {
  Q_OBJECT

 public:
  // FormCreate: loads the settings (asking for a language never chosen when `ask_language` is
  // given). Raises when the store cannot be used or a value has the wrong type.
  Tfm_lkpcon_options(TOptionsLinks links, TAskLanguage ask_language);
  ~Tfm_lkpcon_options() override;

  TLkpconStore& Store() { return store_; }
  void LoadSettings();
  // Shows the window modally; mrOk after a save.
  int ShowOptions();
  int GetFirstRunFlag() { return store_.Read(rk::RK_LKPCON_STOP); }
  void SetFirstRunFlag(int value) { store_.Write(rk::RK_LKPCON_STOP, value); }
  void SaveLocalDevice();

  // Buttons.
  void BitBtn1Click();       // Save: stores everything at once, applies and closes
  void ToolButton2Click();   // Cancel
  void BitBtn3Click();       // Jazyk/Language
  void SpeedButton5Click();  // the recording folder
  void SpeedButton4Click();  // the web presentation wizard (lkpcon_fm_options_wizwww.cpp)

  // Getters: the controls' values now, not the store's.
  int GetRefreshIntervalMs() const;
  bool IsMotionDetectionNeeded() const;
  int GetEmailIntervalMs() const;
  int GetFtpIntervalMs() const;
  std::string GetHost() const;
  int GetPort() const;
  std::string GetIpCommand() const { return ip_command_; }
  std::string GetIpUser() const { return ip_user_; }
  std::string GetIpPassword() const { return ip_password_; }
  std::string GetServerPassword() const { return server_password_; }
  std::string GetLocalDeviceName() const { return local_device_; }
  std::string GetLocalFormat() const { return local_format_; }
  void SetLocalFormat(const std::string& format) { local_format_ = format; }
  bool GetConnectAtStart() const;
  bool GetRecordAtStart() const;
  bool GetRecordOnMotionOnly() const;
  // Falls back to (and creates) the default folder when the edit names no existing folder.
  std::string GetRecordFolder();
  int GetMinFreeSpacePercent() const;
  bool GetPlayAlarmSound() const;
  std::string GetAlarmSoundFile() const;
  int GetAlarmLimit() const;
  int GetLeavingDelayMs() const;
  int GetTrainingMode() const;
  void SetTrainingMode(int value);
  bool IsAlarmEmailReady() const;
  bool GetKeepAwake() const;
  int GetAutoEraseDays() const;
  bool GetAskBeforeErase() const;
  bool GetSendErrorReports() const;
  std::string GetLoginPassword() const;
  int GetLanguage() const { return language_; }
  TStatusEvents GetStatusEvents() const { return status_events_; }
  // RK_LKPCON_IF as stored; nothing when there is none. The overlay is built from it.
  const std::optional<TRegBinary>& GetTextIntoImageData() const { return overlay_; }

  // Picture sources (lkpcon_fm_options_sources.cpp).
  static constexpr int kSourceCount = 9;
  void FillVideoSources();
  int GetVideoSource() const;
  void SetVideoSource(int index);
  // `by_user`: the user changed the list, so the source's usual parameters are filled in.
  void ComboBox2Change(bool by_user);
  void BitBtn4Click();
  // The camera server of this run (--server), not stored.
  void SetServerForThisRun(const std::string& host, int port);
  // "host:port" of a network source, the device name of a local one.
  std::string GetSourceText() const;

 protected:
  void ApplyTexts() override;

 private:
  void BuildBasicPage(TTabSheet* page);
  void BuildEmailPage(TTabSheet* page);
  void BuildFtpPage(TTabSheet* page);
  void BuildAlarmPage(TTabSheet* page);
  void ShowSettings(const TStoredSettings& settings);
  TStoredSettings CollectSettings() const;
  void ApplyKeepAwake();
  // Runs a command of a control; a failure is shown in an error box.
  void Guarded(void (Tfm_lkpcon_options::*action)());

  TOptionsLinks links_;
  TAskLanguage ask_language_;
  TLkpconStore store_;
  int language_ = 0;
  std::string ip_command_;
  std::string server_password_;
  std::string ip_user_;
  std::string ip_password_;
  std::string local_device_;
  std::string local_format_;
  std::optional<TRegBinary> overlay_;
  uint32_t keep_awake_probe_ = 0;
  TStatusEvents status_events_ = TStatusEvents().set();

  TPxoPageControl* PxoPageControl1;
  // Basic page.
  QComboBox* ComboBox1;
  QComboBox* ComboBox2;
  QLineEdit* Edit1;
  QSpinBox* SpinEdit1;
  QPushButton* BitBtn4;
  QLineEdit* Edit17;
  QCheckBox* CheckBox1;
  QCheckBox* CheckBox2;
  QCheckBox* CheckBox3;
  QCheckBox* CheckBox4;
  QCheckBox* CheckBox5;
  QCheckBox* CheckBox11;
  QCheckBox* CheckBox12;
  QCheckBox* CheckBox13;
  QLineEdit* Edit2;
  QSpinBox* SpinEdit2;
  QSpinBox* SpinEdit7;
  // Send by e-mail.
  QComboBox* ComboBox3;
  QLineEdit* Edit3;
  QLineEdit* Edit4;
  QLineEdit* Edit5;
  QLineEdit* Edit6;
  QLineEdit* Edit18;
  QLineEdit* Edit19;
  // Send by FTP.
  QComboBox* ComboBox4;
  QLineEdit* Edit7;
  QLineEdit* Edit8;
  QLineEdit* Edit9;
  QLineEdit* Edit10;
  QLineEdit* Edit11;
  QCheckBox* CheckBox6;
  QLineEdit* Edit22;
  // Alarm events.
  QCheckBox* CheckBox7;
  QCheckBox* CheckBox8;
  QCheckBox* CheckBox9;
  QCheckBox* CheckBox10;
  QLineEdit* Edit12;
  QLineEdit* Edit13;
  QLineEdit* Edit14;
  QLineEdit* Edit15;
  QLineEdit* Edit16;
  QLineEdit* Edit20;
  QLineEdit* Edit21;
  QSpinBox* SpinEdit3;
  QSpinBox* SpinEdit4;
  QSpinBox* SpinEdit5;
  QSpinBox* SpinEdit6;
};

}  // namespace lkp
