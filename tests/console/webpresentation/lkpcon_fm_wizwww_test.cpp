// The web presentation wizard window: page flow, settings, preview and the upload to a real FTP
// server, with its retry question and break.
#include "console/webpresentation/lkpcon_fm_wizwww.h"

#include <gtest/gtest.h>
#include <QAbstractItemModel>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/kv_lang_manager.h"
#include "base/maker_host.h"
#include "console/lang/fm_lkpcon_wizwww_lgd.h"
#include "console/options/lkpcon_fm_options.h"
#include "console/settings/lkpcon_store.h"
#include "console/webpresentation/lkpcon_wizwww_files.h"
#include "console/webpresentation/lkpcon_wizwww_pages.h"
#include "platform/controls.h"
#include "platform/exceptions.h"
#include "platform/window_snapshot.h"
#include "platform/windows1250.h"
#include "support/keyboard.h"
#include "support/message_waits.h"
#include "support/modal.h"
#include "support/peer_process.h"
#include "support/picture_folder.h"
#include "support/temp_dir.h"
#include "support/xdg_sandbox.h"

namespace lkp {
namespace {

using test::PeerProcess;
using test::TempDir;
using test::Type;
using test::WaitUntil;
using test::WhenModalIs;
namespace fs = std::filesystem;

// Reads the whole file as bytes; a file that cannot be opened reads as an empty string.
std::string ReadText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The names in `folder`, sorted so lists compare in a fixed order; a missing folder gives an empty
// list, so tests can check that a folder was never made.
std::vector<std::string> FileNames(const std::string& folder) {
  std::vector<std::string> names;
  if (!fs::exists(folder)) return names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Each test runs in an XDG sandbox with its own store, a presentation folder data_ and server_,
// the root a peer FTP server serves. The wizard reads ftp_ through a callback whenever it needs
// the FTP fields, and ftp_reads_ counts those reads to tell whether an upload was tried. log_
// keeps every line the wizard writes to its log.
class WizwwwTest : public ::testing::Test {
 protected:
  // Every test starts in Czech, since other tests switch the shared language.
  void SetUp() override { LangManager().SetLanguage(kvlCzech); }

  // Starts the FTP peer script serving server_, with extra options such as --stall-store, and
  // points ftp_ at the port it reports; without it ftp_ keeps port 21.
  void StartPeer(const std::vector<std::string>& options = {}) {
    std::vector<std::string> arguments{server_.Path()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    peer_ = std::make_unique<PeerProcess>("ftp_peer.py", arguments);
    ftp_.host.port = peer_->Port();
  }

  // Builds a fresh wizard over the fixture's store, folder, FTP callback and picture, so picture_
  // must be set before the call; replacing wizard_ destroys the one opened before.
  Tfm_lkpcon_wizwww& Open() {
    TWizwwwLinks links;
    links.store = &store_;
    links.presentation_folder = data_.Path();
    links.ftp_fields = [this] {
      ++ftp_reads_;
      return ftp_;
    };
    links.picture = picture_;
    wizard_ = std::make_unique<Tfm_lkpcon_wizwww>(std::move(links));
    wizard_->show();
    // The log is emptied when a generation ends; the test keeps its own copy.
    auto* log = wizard_->findChild<QListWidget*>("ListBox1");
    // Each inserted row's text is copied as it arrives, so the lines outlive the wizard's clearing
    // of its list.
    QObject::connect(log->model(), &QAbstractItemModel::rowsInserted, log,
                     [this, log](const QModelIndex&, int first, int) {
                       log_.push_back(FromQString(log->item(first)->text()));
                     });
    return *wizard_;
  }

  template <class T>
  T& Child(const char* name) {
    // Dereferences the findChild result, so the name must exist in the wizard.
    return *wizard_->findChild<T*>(name);
  }
  void Click(const char* name) { Child<QPushButton>(name).click(); }
  // The upload commands in the log, in order: a line "STOR lkp.js" gives "lkp.js".
  std::vector<std::string> Stored() const {
    std::vector<std::string> stores;
    for (const std::string& line : log_)
      if (line.rfind("STOR ", 0) == 0) stores.push_back(line.substr(5));
    return stores;
  }
  // The pages the wizard's current choices give.
  TWebPresentation Expected() const {
    // The scheme is the colour list's current choice; the other fields are the wizard's defaults,
    // and tests then set what they changed, such as show_header.
    TWebPresentation presentation;
    presentation.scheme = wizard_->findChild<QComboBox*>("ComboBox1")->currentData().toInt();
    presentation.picture_size = 0;
    presentation.page_type = wptInlineFrame;
    presentation.refresh = 3;
    presentation.picture_file_name = "camera.jpg";
    presentation.maker_host = MakerHost();
    return presentation;
  }

  test::XdgSandbox sandbox_;
  TLkpconStore store_;
  TempDir data_;
  TempDir server_;
  std::unique_ptr<PeerProcess> peer_;
  // The host fields, then the remote directory; StartPeer replaces the port.
  TWizwwwFtp ftp_{{"127.0.0.1", "larkos", "heslo", 21, true}, "/www/kamera"};
  int ftp_reads_ = 0;
  std::optional<TBitmap> picture_;
  std::unique_ptr<Tfm_lkpcon_wizwww> wizard_;
  std::vector<std::string> log_;
};

TEST_F(WizwwwTest, TheTextTableNamesTheWindowsPartsAndKeepsItsEmptyAndCzechTexts) {
  const TLangTable& table = lang_tables::fm_lkpcon_wizwww;
  // The table declares 38 texts; keys 1 to 36 are checked to name something real.
  ASSERT_EQ(table.constant("KV_LANG_CONST_MAX"), "38");
  Tfm_lkpcon_wizwww& wizard = Open();
  for (int n = 1; n <= 36; ++n) {
    const std::string key = table.key(n);
    // The part of a key after its first dot must be the window's name, a child of the window, or
    // start with "lgs_".
    const std::string name = key.substr(key.find('.') + 1);
    EXPECT_TRUE(name == wizard.Name() || name.rfind("lgs_", 0) == 0 ||
                wizard.findChild<QObject*>(ToQString(name)) != nullptr)
        << key;
  }
  // Texts 22 and 32 are each empty in one language; the panels that show them are checked below to
  // follow a switch either way.
  EXPECT_EQ(table.text(kvlEnglish, 22), "");
  EXPECT_EQ(table.text(kvlCzech, 32), "");
  EXPECT_EQ(table.text(kvlCzech, 22), "Počkejte, prosím...");
  EXPECT_EQ(table.text(kvlEnglish, 32), "Wait, please...");
  // The transfer's outcome, the retry question and the close question in English too.
  EXPECT_EQ(table.text(kvlEnglish, 29),
            "The transfer of the web presentation ended with an error. Try again");
  // Texts 28 to 30 are translated, not copied from Czech.
  for (int n = 28; n <= 30; ++n) EXPECT_NE(table.text(kvlEnglish, n), table.text(kvlCzech, n));
  // The please-wait panels follow a switch to the language whose text is empty.
  LangManager().SetLanguage(kvlEnglish);
  EXPECT_EQ(wizard.findChild<TPanel*>("Panel11")->Caption(), "");
  EXPECT_EQ(wizard.findChild<TPanel*>("Panel1")->Caption(), "Wait, please...");
  LangManager().SetLanguage(kvlCzech);
  EXPECT_EQ(wizard.findChild<TPanel*>("Panel11")->Caption(), "Počkejte, prosím...");
  EXPECT_EQ(wizard.findChild<TPanel*>("Panel1")->Caption(), "");
}

TEST_F(WizwwwTest, NextAndBackFollowTheChoices) {
  struct TCase {
    bool visit_book;
    bool text;
    std::vector<int> pages;
  };
  // Each case gives the stored visit book and text flags and the pages Next must visit: the visit
  // book page comes after the design page, the intro text page before sending.
  const TCase cases[] = {
      {false, false, {wpDesign, wpParameters, wpSend}},
      {false, true, {wpDesign, wpParameters, wpIntroText, wpSend}},
      {true, false, {wpDesign, wpVisitBook, wpParameters, wpSend}},
      {true, true, {wpDesign, wpVisitBook, wpParameters, wpIntroText, wpSend}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "visit book " << c.visit_book << ", text " << c.text);
    store_.Write(rk::RK_LKPCON_VSB, c.visit_book);
    store_.Write(rk::RK_LKPCON_WWWTEXT, c.text);
    Tfm_lkpcon_wizwww& wizard = Open();
    EXPECT_FALSE(Child<QCheckBox>("CheckBox8").isVisible()) << "only a stored value turns it on";
    std::vector<int> visited{wizard.PageIndex()};
    for (size_t i = 1; i < c.pages.size(); ++i) {
      wizard.BitBtn1Click();
      visited.push_back(wizard.PageIndex());
    }
    EXPECT_EQ(visited, c.pages);
    // Counts down from the page before the last to the first, so Back retraces the path.
    for (size_t i = c.pages.size() - 1; i-- > 0;) {
      wizard.BitBtn2Click();
      EXPECT_EQ(wizard.PageIndex(), c.pages[i]);
    }
    wizard.BitBtn2Click();  // nothing left to go back to
    EXPECT_EQ(wizard.PageIndex(), wpDesign);
    EXPECT_TRUE(wizard.isVisible());
    // Destroys the wizard so the next case opens one that reads the newly stored flags.
    wizard_.reset();
  }
}

TEST_F(WizwwwTest, EachPageShowsItsDescription) {
  Tfm_lkpcon_wizwww& wizard = Open();
  // Ticking CheckBox2 adds the intro text page, so four pages with their own descriptions are
  // passed.
  Child<QCheckBox>("CheckBox2").click();
  const char* const starts[] = {"Vyberte, prosím, základní", "Zde vyberte parametry",
                                "Do textového pole", "Hotovou internetovou"};
  for (const char* start : starts) {
    // The pointer comparison skips Next only before the first description.
    if (start != starts[0]) wizard.BitBtn1Click();
    EXPECT_TRUE(Child<QLabel>("Label10").text().startsWith(QString::fromUtf8(start)))
        << FromQString(Child<QLabel>("Label10").text());
  }
  EXPECT_EQ(wizard.PageIndex(), wpSend);
}

TEST_F(WizwwwTest, TheColourListIsSortedByTheLanguageAndKeepsTheStoredScheme) {
  Tfm_lkpcon_wizwww& wizard = Open();
  auto& colours = Child<QComboBox>("ComboBox1");
  // Each entry's data is the scheme number, the value that is stored; the list's order only
  // follows the names.
  ASSERT_EQ(colours.count(), 15);
  // Czech collation puts "Č" right after "C", before "M".
  EXPECT_EQ(FromQString(colours.itemText(0)), "Černý");
  EXPECT_EQ(colours.itemData(0).toInt(), 14);
  EXPECT_EQ(FromQString(colours.itemText(14)), "Zelený 3");
  EXPECT_EQ(colours.currentIndex(), 0) << "nothing stored: the first is chosen";
  EXPECT_FALSE(wizard.Modified());

  // Picks scheme 9 by its data, whatever its position, which marks the window modified.
  colours.setCurrentIndex(colours.findData(9));
  EXPECT_TRUE(wizard.Modified());
  LangManager().SetLanguage(kvlEnglish);
  EXPECT_EQ(FromQString(colours.itemText(0)), "Baby rose");
  EXPECT_EQ(FromQString(colours.currentText()), "Light grey");
  EXPECT_EQ(colours.currentData().toInt(), 9);
  // Saving clears the modified mark; the switch back to Czech re-sorts the names yet keeps scheme
  // 9 chosen.
  wizard.SaveSettings();
  LangManager().SetLanguage(kvlCzech);
  EXPECT_FALSE(wizard.Modified()) << "a language switch changes no setting";
  EXPECT_EQ(colours.currentData().toInt(), 9);
}

TEST_F(WizwwwTest, SettingsSurviveARoundTrip) {
  Tfm_lkpcon_wizwww& wizard = Open();
  auto& colours = Child<QComboBox>("ComboBox1");
  colours.setCurrentIndex(colours.findData(11));
  Child<QCheckBox>("CheckBox1").setChecked(true);
  Child<QCheckBox>("CheckBox2").setChecked(true);
  Child<QCheckBox>("CheckBox8").setChecked(true);
  Child<QCheckBox>("CheckBox9").setChecked(true);
  Child<QLineEdit>("Edit2").setText("/tmp/záhlaví.jpg");
  Child<QComboBox>("ComboBox2").setCurrentIndex(2);
  Child<QComboBox>("ComboBox3").setCurrentIndex(0);
  Child<QComboBox>("ComboBox4").setCurrentIndex(9);
  Child<QLineEdit>("Edit1").setText("Kateřina");
  Child<QLineEdit>("Edit3").setText("tajné heslo");
  Child<QPlainTextEdit>("Memo1").setPlainText("Vítejte <b>u nás</b>\npříliš žluťoučký");
  // Saves every control's value; a fresh wizard then reads them back.
  wizard.SaveSettings();
  EXPECT_FALSE(wizard.Modified());

  EXPECT_EQ(store_.Read(rk::RK_LKPCON_CSH), 11);
  EXPECT_EQ(store_.Read(rk::RK_LKPCON_VISBOOKPASSW), "tajné heslo");
  // Read by the key's name as a plain string, the stored password differs from what was typed, so
  // it is kept in another form.
  EXPECT_NE(store_.ReadString("RK_LKPCON_VISBOOKPASSW", ""), "tajné heslo");
  const auto intro = store_.Read(rk::RK_LKPCON_WWWINTROTEXT);
  ASSERT_TRUE(intro.has_value());
  // The intro text is stored as Windows-1250 bytes with CRLF line ends and a final CRLF; the memo
  // gets it back with "\n" and no final break.
  EXPECT_EQ(std::string(intro->begin(), intro->end()),
            Utf8ToWindows1250("Vítejte <b>u nás</b>\r\npříliš žluťoučký\r\n"));

  // Destroys the wizard and opens another over the same store.
  wizard_.reset();
  Open();
  EXPECT_EQ(Child<QComboBox>("ComboBox1").currentData().toInt(), 11);
  for (const char* name : {"CheckBox1", "CheckBox2", "CheckBox8", "CheckBox9"})
    EXPECT_TRUE(Child<QCheckBox>(name).isChecked()) << name;
  EXPECT_EQ(FromQString(Child<QLineEdit>("Edit2").text()), "/tmp/záhlaví.jpg");
  EXPECT_EQ(Child<QComboBox>("ComboBox2").currentIndex(), 2);
  EXPECT_EQ(Child<QComboBox>("ComboBox3").currentIndex(), 0);
  EXPECT_EQ(Child<QComboBox>("ComboBox4").currentIndex(), 9);
  EXPECT_EQ(FromQString(Child<QLineEdit>("Edit1").text()), "Kateřina");
  EXPECT_EQ(FromQString(Child<QLineEdit>("Edit3").text()), "tajné heslo");
  EXPECT_EQ(FromQString(Child<QPlainTextEdit>("Memo1").toPlainText()),
            "Vítejte <b>u nás</b>\npříliš žluťoučký");
  EXPECT_FALSE(wizard_->Modified());
}

// A value that cannot be stored (here put in by the program, past the typing rules) leaves every
// setting as it was and the window modified.
TEST_F(WizwwwTest, ASaveThatFailsWritesNothing) {
  Tfm_lkpcon_wizwww& wizard = Open();
  auto& colours = Child<QComboBox>("ComboBox1");
  colours.setCurrentIndex(colours.findData(5));
  Child<QPlainTextEdit>("Memo1").setPlainText("nový text");
  // Cyrillic letters have no Windows-1250 form, so this password cannot be stored.
  Child<QLineEdit>("Edit3").setText(QString::fromUtf8("Жук"));
  // The save throws EConvertError before writing anything: scheme 5 and the new intro text never
  // reach the store, which still gives 0 and no intro.
  EXPECT_THROW(wizard.SaveSettings(), EConvertError);
  EXPECT_TRUE(wizard.Modified());
  EXPECT_EQ(store_.Read(rk::RK_LKPCON_CSH), 0);
  EXPECT_FALSE(store_.Read(rk::RK_LKPCON_WWWINTROTEXT).has_value());
}

// Too long is refused as it is typed; a character without a Windows-1250 form goes in as typed
// and Next refuses the page with a message that names it (a password's characters are never
// shown), so nothing is kept cut short.
TEST_F(WizwwwTest, InputThatCannotBeStoredIsRefusedAsTypedOrByNext) {
  Tfm_lkpcon_wizwww& wizard = Open();
  Child<QCheckBox>("CheckBox2").setChecked(true);
  Child<QCheckBox>("CheckBox8").setChecked(true);
  auto& password = Child<QLineEdit>("Edit3");
  password.setFocus();
  // The password takes 255 characters; a 256th typed is dropped.
  Type(password, QString(255, 'x'));
  Type(password, "y");
  EXPECT_EQ(password.text(), QString(255, 'x')) << "the 256th character is refused";
  auto& memo = Child<QPlainTextEdit>("Memo1");
  // The memo filled to kIntroTextMaxLength refuses one more typed character.
  memo.setPlainText(QString(Tfm_lkpcon_wizwww::kIntroTextMaxLength, 'a'));
  Type(memo, "b");
  EXPECT_EQ(memo.toPlainText().size(), Tfm_lkpcon_wizwww::kIntroTextMaxLength);
  memo.clear();

  const struct {
    const char* control;
    const char* typed;
    int page;
    const char* refusal;
  } cases[] = {
      {"Edit1", "PetrЖ", wpVisitBook, "Tyto znaky zde nelze použít: \"Ж\""},
      {"Edit3", "heslo☃", wpVisitBook,
       "Heslo nemůže obsahovat znaky jako písmena řecké abecedy či azbuky nebo symboly. "
       "Použijte, prosím, jiné."},
      {"Memo1", "ahoj Ж", wpIntroText, "Tyto znaky zde nelze použít: \"Ж\""},
  };
  Click("BitBtn1");
  // With both boxes ticked, the first Next leads from the design page to the visit book page.
  ASSERT_EQ(wizard.PageIndex(), wpVisitBook);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.control);
    while (wizard.PageIndex() != c.page) Click("BitBtn1");
    QWidget& control = Child<QWidget>(c.control);
    if (auto* line = qobject_cast<QLineEdit*>(&control)) line->clear();
    // Typed key by key, as a user would, so only the typing rules apply.
    Type(control, QString::fromUtf8(c.typed));
    std::vector<std::string> shown;
    {
      test::MessageBoxRecorder boxes;
      Click("BitBtn1");
      shown = boxes.shown;
    }
    // One warning box with the Czech "Varování: " prefix; the password's message names no
    // characters.
    EXPECT_EQ(shown, std::vector<std::string>{std::string("Varování: ") + c.refusal});
    // The page stays, and the field keeps what was typed, not a shortened form.
    EXPECT_EQ(wizard.PageIndex(), c.page);
    if (auto* line = qobject_cast<QLineEdit*>(&control)) {
      EXPECT_EQ(FromQString(line->text()), c.typed);
      // Replaced by storable text so the next case can pass Next.
      line->setText(QString::fromUtf8(c.control == std::string("Edit3") ? "heslo" : "Petrů"));
    } else {
      memo.setPlainText("ahoj");
    }
  }
  // Saving now succeeds with every value.
  wizard_->SaveSettings();  // every value can be stored
  EXPECT_EQ(store_.Read(rk::RK_LKPCON_VISBOOKPASSW), "heslo");
}

TEST_F(WizwwwTest, NextOnTheSendPageWithoutChangesClosesWithoutGenerating) {
  StartPeer();
  Tfm_lkpcon_wizwww& wizard = Open();
  // Two Nexts reach the send page.
  for (int i = 0; i < 2; ++i) wizard.BitBtn1Click();
  ASSERT_EQ(wizard.PageIndex(), wpSend);
  // Nothing was changed, so Next closes without reading the FTP fields or uploading.
  wizard.BitBtn1Click();
  EXPECT_FALSE(wizard.isVisible());
  EXPECT_EQ(ftp_reads_, 0);
  EXPECT_TRUE(FileNames(server_.Path()).empty());
}

TEST_F(WizwwwTest, NextAfterChangesUploadsTheSiteInOrderAndCloses) {
  StartPeer();
  Tfm_lkpcon_wizwww& wizard = Open();
  Child<QCheckBox>("CheckBox1").click();  // modified
  // The upload takes the options' fields as they are at this moment.
  ftp_.directory = "/www/kamera";
  QString success;
  // The success box is answered in advance, as the upload shows it while Next runs.
  WhenModalIs<QMessageBox>([&success](QMessageBox& box) {
    success = box.text();
    box.accept();
  });
  // The third Next, on the send page with the window modified, generates, uploads and closes.
  for (int i = 0; i < 3; ++i) wizard.BitBtn1Click();
  EXPECT_EQ(FromQString(success), "Přenos byl úspěšně dokončen.");
  EXPECT_FALSE(wizard.isVisible());
  EXPECT_FALSE(wizard.Modified());
  EXPECT_TRUE(store_.Read(rk::RK_LKPCON_SHD)) << "saved after the upload";
  // The script goes up first, then the pages.
  EXPECT_EQ(Stored(), (std::vector<std::string>{"lkp.js", "index.html", "brelvin-history.html",
                                                "brelvin-frame.html"}));
  // The password appears in no log line.
  for (const std::string& line : log_) EXPECT_EQ(line.find("heslo"), std::string::npos) << line;

  TWebPresentation expected = Expected();
  // CheckBox1 turned the header setting on, so the expected pages include it.
  expected.show_header = true;
  const std::string remote = server_.File("www/kamera");
  for (const TWebFile& page : BuildWebPages(expected))
    EXPECT_EQ(ReadText(remote + "/" + page.name), page.bytes) << page.name;
  EXPECT_EQ(ReadText(remote + "/lkp.js"), BuildLkpJs(expected).bytes);
  EXPECT_TRUE(FileNames(data_.File("lkpjs")).empty()) << "emptied after the upload";
  EXPECT_TRUE(wizard.findChild<QListWidget*>("ListBox1")->count() == 0);
}

TEST_F(WizwwwTest, AHeaderPictureIsUploadedRightAfterTheScript) {
  StartPeer();
  const std::string header = data_.File("hlava.jpg");
  std::ofstream(header) << "jpeg";
  // The header setting on and a header picture stored make the picture part of the upload.
  store_.Write(rk::RK_LKPCON_SHD, true);
  store_.Write(rk::RK_LKPCON_HI, header);
  Tfm_lkpcon_wizwww& wizard = Open();
  WhenModalIs<QMessageBox>([](QMessageBox& box) { box.accept(); });
  // The send button uploads at once, without going through the pages.
  wizard.SpeedButton1Click();
  // The header picture goes between lkp.js and the pages.
  EXPECT_EQ(Stored(), (std::vector<std::string>{"lkp.js", "hlava.jpg", "index.html",
                                                "brelvin-history.html", "brelvin-frame.html"}));
  EXPECT_EQ(ReadText(server_.File("www/kamera/hlava.jpg")), "jpeg");
}

// The site goes where the options' FTP test and the picture upload put their files: a relative
// directory under the login directory, an absolute one from the root, in the case the user typed
// on a server that keeps case and into the listed directory on one that ignores it.
TEST_F(WizwwwTest, TheSiteLandsInTheDirectoryTheOtherUploadsUse) {
  const struct {
    std::vector<std::string> options;
    std::vector<std::string> existing;
    const char* directory;
    const char* lands_in;
  } cases[] = {
      {{}, {}, "/a/b", "a/b"},
      {{"--home", "home"}, {"home"}, "a/b", "home/a/b"},
      {{"--home", "home"}, {"home"}, "/a/b", "a/b"},
      {{}, {"a"}, "/A/b", "A/b"},
      {{}, {}, "/", ""},
      {{"--ignore-case"}, {"WWW"}, "www/kamera", "WWW/kamera"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.directory);
    // The server root is emptied between cases.
    for (const auto& entry : fs::directory_iterator(server_.Path())) fs::remove_all(entry.path());
    for (const std::string& folder : c.existing) fs::create_directory(server_.File(folder));
    // A new peer for each case, with that case's options.
    StartPeer(c.options);
    ftp_.directory = c.directory;
    Tfm_lkpcon_wizwww& wizard = Open();
    std::vector<std::string> told;
    WhenModalIs<QMessageBox>([&](QMessageBox& box) {
      told.push_back(FromQString(box.text()));
      // Rejecting the success box still records its text.
      box.reject();
    });
    wizard.SpeedButton1Click();
    EXPECT_EQ(told, std::vector<std::string>{"Přenos byl úspěšně dokončen."});
    EXPECT_EQ(FileNames(server_.File(c.lands_in)),
              (std::vector<std::string>{"brelvin-frame.html", "brelvin-history.html", "index.html",
                                        "lkp.js"}));
  }
}

TEST_F(WizwwwTest, AFailedAttemptAsksAndYesUploadsEverything) {
  StartPeer();
  // A file where the remote directory should be: the first attempt cannot change into it.
  fs::create_directory(server_.File("www"));
  std::ofstream(server_.File("www/kamera")) << "in the way";
  Tfm_lkpcon_wizwww& wizard = Open();
  std::vector<std::string> questions;
  // On the retry question the blocking file is removed and the success box is answered in advance,
  // before Yes starts the second attempt that shows it.
  WhenModalIs<QMessageBox>([&](QMessageBox& box) {
    questions.push_back(FromQString(box.text()));
    fs::remove(server_.File("www/kamera"));
    WhenModalIs<QMessageBox>([](QMessageBox& success) { success.accept(); });
    box.button(QMessageBox::Yes)->click();
  });
  wizard.SpeedButton1Click();
  EXPECT_EQ(questions,
            std::vector<std::string>{"Přenos www prezentace skončil s chybou. Zkusit znovu?"});
  // The first attempt's failure is logged once.
  EXPECT_EQ(std::count_if(log_.begin(), log_.end(),
                          [](const std::string& line) {
                            return line.starts_with("Cannot create the directory /www/kamera: ");
                          }),
            1);
  EXPECT_EQ(FileNames(server_.File("www/kamera")),
            (std::vector<std::string>{"brelvin-frame.html", "brelvin-history.html", "index.html",
                                      "lkp.js"}));
  // The FTP fields were read once; the retry used the same ones.
  EXPECT_EQ(ftp_reads_, 1);
  EXPECT_FALSE(wizard.Busy());
}

TEST_F(WizwwwTest, NoToTheRetryQuestionEndsAndNextStillCloses) {
  ftp_.host.port = 1;  // nobody listens
  Tfm_lkpcon_wizwww& wizard = Open();
  // CheckBox2 adds the intro text page, so four Nexts go through design, parameters, intro text
  // and send, and then generate.
  Child<QCheckBox>("CheckBox2").click();
  int questions = 0;
  WhenModalIs<QMessageBox>([&](QMessageBox& box) {
    ++questions;
    box.button(QMessageBox::No)->click();
  });
  for (int i = 0; i < 4; ++i) wizard.BitBtn1Click();
  // The failing upload asks once; No ends it.
  EXPECT_EQ(questions, 1);
  EXPECT_FALSE(wizard.isVisible()) << "a failure answered No is no break";
  // The settings were saved all the same: the intro text flag is in the store.
  EXPECT_TRUE(store_.Read(rk::RK_LKPCON_WWWTEXT));
}

TEST_F(WizwwwTest, ABreakDuringTheUploadEndsWithoutQuestionOrSuccess) {
  // The peer stalls a stored file, so the upload hangs after lkp.js.
  StartPeer({"--stall-store"});
  Tfm_lkpcon_wizwww& wizard = Open();
  Child<QCheckBox>("CheckBox1").click();
  for (int i = 0; i < 2; ++i) wizard.BitBtn1Click();
  int boxes = 0;
  QTimer watch;
  // The timer runs while BitBtn1Click is busy: it closes and counts any message box, and clicks
  // Break once lkp.js is on the server and the Break button shows.
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      ++boxes;
      box->close();
    }
    if (fs::exists(server_.File("www/kamera/lkp.js")) &&
        Child<QPushButton>("SpeedButton2").isVisible())
      Child<QPushButton>("SpeedButton2").click();
  });
  watch.start(5);
  wizard.BitBtn1Click();  // modified: generates, and the break keeps the window open
  watch.stop();
  // Neither a retry question nor a success box came.
  EXPECT_EQ(boxes, 0);
  EXPECT_TRUE(wizard.isVisible());
  EXPECT_FALSE(wizard.Busy());
  EXPECT_FALSE(Child<QPushButton>("SpeedButton2").isVisible());
  // Only the script reached the server before the break.
  EXPECT_EQ(Stored(), std::vector<std::string>{"lkp.js"});
  EXPECT_FALSE(wizard.Modified()) << "the settings were saved all the same";
  // The break belonged to that generation: the next Next, without changes, closes.
  wizard.BitBtn1Click();
  EXPECT_FALSE(wizard.isVisible());
}

