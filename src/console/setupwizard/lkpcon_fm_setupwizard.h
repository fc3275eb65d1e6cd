#pragma once
// The setup wizard: leads a new user through the basic configuration (what the system is for,
// the picture source with a live test, the e-mail or FTP settings with a live test). Shown
// modally by the options window, which stores what it collected.

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "base/int_list.h"
#include "base/translated_form.h"
#include "console/setupwizard/lkpcon_setupwizard_result.h"
#include "platform/critical_section.h"
#include "platform/messages.h"
#include "platform/waitable_event.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QToolButton;

namespace lkp {

class TImage;
class Tdm_ftp;
class Tdm_vs_smtp;

class Tfm_lkpcon_setupwizard : public TTranslatedForm {
  Q_OBJECT

 public:
  enum TPage : int {
    spSystemType = 0,
    spCameraType = 1,
    spLocalDevice = 2,
    spIpCamera = 3,
    spCameraServer = 4,
    spConnectionTest = 5,
    spFinished = 6,
    spEmail = 7,
    spEmailTest = 8,
    spFtp = 9,
    spFtpTest = 10,
  };
  static constexpr int kPageCount = 11;
  // A test without an answer ends after this long.
  static constexpr int64_t kTestLimitMs = 10000;
  // Cancels a running e-mail or FTP test.
  static constexpr uint32_t kMsgCancelTest = WM_USER + 99;
  static constexpr int kMinPort = 1;
  static constexpr int kMaxPort = 65535;
  static constexpr char kFtpTestFile[] = "ftpsetup.tmp";
  static constexpr char kFtpTestText[] = "Test FTP nastavení";

  explicit Tfm_lkpcon_setupwizard(QWidget* owner = nullptr);
  ~Tfm_lkpcon_setupwizard() override;

  // The values of the pages now; `finished` once Next on the last page closed the wizard.
  TSetupWizardResult Result() const;

  int PageIndex() const;
  bool Modified() const { return modified_; }
  bool Finished() const { return finished_; }
  bool TestRunning() const { return test_running_; }

  void BitBtn1Click();       // next
  void BitBtn2Click();       // back
  void BitBtn3Click();       // close
  void BitBtn4Click();       // help
  void RadioButton1Click();  // system type
  void RadioButton4Click();  // camera type
  void ListBox1Click();
  // The user's choice of camera type: fills in that type's request, user and password.
  void ComboBox1Change();
  void SpeedButton1Click();  // browse the FTP directory
  void Image6Click();
  void Image7Click();
  void Image10Click();

 protected:
  bool CloseQuery() override;

 private:
  // Entry numbers of the message texts.
  enum : int {
    stCloseQuery = 1,
    stLabel25a = 3,
    stLabel25b = 4,
    stLabel25c = 5,
    stLabel46a = 7,
    stLabel46b = 8,
    stLabel46c = 9,
    stLabel36a = 20,
    stLabel36b = 21,
    stLabel36c = 22,
    stOK = 65,
    stERR = 66,
    stBRK = 67,
    stCharactersRefused = 68,
    stPasswordRefused = 69,
  };
  static constexpr uint32_t kMsgTestLog = WM_USER + 100;

  enum class TDeferred { kNext, kBack, kClose };
  enum class TTestPicture { kWaiting, kSuccess, kFailure };
  enum class TOutcome { kSucceeded, kCancelled, kTimedOut, kFailed };
  // A test page's state and result texts and picture, and its waiting, success and failure
  // texts.
  struct TTestParts {
    QLabel* state = nullptr;
    QLabel* result = nullptr;
    TImage* picture = nullptr;
    std::array<int, 3> texts{};
  };

  static std::string Text(const QLineEdit* edit);

  void BuildSystemTypePage(QWidget* page);
  void BuildCameraTypePage(QWidget* page);
  void BuildLocalDevicePage(QWidget* page);
  void BuildIpCameraPage(QWidget* page);
  void BuildCameraServerPage(QWidget* page);
  TTestParts BuildTestPage(QWidget* page, const char* heading, const char* state,
                           const char* result, const char* picture);
  void BuildConnectionTestPage(QWidget* page);
  void BuildFinishedPage(QWidget* page);
  void BuildEmailPage(QWidget* page);
  void BuildEmailTestPage(QWidget* page);
  void BuildFtpPage(QWidget* page);
  void BuildFtpTestPage(QWidget* page);
  void BindChanges();

