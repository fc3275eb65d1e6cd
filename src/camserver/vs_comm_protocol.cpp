/*
 * Frames messages in both directions over one connection. DataReceived parses under the lock,
 * turning bytes into checked messages queued in ready_, then takes them off the queue one by one
 * and hands each to the handler outside the lock. Parse moves between three states: filling a
 * payload, searching the input in place for a signature, or completing a header that was cut
 * between pieces in header_part_. A header with an impossible length is skipped one byte past its
 * signature start, and a payload that fails its checksum is scanned again as input. Sending builds
 * the header and writes through SendData under the lock, then waits for an answer without holding
 * it.
 */
#include "camserver/vs_comm_protocol.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <vector>

#include "base/tools.h"

namespace lkp {

namespace {

// What may be the start of a signature still missing its last byte.
constexpr size_t kPartialSignatureBytes = sizeof(TProtocolSignature) - 1;
constexpr size_t kHeaderSize = TCommHeader::kSize;

}  // namespace

TBaseCommunicationProtocol::TBaseCommunicationProtocol(const TProtocolSignature& signature,
                                                       int64_t max_payload_length)
    : signature_(signature), max_payload_length_(max_payload_length) {}

void TBaseCommunicationProtocol::SetOnData(TCommDataEvent handler) {
  std::lock_guard guard(lock_);
  on_data_ = std::move(handler);
}

bool TBaseCommunicationProtocol::GetFinished() {
  std::lock_guard guard(lock_);
  return finished_;
}

void TBaseCommunicationProtocol::SetFinished(bool finished) {
  std::lock_guard guard(lock_);
  finished_ = finished;
}

int32_t TBaseCommunicationProtocol::GetTimeout() {
  std::lock_guard guard(lock_);
  return timeout_;
}

void TBaseCommunicationProtocol::SetTimeout(int32_t timeout) {
  std::lock_guard guard(lock_);
  timeout_ = timeout;
}

std::unique_ptr<tAnswItem> TBaseCommunicationProtocol::SendProtocolMessage(
    const void* data, int32_t count, int32_t type, TDateTime time, bool wait, int32_t answer_id) {
  // A null buffer or a negative count sends an empty payload, and the checksum is then taken over
  // zero bytes.
  if (data == nullptr || count < 0) count = 0;
  return Send(data, count, ByteChecksum11(data, static_cast<size_t>(count)), type, time, wait,
              answer_id);
}

void TBaseCommunicationProtocol::SendChecksummedMessage(std::span<const uint8_t> payload,
                                                        uint16_t checksum, int32_t type,
                                                        TDateTime time) {
  // Keeps the size inside the int32_t count that Send takes; the message is sent without waiting
  // and carries answer id -1.
  if (payload.size() > static_cast<size_t>(INT32_MAX))
    throw EWriteError("Protocol message too long");
  Send(payload.data(), static_cast<int32_t>(payload.size()), checksum, type, time, false, -1);
}

std::unique_ptr<tAnswItem> TBaseCommunicationProtocol::Send(const void* data, int32_t count,
                                                            uint16_t checksum, int32_t type,
                                                            TDateTime time, bool wait,
                                                            int32_t answer_id) {
  // Header and payload together must fit in int32_t, so the count may be at most INT32_MAX minus
  // kHeaderSize.
  if (count > INT32_MAX - static_cast<int32_t>(kHeaderSize)) {
    throw EWriteError("Protocol message too long");
  }
  int32_t awaited_id = -1;
  {
    std::lock_guard guard(lock_);
    // When disconnected, returns nullptr without raising and without reserving an answer id.
    if (!IsConnected()) return nullptr;
    TCommHeader header;
    header.signature = signature_;
    header.checksum = checksum;
    header.message_type = type;
    header.payload_length = count;
    header.time_stamp_ms = DateTimeToMilliseconds(time);
    // With wait, a fresh id is reserved and remembered for the wait; without it, the caller's
    // answer_id (default -1) is passed through.
    header.answer_id = wait ? (awaited_id = answers_.NewAnswer()) : answer_id;
    const auto header_bytes = header.Encode();
    try {
      SendData(header_bytes, {static_cast<const uint8_t*>(data), static_cast<size_t>(count)});
    } catch (...) {
      // Frees the reserved id so that a failed send leaves no answer pending.
      if (wait) answers_.FreeAnswer(awaited_id);
      throw;
    }
  }
  // The wait runs outside the lock, so the receiving thread can parse and queue the answer
  // meanwhile.
  if (!wait) return nullptr;
  return answers_.WaitAnswer(awaited_id, kAnswerWaitMs);
}

void TBaseCommunicationProtocol::DataReceived(const void* buffer, int32_t count) {
  // A zero or negative count still delivers messages already queued, for example those left behind
  // when an earlier handler raised.
  if (count > 0 && buffer != nullptr) {
    std::lock_guard guard(lock_);
    Parse(std::span(static_cast<const uint8_t*>(buffer), static_cast<size_t>(count)));
  }
  for (;;) {
    TReceivedMessage message;
    TCommDataEvent handler;
    {
      std::lock_guard guard(lock_);
      if (ready_.empty()) return;
      message = std::move(ready_.front());
      ready_.pop_front();
      // The handler is copied under the lock so that a concurrent SetOnData cannot change it
      // during the call.
      handler = on_data_;
    }
    // A message queued while no handler was set has no payload and is dropped here; the handler
    // runs without the lock so it can send on this object.
    if (handler && message.payload) {
      handler(*this, message.header, *message.payload);
      std::lock_guard guard(lock_);
      // Keeps the delivered stream's block for the next StartPayload; if the handler raises, this
      // line is skipped and the remaining queued messages wait for the next call.
      spare_payload_ = std::move(message.payload);
    }
  }
}

void TBaseCommunicationProtocol::Parse(std::span<const uint8_t> input) {
  // Owns the bytes being scanned again, so input can still point at them after payload_ is reset
  // below.
  std::vector<uint8_t> rescan;  // after a bad checksum: that payload and the rest of the input
  while (!input.empty()) {
    if (payload_) {
      const size_t wanted = static_cast<size_t>(payload_->Size() - payload_filled_);
      const size_t taken = std::min(wanted, input.size());
      std::memcpy(payload_->Memory() + payload_filled_, input.data(), taken);
      payload_filled_ += static_cast<int64_t>(taken);
      input = input.subspan(taken);
      // The input ran out before the payload was full; the loop then ends and payload_ waits to be
      // filled by the next call.
      if (payload_filled_ < payload_->Size()) continue;
      if (!FinishPayload()) {
        // Dropped silently; its payload may hide the next signature.
        std::vector<uint8_t> next(payload_->Memory(), payload_->Memory() + payload_->Size());
        next.insert(next.end(), input.begin(), input.end());
        rescan.swap(next);
        // The copy is built before the swap because input may point into the old rescan buffer.
        input = rescan;
      }
      // On success a handled payload has already moved to ready_; a payload with no handler, or
      // one that failed its checksum, is freed here.
      payload_.reset();
    } else if (header_part_.empty()) {
      input = ParseHeaderInPlace(input);
    } else {
      input = CompleteHeaderPart(input);
    }
  }
}

std::span<const uint8_t> TBaseCommunicationProtocol::ParseHeaderInPlace(
    std::span<const uint8_t> input) {
  const auto found = std::search(input.begin(), input.end(), signature_.begin(), signature_.end());
  if (found == input.end()) {
    // No complete signature was found, so only the last bytes, one short of a full signature, can
    // still begin one; everything earlier is dropped.
    KeepHeaderPart(input.last(std::min<size_t>(input.size(), kPartialSignatureBytes)));
    return {};
  }
  input = input.subspan(static_cast<size_t>(found - input.begin()));
  // The header is cut off by the end of the piece: everything from the signature on is kept, which
  // is less than one header.
  if (input.size() < kHeaderSize) {
    KeepHeaderPart(input);
    return {};
  }
  // A rejected header resumes the search one byte after its signature start, so a false signature
  // in noise costs one byte.
  if (!StartPayload(TCommHeader::Decode(input.data()))) return input.subspan(1);
  return input.subspan(kHeaderSize);
}

std::span<const uint8_t> TBaseCommunicationProtocol::CompleteHeaderPart(
    std::span<const uint8_t> input) {
  // Never more than one header's worth: what follows a header is payload, copied where it goes.
  const size_t taken = std::min(input.size(), kHeaderSize - header_part_.size());
  header_part_.insert(header_part_.end(), input.begin(), input.begin() + taken);
  input = input.subspan(taken);
  const auto found =
      std::search(header_part_.begin(), header_part_.end(), signature_.begin(), signature_.end());
  // No signature is found in the kept bytes: only a possible partial signature at the end
  // survives.
  if (found == header_part_.end()) {
    header_part_.erase(
        header_part_.begin(),
        header_part_.end() - std::min<size_t>(header_part_.size(), kPartialSignatureBytes));
  } else if (found != header_part_.begin() || header_part_.size() < kHeaderSize) {
    // Drops the bytes before the signature, or keeps an incomplete header, so the next pass can
    // fill it from the remaining input.
    header_part_.erase(header_part_.begin(), found);
  } else if (StartPayload(TCommHeader::Decode(header_part_.data()))) {
    // The payload is started, so the header bytes are no longer needed.
    header_part_.clear();
  } else {
    // The header was rejected: drop its first byte so the next pass searches for the signature
    // again after it.
    header_part_.erase(header_part_.begin());
  }
  return input;
}

void TBaseCommunicationProtocol::KeepHeaderPart(std::span<const uint8_t> bytes) {
  header_part_.assign(bytes.begin(), bytes.end());
}

bool TBaseCommunicationProtocol::StartPayload(const TCommHeader& header) {
  const int64_t length = header.payload_length;
  // A negative length or one above this side's cap is never accepted, which bounds how much a peer
  // can make us allocate.
  if (length < 0 || length > max_payload_length_) return false;  // a header no sender writes
  payload_header_ = header;
  // Reuses the block a handler left behind where there is one, so pictures of the same size need
  // no new allocation.
  payload_ = spare_payload_ ? std::move(spare_payload_) : std::make_unique<TGlobalMemoryStream>();
  payload_->SetSize(length);
  payload_filled_ = 0;
  // A zero-length payload is finished at once, because no later input byte would ever complete it.
  if (length == 0) {
    FinishPayload();
    payload_.reset();
  }
  return true;
}

bool TBaseCommunicationProtocol::FinishPayload() {
  // Sums the whole payload with ByteChecksum11 and compares the result with the checksum the
  // header carried.
  if (ByteChecksum11(payload_->Memory(), static_cast<size_t>(payload_->Size())) !=
      payload_header_.checksum) {
    return false;
  }
  payload_->SetPosition(0);
  // Parse holds the lock here, so on_data_ is read safely; without a handler only the header is
  // queued.
  ready_.push_back({payload_header_, on_data_ ? std::move(payload_) : nullptr});
  return true;
}

}  // namespace lkp
