#include "console/mainwindow/lkpcon_log.h"

#include <utility>

#include "base/file_tools.h"
#include "platform/exceptions.h"
#include "platform/file_entries.h"
#include "platform/plain_text.h"
#include "platform/streams.h"

namespace lkp {

TLogKindRule LogKindRule(int kind) {
  switch (kind) {
    case 0:
      return {true, TWarningIcon::kHide, ""};
    case 1:
      return {true, TWarningIcon::kShow, "Warning"};
    case 2:
      return {true, TWarningIcon::kShow, "ConnectionWarning"};
    case 3:
      return {true, TWarningIcon::kShow, "Exception"};
    case 5:
      return {true, TWarningIcon::kKeep, "StopException"};
    case 6:
      return {false, TWarningIcon::kKeep, ""};
    default:
      return {true, TWarningIcon::kKeep, ""};
  }
}

std::string FormatLogLine(TDateTime now, const std::string& text) {
  return FormatDateTime("dd.mm.yy hh:nn:ss", now) + "  " + EscapeControlCharacters(OneLine(text));
}

TLkpconLogFile::TLkpconLogFile(TFolderSource folder, std::string name)
    : folder_(std::move(folder)), name_(std::move(name)) {
  // A log that cannot be had at start is told by nobody, as it always was.
  loss_told_ = true;
  Open();
}

TLkpconLogFile::~TLkpconLogFile() = default;

bool TLkpconLogFile::Open() {
  file_.reset();
  try {
    const std::string path = JoinPath(folder_(), name_);
    // A pipe would take lines until its buffer is full and then hold up the window for good.
    const TEntryKind kind = GetTargetStatus(path).kind;
    if (kind != TEntryKind::kMissing && kind != TEntryKind::kRegular)
      throw EFCreateError("Cannot create file \"" + path + "\". It is not a regular file");
    file_ = std::make_unique<TFileStream>(path, fmCreate);
    loss_told_ = false;
    return true;
  } catch (const std::exception& error) {
    // Tried again at every line: a folder being deleted now may be made again a moment later.
    if (!std::exchange(loss_told_, true)) loss_ = "Cannot write " + name_ + ": " + error.what();
    return false;
  }
}

void TLkpconLogFile::Write(int kind, const std::string& line, bool sync) {
  if (closed_ || ((!file_ || !file_->StillNamed()) && !Open())) return;
  const std::string prefix = LogKindRule(kind).prefix;
  const std::string record = (prefix.empty() ? "" : prefix + ": ") + line + "\r\n";
  try {
    file_->WriteBuffer(record.data(), static_cast<int64_t>(record.size()));
    if (sync) file_->Flush();
  } catch (const std::exception&) {
    // A full disk must not take the program down with it.
  }
}

std::string TLkpconLogFile::TakeLoss() {
  return std::exchange(loss_, {});
}

void TLkpconLogFile::Sync() {
  if (!file_) return;
  try {
    file_->Flush();
  } catch (const std::exception&) {
  }
}

void TLkpconLogFile::Close() {
  file_.reset();
  closed_ = true;
}

}  // namespace lkp
