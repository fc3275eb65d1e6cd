#pragma once
// Every value the console keeps in its settings key: name, kind, the one default that every
// reader uses and the range where there is one, from the console's table of stored keys. A value
// is read and written only through these descriptions (see lkpcon_store.h).

#include <climits>
#include <cstdint>

#include "base/stored_keys.h"

namespace lkp {

inline constexpr char kConsoleSettingsKey[] = "\\software\\Ostrevik-cz\\Lkpcon\\";
// The key cannot be opened, before the options window knows a language: in Czech and English,
// the order of TKvLangType.
inline constexpr const char* kCantOpenSettingsTexts[] = {"Nelze otevřít soubor regstru",
                                                         "Impossible to open register file"};

namespace rk {

#define LKP_STORED_KEY(kind, name, ...) inline constexpr kind name{#name, __VA_ARGS__};
#include "console/settings/lkpcon_stored_keys.def"
#undef LKP_STORED_KEY

}  // namespace rk

// Every stored value, as the start-up check goes through them.
inline constexpr TStoredKey kConsoleKeys[] = {
#define LKP_STORED_KEY(kind, name, ...) rk::name,
#include "console/settings/lkpcon_stored_keys.def"
#undef LKP_STORED_KEY
};

}  // namespace lkp
