/*
 * Exercises the Qt form and dialog layer: forms and their modal runs, message, input, folder and
 * font dialogs, image layout, the tray icon and window snapshots. Most tests first hand WhenModal
 * a callback that receives the window once it runs modally and ends it by clicking, accepting,
 * rejecting or setting a result. Only then do they call what opens the window and check what it
 * returns. Global settings such as the main form and the toolkit's language are set and reset
 * inside each test.
 */
#include <gtest/gtest.h>
#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QWindow>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/controls.h"
#include "platform/dialogs.h"
#include "platform/forms.h"
#include "platform/qt_text.h"
#include "platform/toolkit_translations.h"
#include "platform/tray_icon.h"
#include "platform/window_snapshot.h"
#include "support/message_waits.h"
#include "support/modal.h"
#include "support/temp_dir.h"

namespace lkp {
namespace {

using test::WhenModal;
using test::WhenModalIs;

// A small form named fm_sample with one line edit, Edit1, owned by the form as its parent; most
// tests here build on it.
class TSampleForm : public TForm {
 public:
  TSampleForm() : TForm("fm_sample") {
    auto* edit = new QLineEdit(this);
    edit->setObjectName("Edit1");
    resize(200, 80);
  }
};

TEST(Form, ChildrenAreFoundByComponentName) {
  TSampleForm form;
  EXPECT_EQ(form.Name(), "fm_sample");
  EXPECT_EQ(form.Child<QLineEdit>("Edit1").objectName(), "Edit1");
  // Child looks a widget up by both name and type: a missing name throws, and so does a name held
  // by a widget of another type.
  EXPECT_THROW(form.Child<QLineEdit>("Edit2"), Exception);
  EXPECT_THROW(form.Child<QPushButton>("Edit1"), Exception);
}

TEST(Form, ModalRunEndsWithItsResultAndCloseQueryCanRefuse) {
  TSampleForm form;
  int queries = 0;
  // Returns true only from the second query on, so the first SetModalResult is refused and the
  // form stays up.
  form.OnCloseQuery = [&] { return ++queries > 1; };
  WhenModal([&](QWidget& modal) {
    EXPECT_EQ(&modal, &form);
    EXPECT_EQ(ActiveForm(), &form);
    form.SetModalResult(mrOk);  // refused by the first query
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.ModalResult(), mrNone);
    form.SetModalResult(mrYes);
  });
  EXPECT_EQ(form.ShowModal(), mrYes);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(queries, 2);