// An upload that stalls, the window shown modally as the options window shows it: a close by the
// title bar or the Close button, answered Yes, ends the upload as Close does and the modal run
// returns, without saving; answered No, or Next pressed, the window and the upload go on.
TEST_F(WizwwwTest, ClosingDuringAStalledUploadEndsItAndNextWaitsForIt) {
  StartPeer({"--stall-store"});
  struct Case {
    const char* route;
    QMessageBox::StandardButton answer;  // to the close question; NoButton: none is asked
    bool closes;
  };
  const Case cases[] = {
      {"title bar", QMessageBox::Yes, true},
      {"Close", QMessageBox::Yes, true},
      {"title bar", QMessageBox::No, false},
      {"Next", QMessageBox::NoButton, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.route) + (c.answer == QMessageBox::No ? ", answered No" : ""));
    // Each case checks only its own log lines.
    log_.clear();
    Tfm_lkpcon_wizwww& wizard = Open();
    // Open shows the window; hiding it lets ShowModal show it again itself.
    wizard.hide();
    Child<QCheckBox>("CheckBox1").click();  // modified
    std::vector<std::string> boxes;
    QTimer answers;
    // Answers every visible message box: the close question with the case's answer, a box without
    // that button by accepting it.
    QObject::connect(&answers, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible()) return;
      boxes.push_back(FromQString(box->text()));
      QAbstractButton* answer = box->button(c.answer);
      answer ? answer->click() : box->accept();
    });
    answers.start(5);
    bool visible_after = false;
    bool broken_by_the_test = false;
    // Unstuck should the upload outlast a close; the test then fails rather than hangs.
    QTimer unstick;
    unstick.setSingleShot(true);
    // Breaking the upload ends a stall the case's action left running, so the modal run can
    // return.
    QObject::connect(&unstick, &QTimer::timeout, [&] {
      broken_by_the_test = true;
      Click("SpeedButton2");  // Break
    });
    const auto stalled = [&] {
      // The action waits until the upload is busy with lkp.js stored exactly once in the log.
      return wizard.Busy() && std::count(log_.begin(), log_.end(), "STOR lkp.js") == 1;
    };
    const test::WhenTrue act(stalled, [&] {
      if (std::string(c.route) == "title bar") wizard.close();
      if (std::string(c.route) == "Close") Click("BitBtn3");
      if (std::string(c.route) == "Next") wizard.BitBtn1Click();
      visible_after = wizard.isVisible();
      // Where the window should close, the break comes only after 30 s, so a close that works
      // never needs it; where it stays, the break comes at once and ends the upload.
      unstick.start(c.closes ? 30000 : 0);
    });
    // Runs once the modal loop is up: reaches the send page and starts the upload, which returns
    // only when it has ended; a window still shown is then cancelled.
    QTimer::singleShot(0, [&] {
      for (int i = 0; i < 2; ++i) wizard.BitBtn1Click();
      ASSERT_EQ(wizard.PageIndex(), wpSend);
      Click("SpeedButton1");
      if (wizard.isVisible()) wizard.CancelModal();
    });
    // The result is Cancel in every case.
    const int result = wizard.ShowModal();
    EXPECT_EQ(result, mrCancel);
    EXPECT_FALSE(wizard.Busy());
    EXPECT_EQ(Stored(), std::vector<std::string>{"lkp.js"});
    EXPECT_EQ(visible_after, !c.closes);
    EXPECT_EQ(broken_by_the_test, !c.closes);
    std::vector<std::string> asked;
    if (c.answer != QMessageBox::NoButton) asked.push_back("Ukončit bez uložení?");
    EXPECT_EQ(boxes, asked) << "no retry question, no success";
    // The settings are saved only in the cases that stay open.
    EXPECT_EQ(store_.Read(rk::RK_LKPCON_SHD), !c.closes) << "saved only when not closed";
    // Reset for the next case.
    store_.Write(rk::RK_LKPCON_SHD, false);
  }
}

