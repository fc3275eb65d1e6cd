/*
 * Drives Tdm_vs_ftp against a scripted FTP peer process that stores uploads under a temporary
 * root. Each test checks the outcome through three things: the stored files, the module's delivery
 * log and its begin/end callbacks. A test starts a peer, whose options stall, delay or refuse
 * stores, then configures the module at that peer's port and sends bitmaps. It waits on log lines
 * rather than on fixed delays. Reconfiguring at a fresh peer shows what the module kept queued,
 * while finishing or destroying the module shows what it drops and reports on the way out.
 */
#include "surveillance/vs_dm_ftp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/bitmap.h"
#include "platform/clock.h"
#include "platform/jpeg_codec.h"
#include "support/fake_clock.h"
#include "support/loopback.h"
#include "support/peer_process.h"
#include "support/temp_dir.h"
#include "surveillance/delivery_counts.h"
#include "surveillance/delivery_log.h"

namespace lkp {
namespace {

using test::AskCounts;
using test::DeliveryLog;
using test::PeerProcess;
using test::TempDir;
using test::WaitUntil;
namespace fs = std::filesystem;

class FtpUploadTest : public ::testing::Test {
 protected:
  // The peer is given root_ as its root, so the server's "/pictures" is this folder, and it must
  // exist before any upload.
  void SetUp() override { fs::create_directory(root_.File("pictures")); }

