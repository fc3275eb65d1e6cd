// Request lines, request bytes and the models' motor and reboot requests; the request bytes
// against tests/peers/ip_camera_peer.py, which refuses a request without Host or with wrong
// credentials.

#include <gtest/gtest.h>

#include "base/base64.h"
#include "base/kv_tcp_client.h"
#include "support/peer_process.h"
#include "surveillance/ip_camera_peer_client.h"
#include "surveillance/vs_ipcam_models.h"
#include "surveillance/vs_ipcam_request.h"

namespace lkp {
namespace {

// NormaliseGetRequest keeps a line that already starts with GET, and BuildHttpRequestLine keeps
// one that starts with POST. Any other text gets a leading slash if it lacks one, the method
// prefix, and HTTP/1.1 unless a version is there. An empty text stays empty.
TEST(IpcRequestTest, CompletesTypedRequestLines) {
  const struct {
    const char* typed;
    const char* get;
    const char* post;
  } cases[] = {
      {"/cgi/pre.cgi", "GET /cgi/pre.cgi HTTP/1.1", "POST /cgi/pre.cgi HTTP/1.1"},
      {"snapshot.jpg", "GET /snapshot.jpg HTTP/1.1", "POST /snapshot.jpg HTTP/1.1"},
      {"GET /x HTTP/1.0", "GET /x HTTP/1.0", "POST /GET /x HTTP/1.0"},
      {"POST /ptz", "GET /POST /ptz HTTP/1.1", "POST /ptz HTTP/1.1"},
      {"/a HTTP/1.1", "GET /a HTTP/1.1", "POST /a HTTP/1.1"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NormaliseGetRequest(c.typed), c.get) << c.typed;
    EXPECT_EQ(BuildHttpRequestLine(c.typed), c.post) << c.typed;
  }
}

TEST(IpcRequestTest, HostLineLeavesOutPort80AndBracketsIpv6) {
  // Port 80 is left out of the Host line; an IPv6 address is bracketed unless it already is.
  EXPECT_EQ(HostHeaderLine("cam.local", 80), "Host: cam.local");
  EXPECT_EQ(HostHeaderLine("10.0.0.5", 8080), "Host: 10.0.0.5:8080");
  EXPECT_EQ(HostHeaderLine("::1", 81), "Host: [::1]:81");
  EXPECT_EQ(HostHeaderLine("[::1]", 80), "Host: [::1]");
}

TEST(IpcRequestTest, RequestCarriesHostAndWindows1250CredentialsOnlyWithAUser) {
  TIpcTarget target{"cam", 81, "", "heslo"};
  // With an empty user no Authorization line is sent, even though a password is set.
  EXPECT_EQ(BuildCameraRequest("GET /a HTTP/1.1", target),
            "GET /a HTTP/1.1\r\nHost: cam:81\r\n\r\n");
  target.user = "Žluťák";
  target.password = "kůň";
  // The expected Base64 input is the user, a colon and the password, in Windows-1250 bytes.
  EXPECT_EQ(BuildCameraRequest("GET /a HTTP/1.1", target),
            "GET /a HTTP/1.1\r\nHost: cam:81\r\nAuthorization: Basic " +
                EncodeBase64("\x8Elu\x9D\xE1k:k\xF9\xF2") + "\r\n\r\n");
}

TEST(IpcRequestTest, AStrictCameraAcceptsTheRequest) {
  // The peer is started with the same non-ASCII credentials, so a 200 status shows they reached it
  // intact.
  test::PeerProcess peer("ip_camera_peer.py",
                         {"--model", "http", "--user", "Žluťák", "--password", "kůň"});
  const TIpcTarget target{"127.0.0.1", peer.Port(), "Žluťák", "kůň"};
  TKvTCPClient client;
  client.SetHost(target.host);
  client.SetPort(target.port);
  client.Connect();
  SendCameraRequest(client, "GET /status HTTP/1.1", target);
  EXPECT_EQ(client.ReadLn(), "HTTP/1.1 200 OK");
  client.Disconnect();
  // The peer's log of this one connection must equal the built request byte for byte.
  const auto log = test::PeerConnectionLog(peer.Port(), 1);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], BuildCameraRequest("GET /status HTTP/1.1", target));
}

