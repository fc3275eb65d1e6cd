#pragma once
// The server's settings in the user's settings store (the key "\software\Ostrevik-cz\Lkpsrv\"),
// described once in the server's table of stored keys, and its log-on entry (the value "Vodore"
// of the "Run" key, holding the program's path).

#include <climits>
#include <string>

#include "base/kv_lang_table.h"
#include "base/stored_keys.h"
#include "base/stored_settings_check.h"

namespace lkp {

inline constexpr char kServerSettingsKey[] = "\\software\\Ostrevik-cz\\Lkpsrv\\";
// The key can neither be opened nor created: in Czech and English, the order of TKvLangType.
inline constexpr const char* kCantOpenServerKeyTexts[] = {"Nelze otevřít klíč registru",
                                                          "Can't open registry key"};

namespace rk {

#define LKP_STORED_KEY(kind, name, ...) inline constexpr kind name{#name, __VA_ARGS__};
#include "camserver/lkpsrv_stored_keys.def"
#undef LKP_STORED_KEY

}  // namespace rk

// Every stored value, as the start-up check goes through them.
inline constexpr TStoredKey kServerKeys[] = {
#define LKP_STORED_KEY(kind, name, ...) rk::name,
#include "camserver/lkpsrv_stored_keys.def"
#undef LKP_STORED_KEY
};

inline constexpr int kDefaultServerPort = rk::RK_LKPSRV_PORT.default_value;

struct TServerSettings {
  int interval_index = rk::RK_LKPSRV_RI.default_value;  // item of the frame interval list
  int port = kDefaultServerPort;
  bool auto_scan = rk::RK_LKPSRV_AUTOSCAN.default_value;
  bool auto_start = rk::RK_LKPSRV_AUTOSTART.default_value;
  std::string device_name;
  std::string format_text;
  int language = rk::RK_LKPSRV_LG.default_value;  // 0 Czech, 1 English, negative: never chosen
  std::string password;
};

// The server's settings key. Every operation opens the key and closes it again; one that can
// neither open nor create it raises ERegistryException "Can't open registry key". A value given as
// run-only (one the start-up check passed over) reads as missing until it is written again.
class TServerStore {
 public:
  explicit TServerStore(TRunOnlyNames run_only = {}) : run_only_(std::move(run_only)) {}

  TServerSettings Read() const;
  // Writes every value; the device name only when there is one. The password is stored scrambled
  // in Windows-1250, so two saves of the same password store different values; one with a
  // character outside that code page raises EConvertError before anything is written.
  void Write(const TServerSettings& settings);
  void WriteLanguage(int language);

 private:
  TRunOnlyNames run_only_;
};

// True when the log-on entry runs exactly `program_path`.
bool AutostartRunsProgram(const std::string& program_path);
// The log-on entry's name in the user's start-up list.
std::string AutostartDisplayName(TKvLangType language);
// Writes the log-on entry with `program_path`, named in `language`, or deletes it.
void SetAutostart(bool on, const std::string& program_path, TKvLangType language);

}  // namespace lkp
