/*
 * Implements the store: every read and write goes through WithKey, which opens the settings key,
 * runs one access on it and closes it through a scope guard, also when the access throws. Reads
 * check the run-only names first and answer a run-only name with its default without opening the
 * key. Writes release a name from run-only only after the registry write has returned. Passwords
 * pass from UTF-8 to Windows-1250, then through scrambling, then into marked hex, and come back
 * the same way in reverse order.
 */
#include "console/settings/lkpcon_store.h"

#include "base/tools.h"
#include "platform/windows1250.h"

namespace lkp {

std::string ScramblePassword(const std::string& plain) {
  return TextToMarkedHex(ScrambleText(Utf8ToWindows1250(plain)));
}

std::string UnscramblePassword(const std::string& stored) {
  try {
    // Any std::exception from the three steps yields "", so a stored text that does not decode
    // reads as an empty password instead of raising.
    return Windows1250ToUtf8(UnscrambleText(MarkedHexToText(stored)));
  } catch (const std::exception&) {
    return "";  // edited by hand into something that is no password of ours
  }
}

void TSettingsBatch::Add(const TIntegerValue& value, int32_t number) {
  // The integer keeps its 32-bit pattern: -1 is stored as 4294967295.
  entries_.push_back({value.name, static_cast<uint32_t>(number)});
}

void TSettingsBatch::Add(const TBoolValue& value, bool flag) {
  // A flag is stored as the integer 1 or 0.
  entries_.push_back({value.name, uint32_t{flag ? 1u : 0u}});
}

void TSettingsBatch::Add(const TTextValue& value, const std::string& text) {
  entries_.push_back({value.name, text});
}

void TSettingsBatch::Add(const TScrambledValue& value, const std::string& plain) {
  entries_.push_back({value.name, ScramblePassword(plain)});
}

void TSettingsBatch::Add(const TBinaryValue& value, const TRegBinary& bytes) {
  entries_.push_back({value.name, bytes});
}

TLkpconStore::TLkpconStore(std::function<std::string()> open_error_text, TRunOnlyNames run_only)
    : open_error_text_(std::move(open_error_text)), run_only_(std::move(run_only)) {}

std::string TLkpconStore::FilePath() const {
  return registry_.KeyFilePath(kConsoleSettingsKey);
}

template <class Access>
auto TLkpconStore::WithKey(Access access) {
  // The key is opened with creation allowed; without open_error_text, the English text is raised.
  if (!registry_.OpenKey(kConsoleSettingsKey, true))
    throw ERegistryException(open_error_text_ ? open_error_text_()
                                              : kCantOpenSettingsTexts[kvlEnglish]);
  // The destructor closes the key both on return and while unwinding, so an access that throws
  // does not leave the key open for the next one.
  struct Closer {
    TRegistry& registry;
    ~Closer() { registry.CloseKey(); }
  } closer{registry_};
  return access(registry_);
}

int32_t TLkpconStore::ReadInteger(const std::string& name, int32_t default_value) {
  // Checked before the key is opened: a run-only name gives its default even when a value is
  // stored.
  if (run_only_.ReadsAsMissing(name)) return default_value;
  return WithKey([&](TRegistry& key) { return key.ReadInteger(name, default_value); });
}

std::string TLkpconStore::ReadString(const std::string& name, const std::string& default_value) {
  if (run_only_.ReadsAsMissing(name)) return default_value;
  return WithKey([&](TRegistry& key) { return key.ReadString(name, default_value); });
}

bool TLkpconStore::ReadBool(const std::string& name, bool default_value) {
  if (run_only_.ReadsAsMissing(name)) return default_value;
  return WithKey([&](TRegistry& key) { return key.ReadBool(name, default_value); });
}

std::optional<TRegBinary> TLkpconStore::ReadBinary(const std::string& name) {
  if (run_only_.ReadsAsMissing(name)) return std::nullopt;
  return WithKey([&](TRegistry& key) { return key.ReadBinary(name); });
}

void TLkpconStore::WriteInteger(const std::string& name, int32_t value) {
  WithKey([&](TRegistry& key) { key.WriteInteger(name, value); });
  // Reached only when the write did not throw; a failed write leaves the name run-only.
  run_only_.StoredAgain(name);
}

void TLkpconStore::WriteString(const std::string& name, const std::string& value) {
  WithKey([&](TRegistry& key) { key.WriteString(name, value); });
  run_only_.StoredAgain(name);
}

void TLkpconStore::WriteBool(const std::string& name, bool value) {
  WithKey([&](TRegistry& key) { key.WriteBool(name, value); });
  run_only_.StoredAgain(name);
}

void TLkpconStore::WriteBinary(const std::string& name, const TRegBinary& bytes) {
  WithKey([&](TRegistry& key) { key.WriteBinary(name, bytes); });
  run_only_.StoredAgain(name);
}

void TLkpconStore::Write(TSettingsBatch batch) {
  // The batch was taken by value, so its entries are moved out here and the caller's batch is
  // consumed.
  std::vector<TRegEntry> entries = batch.Take();
  std::vector<std::string> names;
  // The names are copied first because entries is moved into WriteValues.
  for (const TRegEntry& entry : entries) names.push_back(entry.name);
  WithKey([&](TRegistry& key) { key.WriteValues(std::move(entries)); });
  for (const std::string& name : names) run_only_.StoredAgain(name);
}

void TLkpconStore::DeleteSettingsKey() {
  WithKey([&](TRegistry& key) {
    // WithKey has opened the key, creating it if needed; it is closed before DeleteKey, and the
    // Closer calls CloseKey once more afterwards.
    key.CloseKey();
    key.DeleteKey(kConsoleSettingsKey);
  });
}

}  // namespace lkp
