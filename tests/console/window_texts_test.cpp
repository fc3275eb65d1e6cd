// Every window of the three programs, in both languages and on every page, fits its texts: no
// label, button, tab, list entry or panel caption is cut off, and no label reads its text as
// markup.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QStackedWidget>
#include <functional>
#include <memory>

#include "base/kv_lang_manager.h"
#include "base/lkpcon_fm_login.h"
#include "base/lkpcon_fm_simplemsglist.h"
#include "base/lkpsrv_fm_events.h"
#include "base/translated_form.h"
#include "base/ul_fz_fm_updprg.h"
#include "base/ul_pxo_du_pgcontrol.h"
#include "base/vs_lkpcon_selectlanguage.h"
#include "camserver/lkpsrv_fm_main.h"
#include "camserver/lkpsrv_fm_options.h"
#include "console/dialogs/cam_fm_except.h"
#include "console/dialogs/lkpcon_fm_motionsensitivity.h"
#include "console/dialogs/lkpcon_fm_textintoimg.h"
#include "console/dialogs/vs_fm_ftpbrowdir.h"
#include "console/mainwindow/lkpcon_fm_alarmnotification.h"
#include "console/mainwindow/lkpcon_fm_main.h"
#include "console/options/lkpcon_fm_ipadvopts.h"
#include "console/options/lkpcon_fm_options.h"
#include "console/options/lkpcon_fm_statusmailopts.h"
#include "console/options/vs_fm_lookuplist.h"
#include "console/scheduler/vs_fm_edschedulertask.h"
#include "console/scheduler/vs_fm_scheduler.h"
#include "console/settings/lkpcon_store.h"
#include "console/setupwizard/lkpcon_fm_setupwizard.h"
#include "console/viewer/lkpcon_fm_autoerase.h"
#include "console/viewer/lkpcon_fm_viewer.h"
#include "console/webpresentation/lkpcon_fm_wizwww.h"
#include "platform/forms.h"
#include "platform/message_loop.h"
#include "support/clipped_texts.h"
#include "support/modal.h"
#include "support/temp_dir.h"
#include "support/xdg_sandbox.h"
#include "updater/tolvupd_fm_exception.h"
#include "updater/tolvupd_fm_main.h"

