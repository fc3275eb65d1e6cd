#pragma once
// `Tfm_exception`: the updater's service message window - a picture by the message kind, the
// word-wrapped text, a line and an OK button.

#include <string>

#include "platform/forms.h"

class QLabel;

namespace lkp {

class Tfm_exception : public TForm {
  Q_OBJECT

 public:
  Tfm_exception();

  // Kind 0 shows the error picture, kind 2 the information picture, any other the warning one.
  void SetMessage(const std::string& caption, const std::string& text, int kind);
  std::string Text() const;

 private:
  QLabel* Image1;
  QLabel* Label1;
};

// A message as the updater shows and records it: on one line (each run of line breaks becomes one
// blank) and ending in one full stop.
std::string ServiceMessageLine(const std::string& text);

// Shows the message modally until OK or close.
void ShowServiceMessage(const std::string& caption, const std::string& text, int kind);

}  // namespace lkp
