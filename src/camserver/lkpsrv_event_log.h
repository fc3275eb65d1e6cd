#pragma once
// What the server remembers of its run: the event list the user reads (the last 50 lines,
// newest first) and the exception file that collects errors until they are reported.

#include <string>
#include <vector>

#include "platform/date_time.h"

namespace lkp {

class TServerEventList {
 public:
  static constexpr size_t kMaxLines = 50;

  // Puts "dd.mm.yy hh.nn.ss", four blanks and `text` on top; the oldest line goes when full.
  void Add(const std::string& text, TDateTime now);
  const std::vector<std::string>& Lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
};

// The data folder "<GetTempDir>/_ostrevik_cz_lkpsrv/", created when missing.
std::string ServerDataFolder();
// "<data folder>/<program>.msg" for the program file `program_path`.
std::string ExceptionFileName(const std::string& program_path);
// Appends "dd.mm.yy hh.nn.ss", two blanks, `text` and CR LF, creating the file when missing. One
// error is one line: the line breaks of a message are joined with " / ". Raises EOSError or
// EFCreateError when the file cannot be written.
void AppendExceptionLine(const std::string& file_name, const std::string& text, TDateTime now);

}  // namespace lkp