namespace lkp {
namespace {

// One window to check and how to visit it. The test calls window() once, after SetUp, so the
// window can be made or fetched then. pages is how many pages are checked, 0 to pages - 1.
// after_show runs once, before the language loop.
struct TWindowCase {
  const char* name;
  // The returned reference must stay valid for the whole case: either a fixture member such as
  // main_ or server_, or a window kept alive in owned_ through Own.
  std::function<QWidget&()> window;
  int pages = 1;
  // Left null, no page is switched, so with the default pages of 1 only the page the window opens
  // on is checked.
  std::function<void(QWidget& window, int page)> turn_to = nullptr;
  std::function<void(QWidget& window)> after_show = nullptr;  // texts that come later
};

// Builds the console's main window and the camera server's main window for each test. Most cases
// return these windows or windows reached through them. Windows made for a single case go to
// owned_ and live until TearDown.
class WindowTexts : public ::testing::Test {
 protected:
  // Writes 0 under RK_LKPCON_LG before the console main window is constructed. The console then
  // creates its services, alarm windows and record windows, and InitializeMainForm runs last. The
  // server creates its capture manager before its services.
  void SetUp() override {
    SetApplicationTitle("Larkos Pro Console");
    store_.Write(rk::RK_LKPCON_LG, 0);
    main_ = std::make_unique<Tfm_lkpcon_main>("/opt/larkos/lkpcon", true);
    main_->CreateServices(false);
    main_->CreateAlarmWindows();
    main_->CreateRecordWindows();
    main_->InitializeMainForm();
    server_ = std::make_unique<Tfm_lkpsrv_main>("/opt/larkos/lkpsrv", true);
    server_->CreateCaptureManager();
    server_->CreateServices();
  }
  // Destroys in reverse order of creation. Owned windows go first because some were given parts of
  // main_, such as its capture manager, its options store or its scheduler's actions; then
  // server_, then main_. If a quit was requested meanwhile, the message loop runs once more.
  void TearDown() override {
    owned_.clear();
    server_.reset();
    main_.reset();
    if (QuitRequested()) RunMessageLoop();
  }
  // Constructs T with the given arguments and keeps it in owned_ as a QWidget. The reference is
  // taken before the move because the unique_ptr is empty afterwards. It stays valid until
  // TearDown clears owned_.
  template <class T, class... Args>
  T& Own(Args&&... args) {
    auto window = std::make_unique<T>(std::forward<Args>(args)...);
    T& made = *window;
    owned_.push_back(std::move(window));
    return made;
  }
  // Shared page turner for wizards whose pages sit in a QStackedWidget named PageControl1; the
  // window must have one.
  static void TurnStackedPage(QWidget& window, int page) {
    window.findChild<QStackedWidget*>("PageControl1")->setCurrentIndex(page);
  }
  // Rebuilt on each call. The lambdas capture this, so no window is built until the test calls
  // window().
  std::vector<TWindowCase> Cases() {
    std::vector<TWindowCase> cases;
    cases.push_back({"console main window", [this]() -> QWidget& { return *main_; }});
    // Returns the same main_ as the case before, now at 800x600, so its texts are checked at a
    // second size as well.
    cases.push_back({"console main window, enlarged", [this]() -> QWidget& {
                       main_->resize(800, 600);
                       return *main_;
                     }});
    // Options has 4 pages, switched through its TPxoPageControl rather than a stacked widget.
    cases.push_back({"options", [this]() -> QWidget& { return main_->Options(); }, 4,
                     [](QWidget& options, int page) {
                       options.findChild<TPxoPageControl*>()->SelectPage(page);
                     }});
    cases.push_back(
        {"IP camera parameters", [this]() -> QWidget& { return Own<Tfm_lkpcon_ipadvopts>(); }});
    cases.push_back(
        {"status mail events", [this]() -> QWidget& { return Own<Tfm_lkpcon_statusmailopts>(); }});
    cases.push_back({"device list", [this]() -> QWidget& {
                       // The device list is given main_'s capture manager and format_, which stays
                       // an empty string.
                       return Own<Tfm_vs_lookuplist>(main_->GetCaptureManager(), format_);
                     }});
    // The page count comes from the wizard's own constant, so a new page is checked without
    // changing this list.
    cases.push_back({"setup wizard", [this]() -> QWidget& { return Own<Tfm_lkpcon_setupwizard>(); },
                     Tfm_lkpcon_setupwizard::kPageCount, TurnStackedPage});
    cases.push_back({"web presentation wizard",
                     [this]() -> QWidget& {
                       // Minimal links for the wizard: the options store, the fixture's temporary
                       // folder, and FTP fields that always return a default TWizwwwFtp.
                       TWizwwwLinks links;
                       links.store = &main_->Options().Store();
                       links.presentation_folder = folder_.Path();
                       links.ftp_fields = [] { return TWizwwwFtp{}; };
                       return Own<Tfm_lkpcon_wizwww>(std::move(links));
                     },
                     5, TurnStackedPage});
    cases.push_back(
        {"text into image", [this]() -> QWidget& { return main_->TextIntoImageForm(); }});
    cases.push_back(
        {"motion sensitivity", [this]() -> QWidget& { return main_->MotionSensitivityForm(); }});
    // Attaches to the motion sensitivity case, the last one pushed.
    cases.back().after_show = [](QWidget& window) {
      // The automatic set-up's progress text.
      test::WhenModal([](QWidget& question) { static_cast<QDialog&>(question).accept(); });
      static_cast<Tfm_lkpcon_motionsensitivity&>(window).ToolButton3Click();
    };
    cases.push_back(
        {"alarm notification", [this]() -> QWidget& { return main_->AlarmNotificationForm(); }});
    cases.push_back({"FTP folders", [this]() -> QWidget& { return Own<Tfm_ftp_dir_browse>(); }});
    cases.push_back({"error report", [this]() -> QWidget& { return Own<Tfm_cam_except>(); }});
    cases.push_back({"record viewer", [this]() -> QWidget& { return main_->ViewerForm(); }});
    cases.push_back({"auto-erase question", [this]() -> QWidget& {
                       // Fixed settings, 30 and a folder path, plus a callback that does nothing.
                       return Own<Tfm_lkpcon_autoerase>(
                           Tfm_lkpcon_autoerase::TSettings{[] { return 30; },
                                                           [] { return std::string("/srv/frms"); }},
                           [](Tfm_lkpcon_autoerase&) {});
                     }});
    cases.push_back({"scheduler", [this]() -> QWidget& { return *main_->Scheduler(); }});
    cases.push_back({"scheduler task", [this]() -> QWidget& {
                       // The task editor needs the actions of main_'s scheduler.
                       return Own<TEdEventForm>(main_->Scheduler()->Actions());
                     }});
    cases.push_back({"login", [this]() -> QWidget& { return Own<Tfm_lkpcon_login>(); }});
    cases.push_back(
        {"progress list", [this]() -> QWidget& { return Own<Tfm_lkpcon_simplemsglist>(); }});
    cases.push_back({"event list", [this]() -> QWidget& {
                       return Own<Tfm_lkpsrv_events>(Tfm_lkpsrv_events::TMode::kConsole);
                     }});
    cases.push_back(
        {"update progress", [this]() -> QWidget& { return Own<Tfm_update_progress>(); }});
    cases.push_back({"language", [this]() -> QWidget& { return Own<Tfm_lkp_selectlanguage>(); }});
    cases.push_back({"server main window", [this]() -> QWidget& { return *server_; }});
    cases.push_back({"server options", [this]() -> QWidget& { return server_->Options(); }});
    cases.push_back({"updater", [this]() -> QWidget& { return Own<Tfm_main>(); }});
    cases.push_back({"updater message", [this]() -> QWidget& { return Own<Tfm_exception>(); }});
    return cases;
  }

