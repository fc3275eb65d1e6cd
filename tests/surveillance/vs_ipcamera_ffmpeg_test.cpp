// The configurable camera against ffmpeg serving a 1920 x 1080 test picture: its chunked MJPEG
// stream and its single JPEG.

#include <gtest/gtest.h>

#include "support/peer_process.h"
#include "surveillance/vs_ipcam_models_http.h"

namespace lkp {
namespace {

std::unique_ptr<TConfigHttpIpCamera> FfmpegCamera(const test::PeerProcess& peer,
                                                  const std::string& request, uint8_t mode) {
  // Mode 0 is used below for the MJPEG stream and mode 1 for the single JPEG.
  auto camera = std::make_unique<TConfigHttpIpCamera>();
  camera->SetConnection("127.0.0.1", "", peer.Port(), "");
  camera->SetRequestText(request);
  camera->SetStreamMode(mode);
  return camera;
}

void ExpectFullHdPicture(TCommonIPCamera& camera) {
  TRect rect;
  // A false result here stops this check before the size comparisons; right and bottom must be
  // 1920 and 1080.
  ASSERT_TRUE(camera.GetFrameSize(rect));
  EXPECT_EQ(rect.right, 1920);
  EXPECT_EQ(rect.bottom, 1080);
}

TEST(IpCameraFfmpegTest, StreamPartsDecode) {
  test::PeerProcess peer("ffmpeg_mjpeg_peer.py", {"stream"});
  auto camera = FfmpegCamera(peer, "/c.mjpg", 0);
  camera->Open();
  for (int grab = 0; grab < 20; ++grab) {
    // Clears the previous frame, so each size check reads the picture from this grab.
    camera->ResetFrame();
    ASSERT_TRUE(camera->GrabFrame()) << grab;
    ExpectFullHdPicture(*camera);
  }
  camera->Close();
}

TEST(IpCameraFfmpegTest, SingleJpegDecodes) {
  test::PeerProcess peer("ffmpeg_mjpeg_peer.py", {"snapshot", "--rate", "1"});
  auto camera = FfmpegCamera(peer, "/snap.jpg", 1);
  camera->Open();
  camera->ResetFrame();
  ASSERT_TRUE(camera->GrabFrame());
  ExpectFullHdPicture(*camera);
  camera->Close();
}

}  // namespace
}  // namespace lkp