  TWizardSystemType SystemType() const;
  TWizardCameraType CameraType() const;
  int IpCameraKind() const;
  void SetModified() { modified_ = true; }
  void Edit1Change();
  void Edit5Change();
  void FillCameraTypes();
  void FillDevices();
  int NextPageInSequence(int page) const;
  // Shows `page`, notes `from` in the history and runs the test the page holds.
  void TurnTo(int page, int from);
  void CancelTest();
  // During a test: cancels it and keeps `action` for when it has returned.
  bool DeferDuringTest(TDeferred action);
  void RunDeferred();
  void OpenHelp(const char* czech_topic);
  void ShowSidePicture();
  void ShowTestPicture(TImage* image, TTestPicture picture);
  LRESULT WindowProc(TMessage& message);

  // The live tests (lkpcon_fm_setupwizard_checks.cpp). Each raises what fails.
  void RunTest(TTestParts& parts, TOutcome (Tfm_lkpcon_setupwizard::*test)());
  TOutcome TestConnection();
  TOutcome TestLocalDevice();
  TOutcome TestIpCamera();
  TOutcome TestCameraServer();
  TOutcome TestEmail();
  TOutcome TestFtp();
  // Any thread: a log line of the running test, shown on the window's thread.
  void ShowTestLog(const std::string& text);
  // Any thread.
  void SetFrameReceived(bool received);
  bool FrameReceived();
  bool Cancelled();
  // Waits with the messages flowing until `arrived` holds (without it: a frame came), the test
  // was cancelled or the limit counted from `start_ms` has passed.
  TOutcome WaitUntil(int64_t start_ms, const std::function<bool()>& arrived = {});

  HWND handle_ = 0;
  TIntList history_;
  bool modified_ = false;
  bool finished_ = false;
  bool test_running_ = false;
  std::atomic<LPARAM> test_number_{0};  // read by the threads that log
  TTestParts* running_parts_ = nullptr;
  std::deque<TDeferred> deferred_;
  TCriticalSection lock_;  // guards the two test flags
  bool frame_received_ = false;
  bool cancel_ = false;
  TEvent wake_{false};  // a frame came, the server connected or a cancel was asked
  std::unique_ptr<Tdm_vs_smtp> smtp_;
  std::unique_ptr<Tdm_ftp> ftp_;
  TTestParts connection_test_;
  TTestParts email_test_;
  TTestParts ftp_test_;

  QStackedWidget* PageControl1;
  TImage* Image1;  // the side picture
  QRadioButton* RadioButton1;
  QRadioButton* RadioButton2;
  QRadioButton* RadioButton3;
  QToolButton* Image6;
  QToolButton* Image7;
  QRadioButton* RadioButton4;
  QRadioButton* RadioButton5;
  QRadioButton* RadioButton6;
  QToolButton* Image10;
  QListWidget* ListBox1;
  QComboBox* ComboBox1;
  QLineEdit* Edit1;
  QLineEdit* Edit2;
  QSpinBox* SpinEdit1;
  QLineEdit* Edit3;
  QLineEdit* Edit4;
  QLineEdit* Edit5;
  QSpinBox* SpinEdit2;
  QLineEdit* Edit13;
  QLineEdit* Edit14;
  QSpinBox* SpinEdit3;
  QLineEdit* Edit16;
  QLineEdit* Edit7;
  QSpinBox* SpinEdit4;
  QLineEdit* Edit9;
  QPushButton* SpeedButton1;
  QCheckBox* CheckBox6;
  QLineEdit* Edit10;
  QLineEdit* Edit11;
  QPushButton* BitBtn1;
  QPushButton* BitBtn2;
  QPushButton* BitBtn3;
  QPushButton* BitBtn4;
};

// Creates the wizard over `owner`, shows it modally and returns what it collected.
TSetupWizardResult RunSetupWizard(QWidget* owner);

}  // namespace lkp
