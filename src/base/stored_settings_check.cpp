/*
 * Runs the start-up check of the stored settings. CheckStoredSettings opens or creates the key,
 * checks that the registry is usable, and tests each table row with StoredValueProblem. The first
 * problem, or any file error, becomes a refusal that names the file. Values the command line gives
 * for the run are collected instead, and TRunOnlyNames keeps those names so the run's store reads
 * them as missing until it stores each again.
 */
#include "base/stored_settings_check.h"

#include <algorithm>
#include <filesystem>

#include "base/stored_settings_texts.h"
#include "base/tools.h"
#include "platform/registry.h"
#include "platform/user_dirs.h"
#include "platform/windows1250.h"

namespace lkp {
namespace {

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
  // Text and password values are both stored as strings.
  return TRegDataType::rdString;
}

// What is wrong with the open key's value of `key`; nothing when it is sound or missing.
std::optional<std::string> StoredValueProblem(const TRegistry& registry, const TStoredKey& key,
                                              TKvLangType language) {
  const std::string name = key.name;
  const std::optional<TRegDataType> type = registry.GetDataType(name);
  // A missing value raises no complaint, because its readers fall back to its default.
  if (!type) return std::nullopt;
  const TRegDataType expected = TypeOf(key.kind);
  if (*type != expected) return WrongTypeText(name, *type, expected, language);
  if (key.kind == TStoredKind::kInteger) {
    const int32_t value = registry.ReadInteger(name, 0);
    if (value < key.min_value || value > key.max_value)
      return OutOfRangeText(name, value, key.min_value, key.max_value, language);
  } else if (key.kind == TStoredKind::kPassword) {
    // Decoded as the readers do; the text itself is not told, it is a password.
    try {
      // The decoded text is discarded; only whether decoding throws matters.
      Windows1250ToUtf8(UnscrambleText(MarkedHexToText(registry.ReadString(name, ""))));
    } catch (const std::exception& error) {
      return UnreadablePasswordText(name, error.what(), language);
    }
  }
  return std::nullopt;
}

}  // namespace

std::string SettingsFileError(const std::string& what, const std::string& file,
                              TKvLangType language) {
  std::string text = NamingTheSettingsFile(what, file, language);
  try {
    // Trying to make the file's folder finds out why the key did not open. When that fails with
    // EOSError, the system's reason is appended after a colon.
    MakePrivateFolders(std::filesystem::path(file).parent_path().string());
  } catch (const EOSError& error) {
    text += ": " + std::string(error.what());
  }
  return text;
}

TStoredSettingsCheck CheckStoredSettings(const std::string& key, std::span<const TStoredKey> keys,
                                         std::span<const std::string> run_values,
                                         const std::string& open_error, TKvLangType language) {
  TStoredSettingsCheck check;
  TRegistry registry;
  const std::string file = registry.KeyFilePath(key);
  try {
    if (!registry.OpenKey(key, true)) {
      check.refusal = SettingsFileError(open_error, file, language);
      return check;
    }
    registry.CheckUsable();
    for (const TStoredKey& stored : keys) {
      const std::optional<std::string> problem = StoredValueProblem(registry, stored, language);
      if (!problem) continue;
      // A name listed in run_values is passed over even when its problem would otherwise refuse
      // the start.
      if (std::find(run_values.begin(), run_values.end(), stored.name) != run_values.end()) {
        check.passed_over.push_back(stored.name);
      } else if (!check.refusal) {
        check.refusal = NamingTheSettingsFile(*problem, file, language);
      }
    }
  } catch (const ERegFileError& error) {
    check.refusal = NamingTheSettingsFile(RegFileErrorText(error, language), file, language);
  } catch (const std::exception& error) {
    // The file, its folder or its lock file cannot be opened: the system says why.
    check.refusal = NamingTheSettingsFile(open_error, file, language) + ": " + error.what();
  }
  return check;
}

bool TRunOnlyNames::ReadsAsMissing(std::string_view name) const {
  return std::find(names_.begin(), names_.end(), name) != names_.end();
}

void TRunOnlyNames::StoredAgain(std::string_view name) {
  // Removes every matching entry, so a name listed twice is cleared at once.
  std::erase(names_, name);
}

}  // namespace lkp
