/*
 * The options window builds four pages and a tool bar, then loads the stored settings into its
 * controls. From then on the controls are the live values that every getter reads. Values with no
 * control, such as the IP camera's command and credentials, the local device, the overlay and the
 * status events, are kept in members. ShowSettings fills controls and members from a
 * TStoredSettings, and CollectSettings gathers them back, so Save writes everything at once.
 * Run-only overrides (run_server_, run_language_) change what the getters return but never what is
 * saved.
 */
#include "console/options/lkpcon_fm_options.h"
#include "console/dialogs/vs_fm_ftpbrowdir.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QToolBar>
#include <QToolButton>

#include "base/kv_lang_manager.h"
#include "base/lkpcon_fm_simplemsglist.h"
#include "base/ul_pxo_du_pgcontrol.h"
#include "base/vs_lkpcon_selectlanguage.h"
#include "console/lang/fm_lkpcon_options_lgd.h"
#include "console/settings/lkpcon_data_folder.h"
#include "platform/alarm_sound.h"
#include "platform/controls.h"
#include "platform/dialogs.h"
#include "platform/keep_awake.h"
#include "platform/streams.h"
#include "platform/user_actions.h"
#include "surveillance/ftpmod.h"
#include "surveillance/vs_dm_smtp.h"
#include "surveillance/vs_imgfilter.h"

