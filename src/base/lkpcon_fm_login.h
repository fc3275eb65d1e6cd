#pragma once
// The password window: checks an entry against an expected password, or takes a new one.
// One prompt at a time; a second one is refused at once.

#include <string>

#include "base/translated_form.h"

class QLineEdit;
class QToolButton;

namespace lkp {

class Tfm_lkpcon_login : public TTranslatedForm {
  Q_OBJECT

 public:
  Tfm_lkpcon_login();

  bool Confirmed() const { return ok_ != 0; }
  void ToolButton1Click();
  void ToolButton2Click();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLineEdit* Edit1;
  QToolButton* ToolButton1;
  QToolButton* ToolButton2;
  uint8_t ok_ = 0;
};

// True only when the user confirmed with OK and the entry equals `expected` exactly.
bool AskPassword(const std::string& caption, const std::string& label, const std::string& expected);
// Shows `text` for editing; on OK `text` takes the entry and the result is true.
bool EnterPassword(const std::string& caption, const std::string& label, std::string& text);
// The open prompt, if any.
Tfm_lkpcon_login* OpenPasswordPrompt();

}  // namespace lkp
