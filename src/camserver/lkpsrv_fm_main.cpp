/*
 * Builds the camera server's main window and routes everything through it. Capture callbacks and
 * other threads post private messages to a hidden window handle, and WindowProc turns them into
 * event-list lines, preview updates, state labels and client labels on the window's thread.
 * Control commands run through Guarded, so a failure is logged as an exception; that also sets the
 * flag that makes CloseQuery offer an error report. After the constructor come
 * CreateCaptureManager, CreateServices and AddTrayIcon. Until then frame_server_ and options_ are
 * empty, and StartStopMonitoring, UpdatePreview, CloseQuery and the gate's password lambda check
 * for that. A password gate guards showing the window and exiting.
 */
#include "camserver/lkpsrv_fm_main.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <iostream>

#include "base/kv_lang_manager.h"
#include "base/lkpcon_fm_login.h"
#include "base/lkpsrv_fm_events.h"
#include "base/maker_host.h"
#include "base/report_request.h"
#include "base/vs_lkpcon_selectlanguage.h"
#include "camserver/lang/fm_lkpsrv_main_lgd.h"
#include "camserver/lkpsrv_error_reports.h"
#include "camserver/lkpsrv_fm_options.h"
#include "camserver/lkpsrv_frame_interval.h"
#include "camserver/lkpsrv_frame_server.h"
#include "camserver/vs_directx_bmp_grabber.h"
#include "platform/clock.h"
#include "platform/controls.h"
#include "platform/dialogs.h"
#include "platform/message_loop.h"
#include "platform/session_end.h"
#include "platform/tray_icon.h"
#include "platform/version_record.h"
#include "platform/window_gate.h"