TEST_F(WizwwwTest, APreviewKeepsThePagesWithThePictureAndOpensTheBrowser) {
  TempDir bin;
  const std::string record = bin.File("opened");
  const std::string opener = bin.File("xdg-open");
  // A fake xdg-open, first on PATH, appends each of its arguments as a line to `record`.
  std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> " << record << "\n";
  fs::permissions(opener, fs::perms::owner_all);
  const std::string path = std::getenv("PATH");
  setenv("PATH", (bin.Path() + ":" + path).c_str(), 1);
  // The picture the preview saves as camera.jpg.
  picture_ = TBitmap(64, 48);
  std::ofstream(data_.File("lkpjs/left.txt")) << "old";
  Tfm_lkpcon_wizwww& wizard = Open();
  wizard.SpeedButton3Click();
  // PATH is restored right after the click.
  setenv("PATH", path.c_str(), 1);
  // Five files in lkpjs, while lkpprev and lkpimg stay empty.
  EXPECT_EQ(FileNames(data_.File("lkpjs")),
            (std::vector<std::string>{"brelvin-frame.html", "brelvin-history.html", "camera.jpg",
                                      "index.html", "lkp.js"}));
  EXPECT_TRUE(FileNames(data_.File("lkpprev")).empty());
  EXPECT_TRUE(FileNames(data_.File("lkpimg")).empty());
  const std::string index = data_.File("lkpjs/index.html");
  // The opener runs as a process of its own, so its record is waited for: one line, the path of
  // index.html.
  EXPECT_TRUE(WaitUntil([&] { return ReadText(record) == index + "\n"; })) << ReadText(record);
  EXPECT_EQ(ftp_reads_, 0) << "a preview needs no server";
}

