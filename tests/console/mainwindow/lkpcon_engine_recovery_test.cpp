// The console's engine against sources that fail and come back, and sources that keep failing:
// a source that is back is watched and recorded again, and one that keeps failing is reconnected
// at a bounded rate, never given up for good.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console/mainwindow/console_engine_fixture.h"
#include "platform/clock.h"
#include "platform/date_time.h"
#include "platform/sockets.h"
#include "support/peer_process.h"
#include "surveillance/ip_camera_peer_client.h"

namespace lkp::test {
namespace {

constexpr int kEvery200Ms = 2;  // refresh interval index of the options
constexpr int kRebootMs = 4000;
constexpr int kSwitchedOffMs = 3000;
constexpr int kFaultMs = 4000;
// The guardian's limit (30 s), its tick (5 s) and the time a start takes.
constexpr int kGuardianMs = 45000;
// A source that answers throughout is back at one of the next refreshes, not after its backlog.
constexpr int kPromptMs = 10000;

enum class TFault {
  kRebooting,    // the camera answers 503 for a few seconds
  kSwitchedOff,  // the camera's port refuses connections, then it listens again
  kSilent,       // the server takes requests and answers none until it is told to
  kNeverEnding,  // the server declares a 64 MB answer and sends nothing more
  kEmptyBody,    // for a few seconds the camera's pictures are answers without bytes
  kZeroLength,   // for a few seconds its stream's parts say "Content-Length: 0"
  kOverLimit,    // for a few seconds its answers declare 64 MB, send a picture and stall
};

struct TOutage {
  const char* name;
  int source;
  const char* document;  // an IP camera's request
  TFault fault;
  const char* seen = nullptr;  // a log text showing the outage was seen
  int back_within_ms = kGuardianMs;
};

class SourceOutage : public ConsoleEngine, public ::testing::WithParamInterface<TOutage> {
 protected:
  void Watch(const TOutage& outage) {
    StoreRefreshAndReconnect(kEvery200Ms);
    if (outage.source == 0) {
      peer_ = std::make_unique<PeerProcess>("console_server_peer.py");
      Open(peer_->Port());
    } else {
      peer_ = std::make_unique<PeerProcess>("ip_camera_peer.py",
                                            std::vector<std::string>{"--model", "http"});
      OpenIpCamera(outage.source, peer_->Port(), outage.document);
    }
  }
  // Breaks the source and mends it (or lets it mend itself); the local time once it is back.
  int64_t BreakAndMend(TFault fault) {
    const int port = peer_->Port();
    switch (fault) {
      case TFault::kRebooting:
        SetPeerUnavailable(port, kRebootMs / 1000.0);
        WaitUntil([] { return false; }, kRebootMs);
        break;
      case TFault::kSwitchedOff:
        peer_.reset();
        WaitUntil([] { return false; }, kSwitchedOffMs);
        peer_ = std::make_unique<PeerProcess>(
            "ip_camera_peer.py",
            std::vector<std::string>{"--model", "http", "--port", std::to_string(port)});
        break;
      case TFault::kEmptyBody:
      case TFault::kZeroLength:
      case TFault::kOverLimit: {
        const char* kinds[] = {"empty_body", "zero_length", "over_limit"};
        SetPeerFault(port, kinds[static_cast<int>(fault) - static_cast<int>(TFault::kEmptyBody)],
                     kFaultMs / 1000.0);
        WaitUntil([] { return false; }, kFaultMs);
        break;
      }
      case TFault::kSilent:
      case TFault::kNeverEnding:
        EXPECT_EQ(peer_->Ask(fault == TFault::kSilent ? "stall" : "pictures never-ending"),
                  fault == TFault::kSilent ? "stalled" : "pictures set");
        EXPECT_TRUE(WaitUntil([&] { return Count(LogFile(), kNotResponding) > 0; }, kGuardianMs))
            << "the guardian restarts a silent source";
        if (fault == TFault::kSilent) {
          peer_->Ask("burst");
        } else {
          EXPECT_EQ(peer_->Ask("pictures jpeg"), "pictures set");
        }
        break;
    }
    return DateTimeToMilliseconds(Now());
  }

