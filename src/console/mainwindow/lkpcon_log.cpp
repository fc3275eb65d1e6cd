#include "console/mainwindow/lkpcon_log.h"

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

TLkpconLogFile::TLkpconLogFile(const std::string& file_name) {
  try {
    file_ = std::make_unique<TFileStream>(file_name, fmCreate);
  } catch (const std::exception&) {
    file_.reset();
  }
}

TLkpconLogFile::~TLkpconLogFile() = default;

void TLkpconLogFile::Write(int kind, const std::string& line, bool sync) {
  if (!file_) return;
  const std::string prefix = LogKindRule(kind).prefix;
  const std::string record = (prefix.empty() ? "" : prefix + ": ") + line + "\r\n";
  try {
    file_->WriteBuffer(record.data(), static_cast<int64_t>(record.size()));
    if (sync) file_->Flush();
  } catch (const std::exception&) {
    // A full disk must not take the program down with it.
  }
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
}

}  // namespace lkp
