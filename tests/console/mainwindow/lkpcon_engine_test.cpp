// The console's engine in one process against our camera server and scripted listeners: the
// server link, its stops and reconnects, and the recording files it leaves.
#include <gtest/gtest.h>
#include <signal.h>

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QToolButton>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/kv_lang_manager.h"
#include "base/tools.h"
#include "camserver/comm_header.h"
#include "console/camera_server.h"
#include "console/dialogs/lkpcon_fm_motionsensitivity.h"
#include "console/dialogs/lkpcon_fm_textintoimg.h"
#include "console/engine/lkpcon_recording_names.h"
#include "console/mainwindow/console_engine_fixture.h"
#include "console/mainwindow/lkpcon_fm_main.h"
#include "console/mainwindow/lkpcon_thread.h"
#include "console/options/lkpcon_fm_options.h"
#include "console/recording_files.h"
#include "console/settings/lkpcon_data_folder.h"
#include "console/settings/lkpcon_store.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/controls.h"
#include "platform/date_time.h"
#include "platform/disk_space.h"
#include "platform/exceptions.h"
#include "platform/forms.h"
#include "platform/jpeg_codec.h"
#include "platform/little_endian.h"
#include "platform/message_loop.h"
#include "platform/sockets.h"
#include "platform/streams.h"
#include "support/fake_clock.h"
#include "support/file_size_limit.h"
#include "support/loopback.h"
#include "support/message_waits.h"
#include "support/modal.h"
#include "support/peer_process.h"
#include "support/temp_dir.h"
#include "support/xdg_sandbox.h"
#include "surveillance/ip_camera_peer_client.h"
#include "surveillance/vs_imgfilter.h"
#include "surveillance/vs_jpeg_stream.h"

