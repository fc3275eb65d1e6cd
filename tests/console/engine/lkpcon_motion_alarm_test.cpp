// The motion alarm's decisions on a fake clock, its sound file, and its pictures reaching real
// SMTP and FTP peers.
#include "console/engine/lkpcon_motion_alarm.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "console/mainwindow/lkpcon_fm_main.h"
#include "console/settings/lkpcon_data_folder.h"
#include "console/settings/lkpcon_store.h"
#include "platform/atomic_file.h"
#include "platform/bitmap.h"
#include "platform/forms.h"
#include "platform/little_endian.h"
#include "platform/message_loop.h"
#include "platform/program_resources.h"
#include "support/fake_clock.h"
#include "support/file_size_limit.h"
#include "support/peer_process.h"
#include "support/temp_dir.h"
#include "support/xdg_sandbox.h"
#include "surveillance/delivery_log.h"
#include "surveillance/vs_dm_ftp.h"
#include "surveillance/vs_dm_smtp.h"

namespace lkp {
namespace {

namespace fs = std::filesystem;

constexpr char kSubject[] = "Larkos Pro - motion detected";
constexpr char kLogText[] = "Motion detected";

// Every picture the fixture hands to the alarm is this 64 by 48 bitmap, and the send_mail outlet
// checks its width of 64.
TBitmap Picture() {
  TBitmap bitmap(64, 48);
  bitmap.Fill(RGB(200, 40, 40));
  return bitmap;
}

// Everything the alarm sends out, in order.
class AlarmFixture : public ::testing::Test {
 protected:
  // Sound is off by default, so play_sound is called only in the tests that switch it on. Those
  // tests are also the only ones that reach the built-in sound file in the data folder.
  AlarmFixture() {
    settings_.mail_subject = kSubject;
    settings_.motion_log_text = kLogText;
    settings_.play_sound = false;
  }

  // Each call builds a fresh set of outlets writing into the same fixture vectors. When a test
  // makes several TMotionAlarm objects, their records mix in those vectors, so the looping tests
  // clear them between cases.
  TMotionAlarmOutlets Outlets() {
    TMotionAlarmOutlets outlets;
    // Each mail's on_dropped callback is kept in send order, so drop_notices_[n] reports the n-th
    // mail (counted from 0) as dropped unsent.
    outlets.send_mail = [this](const std::string& subject, const TBitmap& picture,
                               std::function<void()> on_dropped) {
      mails_.push_back(subject);
      drop_notices_.push_back(std::move(on_dropped));
      EXPECT_EQ(picture.Width(), 64);
    };
    outlets.send_ftp = [this](const std::string& name, const TBitmap&) {
      uploads_.push_back(name);
    };
    outlets.play_sound = [this](const std::string& path) { sounds_.push_back(path); };
    // The code and text are recorded before the throw. A failing status mail therefore still
    // leaves its entry in status_, and the throw reaches the alarm's own handling.
    outlets.status_mail = [this](const std::string& text, int code) {
      status_.push_back(std::to_string(code) + " " + text);
      if (status_fails_) throw Exception("status mail down");
    };
    outlets.ask_training_question = [this] { ++questions_; };
    outlets.log = [this](const std::string& text, int kind) {
      log_.push_back(std::to_string(kind) + " " + text);
    };
    return outlets;
  }

  // Counts the log lines that start with kind 4 followed by kLogText; rfind with position 0 is a
  // prefix test. Tests spot a raised alarm by this count growing across one Picture call.
  int Alarms() const {
    int count = 0;
    for (const std::string& line : log_) count += line.rfind(std::string("4 ") + kLogText, 0) == 0;
    return count;
  }

