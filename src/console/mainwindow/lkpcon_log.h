#pragma once
// The console's log: what each kind of line does on screen, the line format, and the log file
// "<program>.log" in the data folder, created empty at start. Each line is on the disk when it
// has been written, but for a batch whose lines share one data sync at its end.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/date_time.h"

namespace lkp {

class TFileStream;

enum class TWarningIcon { kHide, kShow, kKeep };

struct TLogKindRule {
  bool on_screen;  // status line and event list
  TWarningIcon icon;
  const char* prefix;  // in the log file, before ": "; "" for none
};

// Kinds 0-7 as the log callers use them; every other kind (the e-mail module's 10) shows on
// screen and changes nothing else.
TLogKindRule LogKindRule(int kind);

// "dd.mm.yy hh:nn:ss", two blanks, the text on one line: each run of CR and LF inside it becomes
// one blank, at its end it is dropped (a socket error's text has its reason on a second line);
// other control characters are shown escaped, whatever a peer sent.
std::string FormatLogLine(TDateTime now, const std::string& text);

class TLkpconLogFile {
 public:
  // The folder the log is in, asked at every opening; raises when it cannot be had.
  using TFolderSource = std::function<std::string()>;

  // Creates the file `name` empty in the folder `folder` gives (an existing log is truncated). A
  // file that cannot be created leaves the log without file lines.
  TLkpconLogFile(TFolderSource folder, std::string name);
  ~TLkpconLogFile();
  TLkpconLogFile(const TLkpconLogFile&) = delete;
  TLkpconLogFile& operator=(const TLkpconLogFile&) = delete;

  bool IsOpen() const { return file_ != nullptr; }
  // Writes the kind's prefix, the line and CR LF, and with `sync` pushes them to the disk before
  // it returns; never raises. A file that is missing (removed meanwhile, its folder deleted) is
  // created first, where `folder` gives then, so that no later line is lost; while that fails,
  // lines go without the file (see TakeLoss).
  void Write(int kind, const std::string& line, bool sync = true);
  // Pushes the lines written without a sync to the disk; never raises.
  void Sync();
  // Why the file could not be created again, once for each time it was lost; empty otherwise.
  std::string TakeLoss();
  void Close();

 private:
  // Whether the file could be created.
  bool Open();

  TFolderSource folder_;
  std::string name_;
  std::unique_ptr<TFileStream> file_;
  bool closed_ = false;
  bool loss_told_ = false;
  std::string loss_;
};

}  // namespace lkp
