/*
 * Picks the start's language and reports a refused start. UseStartLanguage prefers the command
 * line, then a valid stored value, then the locale, and hands the result to the language manager.
 * RefuseStart writes the one-line text to standard error and, unless the run is headless, shows an
 * error box that a termination signal can close.
 */
#include "base/start_refusal.h"

#include <iostream>
#include <memory>

#include "base/kv_lang_manager.h"
#include "platform/dialogs.h"
#include "platform/forms.h"
#include "platform/message_loop.h"
#include "platform/plain_text.h"
#include "platform/registry.h"
#include "platform/termination_signals.h"

namespace lkp {
namespace {

std::optional<TKvLangType> StoredLanguage(const std::string& key, const TIntegerValue& stored) {
  try {
    TRegistry registry;
    if (!registry.OpenKey(key, false) ||
        registry.GetDataType(stored.name) != TRegDataType::rdInteger)
      return std::nullopt;
    const int32_t language = registry.ReadInteger(stored.name, stored.default_value);
    // Only the two known values are accepted. Any other stored number falls through, and the
    // locale's language is used.
    if (language == kvlCzech || language == kvlEnglish) return static_cast<TKvLangType>(language);
  } catch (const std::exception&) {
    // A settings file that cannot be read is told by the start-up check, in the locale's words.
  }
  return std::nullopt;
}

}  // namespace

TKvLangType UseStartLanguage(const std::string& key, const TIntegerValue& stored,
                             std::optional<int> command_line) {
  TKvLangType language = LocaleLanguage();
  if (command_line) {
    // Any command-line number other than Czech means English.
    language = *command_line == kvlCzech ? kvlCzech : kvlEnglish;
  } else if (const std::optional<TKvLangType> chosen = StoredLanguage(key, stored)) {
    language = *chosen;
  }
  LangManager().SetLanguage(language);
  return language;
}

int RefuseStart(std::string text, bool headless) {
  text = OneLine(text);  // a CR left in would overwrite the line on a terminal
  std::cerr << text << std::endl;
  if (headless) return 1;
  std::unique_ptr<TTerminationSignalHandler> stop_ends_box;
  // The handler is installed only when nothing handles the signals yet, and the unique_ptr keeps
  // it just while the box is open. PostQuitMessage ends the loop and CancelModalWindows closes the
  // box.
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
