#pragma once
// The header lines of a camera's answer (the status line first) and the rules read from them.

#include <optional>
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
  // The code of a first line "HTTP/x.y NNN ..."; none when the answer has no status line.
  std::optional<int> StatusCode() const;
  // A status line whose code is not 2xx.
  bool ErrorStatus() const;
  // What the camera log shows of the answer: "IP HTTP: Empty header" (level 6) without lines,
  // else "IP HTTP: " + name + "=" + value for each line (level 0), as UTF-8.
  std::vector<std::pair<std::string, int>> LogTexts() const;

 private:
  std::vector<std::string> lines_;
};

// Header lines up to an empty one. `line_wait_ms` limits each wait for bytes and
// `time_limit_ms` the whole block; either running out ends the block like the empty line.
void ReadIpcHeaderBlock(TIpcAnswerReader& reader, int line_wait_ms, int time_limit_ms,
                        TIpcHeaderList& headers);
// The lines at the start of a whole answer up to an empty one or the end (CR bytes dropped
// wherever they are); returns where the body begins. `head_ended` (when given) tells whether the
// empty line was there.
size_t SplitIpcAnswer(std::string_view answer, TIpcHeaderList& headers, bool* head_ended = nullptr);
// Where the answer at the start of `received` ends, as far as it has come.
struct TIpcAnswerEnd {
  // Its head has come and declares the body's end (a Content-Length or chunks); without that,
  // only the peer's close ends the body.
  bool declared = false;
  // The head and the body up to its Content-Length or its last chunk, once they have come.
  std::optional<size_t> length;
};
// Broken framing raises as the readers do; a Content-Length above kMaxPictureBytes raises
// EIPCameraRefreshFailed as soon as the head has come.
TIpcAnswerEnd FindIpcAnswerEnd(std::string_view received);

}  // namespace lkp
