/*
 * These tests cover the question shown before automatic erasing. ConfirmAutoErase opens a
 * non-modal window that stays on top; it reads the day count and folder through callbacks and
 * calls the erase callback only from the Execute button, after hiding itself. Each Timer1Timer
 * call updates the countdown from the fake clock and closes the window when it runs out. A closed
 * window deletes itself later, so the tests flush deferred deletes before checking whether it is
 * gone.
 */
#include "console/viewer/lkpcon_fm_autoerase.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <cstdlib>
#include <filesystem>

#include "base/kv_lang_manager.h"
#include "platform/window_snapshot.h"
#include "support/clipped_texts.h"
#include "support/fake_clock.h"
#include "support/picture_folder.h"

namespace lkp {
namespace {

struct QuestionTest : ::testing::Test {
  // Whatever ran before, the texts a test expects are Czech unless it switches.
  QuestionTest() { LangManager().SetLanguage(kvlCzech); }
  // Closing here and flushing deferred deletes makes sure no window outlives the fixture and that
  // the next test starts in Czech.
  ~QuestionTest() override {
    LangManager().SetLanguage(kvlCzech);
    if (window) window->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  void Open(int days) {
    days_ = days;
    // The day count is read through a lambda, so a later change to `days_` appears whenever the
    // text is built again.
    window = ConfirmAutoErase({[this] { return days_; }, [] { return std::string("/rec/frms"); }},
                              [this](Tfm_lkpcon_autoerase& sender) {
                                ++erased;
                                erased_while_visible = sender.isVisible();
                              });
  }
  // Whether the window has gone (it frees itself once closed).
  bool Gone() {
    // The deletion is only processed when posted events are sent. After that, the QPointer reads
    // null.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return window.isNull();
  }
  std::string Text(const char* label) const {
    return FromQString(window->findChild<QLabel*>(label)->text());
  }

  test::FakeClock clock;
  int days_ = 0;
  QPointer<Tfm_lkpcon_autoerase> window;
  int erased = 0;
  // This starts as true, so the check that it is false proves the callback ran after the window
  // was hidden.
  bool erased_while_visible = true;
};

TEST_F(QuestionTest, NamesFolderAndDaysWithTheRightDayWord) {
  const struct {
    TKvLangType language;
    int days;
    const char* text;
  } cases[] = {
      {kvlCzech, 1,
       "Chcete odstranit všechny záznamy kamery z adresáře\"/rec/frms\" starší, než 1 den?"},
      {kvlCzech, 3,
       "Chcete odstranit všechny záznamy kamery z adresáře\"/rec/frms\" starší, než 3 dny?"},
      {kvlCzech, 5,
       "Chcete odstranit všechny záznamy kamery z adresáře\"/rec/frms\" starší, než 5 dnů?"},
      {kvlEnglish, 1,
       "Do you want to delete all camera records from directory\"/rec/frms\" older then 1 day?"},
      {kvlEnglish, 3,
       "Do you want to delete all camera records from directory\"/rec/frms\" older then 3 days?"},
      {kvlEnglish, 5,
       "Do you want to delete all camera records from directory\"/rec/frms\" older then 5 days?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    LangManager().SetLanguage(c.language);
    Open(c.days);
    EXPECT_EQ(Text("Label1"), c.text);
    window->close();
  }
  // Counts 2 and 4 share form 2, while 21 gives form 3 rather than the form used for 2 and 4.
  EXPECT_EQ(AutoEraseDayWordNumber(2), 2);
  EXPECT_EQ(AutoEraseDayWordNumber(4), 2);
  EXPECT_EQ(AutoEraseDayWordNumber(21), 3);

  Open(3);  // a language switch builds the text again, with the days read anew
  days_ = 1;
  LangManager().SetLanguage(kvlEnglish);
  EXPECT_EQ(
      Text("Label1"),
      "Do you want to delete all camera records from directory\"/rec/frms\" older then 1 day?");
  EXPECT_EQ(Text("Label2"), "Form is being closed in 30 sec.");
  EXPECT_EQ(FromQString(window->windowTitle()), "Question ahead of automatic older record cleanup");
}

TEST_F(QuestionTest, CountsDownAndClosesWithoutErasing) {
  Open(7);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->windowModality(), Qt::NonModal);
  EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
  const struct {
    int64_t elapsed_ms;
    const char* text;  // nullptr: closed
  } ticks[] = {
      {1, "K uzavření formuláře dojde za 29 sec."},
      {1001, "K uzavření formuláře dojde za 28 sec."},
      {28'999, "K uzavření formuláře dojde za 1 sec."},
      {29'000, "K uzavření formuláře dojde za 1 sec."},
      {29'001, nullptr},
  };
  // The ticks hold total elapsed time, so the clock advances by the difference. The label shows
  // floor((30000 − elapsed) / 1000): 1001 ms gives 28 and 29000 gives 1, while 29001 gives 0,
  // which closes the window.
  int64_t elapsed_ms = 0;
  for (const auto& tick : ticks) {
    SCOPED_TRACE(tick.elapsed_ms);
    clock.Advance(tick.elapsed_ms - elapsed_ms);
    elapsed_ms = tick.elapsed_ms;
    window->Timer1Timer();
    if (tick.text) {
      EXPECT_EQ(Text("Label2"), tick.text);
      EXPECT_FALSE(Gone());
    } else {
      EXPECT_TRUE(Gone());
    }
  }
  EXPECT_EQ(erased, 0);
}

TEST_F(QuestionTest, ExecuteErasesHiddenAndCloseDoesNot) {
  Open(7);
  // ToolButton2 closes the window without erasing. BitBtn1 erases exactly once, with the window
  // already hidden.
  window->findChild<QToolButton*>("ToolButton2")->click();
  EXPECT_TRUE(Gone());
  EXPECT_EQ(erased, 0);

  Open(7);
  window->findChild<QPushButton*>("BitBtn1")->click();
  EXPECT_TRUE(Gone());
  EXPECT_EQ(erased, 1);
  EXPECT_FALSE(erased_while_visible);
}

TEST_F(QuestionTest, RenderInBothLanguages) {
  const std::string folder = test::PictureFolder("window_png");
  for (const TKvLangType language : {kvlCzech, kvlEnglish}) {
    LangManager().SetLanguage(language);
    Open(5);
    // One tick fills in the countdown label before the snapshot. ClippedTexts must then find no
    // text cut off in either language.
    clock.Advance(1);
    window->Timer1Timer();
    SaveWindowPng(*window,
                  folder + "/fm_lkpcon_autoerase" + (language == kvlCzech ? "_cz.png" : "_en.png"));
    EXPECT_EQ(test::ClippedTexts(*window), std::vector<std::string>{}) << "while counting down";
    window->close();
  }
}

}  // namespace
}  // namespace lkp