namespace lkp::test {
namespace {

TEST_F(ConsoleEngine, RecordsFromTheStartAndLeavesOneClosedFileNamedAtTheStop) {
  CameraServer server;
  server.Start();
  const int port = server.Port();
  store_.Write(rk::RK_LKPCON_OSR, true);
  Open(port);
  ASSERT_TRUE(window_->EngineControl(false));
  ASSERT_TRUE(WaitUntil([&] { return RecordedFrames() >= 3; }, kStartMs));
  const std::string open_name = window_->RecordingFileName();
  EXPECT_EQ(FilesWithExtension(RecordFolder(), ".jfw"), std::vector<std::string>{open_name});
  EXPECT_FALSE(window_->DisplayedPicture().Empty());

  const std::string stop_name = "LKP" + FormatDateTime("yyyymmddhhnnsszzz", Now());
  ASSERT_TRUE(window_->EngineControl(true));
  EXPECT_FALSE(window_->IsRecording());
  EXPECT_TRUE(FilesWithExtension(RecordFolder(), ".jfw").empty());
  const std::vector<std::string> closed = FilesWithExtension(RecordFolder(), ".jfs");
  ASSERT_EQ(closed.size(), 1u);
  // Named at the stop, not at the start.
  EXPECT_GE(std::filesystem::path(closed[0]).stem().string(), stop_name);
  const TRecordedFrames frames = ReadRecording(closed[0]);
  EXPECT_TRUE(frames.read_to_end);
  EXPECT_GE(frames.times_ms.size(), 3u);
  EXPECT_GE(frames.distinct_pictures, 2) << "the pictures change";
  EXPECT_EQ(Count(LogFile(), "Connecting to 127.0.0.1..."), 1u);
  EXPECT_EQ(Count(LogFile(), "Connected to 127.0.0.1"), 1u);
}

TEST_F(ConsoleEngine, TheFirstRequestComesFromTheConnectWithTheIdleTimeoutFirst) {
  std::vector<int32_t> types;
  int32_t idle_timeout = 0;
  std::atomic<bool> done{false};
  ScriptedListener listener([&](TSocketHandle& client, ScriptedListener&) {
    for (int i = 0; i < 2; ++i) {
      const auto message = ScriptedListener::Receive(client);
      if (!message) break;
      types.push_back(message->first.message_type);
      if (message->first.message_type == kMsgIdleTimeout && message->second.size() == 4)
        idle_timeout =
            LoadLittleEndian<int32_t>(reinterpret_cast<const uint8_t*>(message->second.data()));
    }
    done = true;
  });
  store_.Write(rk::RK_LKPCON_RI, 5);
  store_.Write(rk::RK_LKPCON_ASEN, false);  // an alarm sound would need detection, and 300 ms
  Open(listener.Port());
  const int refresh_ms = window_->Options().GetRefreshIntervalMs();
  ASSERT_GT(refresh_ms, 1000) << "no tick of the refresh timer comes before the first request";
  ASSERT_TRUE(window_->EngineControl(false));
  ASSERT_TRUE(WaitUntil([&] { return done.load(); }, 5000));
  EXPECT_EQ(types, (std::vector<int32_t>{kMsgIdleTimeout, kMsgJpegRequest}));
  EXPECT_EQ(idle_timeout, refresh_ms * 10);
  window_->EngineControl(true);
}

TEST_F(ConsoleEngine, ARefusedConnectIsReportedOnceAndNotRetried) {
  const int port = LoopbackListener().Port();
  Open(port);
  ASSERT_TRUE(window_->EngineControl(false));
  ASSERT_TRUE(WaitUntil([&] { return !window_->IsEngineActive(); }, 10000));
  WaitUntil([] { return false; }, 1500);
  EXPECT_FALSE(window_->IsEngineActive()) << "a start of the user's is not retried";
  const std::string log = LogFile();
  EXPECT_EQ(Count(log, "Connection to server failed. Check the options, please."), 1u);
  EXPECT_EQ(Count(log, "Connecting to 127.0.0.1..."), 1u);
}

TEST_F(ConsoleEngine, ReplyFiveStopsForGood) {
  ScriptedListener listener([](TSocketHandle& client, ScriptedListener&) {
    ScriptedListener::Receive(client);
    ScriptedListener::SendMessage(client, kMsgFinished);
    ReceiveAll(client);
  });
  Open(listener.Port());
  ASSERT_TRUE(window_->EngineControl(false));
  ASSERT_TRUE(WaitUntil([&] { return listener.Connections() == 1; }, 5000));
  ASSERT_TRUE(WaitUntil([&] { return !window_->IsEngineActive(); }, 5000));
  WaitUntil([] { return false; }, 1500);
  EXPECT_FALSE(window_->IsEngineActive());
  EXPECT_EQ(listener.Connections(), 1) << "no reconnect";
}

TEST_F(ConsoleEngine, NoPictureIsShownUntilTheLinkDeliversOne) {
  ScriptedListener listener(ScriptedListener::NeverAnswer);
  Open(listener.Port());
  const QWidget& live = *window_->findChild<QWidget*>("Image1");
  ASSERT_TRUE(window_->EngineControl(false));
  ASSERT_TRUE(WaitUntil([&] { return listener.Connections() == 1; }, 5000));
  WaitUntil([] { return false; }, 1000);
  EXPECT_TRUE(live.isHidden());
  window_->EngineControl(true);
}

TEST_F(ConsoleEngine, ABusyStopKeepsItsStopForGood) {
  ScriptedListener listener(ScriptedListener::NeverAnswer);
  Open(listener.Port());
  ASSERT_TRUE(window_->EngineControl(false));
  ASSERT_TRUE(WaitUntil([&] { return listener.Connections() == 1; }, 5000));
  // The stop for good arrives while the user's stop is busy: it must not become a reconnect.
  PostMessage(window_->Handle(), Tfm_lkpcon_main::kMsgStopEngine, 1);
  ASSERT_TRUE(window_->EngineControl(true));
  WaitUntil([] { return false; }, 2500);
  EXPECT_FALSE(window_->IsEngineActive());
  EXPECT_EQ(listener.Connections(), 1);
}

// The user's Stop from the tray menu comes while the stop that a failure asked for waits with
// messages flowing: it is carried out once that stop is done, and nothing reconnects.
TEST_F(ConsoleEngine, AStopWhileTheEngineIsBusyIsCarriedOutAndCancelsTheReconnect) {
  ScriptedListener listener(ScriptedListener::NeverAnswer);
  store_.Write(rk::RK_LKPCON_ARC, true);
  Open(listener.Port());
  ASSERT_TRUE(window_->EngineControl(false));
  ASSERT_TRUE(WaitUntil([&] { return listener.Connections() == 1; }, 5000));
  QAction& start_stop = *window_->TrayMenu().findChild<QAction*>("SpustitZastavitpenos1");
  PostMessage(window_->Handle(), Tfm_lkpcon_main::kMsgStopEngine, 0);
  QMetaObject::invokeMethod(&start_stop, &QAction::trigger, Qt::QueuedConnection);
  WaitUntil([] { return false; }, 2500);
  EXPECT_FALSE(window_->IsEngineActive()) << "the user's stop holds";
  EXPECT_EQ(listener.Connections(), 1) << LogFile();
  PostMessage(window_->Handle(), WM_TIMER, Tfm_lkpcon_main::kTimerReconnect);
  WaitUntil([] { return false; }, 1000);
  EXPECT_EQ(listener.Connections(), 1) << "no retry is left queued";
  window_->EngineControl(true);
}

TEST_F(ConsoleEngine, AFailureQueuedBeforeTheUsersStopRestartsNothing) {
  ScriptedListener listener(ScriptedListener::NeverAnswer);
  store_.Write(rk::RK_LKPCON_ARC, true);
  Open(listener.Port());
  ASSERT_TRUE(window_->EngineControl(false));
  ASSERT_TRUE(WaitUntil([&] { return listener.Connections() == 1; }, 5000));
  // A failed refresh asks for a reconnect; the user's stop is handled before that request.
  PostMessage(window_->Handle(), Tfm_lkpcon_main::kMsgStopEngine, 0);
  ASSERT_TRUE(window_->EngineControl(true));
  WaitUntil([] { return false; }, 2500);
  EXPECT_FALSE(window_->IsEngineActive()) << "the user's stop holds";
  EXPECT_EQ(listener.Connections(), 1);

  // The user's next start brings the reconnects back.
  ASSERT_TRUE(window_->EngineControl(false));
  ASSERT_TRUE(WaitUntil([&] { return listener.Connections() == 2; }, 5000));
  PostMessage(window_->Handle(), Tfm_lkpcon_main::kMsgStopEngine, 0);
  ASSERT_TRUE(WaitUntil([&] { return listener.Connections() == 3; }, 5000)) << LogFile();
  EXPECT_TRUE(window_->IsEngineActive());
  window_->EngineControl(true);
}

TEST_F(ConsoleEngine, ASilentServerTripsTheGuardianAndTheLinkIsOpenedAgain) {
  ScriptedListener listener(ScriptedListener::NeverAnswer);
  Open(listener.Port());
  const int64_t start_ms = MonotonicMs();
  ASSERT_TRUE(window_->EngineControl(false));
  ASSERT_TRUE(WaitUntil([&] { return listener.Connections() == 2; }, 45000));
  const int64_t tripped_after_ms = MonotonicMs() - start_ms;
  EXPECT_GE(tripped_after_ms, 30000);
  EXPECT_LE(tripped_after_ms, 30000 + 5000 + 3000);
  const std::string log = LogFile();
  EXPECT_EQ(Count(log, "Camera is not responding. Monitoring images stopped. ("), 1u);
  EXPECT_TRUE(window_->IsEngineActive());
  window_->EngineControl(true);
}

TEST_F(ConsoleEngine, AServerKilledWhileRecordingIsFollowedUntilItReturns) {
  CameraServer server;
  server.Start();
  const int port = server.Port();
  Open(port);
  window_->StartRecording();
  ASSERT_TRUE(window_->IsRecording()) << "the start opened the engine";
  ASSERT_TRUE(WaitUntil([&] { return RecordedFrames() >= 2; }, kStartMs));

  server.Stop(SIGKILL);
  const int64_t stop_ms = DateTimeToMilliseconds(Now());
  ASSERT_TRUE(WaitUntil([&] { return !window_->IsRecording(); }, 10000));
  EXPECT_EQ(FilesWithExtension(RecordFolder(), ".jfs").size(), 1u) << "the recording is closed";
  server.Restart();
  ASSERT_TRUE(WaitUntil([&] { return RecordedFrames() >= 2; }, 40000)) << LogFile();
  const TRecordedFrames frames = ReadRecording(window_->RecordingFileName());
  ASSERT_FALSE(frames.times_ms.empty());
  EXPECT_GT(frames.times_ms.front(), stop_ms) << "no picture from before the stop";
  EXPECT_EQ(Count(LogFile(), "Connection to server failed. Check the options, please."), 1u);
  window_->EngineControl(true);
  EXPECT_EQ(FilesWithExtension(RecordFolder(), ".jfs").size(), 2u);
  EXPECT_TRUE(FilesWithExtension(RecordFolder(), ".jfw").empty());
}

TEST_F(ConsoleEngine, TheLocalDeviceIsShownAndRecorded) {
  OpenLocal();
  const QWidget& live = *window_->findChild<QWidget*>("Image1");
  ASSERT_TRUE(window_->EngineControl(false));
  EXPECT_TRUE(window_->IsEngineActive());
  ASSERT_TRUE(WaitUntil([&] { return !live.isHidden(); }, kStartMs));
  window_->StartRecording();
  ASSERT_TRUE(WaitUntil([&] { return RecordedFrames() >= 3; }, kStartMs)) << LogFile();
  EXPECT_FALSE(window_->DisplayedPicture().Empty());
  ASSERT_TRUE(window_->EngineControl(true));
  EXPECT_FALSE(window_->IsEngineActive());
  EXPECT_TRUE(live.isHidden());
  const std::vector<std::string> closed = FilesWithExtension(RecordFolder(), ".jfs");
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_GE(ReadRecording(closed[0]).distinct_pictures, 2);
  const std::string log = LogFile();
  EXPECT_NE(log.find("Connecting to local camera Test pattern..."), std::string::npos);
  EXPECT_NE(log.find("Connected to Test pattern"), std::string::npos);
}

TEST_F(ConsoleEngine, TheTextIntoImageCommandStoresTheOverlayAndTheNextFrameDrawsIt) {
  OpenLocal();
  window_->CreateRecordWindows();
  ASSERT_TRUE(window_->EngineControl(false));
  ASSERT_TRUE(WaitUntil([&] { return !window_->DisplayedPicture().Empty(); }, kStartMs));
  const TColor marker = RGB(255, 0, 255);
  test::WhenModalIs<Tfm_lkpcon_textintoimg>([marker](Tfm_lkpcon_textintoimg& dialog) {
    TCameraTextImageItem& top_left = dialog.CornerItem(0);
    top_left.background = marker;
    top_left.transparent = false;
    auto& list = *dialog.findChild<QComboBox*>("ComboBox1");
    list.setCurrentIndex(2);  // "Date"
    emit list.activated(2);
    dialog.findChild<QToolButton*>("ToolButton1")->click();  // Apply
  });
  window_->TrayMenu().findChild<QAction*>("extdoobrzku1")->trigger();

  const std::optional<TRegBinary> stored = store_.Read(rk::RK_LKPCON_IF);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(window_->Options().GetTextIntoImageData(), stored) << "a later options save keeps it";
  TMemoryStream stream;
  stream.WriteBuffer(stored->data(), static_cast<int64_t>(stored->size()));
  stream.Seek(0, TSeekOrigin::soBeginning);
  const auto loaded = TCameraTextIntoImage::CreateFromStream(stream, nullptr);
  bool date_in_top_left = false;
  for (int i = 0; i < loaded->GetCount(); ++i) {
    const auto* item = dynamic_cast<const TCameraTextImageItem*>(loaded->GetItem(i));
    date_in_top_left |= item && item->position == 0 && item->visible && item->format == 1 &&
                        item->background == marker;
  }
  EXPECT_TRUE(date_in_top_left);
  EXPECT_TRUE(
      WaitUntil([&] { return window_->DisplayedPicture().Pixel(1, 1) == marker; }, kStartMs))
      << "the live overlay draws the next frame";

  // Reopened, the preview starts from the camera's own picture: with the corner hidden, nothing
  // of the overlay in force shows there.
  TColor preview_corner = marker;
  test::WhenModalIs<Tfm_lkpcon_textintoimg>([&](Tfm_lkpcon_textintoimg& dialog) {
    auto& list = *dialog.findChild<QComboBox*>("ComboBox1");
    list.setCurrentIndex(0);  // "Hidden"
    emit list.activated(0);
    preview_corner = dialog.Child<TImage>("Image1").GetBitmap().Pixel(1, 1);
    dialog.findChild<QToolButton*>("ToolButton2")->click();  // Cancel
  });
  window_->TrayMenu().findChild<QAction*>("extdoobrzku1")->trigger();
  EXPECT_NE(preview_corner, marker) << "the overlay in force is not in the preview";
  EXPECT_GT(GetRValue(preview_corner), 200) << "the test pattern's own red corner";
  EXPECT_LT(GetGValue(preview_corner), 80);
  window_->EngineControl(true);
}

TEST_F(ConsoleEngine, RecordingOnAStoppedEngineStartsItAndOpensOneFile) {
  store_.Write(rk::RK_LKPCON_OSR, true);  // the start opens a recording of its own
  OpenLocal();
  window_->StartRecording();
  EXPECT_TRUE(window_->IsEngineActive());
  ASSERT_TRUE(window_->IsRecording());
  EXPECT_EQ(FilesWithExtension(RecordFolder(), ".jfw").size(), 1u);
  ASSERT_TRUE(WaitUntil([&] { return RecordedFrames() >= 2; }, kStartMs));
  window_->StartRecording();  // a second start closes the first file before it opens one
  ASSERT_TRUE(WaitUntil([&] { return RecordedFrames() >= 2; }, kStartMs));
  EXPECT_EQ(FilesWithExtension(RecordFolder(), ".jfw").size(), 1u);
  window_->EngineControl(true);
  EXPECT_TRUE(FilesWithExtension(RecordFolder(), ".jfw").empty());
  EXPECT_EQ(FilesWithExtension(RecordFolder(), ".jfs").size(), 2u);
}

TEST_F(ConsoleEngine, ALeftoverOpenRecordingIsRepairedBeforeTheNextOne) {
  std::filesystem::create_directories(RecordFolder());
  const std::string leftover = RecordFolder() + "/LKP20070301100000000.jfw";
  {
    TBitmap picture(32, 24);
    TJpegEncoder encoder;
    const auto jpeg = encoder.Encode(picture, 90);
    TMemoryStream frame;
    frame.WriteBuffer(jpeg.data(), static_cast<int64_t>(jpeg.size()));
    TFileJpegStream stream;
    stream.Open(leftover, TCustomJpegStream::kModeWrite);
    const int64_t time_ms = DateTimeToMilliseconds(EncodeDate(2007, 3, 1)) + 10 * 3600000;
    for (int i = 0; i < 2; ++i) {
      frame.Seek(0, TSeekOrigin::soBeginning);
      stream.WriteFrame(frame, time_ms + i * 1000);
    }
  }
  OpenLocal();
  window_->StartRecording();
  ASSERT_TRUE(window_->IsRecording());
  // The repair runs beside the window.
  ASSERT_TRUE(WaitUntil([&] { return FilesWithExtension(RecordFolder(), ".jfw").size() == 1; }));
  EXPECT_EQ(FilesWithExtension(RecordFolder(), ".jfw"),
            std::vector<std::string>{window_->RecordingFileName()});
  EXPECT_EQ(FilesWithExtension(RecordFolder(), ".jfs"),
            std::vector<std::string>{RecordFolder() + "/LKP20070301100001000.jfs"});
  window_->EngineControl(true);
}

// A file system that does not tell its free space: the recording says so in one line, not one a
// frame, and goes on.
TEST_F(ConsoleEngine, FreeSpaceThatCannotBeReadIsLoggedOnceAndRecordingGoesOn) {
  SetFileSystemQuery([](const std::string&) { return std::optional<TFileSystemFigures>(); });
  const struct Restore {
    ~Restore() { SetFileSystemQuery({}); }
  } restore;
  store_.Write(rk::RK_LKPCON_RI, 2);  // a picture every 200 ms
  OpenLocal();
  window_->StartRecording();
  ASSERT_TRUE(WaitUntil([&] { return RecordedFrames() >= 5; }, kStartMs)) << LogFile();
  window_->EngineControl(true);
  const std::string log = LogFile();
  EXPECT_EQ(Count(log, "\" cannot be read"), 1u) << log;
  EXPECT_EQ(Count(log, "Free space of \"" + RecordFolder()), 1u) << log;
}

// A disk with 30 % free under a limit of 50 %, whatever the real disk has.
class ConsoleEngineFreeSpace : public ConsoleEngine {
 protected:
  void SetUp() override {
    ConsoleEngine::SetUp();
    SetFileSystemQuery([](const std::string&) {
      return TFileSystemFigures{.block_bytes = 4096,
                                .total_blocks = 1000000,
                                .free_blocks = 300000,
                                .available_blocks = 300000};
    });
    store_.Write(rk::RK_LKPCON_MHS, 50);
  }
  void TearDown() override {
    SetFileSystemQuery({});
    ConsoleEngine::TearDown();
  }
};

TEST_F(ConsoleEngineFreeSpace, BitmapFramesCloseTheRecordingWithBothShares) {
  OpenLocal();
  window_->StartRecording();
  ASSERT_TRUE(window_->IsRecording());
  ASSERT_TRUE(WaitUntil([&] { return !window_->IsRecording(); }, kStartMs));
  EXPECT_TRUE(window_->IsEngineActive()) << "monitoring goes on";
  const std::string line = "Not enough free space on HDD. Recording aborted.(";
  const std::string log = LogFile();
  const size_t at = log.find(line);
  ASSERT_NE(at, std::string::npos) << log;
  const std::string shares = log.substr(at + line.size(), log.find("\r\n", at) - at - line.size());
  EXPECT_EQ(shares, "30%/50%)");
  EXPECT_TRUE(FilesWithExtension(RecordFolder(), ".jfw").empty());
  window_->EngineControl(true);
}

TEST_F(ConsoleEngineFreeSpace, ServerFramesCloseTheRecordingAndWriteNothing) {
  CameraServer server;
  server.Start();
  const int port = server.Port();
  Open(port);
  window_->StartRecording();
  ASSERT_TRUE(window_->IsRecording());
  ASSERT_TRUE(WaitUntil([&] { return !window_->IsRecording(); }, kStartMs));
  const std::string log = LogFile();
  EXPECT_NE(log.find("Not enough free space on HDD. Recording aborted.\r\n"), std::string::npos)
      << log;
  EXPECT_EQ(log.find("Recording aborted.("), std::string::npos) << "no shares for server frames";
  // The frame that tripped the rule went nowhere: the empty file is gone.
  EXPECT_TRUE(FilesWithExtension(RecordFolder(), ".jfw").empty());
  EXPECT_TRUE(FilesWithExtension(RecordFolder(), ".jfs").empty());
  window_->EngineControl(true);
}

// A recording that reaches the largest file its disk takes (a file-size limit here, 4 GiB on
// FAT32 alike: EFBIG) goes on in a new file, with the refused frame as its first: every file is
// whole, and no frame is lost on the way.
class ConsoleEngineFileSizeLimit : public ConsoleEngine {
 protected:
  // Records under a limit a little above the recording's size; `then` runs while it holds.
  void RecordUnderALimit(const std::function<void(FileSizeLimit& limit)>& then) {
    window_->CreateAlarmWindows();
    window_->StartRecording();
    ASSERT_TRUE(WaitUntil([&] { return RecordedFrames() >= 2; }, kStartMs)) << LogFile();
    {
      FileSizeLimit limit(std::filesystem::file_size(window_->RecordingFileName()) + 100);
      then(limit);
    }
    window_->EngineControl(true);
  }
  // The closed recordings, each read whole, their frames' times in order from file to file.
  std::vector<std::string> CheckClosedFiles() {
    const std::vector<std::string> closed = FilesWithExtension(RecordFolder(), ".jfs");
    std::vector<int64_t> times;
    for (const std::string& name : closed) {
      const TRecordedFrames frames = ReadRecording(name);
      EXPECT_TRUE(frames.read_to_end) << name;
      EXPECT_FALSE(frames.times_ms.empty()) << name;
      times.insert(times.end(), frames.times_ms.begin(), frames.times_ms.end());
    }
    for (size_t i = 1; i < times.size(); ++i) EXPECT_LT(times[i - 1], times[i]) << i;
    EXPECT_TRUE(FilesWithExtension(RecordFolder(), ".jfw").empty());
    return closed;
  }
  static constexpr const char* kRolledOver =
      "The recording file reached the largest size its disk takes; recording goes on in a new "
      "file \"";
  const std::string kRefused = "Stream I/O error (" + SysErrorMessage(EFBIG) + ")";
  static constexpr const char* kLost = "frames not recorded: ";
};

TEST_F(ConsoleEngineFileSizeLimit, TheRecordingGoesOnInANewFileWithoutLosingAFrame) {
  CameraServer server;
  server.Start();
  Open(server.Port());
  RecordUnderALimit([&](FileSizeLimit&) {
    ASSERT_TRUE(WaitUntil([&] { return Count(LogFile(), kRolledOver) >= 2; }, kStartMs))
        << LogFile();
  });
  const std::vector<std::string> closed = CheckClosedFiles();
  const std::string log = LogFile();
  EXPECT_EQ(Count(log, kRolledOver), closed.size() - 1) << log;
  EXPECT_EQ(Count(log, "Stream I/O error"), 0u) << "no frame was refused for good: " << log;
  EXPECT_EQ(Count(log, kLost), 0u) << log;
}

// A frame larger than any file the disk takes is refused in the new file too: that lasts, and is
// told once as it begins, not for every frame, and with the frames lost once frames are written
// again. The motion alarm sees every picture meanwhile, and the recording goes on whole.
TEST_F(ConsoleEngineFileSizeLimit, ARefusalThatLastsIsToldOnceAndCountedWhenItEnds) {
  OpenLocal();
  RecordUnderALimit([&](FileSizeLimit& limit) {
    Tfm_lkpcon_motionsensitivity& sensitivity = window_->MotionSensitivityForm();
    sensitivity.show();  // its preview shows what the alarm's road gets
    TImage& preview = *sensitivity.findChild<TImage*>("Image1");
    // Room for a new file's stream header, not for a frame; nor for the log file: the event list
    // shows the lines.
    limit.Set(TCustomJpegStream::kStreamHeaderSize + 100);
    ASSERT_TRUE(WaitUntil([&] { return Count(EventLines(), kRefused) > 0; }, kStartMs))
        << EventLines();
    for (int picture = 0; picture < 3; ++picture) {
      preview.SetBitmap(TBitmap());
      ASSERT_TRUE(WaitUntil([&] { return !preview.GetBitmap().Empty(); }, kStartMs))
          << "the alarm's road stopped at picture " << picture;
    }
    EXPECT_EQ(Count(EventLines(), kRefused), 1u) << EventLines();
    EXPECT_EQ(Count(EventLines(), kRolledOver), 1u) << EventLines();
    EXPECT_EQ(RecordedFrames(), 0u) << "the new file is still without a frame";
    limit.Lift();
    ASSERT_TRUE(WaitUntil([&] { return RecordedFrames() >= 2; }, kStartMs));
    sensitivity.hide();
  });
  EXPECT_EQ(CheckClosedFiles().size(), 2u);
  // The line as it began, and the one once frames were written again.
  const std::string lines = EventLines();
  std::vector<int> lost;
  for (size_t at = lines.find(kLost); at != std::string::npos; at = lines.find(kLost, at + 1))
    lost.push_back(std::stoi(lines.substr(at + std::string(kLost).size())));
  std::sort(lost.begin(), lost.end());
  ASSERT_EQ(lost.size(), 2u) << lines;
  EXPECT_EQ(lost[0], 1) << lines;
  EXPECT_GE(lost[1], 3) << lines;
  EXPECT_EQ(Count(lines, kRefused), 2u) << lines;
}

TEST_F(ConsoleEngine, TheCameraThreadEndsAtOnceWithoutACamera) {
  OpenLocal();
  for (const int source : {0, 4}) {
    SCOPED_TRACE(source);
    TLkpThreadSettings settings;
    settings.source = source;
    settings.host = "127.0.0.1";
    settings.interval_ms = 100;
    settings.text_connecting_to = "Connecting to";
    auto thread = std::make_shared<TLkpThread>(*window_, settings);
    thread->Start();
    EXPECT_TRUE(thread->WaitFor(5000));
    EXPECT_TRUE(thread->FatalError().empty());
  }
  DispatchThreadMessages();
  EXPECT_EQ(Count(LogFile(), "Connecting to 127.0.0.1..."), 2u);
  EXPECT_FALSE(window_->IsEngineActive());
}

// A start that a missing setting stops before it begins leaves nothing running: no camera thread,
// no guardian to find the camera silent, no retry of the start.
TEST_F(ConsoleEngine, AnIpCameraWithoutItsHostIsNotStarted) {
  store_.Write(rk::RK_LKPCON_ARC, true);
  store_.Write(rk::RK_LKPCON_VS, 3);
  store_.Write(rk::RK_LKPCON_SHN, "");
  store_.Write(rk::RK_LKPCON_SMJP, "video.mjpg");
  OpenWithStoredSettings();
  EXPECT_FALSE(window_->EngineControl(false));
  EXPECT_FALSE(window_->IsEngineActive());
  EXPECT_FALSE(KillTimer(window_->Handle(), Tfm_lkpcon_main::kTimerGuardian)) << "no guardian";
  EXPECT_FALSE(KillTimer(window_->Handle(), Tfm_lkpcon_main::kTimerReconnect)) << "no retry";
  DispatchThreadMessages();
  const std::string log = LogFile();
  EXPECT_EQ(Count(log, "Host name or IP address of camera is missing"), 1u) << log;
  EXPECT_EQ(Count(log, "Connecting to"), 0u) << log;
}

TEST_F(ConsoleEngine, TheExitClosesTheRecording) {
  OpenLocal();
  window_->StartRecording();
  ASSERT_TRUE(WaitUntil([&] { return RecordedFrames() >= 1; }, kStartMs));
  window_->ToolButton5Click();
  EXPECT_FALSE(window_->IsRecording());
  EXPECT_TRUE(FilesWithExtension(RecordFolder(), ".jfw").empty());
  EXPECT_EQ(FilesWithExtension(RecordFolder(), ".jfs").size(), 1u);
  window_->EngineControl(false);
  EXPECT_FALSE(window_->IsEngineActive()) << "no start once the exit is under way";
}

TEST_F(ConsoleEngine, AnMjpegCameraIsShownAndRecordedThroughTheCameraThread) {
  PeerProcess camera("ffmpeg_mjpeg_peer.py", {"stream", "--size", "640x480"});
  OpenIpCamera(3, camera.Port(), "c.mjpg");
  window_->StartRecording();
  ASSERT_TRUE(window_->IsEngineActive());
  ASSERT_TRUE(WaitUntil([&] { return RecordedFrames() >= 4; }, kStartMs)) << LogFile();
  EXPECT_GE(ReadRecording(window_->RecordingFileName()).distinct_pictures, 2);
  ASSERT_TRUE(window_->EngineControl(true));
  EXPECT_FALSE(window_->IsEngineActive()) << "the camera thread ended within its wait";
  const std::string log = LogFile();
  EXPECT_EQ(Count(log, "Connected to 127.0.0.1\r\n"), 1u) << log;
  EXPECT_EQ(log.find("Camera thread terminat"), std::string::npos);
  EXPECT_EQ(FilesWithExtension(RecordFolder(), ".jfs").size(), 1u);
}

// The camera is tried again every 2 s while it cannot be opened; the failure and its headers are
// told once, not at every try.
TEST_F(ConsoleEngine, TheHeadersOfACameraThatCannotBeOpenedAreLoggedOnceBeforeTheFailure) {
  PeerProcess camera("ip_camera_peer.py", {"--model", "http"});
  OpenIpCamera(3, camera.Port(), "video.mjpg?content_type=text/plain");
  ASSERT_TRUE(window_->EngineControl(false));
  const std::string failure = "Cannot be conected to the selected device, error \"";
  ASSERT_TRUE(WaitUntil([&] { return Count(LogFile(), failure) > 0; }, kStartMs)) << LogFile();
  const size_t tries = PeerConnectionLog(camera.Port(), 0).size();
  ASSERT_TRUE(
      WaitUntil([&] { return PeerConnectionLog(camera.Port(), 0).size() >= tries + 2; }, kStartMs))
      << "tried again";
  EXPECT_TRUE(window_->IsEngineActive());
  const std::string log = LogFile();
  const std::string content_type = "IP HTTP: Content-Type= text/plain\r\n";
  const size_t headers = log.find(content_type);
  ASSERT_NE(headers, std::string::npos) << log;
  EXPECT_LT(headers, log.find(failure)) << "they tell why";
  EXPECT_NE(log.find("IP HTTP: =HTTP/1.1 200 OK\r\n"), std::string::npos) << log;
  EXPECT_EQ(Count(log, content_type), 1u) << log;
  EXPECT_EQ(Count(log, failure), 1u) << log;
  window_->EngineControl(true);
}

TEST_F(ConsoleEngine, AJpegCameraTakesOneConnectionPerPicture) {
  TempDir pictures;
  TBitmap sent;
  {
    TBitmap picture(320, 240);
    picture.Fill(RGB(0, 128, 255));
    TJpegEncoder encoder;
    const auto jpeg = encoder.Encode(picture, 90);
    std::ofstream(pictures.File("snap.jpg"), std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg.data()),
               static_cast<std::streamsize>(jpeg.size()));
    TJpegDecoder().Decode(jpeg, sent);
  }
  PeerProcess camera("static_files_peer.py", {pictures.Path()});
  OpenIpCamera(8, camera.Port(), "snap.jpg");
  window_->StartRecording();
  ASSERT_TRUE(WaitUntil([&] { return RecordedFrames() >= 3; }, kStartMs)) << LogFile();
  const TBitmap shown = window_->DisplayedPicture();
  ASSERT_EQ(shown.Width(), 320);
  EXPECT_EQ(shown.Pixel(160, 120), sent.Pixel(160, 120)) << "the camera's own picture";
  ASSERT_TRUE(window_->EngineControl(true));
  EXPECT_FALSE(window_->IsEngineActive());
}

TEST_F(ConsoleEngine, AStopDuringASlowPictureIsNoFailureAndNoReconnect) {
  PeerProcess camera("ip_camera_peer.py", {"--model", "http"});
  store_.Write(rk::RK_LKPCON_RI, 4);
  store_.Write(rk::RK_LKPCON_ARC, true);
  // Each answer's status line takes about 2 s.
  OpenIpCamera(8, camera.Port(), "snapshot.jpg?trickle_ms=120");
  ASSERT_TRUE(window_->EngineControl(false));
  ASSERT_TRUE(WaitUntil(
      [&] { return LogFile().find("Connected to 127.0.0.1") != std::string::npos; }, kStartMs));
  // The next refresh's answer is under way.
  WaitUntil([] { return false; }, 2000);
  ASSERT_TRUE(window_->EngineControl(true));
  PostMessage(window_->Handle(), WM_TIMER, Tfm_lkpcon_main::kTimerStopRetry);
  WaitUntil([] { return false; }, 2500);
  EXPECT_FALSE(window_->IsEngineActive()) << "the user's stop holds";
  const std::string log = LogFile();
  EXPECT_EQ(FailedRefreshes(), 0u) << log;
  EXPECT_EQ(Count(log, "Connecting to 127.0.0.1..."), 1u) << log;
}

TEST_F(ConsoleEngine, APictureBeforeTheTenthFailedRefreshStartsTheCountAgain) {
  PeerProcess camera("ip_camera_peer.py", {"--model", "http"});
  SetPeerPicturesCorrupt(camera.Port(), true);
  OpenJpegCamera(camera.Port());
  const QWidget& live = *window_->findChild<QWidget*>("Image1");
  ASSERT_TRUE(window_->EngineControl(false));
  ASSERT_TRUE(WaitUntil([&] { return FailedRefreshes() >= 9; }, kStartMs)) << LogFile();
  SetPeerPicturesCorrupt(camera.Port(), false);
  ASSERT_TRUE(WaitUntil([&] { return !live.isHidden(); }, kStartMs)) << LogFile();
  EXPECT_EQ(FailedRefreshes(), 9u);

  // Counted from zero again: nine more failures are no reason to reconnect, the tenth is.
  SetPeerPicturesCorrupt(camera.Port(), true);
  ASSERT_TRUE(WaitUntil([&] { return FailedRefreshes() >= 18; }, kStartMs)) << LogFile();
  EXPECT_EQ(Connections(), 1u);
  ASSERT_TRUE(WaitUntil([&] { return Connections() == 2; }, kStartMs)) << LogFile();
  const std::string log = LogFile();
  const std::string before_reconnect = log.substr(0, log.rfind("Connecting to 127.0.0.1..."));
  EXPECT_EQ(Count(before_reconnect, "Reload camera image error: "), 19u) << log;
  window_->EngineControl(true);
}

TEST_F(ConsoleEngine, TheWindowOutlivesACameraThreadLeftBehindAtItsStop) {
  PeerProcess camera("ip_camera_peer.py", {"--model", "http"});
  OpenIpCamera(3, camera.Port(), "video.mjpg?interval_ms=100");
  ASSERT_TRUE(window_->EngineControl(false));
  ASSERT_TRUE(WaitUntil(
      [&] { return LogFile().find("Connected to 127.0.0.1") != std::string::npos; }, kStartMs));
  {
    // The thread cannot get the window's lock to end: it outlasts the 10 s stop wait.
    TMainFormLock held(*window_);
    ASSERT_TRUE(window_->EngineControl(true));
    EXPECT_FALSE(window_->IsEngineActive());
  }
  ASSERT_TRUE(WaitUntil(
      [&] { return LogFile().find("Camera thread terminating (") != std::string::npos; }, 5000));

  // The thread ends while the window waits for it; a window freed under it is a use after free.
  window_.reset();
  const std::string log = LogFile();
  EXPECT_EQ(log.find("the program ends at once"), std::string::npos) << log;
}

// Play arms the start it makes, and only that one: each stop here is Play's, which sets the flag
// on its way to stopping.
TEST_F(ConsoleEngine, RecordingOnMotionWaitsForTheLeavingDelayUnlessPlayArmedTheAlarms) {
  store_.Write(rk::RK_LKPCON_RM, true);
  store_.Write(rk::RK_LKPCON_ADE, 60);
  OpenLocal();
  struct Case {
    const char* start;
    std::function<void()> run;
    bool armed;
  };
  const Case cases[] = {
      {"automatic start", [&] { window_->EngineControl(false); }, false},
      {"Play", [&] { window_->ToolButton1Click(); }, true},
      {"scheduled start after Play", [&] { window_->RunScheduledAction(1); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    c.run();
    ASSERT_TRUE(window_->IsEngineActive());
    window_->StartRecording();
    // The detector holds motion off for its first 5 s; the moving pattern is motion after that.
    // An armed start records however slowly the machine gets there; an unarmed one is watched
    // well past those 5 s to show that it does not.
    const bool recorded =
        WaitUntil([&] { return RecordedFrames() >= 2; }, c.armed ? kStartMs : 9000);
    EXPECT_EQ(recorded, c.armed);
    window_->ToolButton1Click();
    ASSERT_FALSE(window_->IsEngineActive());
  }
}

// A time service sets the clock back while a source is recorded: only a server's repeated time
// tells a repeat, and the pictures stamped here go on being recorded.
TEST_F(ConsoleEngine, PicturesStampedHereAreRecordedAfterTheClockIsSetBack) {
  SteppedClock clock;
  // No thread of the window reads the clock once it is gone.
  const struct WindowFirst {
    std::unique_ptr<Tfm_lkpcon_main>& window;
    ~WindowFirst() { window.reset(); }
  } window_first{window_};
  PeerProcess camera("ip_camera_peer.py", {"--model", "http"});
  store_.Write(rk::RK_LKPCON_RI, 2);
  StoreCameraAndLocalDevice(camera.Port());
  for (const int source : {3, 4}) {
    SCOPED_TRACE(source);
    store_.Write(rk::RK_LKPCON_VS, source);
    OpenWithStoredSettings();
    window_->StartRecording();
    ASSERT_TRUE(WaitUntil([&] { return RecordedFrames() >= 3; }, kStartMs)) << LogFile();
    clock.StepWallClock(-30000);
    const size_t before = RecordedFrames();
    EXPECT_TRUE(WaitUntil([&] { return RecordedFrames() >= before + 5; }, 10000)) << LogFile();
    window_->EngineControl(true);
  }
}

// A name any entry holds (a file, a dangling link) moves the recording to the next millisecond
// no entry holds; what held the name stays as it was.
TEST(RecordingNames, ATakenNameMovesToTheNextFreeMillisecond) {
  test::TempDir dir;
  const TDateTime time = EncodeDate(2007, 3, 1) + 10.0 / 24;
  std::ofstream(dir.File("LKP20070301100000000.jfw")).put('x');
  std::filesystem::create_symlink(dir.File("nowhere"), dir.File("LKP20070301100000001.jfw"));
  std::vector<std::string> offered;
  TFileJpegStream stream;
  const std::string name = TakeRecordingName(dir.Path(), time, kOpenRecordingExtension,
                                             [&](const std::string& candidate) {
                                               offered.push_back(candidate);
                                               return stream.TryCreate(candidate);
                                             });
  EXPECT_EQ(name, dir.File("LKP20070301100000002.jfw"));
  EXPECT_EQ(offered, (std::vector<std::string>{dir.File("LKP20070301100000000.jfw"),
                                               dir.File("LKP20070301100000001.jfw"), name}));
  EXPECT_EQ(stream.GetFileName(), name);
  EXPECT_EQ(test::ReadFileBytes(dir.File("LKP20070301100000000.jfw")), "x");
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("LKP20070301100000001.jfw")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("nowhere")));
}

}  // namespace
}  // namespace lkp::test
