/*
 * Holds the header lines of a camera's HTTP answer and answers questions about them: header
 * values, content type, chunking, status code and log texts. The lines come from a reader via
 * ReadIpcHeaderBlock or from received text via SplitIpcAnswer. FindIpcAnswerEnd splits what has
 * been received so far and decides whether a complete answer is there. It uses chunk decoding or
 * Content-Length to find the answer's end.
 */
#include "surveillance/vs_ipcam_headers.h"

#include <algorithm>
#include <charconv>

#include "base/kv_buffer.h"
#include "platform/clock.h"
#include "platform/plain_text.h"
#include "platform/windows1250.h"
#include "surveillance/vs_ipcam_chunks.h"
#include "surveillance/vs_ipcam_limits.h"
#include "surveillance/vs_ipcam_reader.h"

namespace lkp {

namespace {

// Without control characters and blanks at either end.
std::string_view TrimControls(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

// A line without ":" has no name; all of it is the value.
std::pair<std::string_view, std::string_view> SplitHeader(std::string_view line) {
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) return {{}, line};
  return {line.substr(0, colon), line.substr(colon + 1)};
}

}  // namespace

void TIpcHeaderList::Add(std::string line) {
  // Once kMaxHeaderLines lines are held, each further line raises, which caps a camera that sends
  // endless headers.
  if (Count() >= kMaxHeaderLines) RaiseInvalidCameraData();
  lines_.push_back(std::move(line));
}

// The first matching line wins. Lines without ':' are skipped, and the name is compared untrimmed,
// so "Content-Type :" does not match. The value is trimmed of blanks and control characters.
std::string TIpcHeaderList::Value(std::string_view name) const {
  for (const std::string& line : lines_) {
    const auto [line_name, value] = SplitHeader(line);
    if (line.find(':') != std::string::npos && SameText(line_name, name)) {
      return std::string(TrimControls(value));
    }
  }
  return {};
}

bool TIpcHeaderList::ContentTypeIs(std::string_view type) const {
  const std::string value = Value("Content-Type");
  // Parameters are cut at ';', so "image/jpeg; q=1" matches "image/jpeg", while "image/jpeg ;"
  // does not because of the blank.
  return std::string_view(value).substr(0, value.find(';')) == type;
}

bool TIpcHeaderList::Chunked() const {
  // A substring test on the lower-cased value, so "gzip, Chunked" also counts as chunked.
  return LowerCase(Value("Transfer-Encoding")).find("chunked") != std::string::npos;
}

// Example: "HTTP/1.1 404 Not Found" gives rest "404 Not Found" and code 404. "HTTP/1.1 2000" reads
// four digits and gives no code.
std::optional<int> TIpcHeaderList::StatusCode() const {
  if (lines_.empty() || !lines_[0].starts_with("HTTP/")) return std::nullopt;
  const size_t blank = lines_[0].find(' ');
  if (blank == std::string::npos) return std::nullopt;
  const std::string_view rest = TrimControls(std::string_view(lines_[0]).substr(blank));
  int code = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), code);
  if (error != std::errc() || end - rest.data() != 3) return std::nullopt;
  return code;
}

bool TIpcHeaderList::ErrorStatus() const {
  const std::optional<int> code = StatusCode();
  // An answer with no readable status is not treated as an error here.
  return code && (*code < 200 || *code > 299);
}

std::vector<std::pair<std::string, int>> TIpcHeaderList::LogTexts() const {
  // An empty list gives one entry marked 6, while each line of a full list is marked 0.
  if (lines_.empty()) return {{"IP HTTP: Empty header", 6}};
  std::vector<std::pair<std::string, int>> texts;
  for (const std::string& line : lines_) {
    // A line without ':' logs as "IP HTTP: =" followed by the whole line, and values are logged
    // untrimmed.
    const auto [name, value] = SplitHeader(line);
    texts.emplace_back(
        Windows1250ToUtf8("IP HTTP: " + std::string(name) + "=" + std::string(value)), 0);
  }
  return texts;
}

void ReadIpcHeaderBlock(TIpcAnswerReader& reader, int line_wait_ms, int time_limit_ms,
                        TIpcHeaderList& headers) {
  // One deadline covers the whole block, so many slow lines cannot stretch the total past
  // time_limit_ms.
  const int64_t deadline_ms = MonotonicMs() + time_limit_ms;
  for (std::string line = reader.ReadLine(line_wait_ms, deadline_ms); !line.empty();
       line = reader.ReadLine(line_wait_ms, deadline_ms)) {
    headers.Add(std::move(line));
  }
}

// Returns the offset just past the last line consumed. Example: "HTTP/1.1 200 OK\r\nA:
// b\r\n\r\nxyz" adds two lines, sets head_ended and returns the offset of "x". Every '\r' inside a
// line is removed, and text after the last '\n' is added as a line.
size_t SplitIpcAnswer(std::string_view answer, TIpcHeaderList& headers, bool* head_ended) {
  if (head_ended) *head_ended = false;
  size_t position = 0;
  while (position < answer.size()) {
    const size_t end = std::min(answer.find('\n', position), answer.size());
    std::string line(answer.substr(position, end - position));
    std::erase(line, '\r');
    position = std::min(end + 1, answer.size());
    // Only an empty line ended by '\n' ends the head; an empty line at the very end of the text
    // leaves head_ended false.
    if (line.empty() && end < answer.size()) {
      if (head_ended) *head_ended = true;
      break;
    }
    if (line.empty()) break;
    headers.Add(std::move(line));
  }
  return position;
}

// The result is empty while the head is incomplete. The first member is true with no size while
// the body is still arriving, and it carries the answer's full length in bytes once the answer is
// complete.
TIpcAnswerEnd FindIpcAnswerEnd(std::string_view received) {
  TIpcHeaderList headers;
  bool head_ended = false;
  const size_t body_start = SplitIpcAnswer(received, headers, &head_ended);
  if (!head_ended) return {};
  const std::string_view body = received.substr(body_start);
  if (headers.Chunked()) {
    // The last chunk's trailer ends a line; only then is a decode worth it.
    if (!body.ends_with('\n')) return {true, std::nullopt};
    TIpcChunkDecoder decoder;
    TKvBuffer input;
    TKvBuffer data;
    input.Append(body.data(), body.size());
    decoder.Decode(input, data);
    if (!decoder.Finished()) return {true, std::nullopt};
    // Bytes left in input after the trailer are not part of the answer; with 500 received and 20
    // left, the answer ends at 480.
    return {true, received.size() - input.Size()};
  }
  const std::string value = headers.Value("Content-Length");
  uint64_t length = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
  // A missing or non-numeric length such as "12abc" gives an empty result. A length out of range
  // consumes all its digits and so reaches the check below.
  if (value.empty() || end != value.data() + value.size()) return {};
  // Waited for, it would hold the refresh up to its time limit and then give a part of it.
  if (error == std::errc::result_out_of_range || length > static_cast<uint64_t>(kMaxPictureBytes)) {
    throw EIPCameraRefreshFailed("IPC HTTP: The camera announces an answer of " + value +
                                 " bytes, more than a picture may have (" +
                                 std::to_string(kMaxPictureBytes) + ")");
  }
  if (error != std::errc()) return {};
  // With a Content-Length of 1000, a body of 600 keeps waiting, and a body of 1200 ends the answer
  // at body_start + 1000.
  if (body.size() < length) return {true, std::nullopt};
  return {true, body_start + length};
}

}  // namespace lkp
