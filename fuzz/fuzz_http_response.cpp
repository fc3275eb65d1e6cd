// Arbitrary bytes as a web server's answer to the HTTP client, over a loopback connection: the
// status line, the headers and a body by length, in chunks or until the server closes. A request
// ends in a response or one of the client's errors, never in a crash or a wait for more than the
// server sent.
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

#include "base/tolvan_http.h"
#include "platform/exceptions.h"
#include "platform/sockets.h"
#include "platform/streams.h"

namespace {

constexpr int kWaitMs = 5000;

const lkp::TSocketHandle& Listener() {
  static const lkp::TSocketHandle listener = lkp::ListenTcp("127.0.0.1", 0, 16);
  return listener;
}

// Takes the client's request, answers with `answer` and closes.
void Serve(const std::string& answer) {
  if (lkp::WaitReadable(Listener().Handle(), -1, kWaitMs) != lkp::TSocketWaitResult::kReady) return;
  lkp::TSocketHandle client = lkp::AcceptConnection(Listener());
  std::string request;
  char buffer[4096];
  while (request.find("\r\n\r\n") == std::string::npos &&
         lkp::WaitReadable(client.Handle(), -1, kWaitMs) == lkp::TSocketWaitResult::kReady) {
    const long received = lkp::ReceiveSome(client.Handle(), buffer, sizeof buffer);
    if (received <= 0) return;
    request.append(buffer, static_cast<size_t>(received));
  }
  for (size_t sent = 0; sent < answer.size();) {
    const long count = lkp::SendSome(client.Handle(), answer.data() + sent, answer.size() - sent);
    if (count <= 0) return;
    sent += static_cast<size_t>(count);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string answer(reinterpret_cast<const char*>(data), size);
  const std::string url = "http://127.0.0.1:" + std::to_string(Listener().LocalPort()) + "/fuzz";
  // Off the main thread, as a camera's or a sender's thread asks.
  std::thread client([&url] {
    lkp::TTolvanHttp http;
    http.ReadTimeout = kWaitMs;
    lkp::TStringStream body;
    try {
      http.Get(url, body);
    } catch (const lkp::Exception&) {
    }
  });
  Serve(answer);
  client.join();
  return 0;
}
