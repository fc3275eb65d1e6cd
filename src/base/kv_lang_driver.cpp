/*
 * Drivers are known to the language manager for their lifetime and keep the current language under
 * a recursive lock; after a switch, DoChangeLanguage runs the window's handler. TranslateForm
 * looks up each control under "<form name>.<object name>" and ApplyLangText writes each non-empty
 * text. TKvPasFileLangDriver maps key names to numbers in its list and reads the texts from a
 * TLangTable bound through Loaded or Bind.
 */
#include "base/kv_lang_driver.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include "base/kv_lang_manager.h"
#include "base/tools.h"
#include "base/vs_controls.h"
#include "platform/controls.h"
#include "platform/forms.h"
#include "platform/string_list.h"

namespace lkp {
namespace {

// A combo box's "#"-separated items follow the text-list rule: a trailing "#" adds no item.
void SetComboItems(QComboBox& combo, const std::string& text) {
  // '#' becomes a line break so TStringList splits the items: "Yes#No" gives two items.
  std::string lines = text;
  for (char& c : lines)
    if (c == '#') c = '\n';
  TStringList items;
  items.SetText(lines);
  const int selected = combo.currentIndex();
  combo.clear();
  for (const std::string& item : items) combo.addItem(ToQString(item));
  // A language switch must not lose the user's choice.
  if (selected < combo.count()) combo.setCurrentIndex(selected);
}

}  // namespace

// The name is kept as the Qt object name, which Name reads back; the destructor removes the driver
// from the manager again.
TKvCommonLangDriver::TKvCommonLangDriver(QObject* owner, const std::string& name) : QObject(owner) {
  setObjectName(ToQString(name));
  LangManager().AddDriver(this);
}

TKvCommonLangDriver::~TKvCommonLangDriver() {
  LangManager().RemoveDriver(this);
}

std::string TKvCommonLangDriver::Name() const {
  return FromQString(objectName());
}

TKvLangType TKvCommonLangDriver::Language() const {
  std::lock_guard lock(lock_);
  return language_;
}

void TKvCommonLangDriver::SetLanguage(TKvLangType language) {
  {
    std::lock_guard lock(lock_);
    // applied_ makes the first call fire even for the default kvlCzech; later calls with the same
    // language return here without an event.
    if (applied_ && language_ == language) return;
    language_ = language;
    applied_ = true;
  }
  DoChangeLanguage();
}

void TKvCommonLangDriver::ReapplyLanguage(TKvLangType language) {
  {
    std::lock_guard lock(lock_);
    // Clearing applied_ lets SetLanguage pass its early return when the language is unchanged.
    applied_ = false;
  }
  SetLanguage(language);
}

void TKvCommonLangDriver::SetOnChangeLanguage(TChangeEvent handler) {
  std::lock_guard lock(lock_);
  on_change_language_ = std::move(handler);
}

void TKvCommonLangDriver::DoChangeLanguage() {
  TChangeEvent handler;
  {
    std::lock_guard lock(lock_);
    // The handler is copied under the lock, so a handler replaced during the call does not affect
    // the one that is running.
    handler = on_change_language_;
  }
  if (handler) handler(*this);
}

void TKvCommonLangDriver::InitDriver() {
  if (initialized_) return;
  // The manager binds first, because LoadTexts reads from what it bound. initialized_ is set only
  // after both return, so if either step throws, a later call tries again.
  LangManager().InitLangDriver(*this);
  LoadTexts();
  initialized_ = true;
}

std::string TKvCommonLangDriver::GetText(const std::string& key) const {
  const int language_index = lang_list_.IndexOfLanguage(Language());
  const int key_index = lang_list_.IndexOfKey(key);
  // An unknown language or key gives an empty text, which ApplyLangText treats as nothing to
  // change.
  return language_index < 0 || key_index < 0 ? "" : lang_list_.GetTextAt(language_index, key_index);
}

std::string TKvCommonLangDriver::GetTextByIndex(int number) const {
  const int language_index = lang_list_.IndexOfLanguage(Language());
  const int key_index = lang_list_.IndexOfNumber(number);
  return language_index < 0 || key_index < 0 ? "" : lang_list_.GetTextAt(language_index, key_index);
}

TForm* TKvCommonLangDriver::CollectFormItems(std::vector<QWidget*>& controls,
                                             std::vector<QAction*>& actions) const {
  controls.clear();
  actions.clear();
  QObject* owner = parent();
  while (owner && !qobject_cast<TForm*>(owner)) owner = owner->parent();
  auto* form = qobject_cast<TForm*>(owner);
  if (!form) return nullptr;
  controls.push_back(form);
  for (QWidget* control : form->findChildren<QWidget*>()) controls.push_back(control);
  for (QAction* action : form->findChildren<QAction*>()) actions.push_back(action);
  return form;
}

void TKvCommonLangDriver::TranslateForm(QWidget& form) const {
  const std::string prefix = FromQString(form.objectName()) + ".";
  // The form's own caption key repeats its name: a form named Main reads "Main.Main".
  ApplyLangText(form, GetText(prefix + FromQString(form.objectName())));
  TranslateChildren(form, prefix);
  for (QAction* action : form.findChildren<QAction*>()) {
    const std::string text = GetText(prefix + FromQString(action->objectName()));
    if (text.empty()) continue;
    action->setText(ToQString(text));
    action->setToolTip(ToQString(text));
  }
}

void TKvCommonLangDriver::TranslateChildren(const QWidget& parent,
                                            const std::string& prefix) const {
  // Only direct children are taken, and the code recurses itself, so a child window and everything
  // under it is skipped. Unnamed controls get no text but their children are still visited, all
  // under the form-level prefix.
  for (QWidget* control : parent.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (control->isWindow()) continue;  // another window translates itself
    if (!control->objectName().isEmpty())
      ApplyLangText(*control, GetText(prefix + FromQString(control->objectName())));
    TranslateChildren(*control, prefix);
  }
}

void TKvCommonLangDriver::ApplyLangText(QObject& component, const std::string& text) const {
  if (text.empty()) return;
  const QString q = ToQString(text);
  // The first matching kind wins, so the order of these casts decides the branch for an object
  // that matches several kinds.
  if (auto* label = qobject_cast<QLabel*>(&component)) {
    label->setText(q);
  } else if (auto* radio = qobject_cast<QRadioButton*>(&component)) {
    radio->setText(q);
  } else if (auto* sheet = qobject_cast<TTabSheet*>(&component)) {
    sheet->SetCaption(text);
  } else if (auto* button = qobject_cast<QPushButton*>(&component)) {
    button->setText(q);
  } else if (auto* tool = qobject_cast<QToolButton*>(&component)) {
    // A tool button always gets the text as its tooltip, and as its caption only in button caption
    // mode.
    if (button_capt_mode_) tool->setText(q);
    tool->setToolTip(q);
  } else if (auto* panel = qobject_cast<TPanel*>(&component)) {
    panel->SetCaption(text);
  } else if (auto* group = qobject_cast<QGroupBox*>(&component)) {
    group->setTitle(q);
  } else if (auto* combo = qobject_cast<QComboBox*>(&component)) {
    SetComboItems(*combo, text);
  } else if (auto* check = qobject_cast<QCheckBox*>(&component)) {
    check->setText(q);
  } else if (auto* image = qobject_cast<TImage*>(&component)) {
    image->setToolTip(q);
  } else if (auto* vts = qobject_cast<TVTSButton*>(&component)) {
    vts->SetCaption(text);
  } else if (auto* form = qobject_cast<TForm*>(&component)) {
    form->SetCaption(text);
  }
}

TKvPasFileLangDriver::TKvPasFileLangDriver(QObject* owner, const std::string& name,
                                           const std::string& unit_owner,
                                           const std::string& form_owner)
    : TKvCommonLangDriver(owner, name), unit_owner_(unit_owner), form_owner_(form_owner) {}

void TKvPasFileLangDriver::Bind(const TLangTable& table) {
  SetTable(table);
  // Clearing direct_init_ makes InitDriver fire the change event at once. A driver that is already
  // initialised fires nothing.
  direct_init_ = false;
  InitDriver();
}

void TKvPasFileLangDriver::Loaded() {
  if (direct_init_) InitDriver();
}

std::string TKvPasFileLangDriver::GetRegistrationName() const {
  // For example, unit "Main", form "TMainForm" and name "Lang1" give "Main.TMainForm.Lang1".
  return unit_owner_ + "." + form_owner_ + "." + Name();
}

void TKvPasFileLangDriver::InitDriver() {
  // Checked here too, so a second call neither initialises again nor fires the change event.
  if (Initialized()) return;
  TKvCommonLangDriver::InitDriver();
  if (!direct_init_) DoChangeLanguage();
}

void TKvPasFileLangDriver::LoadTexts() {
  LangList().Clear();
  if (!table_) return;
  // Key numbers run from the minimum constant to the maximum, both included, and each takes its
  // key name from the table; a minimum above the maximum adds no keys.
  const int64_t min = StrToInt64Safe(table_->constant("KV_LANG_CONST_MIN"));
  const int64_t max = StrToInt64Safe(table_->constant("KV_LANG_CONST_MAX"));
  for (int64_t n = min; n <= max; ++n)
    LangList().AddKey(static_cast<int>(n), table_->key(static_cast<int>(n)));
}

std::string TKvPasFileLangDriver::GetText(const std::string& key) const {
  if (!table_) return "";
  const int i = LangList().IndexOfKey(key);
  // The list only maps the key name to its number; the text comes from the table in the current
  // language.
  return i < 0 ? "" : table_->text(Language(), LangList().KeyNumber(i));
}

std::string TKvPasFileLangDriver::GetTextByIndex(int number) const {
  // The number goes to the table without being checked against the loaded keys.
  return table_ ? table_->text(Language(), number) : "";
}

}  // namespace lkp
