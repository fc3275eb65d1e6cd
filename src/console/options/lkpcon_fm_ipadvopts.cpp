/*
 * A modal dialog that holds an IP camera's command, user name and password in three line edits.
 * The caller fills them with SetValues, shows the window and reads them back with GetValues. OK
 * first checks that every entry can be stored in Windows-1250, then sets ok_ and closes with mrOk.
 * Cancel closes with mrCancel and leaves ok_ at 0, which is what Confirmed reports.
 */
#include "console/options/lkpcon_fm_ipadvopts.h"

#include <QBoxLayout>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

#include "console/lang/fm_lkpcon_ipadvopts_lgd.h"
#include "platform/controls.h"

namespace lkp {
namespace {

// Text numbers handed to Windows1250EntriesStorable for its refusal messages.
enum : int { lgs_CharactersRefused = 7, lgs_PasswordRefused = 8 };

}  // namespace

Tfm_lkpcon_ipadvopts::Tfm_lkpcon_ipadvopts()
    : TTranslatedForm("fm_lkpcon_ipadvopts", "lkpcon_fm_ipadvopts", "lgd_ipadvopts",
                      &lang_tables::fm_lkpcon_ipadvopts) {
  SetPosition(TPosition::poMainFormCenter);
  auto edit = [this](const char* name) {
    auto* control = new QLineEdit(this);
    control->setObjectName(name);
    control->setMinimumWidth(220);
    return control;
  };
  Edit1 = edit("Edit1");
  Edit2 = edit("Edit2");
  Edit3 = edit("Edit3");
  Edit3->setEchoMode(QLineEdit::Password);
  // The request and the camera's credentials travel in Windows-1250.
  LimitToWindows1250(*Edit1, kWindows1250AnyLength);
  // The user name and password are capped at 255 characters, while the command has no length
  // limit.
  LimitToWindows1250(*Edit2, 255);
  LimitToWindows1250(*Edit3, 255);
  auto label = [this](const char* name) {
    auto* control = new QLabel(this);
    control->setObjectName(name);
    return control;
  };
  auto* form = new QFormLayout;
  form->addRow(label("Label4"), Edit1);
  form->addRow(label("Label5"), Edit2);
  form->addRow(label("Label6"), Edit3);

  auto* tool_bar = new QToolBar(this);
  tool_bar->setOrientation(Qt::Vertical);
  tool_bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  auto tool = [&](const char* name, QStyle::StandardPixmap icon,
                  void (Tfm_lkpcon_ipadvopts::*click)()) {
    QToolButton* button = AddToolButton(tool_bar, name, icon);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Each button runs its member function on this form through the captured member pointer.
    connect(button, &QToolButton::clicked, this, [this, click] { (this->*click)(); });
  };
  tool("ToolButton1", QStyle::SP_DialogOkButton, &Tfm_lkpcon_ipadvopts::ToolButton1Click);
  tool("ToolButton2", QStyle::SP_DialogCancelButton, &Tfm_lkpcon_ipadvopts::ToolButton2Click);
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(form, 1);
  layout->addWidget(tool_bar);
  Loaded();
}

void Tfm_lkpcon_ipadvopts::SetValues(const std::string& command, const std::string& user,
                                     const std::string& password) {
  Edit1->setText(ToQString(command));
  Edit2->setText(ToQString(user));
  Edit3->setText(ToQString(password));
}

void Tfm_lkpcon_ipadvopts::GetValues(std::string& command, std::string& user,
                                     std::string& password) const {
  // Reads the edits as they stand, whichever button closed the window; Confirmed tells whether OK
  // accepted them.
  command = FromQString(Edit1->text());
  user = FromQString(Edit2->text());
  password = FromQString(Edit3->text());
}

void Tfm_lkpcon_ipadvopts::ToolButton1Click() {
  // When an entry is refused, the window stays open and ok_ stays 0, so Confirmed stays false.
  if (!Windows1250EntriesStorable(*this, lgs_CharactersRefused, lgs_PasswordRefused)) return;
  ok_ = 1;
  SetModalResult(mrOk);
}

void Tfm_lkpcon_ipadvopts::ToolButton2Click() {
  SetModalResult(mrCancel);
}

}  // namespace lkp
