#pragma once
// The one language manager: it knows every live driver, binds drivers to their registered
// text tables and switches the language of all of them at once.

#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/kv_lang_table.h"

namespace lkp {

class TKvCommonLangDriver;
class TStringList;

class TKvLangManager {
 public:
  using TInitProc = std::function<void(TKvCommonLangDriver& driver)>;

  // `name` is unit + "." + window + "." + driver; duplicates stay and all run.
  void RegisterLangUnit(const std::string& name, TInitProc init);
  // Removes every registration of exactly that name (one whose procedure must not outlive its
  // caller).
  void UnregisterLangUnit(const std::string& name);
  // Registers a text table for the driver of that name.
  void RegisterLangTable(const std::string& name, const TLangTable& table);
  void AddDriver(TKvCommonLangDriver* driver);
  void RemoveDriver(TKvCommonLangDriver* driver);
  void InitLangDriver(TKvCommonLangDriver& driver);
  // The first live driver unless one was set; raises "Missing a default language driver".
  TKvCommonLangDriver& GetDefaultDriver();
  // The same, or null when there is no driver at all.
  TKvCommonLangDriver* FindDefaultDriver();
  void SetDefaultDriver(TKvCommonLangDriver* driver);
  // "Česky" and "English"; an item's index is its language value.
  void GetLanguageNames(TStringList& names) const;
  // Every driver fires its change event, also when the language is unchanged.
  void SetLanguage(TKvLangType language);
  TKvLangType Language() const;

 private:
  bool HasDriver(const TKvCommonLangDriver* driver) const;

  mutable std::recursive_mutex lock_;
  std::vector<std::pair<std::string, TInitProc>> registrations_;
  TKvCommonLangDriver* default_driver_ = nullptr;
  std::vector<TKvCommonLangDriver*> drivers_;
  TKvLangType language_ = kvlCzech;
};

TKvLangManager& LangManager();

// Czech for a Czech locale, English for any other.
TKvLangType LocaleLanguage();

}  // namespace lkp
