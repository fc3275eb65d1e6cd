/*
 * Builds the console's main window. The constructor allocates a native message handle routed to
 * WindowProc, then builds the controls, tray menu and sending. It then opens the log file named
 * after the program, sets up language and error reports, and sizes the window. Tool bar buttons
 * and tray menu items come from tables, and each runs its handler through Guarded, so a
 * std::exception becomes a log line at level 3. The destructor tears down in a fixed order:
 * recording, the camera thread and delivery first while the log is open, then threads, socket and
 * capture, then the log and the handle, with the child forms, scheduler, options and events forms
 * last. Ask answers mrCancel without a dialog when headless.
 */
#include "console/mainwindow/lkpcon_fm_main.h"

#include <QBoxLayout>
#include <QMenu>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <filesystem>

#include "base/banner_controls.h"
#include "base/banner_downloader.h"
#include "base/kv_lang_manager.h"
#include "base/lkpsrv_fm_events.h"
#include "base/maker_host.h"
#include "base/vs_bannerpackage.h"
#include "camserver/vs_comm_protocol_client.h"
#include "camserver/vs_directx_bmp_grabber.h"
#include "console/dialogs/lkpcon_error_reports.h"
#include "console/dialogs/lkpcon_fm_motionsensitivity.h"
#include "console/dialogs/lkpcon_fm_textintoimg.h"
#include "console/dialogs/lkpcon_report_sender.h"
#include "console/engine/lkpcon_motion_alarm.h"
#include "console/engine/lkpcon_periodic_sending.h"
#include "console/engine/lkpcon_recording_repair.h"
#include "console/lang/fm_lkpcon_main_lgd.h"
#include "console/mainwindow/lkpcon_fm_alarmnotification.h"
#include "console/mainwindow/lkpcon_thread.h"
#include "console/options/lkpcon_fm_options.h"
#include "console/scheduler/vs_fm_scheduler.h"
#include "console/settings/lkpcon_data_folder.h"
#include "console/viewer/lkpcon_fm_viewer.h"
#include "platform/alarm_sound.h"
#include "platform/controls.h"
#include "platform/message_loop.h"
#include "platform/power_status.h"
#include "platform/tray_icon.h"
#include "platform/version_record.h"
#include "platform/window_gate.h"
#include "surveillance/vs_dm_ftp.h"
#include "surveillance/vs_dm_smtp.h"
#include "surveillance/vs_imgfilter.h"
#include "surveillance/vs_jpeg_stream.h"
#include "surveillance/vs_motiondetector.h"

