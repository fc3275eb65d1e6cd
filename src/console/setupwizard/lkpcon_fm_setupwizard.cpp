/*
 * A Qt setup wizard: the constructor builds eleven pages into one stacked widget, Next, Back and
 * Close walk them, and Result gathers every entry once the dialog has closed. Next follows a page
 * sequence picked by the system type, with the camera type routing the walk to the device list,
 * the IP camera form or the camera server form. Each turn records the page left in history_, which
 * Back pops. While a test runs, Next, Back and Close cancel it and queue themselves in deferred_.
 * Cancellation and test log lines arrive as messages to the window handle allocated in the
 * constructor.
 */
#include "console/setupwizard/lkpcon_fm_setupwizard.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <algorithm>
#include <initializer_list>
#include <utility>

#include "base/kv_lang_manager.h"
#include "base/maker_host.h"
#include "base/message_wait.h"
#include "camserver/vs_directx_bmp_grabber.h"
#include "console/dialogs/vs_fm_ftpbrowdir.h"
#include "console/lang/fm_lkpcon_setupwizard_lgd.h"
#include "platform/controls.h"
#include "platform/dialogs.h"
#include "platform/string_list.h"
#include "surveillance/ftpmod.h"
#include "surveillance/vs_dm_smtp.h"

namespace lkp {
namespace {

constexpr int kSidePictureWidth = 120;
constexpr int kSidePictureHeight = 340;
constexpr int kStatePictureSize = 48;
constexpr int kHelpPictureSize = 32;
// 255 bytes is the longest text ScramblePassword accepts; the limit also applies to the IP
// camera's user and password.
constexpr int kCredentialMaxBytes = 255;

// The items of the IP camera list, with what choosing one fills in.
struct TIpCameraType {
  const char* text;
  // Kept as the combo item's data and reported as ip_kind; it is not the list position, since the
  // second item has kind 2.
  int kind;
  const char* command;
  const char* user;
  const char* password;
};

// Listed in combo order, because ComboBox1Change looks an item up by its combo index; empty texts
// clear the fields they fill.
constexpr TIpCameraType kIpCameraTypes[] = {
    {"IP Camera Edimax IC-1000", 0, "", "", ""},
    {"IP Camera Edimax IC-1500", 2, "/snapshot.cgi", "admin", "8362"},
    {"IP Camera DLink DSC-900", 1, "/MJPEG.CGI HTTP/1.1", "", ""},
    {"IP MJPEG Camera", 3, "", "", ""},
};

// The pages each system type walks through when no rule routes the step itself.
const std::vector<int>& PageSequence(TWizardSystemType type) {
  using W = Tfm_lkpcon_setupwizard;
  // Each list gives the page that follows a page: security goes from spConnectionTest to spEmail,
  // and webcam goes to spFtp. The entry after spCameraType is replaced by BitBtn1Click's
  // camera-type routing.
  static const std::vector<int> monitoring = {W::spSystemType, W::spCameraType, W::spCameraServer,
                                              W::spConnectionTest, W::spFinished};
  static const std::vector<int> security = {W::spSystemType,     W::spCameraType, W::spCameraServer,
                                            W::spConnectionTest, W::spEmail,      W::spEmailTest,
                                            W::spFinished};
  static const std::vector<int> webcam = {W::spSystemType,     W::spCameraType, W::spCameraServer,
                                          W::spConnectionTest, W::spFtp,        W::spFtpTest,
                                          W::spFinished};
  // kMonitoring and any other value take the monitoring list.
  switch (type) {
    case TWizardSystemType::kSecurity:
      return security;
    case TWizardSystemType::kWebcam:
      return webcam;
    default:
      return monitoring;
  }
}

template <class T>
T* Named(T* widget, const char* name) {
  // Returns the same pointer, so a widget is created and named in one expression.
  widget->setObjectName(name);
  return widget;
}

QLabel* Paragraph(QWidget* page, const char* name) {
  QLabel* label = Named(new QLabel(page), name);
  label->setWordWrap(true);
  return label;
}

QLabel* Heading(QWidget* page, const char* name) {
  QLabel* label = Named(new QLabel(page), name);
  QFont font = label->font();
  font.setBold(true);
  font.setPointSizeF(font.pointSizeF() * 1.3);
  label->setFont(font);
  return label;
}

QSpinBox* PortSpin(QWidget* page, const char* name, int port) {
  QSpinBox* spin = Named(new QSpinBox(page), name);
  // The range is set before the value, so a value outside kMinPort to kMaxPort is clamped rather
  // than kept.
  spin->setRange(Tfm_lkpcon_setupwizard::kMinPort, Tfm_lkpcon_setupwizard::kMaxPort);
  spin->setValue(port);
  return spin;
}

QImage StyleIcon(QStyle::StandardPixmap which, int size) {
  // Renders the current style's standard icon at size by size pixels, as an image for TImage.
  return QApplication::style()->standardIcon(which).pixmap(size, size).toImage();
}

QToolButton* HelpPicture(QWidget* page, const char* name) {
  QToolButton* button = Named(new QToolButton(page), name);
  button->setAutoRaise(true);
  button->setCursor(Qt::PointingHandCursor);
  button->setIcon(QApplication::style()->standardIcon(QStyle::SP_MessageBoxQuestion));
  button->setIconSize(QSize(kHelpPictureSize, kHelpPictureSize));
  return button;
}

}  // namespace

std::string Tfm_lkpcon_setupwizard::Text(const QLineEdit* edit) {
  return FromQString(edit->text());
}

Tfm_lkpcon_setupwizard::Tfm_lkpcon_setupwizard(QWidget* owner)
    : TTranslatedForm("fm_lkpcon_setupwizard", "lkpcon_fm_setupwizard", "lgd_SetupWizard",
                      &lang_tables::fm_lkpcon_setupwizard, owner) {
  SetPosition(TPosition::poScreenCenter);
  // Test messages arrive at this handle, which is freed in the destructor.
  handle_ = AllocateHWnd([this](TMessage& message) { return WindowProc(message); });
  Image1 = new TImage("Image1", this);
  Image1->setFixedWidth(kSidePictureWidth);
  Image1->SetStretch(true);
  PageControl1 = Named(new QStackedWidget(this), "PageControl1");
  using TBuild = void (Tfm_lkpcon_setupwizard::*)(QWidget*);
  // The position of a page in this list is its index in PageControl1, so this order must agree
  // with the sp page constants passed to setCurrentIndex.
  for (TBuild build :
       {&Tfm_lkpcon_setupwizard::BuildSystemTypePage, &Tfm_lkpcon_setupwizard::BuildCameraTypePage,
        &Tfm_lkpcon_setupwizard::BuildLocalDevicePage, &Tfm_lkpcon_setupwizard::BuildIpCameraPage,
        &Tfm_lkpcon_setupwizard::BuildCameraServerPage,
        &Tfm_lkpcon_setupwizard::BuildConnectionTestPage,
        &Tfm_lkpcon_setupwizard::BuildFinishedPage, &Tfm_lkpcon_setupwizard::BuildEmailPage,
        &Tfm_lkpcon_setupwizard::BuildEmailTestPage, &Tfm_lkpcon_setupwizard::BuildFtpPage,
        &Tfm_lkpcon_setupwizard::BuildFtpTestPage}) {
    auto* page = new QWidget(PageControl1);
    (this->*build)(page);
    PageControl1->addWidget(page);
  }
  BitBtn1 = Named(new QPushButton(this), "BitBtn1");
  BitBtn2 = Named(new QPushButton(this), "BitBtn2");
  BitBtn3 = Named(new QPushButton(this), "BitBtn3");
  BitBtn4 = Named(new QPushButton(this), "BitBtn4");
  BitBtn1->setDefault(true);

  auto* body = new QHBoxLayout;
  body->addWidget(Image1);
  body->addWidget(PageControl1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(BitBtn4);
  buttons->addStretch();
  buttons->addWidget(BitBtn2);
  buttons->addWidget(BitBtn1);
  buttons->addWidget(BitBtn3);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(body, 1);
  layout->addLayout(buttons);
  resize(620, 400);

  Loaded();
  BindChanges();
  // FormCreate: the first page with the default choices, which count as a change.
  RadioButton1->setChecked(true);
  RadioButton4->setChecked(true);
  PageControl1->setCurrentIndex(spSystemType);
  // setChecked does not emit clicked, so the handler is called here to draw the side picture and
  // mark the wizard modified.
  RadioButton1Click();
}

Tfm_lkpcon_setupwizard::~Tfm_lkpcon_setupwizard() {
  DeallocateHWnd(handle_);
}

void Tfm_lkpcon_setupwizard::BuildSystemTypePage(QWidget* page) {
  // These three buttons share one parent page, which makes them a single exclusive group, separate
  // from RadioButton4 to RadioButton6 on the next page.
  RadioButton1 = Named(new QRadioButton(page), "RadioButton1");
  RadioButton2 = Named(new QRadioButton(page), "RadioButton2");
  RadioButton3 = Named(new QRadioButton(page), "RadioButton3");
  Image6 = HelpPicture(page, "Image6");
  Image7 = HelpPicture(page, "Image7");
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(Heading(page, "Label1"));
  layout->addWidget(Paragraph(page, "Label2"));
  const std::pair<QRadioButton*, const char*> choices[] = {
      {RadioButton1, "Label3"}, {RadioButton2, "Label4"}, {RadioButton3, "Label5"}};
  for (const auto& [button, explanation] : choices) {
    layout->addWidget(button);
    QLabel* label = Paragraph(page, explanation);
    label->setIndent(20);
    layout->addWidget(label);
  }
  auto* pictures = new QHBoxLayout;
  pictures->addWidget(Image6);
  pictures->addWidget(Image7);
  pictures->addStretch();
  layout->addLayout(pictures);
  layout->addStretch();
}

void Tfm_lkpcon_setupwizard::BuildCameraTypePage(QWidget* page) {
  RadioButton4 = Named(new QRadioButton(page), "RadioButton4");
  RadioButton5 = Named(new QRadioButton(page), "RadioButton5");
  RadioButton6 = Named(new QRadioButton(page), "RadioButton6");
  Image10 = HelpPicture(page, "Image10");
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(Heading(page, "Label6"));
  const std::pair<QRadioButton*, const char*> choices[] = {
      {RadioButton4, "Label7"}, {RadioButton5, "Label8"}, {RadioButton6, "Label9"}};
  for (const auto& [button, explanation] : choices) {
    layout->addWidget(button);
    QLabel* label = Paragraph(page, explanation);
    label->setIndent(20);
    layout->addWidget(label);
  }
  layout->addWidget(Image10);
  layout->addStretch();
}

void Tfm_lkpcon_setupwizard::BuildLocalDevicePage(QWidget* page) {
  // Filled by FillDevices only when Next leaves the camera type page.
  ListBox1 = Named(new QListWidget(page), "ListBox1");
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(Heading(page, "Label10"));
  layout->addWidget(Paragraph(page, "Label11"));
  layout->addWidget(ListBox1, 1);
}

void Tfm_lkpcon_setupwizard::BuildIpCameraPage(QWidget* page) {
  ComboBox1 = Named(new QComboBox(page), "ComboBox1");
  Edit1 = Named(new QLineEdit(page), "Edit1");
  Edit2 = Named(new QLineEdit(page), "Edit2");
  SpinEdit1 = PortSpin(page, "SpinEdit1", 80);
  Edit3 = Named(new QLineEdit(page), "Edit3");
  Edit4 = Named(new QLineEdit(page), "Edit4");
  Edit4->setEchoMode(QLineEdit::Password);
  // The request and the camera's credentials travel in Windows-1250.
  LimitToWindows1250(*Edit2, kWindows1250AnyLength);
  LimitToWindows1250(*Edit3, kCredentialMaxBytes);
  LimitToWindows1250(*Edit4, kCredentialMaxBytes);
  auto* form = new QFormLayout;
  form->addRow(Named(new QLabel(page), "Label13"), ComboBox1);
  form->addRow(Named(new QLabel(page), "Label14"), Edit1);
  form->addRow(Named(new QLabel(page), "Label15"), Edit2);
  form->addRow(Named(new QLabel(page), "Label16"), SpinEdit1);
  form->addRow(Named(new QLabel(page), "Label17"), Edit3);
  form->addRow(Named(new QLabel(page), "Label18"), Edit4);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(Heading(page, "Label12"));
  layout->addLayout(form);
  layout->addStretch();
}

void Tfm_lkpcon_setupwizard::BuildCameraServerPage(QWidget* page) {
  Edit5 = Named(new QLineEdit(page), "Edit5");
  SpinEdit2 = PortSpin(page, "SpinEdit2", 5431);
  auto* form = new QFormLayout;
  form->addRow(Named(new QLabel(page), "Label20"), Edit5);
  form->addRow(Named(new QLabel(page), "Label21"), SpinEdit2);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(Heading(page, "Label19"));
  layout->addLayout(form);
  layout->addStretch();
}

// Places the heading at layout item 0, the picture and state texts at item 1 and the stretch at
// item 2, then returns the parts a test updates.
Tfm_lkpcon_setupwizard::TTestParts Tfm_lkpcon_setupwizard::BuildTestPage(QWidget* page,
                                                                         const char* heading,
                                                                         const char* state,
                                                                         const char* result,
                                                                         const char* picture) {
  TTestParts parts;
  parts.state = Paragraph(page, state);
  parts.result = Paragraph(page, result);
  parts.picture = new TImage(picture, page);
  parts.picture->setFixedSize(kStatePictureSize, kStatePictureSize);
  auto* status = new QHBoxLayout;
  status->addWidget(parts.picture, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->addWidget(parts.state);
  texts->addWidget(parts.result);
  status->addLayout(texts, 1);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(Heading(page, heading));
  layout->addLayout(status);
  layout->addStretch();
  return parts;
}

void Tfm_lkpcon_setupwizard::BuildConnectionTestPage(QWidget* page) {
  connection_test_ = BuildTestPage(page, "Label22", "Label25", "Label26", "Image5");
  connection_test_.texts = {stLabel25a, stLabel25b, stLabel25c};
  // The cast holds because BuildTestPage gave the page a QVBoxLayout.
  auto* layout = static_cast<QVBoxLayout*>(page->layout());
  // Label23 goes between the heading and the status row; the status row then becomes item 2, so
  // index 3 puts Label24 right after it, above the stretch.
  layout->insertWidget(1, Paragraph(page, "Label23"));
  layout->insertWidget(3, Paragraph(page, "Label24"));
}

void Tfm_lkpcon_setupwizard::BuildFinishedPage(QWidget* page) {
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(Heading(page, "Label27"));
  layout->addWidget(Paragraph(page, "Label28"));
  layout->addStretch();
}

void Tfm_lkpcon_setupwizard::BuildEmailPage(QWidget* page) {
  Edit13 = Named(new QLineEdit(page), "Edit13");
  Edit14 = Named(new QLineEdit(page), "Edit14");
  SpinEdit3 = PortSpin(page, "SpinEdit3", 25);
  Edit16 = Named(new QLineEdit(page), "Edit16");
  auto* form = new QFormLayout;
  form->addRow(Named(new QLabel(page), "Label31"), Edit13);
  form->addRow(Named(new QLabel(page), "Label32"), Edit14);
  form->addRow(Named(new QLabel(page), "Label33"), SpinEdit3);
  form->addRow(Named(new QLabel(page), "Label34"), Edit16);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(Heading(page, "Label29"));
  layout->addWidget(Paragraph(page, "Label30"));
  layout->addLayout(form);
  layout->addStretch();
}

void Tfm_lkpcon_setupwizard::BuildEmailTestPage(QWidget* page) {
  email_test_ = BuildTestPage(page, "Label35", "Label36", "Label37", "Image8");
  email_test_.texts = {stLabel36a, stLabel36b, stLabel36c};
}

void Tfm_lkpcon_setupwizard::BuildFtpPage(QWidget* page) {
  Edit7 = Named(new QLineEdit(page), "Edit7");
  SpinEdit4 = PortSpin(page, "SpinEdit4", 21);
  Edit9 = Named(new QLineEdit("/", page), "Edit9");
  SpeedButton1 = Named(new QPushButton(page), "SpeedButton1");
  SpeedButton1->setFixedWidth(32);
  CheckBox6 = Named(new QCheckBox(page), "CheckBox6");
  Edit10 = Named(new QLineEdit(page), "Edit10");
  Edit11 = Named(new QLineEdit(page), "Edit11");
  Edit11->setEchoMode(QLineEdit::Password);
  // Stored scrambled in Windows-1250.
  LimitToWindows1250(*Edit11, kCredentialMaxBytes);
  auto* directory = new QHBoxLayout;
  directory->addWidget(Edit9, 1);
  directory->addWidget(SpeedButton1);
  auto* form = new QFormLayout;
  form->addRow(Named(new QLabel(page), "Label40"), Edit7);
  form->addRow(Named(new QLabel(page), "Label41"), SpinEdit4);
  form->addRow(Named(new QLabel(page), "Label42"), directory);
  // An empty label keeps the checkbox in the field column.
  form->addRow(QString(), CheckBox6);
  form->addRow(Named(new QLabel(page), "Label43"), Edit10);
  form->addRow(Named(new QLabel(page), "Label44"), Edit11);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(Heading(page, "Label38"));
  layout->addWidget(Paragraph(page, "Label39"));
  layout->addLayout(form);
  layout->addStretch();
}

void Tfm_lkpcon_setupwizard::BuildFtpTestPage(QWidget* page) {
  ftp_test_ = BuildTestPage(page, "Label45", "Label46", "Label47", "Image9");
  ftp_test_.texts = {stLabel46a, stLabel46b, stLabel46c};
}

void Tfm_lkpcon_setupwizard::BindChanges() {
  connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
  connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
  connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
  connect(BitBtn4, &QPushButton::clicked, this, [this] { BitBtn4Click(); });
  // One handler serves all three buttons; it finds the checked one through SystemType.
  for (QRadioButton* button : {RadioButton1, RadioButton2, RadioButton3})
    connect(button, &QRadioButton::clicked, this, [this] { RadioButton1Click(); });
  for (QRadioButton* button : {RadioButton4, RadioButton5, RadioButton6})
    connect(button, &QRadioButton::clicked, this, [this] { RadioButton4Click(); });
  connect(Image6, &QToolButton::clicked, this, [this] { Image6Click(); });
  connect(Image7, &QToolButton::clicked, this, [this] { Image7Click(); });
  connect(Image10, &QToolButton::clicked, this, [this] { Image10Click(); });
  // A selection, not the current row the list takes with the focus.
  connect(ListBox1, &QListWidget::itemSelectionChanged, this, [this] { ListBox1Click(); });
  // Only the user's choice fills in the type's values; filling the list selects without them.
  connect(ComboBox1, &QComboBox::activated, this, [this] { ComboBox1Change(); });
  connect(Edit1, &QLineEdit::textChanged, this, [this] { Edit1Change(); });
  // These only mark the wizard modified; Next does not depend on them.
  for (QLineEdit* edit : {Edit2, Edit3, Edit4})
    connect(edit, &QLineEdit::textChanged, this, [this] { SetModified(); });
  connect(SpinEdit1, &QSpinBox::valueChanged, this, [this] { SetModified(); });
  connect(Edit5, &QLineEdit::textChanged, this, [this] { Edit5Change(); });
  // A port change also reruns Edit5Change, which sets Next by the host text.
  connect(SpinEdit2, &QSpinBox::valueChanged, this, [this] { Edit5Change(); });
  connect(SpeedButton1, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
}

int Tfm_lkpcon_setupwizard::PageIndex() const {
  return PageControl1->currentIndex();
}

TWizardSystemType Tfm_lkpcon_setupwizard::SystemType() const {
  if (RadioButton2->isChecked()) return TWizardSystemType::kSecurity;
  if (RadioButton3->isChecked()) return TWizardSystemType::kWebcam;
  // When neither RadioButton2 nor RadioButton3 is checked, including when no button is checked,
  // the type is kMonitoring.
  return TWizardSystemType::kMonitoring;
}

TWizardCameraType Tfm_lkpcon_setupwizard::CameraType() const {
  if (RadioButton5->isChecked()) return TWizardCameraType::kIpCamera;
  if (RadioButton6->isChecked()) return TWizardCameraType::kCameraServer;
  return TWizardCameraType::kLocalDevice;
}

int Tfm_lkpcon_setupwizard::IpCameraKind() const {
  // Before the combo is filled, its index is -1 and the first type's kind, 0, is used.
  return ComboBox1->currentIndex() < 0 ? kIpCameraTypes[0].kind : ComboBox1->currentData().toInt();
}

TSetupWizardResult Tfm_lkpcon_setupwizard::Result() const {
  // Every page's entries are returned whatever path was taken; finished is true only after Finish
  // on the last page.
  TSetupWizardResult result;
  result.finished = finished_;
  result.system_type = SystemType();
  result.camera_type = CameraType();
  // device_name stays at its default when no device is selected.
  if (const QList<QListWidgetItem*> items = ListBox1->selectedItems(); !items.isEmpty())
    result.device_name = FromQString(items.front()->text());
  result.ip_kind = IpCameraKind();
  result.ip_host = Text(Edit1);
  result.ip_port = SpinEdit1->value();
  result.ip_command = Text(Edit2);
  result.ip_user = Text(Edit3);
  result.ip_password = Text(Edit4);
  result.server_host = Text(Edit5);
  result.server_port = SpinEdit2->value();
  result.mail_recipient = Text(Edit13);
  result.smtp_host = Text(Edit14);
  result.smtp_port = SpinEdit3->value();
  result.mail_sender = Text(Edit16);
  result.ftp_host = Text(Edit7);
  result.ftp_port = SpinEdit4->value();
  result.ftp_directory = ServerPath(*Edit9);
  result.ftp_passive = CheckBox6->isChecked();
  result.ftp_user = Text(Edit10);
  result.ftp_password = Text(Edit11);
  return result;
}

void Tfm_lkpcon_setupwizard::RadioButton1Click() {
  ShowSidePicture();
  SetModified();
}

void Tfm_lkpcon_setupwizard::RadioButton4Click() {
  SetModified();
}

void Tfm_lkpcon_setupwizard::ListBox1Click() {
  // Next is enabled only while a device is selected.
  BitBtn1->setEnabled(!ListBox1->selectedItems().isEmpty());
  SetModified();
}

void Tfm_lkpcon_setupwizard::ComboBox1Change() {
  const int index = ComboBox1->currentIndex();
  // Guards the lookup: the combo was filled from kIpCameraTypes in order, so its index is an index
  // into that array.
  if (index >= 0 && index < static_cast<int>(std::size(kIpCameraTypes))) {
    const TIpCameraType& type = kIpCameraTypes[index];
    Edit2->setText(type.command);
    Edit3->setText(type.user);
    Edit4->setText(type.password);
  }
  SetModified();
  // Reapplies the host rule: after a type is chosen, Next stays disabled until the host is filled
  // in.
  Edit1Change();
}

void Tfm_lkpcon_setupwizard::Edit1Change() {
  BitBtn1->setEnabled(!Edit1->text().isEmpty());
  SetModified();
}

void Tfm_lkpcon_setupwizard::Edit5Change() {
  BitBtn1->setEnabled(!Edit5->text().isEmpty());
  SetModified();
}

void Tfm_lkpcon_setupwizard::FillCameraTypes() {
  // Signals are blocked while refilling; the first item is selected, but its values are not filled
  // in.
  const QSignalBlocker blocker(ComboBox1);
  ComboBox1->clear();
  for (const TIpCameraType& type : kIpCameraTypes) ComboBox1->addItem(type.text, type.kind);
  ComboBox1->setCurrentIndex(0);
}

void Tfm_lkpcon_setupwizard::FillDevices() {
  TStringList names;
  TVideoDeviceManager().GetDeviceNames(names);
  // Blocked so that clearing and refilling do not run ListBox1Click; the previous selection is
  // lost, and BitBtn1Click disables Next itself.
  const QSignalBlocker blocker(ListBox1);
  ListBox1->clear();
  for (int i = 0; i < names.Count(); ++i) ListBox1->addItem(ToQString(names[i]));
}

int Tfm_lkpcon_setupwizard::NextPageInSequence(int page) const {
  const std::vector<int>& sequence = PageSequence(SystemType());
  // A page missing from the sequence, such as spLocalDevice, gives spSystemType, and the last page
  // gives itself. For example, webcam at spFtp gives spFtpTest.
  const auto at = std::find(sequence.begin(), sequence.end(), page);
  if (at == sequence.end()) return spSystemType;
  return at + 1 == sequence.end() ? page : *(at + 1);
}

void Tfm_lkpcon_setupwizard::BitBtn1Click() {
  // A running test is cancelled, and this click is replayed later by RunDeferred.
  if (DeferDuringTest(TDeferred::kNext)) return;
  // Refused entries on the current page keep the wizard on that page.
  if (!Windows1250EntriesStorable(*PageControl1->currentWidget(), stCharactersRefused,
                                  stPasswordRefused))
    return;
  THourglass hourglass;
  ProcessPendingMessages();
  const int page = PageIndex();
  if (page == spFinished) {
    // Cleared so that CloseQuery does not ask before a finished wizard closes.
    modified_ = false;
    finished_ = true;
    if (IsModal()) {
      SetModalResult(mrOk);
    } else {
      close();
    }
    return;
  }
  // Enabled by default; the cases below disable it on pages whose entry must be filled first.
  BitBtn1->setEnabled(true);
  int next = NextPageInSequence(page);
  switch (page) {
    case spCameraType:
      switch (CameraType()) {
        case TWizardCameraType::kLocalDevice:
          FillDevices();
          BitBtn1->setEnabled(false);
          next = spLocalDevice;
          break;
        case TWizardCameraType::kIpCamera:
          FillCameraTypes();
          BitBtn1->setEnabled(false);
          next = spIpCamera;
          break;
        case TWizardCameraType::kCameraServer:
          // Enabled at once when a server host was already typed on an earlier visit.
          BitBtn1->setEnabled(!Edit5->text().isEmpty());
          next = spCameraServer;
          break;
      }
      break;
    case spLocalDevice:
    case spIpCamera:
    case spCameraServer:
      // The three source pages go straight to the connection test, which starts with Next
      // disabled.
      BitBtn1->setEnabled(false);
      next = spConnectionTest;
      break;
    default:
      break;
  }
  // No turn happens when the sequence has no later page, so history_ gets no entry.
  if (next != page) TurnTo(next, page);
}

void Tfm_lkpcon_setupwizard::TurnTo(int page, int from) {
  PageControl1->setCurrentIndex(page);
  // The page left is recorded even when the email or FTP test is skipped below, so Back from
  // spFinished then returns to the email or FTP form.
  history_.Add(from);
  switch (page) {
    case spConnectionTest:
      RunTest(connection_test_, &Tfm_lkpcon_setupwizard::TestConnection);
      break;
    case spEmailTest:
      // When the recipient, SMTP host or sender is empty, no test runs and the wizard shows
      // spFinished instead.
      if (Edit13->text().isEmpty() || Edit14->text().isEmpty() || Edit16->text().isEmpty()) {
        PageControl1->setCurrentIndex(spFinished);
      } else {
        RunTest(email_test_, &Tfm_lkpcon_setupwizard::TestEmail);
      }
      break;
    case spFtpTest:
      // In the same way, the FTP test needs a host, a user and a password.
      if (Edit7->text().isEmpty() || Edit10->text().isEmpty() || Edit11->text().isEmpty()) {
        PageControl1->setCurrentIndex(spFinished);
      } else {
        RunTest(ftp_test_, &Tfm_lkpcon_setupwizard::TestFtp);
      }
      break;
    default:
      break;
  }
}

void Tfm_lkpcon_setupwizard::BitBtn2Click() {
  if (DeferDuringTest(TDeferred::kBack)) return;
  // On the first page, where history_ is empty, Back does nothing.
  if (history_.Count() == 0) return;
  const int last = history_.Count() - 1;
  PageControl1->setCurrentIndex(history_.Items(last));
  history_.Delete(last);
  BitBtn1->setEnabled(true);
}

void Tfm_lkpcon_setupwizard::BitBtn3Click() {
  if (DeferDuringTest(TDeferred::kClose)) return;
  close();
}

bool Tfm_lkpcon_setupwizard::CloseQuery() {
  // The base form is asked first; a running test is then cancelled and the close is queued instead
  // of done.
  if (!TTranslatedForm::CloseQuery()) return false;
  if (DeferDuringTest(TDeferred::kClose)) return false;
  // The question comes only while modified_ is set, so a finished wizard closes without it.
  return !modified_ || MessageDlg(LangText(stCloseQuery) + "?", TMsgDlgType::mtConfirmation,
                                  TMsgDlgButtons::mbYesNo) == mrYes;
}

void Tfm_lkpcon_setupwizard::BitBtn4Click() {
  // nullptr opens the help page without a topic.
  OpenHelp(nullptr);
}

void Tfm_lkpcon_setupwizard::Image6Click() {
  OpenHelp("examp1");
}

void Tfm_lkpcon_setupwizard::Image7Click() {
  OpenHelp("examp2");
}

void Tfm_lkpcon_setupwizard::Image10Click() {
  OpenHelp("server");
}

void Tfm_lkpcon_setupwizard::OpenHelp(const char* czech_topic) {
  const TKvLangType language = LangManager().Language();
  // A topic is passed only in Czech; any other language, or a nullptr topic, opens the page with
  // an empty topic.
  OpenMakerPage(kMakerHelpPage, language,
                language == kvlCzech && czech_topic ? czech_topic : std::string());
}

void Tfm_lkpcon_setupwizard::SpeedButton1Click() {
  // Disabled while browsing so a second browse cannot start; the host comes from the FTP page's
  // current entries.
  SpeedButton1->setEnabled(false);
  const THostRec host{Text(Edit7), Text(Edit10), Text(Edit11), SpinEdit4->value(),
                      CheckBox6->isChecked()};
  std::string directory = ServerPath(*Edit9);
  // Edit9 changes only when the browse returns true.
  if (BrowseFtpDirectory(directory, host, TProxyRec{})) SetServerPath(*Edit9, directory);
  SpeedButton1->setEnabled(true);
}

bool Tfm_lkpcon_setupwizard::DeferDuringTest(TDeferred action) {
  // Returns true and queues the action only while a test runs; each click queues one more action,
  // and they are replayed in order.
  if (!test_running_) return false;
  CancelTest();
  deferred_.push_back(action);
  return true;
}

void Tfm_lkpcon_setupwizard::RunDeferred() {
  // Replays the queue in order and stops as soon as test_running_ is set again, leaving the rest
  // of the queue in place.
  while (!deferred_.empty() && !test_running_) {
    const TDeferred action = deferred_.front();
    deferred_.pop_front();
    switch (action) {
      case TDeferred::kNext:
        BitBtn1Click();
        break;
      case TDeferred::kBack:
        BitBtn2Click();
        break;
      case TDeferred::kClose:
        close();
        break;
    }
  }
}

void Tfm_lkpcon_setupwizard::CancelTest() {
  {
    std::lock_guard guard(lock_);
    cancel_ = true;
  }
  // cancel_ is set under lock_; then wake_ and the posted kMsgCancelTest make WindowProc
  // disconnect SMTP or abort FTP.
  wake_.Set();
  PostMessage(handle_, kMsgCancelTest);
}

void Tfm_lkpcon_setupwizard::ShowSidePicture() {
  struct TSide {
    QStyle::StandardPixmap icon;
    QColor color;
  };
  static const TSide kSides[] = {{QStyle::SP_ComputerIcon, QColor(0x3a, 0x6e, 0xa5)},
                                 {QStyle::SP_MessageBoxWarning, QColor(0xa5, 0x3a, 0x3a)},
                                 {QStyle::SP_DriveNetIcon, QColor(0x3a, 0x8a, 0x4e)}};
  // Indexed by the system type's enum value, so kMonitoring, kSecurity and kWebcam must be 0, 1
  // and 2, in kSides order.
  const TSide& side = kSides[static_cast<int>(SystemType())];
  QImage picture(kSidePictureWidth, kSidePictureHeight, QImage::Format_RGB32);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  QLinearGradient gradient(0, 0, 0, kSidePictureHeight);
  gradient.setColorAt(0, side.color);
  gradient.setColorAt(1, Qt::white);
  painter.fillRect(picture.rect(), gradient);
  // The icon is half the width, 60 pixels, drawn at x = (120 - 60) / 2 = 30 and y = 30 from the
  // top.
  const int icon_size = kSidePictureWidth / 2;
  painter.drawImage(QRect((kSidePictureWidth - icon_size) / 2, icon_size / 2, icon_size, icon_size),
                    StyleIcon(side.icon, icon_size));
  painter.end();
  Image1->SetPicture(picture);
}

void Tfm_lkpcon_setupwizard::ShowTestPicture(TImage* image, TTestPicture picture) {
  static constexpr QStyle::StandardPixmap kPictures[] = {
      QStyle::SP_BrowserReload, QStyle::SP_DialogApplyButton, QStyle::SP_MessageBoxCritical};
  // Indexed by the TTestPicture value, in kPictures order.
  image->SetPicture(StyleIcon(kPictures[static_cast<int>(picture)], kStatePictureSize));
}

LRESULT Tfm_lkpcon_setupwizard::WindowProc(TMessage& message) {
  switch (message.message) {
    case kMsgCancelTest:
      // Disconnects SMTP and aborts FTP for whichever client exists.
      if (smtp_) smtp_->Disconnect();
      if (ftp_) ftp_->Abort();
      break;
    // lparam carries the number of the test that logged the line, so lines from an earlier test
    // run are dropped; the trimmed text replaces the result label.
    case kMsgTestLog:
      // A line that comes after its test has ended would hide the test's result.
      if (test_running_ && message.lparam == test_number_ && running_parts_)
        if (const std::string* text = message.Payload<std::string>())
          running_parts_->result->setText(ToQString(*text).trimmed());
      break;
    default:
      break;
  }
  return 0;
}

TSetupWizardResult RunSetupWizard(QWidget* owner) {
  // Shown modally; Result is read after the dialog has closed, and its finished field tells
  // whether Finish was used.
  Tfm_lkpcon_setupwizard wizard(owner);
  wizard.ShowModal();
  return wizard.Result();
}

}  // namespace lkp