// The text of the box that `action` brings up, empty when none comes.
std::string MessageOf(const std::function<void()>& action) {
  std::string text;
  const test::ModalWatch watch([&text](QWidget& modal) {
    if (auto* box = qobject_cast<QMessageBox*>(&modal)) text = FromQString(box->text());
    modal.close();
  });
  action();
  return text;
}

TEST_F(WizwwwTest, APreviewThatNoBrowserShowsNamesThePageFile) {
  const struct {
    const char* name;
    const char* opener;  // the script, none when null
    bool told;
  } cases[] = {
      {"no opener", nullptr, true},
      {"the opener fails", "#!/bin/sh\necho 'no browser' >&2\nexit 3\n", true},
      {"the opener succeeds", "#!/bin/sh\nexit 0\n", false},
  };
  const std::string path = std::getenv("PATH");
  Tfm_lkpcon_wizwww& wizard = Open();
  const std::string page = data_.File("lkpjs/index.html");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir bin;
    if (c.opener) {
      std::ofstream(bin.File("xdg-open")) << c.opener;
      fs::permissions(bin.File("xdg-open"), fs::perms::owner_all);
    }
    // PATH holds only the case's folder, so in the first case no xdg-open is found.
    setenv("PATH", bin.Path().c_str(), 1);
    const std::string message = MessageOf([&] { wizard.SpeedButton3Click(); });
    setenv("PATH", path.c_str(), 1);
    // A missing or failing opener brings a box naming the page file, a successful one none, and
    // the page is written in each case.
    EXPECT_EQ(message, c.told ? "Náhled se nepodařilo otevřít v prohlížeči. Otevřete, prosím, "
                                "tento soubor sami:\n" +
                                    page
                              : "");
    EXPECT_TRUE(fs::exists(page));
  }
}

