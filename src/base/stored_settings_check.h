#pragma once
// The one rule both programs start by: every stored value of their settings key is checked before
// anything reads it. A value of the wrong type, out of its range or, for a password, not in the
// form the program stores, ends the start with one line naming the file, the value and what is
// wrong, and so does a key whose folder cannot be made; a value the command line gives for the
// run is passed over instead, and the run reads it as missing.

#include <climits>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lkp {

class TRegistry;

enum class TStoredKind { kInteger, kText, kBytes, kPassword };

struct TStoredValueRule {
  const char* name;
  TStoredKind kind;
  int32_t min_value = INT32_MIN;  // integers only
  int32_t max_value = INT32_MAX;
};

struct TStoredSettingsCheck {
  // The line for whoever started the program; nothing when the start goes on.
  std::optional<std::string> refusal;
  // Unsound values the command line gives for this run.
  std::vector<std::string> passed_over;
};

// `key` as TRegistry opens it ("\software\Ostrevik-cz\Lkpsrv\"), created when missing;
// `open_error` is the program's text for a key that cannot be opened.
TStoredSettingsCheck CheckStoredSettings(const std::string& key,
                                         std::span<const TStoredValueRule> rules,
                                         std::span<const std::string> run_values,
                                         const std::string& open_error);

// What is wrong with the open key's value of `rule`; nothing when it is sound or missing.
std::optional<std::string> StoredValueProblem(const TRegistry& key, const TStoredValueRule& rule);

// The values a check passed over: the stores of the process read them as missing until each is
// stored again.
void ReadAsMissingThisRun(std::vector<std::string> names);
bool ReadsAsMissing(const std::string& name);
void StoredAgain(const std::string& name);

// "<what> (settings file <file>)", and when the file's folder cannot be made, also why.
std::string SettingsFileError(const std::string& what, const std::string& file);

}  // namespace lkp
