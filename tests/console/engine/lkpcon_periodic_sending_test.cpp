// Periodic sending: when a channel turns on, whether a timer runs, and the timer's pictures
// arriving at real SMTP and FTP servers until the channel is stopped.
#include "console/engine/lkpcon_periodic_sending.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/bitmap.h"
#include "support/peer_process.h"
#include "support/temp_dir.h"
#include "surveillance/delivery_log.h"
#include "surveillance/vs_dm_ftp.h"
#include "surveillance/vs_dm_smtp.h"

namespace lkp {
namespace {

using test::WaitUntil;

// A channel stays off without the engine or with a negative interval. An interval of 0 turns it on
// with no timer, and a positive interval becomes the timer period. A second Start on a channel
// that is already on keeps its period, and Stop turns the channel off and clears the timer.
TEST(PeriodicSending, TurnsOnOnlyWithTheEngineAndAConfiguredIntervalAndTicksOnlyAboveZero) {
  struct Case {
    bool engine_active;
    int interval_ms;
    bool on;
    int timer_ms;
  };
  const Case cases[] = {
      {false, 60000, false, 0},   {true, -1, false, 0},       {true, 0, true, 0},
      {true, 60000, true, 60000}, {true, 10000, true, 10000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.engine_active) + " " + std::to_string(c.interval_ms));
    TPeriodicSending sending([] {});
    sending.Start(c.engine_active, c.interval_ms);
    EXPECT_EQ(sending.IsOn(), c.on);
    EXPECT_EQ(sending.TimerIntervalMs(), c.timer_ms);
    // A second start keeps what runs.
    if (c.on) {
      sending.Start(true, 20000);
      EXPECT_EQ(sending.TimerIntervalMs(), c.timer_ms);
    }
    sending.Stop();
    EXPECT_FALSE(sending.IsOn());
    EXPECT_EQ(sending.TimerIntervalMs(), 0);
  }
}

TBitmap Picture() {
  TBitmap bitmap(64, 48);
  bitmap.Fill(RGB(20, 120, 220));
  return bitmap;
}

// Walks the folder recursively and counts paths with the given ending; the SMTP peer leaves one
// .json file per mail.
int FilesIn(const std::string& folder, const std::string& ending) {
  int count = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    count += entry.path().string().ends_with(ending);
  return count;
}

// The timer runs every 200 ms until at least two mails have arrived. After Stop and the module's
// StopThread, a 600 ms wait, which is three periods, must add no mail.
TEST(PeriodicSending, TheTimerMailsThePictureUntilStopped) {
  test::TempDir mails;
  test::PeerProcess peer("smtp_peer.py", {mails.Path()});
  test::DeliveryLog log;
  Tdm_vs_smtp smtp;
  smtp.Configure("127.0.0.1", peer.Port(), "alarm@example.cz", "camera@example.cz", false,
                 log.Handler(), nullptr, nullptr, TSocksProxy{}, 0, false, "larkos", "heslo");
  TPeriodicSending sending([&] { smtp.SendPicture("Larkos Pro", Picture()); });

  sending.Start(true, 200);
  ASSERT_TRUE(WaitUntil([&] { return FilesIn(mails.Path(), ".json") >= 2; }));
  sending.Stop();
  smtp.StopThread(false);
  const int sent = FilesIn(mails.Path(), ".json");
  // A predicate that never holds turns WaitUntil into a 600 ms pause.
  WaitUntil([] { return false; }, 600);
  EXPECT_EQ(FilesIn(mails.Path(), ".json"), sent);
  EXPECT_NE(test::ReadFileBytes(mails.File("mail1.json")).find("\"Larkos Pro\""),
            std::string::npos);
}

TEST(PeriodicSending, TheTimerUploadsThePictureUnderItsNameUntilStopped) {
  test::TempDir root;
  test::TempDir temp;
  std::filesystem::create_directory(root.File("pictures"));
  test::PeerProcess peer("ftp_peer.py", {root.Path()});
  test::DeliveryLog log;
  Tdm_vs_ftp ftp;
  ftp.Configure("127.0.0.1", "larkos", "heslo", peer.Port(), temp.Path(), "/pictures", false, true,
                log.Handler(), nullptr, nullptr, 640, 480, TSocksProxy{}, 0, true);
  int ticks = 0;
  // ticks counts timer calls directly, so a tick after Stop shows even if its upload overwrites
  // the same file.
  TPeriodicSending sending([&] {
    ++ticks;
    ftp.SendPicture("camera.jpg", Picture());
  });

  sending.Start(true, 200);
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(root.File("pictures/camera.jpg")); }));
  sending.Stop();
  const int ticked = ticks;
  WaitUntil([] { return false; }, 600);
  EXPECT_EQ(ticks, ticked);
  ftp.StopThread(false);
}

}  // namespace
}  // namespace lkp
