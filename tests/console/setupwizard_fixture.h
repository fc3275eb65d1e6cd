#pragma once
// The setup wizard driven as a user would: its controls by name, clicks that land while a test
// runs, and the close question answered.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/kv_lang_manager.h"
#include "console/setupwizard/lkpcon_fm_setupwizard.h"
#include "support/message_waits.h"
#include "support/xdg_sandbox.h"

namespace lkp::test {

// Answers every message box shown during its life with `answer`, keeping the texts asked.
class QuestionAnswerer {
 public:
  explicit QuestionAnswerer(QMessageBox::StandardButton answer) {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this, answer] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible()) return;
      questions_.push_back(box->text().toStdString());
      if (QAbstractButton* button = box->button(answer)) {
        button->click();
      } else {
        box->reject();
      }
    });
    timer_.start();
  }
  const std::vector<std::string>& Questions() const { return questions_; }

 private:
  QTimer timer_;
  std::vector<std::string> questions_;
};

class SetupWizardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LangManager().SetLanguage(kvlEnglish);
    wizard_ = std::make_unique<Tfm_lkpcon_setupwizard>();
    wizard_->show();
  }
  void TearDown() override {
    wizard_->hide();
    wizard_.reset();
    LangManager().SetLanguage(kvlCzech);
  }

  Tfm_lkpcon_setupwizard& Wizard() { return *wizard_; }
  template <class T>
  T& Control(const char* name) {
    return wizard_->Child<T>(name);
  }
  void Set(const char* edit, const std::string& text) {
    Control<QLineEdit>(edit).setText(QString::fromStdString(text));
  }
  void SetPort(const char* spin, int port) { Control<QSpinBox>(spin).setValue(port); }
  std::string TextOf(const char* label) { return Control<QLabel>(label).text().toStdString(); }
  bool NextEnabled() { return Control<QPushButton>("BitBtn1").isEnabled(); }
  void Choose(const char* radio_button) { Control<QAbstractButton>(radio_button).click(); }
  // From page 0 to page 5 with the chosen camera; the connection test runs to its end.
  void ReachConnectionTest(const char* camera_button, const std::function<void()>& fill) {
    Wizard().BitBtn1Click();
    Choose(camera_button);
    Wizard().BitBtn1Click();
    fill();
    Wizard().BitBtn1Click();
  }

  XdgSandbox sandbox_;
  std::unique_ptr<Tfm_lkpcon_setupwizard> wizard_;
};

}  // namespace lkp::test