  test::XdgSandbox sandbox_;
  test::FakeClock clock_;
  TMotionAlarmSettings settings_;
  std::vector<std::string> mails_;
  std::vector<std::function<void()>> drop_notices_;  // the mails', by their number
  std::vector<std::string> uploads_;
  std::vector<std::string> sounds_;
  std::vector<std::string> status_;
  std::vector<std::string> log_;
  int questions_ = 0;
  bool status_fails_ = false;
};

// Each motion picture adds to a run, a still picture ends the run, and reaching the limit raises
// one alarm and starts a new run. For example, with limit 3, "MM-MMM" counts 1, 2, then 0, then 1,
// 2, 3, so the alarm comes at picture 6. "MMMMMM" reaches 3 twice, at pictures 3 and 6.
TEST_F(AlarmFixture, MotionPicturesInARowRaiseOneAlarmAtTheLimit) {
  struct Case {
    int limit;
    const char* pictures;       // M motion, - still
    std::vector<int> alarm_at;  // 1-based picture numbers
  };
  const Case cases[] = {
      {3, "MMM", {3}},     {3, "MM-MMM", {6}}, {3, "MMMMMM", {3, 6}},
      {3, "MM-MM-MM", {}}, {1, "M-M", {1, 3}}, {5, "MMMMMMMMM", {5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pictures);
    // Only the log is reset between cases, and each case gets a new alarm, so no run carries over
    // from the case before.
    log_.clear();
    TMotionAlarm alarm(Outlets());
    settings_.alarm_limit = c.limit;
    std::vector<int> raised;
    for (int i = 0; c.pictures[i]; ++i) {
      const int before = Alarms();
      alarm.Picture(Picture(), Now(), c.pictures[i] == 'M', settings_);
      if (Alarms() > before) raised.push_back(i + 1);
    }
    EXPECT_EQ(raised, c.alarm_at);
  }
}

// The frame time passed in is the one printed, not the clock's time. The millisecond field is
// zero-padded to three digits, so 42 ms becomes ":042". Raising the alarm also sends one status
// mail with code 0 and the bare subject.
TEST_F(AlarmFixture, AlarmLineCarriesTheFrameTimeToTheMillisecond) {
  TMotionAlarm alarm(Outlets());
  settings_.alarm_limit = 1;
  alarm.Picture(Picture(), EncodeDate(2007, 3, 1) + EncodeTime(10, 5, 7, 42), true, settings_);
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_EQ(log_[0], "4 Motion detected - 01.03.2007 10:05:07:042");
  EXPECT_EQ(status_, std::vector<std::string>{std::string("0 ") + kSubject});
}

// With armed_at_once the alarms are armed from the start. Otherwise they are armed only once the
// elapsed time is strictly greater than the delay: 60000 ms past a 60000 ms delay is still held,
// and 60001 ms arms them. start_ms is read again in every case, so after_ms is always measured
// from that case's own start.
TEST_F(AlarmFixture, LeavingDelayHoldsAlarmsAfterAnAutomaticStartOnly) {
  struct Case {
    bool armed_at_once;
    int64_t after_ms;
    bool armed;
  };
  const Case cases[] = {
      {false, 0, false},    {false, 30000, false}, {false, 60000, false},
      {false, 60001, true}, {true, 0, true},       {true, 30000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.armed_at_once) + " " + std::to_string(c.after_ms));
    const int64_t start_ms = MonotonicMs();
    clock_.Advance(c.after_ms);
    EXPECT_EQ(AlarmsArmedNow(c.armed_at_once, start_ms, 60000), c.armed);
  }
  // Without a delay an automatic start is armed from the next millisecond.
  const int64_t start_ms = MonotonicMs();
  // Zero elapsed against a zero delay is not greater, so the alarms are not armed yet.
  EXPECT_FALSE(AlarmsArmedNow(false, start_ms, 0));
  clock_.Advance(1);
  EXPECT_TRUE(AlarmsArmedNow(false, start_ms, 0));
}

// The leaving delay runs from the engine's start on the monotonic clock: the wall clock set a day
// back, then two days forward, neither stretches it nor cuts it short.
TEST_F(AlarmFixture, LeavingDelayIsNotStretchedByAWallClockStep) {
  // The peer process stands in for the server; its port is stored below as the address the engine
  // connects to.
  test::PeerProcess server("console_server_peer.py");
  SetApplicationTitle("Larkos Pro Console");
  TLkpconStore store;
  store.Write(rk::RK_LKPCON_STOP, 1);
  store.Write(rk::RK_LKPCON_LG, 1);
  store.Write(rk::RK_LKPCON_VS, 0);
  store.Write(rk::RK_LKPCON_SHN, "127.0.0.1");
  store.Write(rk::RK_LKPCON_PORT, server.Port());
  // The steps below expect this 60 to hold the alarms for 60000 ms. The elapsed parts add up as
  // 30000 + 0 + 30000 with the alarms still held, and one more millisecond arms them.
  store.Write(rk::RK_LKPCON_ADE, 60);
  store.Write(rk::RK_LKPCON_STMD, sandbox_.File("records"));
  {
    Tfm_lkpcon_main window("/opt/larkos/lkpcon", true);
    window.CreateServices(false);
    ASSERT_TRUE(window.EngineControl(false));  // not Play: the delay holds the alarms
    ASSERT_TRUE(window.IsEngineActive());
    const struct {
      const char* step;
      TDateTime wall_clock_days;
      int64_t elapsed_ms;
      bool armed;
    } steps[] = {
        {"a day back", -1.0, 30000, false},
        {"two days forward", 2.0, 0, false},
        {"the delay's last millisecond", 0, 30000, false},
        {"past the delay", 0, 1, true},
    };
    for (const auto& step : steps) {
      SCOPED_TRACE(step.step);
      // SetNow shifts the wall clock by whole days, since TDateTime counts in days, while Advance
      // adds elapsed milliseconds. Only the Advance amounts count toward the delay.
      clock_.SetNow(Now() + step.wall_clock_days);
      clock_.Advance(step.elapsed_ms);
      EXPECT_EQ(window.AlarmsArmed(), step.armed);
    }
    window.EngineControl(true);
  }
  if (QuitRequested()) RunMessageLoop();
}

// Mails do not depend on the alarm limit, which is set out of reach here. With 2 mails per
// 1-minute window, pictures at 0 s and 10 s are mailed and those at 20 s and 30 s are refused. The
// picture at 90 s finds the window over and opens the next one without being mailed. The picture
// at 100 s is mailed.
TEST_F(AlarmFixture, AlarmMailsAreLimitedPerWindow) {
  settings_.mail_on_motion = true;
  settings_.mails_per_window = 2;
  settings_.mail_window_minutes = 1;
  settings_.alarm_limit = 100;
  TMotionAlarm alarm(Outlets());
  const TDateTime start = Now();
  std::vector<int> mailed_at;
  int64_t elapsed_s = 0;
  for (const int at_s : {0, 10, 20, 30, 90, 100}) {
    // The clock moves by the difference from the last picture, so at_s is always the time since
    // the test started.
    clock_.Advance((at_s - elapsed_s) * 1000);
    elapsed_s = at_s;
    const size_t before = mails_.size();
    alarm.Picture(Picture(), Now(), true, settings_);
    if (mails_.size() > before) mailed_at.push_back(at_s);
  }
  EXPECT_EQ(mailed_at, (std::vector<int>{0, 10, 100}));
  ASSERT_FALSE(mails_.empty());
  // The subject is kSubject, then " - ", then the frame time down to the millisecond.
  EXPECT_EQ(mails_[0],
            std::string(kSubject) + " - " + FormatDateTime("dd.mm.yyyy hh:nn:ss:zzz", start));
}

// A picture the sending side dropped (a server down for a moment) gives its place back to the
// window it was counted in, whenever and on whichever thread the drop comes; a window already
// over gets nothing.
TEST_F(AlarmFixture, APictureDroppedUnsentGivesItsPlaceInTheWindowBack) {
  // Mails 0 and 1 fill the first window. Dropping mail 0 frees a place, which mail 2 takes. After
  // the next window is opened, mail 3 goes out. Dropping mail 1 gives nothing back, because its
  // window is over, so only one more place remains, taken by mail 4. Dropping mail 4 then frees a
  // place in the current window.
  settings_.mail_on_motion = true;
  settings_.mails_per_window = 2;
  settings_.mail_window_minutes = 1;
  settings_.alarm_limit = 100;
  TMotionAlarm alarm(Outlets());
  const auto picture_at = [&](int64_t advance_ms) {
    clock_.Advance(advance_ms);
    const size_t before = mails_.size();
    alarm.Picture(Picture(), Now(), true, settings_);
    return mails_.size() > before;
  };
  EXPECT_TRUE(picture_at(0));
  EXPECT_TRUE(picture_at(1000));
  EXPECT_FALSE(picture_at(1000)) << "the window is full";
  // The drop is reported from another thread, which is joined before the next picture.
  std::thread(drop_notices_[0]).join();
  EXPECT_TRUE(picture_at(1000)) << "the dropped picture's place";
  EXPECT_FALSE(picture_at(1000));

  EXPECT_FALSE(picture_at(60000)) << "opens the next window";
  EXPECT_TRUE(picture_at(1000));
  drop_notices_[1]();  // counted in the window before
  EXPECT_TRUE(picture_at(1000));
  EXPECT_FALSE(picture_at(1000));
  ASSERT_EQ(mails_.size(), 5u);
  drop_notices_[4]();
  EXPECT_TRUE(picture_at(1000));
}

TEST_F(AlarmFixture, MailWindowFollowsTheMonotonicClockAcrossAWallClockStep) {
  settings_.mail_on_motion = true;
  settings_.mails_per_window = 1;
  settings_.alarm_limit = 100;
  TMotionAlarm alarm(Outlets());
  alarm.Picture(Picture(), Now(), true, settings_);
  // The wall clock goes a day back while 61 s pass on the monotonic clock. The second picture
  // opens a new window without a mail, and the third is mailed, which makes two mails.
  clock_.SetNow(Now() - 1.0);
  clock_.Advance(61000);
  alarm.Picture(Picture(), Now(), true, settings_);  // opens the next window
  alarm.Picture(Picture(), Now(), true, settings_);
  EXPECT_EQ(mails_.size(), 2u);
}

// A picture is mailed only when there is motion and mail_on_motion is set. It is uploaded only
// when there is motion and ftp_on_motion is set, and the upload uses ftp_file_name as its name.
TEST_F(AlarmFixture, PicturesGoOutOnlyWithMotionAndTheirSendingOn) {
  struct Case {
    bool motion;
    bool mail_on_motion;
    bool ftp_on_motion;
    size_t mails;
    size_t uploads;
  };
  const Case cases[] = {
      {true, true, true, 1, 1},  {false, true, true, 0, 0},  {true, false, true, 0, 1},
      {true, true, false, 1, 0}, {true, false, false, 0, 0},
  };
  for (const Case& c : cases) {
    mails_.clear();
    uploads_.clear();
    TMotionAlarm alarm(Outlets());
    settings_.mail_on_motion = c.mail_on_motion;
    settings_.ftp_on_motion = c.ftp_on_motion;
    settings_.ftp_file_name = "door.jpg";
    alarm.Picture(Picture(), Now(), c.motion, settings_);
    EXPECT_EQ(mails_.size(), c.mails);
    ASSERT_EQ(uploads_.size(), c.uploads);
    if (c.uploads) {
      EXPECT_EQ(uploads_[0], "door.jpg");
    }
  }
}

// The FTP exception leaves Picture, and although the limit is 1, no alarm line is logged.
TEST_F(AlarmFixture, FailingDeliveryEndsThePictureBeforeItCounts) {
  TMotionAlarmOutlets outlets = Outlets();
  outlets.send_ftp = [](const std::string&, const TBitmap&) { throw Exception("ftp down"); };
  TMotionAlarm alarm(std::move(outlets));
  settings_.ftp_on_motion = true;
  settings_.alarm_limit = 1;
  EXPECT_THROW(alarm.Picture(Picture(), Now(), true, settings_), Exception);
  EXPECT_EQ(Alarms(), 0);
}

// The first alarm writes the built-in sound to alm.wav in the data folder and plays that path. The
// checks read the standard WAV header fields: format at offset 20, channels at 22, sample rate at
// 24 and bits per sample at 34.
TEST_F(AlarmFixture, BuiltInSoundIsWrittenOnceAndReused) {
  settings_.play_sound = true;
  settings_.alarm_limit = 1;
  TMotionAlarm alarm(Outlets());
  const std::string built_in = GetDataFolder() + "alm.wav";
  ASSERT_FALSE(fs::exists(built_in));
  alarm.Picture(Picture(), Now(), true, settings_);
  ASSERT_EQ(sounds_, std::vector<std::string>{built_in});
  const std::string wav = *ReadWholeFile(built_in);
  ASSERT_EQ(wav.size(), 3300u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
  const auto* bytes = reinterpret_cast<const uint8_t*>(wav.data());
  EXPECT_EQ(LoadLittleEndian<uint16_t>(bytes + 20), 1);  // PCM
  EXPECT_EQ(LoadLittleEndian<uint16_t>(bytes + 22), 1);  // mono
  EXPECT_EQ(LoadLittleEndian<uint32_t>(bytes + 24), 11025u);
  EXPECT_EQ(LoadLittleEndian<uint16_t>(bytes + 34), 8);

  // The file found is the file played, whatever it holds now.
  WriteFileAtomically(built_in, "mine");
  // The file is found and played as it stands, so the "mine" content is not rewritten.
  alarm.Picture(Picture(), Now(), true, settings_);
  EXPECT_EQ(*ReadWholeFile(built_in), "mine");
  EXPECT_EQ(sounds_.size(), 2u);

  // A configured file plays when it exists; a missing one falls back to the built-in sound.
  test::TempDir folder;
  const std::string own = folder.File("bell.wav");
  WriteFileAtomically(own, "bell");
  settings_.sound_file = own;
  alarm.Picture(Picture(), Now(), true, settings_);
  settings_.sound_file = folder.File("gone.wav");
  alarm.Picture(Picture(), Now(), true, settings_);
  // The recorded paths come from four pictures in turn: the first play, the replay, the configured
  // bell.wav, and the missing gone.wav falling back to the built-in file.
  EXPECT_EQ(sounds_, (std::vector<std::string>{built_in, built_in, own, built_in}));

  settings_.play_sound = false;
  alarm.Picture(Picture(), Now(), true, settings_);
  EXPECT_EQ(sounds_.size(), 4u);
}

// A disk that refuses the built-in sound's file (full) does not silence the alarm: the sound held
// in memory since the start plays, and the file is written once the disk takes it again.
TEST_F(AlarmFixture, TheBuiltInSoundPlaysWhateverTheDisk) {
  settings_.play_sound = true;
  settings_.alarm_limit = 1;
  TMotionAlarm alarm(Outlets());
  const std::string built_in = GetDataFolder() + "alm.wav";
  // Counts the data folder's entries, to show that a refused write leaves neither the sound file
  // nor any partial file behind.
  const auto entries = [] {
    return std::distance(fs::directory_iterator(GetDataFolder()), fs::directory_iterator());
  };
  const auto entries_before = entries();
  {
    test::FileSizeLimit full_disk(0);
    alarm.Picture(Picture(), Now(), true, settings_);
    alarm.Picture(Picture(), Now(), true, settings_);
  }
  ASSERT_EQ(sounds_.size(), 2u);
  // Both plays use the same path outside the data folder, and its bytes equal the ALSOUND program
  // resource.
  EXPECT_EQ(sounds_[0], sounds_[1]);
  EXPECT_EQ(entries(), entries_before) << "no file left behind";
  const auto resource = ReadProgramResource("ALSOUND");
  const std::optional<std::string> played = ReadWholeFile(sounds_[0]);
  ASSERT_TRUE(resource && played);
  EXPECT_EQ(*played, std::string(resource->begin(), resource->end()));

  // Once writes succeed again, the next alarm writes alm.wav with those same bytes and plays it.
  alarm.Picture(Picture(), Now(), true, settings_);
  EXPECT_EQ(sounds_.back(), built_in);
  EXPECT_EQ(*ReadWholeFile(built_in), *played);
}

// The question is asked only in training mode when it is not blocked. The alarm is raised in all
// three cases.
TEST_F(AlarmFixture, TrainingQuestionOnlyWhenTrainingAndNothingIsOnScreen) {
  struct Case {
    bool training;
    bool blocked;
    int questions;
  };
  const Case cases[] = {{true, false, 1}, {true, true, 0}, {false, false, 0}};
  settings_.alarm_limit = 1;
  for (const Case& c : cases) {
    questions_ = 0;
    TMotionAlarm alarm(Outlets());
    settings_.training_mode = c.training;
    settings_.training_question_blocked = c.blocked;
    alarm.Picture(Picture(), Now(), true, settings_);
    EXPECT_EQ(questions_, c.questions);
    EXPECT_EQ(Alarms(), 1);
    log_.clear();
  }
}

// The status mail exception is logged with kind 0 and its message. Counting the alarm and asking
// the training question still happen.
TEST_F(AlarmFixture, FailingStatusMailIsLoggedAndTheAlarmGoesOn) {
  status_fails_ = true;
  settings_.alarm_limit = 1;
  settings_.training_mode = true;
  TMotionAlarm alarm(Outlets());
  alarm.Picture(Picture(), Now(), true, settings_);
  EXPECT_EQ(Alarms(), 1);
  EXPECT_NE(std::find(log_.begin(), log_.end(), "0 status mail down"), log_.end());
  EXPECT_EQ(questions_, 1);
}

// ALSOUND is the 3300-byte sound the alarm tests expect; an unknown name yields an empty result.
TEST(AlarmSoundResource, IsBuiltInAndUnknownNamesAreNone) {
  const auto sound = ReadProgramResource("ALSOUND");
  ASSERT_TRUE(sound);
  EXPECT_EQ(sound->size(), 3300u);
  EXPECT_FALSE(ReadProgramResource("NOSUCHSOUND"));
}

// The outlets wired to the delivery modules, as the main window wires them, and real peers.
TEST(MotionAlarmDelivery, AlarmPicturesReachTheMailAndFtpServers) {
  test::XdgSandbox sandbox;
  test::TempDir mail_folder;
  test::TempDir ftp_root;
  fs::create_directory(ftp_root.File("pictures"));
  test::PeerProcess smtp_peer("smtp_peer.py", {mail_folder.Path()});
  test::PeerProcess ftp_peer("ftp_peer.py", {ftp_root.Path()});
  test::DeliveryLog log;
  Tdm_vs_smtp smtp;
  // Both modules report to the same delivery log, which the wait below reads.
  smtp.Configure("127.0.0.1", smtp_peer.Port(), "alarm@example.cz", "camera@example.cz", false,
                 log.Handler(), {}, {}, TSocksProxy{}, 0, false, "larkos", "heslo");
  Tdm_vs_ftp ftp;
  ftp.Configure("127.0.0.1", "larkos", "heslo", ftp_peer.Port(), mail_folder.Path(), "/pictures",
                false, true, log.Handler(), {}, {}, 640, 480, TSocksProxy{}, 0, true);
  TMotionAlarmOutlets outlets;
  outlets.send_mail = [&](const std::string& subject, const TBitmap& picture,
                          std::function<void()> on_dropped) {
    smtp.SendPicture(subject, picture, std::move(on_dropped));
  };
  outlets.send_ftp = [&](const std::string& name, const TBitmap& picture) {
    ftp.SendPicture(name, picture);
  };
  TMotionAlarm alarm(std::move(outlets));
  TMotionAlarmSettings settings;
  settings.mail_on_motion = true;
  settings.ftp_on_motion = true;
  settings.mail_subject = kSubject;
  settings.play_sound = false;
  const TDateTime frame_time = EncodeDate(2026, 5, 4) + EncodeTime(3, 2, 1, 9);
  alarm.Picture(Picture(), frame_time, true, settings);

  // The modules' own word that the servers took the picture: by then both files are whole.
  const std::string mail = mail_folder.File("mail1.json");
  const std::string upload = ftp_root.File("pictures/camera.jpg");
  ASSERT_TRUE(test::WaitUntil([&] {
    return log.CountContaining("[e-mail] - Sent frame", 0) == 1 &&
           log.Count("[ftp] - Sent frame to 127.0.0.1", 0) == 1;
  }));
  // The SMTP peer writes each mail as JSON. The subject carries the frame time with 9 ms padded to
  // "009", and the mail has one attachment.
  const QJsonObject summary =
      QJsonDocument::fromJson(QByteArray::fromStdString(*ReadWholeFile(mail))).object();
  EXPECT_EQ(summary["subject"].toString().toStdString(),
            "Larkos Pro - motion detected - 04.05.2026 03:02:01:009");
  EXPECT_EQ(summary["attachments"].toArray().size(), 1);
  // More than 100 bytes shows that the picture's contents were uploaded.
  EXPECT_GT(fs::file_size(upload), 100u);
}

}  // namespace
}  // namespace lkp