  // Replacing peer_ ends the previous peer process and moves port_ to the new one, so Configure
  // must run again for the module to reach it.
  void StartPeer(const std::vector<std::string>& options = {}) {
    std::vector<std::string> arguments{root_.Path()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    peer_ = std::make_unique<PeerProcess>("ftp_peer.py", arguments);
    port_ = peer_->Port();
  }

  // An empty temp_folder selects temp_. The callbacks append to events_, so tests can check the
  // order of the two calls. The 640 and 480 are the limit that the scaling test expects.
  void Configure(bool send_at_once = false, bool use_given_name = true,
                 const std::string& host = "127.0.0.1",
                 const std::string& temp_folder = std::string()) {
    module_->Configure(
        host, "larkos", "heslo", port_, temp_folder.empty() ? temp_.Path() : temp_folder,
        "/pictures", send_at_once, true, log_.Handler(),
        [this](Tdm_vs_ftp&) { events_.push_back("begin"); },
        [this](Tdm_vs_ftp&) { events_.push_back("end"); }, 640, 480, TSocksProxy{}, 0,
        use_given_name);
  }

  std::string Stored(const std::string& name) const { return root_.File("pictures/" + name); }

  // A thread counts as ended when it logged its leave line or, on failure, any "[ftp] - " line
  // counted with 1 as the second argument, so the sum covers both outcomes.
  bool ThreadsEnded(int times) const {
    return log_.Count("[ftp] - FtpThread - leave", 6) + log_.CountContaining("[ftp] - ", 1) >=
           times;
  }

  // Decodes only the stored JPEG's header to get its dimensions, not its pixels.
  TJpegSize StoredSize(const std::string& name) const {
    const std::string jpeg = test::ReadFileBytes(Stored(name));
    return TJpegDecoder().ReadSize({reinterpret_cast<const uint8_t*>(jpeg.data()), jpeg.size()});
  }

  static TBitmap Picture(int width, int height) {
    TBitmap bitmap(width, height);
    bitmap.Fill(RGB(200, 40, 40));
    return bitmap;
  }

  // root_ is served by the peer; temp_ receives the module's temporary files.
  TempDir root_;
  TempDir temp_;
  std::unique_ptr<PeerProcess> peer_;
  int port_ = 0;
  DeliveryLog log_;
  std::vector<std::string> events_;
  // Declared last, so it is destroyed first, while log_ and events_, which its callbacks write to,
  // still exist.
  std::unique_ptr<Tdm_vs_ftp> module_ = std::make_unique<Tdm_vs_ftp>();
};

TEST_F(FtpUploadTest, PicturesWiderThanTheLimitAreScaledDown) {
  StartPeer();
  Configure();
  module_->SendPicture("wide.jpg", Picture(1280, 960));
  // Waiting between sends gives each picture its own thread, hence two enter lines.
  ASSERT_TRUE(WaitUntil([&] { return ThreadsEnded(1); }));
  module_->SendPicture("tall.jpg", Picture(600, 900));
  ASSERT_TRUE(WaitUntil([&] { return ThreadsEnded(2); }));

  // 1280x960 is wider than 640 and comes out as 640x480; 600x900 fits the width and is kept,
  // though taller than 480.
  EXPECT_EQ(StoredSize("wide.jpg").width, 640);
  EXPECT_EQ(StoredSize("wide.jpg").height, 480);
  EXPECT_EQ(StoredSize("tall.jpg").width, 600);
  EXPECT_EQ(StoredSize("tall.jpg").height, 900);
  EXPECT_EQ(log_.Count("[ftp] - Sent frame to 127.0.0.1", 0), 2);
  EXPECT_EQ(log_.Count("[ftp] - FtpThread - enter", 6), 2);
  // Each temporary file is gone after its upload.
  EXPECT_TRUE(fs::is_empty(temp_.Path()));
}

TEST_F(FtpUploadTest, WithoutTheGivenNameEveryPictureIsCameraJpg) {
  StartPeer();
  Configure(false, false);
  module_->SendPicture("alarm.jpg", Picture(64, 48));
  ASSERT_TRUE(WaitUntil([&] { return ThreadsEnded(1); }));
  EXPECT_TRUE(fs::exists(Stored("camera.jpg")));
  EXPECT_FALSE(fs::exists(Stored("alarm.jpg")));
}

TEST_F(FtpUploadTest, MissingHostOrUserQueuesNothing) {
  StartPeer();
  // With an empty host the picture is rejected before it reaches the queue.
  Configure(false, true, "");
  module_->SendPicture("a.jpg", Picture(64, 48));
  EXPECT_EQ(log_.Count("[ftp] - Missing ftp host or user name - see options", 1), 1);

  // A working server later receives nothing of it.
  Configure();
  module_->SendPicture("b.jpg", Picture(64, 48));
  // Exactly one leave line is expected: the thread for b, since a was never queued.
  ASSERT_TRUE(WaitUntil([&] { return log_.Count("[ftp] - FtpThread - leave", 6) == 1; }));
  EXPECT_FALSE(fs::exists(Stored("a.jpg")));
  EXPECT_TRUE(fs::exists(Stored("b.jpg")));
  EXPECT_EQ(log_.Count("[ftp] - FtpThread - enter", 6), 1);
}

TEST_F(FtpUploadTest, SixthPictureIsDroppedAndTheFiveArriveInOrder) {
  StartPeer({"--stall-store"});
  Configure();
  // The first picture sticks in its STOR while the rest queue up behind it.
  for (int i = 1; i <= 6; ++i) module_->SendPicture(std::to_string(i) + ".jpg", Picture(32, 32));
  // The peer creates 1.jpg when its STOR begins, so the file's existence marks the first upload as
  // stuck.
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(Stored("1.jpg")); }));

  // Keeps the stalled process running until the test ends instead of letting StartPeer destroy it.
  const std::unique_ptr<PeerProcess> stalled = std::move(peer_);
  StartPeer();
  Configure();
  // The reconfigure stopped the stuck thread, giving one begin and one end.
  EXPECT_EQ(events_, (std::vector<std::string>{"begin", "end"}));
  module_->SendPicture("7.jpg", Picture(32, 32));  // the queue is still full
  // Five sends: picture 1 once more, plus 2 to 5. Both peers write into the same root_ folder.
  ASSERT_TRUE(WaitUntil([&] { return log_.Count("[ftp] - Sent frame to 127.0.0.1", 0) == 5; }));

  // Non-decreasing write times show the five arrived in queue order.
  fs::file_time_type previous = fs::file_time_type::min();
  for (int i = 1; i <= 5; ++i) {
    const fs::file_time_type written = fs::last_write_time(Stored(std::to_string(i) + ".jpg"));
    EXPECT_GE(written, previous) << i;
    previous = written;
  }
  EXPECT_FALSE(fs::exists(Stored("6.jpg")));
  EXPECT_FALSE(fs::exists(Stored("7.jpg")));
}

