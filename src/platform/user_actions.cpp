#include "platform/user_actions.h"

#include <exception>

#include "platform/dialogs.h"

namespace lkp {

void RunUserAction(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& error) {
    // A file that cannot be written names itself and the cause.
    MessageDlg(error.what(), TMsgDlgType::mtError, TMsgDlgButtons::mbOK);
  }
}

}  // namespace lkp
