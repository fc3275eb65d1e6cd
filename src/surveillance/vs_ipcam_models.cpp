/*
 * Builds the text sent to cameras for motor moves and reboots. Directions 0 to 7 each pick a
 * motor, and each diagonal adds the vertical motor as a second move. Typed motor texts become full
 * requests: those containing "POST" are completed by BuildHttpRequestLine and the rest as GET
 * requests. The built requests carry an Authorization line when BasicAuthorizationLine yields one,
 * and they are converted to Windows-1250.
 */
#include "surveillance/vs_ipcam_models.h"

#include <cctype>

#include "base/tools.h"
#include "platform/windows1250.h"

namespace lkp {

namespace {

constexpr int kDirectionCount = 8;

// The first motor of each direction, and the second one of the diagonals.
const std::string& FirstMotorText(int direction, const TIpcMotorTexts& texts) {
  // Diagonals start with their horizontal motor: 4 and 6 give left, 5 and 7 give right.
  switch (direction) {
    case 0:
    case 4:
    case 6:
      return texts.left;
    case 1:
    case 5:
    case 7:
      return texts.right;
    case 2:
      return texts.down;
    default:
      return texts.up;
  }
}

const char* Ic7000Motor(int direction) {
  switch (direction) {
    case 0:
    case 4:
    case 6:
      return "Motor-left";
    case 1:
    case 5:
    case 7:
      return "Motor-right";
    case 2:
      return "Motor-down";
    default:
      return "Motor-up";
  }
}

std::string CompleteMotorText(const std::string& text) {
  // POST is found in any case and anywhere in the text, so "post /ptz" goes to
  // BuildHttpRequestLine.
  const std::string upper = [&] {
    std::string result = text;
    for (char& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return result;
  }();
  return upper.find("POST") != std::string::npos ? BuildHttpRequestLine(text)
                                                 : NormaliseGetRequest(text);
}

std::string WithAuthorization(const TIpcTarget& target) {
  const std::string authorization = BasicAuthorizationLine(target);
  // With no authorization line nothing is added, so no empty line appears among the headers.
  return authorization.empty() ? std::string() : authorization + "\r\n";
}

}  // namespace

std::vector<std::string> ConfigMotorRequests(int direction, const TIpcMotorTexts& texts) {
  if (direction < 0 || direction >= kDirectionCount) return {};
  std::vector<std::string> requests;
  const std::string* second = direction == 4 || direction == 5   ? &texts.down
                              : direction == 6 || direction == 7 ? &texts.up
                                                                 : nullptr;
  // Example: direction 6 gives left, then up; an empty up text leaves just the left request.
  for (const std::string* text : {&FirstMotorText(direction, texts), second}) {
    if (text != nullptr && !text->empty()) requests.push_back(CompleteMotorText(*text));
  }
  return requests;
}

std::string Ic7000MotorRequest(int direction, const TIpcTarget& target) {
  if (direction < 0 || direction >= kDirectionCount) return {};
  const char* first = Ic7000Motor(direction);
  // Straight directions repeat their motor: direction 2 sends "GET /cgi-bin/Motor-down" twice.
  const char* second = direction == 4 || direction == 5   ? "Motor-down"
                       : direction == 6 || direction == 7 ? "Motor-up"
                                                          : first;
  return Utf8ToWindows1250(std::string("GET /cgi-bin/") + first + "\r\nGET /cgi-bin/" + second +
                           "\r\n" + WithAuthorization(target) + "\r\n");
}

std::string DLinkRebootRequest(const TIpcTarget& target) {
  // Content-Length counts the encoded body as built here, before the conversion.
  const std::string body = "Reset=" + UrlEncode(" Yes ");
  return Utf8ToWindows1250("POST /Reply.htm HTTP/1.1\r\n" +
                           HostHeaderLine(target.host, target.port) + "\r\n" +
                           WithAuthorization(target) +
                           "Content-Type: application/x-www-form-urlencoded\r\n"
                           "Content-Length: " +
                           std::to_string(body.size()) + "\r\n\r\n" + body + "\r\n\r\n\r\n");
}

std::string Ic7000RebootRequest(const TIpcTarget& target) {
  // The Authorization line directly follows the request line, and the empty line after it comes
  // before Content-Type.
  return Utf8ToWindows1250("POST /Network.html\r\n" + WithAuthorization(target) +
                           "\r\n"
                           "Content-Type: multipart/form-data; boundary=AaB03x\r\n"
                           "\r\n"
                           "--AaB03x\r\n"
                           "Content-Disposition: form-data; name=\"SoftRst\"\r\n"
                           "\r\n"
                           " Reboot \r\n"
                           "--AaB03x--\r\n");
}

}  // namespace lkp