TEST_F(WizwwwTest, APreviewWritesOnlyIntoItsFolderWhateverTheUploadedNameSays) {
  TempDir bin;
  std::ofstream(bin.File("xdg-open")) << "#!/bin/sh\nexit 0\n";
  fs::permissions(bin.File("xdg-open"), fs::perms::owner_all);
  const std::string path = std::getenv("PATH");
  setenv("PATH", (bin.Path() + ":" + path).c_str(), 1);
  picture_ = TBitmap(64, 48);
  std::ofstream(data_.File("lkp.wtl")) << "tasks";
  // A stored name that climbs out of the preview folder.
  store_.Write(rk::RK_LKPCON_FUFN, "../lkp.wtl");
  Tfm_lkpcon_wizwww& wizard = Open();
  // The preview uses only the name's last part, lkp.wtl, inside lkpjs; the file of that name
  // beside the folder keeps its content.
  EXPECT_EQ(MessageOf([&] { wizard.SpeedButton3Click(); }), "");
  EXPECT_EQ(ReadText(data_.File("lkp.wtl")), "tasks");
  // The page shows the local copy.
  EXPECT_NE(ReadText(data_.File("lkpjs/lkp.js")).find("ImgMainName = \"lkp.wtl\""),
            std::string::npos);
  EXPECT_TRUE(fs::exists(data_.File("lkpjs/lkp.wtl")));

  // An empty stored name.
  store_.Write(rk::RK_LKPCON_FUFN, "");
  ClearFolder(data_.File("lkpjs"));
  // An empty name is refused with a box, and nothing is written.
  EXPECT_EQ(MessageOf([&] { wizard.SpeedButton3Click(); }),
            "Pro náhled zadejte, prosím, v nastavení FTP název odesílaného souboru.");
  EXPECT_TRUE(FileNames(data_.File("lkpjs")).empty()) << "nothing was written";
  setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(store_.Read(rk::RK_LKPCON_FUFN), "") << "the name stays as stored";
}

