// The options' delivery pages: their links and buttons, the ports they need, the alarm sound and
// the picture the e-mail test sends.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "base/tools.h"
#include "base/ul_pxo_du_pgcontrol.h"
#include "console/dialogs/vs_fm_ftpbrowdir.h"
#include "console/options/lkpcon_fm_options.h"
#include "console/webpresentation/lkpcon_wizwww_files.h"
#include "platform/alarm_sound.h"
#include "platform/controls.h"
#include "platform/dialogs.h"
#include "platform/file_entries.h"

namespace lkp {
namespace {

// Text-table ids that Given and Windows1250EntriesStorable pass on for the warning each failed
// entry check shows.
enum : int {
  stPortMissing = 72,
  stFileNameMissing = 73,
  stFileNameTaken = 74,
  stPortOutOfRange = 75,
  stPasswordRefused = 76
};

constexpr int kTestPictureWidth = 320;
constexpr int kTestPictureHeight = 250;

// A sky over a field with a dark camera body in the middle: enough to tell a test mail at a
// glance.
TBitmap DrawTestPicture() {
  TBitmap picture(kTestPictureWidth, kTestPictureHeight);
  for (int y = 0; y < kTestPictureHeight; ++y) {
    // 250 * 3 / 5 = 150: rows 0 to 149 are sky, rows 150 to 249 field.
    const bool sky = y < kTestPictureHeight * 3 / 5;
    // Sky shade climbs from 160 to 209, field shade from 60 to 159, so the field's green runs from
    // 100 to 199.
    const int shade = sky ? 160 + y / 3 : 60 + (y - kTestPictureHeight * 3 / 5);
    for (int x = 0; x < kTestPictureWidth; ++x)
      picture.SetPixel(x, y, sky ? RGB(shade / 2, shade * 3 / 4, 230) : RGB(40, shade + 40, 30));
  }
  // An 80 by 50 body at columns 120 to 199, rows 100 to 149, ending just above the field.
  for (int y = 100; y < 150; ++y)
    for (int x = 120; x < 200; ++x) picture.SetPixel(x, y, RGB(45, 45, 50));
  for (int y = 112; y < 138; ++y)
    for (int x = 200; x < 220; ++x) picture.SetPixel(x, y, RGB(70, 70, 80));
  return picture;
}

}  // namespace

void Tfm_lkpcon_options::WireDeliveryPages() {
  ConnectLink("SpeedButton2", &Tfm_lkpcon_options::SpeedButton2Click);
  ConnectLink("SpeedButton3", &Tfm_lkpcon_options::SpeedButton3Click);
  ConnectLink("SpeedButton7", &Tfm_lkpcon_options::SpeedButton7Click);
  ConnectLink("SpeedButton9", &Tfm_lkpcon_options::SpeedButton9Click);
  ConnectLink("SpeedButton1", &Tfm_lkpcon_options::SpeedButton1Click);
  ConnectLink("SpeedButton6", &Tfm_lkpcon_options::SpeedButton6Click);
  ConnectLink("SpeedButton8", &Tfm_lkpcon_options::SpeedButton8Click);
  // While a test runs every page change is refused, keeping the test's page in view.
  PxoPageControl1->OnChanging = [this](TPxoPageControl&) { return !test_running_; };
  // Image1 gets the same bitmap but stays hidden.
  test_picture_ = DrawTestPicture();
  auto* image = new TImage("Image1", &Child<TTabSheet>("TabSheet2"));
  image->setFixedSize(kTestPictureWidth, kTestPictureHeight);
  image->SetBitmap(test_picture_);
  image->hide();
}

// Link creates the buttons disabled, so each wired one is turned on here; a click while
// test_running_ is set is dropped.
void Tfm_lkpcon_options::ConnectLink(const char* name, void (Tfm_lkpcon_options::*click)()) {
  auto& button = Child<QPushButton>(name);
  button.setEnabled(true);
  connect(&button, &QPushButton::clicked, this, [this, click] {
    if (!test_running_) Guarded(click);
  });
}

void Tfm_lkpcon_options::RevealControl(QWidget& control) {
  // Every tab sheet among the ancestors is activated, so a control on a nested page gets all its
  // enclosing pages shown.
  for (QWidget* parent = control.parentWidget(); parent; parent = parent->parentWidget()) {
    if (auto* page = qobject_cast<TTabSheet*>(parent)) PxoPageControl1->SetActivePage(page);
  }
}

// Only the first failing check warns, because callers chain Given with && and it returns false
// after focusing the edit and warning.
bool Tfm_lkpcon_options::Given(QLineEdit* edit, bool given, int missing_text) {
  if (given) return true;
  RevealControl(*edit);
  edit->setFocus();
  MessageDlg(LangText(missing_text), TMsgDlgType::mtWarning, TMsgDlgButtons::mbOK);
  return false;
}

bool Tfm_lkpcon_options::PortGiven(QLineEdit* edit) {
  // The edit refuses such a port as it is typed, but not one loaded from the settings file.
  return Given(edit, !edit->text().isEmpty(), stPortMissing) &&
         Given(edit, PortNumber(FromQString(edit->text())) != 0, stPortOutOfRange);
}

bool Tfm_lkpcon_options::EntriesGiven() {
  // The uploads, the alarm pictures and the web presentation's preview all need a file name,
  // and one the web presentation does not write itself.
  const std::string file_name = FromQString(Edit22->text());
  // An interval index of 0, or -1 with nothing chosen, needs no port; the first failed check stops
  // the rest.
  return (ComboBox3->currentIndex() <= 0 || PortGiven(Edit4)) &&
         (ComboBox4->currentIndex() <= 0 || PortGiven(Edit8)) &&
         (!CheckBox9->isChecked() || PortGiven(Edit15)) &&
         Given(Edit22, !LocalPictureName(file_name).empty(), stFileNameMissing) &&
         Given(Edit22, !IsWebPresentationFileName(file_name), stFileNameTaken) &&
         Windows1250EntriesStorable(*this, stPasswordRefused, stPasswordRefused);
}

void Tfm_lkpcon_options::SpeedButton1Click() {
  auto& browse = Child<QPushButton>("SpeedButton1");
  // The button off and test_running_ set keep links, the wizard and page changes from starting
  // while the FTP dialog is open.
  browse.setEnabled(false);
  test_running_ = true;
  try {
    const THostRec host{FromQString(Edit7->text()), FromQString(Edit10->text()),
                        FromQString(Edit11->text()), PortNumber(FromQString(Edit8->text())),
                        CheckBox6->isChecked()};
    std::string directory = ServerPath(*Edit9);
    // Edit9 is changed only when the browse dialog returns true.
    if (BrowseFtpDirectory(directory, host, TProxyRec{})) SetServerPath(*Edit9, directory);
  } catch (const std::exception& error) {
    MessageDlg(error.what(), TMsgDlgType::mtError, TMsgDlgButtons::mbOK);
  }
  browse.setEnabled(true);
  test_running_ = false;
}

void Tfm_lkpcon_options::SpeedButton6Click() {
  std::string file_name = FromQString(Edit12->text());
  if (OpenFileDialog("", "WAV files (*.wav)|*.wav", file_name))
    Edit12->setText(ToQString(file_name));
}

void Tfm_lkpcon_options::SpeedButton8Click() {
  const std::string file_name = FromQString(Edit12->text());
  // A missing file plays nothing, silently; the player is made on the first play and reused.
  if (!FileExists(file_name)) return;
  if (!alarm_sound_) alarm_sound_ = std::make_unique<TAlarmSound>();
  alarm_sound_->Play(file_name);
}

void Tfm_lkpcon_options::hideEvent(QHideEvent* event) {
  // Hiding the window stops any sound still playing before the base class handles the event.
  if (alarm_sound_) alarm_sound_->Stop();
  TTranslatedForm::hideEvent(event);
}

}  // namespace lkp
