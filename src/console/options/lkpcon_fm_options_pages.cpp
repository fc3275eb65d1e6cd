// The controls of the options window's four pages.
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>

#include "base/ul_pxo_du_bevel.h"
#include "console/options/lkpcon_fm_options.h"
#include "platform/controls.h"

namespace lkp {
namespace {

// Byte limit LimitToWindows1250 puts on every password edit.
constexpr int kPasswordMaxBytes = 255;
// Colours of the separators' two bevel lines.
constexpr TColor kBevelColor1 = 0x928D72;
constexpr TColor kBevelColor2 = 0xB9B6A4;

// Sets the object name and hands back the same pointer, typed, so a control is created and named
// in one expression; Child<>(name) and ConnectLink find controls by these names.
template <class T>
T* Named(T* control, const char* name) {
  control->setObjectName(name);
  return control;
}

QLabel* Label(QWidget* page, const char* name) {
  return Named(new QLabel(page), name);
}

QLineEdit* Edit(QWidget* page, const char* name) {
  return Named(new QLineEdit(page), name);
}

// Masked echo, and input held to what fits Windows-1250 in at most 255 bytes.
QLineEdit* PasswordEdit(QWidget* page, const char* name) {
  QLineEdit* edit = Edit(page, name);
  edit->setEchoMode(QLineEdit::Password);
  LimitToWindows1250(*edit, kPasswordMaxBytes);
  return edit;
}

// Digits only, and no number outside 1..65535; empty stays possible while typing.
QLineEdit* PortEdit(QWidget* page, const char* name) {
  QLineEdit* edit = Edit(page, name);
  // The bands are 1-9999, 10000-59999, 60000-64999, 65000-65499, 65500-65529 and 65530-65535; a
  // leading 0 fits none, so 65536 and 080 are both refused.
  const QRegularExpression port(
      "([1-9][0-9]{0,3}|[1-5][0-9]{4}|6[0-4][0-9]{3}|65[0-4][0-9]{2}|655[0-2][0-9]|6553[0-5])?");
  // The validator is parented to the edit and goes with it.
  edit->setValidator(new QRegularExpressionValidator(port, edit));
  return edit;
}

QSpinBox* SpinEdit(QWidget* page, const char* name, int minimum, int maximum) {
  QSpinBox* spin = Named(new QSpinBox(page), name);
  spin->setRange(minimum, maximum);
  return spin;
}

QCheckBox* CheckBox(QWidget* page, const char* name) {
  QCheckBox* box = Named(new QCheckBox(page), name);
  box->setLayoutDirection(Qt::RightToLeft);  // the caption before the box, as the design has it
  return box;
}

// A link button of a page; the ones whose behaviour comes later are off.
QPushButton* Link(QWidget* page, const char* name) {
  QPushButton* button = Named(new QPushButton(page), name);
  button->setFlat(true);
  button->setCursor(Qt::PointingHandCursor);
  QFont font = button->font();
  font.setUnderline(true);
  button->setFont(font);
  button->setEnabled(false);
  return button;
}

// A 4-pixel top line in the two bevel colours between sections.
TPxoBevel* Separator(QWidget* page) {
  auto* bevel = new TPxoBevel("", page);
  bevel->SetShape(TBevelShape::bsTopLine);
  bevel->SetColor1(kBevelColor1);
  bevel->SetColor2(kBevelColor2);
  bevel->setFixedHeight(4);
  return bevel;
}

// The row is handed to addLayout or addRow, whose layout then holds it.
QHBoxLayout* Row(std::initializer_list<QWidget*> widgets) {
  auto* row = new QHBoxLayout;
  for (QWidget* widget : widgets) row->addWidget(widget);
  return row;
}

QLabel* Heading(QWidget* page, const char* name) {
  QLabel* label = Label(page, name);
  QFont font = label->font();
  font.setBold(true);
  font.setUnderline(true);
  label->setFont(font);
  return label;
}

}  // namespace

// The members set here are read by the source and wizard code, so the page must be built before
// either runs.
void Tfm_lkpcon_options::BuildBasicPage(TTabSheet* page) {
  ComboBox1 = Named(new QComboBox(page), "ComboBox1");
  // The item order is relied on elsewhere: the wizard picks index 2 for "200 msec.".
  for (const char* item : {"50 msec.", "100 msec.", "200 msec.", "500 msec.", "1 sec.", "2 sec.",
                           "3 sec.", "5 sec.", "10 sec.", "30 sec.", "1 min.", "2 min.", "3 min.",
                           "5 min.", "10 min.", "30 min.", "60 min."})
    ComboBox1->addItem(item);
  ComboBox2 = Named(new QComboBox(page), "ComboBox2");
  // activated fires only on a user's choice, so presets are loaded then and not when
  // SetVideoSource changes the item.
  connect(ComboBox2, &QComboBox::activated, this, [this] { ComboBox2Change(true); });
  Edit1 = Edit(page, "Edit1");
  SpinEdit1 =
      SpinEdit(page, "SpinEdit1", rk::RK_LKPCON_PORT.min_value, rk::RK_LKPCON_PORT.max_value);
  BitBtn4 = Named(new QPushButton(page), "BitBtn4");
  // BitBtn4 opens the source's Advanced dialog; ComboBox2Change turns it off for source 1.
  connect(BitBtn4, &QPushButton::clicked, this,
          [this] { Guarded(&Tfm_lkpcon_options::BitBtn4Click); });
  Edit17 = PasswordEdit(page, "Edit17");
  CheckBox1 = CheckBox(page, "CheckBox1");
  CheckBox2 = CheckBox(page, "CheckBox2");
  CheckBox3 = CheckBox(page, "CheckBox3");
  CheckBox5 = CheckBox(page, "CheckBox5");
  CheckBox11 = CheckBox(page, "CheckBox11");
  CheckBox4 = CheckBox(page, "CheckBox4");
  CheckBox13 = CheckBox(page, "CheckBox13");
  Edit2 = Edit(page, "Edit2");
  // A plain button, not a Link, so it is on from the start and wired here directly.
  auto* browse = Named(new QPushButton("...", page), "SpeedButton5");
  browse->setFixedWidth(28);
  connect(browse, &QPushButton::clicked, this,
          [this] { Guarded(&Tfm_lkpcon_options::SpeedButton5Click); });
  // 5 to 50, shown with a % label after it.
  SpinEdit2 = SpinEdit(page, "SpinEdit2", 5, 50);
  SpinEdit7 = SpinEdit(page, "SpinEdit7", 0, 100);
  CheckBox12 = CheckBox(page, "CheckBox12");

  auto* source = new QFormLayout;
  source->addRow(Label(page, "Label1"), ComboBox1);
  source->addRow(Label(page, "Label5"), Row({ComboBox2, BitBtn4}));
  source->addRow(Label(page, "Label2"), Edit1);
  source->addRow(Label(page, "Label3"), SpinEdit1);
  auto* login = Label(page, "Label33");
  login->setText("Přihlašovací heslo:");  // no entry in the text table: Czech in both languages
  source->addRow(login, Edit17);
  auto* recording = new QFormLayout;
  recording->addRow(Label(page, "Label4"), Row({Edit2, browse}));
  recording->addRow(Label(page, "Label19"), Row({SpinEdit2, new QLabel("%", page)}));
  recording->addRow(Label(page, "Label31"), SpinEdit7);
  auto* layout = new QVBoxLayout(page);
  layout->addLayout(source);
  layout->addWidget(Separator(page));
  for (QCheckBox* box :
       {CheckBox1, CheckBox2, CheckBox3, CheckBox5, CheckBox11, CheckBox4, CheckBox13})
    layout->addWidget(box);
  layout->addWidget(Separator(page));
  layout->addLayout(recording);
  layout->addWidget(CheckBox12);
  // The stretch keeps the rows packed at the top.
  layout->addStretch();
}

// Edit4 is a validated port, checked by EntriesGiven only while ComboBox3 is past its first item;
// SpeedButton2 is wired in WireDeliveryPages.
void Tfm_lkpcon_options::BuildEmailPage(TTabSheet* page) {
  ComboBox3 = Named(new QComboBox(page), "ComboBox3");
  Edit3 = Edit(page, "Edit3");
  Edit4 = PortEdit(page, "Edit4");
  Edit5 = Edit(page, "Edit5");
  Edit6 = Edit(page, "Edit6");
  Edit18 = Edit(page, "Edit18");
  Edit19 = PasswordEdit(page, "Edit19");
  auto* form = new QFormLayout;
  form->addRow(Label(page, "Label9"), ComboBox3);
  form->addRow(Label(page, "Label7"), Edit3);
  form->addRow(Label(page, "Label8"), Edit4);
  form->addRow(Label(page, "Label10"), Edit5);
  form->addRow(Label(page, "Label11"), Edit6);
  form->addRow(Label(page, "Label34"), Edit18);
  form->addRow(Label(page, "Label35"), Edit19);
  auto* layout = new QVBoxLayout(page);
  layout->addLayout(Row({Heading(page, "Label6"), Link(page, "SpeedButton2")}));
  layout->addWidget(Separator(page));
  layout->addLayout(form);
  layout->addStretch();
}

// Edit7, Edit8, Edit10, Edit11 and CheckBox6 build the host SpeedButton1Click browses with, and
// Edit9 takes the chosen directory; Edit22 must pass EntriesGiven's file name checks.
void Tfm_lkpcon_options::BuildFtpPage(TTabSheet* page) {
  ComboBox4 = Named(new QComboBox(page), "ComboBox4");
  Edit7 = Edit(page, "Edit7");
  Edit8 = PortEdit(page, "Edit8");
  CheckBox6 = CheckBox(page, "CheckBox6");
  Edit10 = Edit(page, "Edit10");
  Edit11 = PasswordEdit(page, "Edit11");
  Edit9 = Edit(page, "Edit9");
  auto* browse = Named(new QPushButton("...", page), "SpeedButton1");
  browse->setFixedWidth(28);
  Edit22 = Edit(page, "Edit22");
  auto* form = new QFormLayout;
  form->addRow(Label(page, "Label16"), ComboBox4);
  form->addRow(Label(page, "Label13"), Edit7);
  form->addRow(Label(page, "Label14"), Edit8);
  form->addRow(CheckBox6);
  form->addRow(Label(page, "Label17"), Edit10);
  form->addRow(Label(page, "Label18"), Edit11);
  form->addRow(Label(page, "Label15"), Row({Edit9, browse}));
  form->addRow(Label(page, "Label38"), Edit22);
  QPushButton* web_wizard = Link(page, "SpeedButton4");
  // Wired here and not through ConnectLink, so this link still works while test_running_ is set.
  web_wizard->setEnabled(true);
  connect(web_wizard, &QPushButton::clicked, this, [this] { SpeedButton4Click(); });
  auto* layout = new QVBoxLayout(page);
  layout->addLayout(Row({Heading(page, "Label12"), Link(page, "SpeedButton3"), web_wizard}));
  layout->addWidget(Separator(page));
  layout->addLayout(form);
  layout->addStretch();
}

void Tfm_lkpcon_options::BuildAlarmPage(TTabSheet* page) {
  CheckBox10 = CheckBox(page, "CheckBox10");
  Edit12 = Edit(page, "Edit12");
  auto* choose = Named(new QPushButton("...", page), "SpeedButton6");
  auto* play = Named(new QPushButton(QString::fromUtf8("\u25B6"), page), "SpeedButton8");
  // The play button is SpeedButton8, wired like the chooser in WireDeliveryPages.
  for (QPushButton* button : {choose, play}) button->setFixedWidth(28);
  CheckBox7 = CheckBox(page, "CheckBox7");
  // Hidden and off, yet the wizard still sets it for security systems.
  CheckBox7->setVisible(false);
  CheckBox7->setEnabled(false);
  CheckBox8 = CheckBox(page, "CheckBox8");
  CheckBox9 = CheckBox(page, "CheckBox9");
  Edit13 = Edit(page, "Edit13");
  Edit14 = Edit(page, "Edit14");
  // Edit13 to Edit16, Edit20 and Edit21 configure the status-mail module the first time a status
  // mail is sent; later edits do not reach an already made module.
  Edit15 = PortEdit(page, "Edit15");
  Edit20 = Edit(page, "Edit20");
  Edit21 = PasswordEdit(page, "Edit21");
  Edit16 = Edit(page, "Edit16");
  // The wizard puts its alarm limit in SpinEdit3 and its leaving delay in seconds in SpinEdit4,
  // both only for security systems.
  SpinEdit3 = SpinEdit(page, "SpinEdit3", 1, 5);
  SpinEdit4 = SpinEdit(page, "SpinEdit4", 0, 300);
  SpinEdit5 = SpinEdit(page, "SpinEdit5", 1, 100);
  SpinEdit6 = SpinEdit(page, "SpinEdit6", 1, 60);

  auto* sound = new QFormLayout;
  sound->addRow(Label(page, "Label21"), Row({Edit12, choose, play}));
  auto* mail = new QFormLayout;
  mail->addRow(Label(page, "Label23"), Edit13);
  mail->addRow(Label(page, "Label24"), Edit14);
  mail->addRow(Label(page, "Label25"), Edit15);
  mail->addRow(Label(page, "Label36"), Edit20);
  mail->addRow(Label(page, "Label37"), Edit21);
  mail->addRow(Label(page, "Label26"), Edit16);
  auto* limits = new QFormLayout;
  limits->addRow(Label(page, "Label27"), SpinEdit3);
  limits->addRow(Label(page, "Label28"), SpinEdit4);
  // SpinEdit5 and SpinEdit6 feed the motion mails' rate limit as a count and a period in minutes:
  // 3 / 1 gives Admit a count of 3 over 60000 ms.
  limits->addRow(Label(page, "Label29"), Row({SpinEdit5, new QLabel("/", page), SpinEdit6}));
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(CheckBox10);
  layout->addLayout(sound);
  layout->addWidget(CheckBox7);
  layout->addWidget(CheckBox8);
  layout->addWidget(Separator(page));
  // SpeedButton7 and SpeedButton9 are wired in WireDeliveryPages; SpeedButton9 edits which status
  // events are mailed.
  layout->addLayout(Row({CheckBox9, Link(page, "SpeedButton7"), Link(page, "SpeedButton9")}));
  layout->addLayout(mail);
  layout->addWidget(Separator(page));
  layout->addLayout(limits);
  layout->addStretch();
}

}  // namespace lkp
