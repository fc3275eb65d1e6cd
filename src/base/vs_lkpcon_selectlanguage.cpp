/*
 * A modal dialog lists the language manager's language names in order, with the first row
 * selected. Select moves the selection to a valid row, and Selected returns the current row index.
 * SelectLanguage shows the dialog and writes the index back only when it is confirmed with a row
 * chosen. OK and a double click both close the dialog with mrOk, and Cancel closes it with
 * mrCancel. LanguageFromLocale always succeeds with the locale's language.
 */
#include "base/vs_lkpcon_selectlanguage.h"

#include <QBoxLayout>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "base/kv_lang_manager.h"
#include "platform/string_list.h"

namespace lkp {

Tfm_lkp_selectlanguage::Tfm_lkp_selectlanguage() : TForm("fm_lkp_selectlanguage") {
  SetCaption("Jazyk/Language");
  SetPosition(TPosition::poScreenCenter);
  auto* label1 = new QLabel("Vyberte, prosím, jazyk programu Larkos:", this);
  label1->setObjectName("Label1");
  auto* label2 = new QLabel("Please, select a language for the Larkos program:", this);
  label2->setObjectName("Label2");
  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName("ListBox1");
  TStringList names;
  LangManager().GetLanguageNames(names);
  // A row's index equals the language's index in the manager's list, and that index is what
  // Selected returns.
  for (int i = 0; i < names.Count(); ++i) ListBox1->addItem(ToQString(names[i]));
  ListBox1->setCurrentRow(0);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName("BitBtn1");
  buttons->button(QDialogButtonBox::Cancel)->setObjectName("BitBtn2");
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { SetModalResult(mrOk); });
  connect(buttons, &QDialogButtonBox::rejected, this, [this] { SetModalResult(mrCancel); });
  // A double click confirms like OK.
  connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] { SetModalResult(mrOk); });

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label1);
  layout->addWidget(label2);
  layout->addWidget(ListBox1, 1);
  layout->addWidget(buttons);
  resize(340, 200);
}

void Tfm_lkp_selectlanguage::Select(int language) {
  // A number outside the list keeps the current row.
  if (language >= 0 && language < ListBox1->count()) ListBox1->setCurrentRow(language);
}

int Tfm_lkp_selectlanguage::Selected() const {
  return ListBox1->currentRow();
}

bool SelectLanguage(int& language) {
  Tfm_lkp_selectlanguage window;
  window.Select(language);
  // Cancel, or no row selected (-1), leaves `language` unchanged.
  if (window.ShowModal() != mrOk || window.Selected() < 0) return false;
  language = window.Selected();
  return true;
}

bool LanguageFromLocale(int& language) {
  language = LocaleLanguage();
  // Always succeeds; no check is made on the value taken.
  return true;
}

}  // namespace lkp
