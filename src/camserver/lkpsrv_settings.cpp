/*
 * Reads and writes the camera server's settings in its registry key, and adds or removes the
 * server's entry in the log-on Run key. Each operation uses a short-lived TOpenKey, which opens
 * the key when built and closes it when destroyed. A name the start-up check passed over reads as
 * its default until a write clears its mark through StoredAgain. The password is stored as marked
 * hex of scrambled Windows-1250 text, and Read undoes those steps in reverse order.
 */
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
  // Opening with creation allowed; if that fails the constructor raises the English text, and
  // because the object is never built, its destructor's CloseKey does not run.
  explicit TOpenKey(const char* key) {
    if (!registry_.OpenKey(key, true))
      throw ERegistryException(kCantOpenServerKeyTexts[kvlEnglish]);
  }
  // Closes at the end of the scope, including when a read or write in between raises.
  ~TOpenKey() { registry_.CloseKey(); }
  // Lets callers write key->ReadInteger(...) while this object keeps ownership of the open key.
  TRegistry* operator->() { return &registry_; }

 private:
  TRegistry registry_;
};

}  // namespace

TServerSettings TServerStore::Read() const {
  TOpenKey key(kServerSettingsKey);
  // Each of the three readers returns the default without touching the key when the name is
  // run-only, so an unchecked value behaves exactly like a missing one.
  const auto integer = [&](const TIntegerValue& value) {
    return run_only_.ReadsAsMissing(value.name) ? value.default_value
                                                : key->ReadInteger(value.name, value.default_value);
  };
  const auto flag = [&](const TBoolValue& value) {
    return run_only_.ReadsAsMissing(value.name) ? value.default_value
                                                : key->ReadBool(value.name, value.default_value);
  };
  const auto text = [&](const char* name, const char* default_value) {
    return run_only_.ReadsAsMissing(name) ? default_value : key->ReadString(name, default_value);
  };
  using namespace rk;
  TServerSettings settings;
  settings.interval_index = integer(RK_LKPSRV_RI);
  settings.port = integer(RK_LKPSRV_PORT);
  settings.auto_scan = flag(RK_LKPSRV_AUTOSCAN);
  settings.auto_start = flag(RK_LKPSRV_AUTOSTART);
  settings.device_name = text(RK_LKPSRV_DN.name, RK_LKPSRV_DN.default_value);
  settings.format_text = text(RK_LKPSRV_LVMO.name, RK_LKPSRV_LVMO.default_value);
  settings.language = integer(RK_LKPSRV_LG);
  // Reverses the chain in Write: hex to bytes, unscramble, then Windows-1250 to UTF-8.
  settings.password =
      Windows1250ToUtf8(UnscrambleText(MarkedHexToText(text(RK_LKPSRV_UPS.name, ""))));
  return settings;
}

void TServerStore::Write(const TServerSettings& settings) {
  using namespace rk;
  // Encoded before the key is opened, so a conversion error raises while nothing has been written.
  const std::string password = TextToMarkedHex(ScrambleText(Utf8ToWindows1250(settings.password)));
  TOpenKey key(kServerSettingsKey);
  key->WriteInteger(RK_LKPSRV_RI.name, settings.interval_index);
  key->WriteInteger(RK_LKPSRV_PORT.name, settings.port);
  key->WriteBool(RK_LKPSRV_AUTOSCAN.name, settings.auto_scan);
  key->WriteBool(RK_LKPSRV_AUTOSTART.name, settings.auto_start);
  // An empty device name leaves any name already stored where it is.
  if (!settings.device_name.empty()) key->WriteString(RK_LKPSRV_DN.name, settings.device_name);
  key->WriteInteger(RK_LKPSRV_LG.name, settings.language);
  key->WriteString(RK_LKPSRV_LVMO.name, settings.format_text);
  key->WriteString(RK_LKPSRV_UPS.name, password);
  // Clears the run-only mark of each name just written; the device name keeps its mark when it was
  // left unwritten.
  for (const TStoredKey& stored : kServerKeys) {
    if (stored.name != std::string(RK_LKPSRV_DN.name) || !settings.device_name.empty())
      run_only_.StoredAgain(stored.name);
  }
}

void TServerStore::WriteLanguage(int language) {
  // The temporary key is closed at the end of this statement, before the mark is cleared.
  TOpenKey(kServerSettingsKey)->WriteInteger(rk::RK_LKPSRV_LG.name, language);
  run_only_.StoredAgain(rk::RK_LKPSRV_LG.name);
}

bool AutostartRunsProgram(const std::string& program_path) {
  // An exact, case-sensitive comparison: a stored path that differs only in letter case counts as
  // a different program.
  return TOpenKey(kRunKey)->ReadString(kRunValue, "") == program_path;
}

std::string AutostartDisplayName(TKvLangType language) {
  return language == kvlCzech ? "Larkos Pro kamerový server" : "Larkos Pro camera server";
}

void SetAutostart(bool on, const std::string& program_path, TKvLangType language) {
  // Turning the entry on goes through the autostart helper; turning it off opens the Run key here.
  if (on) {
    // The value's entry, written with the name users see in their start-up list.
    WriteAutostartEntry(kRunValue, program_path, AutostartDisplayName(language));
    return;
  }
  TOpenKey key(kRunKey);
  // Deletes only a value that exists, so turning off an entry that was never written does nothing.
  if (key->ValueExists(kRunValue)) {
    key->DeleteValue(kRunValue);
  }
}

}  // namespace lkp
