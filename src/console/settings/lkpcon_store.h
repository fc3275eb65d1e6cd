#pragma once
// The console's configuration store: the one reader and writer of its settings key. Every
// access opens the key (creating it when missing), does its one read or write and closes the key
// again, also when the access fails. Main thread only; threads ask the main window. A value the
// start-up check passed over, given to the store as run-only, reads as missing until it is
// stored again (base/stored_settings_check.h).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/stored_settings_check.h"
#include "console/settings/lkpcon_settings.h"
#include "platform/registry.h"

namespace lkp {

// Passwords as stored: the marked hex of their scrambled Windows-1250 bytes. Scrambling raises
// EConvertError for a text longer than 255 bytes or with a character outside the code page.
std::string ScramblePassword(const std::string& plain);
// "" for a text that is not marked or does not decode.
std::string UnscramblePassword(const std::string& stored);

// Values collected for one write of the whole key. Passwords are scrambled as they are added,
// so a password that cannot be stored fails the batch before anything is written.
class TSettingsBatch {
 public:
  void Add(const TIntegerValue& value, int32_t number);
  void Add(const TBoolValue& value, bool flag);
  void Add(const TTextValue& value, const std::string& text);
  void Add(const TScrambledValue& value, const std::string& plain);
  void Add(const TBinaryValue& value, const TRegBinary& bytes);
  std::vector<TRegEntry> Take() { return std::move(entries_); }

 private:
  std::vector<TRegEntry> entries_;
};

class TLkpconStore {
 public:
  // `open_error_text` gives the (translated) message raised when the key cannot be opened.
  explicit TLkpconStore(std::function<std::string()> open_error_text = {},
                        TRunOnlyNames run_only = {});

  int32_t ReadInteger(const std::string& name, int32_t default_value);
  std::string ReadString(const std::string& name, const std::string& default_value);
  bool ReadBool(const std::string& name, bool default_value);
  std::optional<TRegBinary> ReadBinary(const std::string& name);
  void WriteInteger(const std::string& name, int32_t value);
  void WriteString(const std::string& name, const std::string& value);
  void WriteBool(const std::string& name, bool value);
  void WriteBinary(const std::string& name, const TRegBinary& bytes);

  int32_t Read(const TIntegerValue& value) { return ReadInteger(value.name, value.default_value); }
  bool Read(const TBoolValue& value) { return ReadBool(value.name, value.default_value); }
  std::string Read(const TTextValue& value) { return ReadString(value.name, value.default_value); }
  std::string Read(const TScrambledValue& value) {
    return UnscramblePassword(ReadString(value.name, ""));
  }
  std::optional<TRegBinary> Read(const TBinaryValue& value) { return ReadBinary(value.name); }
  void Write(const TIntegerValue& value, int32_t number) { WriteInteger(value.name, number); }
  void Write(const TBoolValue& value, bool flag) { WriteBool(value.name, flag); }
  void Write(const TTextValue& value, const std::string& text) { WriteString(value.name, text); }
  void Write(const TBinaryValue& value, const TRegBinary& bytes) { WriteBinary(value.name, bytes); }

  // All of the batch in one replacement of the key's file: all values or, on failure, none.
  void Write(TSettingsBatch batch);
  // The settings file, for messages about it.
  std::string FilePath() const;
  // Deletes the key with its values and subkeys ("/uninstall"); the result is not reported.
  void DeleteSettingsKey();

 private:
  // Runs `access` on the opened key and closes it in every case.
  template <class Access>
  auto WithKey(Access access);

  std::function<std::string()> open_error_text_;
  TRunOnlyNames run_only_;
  TRegistry registry_;
};

}  // namespace lkp