TEST_F(FtpUploadTest, UnreachableServerKeepsUpToFivePictures) {
  {
    // Binding and then closing the listener leaves port_ at a port where nothing accepts.
    test::LoopbackListener closed;
    port_ = closed.Port();
  }
  Configure();
  // Each attempt told on its own: not a repeat within the time repeats are folded in.
  test::FakeClock clock;
  for (int i = 1; i <= 6; ++i) {
    clock.Advance(TRepeatFold::kFoldMs);
    module_->SendPicture(std::to_string(i) + ".jpg", Picture(32, 32));
    ASSERT_TRUE(WaitUntil([&] { return ThreadsEnded(i); }));
  }
  // One connect attempt per picture, each ending its thread.
  EXPECT_EQ(log_.CountContaining("[ftp] - ", 1), 6);
  // No leave line appears, because every thread ended on its failure.
  EXPECT_EQ(log_.Count("[ftp] - FtpThread - leave", 6), 0);

  StartPeer();
  Configure();
  module_->SendPicture("7.jpg", Picture(32, 32));
  ASSERT_TRUE(WaitUntil([&] { return log_.Count("[ftp] - FtpThread - leave", 6) == 1; }));
  // One thread delivers the five kept pictures; 6 did not fit, and 7 found the queue still full.
  for (int i = 1; i <= 5; ++i) EXPECT_TRUE(fs::exists(Stored(std::to_string(i) + ".jpg"))) << i;
  EXPECT_FALSE(fs::exists(Stored("6.jpg")));
  EXPECT_FALSE(fs::exists(Stored("7.jpg")));
}

TEST_F(FtpUploadTest, FailedUploadDropsThePictureAndFailedSavesMoveTheTempNumber) {
  StartPeer();
  // A temp folder that does not exist makes every save of a picture fail.
  Configure(false, true, "127.0.0.1", temp_.File("missing"));
  module_->SendPicture("a.jpg", Picture(32, 32));
  module_->SendPicture("b.jpg", Picture(32, 32));
  ASSERT_TRUE(WaitUntil([&] { return ThreadsEnded(1); }));
  // Each picture: the failed save, then the failed second save that drops it.
  EXPECT_EQ(log_.CountContaining("larkosftp1.jpg", 0), 2);
  EXPECT_EQ(log_.CountContaining("larkosftp2.jpg", 0), 2);
  EXPECT_EQ(log_.Count("[ftp] - Sent frame to 127.0.0.1", 0), 0);

  // Nothing is retried: the next thread uploads only the next picture.
  Configure();
  module_->SendPicture("c.jpg", Picture(32, 32));
  ASSERT_TRUE(WaitUntil([&] { return ThreadsEnded(2); }));
  EXPECT_FALSE(fs::exists(Stored("a.jpg")));
  EXPECT_FALSE(fs::exists(Stored("b.jpg")));
  EXPECT_TRUE(fs::exists(Stored("c.jpg")));
}

TEST_F(FtpUploadTest, SendAtOnceUploadsOnTheCallersThread) {
  StartPeer();
  Configure(true);
  module_->SendPicture("now.jpg", Picture(32, 32));
  // With send_at_once the call returns only after the file is stored.
  EXPECT_TRUE(fs::exists(Stored("now.jpg")));
  ASSERT_TRUE(WaitUntil([&] { return ThreadsEnded(1); }));
  EXPECT_EQ(log_.Count("[ftp] - Sent frame to 127.0.0.1", 0), 0);  // the thread found nothing
}

