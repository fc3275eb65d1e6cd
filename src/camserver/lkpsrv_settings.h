#pragma once
// The server's settings in the user's settings store (the key "\software\Ostrevik-cz\Lkpsrv\")
// and its log-on entry (the value "Vodore" of the "Run" key, holding the program's path).

#include <climits>
#include <string>

#include "base/kv_lang_table.h"
#include "base/stored_settings_check.h"

namespace lkp {

inline constexpr int kDefaultServerPort = 5431;
inline constexpr char kServerSettingsKey[] = "\\software\\Ostrevik-cz\\Lkpsrv\\";

// What every stored value must be, checked at every start: the frame interval is an item of its
// list, the port a TCP port, the language one of the two (negative: never chosen).
inline constexpr TStoredValueRule kServerValueRules[] = {
    {"RK_LKPSRV_RI", TStoredKind::kInteger, 0, 16},
    {"RK_LKPSRV_PORT", TStoredKind::kInteger, 1, 65535},
    {"RK_LKPSRV_AUTOSCAN", TStoredKind::kInteger},
    {"RK_LKPSRV_AUTOSTART", TStoredKind::kInteger},
    {"RK_LKPSRV_DN", TStoredKind::kText},
    {"RK_LKPSRV_LVMO", TStoredKind::kText},
    {"RK_LKPSRV_LG", TStoredKind::kInteger, INT_MIN, 1},
    {"RK_LKPSRV_UPS", TStoredKind::kPassword},
};

struct TServerSettings {
  int interval_index = 0;  // item of the frame interval list
  int port = kDefaultServerPort;
  bool auto_scan = false;   // start monitoring right after start-up
  bool auto_start = false;  // as last saved; the log-on entry is what counts
  std::string device_name;
  std::string format_text;
  int language = -1;  // 0 Czech, 1 English, negative: never chosen
  std::string password;
};

// Every operation opens the key and closes it again; one that can neither open nor create it
// raises ERegistryException "Can't open registry key". A value the start-up check passed over
// reads as missing.
TServerSettings ReadServerSettings();
// Writes every value; the device name only when there is one. The password is stored scrambled
// in Windows-1250, so two saves of the same password store different values; one with a
// character outside that code page raises EConvertError before anything is written.
void WriteServerSettings(const TServerSettings& settings);
void WriteServerLanguage(int language);

// True when the log-on entry runs exactly `program_path`.
bool AutostartRunsProgram(const std::string& program_path);
// The log-on entry's name in the user's start-up list.
std::string AutostartDisplayName(TKvLangType language);
// Writes the log-on entry with `program_path`, named in `language`, or deletes it.
void SetAutostart(bool on, const std::string& program_path, TKvLangType language);

}  // namespace lkp