TEST(IpcModelRequestTest, ConfigurableMotorRequestsPerDirection) {
  // The texts are given as left, right, down, up; a text starting with POST keeps that method.
  const TIpcMotorTexts texts{"/ptz?left", "/ptz?right", "/ptz?down", "POST /ptz?up"};
  // Directions 0 to 3 send one request each. Directions 4 to 7 send a horizontal request and then
  // a vertical one: left down, right down, left up, right up.
  const std::vector<std::vector<std::string>> expected = {
      {"GET /ptz?left HTTP/1.1"},
      {"GET /ptz?right HTTP/1.1"},
      {"GET /ptz?down HTTP/1.1"},
      {"POST /ptz?up HTTP/1.1"},
      {"GET /ptz?left HTTP/1.1", "GET /ptz?down HTTP/1.1"},
      {"GET /ptz?right HTTP/1.1", "GET /ptz?down HTTP/1.1"},
      {"GET /ptz?left HTTP/1.1", "POST /ptz?up HTTP/1.1"},
      {"GET /ptz?right HTTP/1.1", "POST /ptz?up HTTP/1.1"},
  };
  for (int direction = 0; direction < 8; ++direction) {
    EXPECT_EQ(ConfigMotorRequests(direction, texts), expected[direction]) << direction;
  }
  // Direction 8 is out of range and gives no request.
  EXPECT_TRUE(ConfigMotorRequests(8, texts).empty());
  const TIpcMotorTexts only_down{"", "", "/d", ""};
  EXPECT_TRUE(ConfigMotorRequests(0, only_down).empty()) << "an empty text sends nothing";
  // Direction 4 with only a down text sends just the down request.
  EXPECT_EQ(ConfigMotorRequests(4, only_down), std::vector<std::string>{"GET /d HTTP/1.1"});
  EXPECT_FALSE(TIpcMotorTexts{}.Any());
  EXPECT_TRUE(only_down.Any());
}

TEST(IpcModelRequestTest, Ic7000MotorRequestBytes) {
  const TIpcTarget anonymous{"cam", 80, "", ""};
  // Direction 2 repeats the down line. These requests carry no HTTP version and no Host line.
  EXPECT_EQ(Ic7000MotorRequest(2, anonymous),
            "GET /cgi-bin/Motor-down\r\nGET /cgi-bin/Motor-down\r\n\r\n");
  EXPECT_EQ(Ic7000MotorRequest(6, anonymous),
            "GET /cgi-bin/Motor-left\r\nGET /cgi-bin/Motor-up\r\n\r\n");
  // Authorization is added only because this target has a user.
  EXPECT_EQ(Ic7000MotorRequest(5, TIpcTarget{"cam", 80, "a", "b"}),
            "GET /cgi-bin/Motor-right\r\nGET /cgi-bin/Motor-down\r\nAuthorization: Basic "
            "YTpi\r\n\r\n");
  // A negative direction gives an empty request.
  EXPECT_EQ(Ic7000MotorRequest(-1, anonymous), "");
}

TEST(IpcModelRequestTest, RebootRequestBytes) {
  const TIpcTarget target{"cam", 8080, "a", "b"};
  // Content-Length 15 is the length of "Reset=%20Yes%20": 6 + 3 + 3 + 3.
  EXPECT_EQ(DLinkRebootRequest(target),
            "POST /Reply.htm HTTP/1.1\r\nHost: cam:8080\r\nAuthorization: Basic YTpi\r\n"
            "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 15\r\n\r\n"
            "Reset=%20Yes%20\r\n\r\n\r\n");
  // The anonymous IC-7000 reboot has no Host or Authorization line. It sends its form as one
  // multipart part with boundary AaB03x.
  EXPECT_EQ(Ic7000RebootRequest(TIpcTarget{"cam", 80, "", ""}),
            "POST /Network.html\r\n\r\nContent-Type: multipart/form-data; boundary=AaB03x\r\n\r\n"
            "--AaB03x\r\nContent-Disposition: form-data; name=\"SoftRst\"\r\n\r\n Reboot \r\n"
            "--AaB03x--\r\n");
}

}  // namespace
}  // namespace lkp
