// The setup wizard's pages: the ways through them by system and camera type, the history, the
// close question, the results, the help links and the texts in both languages.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "camserver/lkpsrv_settings.h"
#include "console/camera_server.h"
#include "console/setupwizard_fixture.h"
#include "platform/window_snapshot.h"
#include "support/loopback.h"
#include "support/message_waits.h"
#include "support/modal.h"
#include "support/peer_process.h"
#include "support/picture_folder.h"
#include "support/temp_dir.h"

namespace lkp {
namespace {

using test::CameraServer;
using test::LoopbackListener;
using test::PeerProcess;
using test::QuestionAnswerer;
using test::TempDir;
using test::WaitUntil;
using W = Tfm_lkpcon_setupwizard;
namespace fs = std::filesystem;

// Reads the file line by line, without the line ends. A file that does not exist yet gives an
// empty vector, so the help test can poll the record before the opener script has first written to
// it.
std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream file(path);
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

// Adds helpers for the two pages whose input is not a plain edit: the local device list and the IP
// camera type combo.
class SetupWizardPages : public test::SetupWizardTest {
 protected:
  // Expects exactly one exact match, so a missing or doubled device name fails instead of
  // selecting the wrong item. Because it uses ASSERT inside a void helper, a failure only returns
  // from the helper; the test itself goes on.
  void SelectDevice(const std::string& name) {
    auto& list = Control<QListWidget>("ListBox1");
    const auto found = list.findItems(QString::fromStdString(name), Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << name;
    list.setCurrentItem(found[0]);
  }
  // The user picks the IC-1500, whose presets match the camera peer.
  void ChooseIpCamera(int port) {
    // Item 1 is the IC-1500 in the presets table of the next test. Setting the index from code
    // does not fill the presets; the re-entry test checks this. So the change handler is called by
    // hand, and it fills in the request, user and password that the result checks below expect.
    Control<QComboBox>("ComboBox1").setCurrentIndex(1);
    Wizard().ComboBox1Change();
    Set("Edit1", "127.0.0.1");
    SetPort("SpinEdit1", port);
  }
};

// For each of the nine combinations this test walks forward with Next, recording every page index,
// then finishes and checks the result. It then walks back with Back and checks that the history
// gives the same pages in reverse. The SMTP, FTP, camera and server peers are started once and
// shared by all rows.
TEST_F(SetupWizardPages, EachSystemAndCameraTypeWalksItsPagesForwardAndBack) {
  TempDir mail_folder;
  TempDir ftp_root;
  PeerProcess smtp("smtp_peer.py", {mail_folder.Path()});
  PeerProcess ftp("ftp_peer.py", {ftp_root.Path()});
  PeerProcess camera("ip_camera_peer.py",
                     {"--model", "http", "--user", "admin", "--password", "8362"});
  CameraServer server;
  server.Start();
  const int server_port = server.Port();

  // `pages` lists every index from the system type page up to and including the finished page.
  // `delivery_filled` says whether the e-mail or FTP page gets its fields.
  struct TRow {
    const char* system;
    const char* camera;
    bool delivery_filled;
    std::vector<int> pages;
  };
  const TRow rows[] = {
      {"RadioButton1", "RadioButton4", false, {0, 1, 2, 5, 6}},
      {"RadioButton1", "RadioButton5", false, {0, 1, 3, 5, 6}},
      {"RadioButton1", "RadioButton6", false, {0, 1, 4, 5, 6}},
      {"RadioButton2", "RadioButton4", true, {0, 1, 2, 5, 7, 8, 6}},
      // Without the e-mail fields the test page is passed over, and so is it going back.
      {"RadioButton2", "RadioButton5", false, {0, 1, 3, 5, 7, 6}},
      {"RadioButton2", "RadioButton6", true, {0, 1, 4, 5, 7, 8, 6}},
      {"RadioButton3", "RadioButton4", false, {0, 1, 2, 5, 9, 6}},
      {"RadioButton3", "RadioButton5", true, {0, 1, 3, 5, 9, 10, 6}},
      {"RadioButton3", "RadioButton6", true, {0, 1, 4, 5, 9, 10, 6}},
  };
  // The counter goes up once per row, so system_index / 3 gives 0,0,0,1,1,1,2,2,2, which matches
  // the system order of the rows.
  int system_index = 0;
  for (const TRow& row : rows) {
    SCOPED_TRACE(std::string(row.system) + " " + row.camera);
    // Each row gets a fresh wizard, so no history or field values carry over. Assigning it
    // destroys the previous wizard, including the fixture's.
    wizard_ = std::make_unique<Tfm_lkpcon_setupwizard>();
    wizard_->show();
    QuestionAnswerer answerer(QMessageBox::No);
    Choose(row.system);
    std::vector<int> pages = {Wizard().PageIndex()};
    // The cap of 10 steps ends a walk that never reaches the finished page. The longest row needs
    // only 6 clicks.
    for (int step = 0; step < 10 && Wizard().PageIndex() != W::spFinished; ++step) {
      switch (Wizard().PageIndex()) {
        case W::spCameraType:
          Choose(row.camera);
          break;
        case W::spLocalDevice:
          SelectDevice("Test pattern");
          break;
        case W::spIpCamera:
          ChooseIpCamera(camera.Port());
          break;
        case W::spCameraServer:
          Set("Edit5", "127.0.0.1");
          SetPort("SpinEdit2", server_port);
          break;
        case W::spEmail:
          // Left empty, the page must still allow Next. The row's expected pages show that the
          // test page after it is then skipped.
          if (!row.delivery_filled) break;
          Set("Edit13", "alarm@example.cz");
          Set("Edit14", "127.0.0.1");
          SetPort("SpinEdit3", smtp.Port());
          Set("Edit16", "camera@example.cz");
          break;
        case W::spFtp:
          if (!row.delivery_filled) break;
          Set("Edit7", "127.0.0.1");
          SetPort("SpinEdit4", ftp.Port());
          Set("Edit10", "larkos");
          Set("Edit11", "heslo");
          break;
        default:
          break;
      }
      // The three label texts are appended to the failure message, so a disabled Next shows what
      // those pages reported.
      ASSERT_TRUE(NextEnabled()) << "page " << Wizard().PageIndex() << ": " << TextOf("Label26")
                                 << TextOf("Label37") << TextOf("Label47");
      Wizard().BitBtn1Click();
      pages.push_back(Wizard().PageIndex());
    }
    EXPECT_EQ(pages, row.pages);
    EXPECT_TRUE(Wizard().Modified());

    // On the finished page, Next completes the wizard: it hides itself and asks no close question.
    Wizard().BitBtn1Click();
    EXPECT_FALSE(Wizard().isVisible());
    EXPECT_TRUE(answerer.Questions().empty()) << "no question after Finish";
    const TSetupWizardResult result = Wizard().Result();
    EXPECT_TRUE(result.finished);
    EXPECT_EQ(static_cast<int>(result.system_type), system_index++ / 3);
    switch (result.camera_type) {
      case TWizardCameraType::kLocalDevice:
        EXPECT_EQ(result.device_name, "Test pattern");
        break;
      case TWizardCameraType::kIpCamera:
        // The kind, request, user and password were never typed. They come from the IC-1500
        // preset, whose values the camera peer was started with.
        EXPECT_EQ(result.ip_kind, 2);
        EXPECT_EQ(result.ip_host, "127.0.0.1");
        EXPECT_EQ(result.ip_port, camera.Port());
        EXPECT_EQ(result.ip_command, "/snapshot.cgi");
        EXPECT_EQ(result.ip_user, "admin");
        EXPECT_EQ(result.ip_password, "8362");
        break;
      case TWizardCameraType::kCameraServer:
        EXPECT_EQ(result.server_host, "127.0.0.1");
        EXPECT_EQ(result.server_port, server_port);
        break;
    }
    // Mail fields are checked only for security rows and FTP fields only for webcam rows. Rows
    // left unfilled keep whatever the defaults are.
    if (row.delivery_filled && result.system_type == TWizardSystemType::kSecurity) {
      EXPECT_EQ(result.mail_recipient, "alarm@example.cz");
      EXPECT_EQ(result.smtp_host, "127.0.0.1");
      EXPECT_EQ(result.smtp_port, smtp.Port());
      EXPECT_EQ(result.mail_sender, "camera@example.cz");
    }
    if (row.delivery_filled && result.system_type == TWizardSystemType::kWebcam) {
      EXPECT_EQ(result.ftp_host, "127.0.0.1");
      EXPECT_EQ(result.ftp_port, ftp.Port());
      // The directory was never typed, so "/" is the default that PortsStayWithinTheirRange also
      // checks.
      EXPECT_EQ(result.ftp_directory, "/");
      EXPECT_EQ(result.ftp_user, "larkos");
      EXPECT_EQ(result.ftp_password, "heslo");
    }

    // Back starts from the finished page and must retrace the forward history exactly, skipping a
    // passed-over test page here too. Next stays enabled on each page because the fields keep
    // their values.
    std::vector<int> back = {Wizard().PageIndex()};
    for (int step = 0; step < 10 && Wizard().PageIndex() != W::spSystemType; ++step) {
      Wizard().BitBtn2Click();
      back.push_back(Wizard().PageIndex());
      EXPECT_TRUE(NextEnabled());
    }
    EXPECT_EQ(back, std::vector<int>(row.pages.rbegin(), row.pages.rend()));
    // One more Back on page 0, where the history is empty, must leave the page unchanged.
    Wizard().BitBtn2Click();
    EXPECT_EQ(Wizard().PageIndex(), W::spSystemType) << "an empty history goes nowhere";
  }
  // The test mails and files of the filled rows: one mail per security row, no file left.
  EXPECT_TRUE(fs::exists(mail_folder.File("mail2.json")));
  // A third mail would mean the unfilled security row also sent one.
  EXPECT_FALSE(fs::exists(mail_folder.File("mail3.json")));
  EXPECT_TRUE(fs::is_empty(ftp_root.Path()));
}

// Each type in the combo fills in its own preset, overwriting whatever was typed. Re-entering the
// page resets the combo to item 0 and kind 0 but keeps the typed texts. Next depends on a fresh
// edit of the host, not just on text being present.
TEST_F(SetupWizardPages, ReenteringTheIpCameraPageRefillsTheTypesAndKeepsTheTexts) {
  Wizard().BitBtn1Click();
  Choose("RadioButton5");
  Wizard().BitBtn1Click();
  ASSERT_EQ(Wizard().PageIndex(), W::spIpCamera);
  auto& types = Control<QComboBox>("ComboBox1");
  // The combo is filled with four types each time the page is entered.
  ASSERT_EQ(types.count(), 4);
  EXPECT_EQ(types.currentIndex(), 0);
  EXPECT_FALSE(NextEnabled());

  // Each choice fills in its own request, user and password.
  struct TPreset {
    int item;
    const char* text;
    int kind;
    const char* command;
    const char* user;
    const char* password;
  };
  const TPreset presets[] = {
      {1, "IP Camera Edimax IC-1500", 2, "/snapshot.cgi", "admin", "8362"},
      {2, "IP Camera DLink DSC-900", 1, "/MJPEG.CGI HTTP/1.1", "", ""},
      {3, "IP MJPEG Camera", 3, "", "", ""},
      {0, "IP Camera Edimax IC-1000", 0, "", "", ""},
  };
  for (const TPreset& preset : presets) {
    SCOPED_TRACE(preset.text);
    // Old values are written before each choice, so even an empty preset has to overwrite them.
    Set("Edit2", "old command");
    Set("Edit3", "old user");
    Set("Edit4", "old password");
    types.setCurrentIndex(preset.item);
    Wizard().ComboBox1Change();
    EXPECT_EQ(types.currentText().toStdString(), preset.text);
    EXPECT_EQ(Wizard().Result().ip_kind, preset.kind);
    EXPECT_EQ(Control<QLineEdit>("Edit2").text().toStdString(), preset.command);
    EXPECT_EQ(Control<QLineEdit>("Edit3").text().toStdString(), preset.user);
    EXPECT_EQ(Control<QLineEdit>("Edit4").text().toStdString(), preset.password);
    EXPECT_FALSE(NextEnabled()) << "no host yet";
  }

  // DLink is picked so that its command can later be seen surviving the re-entry while the combo
  // goes back to item 0.
  types.setCurrentIndex(2);
  Wizard().ComboBox1Change();
  Set("Edit1", "camera.local");
  EXPECT_TRUE(NextEnabled());
  Wizard().BitBtn2Click();
  ASSERT_EQ(Wizard().PageIndex(), W::spCameraType);
  Wizard().BitBtn1Click();
  ASSERT_EQ(Wizard().PageIndex(), W::spIpCamera);
  EXPECT_EQ(types.count(), 4);
  EXPECT_EQ(types.currentIndex(), 0);
  EXPECT_EQ(Wizard().Result().ip_kind, 0);
  EXPECT_EQ(Control<QLineEdit>("Edit1").text(), "camera.local");
  EXPECT_EQ(Control<QLineEdit>("Edit2").text(), "/MJPEG.CGI HTTP/1.1") << "no presets by code";
  // The kept host alone does not enable Next after re-entry. Only a new edit enables it, and
  // clearing the host disables it again.
  EXPECT_FALSE(NextEnabled());
  Set("Edit1", "camera.local2");
  EXPECT_TRUE(NextEnabled());
  Set("Edit1", "");
  EXPECT_FALSE(NextEnabled());
}

// With the default camera choice, two Next clicks reach the local device page, where Next waits
// for a selected device. The camera server page waits for a host name instead, and unlike the IP
// camera page it keeps Next enabled after going back and forth.
TEST_F(SetupWizardPages, NextWaitsForADeviceOrAServerName) {
  Wizard().BitBtn1Click();
  Wizard().BitBtn1Click();
  ASSERT_EQ(Wizard().PageIndex(), W::spLocalDevice);
  EXPECT_FALSE(NextEnabled());
  auto& devices = Control<QListWidget>("ListBox1");
  EXPECT_FALSE(devices.findItems("Test pattern", Qt::MatchExactly).isEmpty());
  SelectDevice("Test pattern");
  EXPECT_TRUE(NextEnabled());

  Wizard().BitBtn2Click();
  Choose("RadioButton6");
  Wizard().BitBtn1Click();
  ASSERT_EQ(Wizard().PageIndex(), W::spCameraServer);
  EXPECT_FALSE(NextEnabled());
  Set("Edit5", "server.local");
  EXPECT_TRUE(NextEnabled());
  Wizard().BitBtn2Click();
  Wizard().BitBtn1Click();
  EXPECT_TRUE(NextEnabled()) << "the name is still there";
}

// Each port spin box clamps out-of-range values to 1..65535. The defaults are read from a wizard
// that was never shown.
TEST_F(SetupWizardPages, PortsStayWithinTheirRange) {
  for (const char* spin : {"SpinEdit1", "SpinEdit2", "SpinEdit3", "SpinEdit4"}) {
    SCOPED_TRACE(spin);
    auto& box = Control<QSpinBox>(spin);
    box.setValue(0);
    EXPECT_EQ(box.value(), 1);
    box.setValue(99999);
    EXPECT_EQ(box.value(), 65535);
  }
  const TSetupWizardResult defaults = Tfm_lkpcon_setupwizard().Result();
  EXPECT_EQ(defaults.ip_port, 80);
  EXPECT_EQ(defaults.server_port, 5431);
  EXPECT_EQ(defaults.smtp_port, 25);
  EXPECT_EQ(defaults.ftp_port, 21);
  EXPECT_EQ(defaults.ftp_directory, "/");
  EXPECT_FALSE(defaults.finished);
}

// A fresh wizard already counts as modified, so Close asks every time. No keeps the wizard open
// and Yes hides it. Each answerer lives only in its own block, so its timer stops before the next
// answer is set.
TEST_F(SetupWizardPages, ClosingAsksWhileModifiedAndOnlyYesCloses) {
  EXPECT_TRUE(Wizard().Modified()) << "the default choices count as a change";
  {
    QuestionAnswerer answerer(QMessageBox::No);
    Wizard().BitBtn3Click();
    EXPECT_EQ(answerer.Questions(), std::vector<std::string>{"Close without saving?"});
    EXPECT_TRUE(Wizard().isVisible());
  }
  {
    QuestionAnswerer answerer(QMessageBox::Yes);
    Wizard().BitBtn3Click();
    EXPECT_EQ(answerer.Questions().size(), 1u);
    EXPECT_FALSE(Wizard().isVisible());
  }
  EXPECT_FALSE(Wizard().Result().finished);
}

TEST_F(SetupWizardPages, RunModallyClosedWithoutFinishing) {
  // The fixture's wizard is hidden so that the only modal window is the one RunSetupWizard
  // creates. That wizard is closed through its own Close button and Yes, and the result holds the
  // default system and camera with finished false.
  wizard_->hide();
  QuestionAnswerer answerer(QMessageBox::Yes);
  test::WhenModalIs<Tfm_lkpcon_setupwizard>(
      [](Tfm_lkpcon_setupwizard& modal) { modal.Child<QPushButton>("BitBtn3").click(); });
  const TSetupWizardResult result = RunSetupWizard(nullptr);
  EXPECT_FALSE(result.finished);
  EXPECT_EQ(result.system_type, TWizardSystemType::kMonitoring);
  EXPECT_EQ(result.camera_type, TWizardCameraType::kLocalDevice);
  EXPECT_EQ(answerer.Questions().size(), 1u);
}

TEST_F(SetupWizardPages, HelpAndPicturesOpenTheMakersHelpPage) {
  TempDir root;
  const std::string record = root.File("opened.txt");
  fs::create_directories(root.File("bin"));
  const std::string opener = root.File("bin/xdg-open");
  // The fake xdg-open appends each argument as a line to the record. Because it is put first on
  // PATH, every URL the wizard opens can be checked without starting a browser.
  std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> " << record << "\n";
  // owner_all includes the execute bit, so the shell can run the script.
  fs::permissions(opener, fs::perms::owner_all);
  const std::string path = std::getenv("PATH");
  setenv("PATH", (root.File("bin") + ":" + path).c_str(), 1);

  // With an empty maker host these two clicks must open nothing. The final comparison would catch
  // any extra line they wrote.
  setenv("LKP_MAKER_HOST", "", 1);
  Wizard().BitBtn4Click();
  Wizard().Image6Click();

  setenv("LKP_MAKER_HOST", "maker.example", 1);
  struct TLink {
    TKvLangType language;
    // This is a pointer to a member, called through `(Wizard().*link.click)()`, so one table
    // drives every button and picture.
    void (Tfm_lkpcon_setupwizard::*click)();
    const char* url;
  };
  const std::string page = "http://maker.example/help.php?kvlg=";
  // Czech links add a `k=` key for each picture. English links carry only the language, whichever
  // button or picture was clicked.
  const TLink links[] = {
      {kvlCzech, &W::BitBtn4Click, "kvlCzech"},
      {kvlCzech, &W::Image6Click, "kvlCzech&k=examp1"},
      {kvlCzech, &W::Image7Click, "kvlCzech&k=examp2"},
      {kvlCzech, &W::Image10Click, "kvlCzech&k=server"},
      {kvlEnglish, &W::BitBtn4Click, "kvlEnglish"},
      {kvlEnglish, &W::Image6Click, "kvlEnglish"},
      {kvlEnglish, &W::Image10Click, "kvlEnglish"},
  };
  std::vector<std::string> expected;
  for (const TLink& link : links) {
    LangManager().SetLanguage(link.language);
    (Wizard().*link.click)();
    expected.push_back(page + link.url);
    // One at a time, so the record keeps their order.
    ASSERT_TRUE(WaitUntil([&] { return Lines(record).size() == expected.size(); }));
  }
  EXPECT_EQ(Lines(record), expected) << "nothing opened without a maker's host";
  // PATH and the host variable are restored so later tests see the environment unchanged.
  setenv("PATH", path.c_str(), 1);
  unsetenv("LKP_MAKER_HOST");
}

// For each language this test checks the title, two sample radio texts and the four buttons. It
// then checks that every label and every non-picture button on every page has text, and saves a
// snapshot of each page.
TEST_F(SetupWizardPages, EveryPageShowsItsTextsInBothLanguages) {
  const std::string folder = test::PictureFolder("window_png");
  // Written by the tests as they run, not by the language table.
  const std::vector<std::string> set_by_tests = {"Label25", "Label26", "Label36",
                                                 "Label37", "Label46", "Label47"};
  auto& pages = Control<QStackedWidget>("PageControl1");
  // Comparing against kPageCount makes the loop below cover every page the wizard has.
  ASSERT_EQ(pages.count(), W::kPageCount);
  for (const TKvLangType language : {kvlCzech, kvlEnglish}) {
    LangManager().SetLanguage(language);
    const bool czech = language == kvlCzech;
    EXPECT_EQ(Wizard().windowTitle().toStdString(),
              czech ? "Průvodce nastavením Larkos Pro" : "The wizard for Larkos Pro setup");
    EXPECT_EQ(Control<QAbstractButton>("RadioButton1").text().toStdString(),
              czech ? "Dohledový sytém" : "Monitoring system");
    EXPECT_EQ(Control<QAbstractButton>("RadioButton4").text().toStdString(),
              czech ? "Lokální kamera (USB, V4L2)" : "Local camera (USB, V4L2)");
    for (const char* button : {"BitBtn1", "BitBtn2", "BitBtn3", "BitBtn4"})
      EXPECT_FALSE(Control<QPushButton>(button).text().isEmpty()) << button;
    for (int page = 0; page < pages.count(); ++page) {
      SCOPED_TRACE("page " + std::to_string(page));
      pages.setCurrentIndex(page);
      int texts = 0;
      // findChildren searches recursively, so controls nested inside panels on a page are checked
      // too.
      for (QWidget* child : pages.widget(page)->findChildren<QWidget*>()) {
        const std::string name = child->objectName().toStdString();
        if (std::find(set_by_tests.begin(), set_by_tests.end(), name) != set_by_tests.end())
          continue;
        QString text;
        if (auto* label = qobject_cast<QLabel*>(child))
          text = label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(child);
                 button && !name.starts_with("Image"))
          text = button->text();
        else
          continue;
        EXPECT_FALSE(text.isEmpty()) << name;
        ++texts;
      }
      EXPECT_GT(texts, 0);
      // Pages are switched directly rather than with Next, so no input is needed to reach them.
      // The file name carries the page number and a _cz or _en suffix.
      SaveWindowPng(Wizard(), folder + "/fm_lkpcon_setupwizard_" + std::to_string(page) +
                                  (czech ? "_cz.png" : "_en.png"));
    }
  }
}

}  // namespace
}  // namespace lkp