  test::XdgSandbox sandbox_;
  test::TempDir folder_;
  TLkpconStore store_;
  std::string format_;
  std::unique_ptr<Tfm_lkpcon_main> main_;
  std::unique_ptr<Tfm_lkpsrv_main> server_;
  std::vector<std::unique_ptr<QWidget>> owned_;
};

// For each case: show the window and run after_show once. Then, for each language and page, switch
// language and page, dispatch pending messages, report every clipped text and every label not set
// to plain text. Messages carry a location such as "options, cs, page 2".
TEST_F(WindowTexts, EveryWindowFitsItsTextsInBothLanguages) {
  for (const TWindowCase& c : Cases()) {
    QWidget& window = c.window();
    window.show();
    if (c.after_show) c.after_show(window);
    for (const TKvLangType language : {kvlCzech, kvlEnglish}) {
      // Switched on a window already shown, so the texts checked are the retranslated ones, not
      // those set at construction.
      LangManager().SetLanguage(language);
      for (int page = 0; page < c.pages; ++page) {
        if (c.turn_to) c.turn_to(window, page);
        // Lets the language change and the page switch reach the widgets before anything is
        // measured.
        DispatchThreadMessages();
        const std::string where = std::string(c.name) + (language == kvlCzech ? ", cs" : ", en") +
                                  ", page " + std::to_string(page);
        for (const std::string& cut : test::ClippedTexts(window))
          ADD_FAILURE() << where << ": " << cut;
        // Plain text is required. AutoText or RichText would let Qt read a translated text
        // containing markup as formatting.
        for (const QLabel* label : window.findChildren<QLabel*>())
          EXPECT_EQ(label->textFormat(), Qt::PlainText)
              << where << ": " << label->objectName().toStdString();
      }
    }
    // Windows kept by main_ or server_ stay alive after hiding; later cases that return the same
    // window show it again.
    window.hide();
  }
}

}  // namespace
}  // namespace lkp
