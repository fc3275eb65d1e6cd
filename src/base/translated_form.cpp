/*
 * Builds a translated window around its own language driver. The constructor hooks the driver's
 * language-change event to Translate. Translate applies the driver's texts to the window and then
 * lets ApplyTexts re-read the message texts. Loaded binds the given table, or else calls the
 * driver's own Loaded.
 */
#include "base/translated_form.h"

#include "base/tools.h"
#include "platform/controls.h"
#include "platform/dialogs.h"

namespace lkp {

TTranslatedForm::TTranslatedForm(const std::string& form_name, const std::string& unit_name,
                                 const std::string& driver_name, const TLangTable* table,
                                 QWidget* owner)
    : TForm(form_name, owner),
      driver_(new TKvPasFileLangDriver(this, driver_name, unit_name, form_name)),
      table_(table) {
  // Every language switch reaches Translate through this handler.
  driver_->SetOnChangeLanguage([this](TKvCommonLangDriver&) { Translate(); });
}

void TTranslatedForm::Loaded() {
  if (table_)
    driver_->Bind(*table_);
  else
    driver_->Loaded();
}

void TTranslatedForm::Translate() {
  // The driver's texts go in first, so an ApplyTexts override already reads the new language
  // through LangText.
  driver_->TranslateForm(*this);
  ApplyTexts();
}

bool TTranslatedForm::Windows1250EntriesStorable(const QWidget& root, int characters_text,
                                                 int password_text) {
  const TRefusedEntry refused = FirstRefusedWindows1250Entry(root);
  // No refused control means every entry can be stored, so OK may go on.
  if (!refused.control) return true;
  RevealControl(*refused.control);
  refused.control->setFocus();
  // A password's characters never appear in the warning; for other entries "%1" becomes the
  // refused characters.
  const std::string text = refused.password
                               ? LangText(password_text)
                               : ReplaceAll(LangText(characters_text), "%1", refused.characters);
  MessageDlg(text, TMsgDlgType::mtWarning, TMsgDlgButtons::mbOK);
  return false;
}

}  // namespace lkp
