/*
 * Tests how the process-wide LangManager and its drivers switch language: a switch through the
 * manager calls the change handler of each live driver, while a driver's own setter skips a
 * language it has already applied. Drivers take their texts from TLangTable functions, either
 * bound directly or through procedures registered under a name, and TranslateForm writes those
 * texts into a form's controls according to their kind. The generated base tables and the update
 * text modules are checked for completeness and for how they handle numbers out of range. LangTest
 * puts the shared language back to Czech around each test, so a switch made in one test does not
 * leak into others.
 */
#include <gtest/gtest.h>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <future>
#include <memory>
#include <set>

#include "base/dm_base_lang.h"
#include "base/kv_lang_driver.h"
#include "base/kv_lang_manager.h"
#include "base/lang/lkp_base_lang_tables.h"
#include "base/vs_controls.h"
#include "platform/controls.h"
#include "platform/forms.h"
#include "platform/string_list.h"

namespace lkp {
namespace {

// A table of nine entries whose texts name their number and language.
std::string NineKey(int n) {
  // Entries run from 1 to 9, as the table's constants say; any other number has no key.
  return n >= 1 && n <= 9 ? "fm_nine.C" + std::to_string(n) : "";
}
std::string NineText(uint8_t language, int n) {
  // Language numbers above 1 and entry numbers outside 1 to 9 have no text. Otherwise the text is
  // the language's prefix followed by the number, such as "en3".
  if (language > 1 || n < 1 || n > 9) return "";
  return (language == kvlCzech ? "cz" : "en") + std::to_string(n);
}
std::string NineConst(const std::string& name) {
  return name == "KV_LANG_CONST_MIN" ? "1" : name == "KV_LANG_CONST_MAX" ? "9" : "";
}
// Ties the form name to the three lookup functions; drivers take all their keys, texts and bounds
// from these.
const TLangTable kNine{"fm_nine", &NineKey, &NineText, &NineConst};

class LangTest : public ::testing::Test {
 protected:
  // The manager is shared by the whole process, so every test starts and ends in Czech, whatever
  // language it switched to.
  void SetUp() override { LangManager().SetLanguage(kvlCzech); }
  void TearDown() override { LangManager().SetLanguage(kvlCzech); }
};

TEST_F(LangTest, ManagerSwitchFiresEveryDriverEvenForTheSameLanguage) {
  TForm form("fm_nine");
  TKvPasFileLangDriver a(&form, "lg_a", "u", "fm_nine"), b(&form, "lg_b", "u", "fm_nine");
  int fired_a = 0, fired_b = 0;
  a.SetOnChangeLanguage([&](TKvCommonLangDriver& sender) {
    EXPECT_EQ(&sender, &a);
    ++fired_a;
  });
  b.SetOnChangeLanguage([&](TKvCommonLangDriver&) { ++fired_b; });
  // Setting the same language twice still fires both handlers each time, so each runs twice.
  LangManager().SetLanguage(kvlCzech);
  LangManager().SetLanguage(kvlCzech);
  EXPECT_EQ(fired_a, 2);
  EXPECT_EQ(fired_b, 2);
  a.SetLanguage(kvlCzech);  // the driver's own setter skips an applied language
  EXPECT_EQ(fired_a, 2);
}

TEST_F(LangTest, DriverCreatedUnderEnglishStartsInEnglish) {
  LangManager().SetLanguage(kvlEnglish);
  TKvPasFileLangDriver driver(nullptr, "lg", "u", "fm_nine");
  // A new driver takes the manager's current language rather than a fixed one.
  EXPECT_EQ(driver.Language(), kvlEnglish);
}

TEST_F(LangTest, SwitchSkipsDriversRemovedByAnEarlierHandler) {
  auto first = std::make_unique<TKvPasFileLangDriver>(nullptr, "lg_1", "u", "f");
  auto second = std::make_unique<TKvPasFileLangDriver>(nullptr, "lg_2", "u", "f");
  int second_fired = 0;
  // The first handler destroys the second driver. The switch must notice this and neither call
  // that driver's handler nor touch the driver.
  first->SetOnChangeLanguage([&](TKvCommonLangDriver&) { second.reset(); });
  second->SetOnChangeLanguage([&](TKvCommonLangDriver&) { ++second_fired; });
  LangManager().SetLanguage(kvlEnglish);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(second_fired, 0);
}

TEST_F(LangTest, ChangeEventRunsOutsideTheDriversLock) {
  TKvPasFileLangDriver driver(nullptr, "lg", "u", "f");
  bool other_thread_got_in = false;
  driver.SetOnChangeLanguage([&](TKvCommonLangDriver& sender) {
    // Another thread asks the driver for its language while the handler is still running. The 30 s
    // wait ends at once only if that call is not held up by the switch in progress.
    auto other = std::async(std::launch::async, [&] { return sender.Language(); });
    other_thread_got_in = other.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  });
  driver.SetLanguage(kvlEnglish);
  EXPECT_TRUE(other_thread_got_in);
}

TEST_F(LangTest, DefaultDriverIsTheFirstAndIsClearedWhenRemoved) {
  auto driver = std::make_unique<TKvPasFileLangDriver>(nullptr, "lg", "u", "f");
  TKvCommonLangDriver* expected = driver.get();
  // With no other driver alive, the first one created becomes the default.
  EXPECT_EQ(&LangManager().GetDefaultDriver(), expected);
  driver.reset();
  // Once that driver is gone, the manager has no default and raises with this message.
  EXPECT_THROW(
      {
        try {
          LangManager().GetDefaultDriver();
        } catch (const Exception& e) {
          EXPECT_EQ(e.Message(), "Missing a default language driver");
          throw;
        }
      },
      Exception);
}

// The toolkit's standard buttons speak the program's language, not always English.
TEST_F(LangTest, TheToolkitsOwnTextsFollowTheLanguage) {
  // Builds a fresh box each time, so the button text reflects the language at that moment; the &
  // marks the keyboard accelerator.
  auto yes_text = [] {
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    return box.button(QMessageBox::Yes)->text();
  };
  LangManager().SetLanguage(kvlCzech);
  EXPECT_EQ(yes_text(), "&Ano");
  LangManager().SetLanguage(kvlEnglish);
  EXPECT_EQ(yes_text(), "&Yes");
  // Switching back shows that the change works in both directions, not only away from the starting
  // language.
  LangManager().SetLanguage(kvlCzech);
  EXPECT_EQ(yes_text(), "&Ano");
}

TEST_F(LangTest, LanguageNamesInOrder) {
  TStringList names;
  // The stale entry must be replaced rather than added to: exactly two names, indexed by the
  // language constants.
  names.Add("stale");
  LangManager().GetLanguageNames(names);
  ASSERT_EQ(names.Count(), 2);
  EXPECT_EQ(names[kvlCzech], "Česky");
  EXPECT_EQ(names[kvlEnglish], "English");
}

TEST_F(LangTest, RegistrationBindsOnlyTheExactNameAndAllDuplicatesRun) {
  int runs = 0;
  // The procedures capture this frame: the process-wide manager must not keep them past the test.
  struct TUnregister {
    ~TUnregister() {
      for (const char* name : {"unit_r.fm_nine.lg_r", "UNIT_R.fm_nine.lg_r"})
        LangManager().UnregisterLangUnit(name);
    }
  } unregister;
  LangManager().RegisterLangUnit("unit_r.fm_nine.lg_r", [&](TKvCommonLangDriver& driver) {
    ++runs;
    static_cast<TKvPasFileLangDriver&>(driver).SetTable(kNine);
  });
  // A second procedure under the same name is kept alongside the first rather than replacing it.
  LangManager().RegisterLangUnit("unit_r.fm_nine.lg_r", [&](TKvCommonLangDriver&) { ++runs; });
  // This name differs only in case, so it must not run for this driver; if it did, runs would grow
  // by 100.
  LangManager().RegisterLangUnit("UNIT_R.fm_nine.lg_r", [&](TKvCommonLangDriver&) { runs += 100; });

  // The name lg_other matches none of the registrations, so loading binds no table and the key has
  // no text.
  TKvPasFileLangDriver other(nullptr, "lg_other", "unit_r", "fm_nine");
  other.Loaded();
  EXPECT_FALSE(other.Bound());
  EXPECT_EQ(other.GetText("fm_nine.C1"), "");

  TKvPasFileLangDriver driver(nullptr, "lg_r", "unit_r", "fm_nine");
  EXPECT_TRUE(driver.DirectInit());
  driver.Loaded();
  // Both procedures with the exact name ran, and the upper-case one did not.
  EXPECT_EQ(runs, 2);
  // Registration names must match exactly, but text keys are looked up without regard to case.
  EXPECT_EQ(driver.GetText("FM_NINE.c3"), "cz3");  // keys ignore case
}

TEST_F(LangTest, TableOfNineEntries) {
  TKvPasFileLangDriver driver(nullptr, "lg", "u", "fm_nine");
  driver.Bind(kNine);
  EXPECT_FALSE(driver.DirectInit());
  // Indexes 0 and 10 lie outside the range 1 to 9, so neither the table nor the driver gives any
  // text for them.
  EXPECT_EQ(kNine.key(0), "");
  EXPECT_EQ(kNine.key(10), "");
  EXPECT_EQ(driver.GetTextByIndex(0), "");
  EXPECT_EQ(driver.GetTextByIndex(10), "");
  EXPECT_EQ(driver.GetTextByIndex(9), "cz9");
  EXPECT_EQ(driver.GetText("fm_nine.C10"), "");
  driver.SetLanguage(kvlEnglish);
  EXPECT_EQ(driver.GetText("fm_nine.C1"), "en1");
  // Language 2 lies beyond the table, so it has no text.
  EXPECT_EQ(kNine.text(2, 1), "");
}

// One control of each kind, each with a stored caption and hint that a missing text keeps.
class TKindsForm : public TForm {
 public:
  // Names the controls C1 to C9 and gives each a stored hint, so a missing table entry shows up as
  // the stored text surviving. C8 and C9 sit inside an unnamed panel to check that nested controls
  // are reached.
  TKindsForm() : TForm("fm_nine") {
    SetCaption("stored");
    Add(new QLabel(this), "C1");
    Add(new QRadioButton(this), "C2");
    Add(new TTabSheet("C3", this), "C3");
    Add(new QPushButton(this), "C4");
    Add(new QToolButton(this), "C5");
    Add(new TPanel("C6", this), "C6");
    Add(new QGroupBox(this), "C7");
    auto* panel = new QWidget(this);  // nested, unnamed: its children are still reached
    Add(new QCheckBox(panel), "C8");
    Add(new TVTSButton("C9", panel), "C9");
    // Its name has no entry in the table, so its hint must stay "stored".
    auto* image = new TImage("fm_nine_image", this);
    image->setToolTip("stored");
  }

