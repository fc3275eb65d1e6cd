#include "base/start_refusal.h"

#include <algorithm>
#include <iostream>
#include <memory>

#include "platform/dialogs.h"
#include "platform/forms.h"
#include "platform/message_loop.h"
#include "platform/termination_signals.h"

namespace lkp {

int RefuseStart(std::string text, bool headless) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  std::cerr << text << std::endl;
  if (headless) return 1;
  std::unique_ptr<TTerminationSignalHandler> stop_ends_box;
  if (!TerminationSignalsHandled()) {
    stop_ends_box = std::make_unique<TTerminationSignalHandler>([](TTerminationSignal) {
      PostQuitMessage(1);
      CancelModalWindows();
    });
  }
  MessageDlg(text, TMsgDlgType::mtError, TMsgDlgButtons::mbOK);
  return 1;
}

}  // namespace lkp