namespace lkp {
namespace {

// Makes a 16x16 indicator from a standard style icon, hidden until shown. Its parent decides where
// it is drawn.
TImage* AddIndicator(QWidget* parent, const char* name, QStyle::StandardPixmap icon) {
  auto* image = new TImage(name, parent);
  image->setFixedSize(16, 16);
  image->SetPicture(parent->style()->standardIcon(icon).pixmap(16, 16).toImage());
  image->setVisible(false);
  return image;
}

// The version is appended after a space only when GetOwnVersionText filled it in; otherwise the
// bare title is used.
std::string TitleWithVersion() {
  std::string version;
  GetOwnVersionText(&version);
  return version.empty() ? ApplicationTitle() : ApplicationTitle() + " " + version;
}

}  // namespace

Tfm_lkpcon_main::Tfm_lkpcon_main(std::string program_path, bool headless)
    : TTranslatedForm("fm_lkpcon_main", "lkpcon_fm_main", "lg_mainform",
                      &lang_tables::fm_lkpcon_main),
      program_path_(std::move(program_path)),
      headless_(headless) {
  // The handle lives until the destructor frees it with DeallocateHWnd.
  handle_ = AllocateHWnd([this](TMessage& message) { return WindowProc(message); });
  BuildControls();
  BuildTrayMenu();
  CreateSending();
  // The log file takes the program's file name with its extension replaced, for example
  // "lkpcon.exe" becomes "lkpcon.log" and "lkpcon" also becomes "lkpcon.log". The data folder is
  // handed over as the function GetDataFolder, not as a path.
  const std::string log_name =
      std::filesystem::path(program_path_).filename().replace_extension(".log").string();
  log_file_ = std::make_unique<TLkpconLogFile>(GetDataFolder, log_name);
  Loaded();
  LangManager().SetDefaultDriver(&LangDriver());
  CreateErrorReports();
  // ApplyMinimumSize follows the resize to the normal size.
  resize(kNormalWidth, kNormalHeight);
  ApplyMinimumSize();
}

Tfm_lkpcon_main::~Tfm_lkpcon_main() {
  // Set before anything is torn down, so it holds for the whole destructor.
  destroying_ = true;
  tray_->Hide();
  // A failure in stopping or ending delivery is logged at level 3, and the teardown goes on.
  try {
    StopRecording();
    if (camera_thread_) StopThread();
    // While the log is open: what they drop is said.
    EndAllDelivery();
  } catch (const std::exception& error) {
    WriteLogLine(error.what(), 3);
  }
  // Reached even when the block above threw.
  WaitForAbandonedThreads();
  recording_repair_.reset();
  if (socket_) socket_->Close();
  if (capture_manager_) capture_manager_->StopCapture();
  capture_manager_.reset();
  ReleaseUpdateServices();
  // Closed only after every step above that writes to the log.
  log_file_->Close();
  // The handle is freed before the child forms and the scheduler are released.
  DeallocateHWnd(handle_);
  motion_sensitivity_form_.reset();
  alarm_notification_form_.reset();
  text_into_image_form_.reset();
  viewer_form_.reset();
  // After the window has gone: the stop's wait dispatches, and what still comes for the window
  // must not hold it up.
  scheduler_.reset();
  options_.reset();
  events_form_.reset();
}

void Tfm_lkpcon_main::BuildControls() {
  SetCloseBox(false);
  SetColor(clBlack);
  SetPosition(TPosition::poScreenCenter);
  BannerImage1 = new TBannerImage("BannerImage1", this);
  BannerImage1->setFixedSize(320, 100);
  BannerImage1->SetSingleImage(true);
  BannerImage1->setCursor(Qt::PointingHandCursor);
  BannerImage1->OnClick = [this] { Guarded(&Tfm_lkpcon_main::BannerImage1Click); };
  // Without a maker's host no banner can ever come: the band would stay black.
  BannerImage1->setVisible(!MakerHost().empty());
  Image1 = new TImage("Image1", this);
  Image1->SetStretch(true);
  // The three indicators are children of Image1, so they sit over the picture at x 8, 28 and 48:
  // each is 16 wide with a 4 pixel gap.
  Image2 = AddIndicator(Image1, "Image2", QStyle::SP_DialogApplyButton);
  Image5 = AddIndicator(Image1, "Image5", QStyle::SP_DirIcon);
  Image8 = AddIndicator(Image1, "Image8", QStyle::SP_DriveNetIcon);
  Image2->move(8, 8);
  Image5->move(28, 8);
  Image8->move(48, 8);

  Panel3 = new TPanel("Panel3", this);
  Panel3->SetColor(clBtnFace);
  Panel3->setFixedHeight(20);
  Panel3->setCursor(Qt::PointingHandCursor);
  // Events of Panel3 pass through this window's event filter first.
  Panel3->installEventFilter(this);
  Image4 = new TImage("Image4", Panel3);
  Image4->setFixedSize(16, 16);
  Image4->SetPicture(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(16, 16).toImage());
  Image4->setVisible(false);
  Panel5 = new TPanel("Panel5", Panel3);
  Panel5->SetAlignment(Qt::AlignLeft);
  auto* status_row = new QHBoxLayout(Panel3);
  status_row->setContentsMargins(2, 2, 2, 2);
  status_row->addWidget(Image4);
  // Panel5 takes all the width left over, while Image4 keeps its 16 pixels.
  status_row->addWidget(Panel5, 1);

  Panel4 = new TPanel("Panel4", this);
  Panel4->SetColor(clBtnFace);
  Panel4->setFixedSize(240, 40);
  Panel4->setVisible(false);

  Panel1 = new TBannerPanel("Panel1", this);
  Panel1->SetGradType(TGradType::gtVSingle);
  Panel1->SetColor(clBtnFace);
  Panel1->SetGradColor(clBtnShadow);
  Panel1->SetBevelOuter(TPanelBevel::bvNone);
  Panel1->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  ToolBar1 = new QToolBar(Panel1);
  ToolBar1->setObjectName("ToolBar1");
  ToolBar1->setAutoFillBackground(false);
  ToolBar1->setStyleSheet("QToolBar { background: transparent; border: none; }");
  ToolBar1->setIconSize(QSize(16, 16));
  struct Tool {
    const char* name;
    QStyle::StandardPixmap icon;
    void (Tfm_lkpcon_main::*click)();  // null: the window that serves it is not there yet
  };
  // The table order is the tool bar's left-to-right order. Every entry has a handler, so all
  // thirteen buttons start enabled.
  const Tool tools[] = {
      {"CMSButton28", QStyle::SP_MediaPlay, &Tfm_lkpcon_main::ToolButton1Click},
      {"CMSButton10", QStyle::SP_DialogApplyButton, &Tfm_lkpcon_main::SpeedButton1Click},
      {"CMSButton11", QStyle::SP_DirIcon, &Tfm_lkpcon_main::SpeedButton2Click},
      {"CMSButton12", QStyle::SP_DriveNetIcon, &Tfm_lkpcon_main::SpeedButton3Click},
      {"CMSButton1", QStyle::SP_FileDialogListView, &Tfm_lkpcon_main::ToolButton12Click},
      {"CMSButton2", QStyle::SP_FileDialogDetailedView, &Tfm_lkpcon_main::ToolButton10Click},
      {"CMSButton3", QStyle::SP_FileDialogContentsView, &Tfm_lkpcon_main::ToolButton11Click},
      {"CMSButton6", QStyle::SP_DirOpenIcon, &Tfm_lkpcon_main::ToolButton8Click},
      {"CMSButton7", QStyle::SP_FileDialogInfoView, &Tfm_lkpcon_main::ToolButton3Click},
      {"CMSButton4", QStyle::SP_TitleBarMinButton, &Tfm_lkpcon_main::ToolButton6Click},
      {"CMSButton9", QStyle::SP_DialogCloseButton, &Tfm_lkpcon_main::ToolButton5Click},
      {"CMSButton5", QStyle::SP_ArrowDown, &Tfm_lkpcon_main::CMSButton5Click},
      {"CMSButton8", QStyle::SP_DialogHelpButton, &Tfm_lkpcon_main::CMSButton8Click},
  };
  for (const Tool& tool : tools) {
    QToolButton* button = AddToolButton(ToolBar1, tool.name, tool.icon);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // A null handler leaves the button disabled and unconnected.
    button->setEnabled(tool.click != nullptr);
    if (tool.click)
      connect(button, &QToolButton::clicked, this, [this, click = tool.click] { Guarded(click); });
  }

  // Placed by FormResize, not by a layout: the picture keeps its frame's proportions.
  auto* tool_row = new QHBoxLayout(Panel1);
  tool_row->setContentsMargins(0, 0, 0, 0);
  tool_row->addWidget(ToolBar1);
  BuildBannerTimers();
  BuildAutoEraseTimer();
}

void Tfm_lkpcon_main::BuildTrayMenu() {
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  // Follows the same rule as the tool table: a null handler gives a disabled item with no
  // connection. The action is returned so the caller can change its text or visibility.
  auto item = [this](QMenu* menu, const char* name, void (Tfm_lkpcon_main::*click)()) {
    QAction* action = menu->addAction(name);
    action->setObjectName(name);
    action->setEnabled(click != nullptr);
    if (click) connect(action, &QAction::triggered, this, [this, click] { Guarded(click); });
    return action;
  };
  // The first item only shows the title with its version; it has no handler, so it stays disabled.
  item(PopupMenu1, "Plnovn1", nullptr)->setText(ToQString(TitleWithVersion()));
  PopupMenu1->addSeparator();
  item(PopupMenu1, "SpustitZastavitpenos1", &Tfm_lkpcon_main::ToolButton1Click);
  item(PopupMenu1, "Nahrvn1", &Tfm_lkpcon_main::SpeedButton1Click);
  item(PopupMenu1, "Email1", &Tfm_lkpcon_main::SpeedButton2Click);
  item(PopupMenu1, "FTP1", &Tfm_lkpcon_main::SpeedButton3Click);
  PopupMenu1->addSeparator();
  item(PopupMenu1, "Plnovn2", &Tfm_lkpcon_main::ToolButton12Click);
  item(PopupMenu1, "extdoobrzku1", &Tfm_lkpcon_main::ToolButton10Click);
  item(PopupMenu1, "Detektorpohybu1", &Tfm_lkpcon_main::ToolButton11Click);
  item(PopupMenu1, "Prohlenzznam1", &Tfm_lkpcon_main::ToolButton8Click);
  item(PopupMenu1, "Prohleudlost1", &Tfm_lkpcon_main::Panel3Click);
  Otenkamery1 = PopupMenu1->addMenu("Otenkamery1");
  Otenkamery1->setObjectName("Otenkamery1");
  // The camera direction items have no handlers and stay disabled; the four diagonal ones are also
  // hidden.
  for (const char* name : {"Vlevo1", "Vpravo1", "Nahoru1", "Dol1"})
    item(Otenkamery1, name, nullptr);
  for (const char* name : {"Vlevodol1", "Vpravodol1", "Vlevonahoru1", "Vpravonahoru1"})
    item(Otenkamery1, name, nullptr)->setVisible(false);
  item(PopupMenu1, "Pepnoutdospornhozobrazen1", &Tfm_lkpcon_main::Pepnoutdospornhozobrazen1Click);
  PopupMenu1->addSeparator();
  item(PopupMenu1, "Nastaven1", &Tfm_lkpcon_main::ToolButton3Click);
  item(PopupMenu1, "Prvodcenastavenm1", &Tfm_lkpcon_main::Prvodcenastavenm1Click);
  // Hidden, but still connected to its handler.
  item(PopupMenu1, "Aktualizaceprogramu1", &Tfm_lkpcon_main::ToolButton2Click)->setVisible(false);
  item(PopupMenu1, "Npovda1", &Tfm_lkpcon_main::ToolButton15Click);
  item(PopupMenu1, "Stnkyvrobce1", &Tfm_lkpcon_main::Image2Click);
  PopupMenu1->addSeparator();
  item(PopupMenu1, "ZobrazitN2O1", &Tfm_lkpcon_main::ToolButton6Click);
  item(PopupMenu1, "Ukonitprogram1", &Tfm_lkpcon_main::ToolButton5Click);
  // PopupMenu1Popup runs before every showing, whether the menu is opened from the tray icon or
  // from the window.
  connect(PopupMenu1, &QMenu::aboutToShow, this, [this] { PopupMenu1Popup(); });
  setContextMenuPolicy(Qt::CustomContextMenu);
  // A right-click in the window opens the same menu at the click point, mapped to screen
  // coordinates.
  connect(this, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenu1->popup(mapToGlobal(at)); });

  tray_ = new TTrayIcon(this);
  tray_->SetPopupMenu(PopupMenu1);
  tray_->SetIcon(style()->standardIcon(QStyle::SP_DesktopIcon));
  tray_->OnDblClick = [this] { ToggleMainWindow(); };
  // Whatever TrayRightButton returns is handed back to the tray icon.
  tray_->OnRightClick = [this] { return TrayRightButton(); };
  CreateLoginGate();
}

// Only std::exception is caught here; any other exception type passes through.
void Tfm_lkpcon_main::Guarded(void (Tfm_lkpcon_main::*action)()) {
  // Nothing may escape into the toolkit's loop: failures go where the application's go.
  try {
    (this->*action)();
  } catch (const std::exception& error) {
    Log(error.what(), 3);
  }
}

int Tfm_lkpcon_main::Ask(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons) {
  // Headless runs never show a dialog, so a caller that waits for mrYes or mrOk takes its "not
  // confirmed" path.
  if (headless_) return mrCancel;
  return MessageDlg(text, type, buttons);
}

}  // namespace lkp
