#pragma once
// A camera of the tests' choice aimed at a started ip_camera_peer.py, with its frame events
// recorded.

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "support/peer_process.h"
#include "surveillance/vs_ipcam_models_http.h"
#include "surveillance/vs_ipcamera.h"

namespace lkp::test {

// Motor texts reach a camera only through its settings record.
void LoadMotorTexts(TConfigHttpIpCamera& camera, const TIpcMotorTexts& texts);

class IpCameraFixture {
 public:
  void StartPeer(const std::vector<std::string>& args) {
    peer_ = std::make_unique<PeerProcess>("ip_camera_peer.py", args);
  }
  int Port() const { return peer_->Port(); }

  // A camera of class `Camera` aimed at the peer, its frame events recorded.
  template <typename Camera>
  std::unique_ptr<Camera> MakeCamera(const std::string& user = {},
                                     const std::string& password = {}) {
    auto camera = std::make_unique<Camera>();
    camera->SetConnection("127.0.0.1", user, Port(), password);
    camera->SetFrameEvent([this](TCommonCamera&, bool failed, TDateTime) {
      std::lock_guard guard(events_mutex_);
      events_.push_back(failed);
    });
    return camera;
  }

  // An HTTP camera on a peer started as the "http" model, asking for `request` in `mode`.
  std::unique_ptr<TConfigHttpIpCamera> HttpCamera(const std::string& request, uint8_t mode,
                                                  const std::string& user = {}) {
    StartPeer({"--model", "http"});
    return Aimed(MakeCamera<TConfigHttpIpCamera>(user), request, mode);
  }
  static std::unique_ptr<TConfigHttpIpCamera> Aimed(std::unique_ptr<TConfigHttpIpCamera> camera,
                                                    const std::string& request, uint8_t mode) {
    camera->SetRequestText(request);
    camera->SetStreamMode(mode);
    return camera;
  }
  // One refresh as the console runs it: Open, ResetFrame, GrabFrame, Close.
  static bool GrabSingle(TConfigHttpIpCamera& camera) {
    camera.Open();
    camera.ResetFrame();
    const bool grabbed = camera.GrabFrame();
    camera.Close();
    return grabbed;
  }

  // The failed flags of the frame events so far, emptied.
  std::vector<bool> TakeEvents() {
    std::lock_guard guard(events_mutex_);
    return std::exchange(events_, {});
  }

  // Waits (bounded) until the peer has handed over `count` parts of its stream; false when it
  // has not.
  bool WaitForPeerParts(size_t count);

  // The number the camera's last picture carries; -1 without a picture.
  static int PictureNumber(TCommonIPCamera& camera);
  static int PictureBytes(TCommonIPCamera& camera);

 private:
  std::unique_ptr<PeerProcess> peer_;
  std::mutex events_mutex_;
  std::vector<bool> events_;
};

}  // namespace lkp::test
