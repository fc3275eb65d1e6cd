#pragma once
// The server's settings in the user's settings store (the key "\software\Ostrevik-cz\Lkpsrv\")
// and its log-on entry (the value "Vodore" of the "Run" key, holding the program's path).

#include <string>

#include "base/kv_lang_table.h"

namespace lkp {

inline constexpr int kDefaultServerPort = 5431;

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
// raises ERegistryException "Can't open registry key".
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
