#pragma once
// The language choice of both programs: the languages the manager knows, one preselected.

#include "platform/forms.h"

class QListWidget;

namespace lkp {

class Tfm_lkp_selectlanguage : public TForm {
  Q_OBJECT

 public:
  Tfm_lkp_selectlanguage();

  void Select(int language);
  int Selected() const;

 private:
  QListWidget* ListBox1;
};

// Shows the choice modally with `language` preselected; true when confirmed, and `language`
// then holds the choice. Cancelling leaves it unchanged.
bool SelectLanguage(int& language);
// The answer of a run that cannot ask: the language of the user's locale; always true.
bool LanguageFromLocale(int& language);

}  // namespace lkp