namespace lkp {
namespace {

// The store's failure text; a lambda hands it to store_, which asks for it only when it fails.
enum : int { stCantOpenRegistryKey = 15 };

constexpr TColor kWindowColor = 0xC9C6B8;

// The overlay that RK_LKPCON_IF describes; raises for bytes that describe none.
std::unique_ptr<TCameraTextIntoImage> OverlayFrom(const TRegBinary& bytes) {
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  // Rewinds after writing, otherwise CreateFromStream would start reading at the end of the
  // stream.
  stream.Seek(0, TSeekOrigin::soBeginning);
  return TCameraTextIntoImage::CreateFromStream(stream, nullptr);
}

// Maps the refresh list's index to milliseconds, e.g. index 4 gives 1000. Indices 0 and 1 both
// give 100. An index outside the table, such as -1 when nothing is selected, gives 200.
int RefreshIntervalMs(int index) {
  static constexpr int kIntervalsMs[] = {100,    100,    200,    500,     1000,   2000,
                                         3000,   5000,   10000,  30000,   60000,  120000,
                                         180000, 300000, 600000, 1800000, 3600000};
  if (index < 0 || index >= static_cast<int>(std::size(kIntervalsMs))) return 200;
  return kIntervalsMs[index];
}

}  // namespace

Tfm_lkpcon_options::Tfm_lkpcon_options(TOptionsLinks links, TAskLanguage ask_language,
                                       TRunOnlyNames run_only)
    : TTranslatedForm("fm_lkpcon_options", "lkpcon_fm_options", "lgd_Options",
                      &lang_tables::fm_lkpcon_options),
      links_(std::move(links)),
      ask_language_(std::move(ask_language)),
      store_([this] { return LangText(stCantOpenRegistryKey); }, std::move(run_only)) {
  SetPosition(TPosition::poScreenCenter);
  SetColor(kWindowColor);
  SetCloseBox(false);
  PxoPageControl1 = new TPxoPageControl("PxoPageControl1", this);
  const char* page_names[] = {"TabSheet1", "TabSheet2", "TabSheet3", "TabSheet4"};
  TTabSheet* pages[4];
  for (int i = 0; i < 4; ++i) {
    pages[i] = new TTabSheet(page_names[i], PxoPageControl1);
    // Each page carries the window colour as its tag.
    pages[i]->SetTag(kWindowColor);
    PxoPageControl1->AddPage(pages[i]);
  }
  BuildBasicPage(pages[0]);
  BuildEmailPage(pages[1]);
  BuildFtpPage(pages[2]);
  BuildAlarmPage(pages[3]);
  WireDeliveryPages();

  auto* tool_bar = new QToolBar(this);
  tool_bar->setObjectName("ToolBar1");
  tool_bar->setOrientation(Qt::Vertical);
  tool_bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  auto tool = [&](const char* name, QStyle::StandardPixmap icon,
                  void (Tfm_lkpcon_options::*click)()) {
    QToolButton* button = AddToolButton(tool_bar, name, icon);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // A null member pointer would leave the button disabled and unconnected.
    button->setEnabled(click != nullptr);
    // Clicks go through Guarded, so an error thrown by the action is shown to the user rather than
    // escaping the slot.
    if (click) connect(button, &QToolButton::clicked, this, [this, click] { Guarded(click); });
  };
  tool("ToolButton1", QStyle::SP_DialogSaveButton, &Tfm_lkpcon_options::BitBtn1Click);
  tool("ToolButton2", QStyle::SP_DialogCancelButton, &Tfm_lkpcon_options::ToolButton2Click);
  tool("ToolButton4", QStyle::SP_FileDialogContentsView, &Tfm_lkpcon_options::ToolButton4Click);
  tool("ToolButton3", QStyle::SP_ComputerIcon, &Tfm_lkpcon_options::BitBtn3Click);

  auto* layout = new QHBoxLayout(this);
  layout->addWidget(PxoPageControl1, 1);
  layout->addWidget(tool_bar);
  resize(640, 456);
  Loaded();
  // A message-only handle whose messages WindowProc handles; the destructor frees it.
  handle_ = AllocateHWnd([this](TMessage& message) { return WindowProc(message); });

  PxoPageControl1->SelectPage(0);
  // The source list is filled before LoadSettings, whose ShowSettings selects the stored source in
  // it.
  FillVideoSources();
  // The result of this call is kept as the base flags. If it is 0, ApplyKeepAwake does nothing and
  // CheckBox11 is disabled below.
  keep_awake_probe_ = SetKeepAwake(ES_CONTINUOUS);
  LoadSettings();
  if (links_.apply_stay_on_top) links_.apply_stay_on_top(CheckBox3->isChecked());
  // false: the change does not come from the user, so the loaded source parameters are not
  // replaced by the source's usual ones.
  ComboBox2Change(false);
  CheckBox11->setEnabled(keep_awake_probe_ != 0);
}

Tfm_lkpcon_options::~Tfm_lkpcon_options() {
  DeallocateHWnd(handle_);
}

void Tfm_lkpcon_options::Guarded(void (Tfm_lkpcon_options::*action)()) {
  // A store that cannot be written is told, and the window stays open with the entries.
  RunUserAction([this, action] { (this->*action)(); });
}

void Tfm_lkpcon_options::LoadSettings() {
  // status_events_ still holds its default here, all events set, until ShowSettings replaces it
  // with the loaded value.
  const TStoredSettings settings = LoadStoredSettings(store_, ask_language_, status_events_);
  ShowSettings(settings);
  LogDamagedOverlay();
  // GetLanguage prefers this run's language, so a --language given earlier stays in force after
  // loading.
  LangManager().SetLanguage(static_cast<TKvLangType>(GetLanguage()));
  ApplyKeepAwake();
}

// Members without a control are copied too, so that CollectSettings can write them back unchanged.
void Tfm_lkpcon_options::ShowSettings(const TStoredSettings& s) {
  ComboBox1->setCurrentIndex(s.refresh_index);
  Edit1->setText(ToQString(s.host));
  SpinEdit1->setValue(s.port);
  SpinEdit2->setValue(s.min_free_percent);
  SpinEdit3->setValue(s.alarm_limit);
  SpinEdit4->setValue(s.leaving_delay_s);
  SpinEdit5->setValue(s.alarm_mails_max);
  SpinEdit6->setValue(s.alarm_mails_period_min);
  SpinEdit7->setValue(s.auto_erase_days);
  CheckBox1->setChecked(s.connect_at_start);
  CheckBox2->setChecked(s.reconnect);
  CheckBox3->setChecked(s.on_top);
  CheckBox5->setChecked(s.record_on_motion_only);
  CheckBox6->setChecked(s.ftp_passive);
  CheckBox7->setChecked(s.show_window_on_alarm);
  CheckBox12->setChecked(s.ask_before_erase);
  Edit2->setText(ToQString(s.record_folder));
  Edit3->setText(ToQString(s.smtp_host));
  Edit4->setText(ToQString(s.smtp_port));
  Edit5->setText(ToQString(s.email_to));
  Edit6->setText(ToQString(s.email_from));
  Edit18->setText(ToQString(s.smtp_user));
  Edit19->setText(ToQString(s.smtp_password));
  Edit7->setText(ToQString(s.ftp_host));
  Edit8->setText(ToQString(s.ftp_port));
  SetServerPath(*Edit9, s.ftp_folder);
  Edit10->setText(ToQString(s.ftp_user));
  Edit11->setText(ToQString(s.ftp_password));
  Edit12->setText(ToQString(s.alarm_sound_file));
  Edit13->setText(ToQString(s.status_to));
  Edit14->setText(ToQString(s.status_smtp_host));
  Edit15->setText(ToQString(s.status_smtp_port));
  Edit16->setText(ToQString(s.status_from));
  Edit17->setText(ToQString(s.login_password));
  Edit20->setText(ToQString(s.status_smtp_user));
  Edit21->setText(ToQString(s.status_smtp_password));
  Edit22->setText(ToQString(s.ftp_file_name));
  ComboBox3->setCurrentIndex(s.email_interval_index);
  ComboBox4->setCurrentIndex(s.ftp_interval_index);
  SetVideoSource(s.video_source);
  language_ = s.language;
  ip_command_ = s.ip_command;
  server_password_ = s.server_password;
  ip_user_ = s.ip_user;
  ip_password_ = s.ip_password;
  CheckBox8->setChecked(s.training_mode);
  CheckBox9->setChecked(s.status_mails);
  CheckBox10->setChecked(s.play_alarm_sound);
  CheckBox11->setChecked(s.keep_awake);
  CheckBox4->setChecked(s.record_at_start);
  CheckBox13->setChecked(s.send_error_reports);
  local_device_ = s.local_device;
  local_format_ = s.local_format;
  status_events_ = s.status_events;
  overlay_ = s.overlay;
}

TStoredSettings Tfm_lkpcon_options::CollectSettings() const {
  TStoredSettings s;
  s.refresh_index = ComboBox1->currentIndex();
  // The shown source kind, not what this run uses, so a --server for this run is never saved.
  s.video_source = ShownVideoSource();
  s.host = FromQString(Edit1->text());
  s.port = SpinEdit1->value();
  s.login_password = FromQString(Edit17->text());
  s.connect_at_start = CheckBox1->isChecked();
  s.reconnect = CheckBox2->isChecked();
  s.on_top = CheckBox3->isChecked();
  s.record_on_motion_only = CheckBox5->isChecked();
  s.keep_awake = CheckBox11->isChecked();
  s.record_at_start = CheckBox4->isChecked();
  s.send_error_reports = CheckBox13->isChecked();
  s.record_folder = FromQString(Edit2->text());
  s.min_free_percent = SpinEdit2->value();
  s.auto_erase_days = SpinEdit7->value();
  s.ask_before_erase = CheckBox12->isChecked();
  s.ip_command = ip_command_;
  s.server_password = server_password_;
  s.ip_user = ip_user_;
  s.ip_password = ip_password_;
  s.local_device = local_device_;
  s.local_format = local_format_;
  s.email_interval_index = ComboBox3->currentIndex();
  s.smtp_host = FromQString(Edit3->text());
  s.smtp_port = FromQString(Edit4->text());
  s.email_to = FromQString(Edit5->text());
  s.email_from = FromQString(Edit6->text());
  s.smtp_user = FromQString(Edit18->text());
  s.smtp_password = FromQString(Edit19->text());
  s.ftp_interval_index = ComboBox4->currentIndex();
  s.ftp_host = FromQString(Edit7->text());
  s.ftp_port = FromQString(Edit8->text());
  s.ftp_folder = ServerPath(*Edit9);
  s.ftp_user = FromQString(Edit10->text());
  s.ftp_password = FromQString(Edit11->text());
  s.ftp_passive = CheckBox6->isChecked();
  s.ftp_file_name = FromQString(Edit22->text());
  s.play_alarm_sound = CheckBox10->isChecked();
  s.alarm_sound_file = FromQString(Edit12->text());
  s.show_window_on_alarm = CheckBox7->isChecked();
  s.training_mode = CheckBox8->isChecked();
  s.status_mails = CheckBox9->isChecked();
  s.status_to = FromQString(Edit13->text());
  s.status_smtp_host = FromQString(Edit14->text());
  s.status_smtp_port = FromQString(Edit15->text());
  s.status_from = FromQString(Edit16->text());
  s.status_smtp_user = FromQString(Edit20->text());
  s.status_smtp_password = FromQString(Edit21->text());
  s.alarm_limit = SpinEdit3->value();
  s.leaving_delay_s = SpinEdit4->value();
  s.alarm_mails_max = SpinEdit5->value();
  s.alarm_mails_period_min = SpinEdit6->value();
  s.status_events = status_events_;
  s.language = language_;
  s.overlay = overlay_;
  return s;
}

void Tfm_lkpcon_options::BitBtn1Click() {
  SaveAndClose();
}

bool Tfm_lkpcon_options::SaveAndClose() {
  // Nothing is stored while a test runs or when EntriesGiven refuses the entries.
  if (test_running_ || !EntriesGiven()) return false;
  // An empty recording folder is replaced by the default before collecting, so the stored folder
  // is never empty.
  if (Edit2->text().isEmpty()) Edit2->setText(ToQString(GetDefaultRecordFolder()));
  // Stored first: if writing throws, Guarded reports it, nothing below is applied and the window
  // stays open.
  SaveStoredSettings(store_, CollectSettings());
  if (links_.apply_stay_on_top) links_.apply_stay_on_top(CheckBox3->isChecked());
  ApplyKeepAwake();
  // The status mail module is dropped so that it is rebuilt later from the new settings.
  status_mail_module_.reset();
  EnsureAlarmMailModule();
  if (links_.saved) links_.saved();
  SetModalResult(mrOk);
  return true;
}

void Tfm_lkpcon_options::ToolButton2Click() {
  // Cancel is ignored while a test runs; CloseQuery refuses to close then as well.
  if (!test_running_) SetModalResult(mrCancel);
}

bool Tfm_lkpcon_options::CloseQuery() {
  return !test_running_ && TTranslatedForm::CloseQuery();
}

int Tfm_lkpcon_options::ShowOptions() {
  return ShowModal();
}

int Tfm_lkpcon_options::ShowOptionsPage(int page_index) {
  // E.g. page_index 2 opens the FTP page.
  PxoPageControl1->SetActivePage(PxoPageControl1->Page(page_index));
  return ShowOptions();
}

void Tfm_lkpcon_options::BitBtn3Click() {
  if (test_running_) return;
  int language = GetLanguage();
  if (!SelectLanguage(language)) return;
  // The choice becomes the stored language and clears this run's override, so GetLanguage returns
  // it from now on.
  language_ = language;
  run_language_.reset();  // chosen here, it is this run's language too
  LangManager().SetLanguage(static_cast<TKvLangType>(language_));
}

void Tfm_lkpcon_options::SpeedButton5Click() {
  // The folder dialog's caption is Label4's current text.
  BrowseFolderForControl(FromQString(findChild<QWidget*>("Label4")->property("text").toString()),
                         *Edit2, this);
}

void Tfm_lkpcon_options::SaveLocalDevice() {
  // Only the local device and its format are written, together in one batch; other settings keep
  // their stored values.
  TSettingsBatch batch;
  batch.Add(rk::RK_LKPCON_LDNAME, local_device_);
  batch.Add(rk::RK_LKPCON_LVMO, local_format_);
  store_.Write(std::move(batch));
}

void Tfm_lkpcon_options::ApplyKeepAwake() {
  if (keep_awake_probe_ == 0) return;
  uint32_t flags = keep_awake_probe_;
  // The system and away-mode flags are added on top of the probe's flags only while CheckBox11 is
  // checked.
  if (CheckBox11->isChecked()) flags |= ES_SYSTEM_REQUIRED | ES_AWAYMODE_REQUIRED;
  SetKeepAwake(flags);
}

void Tfm_lkpcon_options::ApplyTexts() {
  // The tool button shows the flag of the other language.
  findChild<QToolButton*>("ToolButton3")
      ->setIcon(style()->standardIcon(GetLanguage() == kvlCzech ? QStyle::SP_ArrowRight
                                                                : QStyle::SP_ArrowLeft));
  // The tool bar keeps room for its widest caption in this language.
  auto* tool_bar = findChild<QToolBar*>("ToolBar1");
  int widest_px = 0;
  for (const QToolButton* button : tool_bar->findChildren<QToolButton*>())
    widest_px = std::max(widest_px, button->sizeHint().width());
  const QMargins margins = tool_bar->contentsMargins();
  // The width is the widest button's size hint plus the bar's left and right margins plus 4
  // pixels, recomputed for each language.
  tool_bar->setMinimumWidth(widest_px + margins.left() + margins.right() + 4);
}

int Tfm_lkpcon_options::GetRefreshIntervalMs() const {
  const int interval_ms = RefreshIntervalMs(ComboBox1->currentIndex());
  // Motion detection needs a frame at least every 300 ms, e.g. index 5 (2000 ms) yields 300 when
  // detection is needed.
  return IsMotionDetectionNeeded() && interval_ms > 300 ? 300 : interval_ms;
}

bool Tfm_lkpcon_options::IsMotionDetectionNeeded() const {
  // Any one of these is enough. A zero FTP or e-mail interval (list index 1) counts too.
  return CheckBox5->isChecked() || GetFtpIntervalMs() == 0 || GetEmailIntervalMs() == 0 ||
         CheckBox10->isChecked() || IsAlarmEmailReady() || CheckBox8->isChecked();
}

int Tfm_lkpcon_options::GetEmailIntervalMs() const {
  static constexpr int kMinutes[] = {1, 2, 5, 10, 30, 60};
  const int index = ComboBox3->currentIndex();
  // Index 1 gives 0. Indices 2 to 7 give minutes from the table, e.g. index 4 gives 5 × 60000 =
  // 300000 ms. Any other index gives -1.
  if (index == 1) return 0;
  if (index >= 2 && index <= 7) return kMinutes[index - 2] * 60000;
  return -1;
}

int Tfm_lkpcon_options::GetFtpIntervalMs() const {
  static constexpr int kIntervalsMs[] = {10000,  20000,  30000,   60000,  120000,
                                         300000, 600000, 1800000, 3600000};
  const int index = ComboBox4->currentIndex();
  if (index == 1) return 0;
  // Indices 2 to 10 pick one of the nine intervals, e.g. index 5 gives 60000 ms. Index 1 gives 0
  // and any other index gives -1.
  if (index >= 2 && index <= 10) return kIntervalsMs[index - 2];
  return -1;
}

std::string Tfm_lkpcon_options::GetHost() const {
  // A server set for this run wins over the edit, which keeps showing the stored host.
  return run_server_ ? run_server_->host : FromQString(Edit1->text());
}

int Tfm_lkpcon_options::GetPort() const {
  return run_server_ ? run_server_->port : SpinEdit1->value();
}

void Tfm_lkpcon_options::SetLanguageForThisRun(int language) {
  // Only for this run: language_, which Save stores, is left as it was.
  run_language_ = language;
  LangManager().SetLanguage(static_cast<TKvLangType>(language));
}

bool Tfm_lkpcon_options::GetConnectAtStart() const {
  return CheckBox1->isChecked();
}

bool Tfm_lkpcon_options::GetRecordAtStart() const {
  return CheckBox4->isChecked();
}

bool Tfm_lkpcon_options::GetRecordOnMotionOnly() const {
  return CheckBox5->isChecked();
}

std::string Tfm_lkpcon_options::GetRecordFolder(std::string* not_found) {
  const std::string folder = FromQString(Edit2->text());
  // Blankness is judged on trimmed text, so "   " counts as blank.
  const bool blank = FromQString(Edit2->text().trimmed()).empty();
  if (blank || !FolderExists(folder)) {
    Edit2->setText(ToQString(GetDefaultRecordFolder()));
    // not_found is set only when the edit named a folder that does not exist; a blank edit leaves
    // it untouched. Either way the edit now shows the default folder.
    if (not_found && !blank) *not_found = folder;
  }
  return FromQString(Edit2->text());
}

int Tfm_lkpcon_options::GetMinFreeSpacePercent() const {
  return SpinEdit2->value();
}

bool Tfm_lkpcon_options::GetPlayAlarmSound() const {
  return CheckBox10->isChecked();
}

std::string Tfm_lkpcon_options::GetAlarmSoundFile() const {
  return FromQString(Edit12->text());
}

int Tfm_lkpcon_options::GetAlarmLimit() const {
  return SpinEdit3->value();
}

int Tfm_lkpcon_options::GetLeavingDelayMs() const {
  // The spin box holds seconds, e.g. 30 gives 30000 ms.
  return SpinEdit4->value() * 1000;
}

int Tfm_lkpcon_options::GetTrainingMode() const {
  return CheckBox8->isChecked() ? 1 : 0;
}

void Tfm_lkpcon_options::SetTrainingMode(int value) {
  // Compares against the 0/1 form: a value of 2 while checked is still stored, and the box stays
  // checked.
  if (value == GetTrainingMode()) return;
  store_.Write(rk::RK_LKPCON_ATC, value);
  // The control changes only after the store accepted the value, so a failed write leaves the box
  // as it was.
  CheckBox8->setChecked(value >= 1);
}

int Tfm_lkpcon_options::GetAlarmMailsPerWindow() const {
  return SpinEdit5->value();
}

int Tfm_lkpcon_options::GetAlarmMailWindowMinutes() const {
  return SpinEdit6->value();
}

std::string Tfm_lkpcon_options::GetFtpFileName() const {
  return FromQString(Edit22->text());
}

bool Tfm_lkpcon_options::IsAlarmEmailReady() const {
  // Needs the status mail box checked and both the status recipient (Edit13) and the status SMTP
  // host (Edit14) filled.
  return CheckBox9->isChecked() && !Edit13->text().isEmpty() && !Edit14->text().isEmpty();
}

bool Tfm_lkpcon_options::GetKeepAwake() const {
  return CheckBox11->isChecked();
}

int Tfm_lkpcon_options::GetAutoEraseDays() const {
  return SpinEdit7->value();
}

bool Tfm_lkpcon_options::GetAskBeforeErase() const {
  return CheckBox12->isChecked();
}

bool Tfm_lkpcon_options::GetSendErrorReports() const {
  return CheckBox13->isChecked();
}

std::string Tfm_lkpcon_options::GetLoginPassword() const {
  return FromQString(Edit17->text());
}

}  // namespace lkp

namespace lkp {

std::unique_ptr<TCameraTextIntoImage> Tfm_lkpcon_options::GetTextIntoImage() const {
  // Builds a new overlay on every call. A stored value that throws while being read falls through
  // to the defaults.
  if (overlay_) {
    try {
      return OverlayFrom(*overlay_);
    } catch (const std::exception&) {
      // A damaged value, told at loading: the defaults, as when nothing is stored.
    }
  }
  auto overlay = std::make_unique<TCameraTextIntoImage>(nullptr);
  overlay->CreateDefaultItems();
  return overlay;
}

void Tfm_lkpcon_options::LogDamagedOverlay() const {
  if (!overlay_ || !links_.log) return;
  try {
    // Parses only to see whether reading throws; the result is thrown away.
    OverlayFrom(*overlay_);
  } catch (const std::exception& error) {
    links_.log(std::string(rk::RK_LKPCON_IF.name) + ": " + error.what(), 1);
  }
}

void Tfm_lkpcon_options::SetTextIntoImageData(const TRegBinary& bytes) {
  // Stored first, so a throwing write leaves overlay_ with its old value.
  store_.Write(rk::RK_LKPCON_IF, bytes);
  overlay_ = bytes;
}

}  // namespace lkp
