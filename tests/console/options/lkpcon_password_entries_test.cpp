// Passwords and the other texts that leave the console in Windows-1250, as the user types them:
// each is stored exactly as typed or, when it holds a character Windows-1250 lacks, refused with a
// message when the window takes it and kept in its field, never emptied or shortened.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QToolButton>
#include <memory>
#include <string>
#include <vector>

#include "base/kv_lang_manager.h"
#include "base/lkpcon_fm_login.h"
#include "base/ul_pxo_du_pgcontrol.h"
#include "console/options/lkpcon_fm_ipadvopts.h"
#include "console/options/lkpcon_fm_options.h"
#include "console/setupwizard/lkpcon_fm_setupwizard.h"
#include "platform/window_snapshot.h"
#include "platform/windows1250.h"
#include "support/keyboard.h"
#include "support/modal.h"
#include "support/picture_folder.h"
#include "support/xdg_sandbox.h"

namespace lkp {
namespace {

// Types three inputs into the password and credential fields of the options window, the password
// prompt, the IP camera dialog and the setup wizard, and judges each outcome by what the
// Windows-1250 converter says about that input. A storable input must reach the store or the
// window's result unchanged with no message. Any other input must raise exactly one refusal, keep
// the window open or on the field's page, and leave the typed text and the earlier value intact.
// Messages are compared word for word, so the fixture pins the language to English.
constexpr const char* kInputs[] = {"αβγ", "pw☃x", "heslo"};
// A password's characters are never shown.
constexpr const char* kPasswordRefused =
    "Warning: A password cannot hold characters such as Greek or Cyrillic letters or symbols. "
    "Please use others.";

// Only the converter's verdict is used and the converted bytes are thrown away; every storable or
// refused branch in the tests below follows from this call.
bool Storable(const std::string& text) {
  std::string bytes;
  return TryUtf8ToWindows1250(text, bytes);
}

// QString::fromStdString reads the input as UTF-8, so Greek letters and the snowman reach the
// keyboard helper as the characters a user would type.
void Type(QWidget& edit, const std::string& text) {
  test::Type(edit, QString::fromStdString(text));
}

// The characters of `text` that have no Windows-1250 form, each once.
std::string Refused(const std::string& text) {
  std::string bytes, refused;
  TryUtf8ToWindows1250(text, bytes, &refused);
  return refused;
}

class Windows1250Entries : public ::testing::Test {
 protected:
  void SetUp() override { LangManager().SetLanguage(kvlEnglish); }
  void TearDown() override { LangManager().SetLanguage(kvlEnglish); }

