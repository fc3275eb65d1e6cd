/*
 * Drives the library's dialogs through the test helpers WhenModal and WhenModalIs. Each runs a
 * callback on the next modal window, which answers it by buttons, keys or close requests while the
 * calling function waits. The login tests check AskPassword and EnterPassword, including the
 * refusal of a second prompt while one is open. The progress list tests check line order, abort
 * requests on close, and modality. The events window tests check the line limit, pictures by kind,
 * selection, server numbering and language switching. The last tests check every language table
 * key against a component of its window and save PNG pictures of each window in Czech and English.
 */
#include <gtest/gtest.h>
#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QWindow>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "base/kv_lang_manager.h"
#include "base/lang/lkp_base_lang_tables.h"
#include "base/lkpcon_fm_login.h"
#include "base/lkpcon_fm_simplemsglist.h"
#include "base/lkpsrv_fm_events.h"
#include "camserver/lang/fm_lkpsrv_main_lgd.h"
#include "platform/controls.h"
#include "platform/window_snapshot.h"
#include "support/modal.h"
#include "support/picture_folder.h"

namespace lkp {
namespace {

using test::WhenModal;

// How a case answers the prompt: the OK button, the Cancel button, or a key pressed in the edit.
enum class TAnswer { kOk, kCancel, kKey };

struct TLoginCase {
  const char* expected;
  const char* typed;
  TAnswer answer;
  int key;
  Qt::KeyboardModifiers modifiers;
  bool result;
};

// sendEvent delivers the key at once, so the dialog's reaction is visible right after the call.
void Press(QWidget& target, int key, Qt::KeyboardModifiers modifiers) {
  QKeyEvent event(QEvent::KeyPress, key, modifiers);
  QApplication::sendEvent(&target, &event);
}

TEST(Login, AnswersByButtonAndKey) {
  const TLoginCase cases[] = {
      {"", "", TAnswer::kOk, 0, Qt::NoModifier, true},
      {"tajné", "tajné", TAnswer::kOk, 0, Qt::NoModifier, true},
      {"tajné", "TAJNÉ", TAnswer::kOk, 0, Qt::NoModifier, false},
      {"x", "x", TAnswer::kCancel, 0, Qt::NoModifier, false},
      {"x", "x", TAnswer::kKey, Qt::Key_Return, Qt::NoModifier, true},
      {"x", "x", TAnswer::kKey, Qt::Key_Enter, Qt::KeypadModifier, true},
      {"x", "x", TAnswer::kKey, Qt::Key_Escape, Qt::NoModifier, false},
      {"x", "x", TAnswer::kKey, Qt::Key_Return, Qt::ShiftModifier, false},
      {"x", "x", TAnswer::kKey, Qt::Key_Return, Qt::ControlModifier, false},
      {"x", "x", TAnswer::kKey, Qt::Key_Escape, Qt::AltModifier, false},
  };
  for (const TLoginCase& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + " key " + std::to_string(c.key));
    // Return, Enter and Escape with Shift, Control or Alt are expected to leave the prompt open.
    // The keypad modifier is not in this mask, so keypad Enter still answers.
    const bool key_ignored =
        c.modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    WhenModal([&](QWidget& modal) {
      EXPECT_EQ(modal.windowTitle(), "Heslo");
      EXPECT_EQ(modal.findChild<QLabel*>("Label1")->text(), "Zadejte heslo:");
      auto& edit = *modal.findChild<QLineEdit*>("Edit1");
      edit.setText(QString::fromUtf8(c.typed));
      if (c.answer == TAnswer::kOk) modal.findChild<QToolButton*>("ToolButton1")->click();
      if (c.answer == TAnswer::kCancel) modal.findChild<QToolButton*>("ToolButton2")->click();
      if (c.answer == TAnswer::kKey) Press(edit, c.key, c.modifiers);
      // After the answer, the prompt must be hidden unless the key was one it ignores.
      EXPECT_EQ(modal.isVisible(), key_ignored);
      // An ignored key leaves the prompt open, so Cancel closes it and AskPassword can return.
      if (modal.isVisible()) modal.findChild<QToolButton*>("ToolButton2")->click();
    });
    // The typed text must equal the expected one exactly: "TAJNÉ" against "tajné" gives false,
    // while empty against empty gives true.
    EXPECT_EQ(AskPassword("Heslo", "Zadejte heslo", c.expected), c.result);
    // Once AskPassword returns, no prompt is left recorded as open.
    EXPECT_EQ(OpenPasswordPrompt(), nullptr);
  }
}

// EnterPassword opens with the current text in a password-echo edit and writes the new text back
// only when OK closes it.
TEST(Login, EnterPasswordChangesTheTextOnlyOnOk) {
  std::string password = "staré";
  WhenModal([](QWidget& modal) {
    auto& edit = *modal.findChild<QLineEdit*>("Edit1");
    EXPECT_EQ(edit.text(), QString::fromUtf8("staré"));
    EXPECT_EQ(edit.echoMode(), QLineEdit::Password);
    edit.setText("nové");
    modal.findChild<QToolButton*>("ToolButton2")->click();
  });
  EXPECT_FALSE(EnterPassword("Parametry připojení", "Heslo", password));
  EXPECT_EQ(password, "staré");
  WhenModal([](QWidget& modal) {
    modal.findChild<QLineEdit*>("Edit1")->setText(QString::fromUtf8("nové"));
    modal.findChild<QToolButton*>("ToolButton1")->click();
  });
  EXPECT_TRUE(EnterPassword("Parametry připojení", "Heslo", password));
  EXPECT_EQ(password, "nové");
}

// Both calls made while the first prompt is open return false at once and leave text unchanged,
// without opening a second window.
TEST(Login, ASecondPromptIsRefusedWhileOneIsOpen) {
  bool nested = true;
  std::string text = "kept";
  bool nested_enter = true;
  WhenModal([&](QWidget& modal) {
    nested = AskPassword("Heslo", "Heslo", "");
    nested_enter = EnterPassword("Heslo", "Heslo", text);
    modal.findChild<QToolButton*>("ToolButton1")->click();
  });
  EXPECT_TRUE(AskPassword("Heslo", "Heslo", ""));
  EXPECT_FALSE(nested);
  EXPECT_FALSE(nested_enter);
  EXPECT_EQ(text, "kept");
}

// New lines go in at row 0, so the newest is shown first; with an abort callback the BitBtn1
// button is visible.
TEST(ProgressList, LinesNewestFirstAndCloseOnlyWhenDone) {
  int aborts = 0;
  auto list = ShowProgressList(nullptr, "Test", [&](Tfm_lkpcon_simplemsglist&) { ++aborts; });
  AddProgressLine(*list, "first");
  AddProgressLine(*list, "second");
  auto& lines = list->Child<QListWidget>("ListBox1");
  EXPECT_EQ(lines.item(0)->text(), "second");
  EXPECT_EQ(lines.item(1)->text(), "first");
  EXPECT_TRUE(list->Child<QPushButton>("BitBtn1").isVisibleTo(list.get()));

  EXPECT_FALSE(list->close());  // a close request during the work asks for an abort
  EXPECT_TRUE(list->isVisible());
  EXPECT_EQ(aborts, 1);
  // After the refused close, Panel2 is shown over the list.
  EXPECT_TRUE(list->Child<TPanel>("Panel2").isVisibleTo(list.get()));

  // Finishing hides the list, and from then on a close is accepted without calling the callback.
  FinishProgressList(*list);
  EXPECT_FALSE(list->isVisible());
  list->show();
  EXPECT_TRUE(list->close());  // finished work is never aborted afterwards
  EXPECT_EQ(aborts, 1);
}

// A test started from a modal window must still be abortable: its list takes input itself.
TEST(ProgressList, OverAModalWindowTheListIsModalToo) {
  // With no modal window open, the list is an ordinary window.
  auto plain = ShowProgressList(nullptr, "Test", nullptr);
  EXPECT_FALSE(plain->isModal());
  FinishProgressList(*plain);
  TForm owner("Owner");
  bool modal_list = false;
  bool above_owner = false;
  WhenModal([&](QWidget&) {
    auto list = ShowProgressList(nullptr, "Test", nullptr);
    modal_list = list->isModal() && QApplication::activeModalWidget() == list.get();
    above_owner = list->windowHandle()->transientParent() == owner.windowHandle();
    FinishProgressList(*list);
    // The list is destroyed before the owner's modal result is set, so ShowModal returns with no
    // list left over it.
    list.reset();
    owner.SetModalResult(mrOk);
  });
  owner.ShowModal();
  EXPECT_TRUE(modal_list);
  EXPECT_TRUE(above_owner) << "the window manager keeps it over the window it was opened from";
}

// Without a callback there is no abort button, and a close request only shows Panel2 with the wait
// text.
TEST(ProgressList, WithoutCallbackTheCloseBoxOnlyAsksToWait) {
  auto list = ShowProgressList(nullptr, "Test", nullptr);
  EXPECT_FALSE(list->Child<QPushButton>("BitBtn1").isVisibleTo(list.get()));
  EXPECT_FALSE(list->close());
  EXPECT_EQ(list->Child<TPanel>("Panel2").Caption(), "Počkejte prosím...");
  EXPECT_TRUE(list->Child<TPanel>("Panel2").isVisibleTo(list.get()));
  FinishProgressList(*list);
}

TEST(EventList, KeepsTheNewestThousandLines) {
  Tfm_lkpsrv_events events(Tfm_lkpsrv_events::TMode::kConsole);
  EXPECT_EQ(EventsForm(), &events);
  for (int i = 1; i <= 1001; ++i) events.AddEventLine("line " + std::to_string(i), uint8_t(i % 8));
  EXPECT_EQ(events.LineCount(), Tfm_lkpsrv_events::kMaxLines);
  EXPECT_EQ(events.Line(0), "line 1001");
  // 1001 % 8 is 1, the kind the newest line was added with.
  EXPECT_EQ(events.LineKind(0), 1001 % 8);
  EXPECT_EQ(events.Line(999), "line 2");
}

// The list grabs 16-pixel rows with pictures in columns 2..17; only kinds 1, 2, 3, 4 and 7 draw
// one.
TEST(EventList, PicturesByKind) {
  Tfm_lkpsrv_events events(Tfm_lkpsrv_events::TMode::kConsole);
  const int kinds[] = {0, 1, 2, 3, 4, 5, 6, 7};
  for (const int kind : kinds) events.AddEventLine("kind " + std::to_string(kind), uint8_t(kind));
  events.show();
  ProcessMessages();
  auto& list = events.Child<QListWidget>("ListBox1");
  const QImage image = list.viewport()->grab().toImage();
  const QColor base = list.palette().color(QPalette::Base);
  for (int row = 0; row < events.LineCount(); ++row) {
    const int kind = events.LineKind(row);
    bool has_picture = false;
    for (int y = row * 16; y < row * 16 + 16; ++y)
      for (int x = 2; x < 18; ++x) has_picture |= image.pixelColor(x, y) != base;
    const bool expected = kind == 1 || kind == 2 || kind == 3 || kind == 4 || kind == 7;
    EXPECT_EQ(has_picture, expected) << "kind " << kind;
  }
  // Kinds 2, 4 and 7 map to image indexes 4, 5 and 6.
  EXPECT_EQ(Tfm_lkpsrv_events::KindImageIndex(2), 4);
  EXPECT_EQ(Tfm_lkpsrv_events::KindImageIndex(4), 5);
  EXPECT_EQ(Tfm_lkpsrv_events::KindImageIndex(7), 6);
  events.hide();
}

// ToolButton2 is shown only while a line is selected; row 0 is the newest line, whose text the
// message box shows.
TEST(EventList, ShowButtonFollowsTheSelection) {
  Tfm_lkpsrv_events events(Tfm_lkpsrv_events::TMode::kConsole);
  events.AddEventLine("old", 0);
  events.AddEventLine("new line", 4);
  auto& show = events.Child<QToolButton>("ToolButton2");
  EXPECT_FALSE(show.isVisibleTo(&events));
  events.ListBox1DblClick();  // nothing selected: no message box appears

  events.Child<QListWidget>("ListBox1").setCurrentRow(0);
  EXPECT_TRUE(show.isVisibleTo(&events));
  QString shown;
  WhenModal([&](QWidget& modal) {
    shown = static_cast<QMessageBox&>(modal).text();
    static_cast<QMessageBox&>(modal).accept();
  });
  show.click();
  EXPECT_EQ(shown, "new line");
}

// A full list drops its oldest line for a new one: a selection on it goes with it, one on
// another line stays there.
TEST(EventList, ALineDroppedFromAFullListTakesItsSelectionAlong) {
  struct Case {
    int selected_row;            // before the line that fills up the list
    std::string still_selected;  // empty: none
  };
  const Case cases[] = {{Tfm_lkpsrv_events::kMaxLines - 1, ""}, {10, "line 990"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selected_row);
    Tfm_lkpsrv_events events(Tfm_lkpsrv_events::TMode::kConsole);
    for (int i = 1; i <= Tfm_lkpsrv_events::kMaxLines; ++i)
      events.AddEventLine("line " + std::to_string(i), 0);
    auto& list = events.Child<QListWidget>("ListBox1");
    list.setCurrentRow(c.selected_row);
    events.AddEventLine("line 1001", 0);
    const QList<QListWidgetItem*> selected = list.selectedItems();
    EXPECT_EQ(selected.isEmpty() ? "" : FromQString(selected.first()->text()), c.still_selected);
    EXPECT_EQ(events.Child<QToolButton>("ToolButton2").isVisibleTo(&events),
              !c.still_selected.empty());
    QString shown;
    // With nothing selected no box opens and shown stays empty, matching the empty still_selected.
    test::ModalWatch answer([&shown](QWidget& modal) {
      shown = static_cast<QMessageBox&>(modal).text();
      static_cast<QMessageBox&>(modal).accept();
    });
    events.ListBox1DblClick();
    EXPECT_EQ(FromQString(shown), c.still_selected) << "the message shown is the line picked";
  }
}

// The input is newest first; numbering counts down so the oldest line gets 1, with three spaces
// after the dot.
TEST(EventList, ServerNumbersLinesFromTheOldestAndClearsAfterShowing) {
  const std::vector<std::string> lines = {"c", "b", "a"};
  EXPECT_EQ(NumberEventLines(lines), (std::vector<std::string>{"3.   c", "2.   b", "1.   a"}));

  Tfm_lkpsrv_events events(Tfm_lkpsrv_events::TMode::kServer);
  int shown_lines = 0;
  WhenModal([&](QWidget& modal) {
    shown_lines = events.LineCount();
    // Server lines carry no kind.
    EXPECT_EQ(events.LineKind(0), Tfm_lkpsrv_events::kNoKind);
    modal.close();  // no close box: the window hides
  });
  events.ShowServerEvents(lines);
  EXPECT_EQ(shown_lines, 3);
  // Once the window is closed, its lines are cleared.
  EXPECT_EQ(events.LineCount(), 0);
}

// The title and tooltips change as soon as SetLanguage is called, in both modes.
TEST(EventList, TextsFollowTheLanguageInBothModes) {
  for (const auto mode : {Tfm_lkpsrv_events::TMode::kConsole, Tfm_lkpsrv_events::TMode::kServer}) {
    Tfm_lkpsrv_events events(mode);
    events.show();  // showing re-applies the texts
    EXPECT_EQ(events.windowTitle(), QString::fromUtf8("Výpis událostí"));
    LangManager().SetLanguage(kvlEnglish);
    EXPECT_EQ(events.windowTitle(), "Log events");
    EXPECT_EQ(events.Child<QToolButton>("ToolButton1").toolTip(), "Close");
    EXPECT_EQ(events.Child<QToolButton>("ToolButton2").toolTip(), "Show message");
    LangManager().SetLanguage(kvlCzech);
    EXPECT_EQ(events.Child<QToolButton>("ToolButton1").toolTip(), QString::fromUtf8("Uzavřít"));
    events.hide();
  }
}

// The windows of this library by form name, for the checks over all their tables.
std::unique_ptr<TTranslatedForm> MakeWindow(const std::string& form_name) {
  if (form_name == "fm_lkpcon_login") return std::make_unique<Tfm_lkpcon_login>();
  if (form_name == "fm_lkpcon_simplemsglist") return std::make_unique<Tfm_lkpcon_simplemsglist>();
  if (form_name == "fm_lkpsrv_events")
    return std::make_unique<Tfm_lkpsrv_events>(Tfm_lkpsrv_events::TMode::kServer);
  return nullptr;
}

// A key's part after its first dot must be the window's own name, start with "lgs_", or name a
// child object. For example, "fm_lkpcon_login.Edit1" passes when the window has a child named
// Edit1.
TEST(Windows, EveryTableKeyNamesAComponentOfItsWindow) {
  for (const TLangTable* table : lang_tables::All_lkp_base()) {
    SCOPED_TRACE(table->form_name);
    const auto window = MakeWindow(table->form_name);
    ASSERT_NE(window, nullptr) << "no window for this table";
    // The table keeps its key count as the text of KV_LANG_CONST_MAX; keys are numbered from 1 to
    // that count.
    const int count = std::stoi(table->constant("KV_LANG_CONST_MAX"));
    for (int n = 1; n <= count; ++n) {
      const std::string key = table->key(n);
      const std::string name = key.substr(key.find('.') + 1);
      const bool found = name == window->Name() || name.rfind("lgs_", 0) == 0 ||
                         window->findChild<QObject*>(ToQString(name)) != nullptr;
      EXPECT_TRUE(found) << key;
    }
  }
}

// Each window in each language, as PNG files under the build folder for a look.
TEST(Windows, RenderInBothLanguages) {
  // Entries of the server's main table that give the prompt's caption and label text.
  constexpr int kServerLoginCaption = 27;
  constexpr int kServerLoginPassword = 28;
  const std::string folder = test::PictureFolder("window_png");
  for (const TKvLangType language : {kvlCzech, kvlEnglish}) {
    LangManager().SetLanguage(language);
    const std::string suffix = language == kvlCzech ? "_cz.png" : "_en.png";
    const bool czech = language == kvlCzech;

    // The server's prompt as it opens, with its texts from the server's table.
    const TLangTable& server = lang_tables::fm_lkpsrv_main;
    const std::string caption = server.text(language, kServerLoginCaption);
    test::WhenModalIs<Tfm_lkpcon_login>([&](Tfm_lkpcon_login& login) {
      EXPECT_EQ(login.Caption(), caption);
      EXPECT_EQ(login.Child<QLabel>("Label1").text().toStdString(),
                server.text(language, kServerLoginPassword) + ":");
      QFont title_font = login.font();
      title_font.setBold(true);
      // The caption, measured in a bold copy of the window font, must be narrower than the window.
      EXPECT_GT(login.width(), QFontMetrics(title_font).horizontalAdvance(login.windowTitle()))
          << "the whole caption fits in the title bar";
      login.Child<QLineEdit>("Edit1").setText("secret");
      SaveWindowPng(login, folder + "/fm_lkpcon_login" + suffix);
      // Cancel closes the prompt, so AskPassword below returns false even though the typed text
      // matches.
      login.ToolButton2Click();
    });
    EXPECT_FALSE(AskPassword(caption, server.text(language, kServerLoginPassword), "secret"));

    auto progress = ShowProgressList(nullptr, czech ? "Test e-mailu" : "E-mail test",
                                     [](Tfm_lkpcon_simplemsglist&) {});
    for (const char* line : {"Connecting to 127.0.0.1:25", "220 ready", "250 OK"})
      AddProgressLine(*progress, line);
    progress->BitBtn1Click();
    SaveWindowPng(*progress, folder + "/fm_lkpcon_simplemsglist" + suffix);
    FinishProgressList(*progress);

    for (const auto mode :
         {Tfm_lkpsrv_events::TMode::kConsole, Tfm_lkpsrv_events::TMode::kServer}) {
      Tfm_lkpsrv_events events(mode);
      const bool console = mode == Tfm_lkpsrv_events::TMode::kConsole;
      if (console) {
        const std::pair<const char*, uint8_t> lines[] = {{"12.12.26 13:29:30  Connected", 0},
                                                         {"12.12.26 13:29:35  Connection lost", 2},
                                                         {"12.12.26 13:30:00  Motion detected", 4},
                                                         {"12.12.26 13:31:00  Battery power", 7}};
        for (const auto& [text, kind] : lines) events.AddEventLine(text, kind);
      } else {
        // Server lines go straight into the list, without AddEventLine and so without kinds.
        for (const std::string& line :
             NumberEventLines({"12.12.26 13.30.00    Server started",
                               "12.12.26 13.29.00    Connected to client 127.0.0.1"}))
          events.Child<QListWidget>("ListBox1").addItem(ToQString(line));
      }
      events.show();
      // Row 1 is selected so that each picture shows a selected line.
      events.Child<QListWidget>("ListBox1").setCurrentRow(1);
      SaveWindowPng(events,
                    folder + "/fm_lkpsrv_events_" + (console ? "console" : "server") + suffix);
      EXPECT_EQ(events.windowTitle(), czech ? QString::fromUtf8("Výpis událostí") : "Log events");
      events.hide();
    }
  }
  // Later tests expect Czech texts, so the language is set back.
  LangManager().SetLanguage(kvlCzech);
}

}  // namespace
}  // namespace lkp
