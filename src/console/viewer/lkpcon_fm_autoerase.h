#pragma once
// The question before an automatic erase of old recordings: a small window on top of the others,
// not modal, that erases on request and otherwise closes itself after 30 seconds. It frees itself
// when closed.

#include <cstdint>
#include <functional>
#include <string>

#include "base/translated_form.h"

class QLabel;
class QPushButton;
class QTimer;
class QToolButton;

namespace lkp {

class Tfm_lkpcon_autoerase : public TTranslatedForm {
  Q_OBJECT

 public:
  using TEraseEvent = std::function<void(Tfm_lkpcon_autoerase& sender)>;
  // What the question names, read from the options each time its text is built.
  struct TSettings {
    std::function<int()> days;
    std::function<std::string()> folder;  // applies the options' folder rule
  };
  static constexpr int64_t kCloseAfterMs = 30000;

  // The countdown starts now (platform/clock.h MonotonicMs).
  Tfm_lkpcon_autoerase(TSettings settings, TEraseEvent on_erase);

  // Shows the seconds left, and closes the window once none are.
  void Timer1Timer();
  // Hides the window, erases through the callback and closes.
  void BitBtn1Click();
  void ToolButton2Click();

 protected:
  void ApplyTexts() override;

 private:
  TSettings settings_;
  TEraseEvent on_erase_;
  int64_t start_ms_;

  QLabel* Label1;
  QLabel* Label2;
  QPushButton* BitBtn1;
  QToolButton* ToolButton2;
  QTimer* Timer1;
};

// Opens the question with the countdown shown and returns at once; `on_erase` runs only when the
// user asks for the erase.
Tfm_lkpcon_autoerase* ConfirmAutoErase(Tfm_lkpcon_autoerase::TSettings settings,
                                       Tfm_lkpcon_autoerase::TEraseEvent on_erase);

// The question's day word for `days`: the first form for 1, the second for 2 to 4, the third
// otherwise (Czech counts so; English uses the second and third alike).
int AutoEraseDayWordNumber(int days);

}  // namespace lkp
