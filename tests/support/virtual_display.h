#pragma once
// Xvfb for the program tests where a window matters: a plain X display with, unless a test starts
// them, no notification area and no window manager. It tells its display number once it is ready,
// and -noreset keeps it as it is when its last client goes.

#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "support/child_process.h"

namespace lkp::test {

// Where a window's client area is on the screen and how large it is.
struct TWindowPlace {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool operator==(const TWindowPlace&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const TWindowPlace& place) {
  return out << place.width << "x" << place.height << "+" << place.left << "+" << place.top;
}

class VirtualDisplay {
 public:
  VirtualDisplay();
  ~VirtualDisplay();
  const std::string& Name() const { return name_; }

  // Starts a window manager that frames windows with title bars, as a desktop has; false when it
  // did not take the display.
  bool StartWindowManager();
  // Starts a panel's notification area (the X tray a desktop offers), at any time; false when it
  // did not come up.
  bool StartTray();
  // The client area of the first mapped window whose title contains `title`; nothing when there
  // is none.
  std::optional<TWindowPlace> WindowPlace(const std::string& title) const;
  // What the window manager made of the window titled exactly `title`: "Normal", "Iconic" (on
  // the task bar) or "Withdrawn"; empty when there is no such window or no window manager.
  std::string WindowState(const std::string& title) const;
  // Closes the window titled exactly `title` as its title bar's close button does.
  void CloseWithWindowManager(const std::string& title) const;
  // Brings the window titled exactly `title` back from the task bar and activates it, as a click
  // on its task bar entry does.
  void RestoreWithWindowManager(const std::string& title) const;
  // The window titled exactly `title` as it is on the screen, as a PNG file.
  bool SaveScreenPng(const std::string& title, const std::string& file) const;
  // Where the window titled exactly `title` is on the screen together with the frame its window
  // manager draws around it; nothing when it is not mapped.
  std::optional<TWindowPlace> FramePlace(const std::string& title) const;
  // Whether the window titled exactly `title` shows a single colour on the screen, leaving out
  // the part that the window titled exactly `above` (with its frame) hides; a screen leaves what
  // one window hides of another undefined. The picture is kept in `png`.
  bool ShowsOneColour(const std::string& title, const std::string& above,
                      const std::string& png) const;
  // Whether a window of the program whose window class is `program_class` is docked in the
  // notification area.
  bool IconDocked(const std::string& program_class) const;

  // Waits until `program` has a window whose title contains `title` (shown at least once); fails
  // at once, with the program's output, when the program ends first.
  bool WaitForWindow(const std::string& title, ChildProcess& program) const;
  // The same for a window that is mapped: on the screen now.
  bool WaitForMappedWindow(const std::string& title, ChildProcess& program) const;

 private:
  // Runs an X client on this display; its standard output.
  std::string Run(const std::string& program, const std::vector<std::string>& arguments) const;
  bool WaitFor(const std::string& title, bool mapped, ChildProcess& program) const;

  // The windows titled exactly `title`.
  std::vector<std::string> ExactWindowIds(const std::string& title) const;

  ChildProcess xvfb_;  // ended with SIGTERM
  std::string name_;
  std::unique_ptr<ChildProcess> window_manager_;
  std::unique_ptr<ChildProcess> tray_;
};

}  // namespace lkp::test
