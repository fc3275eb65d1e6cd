#pragma once
// Which events send a status e-mail: a checked list of the eight events, in code order.

#include <cstdint>

#include "base/translated_form.h"

class QListWidget;
class QToolBar;

namespace lkp {

class Tfm_lkpcon_statusmailopts : public TTranslatedForm {
  Q_OBJECT

 public:
  static constexpr int kEventCount = 8;

  Tfm_lkpcon_statusmailopts();

  // False for a code no entry holds.
  bool IsEventChecked(int code) const;
  void SetEventChecked(int code, bool checked);
  bool Confirmed() const { return ok_ != 0; }

  void ToolButton1Click();
  void ToolButton2Click();

 protected:
  void ApplyTexts() override;

 private:
  QListWidget* CheckListBox1;
  QToolBar* tool_bar_;
  uint8_t ok_ = 0;
};

}  // namespace lkp
