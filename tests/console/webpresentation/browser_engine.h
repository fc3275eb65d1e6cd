#pragma once
// Debian's headless browser engine, run once per page and bounded in time, for the tests that
// check generated web pages the way a visitor's browser shows them.

#include <string>

namespace lkp::test {

inline constexpr char kBrowserEngine[] = "/usr/bin/chromium-headless-shell";

bool BrowserEngineInstalled();

// The page's DOM once `virtual_time_ms` of the page's own time have passed (timers and reloads
// run ahead of the clock). Raises std::runtime_error, with the engine's last messages, when it
// fails or does not end within a minute.
std::string DumpDom(const std::string& url, int virtual_time_ms);

// A PNG of the page as a window of that size shows it.
void Screenshot(const std::string& url, const std::string& png_path, int width, int height);

}  // namespace lkp::test
