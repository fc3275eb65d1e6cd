#pragma once
// The options window, which is also the console's configuration store: it lives for the whole
// run, holds the loaded settings in its controls, and is what every part of the console asks for
// a setting. Four pages: basic configuration with the picture source, sending by e-mail, sending
// by FTP, alarm events.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/translated_form.h"
#include "console/engine/lkpcon_status_mail_rate.h"
#include "console/settings/lkpcon_store.h"
#include "console/settings/lkpcon_stored_settings.h"
#include "console/setupwizard/lkpcon_setupwizard_result.h"
#include "platform/bitmap.h"
#include "platform/messages.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;

namespace lkp {

class TAlarmSound;
class TCameraTextIntoImage;
class TPxoPageControl;
class TTabSheet;
class TVideoDeviceManager;
class Tdm_ftp;
class Tdm_vs_smtp;
class Tfm_lkpcon_simplemsglist;

// What the options need of the main window.
struct TOptionsLinks {
  std::function<void(bool on_top)> apply_stay_on_top;
  std::function<TVideoDeviceManager&()> capture_manager;
  // The main window's log (any thread), and its waiting text while a mail thread is stopped.
  std::function<void(const std::string& text, int kind)> log;
  std::function<void()> wait_start;
  std::function<void()> wait_end;
  std::function<TBitmap()> current_picture;  // the camera picture shown; empty when none
  std::function<void()> saved;               // after Save has stored the settings
  // Closes a local capture device the main window holds, so that the setup wizard can test it.
  std::function<void()> release_local_device;
  // After the setup wizard's settings were saved: start the picture source; for a security
  // system also recording and the automatic motion sensitivity.
  std::function<void(bool security)> start_after_wizard;
};

class Tfm_lkpcon_options : public TTranslatedForm {
  Q_OBJECT

 public:
  // FormCreate: loads the settings (asking for a language never chosen when `ask_language` is
  // given). Raises when the store cannot be used or a value has the wrong type. The store reads
  // the `run_only` values as missing until it stores them again.
  Tfm_lkpcon_options(TOptionsLinks links, TAskLanguage ask_language, TRunOnlyNames run_only = {});
  ~Tfm_lkpcon_options() override;

  TLkpconStore& Store() { return store_; }
  void LoadSettings();
  // Shows the window modally; mrOk after a save.
  int ShowOptions();
  // Shows the window modally on page `page_index` (1 e-mail, 2 FTP).
  int ShowOptionsPage(int page_index);
  // Shows the window modally with the setup wizard opened over it once the window is up.
  int ShowOptionsWithWizard();
  int GetFirstRunFlag() { return store_.Read(rk::RK_LKPCON_STOP); }
  void SetFirstRunFlag(int value) { store_.Write(rk::RK_LKPCON_STOP, value); }
  void SaveLocalDevice();

  // Buttons.
  void BitBtn1Click();       // Save: stores everything at once, applies and closes
  void ToolButton2Click();   // Cancel
  void BitBtn3Click();       // Jazyk/Language
  void SpeedButton5Click();  // the recording folder
  void SpeedButton4Click();  // the web presentation wizard (lkpcon_fm_options_wizwww.cpp)

  // Setup wizard (lkpcon_fm_options_setupwizard.cpp).
  static constexpr uint32_t kMsgOpenSetupWizard = WM_USER + 50;
  // Runs the wizard; after Finish, FinishSetupWizard. Raises when the save fails.
  void ToolButton4Click() { SetUpWithWizard(); }
  // The same; true when the wizard was finished.
  bool SetUpWithWizard();
  // Takes the wizard's values, opens the web presentation wizard for a webcam sending by FTP,
  // saves as Save does and only then lets the main window start.
  void FinishSetupWizard(const TSetupWizardResult& result);
  // The wizard's values into the controls, unsaved. Raises for an IP camera kind it does not
  // know, before anything changed.
  void ApplySetupWizardResult(const TSetupWizardResult& result);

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
  // Falls back to (and creates) the default folder when the edit names no existing folder;
  // `not_found` (when given) then gets the folder the edit named, if it named one.
  std::string GetRecordFolder(std::string* not_found = nullptr);
  int GetMinFreeSpacePercent() const;
  bool GetPlayAlarmSound() const;
  std::string GetAlarmSoundFile() const;
  int GetAlarmLimit() const;
  int GetLeavingDelayMs() const;
  int GetTrainingMode() const;
  void SetTrainingMode(int value);
  int GetAlarmMailsPerWindow() const;
  int GetAlarmMailWindowMinutes() const;
  std::string GetFtpFileName() const;
  bool IsAlarmEmailReady() const;
  bool GetKeepAwake() const;
  int GetAutoEraseDays() const;
  bool GetAskBeforeErase() const;
  bool GetSendErrorReports() const;
  std::string GetLoginPassword() const;
  // The language shown: this run's, else the stored one.
  int GetLanguage() const { return run_language_.value_or(language_); }
  TStatusEvents GetStatusEvents() const { return status_events_; }
  // RK_LKPCON_IF as stored; nothing when there is none. The overlay is built from it.
  const std::optional<TRegBinary>& GetTextIntoImageData() const { return overlay_; }
  // The overlay built from RK_LKPCON_IF; the four default items when none is stored or the
  // stored one cannot be read.
  std::unique_ptr<TCameraTextIntoImage> GetTextIntoImage() const;
  // Stores RK_LKPCON_IF and only then takes it as the overlay's source; raises when the store
  // fails, keeping the old value.
  void SetTextIntoImageData(const TRegBinary& bytes);