// A slow server takes each upload 2 s after its last byte. The end of uploading while one is in
// the server's hands: with time left it arrives whole and the rest goes in one line; at a
// deadline already past it is cut, never taken, and counted with the rest.
TEST_F(FtpUploadTest, FinishLetsTheUploadUnderWayArriveAndDropsTheRestInOneLine) {
  struct Case {
    const char* name;
    int64_t wait_ms;
    bool arrives;
    const char* line;
  };
  // "no time left" must run first: it checks that the pictures folder is empty, and the second
  // case leaves 1.jpg there.
  const Case cases[] = {
      {"no time left", 0, false, "[ftp] - Dropped 3 pictures: the program ends"},
      {"time left", 5000, true, "[ftp] - Dropped 2 pictures: the program ends"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The log is cleared for each case, but the module is kept and only reconfigured at the new
    // peer.
    log_.Clear();
    StartPeer({"--accept-delay-ms", "2000"});
    Configure();
    for (const char* name : {"1.jpg", "2.jpg", "3.jpg"})
      module_->SendPicture(name, Picture(64, 48));
    // The peer holds the first upload's bytes and will accept it 2 s later.
    ASSERT_TRUE(WaitUntil([&] { return AskCounts(*peer_).received == 1; }));

    // The deadline is an absolute monotonic time; adding 0 gives one already reached.
    module_->Finish(MonotonicMs() + c.wait_ms, "the program ends");
    EXPECT_EQ(fs::exists(Stored("1.jpg")), c.arrives);
    EXPECT_EQ(log_.Count(c.line, 1), 1);
    EXPECT_EQ(log_.CountContaining("Dropped", 1), 1);
    if (c.arrives) {
      EXPECT_EQ(StoredSize("1.jpg").width, 64);
    } else {
      // The server would have taken it by now.
      WaitUntil([] { return false; }, 2500);
      EXPECT_EQ(AskCounts(*peer_).accepted, 0);
      EXPECT_TRUE(fs::is_empty(root_.File("pictures")));
    }
    EXPECT_FALSE(fs::exists(Stored("2.jpg")));
  }
}

// A server that refuses every upload (a full disk): the first refusal is told at once, its
// repeats once every 10 s with their count, and those still untold when the module ends.
TEST_F(FtpUploadTest, ARefusalThatRepeatsIsToldOnceEveryTenSecondsWithItsCount) {
  StartPeer({"--disk-full"});
  Configure();
  test::FakeClock clock;
  int uploads = 0;
  // Each call waits for its own thread's leave line, so refusals happen one at a time, each under
  // the same name.
  const auto upload = [&] {
    module_->SendPicture("full.jpg", Picture(32, 32));
    ++uploads;
    return WaitUntil([&] { return log_.Count("[ftp] - FtpThread - leave", 6) == uploads; });
  };
  const auto refusals = [&] { return log_.CountContaining("452", 0); };
  ASSERT_TRUE(upload());
  const std::string line = "[ftp] - Dropped 1 picture: 452 No space left on device";
  EXPECT_EQ(log_.Count(line, 0), 1) << "the first at once";
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(upload());
  EXPECT_EQ(refusals(), 1);

  // kFoldMs - 1 after the first line, the sixth refusal is still folded into it.
  clock.Advance(TRepeatFold::kFoldMs - 1);
  ASSERT_TRUE(upload());
  EXPECT_EQ(refusals(), 1);
  clock.Advance(1);
  ASSERT_TRUE(upload());
  // Reaching kFoldMs, the seventh refusal reports the six untold ones, uploads 2 through 7.
  EXPECT_EQ(log_.Count(line + " (6 times)", 0), 1);
  ASSERT_TRUE(upload());
  ASSERT_TRUE(upload());
  EXPECT_EQ(refusals(), 2);

  // Destruction reports the still untold eighth and ninth refusals as "(2 times)".
  module_.reset();
  EXPECT_EQ(log_.Count(line + " (2 times)", 0), 1);
  EXPECT_EQ(refusals(), 3);
  EXPECT_TRUE(fs::is_empty(root_.File("pictures")));
}

TEST_F(FtpUploadTest, StalledServerStillLetsTheModuleStopAndGo) {
  StartPeer({"--stall-store"});
  Configure();
  module_->SendPicture("1.jpg", Picture(32, 32));
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(Stored("1.jpg")); }));

  const auto start = std::chrono::steady_clock::now();
  // The STOR is still stalled, yet destruction must return within half of kStopWaitMs.
  module_.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start,
            std::chrono::milliseconds(Tdm_vs_ftp::kStopWaitMs / 2));
  EXPECT_EQ(events_, (std::vector<std::string>{"begin", "end"}));
  EXPECT_EQ(log_.Count("[ftp] - FtpThread - leave", 6), 0);
  EXPECT_EQ(log_.CountContaining("[ftp] - ", 0), 0);  // stopped, not failed
}

}  // namespace
}  // namespace lkp
