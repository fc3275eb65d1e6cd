// The HTTP camera against the servers people really have: Python's http.server keeping its
// connections open, and tests/peers/ip_camera_peer.py playing the answers ordinary servers and
// cheap cameras give (error pages, parts without a length, lying picture headers, a status line
// that trickles in, a stream cut after a whole part).

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "base/kv_exceptions.h"
#include "platform/bitmap.h"
#include "platform/jpeg_codec.h"
#include "support/peer_process.h"
#include "support/temp_dir.h"
#include "surveillance/ip_camera_fixture.h"
#include "surveillance/ip_camera_peer_client.h"
#include "surveillance/vs_ipcam_limits.h"
#include "surveillance/vs_ipcam_models_http.h"

namespace lkp {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Runs HTTP cameras against local peer processes and checks what each kind of server answer does
// to a grab. Tests build cameras with HttpCamera or by hand, then call Open, ResetFrame and
// GrabFrame. Each grab must either deliver a picture, checked through FrameSize or PictureNumber,
// or throw EIPCameraRefreshFailed with the exact reason. Some tests cancel a blocked read from a
// second thread with CancelGrab after a fixed delay. In the shown tests the fixture's TakeEvents
// returns true for a failed refresh and false for a successful one.
class IpCameraServersTest : public ::testing::Test, public test::IpCameraFixture {
 protected:
  // Records a non-fatal failure if the camera has no frame size, and then returns rect as it was
  // default-constructed.
  static TRect FrameSize(TCommonIPCamera& camera) {
    TRect rect;
    EXPECT_TRUE(camera.GetFrameSize(rect));
    return rect;
  }
};

// Fills the bitmap with one colour, encodes it with the setting 80 and overwrites the file. Tests
// change only the size, so each answer can be told apart by its width.
void WriteJpeg(const std::string& file, int width, int height) {
  TBitmap bitmap(width, height);
  bitmap.Fill(RGB(40, 120, 200));
  TJpegEncoder encoder;
  const auto jpeg = encoder.Encode(bitmap, 80);
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
}

TEST_F(IpCameraServersTest, PythonHttpServerKeepingConnectionsOpen) {
  test::TempDir folder;
  WriteJpeg(folder.File("snap.jpg"), 320, 240);
  // The peer serves the folder over HTTP/1.1, so it keeps each connection open after its answer.
  test::PeerProcess server("static_files_peer.py", {folder.Path(), "HTTP/1.1"});
  auto camera = std::make_unique<TConfigHttpIpCamera>();
  camera->SetConnection("127.0.0.1", "", server.Port(), "");
  camera = Aimed(std::move(camera), "/snap.jpg", TCommonIPCamera::kSingleJpeg);
  const auto start = steady_clock::now();
  // The file is rewritten with a new width before every grab, so a matching width proves the
  // camera fetched a fresh picture instead of keeping the last one.
  for (const auto& [width, height] : {std::pair{320, 240}, {640, 480}, {160, 120}}) {
    WriteJpeg(folder.File("snap.jpg"), width, height);
    ASSERT_TRUE(GrabSingle(*camera)) << width;
    EXPECT_EQ(FrameSize(*camera).right, width) << "a new picture each request";
  }
  // Waiting for the server's close would take 10 s a picture.
  EXPECT_LT(steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(IpCameraServersTest, KeptOpenAnswersEndAtTheirLength) {
  // The answer is tried once with a plain length and once chunked, both on a kept-open connection.
  // Staying under 5 s shows the camera stops at the end of the answer rather than waiting for the
  // server to close.
  for (const char* query : {"keep_alive=1", "keep_alive=1&chunked=1&chunk=300"}) {
    SCOPED_TRACE(query);
    auto camera = HttpCamera(std::string("/snapshot.jpg?number=5&") + query, 1);
    const auto start = steady_clock::now();
    ASSERT_TRUE(GrabSingle(*camera));
    EXPECT_LT(steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(PictureNumber(*camera), 5);
  }
}

// Each of these is one failed refresh with its reason: the console counts it and goes on.
TEST_F(IpCameraServersTest, AnswersWithoutAPictureAreAFailedRefreshSayingWhy) {
  // Each case holds a request whose query tells the peer how to misbehave, the mode (1 single
  // picture, 0 stream) and the exact expected message.
  const struct {
    const char* request;
    uint8_t mode;
    const char* message;
  } cases[] = {
      {"/snapshot.jpg?status=404", 1, "IPC HTTP: The camera answered \"HTTP/1.1 404 Error\""},
      {"/video.mjpg?status=404", 0, "IPC HTTP: The camera answered \"HTTP/1.1 404 Error\""},
      {"/video.mjpg?status=401&keep_alive=1", 0,
       "IPC HTTP: The camera answered \"HTTP/1.1 401 Error\""},
      {"/snapshot.jpg?declared_size=8000x8000", 1,
       "IPCam/ProcessJpegBuffer: JPEG picture size 8000 x 8000 is larger than allowed"},
      {"/video.mjpg?declared_size=8000x8000", 0,
       "IPCam/ProcessJpegBuffer: JPEG picture size 8000 x 8000 is larger than allowed"},
      {"/video.mjpg?no_length=1&interval_ms=50", 0,
       "IPC HTTP: The camera sends picture parts without a length line (Content-Length)"},
  };
  // Every case must throw with its message and leave the camera without a picture. Close is still
  // called after the failure.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    auto camera = HttpCamera(c.request, c.mode);
    try {
      camera->Open();
      camera->ResetFrame();
      camera->GrabFrame();
      ADD_FAILURE() << "no failure";
    } catch (const EIPCameraRefreshFailed& error) {
      EXPECT_EQ(error.Message(), c.message);
    }
    EXPECT_FALSE(camera->HasPicture());
    camera->Close();
  }
}

TEST_F(IpCameraServersTest, AStreamWhoseOpenFailedIsOpenedAgainByTheNextGrab) {
  auto camera = HttpCamera("/video.mjpg?status=503", 0);
  // Status 503 makes Open fail, and the following GrabFrame tries to open again rather than
  // assuming a connection exists.
  EXPECT_THROW(camera->Open(), EIPCameraRefreshFailed);
  EXPECT_THROW(camera->GrabFrame(), EIPCameraRefreshFailed) << "asked again, refused again";
  // The new request text is used by the next grab's reconnect, which now reaches a working stream.
  camera->SetRequestText("/video.mjpg?interval_ms=20");
  EXPECT_TRUE(camera->GrabFrame());
  EXPECT_TRUE(camera->GrabFrame()) << "and the stream goes on";
}

TEST_F(IpCameraServersTest, ABadPartIsOneFailedGrabAndTheStreamGoesOn) {
  auto camera = HttpCamera("/video.mjpg?interval_ms=50", 0);
  camera->Open();
  ASSERT_TRUE(camera->GrabFrame());
  TakeEvents();
  // The part count is taken before the switch, so the second part after it was certainly produced
  // under the new setting.
  const auto switch_pictures = [&](bool corrupt) {
    const size_t sent = test::PeerParts(Port()).size();
    test::SetPeerPicturesCorrupt(Port(), corrupt);
    // The newest part waiting when the grab comes is of the new kind.
    WaitForPeerParts(sent + 2);
  };
  switch_pictures(true);
  camera->ResetFrame();
  EXPECT_THROW(camera->GrabFrame(), EIPCameraRefreshFailed);
  // Exactly one event, a failure, is recorded for the bad part. The connection is kept, so the
  // next good part succeeds without reopening.
  EXPECT_EQ(TakeEvents(), std::vector<bool>{true});
  EXPECT_FALSE(camera->HasPicture());
  switch_pictures(false);
  EXPECT_TRUE(camera->GrabFrame()) << "on the same connection";
  EXPECT_EQ(TakeEvents(), std::vector<bool>{false});
}

TEST_F(IpCameraServersTest, AStatusLineTricklingInIsReadWhole) {
  // The status line arrives one byte every 150 ms: 17 bytes take about 2.5 s, so the read must
  // keep waiting as long as bytes keep coming.
  for (const auto& [request, mode] :
       {std::pair{"/video.mjpg?trickle_ms=150", 0}, {"/snapshot.jpg?trickle_ms=150", 1}}) {
    SCOPED_TRACE(request);
    auto camera = HttpCamera(request, static_cast<uint8_t>(mode));
    camera->Open();
    EXPECT_TRUE(camera->GrabFrame()) << "17 bytes, 2.5 s, never a second without one";
    camera->Close();
  }
}

TEST_F(IpCameraServersTest, ACancelledOpenRaises) {
  for (const auto& [request, mode] : {std::pair{"/video.mjpg?head_lines=5&head_line_ms=400", 0},
                                      {"/snapshot.jpg?trickle_ms=200", 1}}) {
    SCOPED_TRACE(request);
    auto camera = HttpCamera(request, static_cast<uint8_t>(mode));
    std::thread canceller([&] {
      std::this_thread::sleep_for(milliseconds(600));
      camera->CancelGrab();
    });
    // A cancelled Open throws EKvReadCancelled, while a cancelled GrabFrame in
    // CatchingUpStopsAtAPartStillArriving returns false.
    EXPECT_THROW(camera->Open(), EKvReadCancelled);
    canceller.join();
  }
}

TEST_F(IpCameraServersTest, CatchingUpStopsAtAPartStillArriving) {
  // The peer sends this many whole parts, then starts one it never finishes. After waiting for the
  // whole ones, a grab must return the newest whole picture without blocking on the unfinished
  // part.
  for (const int whole : {1, 3}) {
    SCOPED_TRACE(whole);
    auto camera = HttpCamera("/video.mjpg?whole_then_cut=" + std::to_string(whole), 0);
    camera->Open();
    WaitForPeerParts(static_cast<size_t>(whole));
    ASSERT_TRUE(camera->GrabFrame());
    EXPECT_EQ(PictureNumber(*camera), whole) << "the newest whole picture is kept";
    // The next grab can only wait for the cut part, so it is cancelled after 300 ms and must
    // return false instead of throwing.
    std::thread canceller([&] {
      std::this_thread::sleep_for(milliseconds(300));
      camera->CancelGrab();
    });
    camera->ResetFrame();
    EXPECT_FALSE(camera->GrabFrame()) << "the cut part never ends";
    canceller.join();
    EXPECT_FALSE(camera->HasPicture());
  }
}

TEST_F(IpCameraServersTest, CredentialsTheCameraCannotReceiveAreNamedAsTheReason) {
  for (const uint8_t mode : {TCommonIPCamera::kMjpegStream, TCommonIPCamera::kSingleJpeg}) {
    // U+2713 has no Windows-1250 code, so in both modes Open must fail with a message naming the
    // credentials as the reason.
    auto camera = HttpCamera(mode == 0 ? "/video.mjpg" : "/snapshot.jpg", mode, "kamera\u2713");
    try {
      camera->Open();
      ADD_FAILURE() << "opened";
    } catch (const EIPCameraRefreshFailed& error) {
      EXPECT_EQ(error.Message(),
                "IPC HTTP: The user name or password has characters that cannot be sent to the "
                "camera (only those of Windows-1250 can)");
    }
    camera->Close();
  }
}

}  // namespace
}  // namespace lkp
