#include "camserver/lkpsrv_settings.h"

#include "base/tools.h"
#include "platform/autostart.h"
#include "platform/registry.h"
#include "platform/windows1250.h"

namespace lkp {
namespace {

constexpr char kRunKey[] = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\\";
constexpr char kRunValue[] = "Vodore";

// The key open for one operation.
class TOpenKey {
 public:
  explicit TOpenKey(const char* key) {
    if (!registry_.OpenKey(key, true)) throw ERegistryException("Can't open registry key");
  }
  ~TOpenKey() { registry_.CloseKey(); }
  TRegistry* operator->() { return &registry_; }
  int32_t ReadInteger(const char* name, int32_t default_value) {
    return ReadsAsMissing(name) ? default_value : registry_.ReadInteger(name, default_value);
  }
  bool ReadBool(const char* name, bool default_value) {
    return ReadsAsMissing(name) ? default_value : registry_.ReadBool(name, default_value);
  }
  std::string ReadString(const char* name, const std::string& default_value) {
    return ReadsAsMissing(name) ? default_value : registry_.ReadString(name, default_value);
  }

 private:
  TRegistry registry_;
};

}  // namespace

TServerSettings ReadServerSettings() {
  TOpenKey key(kServerSettingsKey);
  TServerSettings settings;
  settings.interval_index = key.ReadInteger("RK_LKPSRV_RI", 0);
  settings.port = key.ReadInteger("RK_LKPSRV_PORT", kDefaultServerPort);
  settings.auto_scan = key.ReadBool("RK_LKPSRV_AUTOSCAN", false);
  settings.auto_start = key.ReadBool("RK_LKPSRV_AUTOSTART", false);
  settings.device_name = key.ReadString("RK_LKPSRV_DN", "");
  settings.format_text = key.ReadString("RK_LKPSRV_LVMO", "");
  settings.language = key.ReadInteger("RK_LKPSRV_LG", -1);
  settings.password =
      Windows1250ToUtf8(UnscrambleText(MarkedHexToText(key.ReadString("RK_LKPSRV_UPS", ""))));
  return settings;
}

void WriteServerSettings(const TServerSettings& settings) {
  const std::string password = TextToMarkedHex(ScrambleText(Utf8ToWindows1250(settings.password)));
  TOpenKey key(kServerSettingsKey);
  key->WriteInteger("RK_LKPSRV_RI", settings.interval_index);
  key->WriteInteger("RK_LKPSRV_PORT", settings.port);
  key->WriteBool("RK_LKPSRV_AUTOSCAN", settings.auto_scan);
  key->WriteBool("RK_LKPSRV_AUTOSTART", settings.auto_start);
  if (!settings.device_name.empty()) key->WriteString("RK_LKPSRV_DN", settings.device_name);
  key->WriteInteger("RK_LKPSRV_LG", settings.language);
  key->WriteString("RK_LKPSRV_LVMO", settings.format_text);
  key->WriteString("RK_LKPSRV_UPS", password);
  for (const TStoredValueRule& rule : kServerValueRules) {
    if (rule.name != std::string("RK_LKPSRV_DN") || !settings.device_name.empty())
      StoredAgain(rule.name);
  }
}

void WriteServerLanguage(int language) {
  TOpenKey(kServerSettingsKey)->WriteInteger("RK_LKPSRV_LG", language);
  StoredAgain("RK_LKPSRV_LG");
}

bool AutostartRunsProgram(const std::string& program_path) {
  return TOpenKey(kRunKey)->ReadString(kRunValue, "") == program_path;
}

std::string AutostartDisplayName(TKvLangType language) {
  return language == kvlCzech ? "Larkos Pro kamerový server" : "Larkos Pro camera server";
}

void SetAutostart(bool on, const std::string& program_path, TKvLangType language) {
  if (on) {
    // The value's entry, written with the name users see in their start-up list.
    WriteAutostartEntry(kRunValue, program_path, AutostartDisplayName(language));
    return;
  }
  TOpenKey key(kRunKey);
  if (key->ValueExists(kRunValue)) {
    key->DeleteValue(kRunValue);
  }
}

}  // namespace lkp