// A picture name saved before the options window checked it, or by hand, that the wizard's own
// files have: neither the upload nor the preview writes a file, and the box names the field.
TEST_F(WizwwwTest, APictureNameOfTheWizardsOwnFilesIsRefusedWithTheOptionsField) {
  StartPeer();
  picture_ = TBitmap(64, 48);
  fs::create_directories(data_.File("lkpjs"));
  std::ofstream(data_.File("lkpjs/index.html")) << "previous";
  Tfm_lkpcon_wizwww& wizard = Open();
  const std::string field =
      "Název odesílaného souboru v nastavení FTP má soubor webové prezentace, který by obrázek "
      "přepsal. Zadejte, prosím, v nastavení jiný název odesílaného souboru:\n";
  // Each stored name is one of the wizard's own file names, as given or under a folder and in
  // another case; the preview names it by its last part.
  const struct {
    const char* stored;
    const char* refused;  // in the preview, its local name
  } names[] = {
      {"index.html", "index.html"},
      {"brelvin-frame.html", "brelvin-frame.html"},
      {"sub/LKP.JS", "LKP.JS"},
  };
  for (const auto& name : names) {
    SCOPED_TRACE(name.stored);
    store_.Write(rk::RK_LKPCON_FUFN, name.stored);
    // The upload is refused with a box naming the stored value.
    EXPECT_EQ(MessageOf([&] { wizard.SpeedButton1Click(); }), field + name.stored);
    EXPECT_EQ(MessageOf([&] { wizard.SpeedButton3Click(); }), field + name.refused);
    // The old index.html is still the only file, with its old content.
    EXPECT_EQ(FileNames(data_.File("lkpjs")), std::vector<std::string>{"index.html"});
    EXPECT_EQ(ReadText(data_.File("lkpjs/index.html")), "previous");
    EXPECT_TRUE(FileNames(data_.File("lkpprev")).empty());
    EXPECT_TRUE(FileNames(server_.Path()).empty()) << "nothing was uploaded";
    EXPECT_EQ(store_.Read(rk::RK_LKPCON_FUFN), name.stored) << "the name stays as stored";
  }
}

