#pragma once
// The message of the lkp::Exception an action raises, or "(no error)", so a table of cases can
// compare the error texts users see.

#include <functional>
#include <string>

#include "platform/exceptions.h"

namespace lkp::test {

inline std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Exception& error) {
    return error.Message();
  }
  return "(no error)";
}

}  // namespace lkp::test