  // Delivery pages (lkpcon_fm_options_delivery.cpp).
  // A set-up test, the FTP browser or the web presentation wizard runs; the other links, Save,
  // Cancel, the wizard, the language and the pages wait for it.
  bool TestRunning() const { return test_running_; }
  void SpeedButton1Click();  // browse the FTP directory
  void SpeedButton6Click();  // choose the alarm sound
  void SpeedButton8Click();  // play it
  // The hidden 320 x 250 picture the e-mail test sends.
  const TBitmap& TestPicture() const { return test_picture_; }

  // Set-up tests (lkpcon_fm_options_tests.cpp): the entered settings, unsaved.
  void SpeedButton2Click();  // e-mail
  void SpeedButton3Click();  // FTP
  void SpeedButton7Click();  // status e-mail
  // The progress list's abort: the running test ends without a message.
  void AbortTest();

  // Status mails (lkpcon_fm_options_statusmail.cpp).
  static constexpr uint32_t kMsgSendStatusMail = WM_USER + 9;
  // Any thread: hands the event to the window's thread, which decides and mails in arrival order.
  void SendStatusMail(const std::string& text, int code);
  void EnsureAlarmMailModule();
  // At the program's end: the status mail under way may finish until `deadline_ms`
  // (monotonic); what still waits is dropped with a line giving `reason`.
  void EndStatusMails(int64_t deadline_ms, const std::string& reason);
  void SpeedButton9Click();  // which events mail

  // Picture sources (lkpcon_fm_options_sources.cpp).
  static constexpr int kSourceCount = 9;
  static constexpr int kServerSource = 0;
  static constexpr int kLocalSource = 4;
  void FillVideoSources();
  int GetVideoSource() const;
  void SetVideoSource(int index);
  // `by_user`: the user changed the list, so the source's usual parameters are filled in.
  void ComboBox2Change(bool by_user);
  void BitBtn4Click();
  // The camera server of this run (--server): the picture source's readers give it for the
  // whole run, while the window shows and saves the stored source.
  void SetServerForThisRun(const std::string& host, int port);
  // The language of this run (--language): shown at once and for the whole run, while the window
  // keeps and saves the stored language, until the user chooses one in the window.
  void SetLanguageForThisRun(int language);
  // "host:port" of a network source, the device name of a local one.
  std::string GetSourceText() const;

 protected:
  void ApplyTexts() override;
  void RevealControl(QWidget& control) override;
  bool CloseQuery() override;
  // FormHide: the alarm sound stops.
  void hideEvent(QHideEvent* event) override;

 private:
  // A log line of a test module's sending thread, on its way to the window's thread.
  static constexpr uint32_t kMsgTestLogLine = WM_USER + 11;

  void BuildBasicPage(TTabSheet* page);
  void BuildEmailPage(TTabSheet* page);
  void BuildFtpPage(TTabSheet* page);
  void BuildAlarmPage(TTabSheet* page);
  void ShowSettings(const TStoredSettings& settings);
  // The source kind the list shows, whatever this run uses.
  int ShownVideoSource() const;
  TStoredSettings CollectSettings() const;
  void ApplyKeepAwake();
  // A stored overlay that cannot be read is logged (kind 1); the defaults serve instead.
  void LogDamagedOverlay() const;
  // Save: false when nothing was stored (a test runs, a port is missing).
  bool SaveAndClose();
  // Runs a command of a control; a failure is shown in an error box.
  void Guarded(void (Tfm_lkpcon_options::*action)());
  // Connects the links and buttons of the delivery pages and draws the test picture.
  void WireDeliveryPages();
  void ConnectLink(const char* name, void (Tfm_lkpcon_options::*click)());
  // False, with the page shown and a message, when a delivery that is on has no port, the
  // uploaded file name names no file or a password holds what cannot be stored.
  bool EntriesGiven();
  bool PortGiven(QLineEdit* edit);
  bool Given(QLineEdit* edit, bool given, int missing_text);
  void TestLog(const std::string& text);
  void FtpTestLog(const std::string& text);
  struct TMailTest;
  void RunMailTest(const TMailTest& test);
  void RunFtpTest();
  LRESULT WindowProc(TMessage& message);
  void WMSendStatusMail(const std::string& text, int code, int64_t at_ms);

  TOptionsLinks links_;
  TAskLanguage ask_language_;
  TLkpconStore store_;
  int language_ = 0;
  struct TRunServer {
    std::string host;
    int port = 0;
  };
  std::optional<TRunServer> run_server_;
  std::optional<int> run_language_;
  std::string ip_command_;
  std::string server_password_;
  std::string ip_user_;
  std::string ip_password_;
  std::string local_device_;
  std::string local_format_;
  std::optional<TRegBinary> overlay_;
  uint32_t keep_awake_probe_ = 0;
  TStatusEvents status_events_ = TStatusEvents().set();
  HWND handle_ = 0;
  bool test_running_ = false;
  uint8_t test_cancelled_ = 0;
  std::unique_ptr<Tfm_lkpcon_simplemsglist> progress_list_;
  std::unique_ptr<Tdm_ftp> ftp_module_;
  std::unique_ptr<Tdm_vs_smtp> test_mail_module_;
  std::unique_ptr<Tdm_vs_smtp> status_mail_module_;
  TStatusMailRate status_mail_rate_;
  std::unique_ptr<TAlarmSound> alarm_sound_;
  TBitmap test_picture_;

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
