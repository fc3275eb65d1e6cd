#include "base/stored_settings_check.h"

#include <algorithm>
#include <filesystem>

#include "base/tools.h"
#include "platform/registry.h"
#include "platform/user_dirs.h"
#include "platform/windows1250.h"

namespace lkp {
namespace {

const char* KindText(TRegDataType type) {
  switch (type) {
    case TRegDataType::rdInteger:
      return "a number";
    case TRegDataType::rdString:
      return "a text";
    case TRegDataType::rdBinary:
      return "bytes";
  }
  return "a value";
}

TRegDataType TypeOf(TStoredKind kind) {
  switch (kind) {
    case TStoredKind::kInteger:
      return TRegDataType::rdInteger;
    case TStoredKind::kBytes:
      return TRegDataType::rdBinary;
    case TStoredKind::kText:
    case TStoredKind::kPassword:
      break;
  }
  return TRegDataType::rdString;
}

std::vector<std::string>& MissingThisRun() {
  static std::vector<std::string> names;
  return names;
}

}  // namespace

void ReadAsMissingThisRun(std::vector<std::string> names) {
  MissingThisRun() = std::move(names);
}

bool ReadsAsMissing(const std::string& name) {
  const std::vector<std::string>& names = MissingThisRun();
  return std::find(names.begin(), names.end(), name) != names.end();
}

void StoredAgain(const std::string& name) {
  std::erase(MissingThisRun(), name);
}

std::optional<std::string> StoredValueProblem(const TRegistry& key, const TStoredValueRule& rule) {
  const std::string name = rule.name;
  const std::optional<TRegDataType> type = key.GetDataType(name);
  if (!type) return std::nullopt;
  const TRegDataType expected = TypeOf(rule.kind);
  if (*type != expected)
    return "Invalid data type for '" + name + "': " + KindText(*type) + " where " +
           KindText(expected) + " belongs";
  if (rule.kind == TStoredKind::kInteger) {
    const int32_t value = key.ReadInteger(name, 0);
    if (value < rule.min_value || value > rule.max_value)
      return "Value out of range for '" + name + "': " + std::to_string(value) + " is not within " +
             std::to_string(rule.min_value) + "-" + std::to_string(rule.max_value);
  } else if (rule.kind == TStoredKind::kPassword) {
    // Decoded as the readers do; the text itself is not told, it is a password.
    try {
      Windows1250ToUtf8(UnscrambleText(MarkedHexToText(key.ReadString(name, ""))));
    } catch (const std::exception& error) {
      return std::string(error.what()) + " in '" + name + "'";
    }
  }
  return std::nullopt;
}

std::string SettingsFileError(const std::string& what, const std::string& file) {
  std::string text = what + " (settings file " + file + ")";
  try {
    MakePrivateFolders(std::filesystem::path(file).parent_path().string());
  } catch (const EOSError& error) {
    text += ": " + std::string(error.what());
  }
  return text;
}

TStoredSettingsCheck CheckStoredSettings(const std::string& key,
                                         std::span<const TStoredValueRule> rules,
                                         std::span<const std::string> run_values,
                                         const std::string& open_error) {
  TStoredSettingsCheck check;
  TRegistry registry;
  if (!registry.OpenKey(key, true)) {
    check.refusal = SettingsFileError(open_error, registry.KeyFilePath(key));
    return check;
  }
  for (const TStoredValueRule& rule : rules) {
    const std::optional<std::string> problem = StoredValueProblem(registry, rule);
    if (!problem) continue;
    if (std::find(run_values.begin(), run_values.end(), rule.name) != run_values.end()) {
      check.passed_over.push_back(rule.name);
    } else if (!check.refusal) {
      check.refusal = SettingsFileError(*problem, registry.KeyFilePath(key));
    }
  }
  return check;
}

}  // namespace lkp
