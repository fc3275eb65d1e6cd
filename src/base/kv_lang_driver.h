#pragma once
// The language driver of a window: it knows the window's text table, receives every language
// switch of the manager and fires the window's change event, which re-applies the texts.

#include <QObject>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "base/kv_lang_list.h"
#include "base/kv_lang_table.h"

class QAction;
class QWidget;

namespace lkp {

class TForm;

class TKvCommonLangDriver : public QObject {
  Q_OBJECT

 public:
  using TChangeEvent = std::function<void(TKvCommonLangDriver& sender)>;

  TKvCommonLangDriver(QObject* owner, const std::string& name);
  ~TKvCommonLangDriver() override;

  std::string Name() const;
  TKvLangType Language() const;
  // Stores the language and fires the change event, unless this very language was applied
  // already. The event runs outside the driver's lock.
  void SetLanguage(TKvLangType language);
  // Fires the change event even when the language is unchanged (the manager's switch).
  void ReapplyLanguage(TKvLangType language);
  void SetOnChangeLanguage(TChangeEvent handler);
  bool ButtonCaptMode() const { return button_capt_mode_; }
  void SetButtonCaptMode(bool on) { button_capt_mode_ = on; }
  bool Initialized() const { return initialized_; }

  virtual std::string GetRegistrationName() const = 0;
  // Once only: lets the manager bind the table, then loads the keys.
  virtual void InitDriver();
  virtual void LoadTexts() = 0;
  virtual std::string GetText(const std::string& key) const;
  virtual std::string GetTextByIndex(int number) const;

  // The window this driver belongs to (the first form among its owners), with its controls
  // depth first and its actions; null and empty lists when it belongs to no form.
  TForm* CollectFormItems(std::vector<QWidget*>& controls, std::vector<QAction*>& actions) const;
  // Applies the table's texts to the form, its controls and its actions.
  void TranslateForm(QWidget& form) const;
  // Sets `text` where a control of that kind shows it; an empty text changes nothing.
  void ApplyLangText(QObject& component, const std::string& text) const;

  void DoChangeLanguage();

 protected:
  TKvLangList& LangList() { return lang_list_; }
  const TKvLangList& LangList() const { return lang_list_; }

 private:
  void TranslateChildren(const QWidget& parent, const std::string& prefix) const;

  mutable std::recursive_mutex lock_;
  TKvLangType language_ = kvlCzech;
  TChangeEvent on_change_language_;
  bool initialized_ = false;
  bool applied_ = false;
  bool button_capt_mode_ = true;
  TKvLangList lang_list_;
};

// The driver of a window whose texts come from a generated text table, bound either by a
// registration with the manager (`Loaded`) or by the window itself (`Bind`).
class TKvPasFileLangDriver : public TKvCommonLangDriver {
  Q_OBJECT

 public:
  TKvPasFileLangDriver(QObject* owner, const std::string& name, const std::string& unit_owner,
                       const std::string& form_owner);

  const std::string& UnitOwner() const { return unit_owner_; }
  const std::string& FormOwner() const { return form_owner_; }
  bool DirectInit() const { return direct_init_; }

  // Stores the table's functions (what a registered init procedure does).
  void SetTable(const TLangTable& table) { table_ = &table; }
  bool Bound() const { return table_ != nullptr; }
  // The binder: stores the table, initialises and applies the current language at once.
  void Bind(const TLangTable& table);
  // The window's parts exist: with `DirectInit`, the manager's registrations bind the table.
  void Loaded();

  std::string GetRegistrationName() const override;
  void InitDriver() override;
  void LoadTexts() override;
  std::string GetText(const std::string& key) const override;
  std::string GetTextByIndex(int number) const override;

 private:
  std::string unit_owner_;
  std::string form_owner_;
  bool direct_init_ = true;
  const TLangTable* table_ = nullptr;
};

}  // namespace lkp
