#pragma once
// The training-mode question after an alarm: was the alarm right? Page 0 asks ("&Ne" turns to
// page 1), page 1 offers three ways to tune the detector. The main window shows
// it as a panel over the picture, the alarm notification window as its body.

#include <QStackedWidget>
#include <functional>

class QCheckBox;

namespace lkp {

class TTrainingQuestion : public QStackedWidget {
  Q_OBJECT

 public:
  struct TAnswers {
    std::function<void()> right;                // "Ano"
    std::function<void()> fine_tune;            // "Jemně doladit"
    std::function<void()> set_manually;         // "Nastavit ručně"
    std::function<void()> again_automatically;  // "Znovu automaticky"
  };

  TTrainingQuestion(const char* name, QWidget* parent, TAnswers answers);

  // Page 0 with "Příště nezobrazovat" cleared, in the program's language.
  void Ask();
  void ApplyTexts();
  bool DoNotShowAgain() const;
  void SetDoNotShowAgainOffered(bool offered);
  // Keeps the question in the middle of its parent.
  void Centre();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QCheckBox* CheckBox1;
  bool offered_ = true;
};

}  // namespace lkp