// The options window's site builder link uploads with the FTP fields as typed, saved or not.
TEST_F(WizwwwTest, TheOptionsLinkUploadsWithTheTypedFtpFields) {
  StartPeer();
  TOptionsLinks links;
  TBitmap camera(64, 48);
  // Sets the first byte of pixel (20, 10) to 200 so the picture shown can be told from a blank one
  // of the same size.
  camera.ScanLine(10)[20 * 3] = 200;  // blue at (20, 10)
  links.current_picture = [&camera] { return camera; };
  Tfm_lkpcon_options options(links, [](int&) { return false; });
  const std::pair<const char*, std::string> typed[] = {{"Edit7", "127.0.0.1"},
                                                       {"Edit8", std::to_string(peer_->Port())},
                                                       {"Edit10", "larkos"},
                                                       {"Edit11", "heslo"},
                                                       {"Edit9", "/typed/here"}};
  // The FTP fields are typed into the options window and not saved.
  for (const auto& [name, text] : typed) options.Child<QLineEdit>(name).setText(ToQString(text));
  bool opened = false;
  // The wizard opens modally from the options window's link; the handler checks the picture, ticks
  // CheckBox1 and uploads with three Nexts.
  WhenModalIs<Tfm_lkpcon_wizwww>([&opened, &camera](Tfm_lkpcon_wizwww& wizard) {
    opened = true;
    // The preview shows the main window's picture.
    const TBitmap shown = wizard.findChild<TImage*>("Image2")->GetBitmap();
    EXPECT_EQ(shown.Width(), 64);
    EXPECT_EQ(shown.Pixel(20, 10), camera.Pixel(20, 10));
    // The neighbouring pixel differs, so the match is not a plain fill.
    EXPECT_NE(shown.Pixel(20, 10), shown.Pixel(21, 10));
    wizard.findChild<QCheckBox*>("CheckBox1")->click();
    WhenModalIs<QMessageBox>([](QMessageBox& box) { box.accept(); });
    for (int i = 0; i < 3; ++i) wizard.BitBtn1Click();
  });
  QPushButton& link = options.Child<QPushButton>("SpeedButton4");
  EXPECT_TRUE(link.isEnabled());
  link.click();
  EXPECT_TRUE(opened);
  EXPECT_EQ(FileNames(server_.File("typed/here")),
            (std::vector<std::string>{"brelvin-frame.html", "brelvin-history.html", "index.html",
                                      "lkp.js"}));
  // The options window saved no host, yet the wizard saved its own settings.
  EXPECT_EQ(store_.Read(rk::RK_LKPCON_FTHN), "") << "the options were not saved";
  EXPECT_TRUE(store_.Read(rk::RK_LKPCON_SHD));
}

