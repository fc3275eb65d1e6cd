#pragma once
// The login gate in front of the hidden main window and its tray menu.

#include <functional>
#include <string>

namespace lkp {

// Asks for the password; true only when the entry equals `expected` exactly.
using TAskPassword = std::function<bool(const std::string& expected)>;

// Passed at once when the window is visible or no login password is set; otherwise only when
// `ask` is given (a headless run cannot ask) and the user types the password.
inline bool PassLoginGate(bool window_visible, const std::string& password,
                          const TAskPassword& ask) {
  if (window_visible || password.empty()) return true;
  return ask && ask(password);
}

}  // namespace lkp
