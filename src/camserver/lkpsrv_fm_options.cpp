/*
 * Edits and stores the server settings and drives the chosen capture device through the video
 * device manager. ShowStoredSettings loads the store into the controls, ShowOptions runs the
 * dialog modally and then reapplies the run options, and BitBtn1Click writes the controls back.
 * Run options override port, device and language for the run until the dialog saves a different
 * value for the same setting. Selecting a device opens it when needed and refreshes the format
 * list, the input list and the device-dialog buttons. manager_ may be null, and then the device
 * parts stay empty.
 */
#include "camserver/lkpsrv_fm_options.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>

#include "base/kv_lang_manager.h"
#include "base/vs_lkpcon_selectlanguage.h"
#include "camserver/lang/fm_lkpsrv_options_lgd.h"
#include "camserver/lkpsrv_frame_interval.h"
#include "camserver/lkpsrv_settings.h"
#include "camserver/vs_directx_bmp_grabber.h"
#include "platform/controls.h"
#include "platform/user_actions.h"

namespace lkp {
namespace {

// This is the text number Windows1250EntriesStorable is given for a password it refuses.
enum : int { lgs_PasswordRefused = 14 };
// A scrambled password's longest form.
constexpr int kPasswordMaxBytes = 255;

// Sets the object name and returns the control, so creation and naming fit in one expression.
template <class T>
T* Named(T* control, const char* name) {
  control->setObjectName(name);
  return control;
}

// TDeviceDialogs is a bit set indexed by dialog kind. For example, kind 2 is offered when bit 1u
// << 2 = 4 is set.
bool Offers(TDeviceDialogs dialogs, int kind) {
  return (dialogs & (1u << kind)) != 0;
}

}  // namespace

// AskLanguage defaults to SelectLanguage; the main form replaces it in a headless run. The three
// device buttons start disabled until ListBox1Click finds the selected device's dialogs.
Tfm_lkpsrv_options::Tfm_lkpsrv_options(TVideoDeviceManager* manager, std::string program_path,
                                       TRunOnlyNames run_only)
    : TTranslatedForm("fm_lkpsrv_options", "lkpsrv_fm_options", "lg_lkpsrv_options",
                      &lang_tables::fm_lkpsrv_options),
      AskLanguage(SelectLanguage),
      manager_(manager),
      program_path_(std::move(program_path)),
      store_(std::move(run_only)) {
  SetPosition(TPosition::poScreenCenter);
  ComboBox1 = Named(new QComboBox(this), "ComboBox1");
  for (const char* item : kFrameIntervalItems) ComboBox1->addItem(ToQString(item));
  SpinEdit1 = Named(new QSpinBox(this), "SpinEdit1");
  // A port outside the stored port's range is refused as it is typed.
  SpinEdit1->setRange(rk::RK_LKPSRV_PORT.min_value, rk::RK_LKPSRV_PORT.max_value);
  ListBox1 = Named(new QListWidget(this), "ListBox1");
  ComboBox2 = Named(new QComboBox(this), "ComboBox2");
  ComboBox3 = Named(new QComboBox(this), "ComboBox3");
  Edit1 = Named(new QLineEdit(this), "Edit1");
  Edit1->setEchoMode(QLineEdit::Password);
  LimitToWindows1250(*Edit1, kPasswordMaxBytes);
  CheckBox1 = Named(new QCheckBox(this), "CheckBox1");
  CheckBox2 = Named(new QCheckBox(this), "CheckBox2");
  SpeedButton1 = Named(new QPushButton(this), "SpeedButton1");
  SpeedButton2 = Named(new QPushButton(this), "SpeedButton2");
  SpeedButton3 = Named(new QPushButton("...", this), "SpeedButton3");
  SpeedButton3->setToolTip("Nastavení obrazu");
  for (QPushButton* button : {SpeedButton1, SpeedButton2, SpeedButton3}) button->setEnabled(false);
  BitBtn1 = Named(new QPushButton(this), "BitBtn1");
  BitBtn2 = Named(new QPushButton(this), "BitBtn2");
  BitBtn3 = Named(new QPushButton(this), "BitBtn3");

  connect(ListBox1, &QListWidget::itemClicked, this,
          [this] { Guarded(&Tfm_lkpsrv_options::ListBox1Click); });
  connect(ComboBox2, &QComboBox::activated, this,
          [this] { Guarded(&Tfm_lkpsrv_options::ComboBox2Change); });
  connect(SpeedButton1, &QPushButton::clicked, this,
          [this] { Guarded(&Tfm_lkpsrv_options::SpeedButton1Click); });
  connect(SpeedButton2, &QPushButton::clicked, this,
          [this] { Guarded(&Tfm_lkpsrv_options::SpeedButton2Click); });
  connect(SpeedButton3, &QPushButton::clicked, this,
          [this] { Guarded(&Tfm_lkpsrv_options::SpeedButton3Click); });
  connect(BitBtn1, &QPushButton::clicked, this,
          [this] { Guarded(&Tfm_lkpsrv_options::BitBtn1Click); });
  connect(BitBtn2, &QPushButton::clicked, this,
          [this] { Guarded(&Tfm_lkpsrv_options::BitBtn2Click); });
  connect(BitBtn3, &QPushButton::clicked, this,
          [this] { Guarded(&Tfm_lkpsrv_options::BitBtn3Click); });

  auto* form = new QFormLayout;
  form->addRow(Named(new QLabel(this), "Label1"), ComboBox1);
  form->addRow(Named(new QLabel(this), "Label3"), SpinEdit1);
  form->addRow(Named(new QLabel(this), "Label5"), Edit1);
  auto* devices = new QVBoxLayout;
  devices->addWidget(Named(new QLabel(this), "Label2"));
  devices->addWidget(ListBox1, 1);
  auto* format_row = new QHBoxLayout;
  format_row->addWidget(ComboBox2, 1);
  format_row->addWidget(SpeedButton3);
  auto* device_buttons = new QHBoxLayout;
  device_buttons->addWidget(SpeedButton1);
  device_buttons->addWidget(SpeedButton2);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(BitBtn3);
  buttons->addStretch();
  buttons->addWidget(BitBtn1);
  buttons->addWidget(BitBtn2);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(devices, 1);
  layout->addLayout(device_buttons);
  layout->addWidget(Named(new QLabel(this), "Label4"));
  layout->addLayout(format_row);
  layout->addWidget(Named(new QLabel("Vstup videa:", this), "Label6"));
  layout->addWidget(ComboBox3);
  layout->addWidget(CheckBox1);
  layout->addWidget(CheckBox2);
  layout->addLayout(buttons);
  resize(420, 520);
  Loaded();
}

void Tfm_lkpsrv_options::Guarded(void (Tfm_lkpsrv_options::*action)()) {
  // A refused password character or an unwritable store is told, and the dialog stays open.
  RunUserAction([this, action] { (this->*action)(); });
}

// Runs at start-up. A stored language below 0 means none was chosen yet, so the locale's language
// is offered, and only an accepted choice is stored. Run options are applied last so that they
// override the stored port, device and language.
void Tfm_lkpsrv_options::LoadServerSettings() {
  ShowStoredSettings();
  if (shown_.language < 0) {
    // Cancelled, the locale's language serves this run and the question comes again.
    int chosen = LocaleLanguage();
    // AskLanguage may change chosen, and whatever it returns is used for this run.
    if (AskLanguage && AskLanguage(chosen)) store_.WriteLanguage(chosen);
    language_ = chosen;
  }
  ApplyRunOptions();
}

// The device list is filled before the stored values, so the stored device can be selected.
// ListBox1Click then opens it and refreshes its lists. The autostart box is first set from the
// store, then overwritten with whether the system's autostart actually runs this program.
void Tfm_lkpsrv_options::ShowStoredSettings() {
  ListBox1->clear();
  if (manager_) {
    TStringList names;
    manager_->GetDeviceNames(names);
    for (int i = 0; i < names.Count(); ++i) ListBox1->addItem(ToQString(names[i]));
  }
  shown_ = store_.Read();
  ComboBox1->setCurrentIndex(shown_.interval_index);
  SpinEdit1->setValue(shown_.port);
  CheckBox1->setChecked(shown_.auto_scan);
  CheckBox2->setChecked(shown_.auto_start);
  // Clearing the selection first means an absent stored device ends unselected rather than keeping
  // the previous choice.
  ListBox1->setCurrentItem(nullptr);
  const auto matches = ListBox1->findItems(ToQString(shown_.device_name), Qt::MatchExactly);
  if (!shown_.device_name.empty() && !matches.isEmpty()) ListBox1->setCurrentItem(matches.front());
  ListBox1Click();
  CheckBox2->setChecked(AutostartRunsProgram(program_path_));
  format_text_ = shown_.format_text;
  // A missing stored language leaves language_ as it is.
  if (shown_.language >= 0) language_ = shown_.language;
  Edit1->setText(ToQString(shown_.password));
}

// Reapplying afterwards restores the run's port, device and language over the stored values the
// dialog showed, whether it was confirmed or cancelled.
int Tfm_lkpsrv_options::ShowOptions() {
  ShowStoredSettings();
  const int result = ShowModal();
  ApplyRunOptions();
  return result;
}

bool Tfm_lkpsrv_options::SetRunOptions(TRunOptions options) {
  run_options_ = std::move(options);
  return ApplyRunOptions();
}

// The run's port and device replace the controls' values. The language is the run's, or else
// language_. The result is false only when a requested device is not in the list.
bool Tfm_lkpsrv_options::ApplyRunOptions() {
  if (run_options_.port) SpinEdit1->setValue(*run_options_.port);
  LangManager().SetLanguage(static_cast<TKvLangType>(run_options_.language.value_or(language_)));
  return !run_options_.device || SelectDevice(*run_options_.device);
}

// Reopens the selected device and reselects the stored format by its text. Nothing happens when
// the device is no longer listed, and a text that matches no format keeps the device's current
// one.
void Tfm_lkpsrv_options::RestoreDeviceAndFormat() {
  const std::string device = SelectedDevice();
  if (!manager_ || device.empty()) return;
  TStringList names;
  manager_->GetDeviceNames(names);
  if (names.IndexOf(device) < 0) return;
  manager_->OpenDevice(device);
  manager_->ActivateDevice(device);
  manager_->PrepareCurrentDevice();
  TIndexedTexts formats;
  manager_->GetMediaFormats(device, formats);
  for (const TIndexedText& format : formats) {
    if (format.text != format_text_) continue;
    manager_->SetCurrentFormat(format.value);
    RefreshLists();
    break;
  }
}

int Tfm_lkpsrv_options::IntervalMs() const {
  return FrameIntervalMs(ComboBox1->currentIndex());
}

int Tfm_lkpsrv_options::Port() const {
  return SpinEdit1->value();
}

std::string Tfm_lkpsrv_options::Password() const {
  return FromQString(Edit1->text());
}

bool Tfm_lkpsrv_options::AutoScan() const {
  return CheckBox1->isChecked();
}

std::string Tfm_lkpsrv_options::SelectedDevice() const {
  const QListWidgetItem* item = ListBox1->currentItem();
  return item ? FromQString(item->text()) : std::string();
}

// When no item has that name, it returns false and leaves the selection alone.
bool Tfm_lkpsrv_options::SelectDevice(const std::string& name) {
  const auto matches = ListBox1->findItems(ToQString(name), Qt::MatchExactly);
  if (matches.isEmpty()) return false;
  ListBox1->setCurrentItem(matches.front());
  ListBox1Click();
  return true;
}

void Tfm_lkpsrv_options::SetPort(int port) {
  SpinEdit1->setValue(port);
}

void Tfm_lkpsrv_options::ListBox1Click() {
  // The device buttons and the lists always speak of the selected device; with none selected
  // they offer nothing, whatever device the run still has open.
  const std::string device = SelectedDevice();
  TDeviceDialogs dialogs = 0;
  if (manager_ && !device.empty()) {
    THourglass hourglass;
    // An already open device is kept. Otherwise every open device is closed first, so only the
    // selected one stays open.
    if (manager_->IndexOfOpenDevice(device) < 0) {
      manager_->CloseDevices();
      manager_->OpenDevice(device);
      manager_->ActivateDevice(device);
      manager_->PrepareCurrentDevice();
    }
    dialogs = manager_->GetDeviceDialogs(device);
  }
  RefreshLists();
  // Each button is enabled only when the device offers that dialog kind.
  SpeedButton1->setEnabled(Offers(dialogs, kDialogVideoCapturePin));
  SpeedButton2->setEnabled(Offers(dialogs, kDialogVideoCaptureFilter));
  SpeedButton3->setEnabled(Offers(dialogs, kDialogVideoCrossbar));
}

// Rebuilds both lists; each item carries the manager's index as its data, which ApplyChosenFormat
// passes back. A current format missing from the list gives findText -1, which leaves no
// selection.
void Tfm_lkpsrv_options::RefreshLists() {
  const std::string device = SelectedDevice();
  ComboBox2->clear();
  ComboBox3->clear();
  if (!manager_ || device.empty()) return;
  TIndexedTexts formats;
  manager_->GetMediaFormats(device, formats);
  for (const TIndexedText& format : formats)
    ComboBox2->addItem(ToQString(format.text), format.value);
  ComboBox2->setCurrentIndex(ComboBox2->findText(ToQString(manager_->GetCurrentFormat())));
  TIndexedTexts inputs;
  manager_->GetVideoInputs(device, inputs);
  for (const TIndexedText& input : inputs) ComboBox3->addItem(ToQString(input.text), input.value);
}

void Tfm_lkpsrv_options::ComboBox2Change() {
  ApplyChosenFormat();
}

void Tfm_lkpsrv_options::ApplyChosenFormat() {
  // With no format chosen there is nothing to apply.
  if (!manager_ || ComboBox2->currentIndex() < 0) return;
  manager_->SetCurrentFormat(ComboBox2->currentData().toInt());
  // RestoreDeviceAndFormat finds the format again by this text.
  format_text_ = FromQString(ComboBox2->currentText());
}

// The pin dialog can change the format, so the lists are refreshed after it.
void Tfm_lkpsrv_options::SpeedButton1Click() {
  if (!manager_) return;
  manager_->ShowDeviceDialog(SelectedDevice(), kDialogVideoCapturePin, this);
  RefreshLists();
}

void Tfm_lkpsrv_options::SpeedButton2Click() {
  if (manager_) manager_->ShowDeviceDialog(SelectedDevice(), kDialogVideoCaptureFilter, this);
}

void Tfm_lkpsrv_options::SpeedButton3Click() {
  if (manager_) manager_->ShowDeviceDialog(SelectedDevice(), kDialogVideoCrossbar, this);
}

// Refuses to save when an entry cannot be stored, and the dialog stays open. Otherwise it writes
// every control to the store, updates the autostart entry, applies the chosen format and closes
// with mrOk.
void Tfm_lkpsrv_options::BitBtn1Click() {
  if (!Windows1250EntriesStorable(*this, lgs_PasswordRefused, lgs_PasswordRefused)) return;
  TServerSettings settings;
  settings.interval_index = ComboBox1->currentIndex();
  settings.port = Port();
  settings.auto_scan = CheckBox1->isChecked();
  settings.auto_start = CheckBox2->isChecked();
  settings.device_name = SelectedDevice();
  settings.language = language_;
  settings.format_text = format_text_;
  settings.password = Password();
  store_.Write(settings);
  // A value changed here takes over from the command line's for the rest of the run.
  if (settings.port != shown_.port) run_options_.port.reset();
  if (settings.device_name != shown_.device_name) run_options_.device.reset();
  SetAutostart(settings.auto_start, program_path_, LangManager().Language());
  if (OnClearRate) OnClearRate();
  ApplyChosenFormat();
  SetModalResult(mrOk);
}

// Reloading the stored values drops the unsaved edits from the controls before the dialog closes.
void Tfm_lkpsrv_options::BitBtn2Click() {
  ShowStoredSettings();
  SetModalResult(mrCancel);
}

// Starts from the run's language if one was given, and a cancelled question changes nothing. The
// choice reaches the store only when BitBtn1Click writes language_.
void Tfm_lkpsrv_options::BitBtn3Click() {
  int language = run_options_.language.value_or(language_);
  if (!AskLanguage || !AskLanguage(language)) return;
  language_ = language;
  run_options_.language.reset();  // chosen here, it is this run's language too
  LangManager().SetLanguage(static_cast<TKvLangType>(language_));
}

}  // namespace lkp