TEST_F(WizwwwTest, ClosingAsksOnlyWithUnsavedChanges) {
  Tfm_lkpcon_wizwww& wizard = Open();
  // Nothing changed, so close succeeds without a question.
  EXPECT_TRUE(wizard.close()) << "nothing changed: no question";
  wizard.show();
  auto& colours = Child<QComboBox>("ComboBox1");
  colours.setCurrentIndex(colours.findData(2));
  std::vector<std::string> questions;
  // No refuses the close and the window stays; Yes closes it without saving the colour, so scheme
  // 0 stays in the store.
  for (const auto answer : {QMessageBox::No, QMessageBox::Yes}) {
    WhenModalIs<QMessageBox>([&questions, answer](QMessageBox& box) {
      questions.push_back(FromQString(box.text()));
      box.button(answer)->click();
    });
    const bool closed = wizard.close();
    EXPECT_EQ(closed, answer == QMessageBox::Yes);
  }
  EXPECT_EQ(questions, std::vector<std::string>(2, "Ukončit bez uložení?"));
  EXPECT_EQ(store_.Read(rk::RK_LKPCON_CSH), 0) << "closed without saving";
}

TEST_F(WizwwwTest, RendersInBothLanguages) {
  picture_ = TBitmap(320, 240);
  // A gradient over x and y with a fixed third byte, so the rendered preview is not uniform.
  for (int y = 0; y < 240; ++y) {
    uint8_t* row = picture_->ScanLine(y);
    for (int x = 0; x < 320; ++x) {
      row[x * 3] = static_cast<uint8_t>(x * 255 / 320);
      row[x * 3 + 1] = static_cast<uint8_t>(y * 255 / 240);
      row[x * 3 + 2] = 160;
    }
  }
  // The host from LKP_MAKER_HOST becomes the visit book page's link, shown as an http address with
  // a trailing slash.
  setenv("LKP_MAKER_HOST", "portal.example", 1);
  // The stored flags and scheme 1 open the window with its optional parts switched on.
  store_.Write(rk::RK_LKPCON_SHD, true);
  store_.Write(rk::RK_LKPCON_VSB, true);
  store_.Write(rk::RK_LKPCON_VSBF, true);
  store_.Write(rk::RK_LKPCON_WWWTEXT, true);
  store_.Write(rk::RK_LKPCON_CSH, 1);
  const std::string folder = test::PictureFolder("window_png");
  for (const TKvLangType language : {kvlCzech, kvlEnglish}) {
    LangManager().SetLanguage(language);
    const bool czech = language == kvlCzech;
    Tfm_lkpcon_wizwww& wizard = Open();
    EXPECT_EQ(FromQString(wizard.windowTitle()),
              czech ? "Generátor internetové prezentace pro Vaši webkameru"
                    : "Your webcam Internet presentation tool");
    EXPECT_EQ(FromQString(Child<QComboBox>("ComboBox1").currentText()),
              czech ? "Modrý 3" : "Blue 3");
    SaveWindowPng(wizard, folder + "/fm_lkpcon_wizwww" + (czech ? "_cz.png" : "_en.png"));
    // The second page, the visit book page, carries the link.
    wizard.BitBtn1Click();
    SaveWindowPng(wizard, folder + "/fm_lkpcon_wizwww_visitbook" + (czech ? "_cz.png" : "_en.png"));
    EXPECT_EQ(Child<QPushButton>("SpeedButton4").text(), "http://portal.example/");
    wizard_.reset();
  }
  // An empty host disables the link.
  setenv("LKP_MAKER_HOST", "", 1);
  Open();
  EXPECT_FALSE(Child<QPushButton>("SpeedButton4").isEnabled()) << "no portal without a maker";
  // The variable is removed and Czech restored for the tests that follow.
  unsetenv("LKP_MAKER_HOST");
  LangManager().SetLanguage(kvlCzech);
}

}  // namespace
}  // namespace lkp
