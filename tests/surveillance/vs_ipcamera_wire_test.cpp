// What each camera model sends, as tests/peers/ip_camera_peer.py received it: stream and picture
// requests in both modes, motor requests of every direction and the reboots.

#include <gtest/gtest.h>

#include <functional>

#include "surveillance/ip_camera_fixture.h"
#include "surveillance/ip_camera_peer_client.h"
#include "surveillance/vs_ipcam_ic1000.h"
#include "surveillance/vs_ipcam_models_http.h"

namespace lkp {
namespace {

// Starts the local peer in a given model role, drives one camera class through a grab, motor moves
// or a reboot, and compares the exact bytes the peer logged for each connection. A WireCase pairs
// a camera factory from Make with the peer model, the stream mode, whether credentials are set and
// the expected requests in order. WithHost fills the {host} marker with the current port. Each
// case calls StartPeer before its camera is made, and PeerConnectionLog is asked for exactly as
// many connections as are expected.
struct WireCase {
  const char* name;
  const char* peer_model;
  // Builds the camera through the fixture after the case's peer has started.
  std::function<std::unique_ptr<TCommonIPCamera>(test::IpCameraFixture&)> make;
  // 0 asks for a stream, 1 for single pictures.
  uint8_t mode;
  // When set, the peer is started with user markta and password šek, and the camera is given the
  // same pair.
  bool with_user;
  std::vector<std::string> requests;  // "{host}" stands for the Host line's value
};

std::string WithHost(std::string request, int port) {
  const std::string host = "127.0.0.1:" + std::to_string(port);
  for (size_t at; (at = request.find("{host}")) != std::string::npos;) {
    request.replace(at, 6, host);
  }
  return request;
}

template <typename Camera>
auto Make(const char* request_text = nullptr) {
  return [request_text](test::IpCameraFixture& fixture) -> std::unique_ptr<TCommonIPCamera> {
    auto camera = fixture.MakeCamera<Camera>();
    if constexpr (std::is_same_v<Camera, TConfigHttpIpCamera>) {
      camera->SetRequestText(request_text);
    }
    return camera;
  };
}

class IpCameraWireTest : public ::testing::Test, public test::IpCameraFixture {};

TEST_F(IpCameraWireTest, StreamAndPictureRequestsOfEveryModel) {
  const std::string auth = "Authorization: Basic bWFya3RhOpplaw==\r\n";  // "markta:šek" in 1250
  // The expected requests show the configurable camera's rules. A stream sends only the part after
  // ';'. A single picture sends both parts, each on its own connection. A bare name gains a
  // leading slash, a whole request line is sent as written, and an empty text asks for /.
  const WireCase cases[] = {
      {"D-Link stream",
       "http",
       Make<TDLinkDCS900Camera>(),
       0,
       false,
       {"GET /video.cgi HTTP/1.1\r\nHost: {host}\r\n\r\n"}},
      {"D-Link stream with user",
       "http",
       Make<TDLinkDCS900Camera>(),
       0,
       true,
       {"GET /video.cgi HTTP/1.1\r\nHost: {host}\r\n" + auth + "\r\n"}},
      {"D-Link picture",
       "http",
       Make<TDLinkDCS900Camera>(),
       1,
       true,
       {"GET / HTTP/1.1\r\nHost: {host}\r\n" + auth + "\r\n"}},
      {"configurable stream with pre-command",
       "http",
       Make<TConfigHttpIpCamera>("/cgi/pre.cgi;/video.mjpg"),
       0,
       false,
       {"GET /video.mjpg HTTP/1.1\r\nHost: {host}\r\n\r\n"}},
      {"configurable picture with pre-command",
       "http",
       Make<TConfigHttpIpCamera>("/cgi/pre.cgi;/snapshot.jpg"),
       1,
       true,
       {"GET /cgi/pre.cgi HTTP/1.1\r\nHost: {host}\r\n" + auth + "\r\n",
        "GET /snapshot.jpg HTTP/1.1\r\nHost: {host}\r\n" + auth + "\r\n"}},
      {"configurable bare name",
       "http",
       Make<TConfigHttpIpCamera>("snapshot.jpg"),
       1,
       false,
       {"GET /snapshot.jpg HTTP/1.1\r\nHost: {host}\r\n\r\n"}},
      {"configurable whole line",
       "http",
       Make<TConfigHttpIpCamera>("GET /video.mjpg HTTP/1.0"),
       0,
       false,
       {"GET /video.mjpg HTTP/1.0\r\nHost: {host}\r\n\r\n"}},
      {"configurable empty text",
       "http",
       Make<TConfigHttpIpCamera>(""),
       1,
       false,
       {"GET / HTTP/1.1\r\nHost: {host}\r\n\r\n"}},
      {"Gembird",
       "frames40",
       Make<TGembridCAM77Camera>(),
       0,
       true,
       {"GET /cgi-bin/Stream1?Video?Acc=?Pwd=?webcamPWD=BaseToffee62840\r\nHost: {host}\r\n" +
        auth + "\r\n"}},
      {"IC-7000",
       "frames40",
       Make<TEdimaxIC7000>(),
       0,
       false,
       {"GET /cgi-bin/Stream?Video?Acc=?Pwd=?webcamPWD=BaseToffee62840\r\nHost: {host}\r\n\r\n"}},
      {"IC-1000", "ic1000", Make<TEdimaxIC1000>(), 0, true, {"0110\r\n"}},
  };
  for (const WireCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The 20 ms interval keeps the peer producing parts quickly, so each single grab does not wait
    // long.
    std::vector<std::string> args = {"--model", c.peer_model, "--interval-ms", "20"};
    if (c.with_user) args.insert(args.end(), {"--user", "markta", "--password", "šek"});
    StartPeer(args);
    auto camera = c.make(*this);
    if (c.with_user) camera->SetConnection("127.0.0.1", "markta", Port(), "šek");
    camera->SetStreamMode(c.mode);
    camera->Open();
    camera->ResetFrame();
    EXPECT_TRUE(camera->GrabFrame());
    // One successful refresh leaves exactly one event, false.
    EXPECT_EQ(TakeEvents(), std::vector<bool>{false});
    camera->Close();
    std::vector<std::string> expected;
    for (const std::string& request : c.requests) expected.push_back(WithHost(request, Port()));
    EXPECT_EQ(test::PeerConnectionLog(Port(), expected.size()), expected);
  }
}

// Directions 0-3 each send one request: left, right, down, up. Directions 4-7 each send two, one
// per axis: left and down, right and down, left and up, right and up. That gives twelve
// connections in all.
TEST_F(IpCameraWireTest, ConfigurableMotorRequestsEachOnItsOwnConnection) {
  StartPeer({"--model", "http"});
  auto camera = MakeCamera<TConfigHttpIpCamera>();
  EXPECT_FALSE(camera->HasMotorControl());
  // The text without a slash gains one, and the POST text keeps its method.
  test::LoadMotorTexts(*camera, {"/ptz?left", "ptz?right", "/ptz?down", "POST /ptz?up"});
  EXPECT_TRUE(camera->HasMotorControl());
  for (uint8_t direction = 0; direction < 8; ++direction) camera->Move(direction);
  const auto request = [&](const std::string& line) {
    return WithHost(line + "\r\nHost: {host}\r\n\r\n", Port());
  };
  const std::string left = request("GET /ptz?left HTTP/1.1");
  const std::string right = request("GET /ptz?right HTTP/1.1");
  const std::string down = request("GET /ptz?down HTTP/1.1");
  const std::string up = request("POST /ptz?up HTTP/1.1");
  const std::vector<std::string> expected = {left,  right, down, up, left,  down,
                                             right, down,  left, up, right, up};
  EXPECT_EQ(test::PeerConnectionLog(Port(), expected.size()), expected);
}

TEST_F(IpCameraWireTest, Ic7000MotorLinesStayAsTheCameraKnowsThem) {
  StartPeer({"--model", "frames40"});
  auto camera = MakeCamera<TEdimaxIC7000>("a", "b");
  EXPECT_TRUE(camera->HasMotorControl());
  // Unlike the configurable camera, each of the eight directions is one connection carrying two
  // GET lines. For a straight direction both lines are the same, and the Authorization line
  // follows only the second one.
  for (uint8_t direction = 0; direction < 8; ++direction) camera->Move(direction);
  const char* lines[][2] = {{"left", "left"}, {"right", "right"}, {"down", "down"},
                            {"up", "up"},     {"left", "down"},   {"right", "down"},
                            {"left", "up"},   {"right", "up"}};
  std::vector<std::string> expected;
  for (const auto& [first, second] : lines) {
    expected.push_back(std::string("GET /cgi-bin/Motor-") + first + "\r\nGET /cgi-bin/Motor-" +
                       second + "\r\nAuthorization: Basic YTpi\r\n\r\n");
  }
  EXPECT_EQ(test::PeerConnectionLog(Port(), expected.size()), expected);
}

TEST_F(IpCameraWireTest, Reboots) {
  StartPeer({"--model", "http"});
  auto dlink = MakeCamera<TDLinkDCS900Camera>();
  // Command 1 is supported but only logged, while the unsupported 0 is the one that puts a request
  // on the wire. The peer therefore logs a single connection.
  EXPECT_TRUE(dlink->SupportsCommand(1));
  EXPECT_FALSE(dlink->SupportsCommand(0));
  dlink->ExecuteCommand(1);  // logged only
  dlink->ExecuteCommand(0);
  // Content-Length 15 is the length of "Reset=%20Yes%20": 5 + 1 + 3 + 3 + 3.
  EXPECT_EQ(test::PeerConnectionLog(Port(), 1),
            std::vector<std::string>{WithHost(
                "POST /Reply.htm HTTP/1.1\r\nHost: {host}\r\n"
                "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 15\r\n\r\n"
                "Reset=%20Yes%20\r\n\r\n\r\n",
                Port())});
  // The IC7000 runs against a newly started peer, and its reboot is one connection posting the
  // multipart field SoftRst to /Network.html.
  StartPeer({"--model", "frames40"});
  auto ic7000 = MakeCamera<TEdimaxIC7000>("a", "b");
  ic7000->ExecuteCommand(0);
  EXPECT_EQ(test::PeerConnectionLog(Port(), 1),
            std::vector<std::string>{
                "POST /Network.html\r\nAuthorization: Basic YTpi\r\n\r\n"
                "Content-Type: multipart/form-data; boundary=AaB03x\r\n\r\n--AaB03x\r\n"
                "Content-Disposition: form-data; name=\"SoftRst\"\r\n\r\n Reboot \r\n"
                "--AaB03x--\r\n"});
}

}  // namespace
}  // namespace lkp
