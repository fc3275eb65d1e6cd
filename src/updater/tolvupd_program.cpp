/*
 * Runs one update from start to end. It builds the language module, the version manager and the
 * main window, then hands PerformUpdate the window's progress callback, a message callback and a
 * start callback that retitles the window. The outcome becomes the exit code. Every message goes
 * to standard error, and with a display also to the service window. An exception that escapes the
 * update is reported like an error message.
 */
#include "updater/tolvupd_program.h"

#include <cstdio>
#include <exception>

#include "base/dm_base_lang.h"
#include "updater/tolvupd_fm_exception.h"
#include "updater/tolvupd_fm_main.h"
#include "updater/tolvupd_version_manager.h"

namespace lkp {
namespace {

constexpr int kTextServiceMessage = 9;
constexpr int kTextApplicationUpdate = 10;

}  // namespace

int RunUpdaterProgram(const std::vector<std::string>& arguments, bool display_available) {
  // Default steps act on the real system.
  TUpdateSteps steps;
  return RunUpdaterProgram(arguments, display_available, steps);
}

int RunUpdaterProgram(const std::vector<std::string>& arguments, bool display_available,
                      TUpdateSteps& steps) {
  Tdm_update_lang language;
  Tdm_UpdaterVersionManager manager;
  manager.Setup(&language, "");
  Tfm_main window;
  // Standard error always gets the line, for whoever started the updater. Every message ends the
  // update, and the window, always on top, would cover the message's box.
  const auto show = [&](const std::string& text, int kind) {
    const std::string line = ServiceMessageLine(text);
    std::fprintf(stderr, "tolvupd: %s\n", line.c_str());
    // Notes, such as a skipped package, do not end the update, so they stay on standard error and
    // never open the modal window.
    if (!display_available || kind == Tdm_UpdaterVersionManager::kNoteKind) return;
    window.hide();
    ShowServiceMessage(manager.LangText(kTextServiceMessage), line, kind);
  };

  if (display_available) window.show();
  try {
    const TUpdateOutcome outcome = manager.PerformUpdate(
        arguments,
        display_available ? window.ProgressEvent() : Tdm_VersionManager::TProgressEvent(),
        [&](Tdm_VersionManager&, const std::string& text, int kind) { show(text, kind); },
        [&](Tdm_VersionManager&) { window.SetCaption(manager.LangText(kTextApplicationUpdate)); },
        steps);
    const bool done = outcome == TUpdateOutcome::kUpdated || outcome == TUpdateOutcome::kUnchanged;
    // kAnotherUpdate, kCallerStillRunning and kReplaceFailed all give exit code 1.
    return done ? 0 : 1;
  } catch (const std::exception& error) {
    // Kind 0 shows the error picture.
    show(error.what(), 0);
    return 1;
  }
}

}  // namespace lkp
