#pragma once
// The server's options window, which is also its live configuration: the main window reads the
// interval, port, device, password and automatic start from its controls when monitoring
// starts. It chooses the capture device and format through the capture manager and keeps
// everything in the settings store.

#include <functional>
#include <optional>
#include <string>

#include "base/translated_form.h"
#include "camserver/lkpsrv_settings.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace lkp {

class TVideoDeviceManager;

class Tfm_lkpsrv_options : public TTranslatedForm {
  Q_OBJECT

 public:
  // `manager` may be null when capture is not available; `program_path` is what the log-on
  // entry runs. The store reads the `run_only` values as missing until it writes them again.
  Tfm_lkpsrv_options(TVideoDeviceManager* manager, std::string program_path,
                     TRunOnlyNames run_only = {});

  // Options of the command line (--port, --monitor, --language): they hold for the whole run,
  // outside the dialog the controls give them, while the dialog shows and saves the stored
  // values; one changed in the dialog takes over for the rest of the run.
  struct TRunOptions {
    std::optional<int> port;
    std::optional<std::string> device;
    std::optional<int> language;
  };
  // Applies them at once; false when the device is not listed.
  bool SetRunOptions(TRunOptions options);

  // Fills the controls from the store (asking for the language once when it was never chosen),
  // then with this run's options.
  void LoadServerSettings();
  // The dialog, modal, with the stored values; the run's options again after it.
  int ShowOptions();
  // Reopens the chosen device and its remembered format when the device is still there.
  void RestoreDeviceAndFormat();

  int IntervalMs() const;
  int Port() const;
  std::string Password() const;
  bool AutoScan() const;
  // Empty when no device is selected.
  std::string SelectedDevice() const;
  // Selects the device of that name (exact match) and runs the device selection; false when
  // it is not listed.
  bool SelectDevice(const std::string& name);
  void SetPort(int port);

  void ListBox1Click();
  void ComboBox2Change();
  void SpeedButton1Click();
  void SpeedButton2Click();
  void SpeedButton3Click();
  void BitBtn1Click();
  void BitBtn2Click();
  void BitBtn3Click();

  // Asks for the language; the default shows the language choice. Headless runs answer false.
  std::function<bool(int& language)> AskLanguage;
  // Clears the main window's rate label.
  std::function<void()> OnClearRate;

 private:
  // Runs a command of a control; a failure is shown in an error box.
  void Guarded(void (Tfm_lkpsrv_options::*action)());
  void RefreshLists();
  void ApplyChosenFormat();
  bool ApplyRunOptions();
  void ShowStoredSettings();

  TVideoDeviceManager* manager_;
  const std::string program_path_;
  TServerStore store_;
  int language_ = 0;
  std::string format_text_;
  TRunOptions run_options_;
  TServerSettings shown_;  // as stored when the controls were last filled

  QComboBox* ComboBox1;
  QSpinBox* SpinEdit1;
  QListWidget* ListBox1;
  QComboBox* ComboBox2;
  QComboBox* ComboBox3;
  QLineEdit* Edit1;
  QCheckBox* CheckBox1;
  QCheckBox* CheckBox2;
  QPushButton* SpeedButton1;
  QPushButton* SpeedButton2;
  QPushButton* SpeedButton3;
  QPushButton* BitBtn1;
  QPushButton* BitBtn2;
  QPushButton* BitBtn3;
};

}  // namespace lkp
