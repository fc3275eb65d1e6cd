#pragma once
// The advanced parameters of an IP camera: its HTTP command, user name and password.

#include <string>

#include "base/translated_form.h"

class QLineEdit;

namespace lkp {

class Tfm_lkpcon_ipadvopts : public TTranslatedForm {
  Q_OBJECT

 public:
  Tfm_lkpcon_ipadvopts();

  void SetValues(const std::string& command, const std::string& user, const std::string& password);
  void GetValues(std::string& command, std::string& user, std::string& password) const;
  bool Confirmed() const { return ok_ != 0; }

  void ToolButton1Click();
  void ToolButton2Click();

 private:
  QLineEdit* Edit1;
  QLineEdit* Edit2;
  QLineEdit* Edit3;
  uint8_t ok_ = 0;
};

}  // namespace lkp
