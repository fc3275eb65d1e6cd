#include "base/translated_form.h"

namespace lkp {

TTranslatedForm::TTranslatedForm(const std::string& form_name, const std::string& unit_name,
                                 const std::string& driver_name, const TLangTable* table,
                                 QWidget* owner)
    : TForm(form_name, owner),
      driver_(new TKvPasFileLangDriver(this, driver_name, unit_name, form_name)),
      table_(table) {
  driver_->SetOnChangeLanguage([this](TKvCommonLangDriver&) { Translate(); });
}

void TTranslatedForm::Loaded() {
  if (table_)
    driver_->Bind(*table_);
  else
    driver_->Loaded();
}

void TTranslatedForm::Translate() {
  driver_->TranslateForm(*this);
  ApplyTexts();
}

}  // namespace lkp
