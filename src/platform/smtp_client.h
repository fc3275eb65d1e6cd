#pragma once
// Sends one e-mail per call through an SMTP server (libcurl): optional SOCKS proxy, AUTH LOGIN
// when a user id is set, a UTF-8 text body or one JPEG attachment.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/curl_transfer.h"

namespace lkp {

struct TSmtpSettings {
  std::string host;
  int port = 25;
  std::string user;  // empty: no authentication
  std::string password;
  TSocksProxy proxy;
  std::string sender;  // name and address of the From line
  std::string recipient;
  // Resolve, connect, greeting and login together.
  uint32_t connect_timeout_ms = 5000;
  // A transfer or a reply that makes no progress this long fails; a mail server may take
  // minutes to accept a mail's end (a virus scan), and the mail standard grants it ten.
  long no_progress_limit_s = 600;

  bool operator==(const TSmtpSettings&) const = default;
};

struct TMailContent {
  std::string subject;
  std::string text;           // the body of a text mail
  std::vector<uint8_t> jpeg;  // when not empty: a picture mail with this attachment
};

class TSmtpClient {
 public:
  static constexpr const char* kAttachmentName = "larkos.jpg";

  // Every protocol line; the credential lines are masked ("***") from AUTH until the client's
  // next command, whatever the server answers meanwhile, and so is the password in a reply.
  using TStatusEvent = std::function<void(const std::string& line)>;

  void SetStatus(TStatusEvent status) { status_ = std::move(status); }

  // Connects, sends the one message and closes. Raises ETransferError: kConnect or kTimeout for
  // failures up to and including the login, kTransfer for later ones. Names holding line breaks
  // are refused before anything is sent.
  void Send(const TSmtpSettings& settings, const TMailContent& content);

  void Abort() { transfer_.Abort(); }
  void Cancel() { transfer_.Cancel(); }

 private:
  void Trace(bool outgoing, const std::string& line);

  TCurlTransfer transfer_;
  TStatusEvent status_;
  bool in_login_ = false;
  bool past_login_ = false;
};

}  // namespace lkp
