#pragma once
// The header lines of a camera's answer (the status line first) and the rules read from them.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lkp {

class TIpcAnswerReader;

class TIpcHeaderList {
 public:
  // Raises "IPC HTTP: Invalid data received from IP camera" beyond kMaxHeaderLines.
  void Add(std::string line);
  int Count() const { return static_cast<int>(lines_.size()); }
  const std::string& operator[](int index) const { return lines_[static_cast<size_t>(index)]; }

  // The value of the first line whose name (before ":") is `name` in any case, trimmed; empty
  // when there is none.
  std::string Value(std::string_view name) const;
  // The Content-Type value up to its first ";" is exactly `type`.
  bool ContentTypeIs(std::string_view type) const;
  // Transfer-Encoding names "chunked".
  bool Chunked() const;
  // What the camera log shows of the answer: "IP HTTP: Empty header" (level 6) without lines,
  // else "IP HTTP: " + name + "=" + value for each line (level 0), as UTF-8.
  std::vector<std::pair<std::string, int>> LogTexts() const;

 private:
  std::vector<std::string> lines_;
};

// Header lines up to an empty one, each waited for at most `line_timeout_ms` (a time-out ends
// the block like the empty line).
void ReadIpcHeaderBlock(TIpcAnswerReader& reader, int line_timeout_ms, TIpcHeaderList& headers);
// The lines at the start of a whole answer up to an empty one or the end (CR bytes dropped
// wherever they are); returns where the body begins.
size_t SplitIpcAnswer(std::string_view answer, TIpcHeaderList& headers);

}  // namespace lkp
