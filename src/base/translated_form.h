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
  // For OK: whether every entry under `root` held to Windows-1250 (platform/controls.h) can be
  // stored as typed. When one cannot, it is brought into view and takes the focus, and a warning
  // says why: text `characters_text`, "%1" standing for the refused characters, or for a
  // password, whose characters are never shown, text `password_text`.
  bool Windows1250EntriesStorable(const QWidget& root, int characters_text, int password_text);
  // Brings `control` into view before it takes the focus (a window with pages shows its page).
  virtual void RevealControl(QWidget&) {}

 private:
  TKvPasFileLangDriver* driver_;
  const TLangTable* table_;
};

}  // namespace lkp
