/*
 * Starts Xvfb for one test and drives the display with the X command-line tools. Each query runs
 * xwininfo, xprop, wmctrl or import as a child process with DISPLAY set and parses its text
 * output. Windows are found by title in the xwininfo tree and, where hidden copies share a title,
 * narrowed to those whose map state is viewable. The tray and window manager are started only on
 * request. The waits poll every 100 ms for up to a minute and report failures through gtest.
 */
#include "support/virtual_display.h"

#include <gtest/gtest.h>

#include <QImage>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

#include "platform/clock.h"

namespace lkp::test {
namespace {

constexpr int kPatienceMs = 60000;

// The ids of the windows in an `xwininfo -root -tree` listing whose title contains `title`.
std::vector<std::string> WindowIds(const std::string& tree, const std::string& title) {
  std::vector<std::string> ids;
  std::istringstream lines(tree);
  for (std::string line; std::getline(lines, line);) {
    const size_t quote = line.find('"');
    // Only the text from the first quote on is searched, so the id and geometry before it cannot
    // match the title.
    if (quote == std::string::npos || line.find(title, quote) == std::string::npos) continue;
    std::istringstream fields(line);
    std::string id;
    fields >> id;
    ids.push_back(id);
  }
  return ids;
}

// Whether an `xwininfo -id` description is of a window on the screen now (programs also keep
// hidden windows of the same title).
bool IsViewable(const std::string& info) {
  return info.find("Map State: IsViewable") != std::string::npos;
}

}  // namespace

VirtualDisplay::VirtualDisplay()
    : xvfb_("Xvfb",
            {"-displayfd", "1", "-noreset", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
            {.error_output = ChildProcess::TErrorOutput::kApart}) {
  // With -displayfd 1, Xvfb writes the display number it chose to its standard output, so the
  // first line gives the name, for example ":99".
  const std::optional<std::string> number = xvfb_.ReadLine(kPatienceMs);
  // A failed start is recorded but does not stop the constructor; name_ is then just ":".
  EXPECT_TRUE(number) << xvfb_.ErrorOutput();
  name_ = ":" + number.value_or("");
}

VirtualDisplay::~VirtualDisplay() {
  // Before the display: they would otherwise lose their display and complain.
  tray_.reset();
  window_manager_.reset();
}

bool VirtualDisplay::StartTray() {
  tray_ = std::make_unique<ChildProcess>(
      "trayer", std::vector<std::string>{"--edge", "top"},
      ChildProcess::TOptions{.environment = {"DISPLAY=" + name_},
                             .error_output = ChildProcess::TErrorOutput::kApart});
  // Its panel is mapped once it holds the notification area.
  const int64_t deadline_ms = MonotonicMs() + kPatienceMs;
  // The loop also stops once trayer has ended, so a crash fails at once instead of after a minute.
  while (MonotonicMs() < deadline_ms && tray_->Running()) {
    for (const std::string& id : WindowIds(Run("xwininfo", {"-root", "-tree"}), "\"panel\""))
      if (IsViewable(Run("xwininfo", {"-id", id}))) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ADD_FAILURE() << "the notification area did not start:\n" << tray_->ErrorOutput();
  return false;
}

std::vector<std::string> VirtualDisplay::ExactWindowIds(const std::string& title) const {
  // Quoting makes the match whole: "Main" matches a window titled Main but not one titled Main
  // settings.
  return WindowIds(Run("xwininfo", {"-root", "-tree"}), "\"" + title + "\"");
}

std::string VirtualDisplay::WindowState(const std::string& title) const {
  // Programs keep hidden windows of the same title that no window manager ever saw.
  const std::string label = "window state: ";
  for (const std::string& id : ExactWindowIds(title)) {
    const std::string state = Run("xprop", {"-id", id, "WM_STATE"});
    const size_t at = state.find(label);
    // Windows with no WM_STATE are skipped. The first window that has one gives the text after the
    // label up to the line end, such as Normal or Iconic.
    if (at == std::string::npos) continue;
    const size_t from = at + label.size();
    return state.substr(from, state.find('\n', from) - from);
  }
  return {};
}

void VirtualDisplay::CloseWithWindowManager(const std::string& title) const {
  // With -F, wmctrl matches the title exactly; -c asks the window manager to close that window.
  Run("wmctrl", {"-F", "-c", title});
}

void VirtualDisplay::RestoreWithWindowManager(const std::string& title) const {
  Run("wmctrl", {"-F", "-a", title});
}

bool VirtualDisplay::SaveScreenPng(const std::string& title, const std::string& file) const {
  for (const std::string& id : ExactWindowIds(title)) {
    if (!IsViewable(Run("xwininfo", {"-id", id}))) continue;
    // Only the first viewable window with that title is captured, and success is judged by whether
    // the file exists afterwards.
    Run("import", {"-window", id, file});
    return std::filesystem::exists(file);
  }
  return false;
}

std::optional<TWindowPlace> VirtualDisplay::FramePlace(const std::string& title) const {
  // WindowPlace gives the client area; when no window has frame extents, that place is returned
  // unchanged.
  std::optional<TWindowPlace> place = WindowPlace("\"" + title + "\"");
  if (!place) return place;
  for (const std::string& id : ExactWindowIds(title)) {
    // "_NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom", from the window manager only.
    const std::string extents = Run("xprop", {"-id", id, "_NET_FRAME_EXTENTS"});
    int left = 0, right = 0, top = 0, bottom = 0;
    const size_t values = extents.find(" = ");
    if (values == std::string::npos || std::sscanf(extents.c_str() + values, " = %d, %d, %d, %d",
                                                   &left, &right, &top, &bottom) != 4)
      continue;
    // The frame grows outward by the extents. A client at 100,50 sized 400x300 with extents 1, 1,
    // 20, 1 gives a frame at 99,30 sized 402x321.
    return TWindowPlace{place->left - left, place->top - top, place->width + left + right,
                        place->height + top + bottom};
  }
  return place;
}

bool VirtualDisplay::ShowsOneColour(const std::string& title, const std::string& above,
                                    const std::string& png) const {
  const std::optional<TWindowPlace> place = WindowPlace("\"" + title + "\"");
  if (!place || !SaveScreenPng(title, png)) return false;
  const QImage image(QString::fromStdString(png));
  if (image.isNull()) return false;
  const TWindowPlace hidden = FramePlace(above).value_or(TWindowPlace{});
  // Pixel x, y of the capture lies at the client's place plus x, y on screen. Pixels under the
  // frame of the window titled `above` are left out of the comparison.
  const auto is_hidden = [&](int x, int y) {
    const int screen_x = place->left + x;
    const int screen_y = place->top + y;
    return screen_x >= hidden.left && screen_x < hidden.left + hidden.width &&
           screen_y >= hidden.top && screen_y < hidden.top + hidden.height;
  };
  std::optional<QRgb> colour;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (is_hidden(x, y)) continue;
      if (!colour) colour = image.pixel(x, y);
      if (image.pixel(x, y) != *colour) return false;
    }
  }
  // If every pixel is covered, no colour is ever taken and the result is false.
  return colour.has_value();
}

bool VirtualDisplay::IconDocked(const std::string& program_class) const {
  // A docked icon is a window inside the panel's: listed below it, indented further.
  std::istringstream lines(Run("xwininfo", {"-root", "-tree"}));
  size_t panel_indent = std::string::npos;
  for (std::string line; std::getline(lines, line);) {
    // Indentation shows nesting in the tree. Lines after the trayer panel that are indented deeper
    // are inside it, and the first line at or left of the panel's indent ends that region.
    const size_t indent = line.find_first_not_of(' ');
    if (line.find("(\"panel\" \"trayer\")") != std::string::npos) {
      panel_indent = indent;
    } else if (panel_indent != std::string::npos && indent <= panel_indent) {
      panel_indent = std::string::npos;
    } else if (panel_indent != std::string::npos &&
               line.find("(\"" + program_class + "\" ") != std::string::npos) {
      return true;
    }
  }
  return false;
}

bool VirtualDisplay::StartWindowManager() {
  window_manager_ = std::make_unique<ChildProcess>(
      "openbox", std::vector<std::string>{},
      ChildProcess::TOptions{.environment = {"DISPLAY=" + name_},
                             .error_output = ChildProcess::TErrorOutput::kApart});
  // It has taken the display once it names itself on the root window.
  const int64_t deadline_ms = MonotonicMs() + kPatienceMs;
  while (MonotonicMs() < deadline_ms && window_manager_->Running()) {
    if (Run("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id") != std::string::npos)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // As in StartTray, the loop stops early when the child ends, and its separately kept error
  // output goes into the failure.
  ADD_FAILURE() << "the window manager did not start:\n" << window_manager_->ErrorOutput();
  return false;
}

std::optional<TWindowPlace> VirtualDisplay::WindowPlace(const std::string& title) const {
  std::string info;
  for (const std::string& id : WindowIds(Run("xwininfo", {"-root", "-tree"}), title)) {
    info = Run("xwininfo", {"-id", id});
    // The first viewable window whose line contains the title wins. info is cleared after each
    // hidden one, so a list with no viewable window leaves it empty.
    if (IsViewable(info)) break;
    info.clear();
  }
  if (info.empty()) return std::nullopt;
  const auto field = [&info](const std::string& name) {
    const size_t at = info.find(name + ":");
    // A missing field reads as -1. For "Width: 640", atoi starts right after the colon and skips
    // the space.
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + name.size() + 1);
  };
  return TWindowPlace{field("Absolute upper-left X"), field("Absolute upper-left Y"),
                      field("Width"), field("Height")};
}

std::string VirtualDisplay::Run(const std::string& program,
                                const std::vector<std::string>& arguments) const {
  // Titles come in UTF-8 whatever locale the test runs in (one the system lacks would make
  // every title that is not plain ASCII unreadable).
  ChildProcess client(program, arguments, {.environment = {"DISPLAY=" + name_, "LC_ALL=C.UTF-8"}});
  // The result of Wait is not checked; the output is returned either way.
  client.Wait(kPatienceMs);
  return client.Output();
}

bool VirtualDisplay::WaitFor(const std::string& title, bool mapped, ChildProcess& program) const {
  const int64_t deadline_ms = MonotonicMs() + kPatienceMs;
  std::string tree;
  while (MonotonicMs() < deadline_ms) {
    tree = Run("xwininfo", {"-root", "-tree"});
    for (const std::string& id : WindowIds(tree, title)) {
      if (!mapped || IsViewable(Run("xwininfo", {"-id", id}))) return true;
    }
    // Wait(0) only polls. An exit code means the program ended before its window appeared, so the
    // wait fails at once with its output instead of waiting out the minute.
    if (const std::optional<int> exit_code = program.Wait(0)) {
      ADD_FAILURE() << "the program ended with " << *exit_code << " before its window \"" << title
                    << "\":\n"
                    << program.Output() << program.ErrorOutput();
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ADD_FAILURE() << "no " << (mapped ? "mapped " : "") << "window \"" << title << "\" in:\n" << tree;
  return false;
}

bool VirtualDisplay::WaitForWindow(const std::string& title, ChildProcess& program) const {
  return WaitFor(title, false, program);
}

bool VirtualDisplay::WaitForMappedWindow(const std::string& title, ChildProcess& program) const {
  return WaitFor(title, true, program);
}

}  // namespace lkp::test
