/*
 * Runs a modal password prompt that either checks an entry against an expected password or takes a
 * new one. AskPassword and EnterPassword both go through RunPrompt. RunPrompt builds a fresh
 * window, records it in g_prompt for OpenPasswordPrompt, fills the label and entry, runs the
 * window modally and then reads its result. The window's two tool buttons set ok_ and close it,
 * and Return/Enter and Escape in the entry press those buttons. While g_prompt is set, any further
 * prompt is refused.
 */
#include "base/lkpcon_fm_login.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <memory>

#include "base/lang/fm_lkpcon_login_lgd.h"
#include "platform/controls.h"

namespace lkp {
namespace {

enum : int { lgs_PasswordRefused = 3 };

// Non-null only while a RunPrompt window exists.
Tfm_lkpcon_login* g_prompt = nullptr;

// Runs one prompt; `prepare` fills the window, `finish` reads it after the modal run.
template <class Prepare, class Finish>
bool RunPrompt(const std::string& caption, const std::string& label, Prepare prepare,
               Finish finish) {
  // A second prompt while one is open returns false without showing anything, which is the same
  // result as a cancel.
  if (g_prompt) return false;
  auto window = std::make_unique<Tfm_lkpcon_login>();
  g_prompt = window.get();
  // Declared after `window`, so it is destroyed first on every way out, including an exception
  // from ShowModal or `finish`. That clears g_prompt before the window is deleted.
  struct Reset {
    ~Reset() { g_prompt = nullptr; }
  } reset;
  window->SetCaption(caption);
  window->Child<QLabel>("Label1").setText(ToQString(label + ":"));
  prepare(window->Child<QLineEdit>("Edit1"));
  window->ShowModal();
  // `finish` runs while the window still exists, so it can read Confirmed and the entry's text
  // after the modal run.
  return finish(*window, window->Child<QLineEdit>("Edit1"));
}

}  // namespace

Tfm_lkpcon_login::Tfm_lkpcon_login()
    : TTranslatedForm("fm_lkpcon_login", "lkpcon_fm_login", "lg_lkpcon_login",
                      &lang_tables::fm_lkpcon_login) {
  SetCloseBox(false);
  SetStayOnTop(true);
  SetPosition(TPosition::poScreenCenter);
  SetColor(0xBFBCAC);

  auto* label = new QLabel(this);
  label->setObjectName("Label1");
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName("Edit1");
  Edit1->setEchoMode(QLineEdit::Password);
  // A password is stored scrambled: at most 255 bytes of Windows-1250.
  LimitToWindows1250(*Edit1, 255);
  // Routes the entry's key presses through eventFilter below, so Return and Escape act as the
  // buttons.
  Edit1->installEventFilter(this);

  auto* tool_bar = new QToolBar(this);
  tool_bar->setObjectName("ToolBar1");
  tool_bar->setOrientation(Qt::Vertical);
  tool_bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  tool_bar->setIconSize(QSize(20, 20));
  ToolButton1 = new QToolButton(tool_bar);
  ToolButton1->setObjectName("ToolButton1");
  ToolButton1->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
  ToolButton2 = new QToolButton(tool_bar);
  ToolButton2->setObjectName("ToolButton2");
  ToolButton2->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
  tool_bar->addWidget(ToolButton1);
  tool_bar->addWidget(ToolButton2);
  connect(ToolButton1, &QToolButton::clicked, this, &Tfm_lkpcon_login::ToolButton1Click);
  connect(ToolButton2, &QToolButton::clicked, this, &Tfm_lkpcon_login::ToolButton2Click);

  auto* entry = new QVBoxLayout;
  entry->addWidget(label);
  entry->addWidget(Edit1);
  entry->addStretch();
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(entry, 1);
  layout->addWidget(tool_bar);
  resize(320, 100);
  Loaded();
}

void Tfm_lkpcon_login::ToolButton1Click() {
  // An entry that fails the Windows-1250 check leaves the window open and ok_ unchanged, so the
  // user can correct it.
  if (!Windows1250EntriesStorable(*this, lgs_PasswordRefused, lgs_PasswordRefused)) return;
  ok_ = 1;
  close();
}

void Tfm_lkpcon_login::ToolButton2Click() {
  ok_ = 0;
  close();
}

bool Tfm_lkpcon_login::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Edit1 && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // With Shift, Ctrl or Alt held, the key goes on to the line edit as usual and is not taken as
    // OK or cancel.
    if (key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))
      return false;
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      ToolButton1->click();
      // Returning true consumes the key, so the line edit never sees it.
      return true;
    }
    if (key->key() == Qt::Key_Escape) {
      ToolButton2->click();
      return true;
    }
  }
  return TTranslatedForm::eventFilter(watched, event);
}

bool AskPassword(const std::string& caption, const std::string& label,
                 const std::string& expected) {
  return RunPrompt(
      caption, label, [](QLineEdit&) {},
      [&](Tfm_lkpcon_login& window, QLineEdit& edit) {
        // The text is compared only after OK, so a cancelled prompt gives false even when the
        // entry matches.
        return window.Confirmed() && FromQString(edit.text()) == expected;
      });
}

bool EnterPassword(const std::string& caption, const std::string& label, std::string& text) {
  return RunPrompt(
      caption, label, [&](QLineEdit& edit) { edit.setText(ToQString(text)); },
      [&](Tfm_lkpcon_login& window, QLineEdit& edit) {
        // On cancel, `text` keeps the value the caller passed in.
        if (window.Confirmed()) text = FromQString(edit.text());
        return window.Confirmed();
      });
}

Tfm_lkpcon_login* OpenPasswordPrompt() {
  return g_prompt;
}

}  // namespace lkp