  form.OnCloseQuery = nullptr;
  // Closing the window without setting a result ends the run with mrCancel.
  WhenModal([&](QWidget&) { form.close(); });
  EXPECT_EQ(form.ShowModal(), mrCancel);
}

TEST(Form, CentresOnScreenOrMainForm) {
  TSampleForm main_form;
  main_form.setGeometry(40, 40, 400, 300);
  SetMainForm(&main_form);
  TSampleForm form;
  form.SetPosition(TPosition::poMainFormCenter);
  form.show();
  const QPoint offset = form.geometry().center() - main_form.frameGeometry().center();
  EXPECT_LE(offset.manhattanLength(), 2);  // integer halves
  form.hide();
  // SetMainForm is global, so it is cleared before main_form is destroyed.
  SetMainForm(nullptr);
}

TEST(Form, ACentredWindowStaysOnTheScreen) {
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  // Half the available area is large enough that centring it on a window in a corner, or partly
  // off the screen, would push it past the edge; the form must still end up within the available
  // area.
  const QSize big(available.width() / 2, available.height() / 2);
  struct Case {
    const char* what;
    QRect main_form;
  };
  const Case cases[] = {
      {"a small window in the top-left corner", {available.topLeft(), QSize(60, 40)}},
      {"a window half off the bottom right",
       {available.bottomRight() - QPoint(30, 20), QSize(200, 150)}},
  };
  for (const Case& c : cases) {
    TSampleForm main_form;
    main_form.setGeometry(c.main_form);
    SetMainForm(&main_form);
    TSampleForm form;
    form.resize(big);
    form.SetPosition(TPosition::poMainFormCenter);
    form.show();
    EXPECT_TRUE(available.contains(form.frameGeometry())) << c.what;
    form.hide();
    SetMainForm(nullptr);
  }
}

// A question opens over the program's stay-on-top window (the window manager keeps it above the
// window it belongs to), or it would be hidden under it with the keyboard held; with none shown
// it belongs to the active window as before.
TEST(Form, QuestionsOpenOverTheStayOnTopWindow) {
  TSampleForm question_form;
  TFont font;
  TColor color = clBlack;
  std::string text;
  // Six ways to ask, each opened the same way so that its transient parent can be read.
  const std::vector<std::pair<const char*, std::function<void()>>> questions = {
      {"message box",
       [] { MessageDlg("?", TMsgDlgType::mtConfirmation, TMsgDlgButtons::mbOKCancel); }},
      {"input", [&] { InputQuery("Caption", "Prompt", text); }},
      {"file", [&] { OpenFileDialog("Open", "All files|*", text); }},
      {"colour", [&] { ColorDialog(color); }},
      {"font", [&] { FontDialog(font); }},
      {"modal form", [&] { question_form.ShowModal(); }},
  };
  TSampleForm on_top;
  on_top.SetStayOnTop(true);
  for (const bool on_top_shown : {true, false}) {
    on_top.setVisible(on_top_shown);
    for (const auto& [what, ask] : questions) {
      SCOPED_TRACE(std::string(what) + (on_top_shown ? ", a window on top" : ", none on top"));
      const QWindow* owner = nullptr;
      WhenModal([&](QWidget& question) {
        // Read while the question is still open, before closing it ends the run.
        owner = question.windowHandle()->transientParent();
        question.close();
      });
      ask();
      EXPECT_EQ(owner != nullptr && owner == on_top.windowHandle(), on_top_shown);
    }
    EXPECT_EQ(question_form.windowHandle()->transientParent(), nullptr)
        << "after its run the form belongs to no one again";
  }
}

// An exception that a handler lets through the modal run (the toolkit passes it on) ends the run:
// no later hide reaches the loop that is gone, and the window runs modally again.
TEST(Form, AnExceptionThroughTheModalRunEndsTheRun) {
  TSampleForm form;
  WhenModal([](QWidget&) { throw Exception("the handler failed"); });
  EXPECT_THROW(form.ShowModal(), Exception);
  // The exception leaves ShowModal. Afterwards the form is not modal, CancelModal and hide must
  // not reach the finished loop, and no modal widget is left behind.
  EXPECT_FALSE(form.IsModal());
  form.CancelModal();
  form.hide();
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  WhenModal([&form](QWidget&) { form.SetModalResult(mrOk); });
  EXPECT_EQ(form.ShowModal(), mrOk);
}

// Work the user watches before a modal run: the window holds the input above the window the user
// acted in, goes on into the run as it stands, and holds nothing once hidden.
TEST(Form, AWindowHoldsTheInputAboveItsCallerThenRunsModally) {
  TSampleForm caller;
  caller.show();
  caller.activateWindow();
  // Activation is asynchronous, so the test waits until the caller is the active window that the
  // hold then attaches to.
  ASSERT_TRUE(test::WaitUntil([&] { return caller.isActiveWindow(); }));
  TSampleForm held;
  int shows = 0;
  held.OnShow = [&shows] { ++shows; };
  held.ShowHoldingInput();
  EXPECT_TRUE(held.isVisible());
  EXPECT_EQ(held.windowHandle()->transientParent(), caller.windowHandle());
  // The input is held: the form is the application's active modal widget and transient to the
  // caller, yet IsModal is false because no modal run is going.
  EXPECT_EQ(QApplication::activeModalWidget(), &held);
  EXPECT_FALSE(held.IsModal());
  WhenModal([&held](QWidget& modal) {
    EXPECT_EQ(&modal, &held);
    held.SetModalResult(mrOk);
  });
  // ShowModal carries on from the held state without hiding and showing the form again, so OnShow
  // has run once.
  EXPECT_EQ(held.ShowModal(), mrOk);
  EXPECT_EQ(shows, 1) << "not hidden and shown again";

  // Whether the hold ended through a modal run or a plain hide, a later show must not make the
  // form modal again.
  for (const bool ran_modally : {true, false}) {
    SCOPED_TRACE(ran_modally ? "after a modal run" : "after a hold alone");
    if (!ran_modally) {
      held.ShowHoldingInput();
      held.hide();
    }
    held.show();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    held.hide();
  }
}

TEST(Form, HourglassScopesNest) {
  {
    THourglass outer;
    {
      THourglass inner;
      EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    // Still the wait cursor after the inner scope ends: only the outermost hourglass restores the
    // cursor.
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  }
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

struct TMessageCase {
  TMsgDlgButtons buttons;
  QMessageBox::StandardButton press;  // NoButton: close the box by Escape
  int expected;
};

TEST(Dialogs, MessageBoxReturnsTheButtonPressed) {
  // Closing the box without a button gives the box's cancelling answer: mrNo when only Yes and No
  // are offered, mrCancel when Cancel is offered too.
  const TMessageCase cases[] = {
      {TMsgDlgButtons::mbOK, QMessageBox::Ok, mrOk},
      {TMsgDlgButtons::mbYesNo, QMessageBox::Yes, mrYes},
      {TMsgDlgButtons::mbYesNo, QMessageBox::NoButton, mrNo},
      {TMsgDlgButtons::mbYesNoCancel, QMessageBox::No, mrNo},
      {TMsgDlgButtons::mbYesNoCancel, QMessageBox::NoButton, mrCancel},
  };
  for (const TMessageCase& c : cases) {
    QString caption, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    WhenModal([&](QWidget& modal) {
      auto& box = static_cast<QMessageBox&>(modal);
      caption = box.windowTitle();
      text = box.text();
      icon = box.icon();
      if (c.press == QMessageBox::NoButton)
        box.reject();
      else
        box.button(c.press)->click();
    });
    // The UTF-8 text reaches the box unchanged, while the caption and the icon follow from
    // mtWarning.
    EXPECT_EQ(MessageDlg("Přejete si pokračovat?", TMsgDlgType::mtWarning, c.buttons), c.expected);
    EXPECT_EQ(caption, "Warning");
    EXPECT_EQ(text, QString::fromUtf8("Přejete si pokračovat?"));
    EXPECT_EQ(icon, QMessageBox::Warning);
  }
}

TEST(Dialogs, InputQueryKeepsTheValueWhenCancelled) {
  std::string value = "old";
  WhenModal([](QWidget& modal) {
    auto& dialog = static_cast<QInputDialog&>(modal);
    dialog.setTextValue("new");
    dialog.accept();
  });
  EXPECT_TRUE(InputQuery("Caption", "Prompt", value));
  EXPECT_EQ(value, "new");
  WhenModal([](QWidget& modal) { static_cast<QDialog&>(modal).reject(); });
  // A cancelled query returns false and leaves the value as last accepted; InputBox returns its
  // default when cancelled.
  EXPECT_FALSE(InputQuery("Caption", "Prompt", value));
  EXPECT_EQ(value, "new");
  WhenModal([](QWidget& modal) { static_cast<QDialog&>(modal).reject(); });
  EXPECT_EQ(InputBox("Caption", "Prompt", "default"), "default");
}

// A server's reply or a file name that looks like markup is shown as it stands.
TEST(Dialogs, TextsThatLookLikeMarkupAreShownAsTyped) {
  // A server reply containing tags and a link: every label that shows it must use plain text, not
  // rich text.
  const std::string reply = "554 <b>bold</b> <a href=\"http://x\">link</a>";
  std::vector<Qt::TextFormat> formats;
  auto label_formats = [&](QWidget& window) {
    for (const QLabel* label : window.findChildren<QLabel*>())
      if (label->text().contains("<b>")) formats.push_back(label->textFormat());
  };
  WhenModal([&](QWidget& modal) {
    label_formats(modal);
    static_cast<QDialog&>(modal).reject();
  });
  MessageDlg(reply, TMsgDlgType::mtError, TMsgDlgButtons::mbOK);
  WhenModal([&](QWidget& modal) {
    label_formats(modal);
    static_cast<QDialog&>(modal).reject();
  });
  std::string value;
  InputQuery("Caption", reply, value);
  TSampleForm form;
  auto* label = new QLabel(&form);
  label->setText(ToQString(reply));
  form.show();
  label_formats(form);
  form.hide();
  // Three labels are checked: the message box's, the input dialog's prompt and the form's own
  // label.
  EXPECT_EQ(formats, std::vector<Qt::TextFormat>(3, Qt::PlainText));
  // PlainToolTip escapes the angle brackets and wraps the text in a paragraph that keeps its
  // spaces; a text without markup comes back unchanged.
  EXPECT_EQ(PlainToolTip("r<i>ec"), "<p style='white-space:pre'>r&lt;i&gt;ec</p>");
  EXPECT_EQ(PlainToolTip("/home/frms"), "/home/frms");
}

TEST(Dialogs, BrowseFolderForControlShowsTheChoiceOnly) {
  test::TempDir dir;
  QLineEdit edit("/unchanged");
  WhenModal([](QWidget& modal) { static_cast<QDialog&>(modal).reject(); });
  // Cancelling returns false and leaves the edit's text alone.
  EXPECT_FALSE(BrowseFolderForControl("Folder", edit, nullptr));
  EXPECT_EQ(edit.text(), "/unchanged");

  const std::string chosen = dir.File("frms");
  std::filesystem::create_directory(chosen);
  WhenModal([&](QWidget& modal) {
    auto& dialog = static_cast<QFileDialog&>(modal);
    EXPECT_EQ(dialog.windowTitle(), "Folder");
    // Accepting a folder dialog takes the folder it shows; selecting an entry would depend on
    // the asynchronous listing.
    dialog.setDirectory(ToQString(chosen));
    static_cast<QDialog&>(dialog).accept();
  });
  EXPECT_TRUE(BrowseFolderForControl("Folder", edit, nullptr));
  EXPECT_EQ(std::filesystem::path(FromQString(edit.text())), std::filesystem::path(chosen));
}

TEST(Dialogs, FontDialogTakesFamilyPointsStyleAndColour) {
  // The fields are family, point size, bold, italic and colour.
  TFont font{"DejaVu Sans", 9, false, false, RGB(1, 2, 3)};
  WhenModal([](QWidget& modal) { static_cast<QDialog&>(modal).reject(); });
  EXPECT_FALSE(FontDialog(font));
  EXPECT_EQ(font.name, "DejaVu Sans");

  WhenModal([](QWidget& modal) {
    // The font dialog holds a QFontDialog child named FontChooser and a FontColor button; the
    // chooser starts at the font passed in.
    auto& chooser = *modal.findChild<QFontDialog*>("FontChooser");
    EXPECT_EQ(chooser.currentFont().family(), "DejaVu Sans");
    EXPECT_EQ(chooser.currentFont().pointSize(), 9);
    QFont chosen("DejaVu Serif");
    chosen.setPointSize(16);
    chosen.setItalic(true);
    chooser.setCurrentFont(chosen);
    // Registered before the colour button is clicked, since the colour dialog opens its own modal
    // run inside the font dialog's run.
    WhenModalIs<QColorDialog>([](QColorDialog& colors) {
      colors.setCurrentColor(QColor(10, 20, 30));
      colors.accept();
    });
    modal.findChild<QPushButton*>("FontColor")->click();
    static_cast<QDialog&>(modal).accept();
  });
  // Once accepted, every field is taken from the chooser and the colour dialog: italic is set and
  // bold is left off.
  EXPECT_TRUE(FontDialog(font));
  EXPECT_EQ(font.name, "DejaVu Serif");
  EXPECT_EQ(font.size, 16);
  EXPECT_FALSE(font.bold);
  EXPECT_TRUE(font.italic);
  EXPECT_EQ(font.color, RGB(10, 20, 30));
}

// Under the toolkit's Czech texts its font dialog would drop the style it is opened with.
TEST(Dialogs, AFontKeepsItsStyleUnderTheToolkitsCzechTexts) {
  UseToolkitTranslations("cs");
  // Accepting without changes must give back each combination of bold and italic that the font was
  // opened with.
  for (const auto& [bold, italic] : {std::pair{true, true}, {true, false}, {false, true}}) {
    TFont font{"DejaVu Serif", 14, bold, italic, RGB(1, 2, 3)};
    WhenModal([](QWidget& modal) { static_cast<QDialog&>(modal).accept(); });
    EXPECT_TRUE(FontDialog(font));
    EXPECT_EQ(font.bold, bold);
    EXPECT_EQ(font.italic, italic);
  }
  // Switches back to English so that later tests see the default texts.
  UseToolkitTranslations("en");
}

// The toolkit translates its buttons; the captions and the font dialog's own texts are ours.
TEST(Dialogs, CaptionsAndTheFontDialogSpeakTheToolkitsLanguage) {
  const std::pair<TMsgDlgType, std::pair<const char*, const char*>> captions[] = {
      {TMsgDlgType::mtWarning, {"Warning", "Varování"}},
      {TMsgDlgType::mtError, {"Error", "Chyba"}},
      {TMsgDlgType::mtInformation, {"Information", "Informace"}},
      {TMsgDlgType::mtConfirmation, {"Confirm", "Potvrzení"}},
  };
  // The captions, the font dialog's title and its colour button all change with the toolkit's
  // language; the loop ends on English.
  for (const bool czech : {true, false}) {
    UseToolkitTranslations(czech ? "cs" : "en");
    for (const auto& [type, texts] : captions) {
      QString caption;
      WhenModal([&](QWidget& modal) {
        caption = modal.windowTitle();
        static_cast<QDialog&>(modal).reject();
      });
      MessageDlg("?", type, TMsgDlgButtons::mbOK);
      EXPECT_EQ(caption, QString::fromUtf8(czech ? texts.second : texts.first));
    }
    QString title, color;
    WhenModal([&](QWidget& modal) {
      title = modal.windowTitle();
      color = modal.findChild<QPushButton*>("FontColor")->text();
      static_cast<QDialog&>(modal).reject();
    });
    TFont font{"DejaVu Serif", 14, false, false, RGB(1, 2, 3)};
    FontDialog(font);
    EXPECT_EQ(title, QString::fromUtf8(czech ? "Písmo" : "Font"));
    EXPECT_EQ(color, QString::fromUtf8(czech ? "Barva..." : "Color..."));
  }
}

TEST(Image, PictureRectFollowsStretchProportionAndCentre) {
  struct Case {
    bool stretch;
    bool proportional;
    bool center;
    QRect expected;
  };
  // The picture is 40x20 in a 200x150 image. Centred, it sits at (200 - 40) / 2 = 80 and (150 -
  // 20) / 2 = 65. Stretched in proportion, the scale is the smaller of 200 / 40 = 5 and 150 / 20 =
  // 7.5, giving 200x100, which centres at y = 25.
  const Case cases[] = {
      {false, false, false, QRect(0, 0, 40, 20)},  {false, false, true, QRect(80, 65, 40, 20)},
      {true, false, false, QRect(0, 0, 200, 150)}, {true, true, false, QRect(0, 0, 200, 100)},
      {true, true, true, QRect(0, 25, 200, 100)},
  };
  TImage image("Image1");
  image.resize(200, 150);
  image.SetPicture(QImage(40, 20, QImage::Format_RGB32));
  for (const Case& c : cases) {
    image.SetStretch(c.stretch, c.proportional);
    image.SetCenter(c.center);
    EXPECT_EQ(image.PictureRect(), c.expected) << c.stretch << c.proportional << c.center;
  }
}

TEST(TrayIcon, ActivationsMapToDoubleClickAndRightButton) {
  TTrayIcon tray;
  int double_clicks = 0, right_clicks = 0;
  tray.OnDblClick = [&] { ++double_clicks; };
  tray.OnRightClick = [&] {
    ++right_clicks;
    return true;
  };
  // DoubleClick reaches OnDblClick and Context reaches OnRightClick; a single click (Trigger)
  // calls neither.
  tray.Activated(QSystemTrayIcon::DoubleClick);
  tray.Activated(QSystemTrayIcon::Context);
  tray.Activated(QSystemTrayIcon::Trigger);
  EXPECT_EQ(double_clicks, 1);
  EXPECT_EQ(right_clicks, 1);
}

TEST(TrayIcon, ARefusingRightButtonHandlerKeepsTheMenuClosed) {
  TTrayIcon tray;
  QMenu menu;
  menu.addAction("Item");
  tray.SetPopupMenu(&menu);
  bool allow = false;
  // The handler's answer decides whether the popup menu opens.
  tray.OnRightClick = [&] { return allow; };
  tray.Activated(QSystemTrayIcon::Context);
  EXPECT_FALSE(menu.isVisible());
  allow = true;
  tray.Activated(QSystemTrayIcon::Context);
  EXPECT_TRUE(menu.isVisible());
  menu.hide();
}

TEST(TrayIcon, WithoutANotificationAreaTheWindowIsShownAndHidingMinimisesIt) {
  TTrayIcon tray;
  TSampleForm form;
  // Expectations are relative to tray.Shown(), so the test holds with or without a notification
  // area. Without one, the window is shown, and HideIntoTray minimises it instead of hiding it.
  ShowInTrayOrWindow(tray, form);
  EXPECT_EQ(form.isVisible(), !tray.Shown());
  form.show();
  HideIntoTray(tray, form);
  EXPECT_EQ(form.isVisible(), !tray.Shown()) << "still reachable from the task bar";
  EXPECT_EQ(form.isMinimized(), !tray.Shown());
  form.hide();
  // With the icon hidden, HideIntoTray minimises the window even where a notification area exists.
  tray.Hide();
  form.show();
  HideIntoTray(tray, form);
  EXPECT_TRUE(form.isMinimized()) << "a hidden icon leads nowhere";
  form.hide();
}

TEST(WindowSnapshot, RendersAHiddenWindowWithItsCaption) {
  test::TempDir dir;
  TSampleForm form;
  form.SetCaption("Snapshot");
  const QImage image = RenderWindow(form);
  EXPECT_EQ(image.width(), form.width());
  // The image is taller than the form because the rendering includes the caption.
  EXPECT_GT(image.height(), form.height());
  const std::string file = dir.File("form.png");
  SaveWindowPng(form, file);
  EXPECT_FALSE(QImage(ToQString(file)).isNull());
  // A missing folder makes the save throw EFCreateError.
  EXPECT_THROW(SaveWindowPng(form, dir.File("missing/form.png")), EFCreateError);
}

}  // namespace
}  // namespace lkp
