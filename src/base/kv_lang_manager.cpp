/*
 * Keeps named init procedures and the list of live drivers behind one recursive lock, so a
 * callback that runs under it may call back into the manager on the same thread. AddDriver gives a
 * new driver the current language at once, and InitLangDriver then runs every procedure whose name
 * equals the driver's registration name. SetLanguage stores the language, switches the toolkit's
 * own translations and reapplies the language to each driver that is still registered when its
 * turn comes.
 */
#include "base/kv_lang_manager.h"

#include <algorithm>

#include "base/kv_lang_driver.h"
#include "platform/exceptions.h"
#include "platform/string_list.h"
#include "platform/toolkit_translations.h"

namespace lkp {

void TKvLangManager::RegisterLangUnit(const std::string& name, TInitProc init) {
  std::lock_guard lock(lock_);
  registrations_.emplace_back(name, std::move(init));
}

void TKvLangManager::UnregisterLangUnit(const std::string& name) {
  std::lock_guard lock(lock_);
  std::erase_if(registrations_,
                [&](const auto& registration) { return registration.first == name; });
}

void TKvLangManager::RegisterLangTable(const std::string& name, const TLangTable& table) {
  // The table is captured by reference, so it must outlive the registration; a driver that is not
  // a TKvPasFileLangDriver ignores it.
  RegisterLangUnit(name, [&table](TKvCommonLangDriver& driver) {
    if (auto* pas = dynamic_cast<TKvPasFileLangDriver*>(&driver)) pas->SetTable(table);
  });
}

void TKvLangManager::AddDriver(TKvCommonLangDriver* driver) {
  std::lock_guard lock(lock_);
  drivers_.push_back(driver);
  driver->SetLanguage(language_);
}

void TKvLangManager::RemoveDriver(TKvCommonLangDriver* driver) {
  std::lock_guard lock(lock_);
  std::erase(drivers_, driver);
  // Clearing a removed default keeps FindDefaultDriver from returning it; the next lookup falls
  // back to the front of the list.
  if (default_driver_ == driver) default_driver_ = nullptr;
}

bool TKvLangManager::HasDriver(const TKvCommonLangDriver* driver) const {
  // Takes no lock itself; its only caller, SetLanguage, already holds lock_.
  return std::find(drivers_.begin(), drivers_.end(), driver) != drivers_.end();
}

void TKvLangManager::InitLangDriver(TKvCommonLangDriver& driver) {
  std::lock_guard lock(lock_);
  const std::string name = driver.GetRegistrationName();
  for (const auto& [registered, init] : registrations_)
    if (registered == name) init(driver);
}

TKvCommonLangDriver& TKvLangManager::GetDefaultDriver() {
  TKvCommonLangDriver* driver = FindDefaultDriver();
  if (!driver) throw Exception("Missing a default language driver");
  return *driver;
}

TKvCommonLangDriver* TKvLangManager::FindDefaultDriver() {
  std::lock_guard lock(lock_);
  // The front driver becomes the default lazily and stays so until it is removed or replaced.
  if (!default_driver_ && !drivers_.empty()) default_driver_ = drivers_.front();
  return default_driver_;
}

void TKvLangManager::SetDefaultDriver(TKvCommonLangDriver* driver) {
  std::lock_guard lock(lock_);
  default_driver_ = driver;
}

void TKvLangManager::GetLanguageNames(TStringList& names) const {
  names.Clear();
  for (const char* name : kLangDisplayNames) names.Add(name);
}

void TKvLangManager::SetLanguage(TKvLangType language) {
  std::lock_guard lock(lock_);
  language_ = language;
  // Only Czech selects the toolkit's "cs" translations; every other language uses "en".
  UseToolkitTranslations(language == kvlCzech ? "cs" : "en");
  // A change handler may destroy windows and with them their drivers.
  const std::vector<TKvCommonLangDriver*> snapshot = drivers_;
  // HasDriver skips a driver that an earlier driver's handler removed, and the recursive lock lets
  // that handler call RemoveDriver on this thread.
  for (TKvCommonLangDriver* driver : snapshot)
    if (HasDriver(driver)) driver->ReapplyLanguage(language);
}

TKvLangType TKvLangManager::Language() const {
  std::lock_guard lock(lock_);
  return language_;
}

TKvLangType LocaleLanguage() {
  return LocaleLanguageCode() == "cs" ? kvlCzech : kvlEnglish;
}

TKvLangManager& LangManager() {
  // A function-local static, built on first use; C++ makes that first initialisation thread-safe.
  static TKvLangManager manager;
  return manager;
}

}  // namespace lkp
