/*
 * Keeps the user-visible event list capped at kMaxLines with the newest line first, and appends
 * timestamped one-line error entries to a per-program message file inside a data folder under the
 * temporary directory. The folder is created on first use.
 */
#include "camserver/lkpsrv_event_log.h"

#include <filesystem>

#include "base/file_tools.h"
#include "platform/plain_text.h"
#include "platform/streams.h"

namespace lkp {

void TServerEventList::Add(const std::string& text, TDateTime now) {
  // Dropping the back before inserting keeps the size at most kMaxLines: with 50 lines stored, the
  // oldest goes and the new line takes index 0.
  if (lines_.size() >= kMaxLines) lines_.pop_back();
  lines_.insert(lines_.begin(), FormatDateTime("dd.mm.yy hh.nn.ss", now) + "    " + text);
}

std::string ServerDataFolder() {
  const std::string folder = JoinPath(GetTempDir(), "_ostrevik_cz_lkpsrv") + "/";
  std::filesystem::create_directories(folder);
  return folder;
}

std::string ExceptionFileName(const std::string& program_path) {
  return JoinPath(ServerDataFolder(),
                  std::filesystem::path(program_path).filename().replace_extension(".msg"));
}

void AppendExceptionLine(const std::string& file_name, const std::string& text, TDateTime now) {
  const unsigned mode = std::filesystem::exists(file_name) ? fmOpenReadWrite : fmCreate;
  TFileStream file(file_name, mode);
  const std::string line =
      FormatDateTime("dd.mm.yy hh.nn.ss", now) + "  " + OneLine(text, " / ") + "\r\n";
  file.Seek(0, TSeekOrigin::soEnd);
  file.WriteBuffer(line.data(), static_cast<int64_t>(line.size()));
}

}  // namespace lkp
