#include "camserver/vs_comm_protocol.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>

#include "base/tools.h"

namespace lkp {

namespace {

// What may be the start of a signature still missing its last byte.
constexpr int64_t kPartialSignatureBytes = sizeof(TProtocolSignature) - 1;
constexpr int64_t kHeaderSize = TCommHeader::kSize;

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
  if (data == nullptr || count < 0) count = 0;
  if (count > INT32_MAX - kHeaderSize) throw EWriteError("Protocol message too long");
  int32_t awaited_id = -1;
  {
    std::lock_guard guard(lock_);
    if (!IsConnected()) return nullptr;
    TCommHeader header;
    header.signature = signature_;
    header.checksum = ByteChecksum11(data, static_cast<size_t>(count));
    header.message_type = type;
    header.payload_length = count;
    header.time_stamp_ms = DateTimeToMilliseconds(time);
    header.answer_id = wait ? (awaited_id = answers_.NewAnswer()) : answer_id;
    const auto header_bytes = header.Encode();
    send_stream_.Clear();
    send_stream_.WriteBuffer(header_bytes.data(), kHeaderSize);
    if (count > 0) send_stream_.WriteBuffer(data, count);
    try {
      SendData(send_stream_.Memory(), static_cast<int32_t>(send_stream_.Size()));
    } catch (...) {
      send_stream_.Clear();
      if (wait) answers_.FreeAnswer(awaited_id);
      throw;
    }
    send_stream_.Clear();
  }
  if (!wait) return nullptr;
  return answers_.WaitAnswer(awaited_id, kAnswerWaitMs);
}

void TBaseCommunicationProtocol::DataReceived(const void* buffer, int32_t count) {
  if (count > 0 && buffer != nullptr) {
    std::lock_guard guard(lock_);
    receive_buffer_.Seek(0, TSeekOrigin::soEnd);
    receive_buffer_.WriteBuffer(buffer, count);
  }
  for (;;) {
    TCommHeader header;
    std::unique_ptr<TGlobalMemoryStream> payload;
    TCommDataEvent handler;
    {
      std::lock_guard guard(lock_);
      if (!TakeMessage(header, payload)) return;
      handler = on_data_;
    }
    if (handler && payload) handler(*this, header, *payload);
  }
}

bool TBaseCommunicationProtocol::TakeMessage(TCommHeader& header,
                                             std::unique_ptr<TGlobalMemoryStream>& payload) {
  for (;;) {
    const int64_t found = FindSignature();
    if (found < 0) {
      RemoveReceived(receive_buffer_.Size() - kPartialSignatureBytes);
      return false;
    }
    RemoveReceived(found);
    if (receive_buffer_.Size() < kHeaderSize) return false;
    header = TCommHeader::Decode(receive_buffer_.Memory());
    const int64_t length = header.payload_length;
    if (length < 0 || length > max_payload_length_) {
      RemoveReceived(1);  // a header no sender writes: look for the next signature
      continue;
    }
    if (receive_buffer_.Size() < kHeaderSize + length) return false;
    const uint8_t* bytes = receive_buffer_.Memory() + kHeaderSize;
    if (ByteChecksum11(bytes, static_cast<size_t>(length)) != header.checksum) {
      RemoveReceived(kHeaderSize);
      continue;  // dropped silently; its payload may hide the next signature
    }
    if (on_data_) {
      payload = std::make_unique<TGlobalMemoryStream>();
      payload->WriteBuffer(bytes, length);
      payload->SetPosition(0);
    }
    RemoveReceived(kHeaderSize + length);
    return true;
  }
}

int64_t TBaseCommunicationProtocol::FindSignature() {
  const uint8_t* begin = receive_buffer_.Memory();
  const uint8_t* end = begin + receive_buffer_.Size();
  const uint8_t* found = std::search(begin, end, signature_.begin(), signature_.end());
  return found == end ? -1 : found - begin;
}

void TBaseCommunicationProtocol::RemoveReceived(int64_t count) {
  const int64_t size = receive_buffer_.Size();
  count = std::clamp<int64_t>(count, 0, size);
  if (count == 0) return;
  uint8_t* bytes = receive_buffer_.Memory();
  std::memmove(bytes, bytes + count, static_cast<size_t>(size - count));
  receive_buffer_.SetSize(size - count);
  receive_buffer_.Seek(0, TSeekOrigin::soEnd);
}

}  // namespace lkp