  template <class T>
  T& C(int n) {
    // Finds the child control named "C" followed by the number, typed as T.
    return Child<T>("C" + std::to_string(n));
  }

 private:
  static void Add(QWidget* widget, const std::string& name) {
    widget->setObjectName(ToQString(name));
    widget->setToolTip("stored");
  }
};

// Index 0 is empty so that entry numbers 1 to 13 index the array directly: 11 is the combo box, 12
// the image and 13 the action.
const char* const kTexts[] = {
    "",           "fm_nine.fm_nine", "fm_nine.C1",    "fm_nine.C2",    "fm_nine.C3",
    "fm_nine.C4", "fm_nine.C5",      "fm_nine.C6",    "fm_nine.C7",    "fm_nine.C8",
    "fm_nine.C9", "fm_nine.Combo",   "fm_nine.Image", "fm_nine.Action"};
std::string KindsKey(int n) {
  return n >= 1 && n <= 13 ? kTexts[n] : "";
}
std::string KindsText(uint8_t language, int n) {
  // The combo box entry lists its items separated by #, and it is the same in both languages.
  if (n == 11) return "jedna#dva#tři#";
  // Any nonzero language gets the English prefix.
  return n >= 1 && n <= 13 ? (language ? "EN " : "CZ ") + std::string(kTexts[n]) : "";
}
std::string KindsConst(const std::string& name) {
  return name == "KV_LANG_CONST_MIN" ? "1" : name == "KV_LANG_CONST_MAX" ? "13" : "";
}
const TLangTable kKinds{"fm_nine", &KindsKey, &KindsText, &KindsConst};

TEST_F(LangTest, TranslateFormAppliesTextsByKindInEitherButtonMode) {
  // The button caption mode decides whether a tool button's caption is replaced along with its
  // hint. Both modes are run, each on a fresh form.
  for (const bool button_capt_mode : {true, false}) {
    TKindsForm form;
    auto* combo = new QComboBox(&form);
    combo->setObjectName("Combo");
    combo->addItems({"a", "b", "c"});
    // Item 1 is selected so the test can check that the selection survives the items being
    // replaced.
    combo->setCurrentIndex(1);
    auto* image = new TImage("Image", &form);
    auto* action = new QAction(&form);
    action->setObjectName("Action");
    auto* tool_caption = &form.C<QToolButton>(5);
    // A stored caption shows whether the mode replaced it.
    tool_caption->setText("stored");

    TKvPasFileLangDriver driver(&form, "lg", "u", "fm_nine");
    driver.SetButtonCaptMode(button_capt_mode);
    // The form is translated only from this handler, so its texts change when the manager switches
    // language.
    driver.SetOnChangeLanguage([&](TKvCommonLangDriver& d) { d.TranslateForm(form); });
    driver.Bind(kKinds);
    LangManager().SetLanguage(kvlEnglish);

    auto en = [](const char* key) { return QString("EN ") + key; };
    EXPECT_EQ(form.windowTitle(), en("fm_nine.fm_nine"));
    EXPECT_EQ(form.C<QLabel>(1).text(), en("fm_nine.C1"));
    EXPECT_EQ(form.C<QRadioButton>(2).text(), en("fm_nine.C2"));
    EXPECT_EQ(ToQString(form.C<TTabSheet>(3).Caption()), en("fm_nine.C3"));
    EXPECT_EQ(form.C<QPushButton>(4).text(), en("fm_nine.C4"));
    EXPECT_EQ(tool_caption->toolTip(), en("fm_nine.C5"));
    EXPECT_EQ(tool_caption->text(), button_capt_mode ? en("fm_nine.C5") : QString("stored"));
    EXPECT_EQ(ToQString(form.C<TPanel>(6).Caption()), en("fm_nine.C6"));
    EXPECT_EQ(form.C<QGroupBox>(7).title(), en("fm_nine.C7"));
    EXPECT_EQ(form.C<QCheckBox>(8).text(), en("fm_nine.C8"));
    EXPECT_EQ(ToQString(form.C<TVTSButton>(9).Caption()), en("fm_nine.C9"));
    EXPECT_EQ(combo->count(), 3);  // the trailing "#" adds no item
    EXPECT_EQ(combo->itemText(2), QString::fromUtf8("tři"));
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_EQ(image->toolTip(), en("fm_nine.Image"));
    EXPECT_EQ(action->text(), en("fm_nine.Action"));
    EXPECT_EQ(action->toolTip(), en("fm_nine.Action"));
    // Controls without an entry keep what they had.
    EXPECT_EQ(form.Child<TImage>("fm_nine_image").toolTip(), "stored");
    EXPECT_EQ(form.C<QLabel>(1).toolTip(), "stored");

    LangManager().SetLanguage(kvlCzech);
    EXPECT_EQ(form.C<QLabel>(1).text(), "CZ fm_nine.C1");
    EXPECT_EQ(form.windowTitle(), "CZ fm_nine.fm_nine");
  }
}

TEST_F(LangTest, CollectFormItemsFindsTheOwningForm) {
  TKindsForm form;
  // The driver's owner is a plain QObject inside the form. CollectFormItems walks up to the form,
  // lists the form first among the controls, reaches nested controls and collects the one action.
  auto* holder = new QObject(&form);
  new QAction(&form);
  TKvPasFileLangDriver driver(holder, "lg", "u", "fm_nine");
  std::vector<QWidget*> controls;
  std::vector<QAction*> actions;
  EXPECT_EQ(driver.CollectFormItems(controls, actions), &form);
  EXPECT_EQ(controls.front(), &form);
  EXPECT_NE(std::find(controls.begin(), controls.end(), &form.C<TVTSButton>(9)), controls.end());
  EXPECT_EQ(actions.size(), 1u);

  TKvPasFileLangDriver orphan(nullptr, "lg", "u", "f");
  // A driver with no owner finds no form and empties the lists that the call above filled.
  EXPECT_EQ(orphan.CollectFormItems(controls, actions), nullptr);
  EXPECT_TRUE(controls.empty());
}

TEST(GeneratedTables, EntriesAreCompleteAndUnique) {
  ASSERT_FALSE(lang_tables::All_lkp_base().empty());
  for (const TLangTable* table : lang_tables::All_lkp_base()) {
    SCOPED_TRACE(table->form_name);
    // Each table's MAX constant gives its entry count, and its MIN must be 1.
    const int count = std::stoi(table->constant("KV_LANG_CONST_MAX"));
    EXPECT_EQ(table->constant("KV_LANG_CONST_MIN"), "1");
    EXPECT_EQ(table->constant("OTHER"), "");
    std::set<std::string> keys;
    for (int n = 1; n <= count; ++n) {
      EXPECT_TRUE(keys.insert(table->key(n)).second) << table->key(n);
      // Every key starts with its table's form name followed by a dot.
      EXPECT_EQ(table->key(n).rfind(std::string(table->form_name) + ".", 0), 0u);
      EXPECT_NE(table->text(kvlCzech, n), "") << n;
      EXPECT_NE(table->text(kvlEnglish, n), "") << n;
    }
    // The number just past the count has neither a key nor a text.
    EXPECT_EQ(table->key(count + 1), "");
    EXPECT_EQ(table->text(kvlCzech, count + 1), "");
  }
}

TEST(UpdateTexts, SeventeenTextsByLanguageNumber) {
  Tdm_update_lang texts;
  std::string text;
  // Language 2 gives the English texts, as the message checked below shows. Entries 12 and 3 share
  // one text there, while in language 1 they differ.
  texts.SetLanguage(2);
  texts.GetText(4, 12, text);
  std::string three;
  texts.GetText(4, 3, three);
  EXPECT_EQ(text, three);
  texts.GetText(4, 8, text);
  EXPECT_EQ(text, "Application update is successfuly done");
  texts.SetLanguage(1);
  texts.GetText(4, 12, text);
  texts.GetText(4, 3, three);
  EXPECT_NE(text, three);
  EXPECT_EQ(text, "Stahování nové verze z internetu...");
  for (const int number : {1, 17}) {
    texts.GetText(4, number, text);
    EXPECT_NE(text, "");
  }
  for (const auto& [group, number] : {std::pair{4, 0}, {4, 18}, {5, 1}}) {
    // The preset text shows that an out-of-range group or number clears the text rather than
    // leaving it as it was.
    text.assign(1, 'x');
    texts.GetText(group, number, text);
    EXPECT_EQ(text, "");
  }
  try {
    // RaiseText raises an exception carrying that entry's text in the current language.
    texts.RaiseText(4, 7);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Nová verze nebyla nalezena");
  }
}

TEST(UpdateTexts, BaseModuleKeepsGroupThreeAndClearsOthers) {
  Tdm_base_lang base;
  std::string text = "kept";
  // Group 3 leaves the text untouched, while any other group clears it.
  base.GetText(3, 1, text);
  EXPECT_EQ(text, "kept");
  base.GetText(4, 1, text);
  EXPECT_EQ(text, "");
}

}  // namespace
}  // namespace lkp
