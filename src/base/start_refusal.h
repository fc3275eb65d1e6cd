#pragma once
// A program that cannot start says why in one line on standard error, for whoever started it,
// and in an error box when a person looks, both in the language of the start. A stop request
// (SIGTERM, SIGINT, SIGHUP) ends the box as its button would, also before the program handles
// those signals itself.

#include <optional>
#include <string>

#include "base/kv_lang_table.h"
#include "base/stored_keys.h"

namespace lkp {

// The language a start speaks in from its first line and box on: `command_line`'s when given,
// else the value `stored` of the settings key `key` when it can be read and names one of the two,
// else the locale's. The language manager, and with it the toolkit's own texts, take it too.
TKvLangType UseStartLanguage(const std::string& key, const TIntegerValue& stored,
                             std::optional<int> command_line);

// Returns the exit code 1.
int RefuseStart(std::string text, bool headless);

}  // namespace lkp
