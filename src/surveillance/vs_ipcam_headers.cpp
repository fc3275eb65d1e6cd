#include "surveillance/vs_ipcam_headers.h"

#include <algorithm>

#include "platform/plain_text.h"
#include "platform/windows1250.h"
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
  if (Count() >= kMaxHeaderLines) RaiseInvalidCameraData();
  lines_.push_back(std::move(line));
}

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
  return std::string_view(value).substr(0, value.find(';')) == type;
}

bool TIpcHeaderList::Chunked() const {
  return LowerCase(Value("Transfer-Encoding")).find("chunked") != std::string::npos;
}

std::vector<std::pair<std::string, int>> TIpcHeaderList::LogTexts() const {
  if (lines_.empty()) return {{"IP HTTP: Empty header", 6}};
  std::vector<std::pair<std::string, int>> texts;
  for (const std::string& line : lines_) {
    const auto [name, value] = SplitHeader(line);
    texts.emplace_back(
        Windows1250ToUtf8("IP HTTP: " + std::string(name) + "=" + std::string(value)), 0);
  }
  return texts;
}

void ReadIpcHeaderBlock(TIpcAnswerReader& reader, int line_timeout_ms, TIpcHeaderList& headers) {
  for (std::string line = reader.ReadLine(line_timeout_ms); !line.empty();
       line = reader.ReadLine(line_timeout_ms)) {
    headers.Add(std::move(line));
  }
}

size_t SplitIpcAnswer(std::string_view answer, TIpcHeaderList& headers) {
  size_t position = 0;
  while (position < answer.size()) {
    const size_t end = std::min(answer.find('\n', position), answer.size());
    std::string line(answer.substr(position, end - position));
    std::erase(line, '\r');
    position = std::min(end + 1, answer.size());
    if (line.empty()) break;
    headers.Add(std::move(line));
  }
  return position;
}

}  // namespace lkp