  test::XdgSandbox sandbox_;
};

TEST_F(Windows1250Entries, TheOptionsStoreEachPasswordAsTypedOrNotAtAll) {
  Tfm_lkpcon_options options(TOptionsLinks{}, TAskLanguage{});
  options.SetLanguageForThisRun(kvlEnglish);  // whatever the locale says
  auto& pages = options.Child<TPxoPageControl>("PxoPageControl1");
  // Each row ties a password field to the stored value it writes and the page that holds it, so a
  // refusal can be checked against both.
  const struct {
    const char* edit;
    const TScrambledValue& value;
    int page;
  } fields[] = {{"Edit17", rk::RK_LKPCON_UPS, 0},
                {"Edit19", rk::RK_LKPCON_EMAP, 1},
                {"Edit11", rk::RK_LKPCON_FPP, 2},
                {"Edit21", rk::RK_LKPCON_SMPS, 3}};
  // Saving "old" before the inputs gives the store a known value, so a refused input can be told
  // apart from one that cleared or shortened it.
  for (const auto& field : fields) {
    auto& edit = options.Child<QLineEdit>(field.edit);
    edit.setText("old");
    options.BitBtn1Click();
    for (const std::string input : kInputs) {
      SCOPED_TRACE(std::string(field.edit) + " " + input);
      // Moves to another page first (page 1 for the field on page 0, page 0 for the rest), so the
      // page check proves the refusal brought the field back; e.g. Edit11 starts on page 0 and
      // must end on page 2.
      pages.SelectPage(field.page == 0 ? 1 : 0);
      edit.clear();
      Type(edit, input);
      // Created just before the OK press, so it records only the messages raised by this save.
      test::MessageBoxRecorder boxes;
      options.BitBtn1Click();
      EXPECT_EQ(FromQString(edit.text()), input) << "kept as typed";
      if (Storable(input)) {
        EXPECT_TRUE(boxes.shown.empty());
        EXPECT_EQ(options.Store().Read(field.value), input);
      } else {
        EXPECT_EQ(boxes.shown, std::vector<std::string>{kPasswordRefused});
        EXPECT_EQ(options.Store().Read(field.value), "old") << "nothing stored";
        EXPECT_EQ(pages.ActivePageIndex(), field.page) << "the field is shown";
      }
    }
    edit.setText("old");
    options.BitBtn1Click();
  }
}

TEST_F(Windows1250Entries, ThePasswordWindowTakesAPasswordAsTypedOrNotAtAll) {
  for (const std::string input : kInputs) {
    SCOPED_TRACE(input);
    test::MessageBoxRecorder boxes;
    bool open_after_ok = false;
    // Runs while EnterPassword shows the login window modally: it types, presses ToolButton1 and
    // notes whether the window stayed open, and in that case presses ToolButton2 so that
    // EnterPassword can return.
    test::WhenModalIs<Tfm_lkpcon_login>([&](Tfm_lkpcon_login& window) {
      auto& edit = window.Child<QLineEdit>("Edit1");
      edit.clear();
      Type(edit, input);
      window.Child<QToolButton>("ToolButton1").click();
      open_after_ok = window.isVisible();
      EXPECT_EQ(FromQString(edit.text()), input);
      if (open_after_ok) window.Child<QToolButton>("ToolButton2").click();
    });
    // Starts as "old" so a refusal can be seen leaving the caller's string untouched.
    std::string password = "old";
    EXPECT_EQ(EnterPassword("Connection parameters", "Password", password), Storable(input));
    EXPECT_EQ(password, Storable(input) ? input : "old");
    EXPECT_EQ(open_after_ok, !Storable(input));
    EXPECT_EQ(boxes.shown.size(), Storable(input) ? 0u : 1u);
  }
}

// The IP camera's user name and password: the user name, which the window shows, is named in
// the message with its refused characters.
TEST_F(Windows1250Entries, TheCameraDialogTakesItsCredentialsAsTypedOrNotAtAll) {
  const struct {
    const char* edit;
    bool password;
  } fields[] = {{"Edit2", false}, {"Edit3", true}};
  for (const auto& field : fields) {
    for (const std::string input : kInputs) {
      SCOPED_TRACE(std::string(field.edit) + " " + input);
      Tfm_lkpcon_ipadvopts dialog;
      dialog.SetValues("/snapshot.cgi", "admin", "8362");
      test::MessageBoxRecorder boxes;
      bool open_after_ok = false;
      test::WhenModal([&](QWidget&) {
        auto& edit = dialog.Child<QLineEdit>(field.edit);
        edit.clear();
        Type(edit, input);
        dialog.Child<QToolButton>("ToolButton1").click();
        open_after_ok = dialog.isVisible();
        if (open_after_ok) dialog.Child<QToolButton>("ToolButton2").click();
      });
      dialog.ShowModal();
      std::string command, user, password;
      // GetValues returns the field's text even after a refusal, so the typed input is expected
      // rather than the preset "admin" or "8362".
      dialog.GetValues(command, user, password);
      EXPECT_EQ(field.password ? password : user, input) << "kept as typed";
      EXPECT_EQ(dialog.Confirmed(), Storable(input));
      EXPECT_EQ(open_after_ok, !Storable(input));
      if (Storable(input)) {
        EXPECT_TRUE(boxes.shown.empty());
      } else if (field.password) {
        EXPECT_EQ(boxes.shown, std::vector<std::string>{kPasswordRefused});
      } else {
        // Only the user-name field names its refused characters; for "pw☃x" Refused yields "☃",
        // quoted inside the message.
        EXPECT_EQ(boxes.shown,
                  std::vector<std::string>{"Warning: These characters cannot be used here: \"" +
                                           Refused(input) + "\""});
      }
    }
  }
}

TEST_F(Windows1250Entries, TheSetupWizardTakesTheCameraCredentialsAsTypedOrNotAtAll) {
  for (const char* name : {"Edit3", "Edit4"}) {
    for (const std::string input : kInputs) {
      SCOPED_TRACE(std::string(name) + " " + input);
      Tfm_lkpcon_setupwizard wizard;
      wizard.show();
      // The first Next leaves the opening page, then RadioButton5 and a second Next must reach
      // spIpCamera; this is asserted because every later check assumes that page.
      wizard.BitBtn1Click();
      wizard.Child<QAbstractButton>("RadioButton5").click();  // an IP camera
      wizard.BitBtn1Click();
      ASSERT_EQ(wizard.PageIndex(), Tfm_lkpcon_setupwizard::spIpCamera);
      wizard.Child<QLineEdit>("Edit1").setText("127.0.0.1");
      auto& edit = wizard.Child<QLineEdit>(name);
      edit.clear();
      Type(edit, input);
      test::MessageBoxRecorder boxes;
      wizard.BitBtn1Click();
      EXPECT_EQ(FromQString(edit.text()), input) << "kept as typed";
      // Next moves on to spConnectionTest only for a storable input; a refused one keeps the
      // wizard on spIpCamera.
      EXPECT_EQ(wizard.PageIndex(), Storable(input) ? Tfm_lkpcon_setupwizard::spConnectionTest
                                                    : Tfm_lkpcon_setupwizard::spIpCamera);
      EXPECT_EQ(boxes.shown.empty(), Storable(input));
      const TSetupWizardResult result = wizard.Result();
      // Result() carries the typed text whether or not it was accepted.
      EXPECT_EQ(std::string(name) == "Edit4" ? result.ip_password : result.ip_user, input);
      wizard.hide();
    }
  }
}

// The refusal as the user sees it, in both languages.
TEST_F(Windows1250Entries, PicturesOfTheRefusalInBothLanguages) {
  const std::string folder = test::PictureFolder("window_png");
  for (const auto& [language, suffix] :
       std::vector<std::pair<TKvLangType, std::string>>{{kvlCzech, "cz"}, {kvlEnglish, "en"}}) {
    LangManager().SetLanguage(language);
    Tfm_lkpcon_ipadvopts dialog;
    dialog.SetValues("/snapshot.cgi", "admin", "8362");
    std::vector<std::string> shown;
    test::WhenModal([&](QWidget&) {
      auto& user = dialog.Child<QLineEdit>("Edit2");
      user.clear();
      Type(user, "kamera ☃");
      // Registered inside the dialog's handler so it catches the box that ToolButton1 raises; it
      // keeps the text, saves a PNG named by the language suffix and accepts the box.
      test::WhenModalIs<QMessageBox>([&](QMessageBox& box) {
        shown.push_back(FromQString(box.text()));
        SaveWindowPng(box, folder + "/windows1250_refusal_" + suffix + ".png");
        box.accept();
      });
      dialog.Child<QToolButton>("ToolButton1").click();
      // The dialog is still open after the refusal, so ToolButton2 is what lets ShowModal return.
      dialog.Child<QToolButton>("ToolButton2").click();
    });
    dialog.ShowModal();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], language == kvlCzech ? "Tyto znaky zde nelze použít: \"☃\""
                                             : "These characters cannot be used here: \"☃\"");
  }
}

}  // namespace
}  // namespace lkp
