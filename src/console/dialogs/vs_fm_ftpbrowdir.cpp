/*
 * Builds the FTP directory browser and runs it. BrowseFtpDirectory shows the window without making
 * it modal, logs in and changes to the start directory while the module's log and listing events
 * fill the two lists, and then runs the window modally unless Cancel was pressed. Listed names
 * keep the server's raw bytes behind the shown text, both in the list and, through SetServerPath
 * and ServerPath, in the path field. Each user action runs through Guarded, and cancelled_
 * silences the errors of steps that Cancel aborted.
 */
#include "console/dialogs/vs_fm_ftpbrowdir.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>

#include "console/lang/fm_ftp_dir_browse_lgd.h"
#include "platform/dialogs.h"
#include "platform/windows1250.h"

namespace lkp {
namespace {

template <class T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(name);
  return widget;
}

}  // namespace

Tfm_ftp_dir_browse::Tfm_ftp_dir_browse()
    : TTranslatedForm("fm_ftp_dir_browse", "vs_fm_ftpbrowdir", "lgd_Ftpbrowdir",
                      &lang_tables::fm_ftp_dir_browse) {
  SetPosition(TPosition::poScreenCenter);

  ListBox1 = Named(new QListWidget(this), "ListBox1");
  ListBox2 = Named(new QListWidget(this), "ListBox2");
  Edit1 = Named(new QLineEdit(this), "Edit1");
  Button1 = Named(new QPushButton("..", this), "Button1");
  BitBtn1 = Named(new QPushButton(this), "BitBtn1");
  BitBtn2 = Named(new QPushButton(this), "BitBtn2");
  BitBtn3 = Named(new QPushButton(this), "BitBtn3");
  Button1->setIcon(style()->standardIcon(QStyle::SP_FileDialogToParent));
  BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
  BitBtn2->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
  BitBtn3->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
  BitBtn1->setDefault(true);
  // Closed while the login runs, the window ends it as Cancel does; in the modal run a close
  // is its Cancel already.
  OnCloseQuery = [this] {
    if (!IsModal() && isVisible()) BitBtn2Click();
    return true;
  };
  // These bindings reach into the window's widgets; the destructor removes them again.
  ftp_.SetOnDirList([this](Tdm_ftp& sender) { DirListChanged(sender); });
  ftp_.SetOnLog([this](Tdm_ftp& sender, const std::string& text) { LogLine(sender, text); });

  connect(ListBox2, &QListWidget::itemDoubleClicked, this, [this] { ListBox2DblClick(); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
  connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
  connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });

  auto* directory_buttons = new QVBoxLayout;
  directory_buttons->addWidget(BitBtn3);
  directory_buttons->addWidget(Button1);
  directory_buttons->addStretch();
  auto* directories = new QHBoxLayout;
  directories->addWidget(ListBox2, 1);
  directories->addLayout(directory_buttons);
  auto* path = new QHBoxLayout;
  path->addWidget(Named(new QLabel(this), "Label2"));
  path->addWidget(Edit1, 1);
  auto* answers = new QHBoxLayout;
  answers->addStretch();
  answers->addWidget(BitBtn1);
  answers->addWidget(BitBtn2);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Named(new QLabel(this), "Label1"));
  layout->addWidget(ListBox1, 2);
  layout->addLayout(directories, 3);
  layout->addLayout(path);
  layout->addLayout(answers);
  resize(480, 440);
  Loaded();
}

Tfm_ftp_dir_browse::~Tfm_ftp_dir_browse() {
  // The module closes its session after the window's parts are gone; nothing may reach them.
  ftp_.SetOnDirList(nullptr);
  ftp_.SetOnLog(nullptr);
}

namespace {
constexpr char kServerBytes[] = "server_bytes";
}  // namespace

void SetServerPath(QLineEdit& field, const std::string& bytes) {
  // The raw bytes are kept as a dynamic property of the field, next to the text it shows.
  field.setProperty(kServerBytes, QByteArray::fromStdString(bytes));
  field.setText(ToQString(Utf8OrWindows1250ToUtf8(bytes)));
}

std::string ServerPath(const QLineEdit& field) {
  const std::string text = FromQString(field.text());
  const std::string bytes = field.property(kServerBytes).toByteArray().toStdString();
  // Example: the server lists a Windows-1250 name and the field shows its UTF-8 form. While the
  // text is unedited it equals the conversion, so the raw bytes are returned; once the user types
  // something else, the typed text is returned.
  return Utf8OrWindows1250ToUtf8(bytes) == text ? bytes : text;
}

std::string Tfm_ftp_dir_browse::Directory() const {
  return ServerPath(*Edit1);
}

