#pragma once
// The FTP directory browser: a modal window that logs in with the caller's settings, lists the
// subdirectories of the current remote directory, steps into one, up to the parent or creates a
// new one, and shows the FTP conversation while it happens. The chosen (or typed) path is the
// result.

#include <cstdint>
#include <string>

#include "base/translated_form.h"
#include "surveillance/ftpmod.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace lkp {

// The FTP connection settings of the windows that upload or browse.
struct THostRec {
  std::string host;
  std::string user;
  std::string password;  // plain
  int32_t port = 21;
  bool passive = true;
};

// A SOCKS proxy; the callers pass it empty with port 0.
struct TProxyRec {
  std::string host;
  std::string user;
  std::string password;
  int32_t port = 0;
};

class Tfm_ftp_dir_browse : public TTranslatedForm {
  Q_OBJECT

 public:
  // The window binds its module's listing and log events to DirListChanged and LogLine.
  Tfm_ftp_dir_browse();
  ~Tfm_ftp_dir_browse() override;

  Tdm_ftp& Ftp() { return ftp_; }
  // True once Cancel was pressed, also while the login still ran.
  bool Cancelled() const { return cancelled_; }
  std::string Directory() const;
  void SetDirectory(const std::string& directory);

  void DirListChanged(Tdm_ftp& sender);
  void LogLine(Tdm_ftp& sender, const std::string& text);
  void ListBox2DblClick();
  void Button1Click();
  void BitBtn1Click() { SetModalResult(mrOk); }
  void BitBtn2Click();
  void BitBtn3Click();

 private:
  // Runs an FTP step with the hourglass; its error is shown unless the user cancelled.
  template <class Step>
  void Guarded(Step step);

  Tdm_ftp ftp_;
  bool cancelled_ = false;

  QListWidget* ListBox1;  // the FTP conversation
  QListWidget* ListBox2;  // subdirectories
  QLineEdit* Edit1;       // the current remote directory, editable
  QPushButton* Button1;   // ".."
  QPushButton* BitBtn1;
  QPushButton* BitBtn2;
  QPushButton* BitBtn3;
};

// A text field that shows a server path and keeps the server's own bytes behind it: a path the
// server names in Windows-1250 reads right and is still sent as the server listed it.
void SetServerPath(QLineEdit& field, const std::string& bytes);
// The bytes behind the field while it shows them; what the user typed otherwise.
std::string ServerPath(const QLineEdit& field);

// Lets the user pick a directory on the server; true when confirmed, and `directory` then holds
// the path. An empty `directory` starts at "/". The window opens above the window the user acted
// in, which takes no input until it closes; it shows the login as it happens and then runs
// modally. A failed login is shown and the window still opens (empty), so a path can be typed;
// Cancel or a close, also during the login, returns false and leaves `directory` as it was. A
// chosen directory holds the bytes the server listed, a typed one the text as typed (ServerPath).
bool BrowseFtpDirectory(std::string& directory, const THostRec& settings, const TProxyRec& proxy);

}  // namespace lkp