namespace lkp {
namespace {

// These are private message numbers above WM_USER for handle_. Senders post them so that the work
// runs later in WindowProc.
constexpr uint32_t kMsgStopQuietly = WM_USER + 1;
constexpr uint32_t kMsgPreview = WM_USER + 2;
constexpr uint32_t kMsgEventLine = WM_USER + 3;
constexpr uint32_t kMsgCaptureEnded = WM_USER + 4;
constexpr uint32_t kMsgClientLabels = WM_USER + 5;  // payload: the IP, empty to clear
constexpr uint32_t kMsgCloseFromOutside = WM_USER + 6;
// The check runs every 10 000 ms. A window idle for more than 300 000 ms (5 min) is therefore
// hidden between about 300 and 310 s after the last activity.
constexpr int kInactivityCheckMs = 10000;
constexpr int64_t kHideAfterMs = 300000;
constexpr int kPreviewWidth = 189;
constexpr int kPreviewHeight = 181;

// These are the numbers passed to LangText to fetch the translated texts.
enum : int {
  stDirectXError = 10,
  stSendExceptionInfo1 = 11,
  stSendExceptionInfo2 = 12,
  stStopped = 14,
  stMonitoring = 19,
  stContinuous = 20,
  stFramePerMin = 21,
  stConnected = 23,
  stLoginFormCaption = 27,
  stLoginFormPassword = 28,
};

// The running program's version text, empty when it cannot be read.
std::string OwnVersionText() {
  std::string version;
  GetOwnVersionText(&version);
  return version;
}

}  // namespace

// Builds the controls, the tray menu and the password gate, then the hidden message window, the
// application's exception handler and the session-end handler. options_ is still empty here, so
// the gate's password lambda returns an empty string until CreateServices has run.
Tfm_lkpsrv_main::Tfm_lkpsrv_main(std::string program_path, bool headless)
    : TTranslatedForm("fm_lkpsrv_main", "lkpsrv_fm_main", "lg_lkpsrv_main",
                      &lang_tables::fm_lkpsrv_main),
      program_path_(std::move(program_path)),
      headless_(headless) {
  auto* tool_bar = new QToolBar(this);
  tool_bar->setObjectName("ToolBar1");
  ToolButton1 = AddToolButton(tool_bar, "ToolButton1", QStyle::SP_MediaPlay);
  AddToolButton(tool_bar, "ToolButton2", QStyle::SP_BrowserReload,
                false);  // the server never updates
  ToolButton3 = AddToolButton(tool_bar, "ToolButton3", QStyle::SP_FileDialogDetailedView);
  auto* tool4 = AddToolButton(tool_bar, "ToolButton4", QStyle::SP_FileDialogContentsView);
  auto* tool6 = AddToolButton(tool_bar, "ToolButton6", QStyle::SP_TitleBarMinButton);
  auto* tool5 = AddToolButton(tool_bar, "ToolButton5", QStyle::SP_DialogCloseButton);
  // Every toolbar command goes through Guarded, so an exception is logged instead of leaving the
  // slot.
  connect(ToolButton1, &QToolButton::clicked, this,
          [this] { Guarded(&Tfm_lkpsrv_main::ToolButton1Click); });
  connect(ToolButton3, &QToolButton::clicked, this,
          [this] { Guarded(&Tfm_lkpsrv_main::ToolButton3Click); });
  connect(tool4, &QToolButton::clicked, this,
          [this] { Guarded(&Tfm_lkpsrv_main::ToolButton4Click); });
  connect(tool5, &QToolButton::clicked, this,
          [this] { Guarded(&Tfm_lkpsrv_main::ToolButton5Click); });
  connect(tool6, &QToolButton::clicked, this,
          [this] { Guarded(&Tfm_lkpsrv_main::ToolButton6Click); });

  auto label = [this](const char* name) {
    auto* control = new QLabel(this);
    control->setObjectName(name);
    return control;
  };
  Label5 = label("Label5");
  const std::string version = OwnVersionText();
  const std::string title =
      version.empty() ? ApplicationTitle() : ApplicationTitle() + " " + version;
  Label5->setText(ToQString(title));
  Label5->setCursor(Qt::PointingHandCursor);
  // QLabel has no click signal. The event filter turns a mouse release on this label or on Image3
  // into the link commands.
  Label5->installEventFilter(this);
  Image3 = new TImage("Image3", this);
  Image3->setFixedSize(32, 32);
  Image3->SetPicture(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(32, 32).toImage());
  Image3->setCursor(Qt::PointingHandCursor);
  Image3->installEventFilter(this);
  Label7 = label("Label7");
  Label3 = label("Label3");
  Label6 = label("Label6");
  Label2 = label("Label2");
  Panel1 = new QWidget(this);
  Panel1->setObjectName("Panel1");
  Panel1->setFixedSize(kPreviewWidth, kPreviewHeight);
  // The preview fills the panel and stays hidden until monitoring starts. UpdatePreview later
  // resizes both to the frame's aspect.
  Image1 = new TImage("Image1", Panel1);
  Image1->setGeometry(0, 0, kPreviewWidth, kPreviewHeight);
  Image1->SetStretch(true);
  Image1->setVisible(false);

  auto* title_row = new QHBoxLayout;
  title_row->addWidget(Image3);
  title_row->addWidget(Label5, 1);
  auto* status = new QVBoxLayout;
  status->addLayout(title_row);
  status->addWidget(Label7);
  status->addWidget(Label3);
  status->addWidget(Label6);
  status->addWidget(Label2);
  status->addStretch();
  auto* body = new QHBoxLayout;
  body->addLayout(status, 1);
  body->addWidget(Panel1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tool_bar);
  layout->addLayout(body, 1);
  resize(440, 260);

  // The timer runs only while the window is shown. showEvent and ToggleMainWindow start it, and
  // hiding into the tray stops it.
  Timer1 = new QTimer(this);
  Timer1->setInterval(kInactivityCheckMs);
  connect(Timer1, &QTimer::timeout, this, [this] { Guarded(&Tfm_lkpsrv_main::InactivityTick); });

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  PopupMenu1->addAction(ToQString(title))->setObjectName("Plnovn1");
  QAction* maker_page = PopupMenu1->addAction(ToQString("Stánky výrobce..."));
  maker_page->setObjectName("Stnkyvrobce1");
  connect(maker_page, &QAction::triggered, this,
          [this] { Guarded(&Tfm_lkpsrv_main::Image3Click); });
  PopupMenu1->addSeparator();
  QAction* toggle = PopupMenu1->addAction(ToQString("Zobrazit/skrýt hlavní formulář"));
  toggle->setObjectName("ZobrazitN2O1");
  connect(toggle, &QAction::triggered, this,
          [this] { Guarded(&Tfm_lkpsrv_main::ToolButton6Click); });
  QAction* exit = PopupMenu1->addAction(ToQString("Ukončit program"));
  exit->setObjectName("Ukonitprogram1");
  connect(exit, &QAction::triggered, this, [this] { Guarded(&Tfm_lkpsrv_main::ToolButton5Click); });
  tray_ = new TTrayIcon(this);
  tray_->SetPopupMenu(PopupMenu1);
  tray_->SetIcon(style()->standardIcon(QStyle::SP_ComputerIcon));
  tray_->SetHint(title);
  // A double click toggles the window just as the menu entry does, password prompt included.
  tray_->OnDblClick = [this] { ToggleMainWindow(); };
  // A window that is about to close itself at its first showing guards nothing.
  gate_ = std::make_unique<TWindowGate>(
      *this, [this] { return end_flag_ || !options_ ? std::string() : options_->Password(); },
      headless_ ? TAskPassword() : [this](const std::string& expected) {
        // A headless run gets a default-constructed TAskPassword instead of this prompt.
        return AskPassword(LangText(stLoginFormCaption), LangText(stLoginFormPassword), expected);
      });

  // The inactivity timer counts from construction until the first command.
  StampActivity();
  // Capture callbacks post to this handle, so it exists before CreateCaptureManager wires them.
  handle_ = AllocateHWnd([this](TMessage& message) { return WindowProc(message); });
  // Exceptions the application catches are logged like guarded ones. This sets errors_occurred_
  // and writes the exception file.
  SetApplicationExceptionHandler(
      [this](const std::exception& error) { LogException(error.what(), true); });
  // A session-end query only stops monitoring; the actual end closes the window with kTerminating.
  session_end_ = std::make_unique<TSessionEndHandler>(
      [this] { SessionEndQuery(); }, [this] { CloseFromOutside(TCloseReason::kTerminating); });
  Loaded();
  LangManager().SetDefaultDriver(&LangDriver());
  // The stopped-state texts are shown from the start.
  SetStateLabels(false);
}

// Teardown runs in dependency order. The session and exception handlers go first, so their
// callbacks no longer reach this window. The frame server goes before the device manager it was
// built on. The message window goes last, because callbacks post to it.
Tfm_lkpsrv_main::~Tfm_lkpsrv_main() {
  session_end_.reset();
  SetApplicationExceptionHandler({});
  tray_->Hide();
  frame_server_.reset();
  manager_.reset();
  DeallocateHWnd(handle_);
}

// Frame-server callbacks never touch widgets; they post to handle_, and WindowProc does the widget
// work. If construction throws, manager_ is dropped and the end flag is set. showEvent then closes
// the window at once, and the gate's password lambda returns an empty string.
bool Tfm_lkpsrv_main::CreateCaptureManager() {
  try {
    manager_ = std::make_unique<TVideoDeviceManager>();
    manager_->SetOnLog([this](const std::string& text, int) { AddEventLogLine(text); });
    TFrameServerEvents events;
    events.text = [this](int number) { return LangText(number); };
    events.log = [this](const std::string& line) { AddEventLogLine(line); };
    events.frame_stored = [this] { PostMessage(handle_, kMsgPreview); };
    events.client_shown = [this](const std::string& ip) {
      PostMessage(handle_, kMsgClientLabels, 0, 0, ip);
    };
    events.client_cleared = [this] { PostMessage(handle_, kMsgClientLabels, 0, 0, std::string()); };
    events.capture_ended = [this] { PostMessage(handle_, kMsgCaptureEnded); };
    frame_server_ = std::make_unique<TLkpsrvFrameServer>(*manager_, std::move(events));
    return true;
  } catch (const std::exception& error) {
    manager_.reset();
    end_flag_ = true;
    ShowError(LangText(stDirectXError) + ": " + error.what());
    return false;
  }
}

// manager_ is null here when capture failed. The options form checks manager_ before each device
// call.
void Tfm_lkpsrv_main::CreateServices(TRunOnlyNames run_only) {
  options_ =
      std::make_unique<Tfm_lkpsrv_options>(manager_.get(), program_path_, std::move(run_only));
  // The rate label belongs to the running monitoring, so saving options clears it.
  options_->OnClearRate = [this] { Label3->clear(); };
  // Without a display the locale answers, and the answer is kept as a chosen one would be.
  if (headless_) options_->AskLanguage = LanguageFromLocale;
  events_form_ = std::make_unique<Tfm_lkpsrv_events>(Tfm_lkpsrv_events::TMode::kServer);
}

void Tfm_lkpsrv_main::AddTrayIcon() {
  // A headless run has neither a tray icon nor a window to show.
  if (!headless_) ShowInTrayOrWindow(*tray_, *this);
}

// monitoring_shown_ remembers the state so that ApplyTexts can redraw these labels in a new
// language.
void Tfm_lkpsrv_main::SetStateLabels(bool monitoring) {
  monitoring_shown_ = monitoring;
  Label7->setText(ToQString(LangText(monitoring ? stMonitoring : stStopped)));
  Label3->setText(monitoring ? ToQString(FrameRateText(interval_ms_, LangText(stContinuous),
                                                       LangText(stFramePerMin)))
                             : QString());
}

// This is a toggle. A forced stop or a running capture stops; otherwise monitoring starts with the
// options' current values. quiet matters only for a failed start, which then just resets the
// labels. Without quiet the exception reaches the caller, and a failure in Stop always propagates.
void Tfm_lkpsrv_main::StartStopMonitoring(bool force_stop, bool quiet) {
  if (!frame_server_) return;
  THourglass hourglass;
  // The password prompt waits until this has returned: the device's settle wait keeps messages
  // flowing, and capture must not wait for somebody at the keyboard.
  const TWindowGate::THold prompt_waits(*gate_);
  // The preview is hidden while stopped and shown again only after a successful start.
  if (force_stop || frame_server_->Capturing()) {
    frame_server_->Stop();
    SetStateLabels(false);
    Image1->setVisible(false);
    return;
  }
  TMonitoringRequest request;
  request.password = options_->Password();
  request.port = options_->Port();
  request.device_name = options_->SelectedDevice();
  request.interval_ms = options_->IntervalMs();
  try {
    frame_server_->Start(request);
  } catch (const std::exception& error) {
    if (!quiet) throw;
    SetStateLabels(false);
    return;
  }
  Image1->setVisible(true);
  // The interval is taken from the request only after Start succeeded, so the rate label shows
  // what runs rather than what the options hold now.
  interval_ms_ = request.interval_ms;
  SetStateLabels(true);
}

// This only posts the text. event_list_ is changed on the window's thread in WindowProc, never by
// the calling thread.
void Tfm_lkpsrv_main::AddEventLogLine(const std::string& text) {
  PostMessage(handle_, kMsgEventLine, 0, 0, text);
}

// lock_ serializes callers from different threads around the file append. An exception line sets
// errors_occurred_ and is appended to the program's .msg file; a plain line reaches only the event
// list and, in a headless run, standard error.
void Tfm_lkpsrv_main::LogException(const std::string& text, bool is_exception) {
  try {
    std::lock_guard guard(lock_);
    const std::string line = is_exception ? "Exception: " + text : text;
    if (is_exception) errors_occurred_ = true;
    AddEventLogLine(line);
    if (headless_) std::cerr << line << std::endl;
    if (is_exception) AppendExceptionLine(ExceptionFileName(program_path_), line, Now());
  } catch (const std::exception&) {
    // The log must never raise to its caller.
  }
}

void Tfm_lkpsrv_main::ShowError(const std::string& text) {
  if (headless_) {
    std::cerr << text << std::endl;
  } else {
    MessageDlg(text, TMsgDlgType::mtError, TMsgDlgButtons::mbOK);
  }
}

// Runs on the thread that owns handle_. Every case returns 0, and unknown messages are ignored.
LRESULT Tfm_lkpsrv_main::WindowProc(TMessage& message) {
  switch (message.message) {
    case kMsgStopQuietly:
      ToolButton1->setEnabled(false);
      // This is always a forced stop. The button stays disabled until it returns, so it cannot
      // start monitoring in between.
      StartStopMonitoring(true, message.wparam > 0);
      ToolButton1->setEnabled(true);
      return 0;
    case kMsgPreview:
      UpdatePreview();
      return 0;
    case kMsgEventLine:
      // Empty lines are dropped. A headless run echoes the newly added top line to standard
      // output.
      if (const auto* text = message.Payload<std::string>(); text && !text->empty()) {
        event_list_.Add(*text, Now());
        if (headless_) std::cout << event_list_.Lines().front() << std::endl;
      }
      return 0;
    case kMsgCaptureEnded:
      SetStateLabels(false);
      return 0;
    case kMsgCloseFromOutside:
      CloseFromOutside(TCloseReason::kOutside);
      return 0;
    case kMsgClientLabels:
      // An empty payload clears both client labels.
      if (const auto* ip = message.Payload<std::string>()) {
        displayed_client_ = *ip;
        SetClientLabels();
      }
      return 0;
    default:
      return 0;
  }
}

// Fits the frame into the 189×181 box while keeping its aspect. A 640×480 frame gives width 189
// and height round(189·480/640) = round(141.75) = 142. A 480×640 frame gives height 181 and width
// round(181·480/640) = round(135.75) = 136. Nothing happens while the window is hidden.
void Tfm_lkpsrv_main::UpdatePreview() {
  if (!isVisible() || !frame_server_) return;
  frame_server_->WithFrame([this](const TBitmap& frame) {
    // Skipping empty frames also keeps the divisions below away from zero.
    if (frame.Width() <= 0 || frame.Height() <= 0) return;
    int width = kPreviewWidth;
    int height = kPreviewHeight;
    if (frame.Width() >= frame.Height()) {
      height =
          static_cast<int>(std::lround(double(kPreviewWidth) * frame.Height() / frame.Width()));
    } else {
      width =
          static_cast<int>(std::lround(double(kPreviewHeight) * frame.Width() / frame.Height()));
    }
    Panel1->setFixedSize(width, height);
    Image1->setGeometry(0, 0, width, height);
    Image1->SetBitmap(frame);
  });
}

void Tfm_lkpsrv_main::Guarded(void (Tfm_lkpsrv_main::*action)()) {
  // Nothing may escape into the toolkit's loop: failures go where the application's go.
  try {
    (this->*action)();
  } catch (const std::exception& error) {
    LogException(error.what(), true);
  }
}

void Tfm_lkpsrv_main::StampActivity() {
  activity_ms_ = MonotonicMs();
}

// Only a shown, unminimized window is hidden. Commands, showing and the toggle renew the stamp.
void Tfm_lkpsrv_main::InactivityTick() {
  try {
    if (isVisible() && !isMinimized() && MonotonicMs() - activity_ms_ > kHideAfterMs)
      ToggleMainWindow();
  } catch (const std::exception& error) {
    LogException(error.what(), true);
  }
}

bool Tfm_lkpsrv_main::PasswordGate() {
  return gate_->Pass();
}

// Hiding needs no password. Showing asks through the gate, and the timer restarts only when the
// user is let in.
void Tfm_lkpsrv_main::ToggleMainWindow() {
  // The gate runs unlocked: a login prompt must not hold the consoles' replies up.
  if (isVisible() && !isMinimized()) {
    Timer1->stop();
    HideIntoTray(*tray_, *this);
    return;
  }
  if (!PasswordGate()) return;
  Timer1->start();
  showNormal();
}

// The toggle may be refused at the gate, so the window is raised only if it actually came up.
void Tfm_lkpsrv_main::BringForward() {
  if (headless_) return;  // no window to bring
  if (!isVisible() || isMinimized()) ToggleMainWindow();
  if (isVisible() && !isMinimized()) {
    raise();
    activateWindow();
  }
}

// After a failed start-up the window is closed from a zero-delay timer, once the show has
// finished. Otherwise the inactivity timer starts.
void Tfm_lkpsrv_main::showEvent(QShowEvent* event) {
  TTranslatedForm::showEvent(event);
  StampActivity();
  if (end_flag_) {
    QTimer::singleShot(0, this, [this] { close(); });
  } else {
    Timer1->start();
  }
}

void Tfm_lkpsrv_main::ToolButton1Click() {
  ToolButton1->setEnabled(false);
  // The guard re-enables the button even when StartStopMonitoring throws. Until then a slow start
  // cannot be clicked a second time.
  struct Enable {
    QToolButton* button;
    ~Enable() { button->setEnabled(true); }
  } enable{ToolButton1};
  StartStopMonitoring(false, false);
  StampActivity();
}

void Tfm_lkpsrv_main::ToolButton3Click() {
  // The options dialog's device list opens and closes devices through the same manager, so
  // monitoring is stopped first.
  StartStopMonitoring(true, false);
  options_->ShowOptions();
  StampActivity();
}

void Tfm_lkpsrv_main::ToolButton4Click() {
  events_form_->ShowServerEvents(event_list_.Lines());
  StampActivity();
}

// The window hides first. A refused password, or an exit already under way, leaves the program
// running; showMinimized keeps the window reachable when there is no tray. A failed stop is only
// logged, so the exit proceeds.
void Tfm_lkpsrv_main::ToolButton5Click() {
  const bool was_visible = isVisible();
  hide();
  if (exit_under_way_ || !PasswordGate()) {
    // Without a notification area a hidden window could not be reached again.
    if (was_visible && !tray_->Shown()) showMinimized();
    return;
  }
  exit_under_way_ = true;
  try {
    StartStopMonitoring(true, false);
  } catch (const std::exception& error) {
    AddEventLogLine(error.what());
  }
  // kUserExit still lets CloseQuery offer the error report.
  close_reason_ = TCloseReason::kUserExit;
  close();
}

void Tfm_lkpsrv_main::ToolButton6Click() {
  ToggleMainWindow();
  StampActivity();
}

// Only a still-running reason is replaced. After SessionEndQuery the reason therefore stays
// kSessionQuery, and CloseQuery asks nothing.
void Tfm_lkpsrv_main::CloseFromOutside(TCloseReason reason) {
  if (close_reason_ == TCloseReason::kRunning) close_reason_ = reason;
  close();
}

// Both posts run in order on the window's thread: the forced stop first, then the close.
void Tfm_lkpsrv_main::CloseMessageFromOutside() {
  if (close_reason_ == TCloseReason::kRunning) close_reason_ = TCloseReason::kOutside;
  PostMessage(handle_, kMsgStopQuietly, 1);
  PostMessage(handle_, kMsgCloseFromOutside);
}

void Tfm_lkpsrv_main::SessionEndQuery() {
  // No question and no close yet: the session may still be cancelled, and its end closes.
  close_reason_ = TCloseReason::kSessionQuery;
  StartStopMonitoring(true, true);
}

// A close() called from code is not spontaneous, so it passes without the gate.
void Tfm_lkpsrv_main::closeEvent(QCloseEvent* event) {
  // Before the password the title bar's close asks for it, as the exit command does.
  if (event->spontaneous() && !PasswordGate()) {
    event->ignore();
    showMinimized();
    return;
  }
  TTranslatedForm::closeEvent(event);
}

// Quietly stops any capture or listening and may offer to send the exception file. It then marks
// the frame server as closing, posts the quit message and always agrees to close. The offer needs
// a logged exception, a running or user exit, a display and a maker host. Only a successful send
// clears errors_occurred_.
bool Tfm_lkpsrv_main::CloseQuery() {
  if (frame_server_ && (frame_server_->Capturing() || frame_server_->Listening()))
    StartStopMonitoring(true, true);
  const bool may_ask =
      close_reason_ == TCloseReason::kRunning || close_reason_ == TCloseReason::kUserExit;
  // Without a maker's server nothing can be sent, and the question would return at every exit.
  if (errors_occurred_ && may_ask && !update_accepted_ && !headless_ && !MakerHost().empty() &&
      MessageDlg(LangText(stSendExceptionInfo1) + " " + LangText(stSendExceptionInfo2),
                 TMsgDlgType::mtConfirmation, TMsgDlgButtons::mbYesNo) == mrYes) {
    const auto result =
        SendExceptionReport(ExceptionFileName(program_path_), MakerHost(),
                            ReportProgramText(ApplicationTitle(), OwnVersionText()), Now());
    if (result == TExceptionReportResult::kSent) errors_occurred_ = false;
  }
  if (frame_server_) frame_server_->SetClosing();
  PostQuitMessage(0);
  return true;
}

void Tfm_lkpsrv_main::Label5Click() {
  OpenMakerLink(kMakerDownloadPage);
  StampActivity();
}

void Tfm_lkpsrv_main::Image3Click() {
  OpenMakerLink(kMakerIntroductionPage);
  StampActivity();
}

// Without a maker host the result is an event-list line, never a box.
void Tfm_lkpsrv_main::OpenMakerLink(const char* page) {
  if (MakerHost().empty()) {
    AddEventLogLine(std::string("No maker's web server is set (LKP_MAKER_HOST): ") + page +
                    " cannot be opened");
    return;
  }
  OpenMakerPage(page, LangManager().Language());
}

// Only releases on the two clickable controls become clicks. The event still goes on to the base
// filter.
bool Tfm_lkpsrv_main::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease) {
    if (watched == Label5) Label5Click();
    if (watched == Image3) Image3Click();
  }
  return TTranslatedForm::eventFilter(watched, event);
}

void Tfm_lkpsrv_main::SetClientLabels() {
  Label6->setText(displayed_client_.empty() ? QString() : ToQString(LangText(stConnected)));
  Label2->setText(ToQString(displayed_client_));
}

// Texts set from code are rebuilt here from the remembered state and client.
void Tfm_lkpsrv_main::ApplyTexts() {
  Label5->setToolTip(ToQString(LangText(8)));
  // The state texts follow a language switch too.
  SetStateLabels(monitoring_shown_);
  SetClientLabels();
}

}  // namespace lkp
