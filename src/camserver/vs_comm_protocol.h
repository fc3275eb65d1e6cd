#pragma once
// Framed messages over one console-server connection: the parser that finds, checks and hands
// over complete messages from whatever pieces the transport delivers, and the sender that writes
// header and payload with one call, the payload taken where it lies. A transport derives from it
// (vs_comm_protocol_client.h for the console, vs_comm_protocol_server.h for the server).
//
// The owner hands received bytes to DataReceived; the handler runs once for every complete,
// intact message, on that same thread and without the object's lock held, so it may send on the
// same object. A peer cannot make the receive buffer grow without bound: bytes that cannot start
// a header are dropped at once, and a header announcing a negative payload or one above the
// transport's cap is treated as noise and skipped.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/global_memory_stream.h"
#include "base/protocol_signature.h"
#include "base/vs_du_dataansw.h"
#include "camserver/comm_header.h"
#include "platform/critical_section.h"
#include "platform/date_time.h"

namespace lkp {

class TBaseCommunicationProtocol;

// `payload` is positioned at 0 and reused for a later message once the handler returns: a handler
// that keeps the bytes swaps them into a stream of its own (TGlobalMemoryStream::Swap), whose block
// then carries a later message, so that a picture is neither copied nor allocated again.
using TCommDataEvent = std::function<void(TBaseCommunicationProtocol& sender,
                                          const TCommHeader& header, TGlobalMemoryStream& payload)>;

class TBaseCommunicationProtocol {
 public:
  static constexpr int32_t kDefaultTimeout = 30000;
  static constexpr uint32_t kAnswerWaitMs = 1000;

  virtual ~TBaseCommunicationProtocol() = default;
  TBaseCommunicationProtocol(const TBaseCommunicationProtocol&) = delete;
  TBaseCommunicationProtocol& operator=(const TBaseCommunicationProtocol&) = delete;

  void SetOnData(TCommDataEvent handler);
  // Appends `count` bytes (none when not positive) and delivers every message now complete. An
  // exception from the handler passes on; the bytes after its message wait for the next call.
  void DataReceived(const void* buffer, int32_t count);

  // Sends one message unless the transport is disconnected. With `wait` the header carries a new
  // answer id and the call waits up to a second for that answer (the item, or nullptr);
  // otherwise it carries `answer_id` and the result is nullptr. A transport failure raises.
  std::unique_ptr<tAnswItem> SendProtocolMessage(const void* data, int32_t count, int32_t type,
                                                 TDateTime time, bool wait = false,
                                                 int32_t answer_id = -1);
  // The same, unwaited, for a payload whose ByteChecksum11 is already known (one picture sent to
  // many clients is summed once).
  void SendChecksummedMessage(std::span<const uint8_t> payload, uint16_t checksum, int32_t type,
                              TDateTime time);

  bool GetFinished();
  virtual void SetFinished(bool finished);
  // The server reads it as the idle time-out in units of 10 ms.
  int32_t GetTimeout();
  void SetTimeout(int32_t timeout);
  virtual std::string GetPeerAddress() = 0;
  virtual bool IsConnected() = 0;
  int64_t MaxPayloadLength() const { return max_payload_length_; }

  void Lock() { lock_.Enter(); }
  void Unlock() { lock_.Leave(); }

 protected:
  // `max_payload_length`: the largest payload this side accepts from its peer.
  TBaseCommunicationProtocol(const TProtocolSignature& signature, int64_t max_payload_length);

  // Writes the header and then the payload (perhaps empty) with one call, or raises.
  virtual void SendData(std::span<const uint8_t> header, std::span<const uint8_t> payload) = 0;

 private:
  std::unique_ptr<tAnswItem> Send(const void* data, int32_t count, uint16_t checksum, int32_t type,
                                  TDateTime time, bool wait, int32_t answer_id);

  struct TReceivedMessage {
    TCommHeader header;
    std::unique_ptr<TGlobalMemoryStream> payload;  // empty when no handler would receive it
  };

  // Parses the bytes where they lie: a header is read in place (or from the few bytes kept of
  // one cut between pieces) and a payload copied once, into the stream the handler receives.
  // Complete, intact messages go to ready_.
  void Parse(std::span<const uint8_t> input);
  // Without a header part kept: finds the next header in `input`; returns what follows it.
  std::span<const uint8_t> ParseHeaderInPlace(std::span<const uint8_t> input);
  // With a header part kept: adds to it from `input`; returns the rest of `input`.
  std::span<const uint8_t> CompleteHeaderPart(std::span<const uint8_t> input);
  void KeepHeaderPart(std::span<const uint8_t> bytes);
  // False for a header announcing a payload no sender writes.
  bool StartPayload(const TCommHeader& header);
  // False when the payload fails its checksum.
  bool FinishPayload();

  const TProtocolSignature& signature_;
  const int64_t max_payload_length_;
  // Receiving: the start of a header cut off by the end of a piece (at most one header's worth),
  // or the payload being filled for the header before it.
  std::vector<uint8_t> header_part_;
  TCommHeader payload_header_;
  std::unique_ptr<TGlobalMemoryStream> payload_;
  int64_t payload_filled_ = 0;
  // A delivered payload's block, for the next one.
  std::unique_ptr<TGlobalMemoryStream> spare_payload_;
  std::deque<TReceivedMessage> ready_;
  TCriticalSection lock_;
  tAnswList answers_;
  TCommDataEvent on_data_;
  bool finished_ = false;
  int32_t timeout_ = kDefaultTimeout;
};

}  // namespace lkp