void Tfm_ftp_dir_browse::SetDirectory(const std::string& directory) {
  SetServerPath(*Edit1, directory);
}

void Tfm_ftp_dir_browse::DirListChanged(Tdm_ftp& sender) {
  ListBox2->clear();
  // Shown as text, entered by the server's own bytes: a Windows-1250 name reads right and still
  // names its directory.
  for (const std::string& name : sender.GetDirectoryNames()) {
    auto* item = new QListWidgetItem(ToQString(Utf8OrWindows1250ToUtf8(name)), ListBox2);
    item->setData(Qt::UserRole, QByteArray::fromStdString(name));
  }
  // The path field is set after the list, to the directory the module reports as current.
  SetDirectory(sender.GetCurrentDir());
}

void Tfm_ftp_dir_browse::LogLine(Tdm_ftp&, const std::string& text) {
  // A line containing the lowercase text "pass" is not shown.
  if (text.find("pass") == std::string::npos) {
    ListBox1->addItem(ToQString(Utf8OrWindows1250ToUtf8(text)));
    ListBox1->setCurrentRow(ListBox1->count() - 1);
  }
  // This keeps the window drawing and lets Cancel be clicked while the blocking login sends its
  // log lines.
  ProcessMessages();
}

template <class Step>
void Tfm_ftp_dir_browse::Guarded(Step step) {
  try {
    THourglass hourglass;
    step();
  } catch (const std::exception& error) {
    // After Cancel, the aborted step usually fails, and that error is not shown.
    if (!cancelled_) MessageDlg(error.what(), TMsgDlgType::mtError, TMsgDlgButtons::mbOK);
  }
}

void Tfm_ftp_dir_browse::ListBox2DblClick() {
  const QListWidgetItem* item = ListBox2->currentItem();
  if (!item) return;
  // The raw bytes from UserRole are sent, not the shown text, so a Windows-1250 name reaches the
  // server as it was listed.
  const std::string name = item->data(Qt::UserRole).toByteArray().toStdString();
  Guarded([&] { ftp_.ChangeDir(name); });
}

void Tfm_ftp_dir_browse::Button1Click() {
  Guarded([&] { ftp_.ChangeDir(".."); });
}

void Tfm_ftp_dir_browse::BitBtn3Click() {
  std::string name;
  // A cancelled query or an empty name does nothing.
  if (!InputQuery("", ": ", name) || name.empty()) return;
  Guarded([&] { ftp_.MakeDir(name); });
}

void Tfm_ftp_dir_browse::BitBtn2Click() {
  // This is set before the abort, so the error that the interrupted step raises, in Guarded or in
  // the login, is not shown.
  cancelled_ = true;
  try {
    ftp_.Abort();
    ftp_.Disconnect();
  } catch (const std::exception&) {
    // The window closes whatever state the connection is in.
  }
  // In the modal run, mrCancel ends ShowModal. During the login the window is only hidden, and
  // BrowseFtpDirectory then sees Cancelled() and does not run it modally.
  if (IsModal()) {
    SetModalResult(mrCancel);
  } else {
    hide();
  }
}

bool BrowseFtpDirectory(std::string& directory, const THostRec& settings, const TProxyRec& proxy) {
  Tfm_ftp_dir_browse window;
  const std::string start = directory.empty() ? "/" : directory;
  window.SetDirectory(start);
  Tdm_ftp& ftp = window.Ftp();
  ftp.SetEngine(Tdm_ftp::kEngineFull);
  // Not yet modal, so that the login can be watched, but above its caller, which waits.
  window.ShowHoldingInput();
  ftp.SetConnection(settings.host, settings.user, settings.password, settings.port,
                    settings.passive);
  ftp.SetProxy(proxy.host, proxy.user, proxy.password, proxy.port);
  ftp.SetInterceptMode(Tdm_ftp::kTrafficLog);
  try {
    THourglass hourglass;
    ftp.Connect();
    // A failure in Connect or ChangeDir goes through the same cancelled check as Guarded, and the
    // window still opens afterwards.
    ftp.ChangeDir(start);
  } catch (const std::exception& error) {
    if (!window.Cancelled()) MessageDlg(error.what(), TMsgDlgType::mtError, TMsgDlgButtons::mbOK);
  }
  bool confirmed = false;
  // Cancelled() is checked first, so a window hidden by Cancel during the login is not opened
  // again.
  if (!window.Cancelled() && window.ShowModal() == mrOk) {
    directory = window.Directory();
    confirmed = true;
  }
  // Disconnect runs on every path, also after Cancel has already disconnected.
  ftp.Disconnect();
  return confirmed;
}

}  // namespace lkp
