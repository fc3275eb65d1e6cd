#pragma once
// The HTTP camera models: the configurable camera whose requests the user types, the D-Link with
// its reboot, and the two cameras that stream bare frames behind 40-byte headers (the IC-7000
// with motor and reboot requests).

#include <cstdint>
#include <string>

#include "surveillance/vs_ipcam_models.h"
#include "surveillance/vs_ipcamera.h"

namespace lkp {

class TConfigHttpIpCamera : public TCommonHttpIpCamera {
 public:
  static const TCameraClass& CameraClass();
  const TCameraClass& GetCameraClass() const override { return CameraClass(); }

  // "pre-command;stream request" or just the stream request.
  void SetRequestText(const std::string& text);
  std::string GetRequestText();
  // Only loading the settings record sets them.
  TIpcMotorTexts GetMotorTexts();

  std::string GetModelName() override;
  // The request text's stream request, completed; "/" when it is empty.
  std::string GetStreamRequest() override;
  std::string GetPreCommand() override;
  std::string GetSnapshotRequest() override { return {}; }
  bool HasMotorControl() override;
  // Each motor request on a connection of its own, logged at level 6; the answers are not read.
  void Move(uint8_t direction) override;

 protected:
  void WriteOwnSettings(TStream& stream) override;
  TApplySettings ReadOwnSettings(TStream& stream) override;

 private:
  std::string request_text_;
  TIpcMotorTexts motor_texts_;
};

class TDLinkDCS900Camera : public TCommonHttpIpCamera {
 public:
  static const TCameraClass& CameraClass();
  const TCameraClass& GetCameraClass() const override { return CameraClass(); }

  std::string GetModelName() override { return kDLinkModelName; }
  std::string GetStreamRequest() override;
  std::string GetSnapshotRequest() override { return kDLinkSnapshotRequest; }
  bool SupportsCommand(uint8_t command) override { return command == 1; }
  // Command 0 reboots the camera.
  void ExecuteCommand(uint8_t command) override;
};

// Streams of JPEGs, each behind a 40-byte header, asked for by one request and no HTTP answer.
class TFramedHttpIpCamera : public TCommonHttpIpCamera {
 public:
  std::string GetSnapshotRequest() override { return {}; }
  // Connects and, in the stream mode, sends the request; nothing is read here.
  void Open() override;
  // The newest frame waiting. A header whose length is 0 or above 0xFFFFF raises "IPC HTTP:
  // Invalid data received from IP camera".
  bool GrabFrame() override;
};

class TGembridCAM77Camera : public TFramedHttpIpCamera {
 public:
  static const TCameraClass& CameraClass();
  const TCameraClass& GetCameraClass() const override { return CameraClass(); }

  std::string GetModelName() override { return kGembirdModelName; }
  std::string GetStreamRequest() override { return kGembirdStreamRequest; }
};

class TEdimaxIC7000 : public TFramedHttpIpCamera {
 public:
  static const TCameraClass& CameraClass();
  const TCameraClass& GetCameraClass() const override { return CameraClass(); }

  std::string GetModelName() override { return kIc7000ModelName; }
  std::string GetStreamRequest() override { return kIc7000StreamRequest; }
  bool HasMotorControl() override { return true; }
  void Move(uint8_t direction) override;
  bool SupportsCommand(uint8_t command) override { return command == 1; }
  // Command 0 reboots the camera.
  void ExecuteCommand(uint8_t command) override;
};

}  // namespace lkp
