#pragma once
// The one rule both programs start by: the settings file and every stored value of their
// settings key are checked before anything reads them. A file that does not parse or is no file,
// one that cannot be opened or locked, a key whose folder cannot be made, and a value of the
// wrong type, out of its range or, for a password, not in the form the program stores, each end
// the start with one line naming the file and what is wrong; the file is left as it is. A value
// the command line gives for the run is passed over instead, and the run reads it as missing.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/kv_lang_table.h"
#include "base/stored_keys.h"

namespace lkp {

struct TStoredSettingsCheck {
  // The line for whoever started the program; nothing when the start goes on.
  std::optional<std::string> refusal;
  // Unsound values the command line gives for this run.
  std::vector<std::string> passed_over;
};

// `key` as TRegistry opens it ("\software\Ostrevik-cz\Lkpsrv\"), created when missing; `keys`
// is the program's table of stored keys; `open_error` is the program's text, in `language`,
// for a key that cannot be opened. The refusal is in `language`.
TStoredSettingsCheck CheckStoredSettings(const std::string& key, std::span<const TStoredKey> keys,
                                         std::span<const std::string> run_values,
                                         const std::string& open_error, TKvLangType language);

// "<what> (settings file <file>)" in `language`; when the file's folder cannot be made, also
// why.
std::string SettingsFileError(const std::string& what, const std::string& file,
                              TKvLangType language);

// The values a check passed over, given to the store of the run: it reads them as missing until
// it stores each again.
class TRunOnlyNames {
 public:
  TRunOnlyNames() = default;
  explicit TRunOnlyNames(std::vector<std::string> names) : names_(std::move(names)) {}

  bool ReadsAsMissing(std::string_view name) const;
  void StoredAgain(std::string_view name);

 private:
  std::vector<std::string> names_;
};

}  // namespace lkp
