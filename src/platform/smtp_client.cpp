/*
 * Sends one mail through libcurl's SMTP support. The settings and subject are first required to be
 * single lines. The easy handle is then set up with address, timeouts, login and envelope. The
 * body goes either as a MIME message with one base64 JPEG part or as prepared quoted-printable
 * text read through TextSource. Every traced line passes through Trace, which masks the login's
 * credential lines and notes when MAIL FROM has been sent; Perform is given a callback that
 * reports that flag.
 */
#include "platform/smtp_client.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>
#include <string_view>

#include "platform/mail_text.h"

namespace lkp {

namespace {

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

struct MimeDeleter {
  void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};

// curl_slist_append returns the head of the grown list, which still holds the old nodes, so the
// old pointer is released rather than freed. On failure `list` still owns its nodes.
void Append(Slist& list, const std::string& line) {
  curl_slist* grown = curl_slist_append(list.get(), line.c_str());
  if (!grown) throw EOutOfMemory("Out of memory");
  static_cast<void>(list.release());
  list.reset(grown);
}

std::string HostInUrl(const std::string& host) {
  // An IPv6 literal such as "::1" becomes "[::1]", so the colon before the port stays unambiguous.
  return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

std::vector<std::string> HeaderLines(const TSmtpSettings& settings, const std::string& subject) {
  // The sender address serves as both display name and address; the Date is taken at the moment of
  // sending.
  return {"From: \"" + settings.sender + "\" <" + settings.sender + ">",
          "To: <" + settings.recipient + ">", "Subject: " + EncodeHeaderText(subject),
          "Date: " + MailDate(std::time(nullptr))};
}

// The text mail as it goes after DATA.
struct TextSource {
  std::string bytes;
  size_t sent = 0;

  // libcurl passes the buffer's capacity as size*count. Example: 10 bytes through a 4-byte buffer
  // go as 4, 4, 2, then 0, which ends the upload.
  static size_t Read(char* buffer, size_t size, size_t count, void* self) {
    auto* source = static_cast<TextSource*>(self);
    const size_t n = std::min(size * count, source->bytes.size() - source->sent);
    std::memcpy(buffer, source->bytes.data() + source->sent, n);
    source->sent += n;
    return n;
  }
};

// What libcurl sends after a login; a credential line never looks like one (it is base64 of a
// text, and none of these four letters decode to one).
bool IsCommandAfterLogin(const std::string& line) {
  static constexpr std::string_view kVerbs[] = {"MAIL", "RCPT", "DATA", "QUIT",
                                                "RSET", "NOOP", "EHLO", "HELO"};
  // The text up to the first space; a line without one, such as "QUIT", is taken whole.
  const std::string_view verb = std::string_view(line).substr(0, line.find(' '));
  return std::find(std::begin(kVerbs), std::end(kVerbs), verb) != std::end(kVerbs);
}

}  // namespace

void TSmtpClient::Send(const TSmtpSettings& settings, const TMailContent& content) {
  RequireSingleLine(settings.host, "The SMTP server");
  RequireSingleLine(settings.user, "The user id");
  RequireSingleLine(settings.sender, "The sender");
  RequireSingleLine(settings.recipient, "The recipient");
  RequireSingleLine(content.subject, "The subject");

  CURL* easy = transfer_.Prepare();
  transfer_.SetTrace([this](bool outgoing, const std::string& line) { Trace(outgoing, line); });
  transfer_.SetProxy(settings.proxy);
  transfer_.SetPassword(settings.password);
  const std::string url =
      "smtp://" + HostInUrl(settings.host) + ":" + std::to_string(settings.port);
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.connect_timeout_ms));
  transfer_.SetNoProgressLimit(settings.no_progress_limit_s);
  // Each send opens its own connection, which is not kept for a later transfer.
  curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
  // A login happens only when a user id is given, and then only with the LOGIN mechanism.
  if (!settings.user.empty()) {
    curl_easy_setopt(easy, CURLOPT_USERNAME, settings.user.c_str());
    curl_easy_setopt(easy, CURLOPT_PASSWORD, settings.password.c_str());
    curl_easy_setopt(easy, CURLOPT_LOGIN_OPTIONS, "AUTH=LOGIN");
  }
  const std::string from = "<" + settings.sender + ">";
  curl_easy_setopt(easy, CURLOPT_MAIL_FROM, from.c_str());
  // The lists, the MIME tree and the text are declared before Perform and outlive it, since
  // libcurl reads them by pointer during the transfer.
  Slist recipients;
  Append(recipients, "<" + settings.recipient + ">");
  curl_easy_setopt(easy, CURLOPT_MAIL_RCPT, recipients.get());

  Slist headers;
  std::unique_ptr<curl_mime, MimeDeleter> mime;
  TextSource text;
  if (!content.jpeg.empty()) {
    for (const std::string& line : HeaderLines(settings, content.subject)) Append(headers, line);
    mime.reset(curl_mime_init(easy));
    if (!mime) throw EOutOfMemory("Out of memory");
    curl_mimepart* part = curl_mime_addpart(mime.get());
    curl_mime_data(part, reinterpret_cast<const char*>(content.jpeg.data()), content.jpeg.size());
    curl_mime_type(part, "image/jpeg");
    curl_mime_filename(part, kAttachmentName);
    // 8-bit data in the DATA phase would break the dialogue.
    curl_mime_encoder(part, "base64");
    // For a MIME message, libcurl takes the mail's top headers from the HTTPHEADER list.
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(easy, CURLOPT_MIMEPOST, mime.get());
  } else {
    for (const std::string& line : HeaderLines(settings, content.subject)) {
      text.bytes += line + "\r\n";
    }
    // The blank line ending the header block comes before the encoded body.
    text.bytes +=
        "MIME-Version: 1.0\r\n"
        "Content-Type: text/plain; charset=UTF-8\r\n"
        "Content-Transfer-Encoding: quoted-printable\r\n\r\n" +
        EncodeQuotedPrintable(content.text);
    // The exact size is given up front, and the read callback then supplies exactly those bytes.
    curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, &TextSource::Read);
    curl_easy_setopt(easy, CURLOPT_READDATA, &text);
    curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(text.bytes.size()));
  }
  // Reset for each Send, so one client can send several mails.
  in_login_ = false;
  past_login_ = false;
  transfer_.Perform([this] { return past_login_; });
}

void TSmtpClient::Trace(bool outgoing, const std::string& line) {
  std::string shown = line;
  // The login is over when the client itself sends its next command: a server's reply, true or
  // junk, never unmasks a line.
  if (outgoing) {
    // Trace: "AUTH LOGIN" is shown as it is and starts the login. The two base64 lines after it
    // show as "***". "MAIL FROM:<...>" ends the login and sets past_login_. For "AUTH PLAIN xyz"
    // only "AUTH PLAIN" is shown.
    if (line.starts_with("AUTH ")) {
      in_login_ = true;
      // An initial response after the mechanism would carry the user id.
      shown = line.substr(0, line.find(' ', 5));
    } else if (in_login_ && !IsCommandAfterLogin(line)) {
      shown = "***";
    } else {
      in_login_ = false;
      past_login_ = past_login_ || line.starts_with("MAIL FROM");
    }
  }
  // Incoming lines are passed on unchanged, and nothing is reported while no status callback is
  // set.
  if (status_) status_(shown);
}

}  // namespace lkp
