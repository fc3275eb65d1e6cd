/*
 * Chooses between a real display and Qt's offscreen platform from the headless flag and the
 * environment, before the application object exists.
 */
#include "platform/display_platform.h"

#include <cstdlib>
#include <string_view>

namespace lkp {

bool UseDisplay(bool headless) {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  const bool display = !headless && (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY")) &&
                       !(platform && std::string_view(platform) == "offscreen");
  if (!display) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  return display;
}

}  // namespace lkp
