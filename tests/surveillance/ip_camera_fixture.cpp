/*
 * Implements the fixture's polling wait, the motor-text loader and the two picture helpers.
 * WaitForPeerParts asks the peer, on each pass, which stream parts it has handed over. It stops
 * when there are enough or the time runs out. LoadMotorTexts saves the camera's settings record,
 * cuts off its tail, writes a new tail with the given texts and loads the record back. The picture
 * helpers pull the camera's current JPEG and either read the peer's number from it or just measure
 * its size.
 */
#include "surveillance/ip_camera_fixture.h"

#include <chrono>
#include <thread>

#include "base/global_memory_stream.h"
#include "platform/streams.h"
#include "surveillance/ip_camera_peer_client.h"

namespace lkp::test {

bool IpCameraFixture::WaitForPeerParts(size_t count) {
  // The wait is capped at ten seconds. Each 20 ms pass opens a fresh query to the peer.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (PeerParts(Port()).size() < count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

void LoadMotorTexts(TConfigHttpIpCamera& camera, const TIpcMotorTexts& texts) {
  TMemoryStream record;
  camera.SaveToStream(record);
  // The record ends with the request text, the four motor texts and three zero integers.
  const TIpcMotorTexts old = camera.GetMotorTexts();
  // Worked size: the request text's 4-byte length and its bytes, plus 12 bytes of zeros. With a
  // 4-byte request and four 2-byte motor texts the tail is 4+4+12 + 4*(4+2) = 44 bytes.
  int64_t tail = 4 + static_cast<int64_t>(camera.GetRequestText().size()) + 3 * 4;
  for (const std::string* value : {&old.left, &old.right, &old.down, &old.up}) {
    tail += 4 + static_cast<int64_t>(value->size());
  }
  // Truncating and seeking to the new end lets the rewrite append in the record's order: request,
  // left, right, down, up, then the zeros.
  record.SetSize(record.Size() - tail);
  record.SetPosition(record.Size());
  const auto text = [&](const std::string& value) {
    const int32_t length = static_cast<int32_t>(value.size());
    record.WriteBuffer(&length, 4);
    record.WriteBuffer(value.data(), length);
  };
  text(camera.GetRequestText());
  for (const std::string* value : {&texts.left, &texts.right, &texts.down, &texts.up}) {
    text(*value);
  }
  const int32_t zeros[3] = {};
  record.WriteBuffer(zeros, sizeof zeros);
  record.SetPosition(0);
  // The position goes back to 0 first, so the load reads the whole rebuilt record.
  camera.LoadFromStream(record);
}

int IpCameraFixture::PictureNumber(TCommonIPCamera& camera) {
  TGlobalMemoryStream jpeg;
  TCameraFrameInfo info;
  // Gives -1 when there is no picture, and also, through PicturePeerNumber, when the JPEG does not
  // decode.
  if (!camera.GetFramePicture(jpeg, info)) return -1;
  return PicturePeerNumber({jpeg.Memory(), static_cast<size_t>(jpeg.Size())});
}

int IpCameraFixture::PictureBytes(TCommonIPCamera& camera) {
  TGlobalMemoryStream jpeg;
  TCameraFrameInfo info;
  // The result is not checked, so the size of whatever the stream holds is returned.
  camera.GetFramePicture(jpeg, info);
  return static_cast<int>(jpeg.Size());
}

}  // namespace lkp::test
