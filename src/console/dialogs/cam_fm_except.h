#pragma once
// `Tfm_cam_except`: the dialog that shows an exception that reached the console's handler and
// offers to send it to the maker, to leave it, or to end the program. It only says what the user
// chose; the console's error reports (lkpcon_error_reports.h) send and end.

#include <functional>
#include <string>

#include "base/translated_form.h"

class QLabel;
class QPushButton;

namespace lkp {

class TImage;
class TPanel;
class TPxoBevel;

class Tfm_cam_except : public TTranslatedForm {
  Q_OBJECT

 public:
  using TSendEvent =
      std::function<void(const std::string& message, const std::string& description)>;

  Tfm_cam_except();

  // The exception's text (Label2).
  void SetExceptionText(const std::string& text);
  std::string ExceptionText() const;
  // The configuration description that travels with the report.
  void SetDescription(const std::string& description) { description_ = description; }
  const std::string& Description() const { return description_; }

  // "Send" hands over the shown text and the description, then closes the dialog.
  TSendEvent OnSend;
  // "Exit program".
  std::function<void()> OnExitProgram;
  // The dialog has closed, by a button or its close box.
  std::function<void()> OnClosed;

  void BitBtn1Click();
  void BitBtn2Click();
  void BitBtn3Click();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  TPanel* Panel1;
  TImage* Image1;
  QLabel* Label1;
  QLabel* Label2;
  TPxoBevel* PxoBevel2;
  QLabel* Label3;
  QLabel* Label4;
  QPushButton* BitBtn1;
  QPushButton* BitBtn2;
  QPushButton* BitBtn3;
  std::string description_;
};

}  // namespace lkp
