#include "surveillance/vs_ipcam_parts.h"

#include <charconv>
#include <string>

#include "platform/clock.h"
#include "platform/little_endian.h"
#include "platform/plain_text.h"
#include "surveillance/vs_ipcam_limits.h"
#include "surveillance/vs_ipcam_reader.h"

namespace lkp {

namespace {

constexpr std::string_view kLengthPrefix = "content-length:";
constexpr size_t kFrameHeaderBytes = 40;
constexpr size_t kFrameLengthOffset = 22;

std::string LowerTrimmed(const std::string& line) {
  return LowerCase(TrimBlanks(line));
}

void Progress(const TIpcProgress& progress, int step) {
  if (progress) progress(step);
}

// The next line of `text` from `position` without its LF and a CR before it; none while its LF
// has not come, or for a line the readers would refuse.
std::optional<std::string_view> NextLine(std::string_view text, size_t& position) {
  const size_t end = text.find('\n', position);
  if (end == std::string_view::npos || end - position > static_cast<size_t>(kMaxLineBytes)) {
    return std::nullopt;
  }
  std::string_view line = text.substr(position, end - position);
  if (line.ends_with('\r')) line.remove_suffix(1);
  position = end + 1;
  return line;
}

// The bytes of the part at the start of `waiting` (the lines before its length line, its header
// lines and its body) when it has arrived whole, as ReadMultipartPart would take them. A part
// that would raise counts as not whole: catching up leaves it to the next grab.
std::optional<size_t> WholePartBytes(std::string_view waiting) {
  size_t position = 0;
  std::optional<int64_t> length;
  try {
    while (!length) {
      const std::optional<std::string_view> line = NextLine(waiting, position);
      if (!line) return std::nullopt;
      // Only a length line is worth a lower-cased copy.
      const std::string_view trimmed = TrimBlanks(*line);
      if (!SameText(trimmed.substr(0, kLengthPrefix.size()), kLengthPrefix)) continue;
      length = ParsePartLengthLine(LowerCase(std::string(trimmed)));
    }
  } catch (const EIPCamera&) {
    return std::nullopt;
  }
  if (*length == 0) return position;
  for (int lines = 0;; ++lines) {
    const std::optional<std::string_view> line = NextLine(waiting, position);
    if (!line || lines > kMaxHeaderLines) return std::nullopt;
    if (line->empty()) break;
  }
  if (static_cast<int64_t>(waiting.size() - position) < *length) return std::nullopt;
  return position + static_cast<size_t>(*length);
}

std::optional<size_t> WholeFrameBytes(std::string_view waiting) {
  if (waiting.size() < kFrameHeaderBytes) return std::nullopt;
  const auto* header = reinterpret_cast<const uint8_t*>(waiting.data());
  const uint32_t length = LoadLittleEndian<uint32_t>(header + kFrameLengthOffset);
  if (length == 0 || length > kMaxFramedPictureBytes) return std::nullopt;
  if (waiting.size() - kFrameHeaderBytes < length) return std::nullopt;
  return kFrameHeaderBytes + length;
}

// Catching up: nothing for a picture still arriving, a skip (its bytes dropped unread) for one
// that a whole picture follows, else none to say the picture is to be read.
std::optional<TIpcPartResult> CatchUpStep(
    TIpcAnswerReader& reader, const std::function<std::optional<size_t>(std::string_view)>& whole) {
  const std::string_view waiting = reader.Waiting();
  const std::optional<size_t> bytes = whole(waiting);
  if (!bytes) return TIpcPartResult::kNoneWaiting;
  if (whole(waiting.substr(*bytes))) {
    reader.Skip(*bytes);
    return TIpcPartResult::kSkipped;
  }
  return std::nullopt;
}

}  // namespace

std::optional<int64_t> ParsePartLengthLine(std::string_view line) {
  if (!line.starts_with(kLengthPrefix)) return std::nullopt;
  const std::string_view text = TrimBlanks(line.substr(kLengthPrefix.size()));
  int64_t length = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
  if (text.empty() || error == std::errc::invalid_argument || end != text.data() + text.size()) {
    return 0;
  }
  if (error == std::errc::result_out_of_range || length > kMaxPictureBytes) {
    if (text.front() != '-') RaiseInvalidCameraData();
    return 0;
  }
  return length < 1 ? 0 : length;
}

TIpcPartResult ReadMultipartPart(TIpcAnswerReader& reader, TGlobalMemoryStream& body,
                                 bool only_waiting, const TIpcProgress& progress, bool* begun) {
  // Catching up never waits: a part still arriving is the next grab's.
  if (only_waiting) {
    if (const auto step = CatchUpStep(reader, WholePartBytes)) return *step;
  }
  std::optional<int64_t> length;
  // Since the first text came: a camera that streams without length lines gives no picture. A
  // silent one is only waited for.
  int64_t text_since_ms = -1;
  while (!length) {
    Progress(progress, 102);
    const std::string line = LowerTrimmed(reader.ReadLine(kReadSliceMs));
    Progress(progress, 103);
    if (reader.Aborted()) return TIpcPartResult::kAborted;
    if (line.empty()) continue;
    length = ParsePartLengthLine(line);
    if (length) break;
    if (text_since_ms < 0) {
      text_since_ms = MonotonicMs();
    } else if (MonotonicMs() - text_since_ms > kPartLengthWaitMs) {
      throw EIPCameraRefreshFailed(
          "IPC HTTP: The camera sends picture parts without a length line (Content-Length)");
    }
  }
  if (begun) *begun = true;
  if (*length == 0) return TIpcPartResult::kBadLength;
  for (int lines = 0;; ++lines) {
    Progress(progress, 104);
    const std::string line = reader.ReadLine(kReadSliceMs);
    Progress(progress, 105);
    if (reader.Aborted()) return TIpcPartResult::kAborted;
    if (line.empty()) break;
    if (lines >= kMaxHeaderLines) RaiseInvalidCameraData();
  }
  body.Clear();
  Progress(progress, 106);
  const bool complete = reader.ReadBytes(body, *length);
  Progress(progress, 107);
  return complete ? TIpcPartResult::kPicture : TIpcPartResult::kAborted;
}

uint32_t FramedPictureLength(const uint8_t* header) {
  const uint32_t length = LoadLittleEndian<uint32_t>(header + kFrameLengthOffset);
  if (length == 0 || length > kMaxFramedPictureBytes) RaiseInvalidCameraData();
  return length;
}

TIpcPartResult ReadFramedPicture(TIpcAnswerReader& reader, TGlobalMemoryStream& body,
                                 bool only_waiting, bool* begun) {
  if (only_waiting) {
    if (const auto step = CatchUpStep(reader, WholeFrameBytes)) return *step;
  }
  uint8_t header[kFrameHeaderBytes];
  if (!reader.ReadExact(header, sizeof header)) return TIpcPartResult::kAborted;
  if (begun) *begun = true;
  const uint32_t length = FramedPictureLength(header);
  body.Clear();
  return reader.ReadBytes(body, length) ? TIpcPartResult::kPicture : TIpcPartResult::kAborted;
}

int Ic1000PictureLength(const uint8_t* answer) {
  return answer[0] * 256 + answer[1];
}

bool TIc1000LengthFilter::Accept(int length) {
  if (length <= previous_ / 2) return false;
  previous_ = length;
  return true;
}

TIpcPartResult TNewestPicture::Read(TIpcAnswerReader& reader, const TReadOne& read_one) {
  TIpcPartResult result = read_one(*newest_, false);
  // A part without a picture is passed over like a stale one: a whole picture may wait behind it.
  if (result != TIpcPartResult::kPicture && result != TIpcPartResult::kBadLength) return result;
  reader.ReceiveWaiting(static_cast<size_t>(kMaxPictureBytes));
  const int64_t deadline_ms = MonotonicMs() + kCatchUpTimeMs;
  for (int read = 0; read < kMaxWaitingParts && MonotonicMs() < deadline_ms; ++read) {
    TGlobalMemoryStream& spare = newest_ == &first_ ? second_ : first_;
    TIpcPartResult got;
    // A whole picture follows a skipped one, so a skip is never the last step.
    do {
      got = read_one(spare, true);
    } while (got == TIpcPartResult::kSkipped);
    if (got != TIpcPartResult::kPicture) break;
    newest_ = &spare;
    result = TIpcPartResult::kPicture;
  }
  return result;
}

}  // namespace lkp
