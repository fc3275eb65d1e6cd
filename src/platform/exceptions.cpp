/*
 * Turns an errno value into system error text and throws it as EOSError, keeping the code for
 * callers.
 */
#include "platform/exceptions.h"

#include <cstring>

namespace lkp {

std::string SysErrorMessage(int error_code) {
  return std::strerror(error_code);
}

void RaiseOSError(int error_code, const std::string& context) {
  std::string text =
      "System Error.  Code: " + std::to_string(error_code) + ".\n" + SysErrorMessage(error_code);
  // Without a context, the text starts at "System Error".
  if (!context.empty()) text = context + ": " + text;
  throw EOSError(text, error_code);
}

}  // namespace lkp
