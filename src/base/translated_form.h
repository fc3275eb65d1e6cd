#pragma once
// A window with a language driver and a generated text table. Building a translated window:
//   1. write its language file <form>.lgi (see docs/TRANSLATED_WINDOWS.md) and list it in the
//      folder's lkp_lang_tables(...) call;
//   2. derive the window from TTranslatedForm, passing `lang_tables::<form>` from the generated
//      "<folder>/lang/<form>_lgd.h", build its named children, and end the constructor with
//      `Loaded()`. Captions, hints and items then follow every language switch; message texts
//      ("lgs_" entries) are read with `LangText` in an `ApplyTexts` override.

#include <string>

#include "base/kv_lang_driver.h"
#include "platform/forms.h"

namespace lkp {

class TTranslatedForm : public TForm {
  Q_OBJECT

 public:
  // With a table the window binds it itself; without one the manager's registration for
  // "<unit>.<form>.<driver>" binds it.
  TTranslatedForm(const std::string& form_name, const std::string& unit_name,
                  const std::string& driver_name, const TLangTable* table,
                  QWidget* owner = nullptr);

  TKvPasFileLangDriver& LangDriver() { return *driver_; }
  // Re-applies the current language's texts.
  void Translate();

 protected:
  // Binds the table once the window's parts exist.
  void Loaded();
  std::string LangText(int number) const { return driver_->GetTextByIndex(number); }
  // Re-reads the window's own message texts after a language switch.
  virtual void ApplyTexts() {}

 private:
  TKvPasFileLangDriver* driver_;
  const TLangTable* table_;
};

}  // namespace lkp