  static constexpr const char* kNotResponding = "Camera is not responding.";
  std::unique_ptr<PeerProcess> peer_;
};

TEST_P(SourceOutage, PicturesAreRecordedAgainOnceTheSourceIsBack) {
  const TOutage& outage = GetParam();
  Watch(outage);
  window_->StartRecording();
  ASSERT_TRUE(WaitUntil([&] { return RecordedFrames() >= 2; }, kStartMs)) << LogFile();

  const int64_t back_ms = BreakAndMend(outage.fault);
  ASSERT_TRUE(WaitUntil([&] { return FramesRecordedSince(back_ms) >= 2; }, outage.back_within_ms))
      << LogFile();
  EXPECT_TRUE(window_->IsEngineActive());
  const std::string log = LogFile();
  if (outage.seen) {
    EXPECT_GT(Count(log, outage.seen), 0u) << "the outage was seen";
  }
  EXPECT_LE(FailedRefreshes(), 10 * Connections()) << log;
  window_->EngineControl(true);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, SourceOutage,
    ::testing::Values(
        TOutage{"JpegCameraRebooting", 8, "snapshot.jpg", TFault::kRebooting,
                "503 Service Unavailable"},
        TOutage{"MjpegCameraRebooting", 3, "video.mjpg", TFault::kRebooting,
                "503 Service Unavailable"},
        // A camera that cannot be opened is tried again every 2 s, not left to the guardian.
        TOutage{"JpegCameraSwitchedOff", 8, "snapshot.jpg", TFault::kSwitchedOff, nullptr,
                kPromptMs},
        TOutage{"MjpegCameraSwitchedOff", 3, "video.mjpg", TFault::kSwitchedOff, nullptr,
                kPromptMs},
        TOutage{"SilentServer", 0, "", TFault::kSilent},
        TOutage{"ServerDeclaringAHugeAnswer", 0, "", TFault::kNeverEnding},
        TOutage{"JpegCameraWithoutPictures", 8, "snapshot.jpg", TFault::kEmptyBody,
                "Reload camera image error: IPC HTTP: The camera's answer holds no picture",
                kPromptMs},
        // Fifty parts a second: what piled up during the outage is passed over, not worked off.
        TOutage{"MjpegCameraWithZeroLengthParts", 3, "video.mjpg?interval_ms=20",
                TFault::kZeroLength,
                "Reload camera image error: IPC HTTP: The camera sent a picture part whose length "
                "(Content-Length) is 0 or no number",
                kPromptMs},
        TOutage{"JpegCameraDeclaringAHugeAnswer", 8, "snapshot.jpg", TFault::kOverLimit,
                "Reload camera image error: IPC HTTP: The camera announces an answer of 67108864 "
                "bytes, more than a picture may have (16777216)",
                kPromptMs}),
    [](const ::testing::TestParamInfo<TOutage>& info) { return info.param.name; });

constexpr int kEverySecond = 4;  // refresh interval index of the options
constexpr int kRefreshMs = 1000;
// A camera that cannot be opened is tried again every 2 s: its pictures are back within 5 s and
// one refresh interval of its return, not at the guardian's 30 s.
constexpr int kBackWithinMs = 5000 + kRefreshMs;

enum class TCameraFault {
  kRefusesAtStart,    // nothing listens at the start; the camera comes 2 s later
  kClosesAndRefuses,  // the camera ends its stream and refuses connections for 5 s
  kInvalidAnswer,     // an IC-1000 answers one request with four zero bytes
};

struct TCameraOutage {
  const char* name;
  int source;
  const char* model;  // of the camera peer
  TCameraFault fault;
};

class CameraOutage : public ConsoleEngine, public ::testing::WithParamInterface<TCameraOutage> {
 protected:
  std::unique_ptr<PeerProcess> StartCamera(const TCameraOutage& outage, int port = 0) {
    std::vector<std::string> arguments = {"--model", outage.model, "--port", std::to_string(port)};
    // The IC-1000 answers its third request with four zero bytes.
    if (outage.fault == TCameraFault::kInvalidAnswer) {
      arguments.insert(arguments.end(), {"--sizes", "3000,3000,0,3000"});
    }
    return std::make_unique<PeerProcess>("ip_camera_peer.py", arguments);
  }
  // A port on which nothing listens (for now).
  static int FreePort() { return ListenTcp("127.0.0.1", 0).LocalPort(); }
  static int64_t NowMs() { return DateTimeToMilliseconds(Now()); }
};

TEST_P(CameraOutage, PicturesAreBackWithinSecondsOfTheCamerasReturn) {
  const TCameraOutage& outage = GetParam();
  StoreRefreshAndReconnect(kEverySecond);
  std::unique_ptr<PeerProcess> camera;
  int64_t back_ms = 0;
  if (outage.fault == TCameraFault::kRefusesAtStart) {
    const int port = FreePort();
    OpenIpCamera(outage.source, port, "video.mjpg");
    window_->StartRecording();
    WaitUntil([] { return false; }, 2000);
    camera = StartCamera(outage, port);
    back_ms = NowMs();
  } else {
    camera = StartCamera(outage);
    OpenIpCamera(outage.source, camera->Port(), "video.mjpg");
    window_->StartRecording();
    ASSERT_TRUE(WaitUntil([&] { return RecordedFrames() >= 2; }, kStartMs)) << LogFile();
    if (outage.fault == TCameraFault::kClosesAndRefuses) {
      const int port = camera->Port();
      camera.reset();
      WaitUntil([] { return false; }, 5000);
      camera = StartCamera(outage, port);
    } else {
      ASSERT_TRUE(
          WaitUntil([&] { return PeerConnectionLog(camera->Port(), 0).size() >= 3; }, kStartMs))
          << "the invalid answer was given";
    }
    back_ms = NowMs();
  }
  EXPECT_TRUE(WaitUntil([&] { return FramesRecordedSince(back_ms) >= 1; }, kBackWithinMs))
      << LogFile();
  EXPECT_TRUE(window_->IsEngineActive());
  const std::string log = LogFile();
  EXPECT_EQ(Count(log, "Camera is not responding."), 0u) << "the guardian had nothing to do";
  EXPECT_LE(Count(log, "Cannot be conected to the selected device"), 1u) << "told once";
  window_->EngineControl(true);
}

INSTANTIATE_TEST_SUITE_P(
    Cameras, CameraOutage,
    ::testing::Values(
        TCameraOutage{"MjpegCameraRefusingAtTheStart", 3, "http", TCameraFault::kRefusesAtStart},
        TCameraOutage{"MjpegCameraSwitchedOff", 3, "http", TCameraFault::kClosesAndRefuses},
        TCameraOutage{"Ic1000SwitchedOff", 1, "ic1000", TCameraFault::kClosesAndRefuses},
        TCameraOutage{"Ic1000GivingOneInvalidAnswer", 1, "ic1000", TCameraFault::kInvalidAnswer}),
    [](const ::testing::TestParamInfo<TCameraOutage>& info) { return info.param.name; });

struct TKeepsFailing {
  const char* name;
  int source;
  const char* setting;  // the server's picture kind, or the camera's request
  const char* line;     // every failed refresh's log line begins so
};

class FailingSource : public ConsoleEngine, public ::testing::WithParamInterface<TKeepsFailing> {};

// Ten failed refreshes a connection, then the reconnect rule: at once while fewer than four link
// errors were counted, then only by its 30 s retry.
TEST_P(FailingSource, IsReconnectedAfterTenFailuresAtABoundedRate) {
  const TKeepsFailing& failing = GetParam();
  StoreRefreshAndReconnect(kEvery200Ms);
  std::unique_ptr<PeerProcess> peer;
  if (failing.source == 0) {
    peer = std::make_unique<PeerProcess>("console_server_peer.py",
                                         std::vector<std::string>{"--pictures", failing.setting});
    Open(peer->Port());
  } else {
    peer = std::make_unique<PeerProcess>("ip_camera_peer.py",
                                         std::vector<std::string>{"--model", "http"});
    if (std::string(failing.setting) == "corrupt") {
      SetPeerPicturesCorrupt(peer->Port(), true);
      OpenIpCamera(failing.source, peer->Port(), "snapshot.jpg");
    } else {
      OpenIpCamera(failing.source, peer->Port(), failing.setting);
    }
  }
  ASSERT_TRUE(window_->EngineControl(false));
  const auto failed_and_stopped = [&](size_t failures) {
    return FailedRefreshes() >= failures && !window_->IsEngineActive();
  };
  ASSERT_TRUE(WaitUntil([&] { return failed_and_stopped(40); }, kStartMs)) << LogFile();
  WaitUntil([] { return false; }, 2000);
  std::string log = LogFile();
  EXPECT_EQ(FailedRefreshes(), 40u) << log;
  EXPECT_EQ(Count(log, failing.line), 40u) << log;
  EXPECT_EQ(Connections(), 4u) << "the user's start and three reconnects";
  EXPECT_FALSE(window_->IsEngineActive()) << "no storm";

  PostMessage(window_->Handle(), WM_TIMER, Tfm_lkpcon_main::kTimerReconnect);
  ASSERT_TRUE(WaitUntil([&] { return failed_and_stopped(50); }, kStartMs)) << LogFile();
  WaitUntil([] { return false; }, 1000);
  log = LogFile();
  EXPECT_EQ(FailedRefreshes(), 50u) << log;
  EXPECT_EQ(Connections(), 5u) << "the retry opened the source again";
  EXPECT_EQ(log.find("Exception: "), std::string::npos);
  EXPECT_EQ(log.find("Invalid data"), std::string::npos);
  window_->EngineControl(true);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, FailingSource,
    ::testing::Values(
        TKeepsFailing{"ServerDamagedJpeg", 0, "damaged-jpeg",
                      "Reload camera image error: The picture is damaged (JPEG data holds no "
                      "picture)\r\n"},
        TKeepsFailing{"ServerDamagedBitmap", 0, "damaged-bitmap",
                      "Reload camera image error: ReloadBmp: "},
        TKeepsFailing{"JpegCameraCorrupt", 8, "corrupt",
                      "Reload camera image error: IPCam/ProcessJpegBuffer: "},
        TKeepsFailing{"MjpegCameraErrorStatus", 3, "video.mjpg?status=404",
                      "Reload camera image error: IPC HTTP: The camera answered \"HTTP/1.1 404 "
                      "Error\"\r\n"}),
    [](const ::testing::TestParamInfo<TKeepsFailing>& info) { return info.param.name; });

}  // namespace
}  // namespace lkp::test
