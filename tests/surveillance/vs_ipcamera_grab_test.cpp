// What the cameras make of their answers against tests/peers/ip_camera_peer.py: the content-type
// rule, part and frame lengths, the IC-1000's answers, faults that must leave no stale picture,
// catching up to the newest part, and aborts from another thread.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/kv_exceptions.h"
#include "platform/bitmap.h"
#include "platform/message_loop.h"
#include "platform/streams.h"
#include "support/message_waits.h"
#include "surveillance/ip_camera_fixture.h"
#include "surveillance/ip_camera_peer_client.h"
#include "surveillance/vs_ipcam_ic1000.h"
#include "surveillance/vs_ipcam_limits.h"
#include "surveillance/vs_ipcam_models_http.h"

namespace lkp {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// The fixture supplies the peer and the cameras built against it (StartPeer, HttpCamera,
// MakeCamera), plus TakeEvents, whose entries are true for a failed refresh.
class IpCameraGrabTest : public ::testing::Test, public test::IpCameraFixture {
 protected:
  // Cancels from another thread after `delay`; how long the call then took to return.
  template <typename Call>
  static milliseconds CancelledAfter(TCommonCamera& camera, milliseconds delay, Call call) {
    // The cancel time is taken before CancelGrab, so the span runs from the cancel to the call's
    // return. The join comes before the value is read.
    std::atomic<int64_t> cancelled_ns{0};
    std::thread canceller([&] {
      std::this_thread::sleep_for(delay);
      cancelled_ns = steady_clock::now().time_since_epoch().count();
      camera.CancelGrab();
    });
    call();
    const int64_t returned_ns = steady_clock::now().time_since_epoch().count();
    canceller.join();
    return std::chrono::duration_cast<milliseconds>(
        std::chrono::nanoseconds(returned_ns - cancelled_ns));
  }
};

// %3B is an encoded ';' and %20 a blank, so these cases repeat the ContentTypeIs rule through a
// whole camera. A missing or non-multipart Content-Type also fails.
TEST_F(IpCameraGrabTest, StreamContentTypeRule) {
  const struct {
    const char* query;
    bool accepted;
  } cases[] = {
      {"", true},
      {"&content_type=multipart/x-mixed-replace%3Bboundary=x", true},
      {"&header_name=content-TYPE", true},
      {"&content_type=multipart/x-mixed-replace%20%3Bboundary=x", false},
      {"&content_type=Multipart/X-Mixed-Replace%3Bboundary=x", false},
      {"&content_type=image/jpeg", false},
      {"&no_content_type=1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    auto camera = HttpCamera(std::string("/video.mjpg?interval_ms=20") + c.query, 0);
    if (c.accepted) {
      EXPECT_NO_THROW(camera->Open());
      EXPECT_TRUE(camera->GrabFrame());
    } else {
      std::vector<std::string> logged;
      // Level and text are collected, so the rejected answer's header lines can be checked.
      camera->SetLogEvent([&](TCommonCamera&, const std::string& text, uint8_t level) {
        logged.push_back(std::to_string(level) + " " + text);
      });
      try {
        camera->Open();
        ADD_FAILURE() << "accepted";
      } catch (const EIPCamera& error) {
        EXPECT_EQ(error.Message(), "IPC HTTP: Invalid data received from IP camera");
      }
      // Pending thread messages are dispatched before logged is checked.
      DispatchThreadMessages();
      ASSERT_FALSE(logged.empty());
      // The first logged line is the status line at level 0, as TIpcHeaderList::LogTexts gives it.
      EXPECT_EQ(logged[0], "0 IP HTTP: =HTTP/1.1 200 OK") << "the headers are logged";
    }
  }
}

// Each stream sends exactly the parts the test counts on, so no grab can catch up past them.
TEST_F(IpCameraGrabTest, PartLengths) {
  for (const char* line : {"CONTENT-LENGTH:%20{n}", "content-length:{n}"}) {
    // count=1 makes the peer send a single part, so the grab cannot catch up past it.
    auto camera = HttpCamera(std::string("/video.mjpg?pad=5120&count=1&length_line=") + line, 0);
    camera->Open();
    EXPECT_TRUE(camera->GrabFrame()) << line;
    EXPECT_EQ(PictureBytes(*camera), 5120) << line;
  }
  // Drops the events of these cameras before the next loop counts its own.
  TakeEvents();
  // A part without a usable length is a failed refresh unless a whole picture waits behind it:
  // then the grab passes over it to the newest one.
  for (const char* length : {"abc", "0", "-1"}) {
    SCOPED_TRACE(length);
    auto camera = HttpCamera(std::string("/video.mjpg?count=1&first_length=") + length, 0);
    camera->Open();
    // With nothing behind the bad part, the grab throws EIPCameraRefreshFailed and reports one
    // failed refresh.
    EXPECT_THROW(camera->GrabFrame(), EIPCameraRefreshFailed);
    EXPECT_EQ(TakeEvents(), std::vector<bool>{true});
    EXPECT_FALSE(camera->HasPicture());

    camera = HttpCamera(std::string("/video.mjpg?whole_then_cut=3&first_length=") + length, 0);
    camera->Open();
    // Waits until all three parts have left the peer, so the grab finds whole picture 3 behind bad
    // part 1. Its single event is a success.
    ASSERT_TRUE(WaitForPeerParts(3));
    EXPECT_TRUE(camera->GrabFrame());
    EXPECT_EQ(TakeEvents(), std::vector<bool>{false});
    EXPECT_EQ(PictureNumber(*camera), 3);
  }
  // A length past the limit is not a failed refresh but invalid data, thrown as EIPCamera.
  auto camera = HttpCamera("/video.mjpg?count=1&first_length=16777217", 0);
  camera->Open();
  EXPECT_THROW(camera->GrabFrame(), EIPCamera);
}

TEST_F(IpCameraGrabTest, ConnectionLostMidPictureFailsTheGrab) {
  auto camera = HttpCamera("/video.mjpg?close_mid=1", 0);
  camera->Open();
  EXPECT_THROW(camera->GrabFrame(), EKvException);
  // One failed refresh is reported, and the bytes read before the cut are not kept as a picture.
  EXPECT_EQ(TakeEvents(), std::vector<bool>{true});
  EXPECT_FALSE(camera->HasPicture());
}

TEST_F(IpCameraGrabTest, FrameHeaderLengths) {
  // Pad 1048575 is the largest frame length allowed.
  StartPeer({"--model", "frames40", "--pad", "1048575"});
  auto camera = MakeCamera<TEdimaxIC7000>();
  camera->Open();
  EXPECT_TRUE(camera->GrabFrame());
  EXPECT_EQ(PictureBytes(*camera), 0xFFFFF);
  // A new peer declares a first frame one past the limit, and a new camera is built for it.
  StartPeer({"--model", "frames40", "--first-declared", "0x100000"});
  camera = MakeCamera<TEdimaxIC7000>();
  camera->Open();
  EXPECT_THROW(camera->GrabFrame(), EIPCamera);
}

TEST_F(IpCameraGrabTest, Ic1000Answers) {
  // The peer answers with these lengths in turn: 4613, an invalid 0, 20000, 10000, 10001, and 100
  // cut short.
  StartPeer({"--model", "ic1000", "--sizes", "4613,0,20000,10000,10001,100-cut"});
  auto camera = MakeCamera<TEdimaxIC1000>();
  camera->Open();
  EXPECT_TRUE(camera->GrabFrame());
  EXPECT_EQ(PictureBytes(*camera), 4613);
  EXPECT_EQ(TakeEvents(), std::vector<bool>{false});
  camera->ResetFrame();
  // An invalid answer fails the grab without any refresh event.
  EXPECT_FALSE(camera->GrabFrame()) << "0 0: invalid";
  EXPECT_TRUE(TakeEvents().empty());
  EXPECT_TRUE(camera->GrabFrame());
  EXPECT_EQ(PictureBytes(*camera), 20000);
  // ResetFrame first, so a refused length leaves no picture rather than the 20000-byte one.
  camera->ResetFrame();
  EXPECT_FALSE(camera->GrabFrame()) << "10000 is at most half of 20000";
  EXPECT_FALSE(camera->HasPicture());
  // 10001 is more than half of 20000, so it passes.
  EXPECT_TRUE(camera->GrabFrame());
  EXPECT_EQ(PictureBytes(*camera), 10001);
  TakeEvents();
  camera->ResetFrame();
  // The cut answer throws, reports a failed refresh and leaves no picture.
  EXPECT_THROW(camera->GrabFrame(), EKvException) << "closed mid-picture";
  EXPECT_EQ(TakeEvents(), std::vector<bool>{true});
  EXPECT_FALSE(camera->HasPicture());
}

// A refused connect is the grab's failure, as with the other cameras: the console opens the
// camera again rather than waiting for a picture that cannot come.
TEST_F(IpCameraGrabTest, Ic1000WithoutConnectionFailsItsGrabWithTheReason) {
  StartPeer({"--model", "ic1000"});
  auto camera = MakeCamera<TEdimaxIC1000>();
  // Nothing listens on port 1, so the connect is refused. This grab connects by itself, without
  // Open.
  camera->SetConnection("127.0.0.1", "", 1, "");
  try {
    camera->GrabFrame();
    ADD_FAILURE() << "no connection, and no failure";
  } catch (const ESocketError& error) {
    EXPECT_EQ(error.ErrorCode(), kWsaEConnRefused);
  }
  // A refused connect reports no refresh event.
  EXPECT_TRUE(TakeEvents().empty());
  EXPECT_THROW(camera->GrabFrame(), ESocketError) << "the failed grab cleared its busy flag";
}

TEST_F(IpCameraGrabTest, ChunkedStreamAndSingleAnswer) {
  // Mode 1 asks for one answer. The picture comes in 500-byte chunks and must carry number 7.
  auto camera = HttpCamera("/snapshot.jpg?chunked=1&chunk=500&number=7", 1);
  ASSERT_TRUE(GrabSingle(*camera));
  EXPECT_EQ(PictureNumber(*camera), 7);
  camera = HttpCamera("/video.mjpg?chunked=1&chunk=700&interval_ms=20", 0);
  camera->Open();
  for (int number = 1; number <= 3; ++number) {
    ASSERT_TRUE(camera->GrabFrame());
    // The check is at least, not exactly, the loop count, because a grab may catch up past parts
    // that arrived meanwhile.
    EXPECT_GE(PictureNumber(*camera), number);
  }
}

TEST_F(IpCameraGrabTest, ASingleAnswerIsDecodedOnce) {
  auto camera = HttpCamera("/snapshot.jpg", 1);
  camera->Open();
  EXPECT_TRUE(camera->GrabFrame());
  EXPECT_FALSE(camera->GrabFrame()) << "the same picture is not new again";
  // The second grab reports a failed refresh, so the events are false and then true.
  EXPECT_EQ(TakeEvents(), (std::vector<bool>{false, true}));
  EXPECT_TRUE(camera->HasPicture()) << "the decoded one stays";
  camera->Close();
}

// A single answer is a picture only when it holds what its head declares: a length beyond the
// picture limit is refused as soon as the head has come (the camera here keeps the connection
// open), one the camera does not fill and an empty one are failed refreshes; an answer without a
// length is read until the camera closes it.
TEST_F(IpCameraGrabTest, ASingleAnswerIsAPictureOnlyWhenItHoldsWhatItDeclares) {
  struct Case {
    const char* query;
    const char* failure;  // the start of the refresh's failure, or none
  };
  // The first announced length is refused as soon as the head has come. The second is cut short
  // and the third has an empty body. The last has no length and succeeds by reading until the
  // camera closes.
  const Case cases[] = {
      {"content_length=67108864&keep_alive=1",
       "IPC HTTP: The camera announces an answer of 67108864 bytes, more than a picture may have"},
      {"content_length=99999",
       "IPC HTTP: The camera's answer ended before the length it announced"},
      {"empty_body=1", "IPC HTTP: The camera's answer holds no picture"},
      {"no_length=1&number=5", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    auto camera = HttpCamera(std::string("/snapshot.jpg?") + c.query, 1);
    try {
      EXPECT_TRUE(GrabSingle(*camera));
      // Only the no-length case may reach here, and it expects picture 5.
      EXPECT_EQ(c.failure, nullptr);
      EXPECT_EQ(PictureNumber(*camera), 5);
    } catch (const EIPCameraRefreshFailed& error) {
      ASSERT_NE(c.failure, nullptr) << error.Message();
      EXPECT_TRUE(error.Message().starts_with(c.failure)) << error.Message();
      // After a failed refresh the camera is closed, and it must keep no picture.
      camera->Close();
      EXPECT_FALSE(camera->HasPicture());
    }
    TakeEvents();
  }
}

TEST_F(IpCameraGrabTest, NoStalePictureAfterASingleAnswerFault) {
  // Each fault follows a good grab on the same camera: an empty answer, status 404, an empty body,
  // garbage and silence.
  const char* faults[] = {"empty=1", "status=404", "empty_body=1", "garbage=1", "silence=1"};
  for (const char* fault : faults) {
    SCOPED_TRACE(fault);
    auto camera = HttpCamera("/snapshot.jpg", 1);
    ASSERT_TRUE(GrabSingle(*camera));
    EXPECT_EQ(TakeEvents(), std::vector<bool>{false});
    camera->SetRequestText(std::string("/snapshot.jpg?") + fault);
    bool grabbed = false;
    // A silent camera holds Open until its time limit or an abort.
    CancelledAfter(*camera, milliseconds(300), [&] {
      try {
        grabbed = GrabSingle(*camera);
      } catch (const Exception&) {
        camera->Close();
      }
    });
    EXPECT_FALSE(grabbed);
    // Every event from the faulty grab, if there is any, is a failure.
    for (bool failed : TakeEvents()) EXPECT_TRUE(failed);
    camera->ResetFrame();
    EXPECT_FALSE(camera->GrabFrame()) << "nothing left to decode";
    EXPECT_EQ(TakeEvents(), std::vector<bool>{true});
    EXPECT_FALSE(camera->HasPicture());
    // -1 stands for no picture number.
    EXPECT_EQ(PictureNumber(*camera), -1);
    TMemoryStream bitmap;
    // The stream is prefilled with 3 bytes, so its emptying can be seen.
    bitmap.WriteBuffer("old", 3);
    EXPECT_FALSE(camera->GetFrameBitmap(bitmap));
    EXPECT_EQ(bitmap.Size(), 0) << "the caller's stream is emptied";
    TBitmap kept(2, 2);
    EXPECT_FALSE(camera->CopyFrameTo(kept));
    EXPECT_EQ(kept.Width(), 2) << "the caller's bitmap is left alone";
  }
}

// Catching up never touches a part still arriving, so the first grab always keeps part 1.
TEST_F(IpCameraGrabTest, NoStalePictureAfterAStreamFault) {
  // close_mid=2 cuts part 2, stall_mid=2 stalls it, and count=1 sends no part 2. Each must end the
  // second grab without a picture.
  for (const char* fault : {"close_mid=2", "stall_mid=2", "count=1"}) {
    SCOPED_TRACE(fault);
    auto camera = HttpCamera(std::string("/video.mjpg?interval_ms=20&") + fault, 0);
    camera->Open();
    ASSERT_TRUE(camera->GrabFrame());
    TakeEvents();
    camera->ResetFrame();
    // Starts true, so the test passes only if the grab returns false or throws.
    bool grabbed = true;
    CancelledAfter(*camera, milliseconds(300), [&] {
      try {
        grabbed = camera->GrabFrame();
      } catch (const Exception&) {
        grabbed = false;
      }
    });
    EXPECT_FALSE(grabbed);
    for (bool failed : TakeEvents()) EXPECT_TRUE(failed);
    EXPECT_FALSE(camera->HasPicture());
  }
}

TEST_F(IpCameraGrabTest, BurstGivesItsLastPart) {
  // All 20 parts are sent before the grab, and the grab must return the last one.
  auto camera = HttpCamera("/video.mjpg?interval_ms=0&count=20", 0);
  camera->Open();
  ASSERT_TRUE(WaitForPeerParts(20));
  EXPECT_TRUE(camera->GrabFrame());
  EXPECT_EQ(PictureNumber(*camera), 20);
  TMemoryStream bitmap;
  ASSERT_TRUE(camera->GetFrameBitmap(bitmap));
  // 54 bytes of BMP headers plus 3 bytes per pixel. A 480-byte row is a multiple of 4, so rows
  // need no padding: 54 + 57600 = 57654.
  EXPECT_EQ(bitmap.Size(), 54 + 160 * 3 * 120) << "a 160 x 120 BMP";
  bitmap.SetPosition(0);
  TBitmap from_bmp;
  from_bmp.LoadFromStream(bitmap);
  TBitmap copied;
  ASSERT_TRUE(camera->CopyFrameTo(copied));
  // The bitmap copied from the camera must equal the one loaded back from its BMP.
  EXPECT_EQ(copied, from_bmp);
}

// A taker gets the picture's own pixels; every reader after it still gets the picture.
TEST_F(IpCameraGrabTest, ATakenPictureReadsAsBefore) {
  auto camera = HttpCamera("/snapshot.jpg?size=320x240&number=5", 1);
  // Three readers of the current picture: its BMP bytes, a JPEG thumbnail, and a bitmap copy saved
  // as BMP.
  const struct {
    const char* reader;
    std::function<std::string()> read;
  } readers[] = {
      {"bitmap",
       [&] {
         TStringStream bmp;
         EXPECT_TRUE(camera->GetFrameBitmap(bmp));
         return bmp.DataString();
       }},
      {"thumbnail",
       [&] {
         TStringStream jpeg;
         EXPECT_TRUE(camera->GetJpegThumbnail(jpeg));
         return jpeg.DataString();
       }},
      {"copy",
       [&] {
         TBitmap copied;
         EXPECT_TRUE(camera->CopyFrameTo(copied));
         TStringStream bmp;
         copied.SaveToStream(bmp);
         return bmp.DataString();
       }},
  };
  ASSERT_TRUE(GrabSingle(*camera));
  std::vector<std::string> before;
  // Each reader's output before any take, to compare with after.
  for (const auto& r : readers) before.push_back(r.read());
  TBitmap first_taken;
  // These copied pixels are what each take must later deliver.
  ASSERT_TRUE(camera->CopyFrameTo(first_taken));
  // The same picture again: its thumbnail is made anew.
  ASSERT_TRUE(GrabSingle(*camera));
  for (size_t i = 0; i < std::size(readers); ++i) {
    SCOPED_TRACE(readers[i].reader);
    // The 4 x 4 bitmap filled with one colour shows that the take replaces both size and pixels.
    TBitmap taken(4, 4);
    taken.Fill(RGB(1, 2, 3));
    ASSERT_TRUE(camera->TakeFrame(taken));
    EXPECT_EQ(taken, first_taken);
    // Each take is followed by one reader, so every reader is checked after a take.
    EXPECT_TRUE(readers[i].read() == before[i]) << "other bytes than before the take";
  }
  camera->ResetFrame();
  TBitmap kept(2, 2);
  // After ResetFrame there is nothing to take.
  EXPECT_FALSE(camera->TakeFrame(kept));
  EXPECT_EQ(kept.Width(), 2) << "the caller's bitmap is left alone";
}

TEST_F(IpCameraGrabTest, GrabsASecondApartGetOneOfTheLastTwoParts) {
  // The peer sends a part every 100 ms, so about ten parts arrive between grabs.
  auto camera = HttpCamera("/video.mjpg?interval_ms=100&size=320x240", 0);
  camera->EnableMotionDetector(0);  // takes every stored picture
  camera->Open();
  for (int grab = 0; grab < 3; ++grab) {
    std::this_thread::sleep_for(milliseconds(1000));
    camera->ResetFrame();
    // Parts that come while the grab runs may or may not be in it, however long it takes.
    const int64_t asked_ns = steady_clock::now().time_since_epoch().count();
    ASSERT_TRUE(camera->GrabFrame());
    // Finds the last part sent before the grab was asked for; the picture may be that one or the
    // one before it.
    int newest_sent = 0;
    for (const auto& [number, sent_ns] : test::PeerParts(Port())) {
      if (sent_ns < asked_ns) newest_sent = number;
    }
    EXPECT_GE(PictureNumber(*camera), newest_sent - 1) << "grab " << grab;
  }
}

TEST_F(IpCameraGrabTest, CancelEndsEveryWaitWithinASecond) {
  {
    SCOPED_TRACE("waiting for part headers");
    // After the only part of a one-part stream, the next grab has nothing to wait for but the
    // cancel.
    auto camera = HttpCamera("/video.mjpg?count=1", 0);
    camera->Open();
    ASSERT_TRUE(camera->GrabFrame());
    EXPECT_LT(
        CancelledAfter(*camera, milliseconds(300), [&] { EXPECT_FALSE(camera->GrabFrame()); }),
        milliseconds(1000));
  }
  {
    SCOPED_TRACE("stalled body");
    auto camera = HttpCamera("/video.mjpg?stall_mid=1", 0);
    camera->Open();
    TakeEvents();
    EXPECT_LT(
        CancelledAfter(*camera, milliseconds(300), [&] { EXPECT_FALSE(camera->GrabFrame()); }),
        milliseconds(1000));
    // The stalled body ends with exactly one failed refresh when cancelled.
    EXPECT_EQ(TakeEvents(), std::vector<bool>{true});
  }
  {
    SCOPED_TRACE("IC-1000 answer");
    // A silent IC-1000 peer leaves the grab waiting for its answer.
    StartPeer({"--model", "ic1000", "--sizes", "silence"});
    auto camera = MakeCamera<TEdimaxIC1000>();
    camera->Open();
    EXPECT_LT(
        CancelledAfter(*camera, milliseconds(300), [&] { EXPECT_FALSE(camera->GrabFrame()); }),
        milliseconds(1000));
  }
}

TEST_F(IpCameraGrabTest, CancelBetweenGrabsEndsTheNextOneOnce) {
  auto camera = HttpCamera("/video.mjpg?interval_ms=20", 0);
  camera->Open();
  ASSERT_TRUE(camera->GrabFrame());
  // Cancels while no grab runs; the cancel is kept for the next grab.
  camera->CancelGrab();
  EXPECT_FALSE(camera->GrabFrame()) << "the cancel is not lost";
  EXPECT_TRUE(camera->GrabFrame()) << "and it ends one grab";
}

TEST_F(IpCameraGrabTest, Ic1000CancelGivenWhileUnconnectedEndsTheNextGrab) {
  StartPeer({"--model", "ic1000"});
  auto camera = MakeCamera<TEdimaxIC1000>();
  // The cancel comes before any connection and still ends the first grab; the second grab connects
  // and gets a picture.
  camera->CancelGrab();
  EXPECT_FALSE(camera->GrabFrame());
  EXPECT_TRUE(camera->GrabFrame());
}

TEST_F(IpCameraGrabTest, SecondConcurrentGrabIsRefused) {
  // stall_mid=1 holds the first grab inside its body until it is cancelled.
  auto camera = HttpCamera("/video.mjpg?stall_mid=1", 0);
  camera->Open();
  std::atomic<bool> first_result{true};
  std::atomic<bool> first_grabbing{false};
  camera->SetProgressEvent([&](TCommonCamera&, int step) {
    if (step == 101) first_grabbing = true;  // the grab has taken the camera
  });
  std::thread first([&] { first_result = camera->GrabFrame(); });
  EXPECT_TRUE(test::WaitUntil([&] { return first_grabbing.load(); }));
  // While the first grab holds the camera, a second grab returns false rather than waiting.
  EXPECT_FALSE(camera->GrabFrame());
  // The cancel releases the first grab, which then returns false.
  camera->CancelGrab();
  first.join();
  EXPECT_FALSE(first_result);
}

TEST_F(IpCameraGrabTest, GrabAndCancelCycles) {
  auto camera = HttpCamera("/video.mjpg?interval_ms=5", 0);
  camera->Open();
  std::atomic<bool> done{false};
  // Cancels every 500 to 3499 microseconds at shifting offsets, so cancels land at many points of
  // a grab.
  std::thread canceller([&] {
    for (int i = 0; !done; ++i) {
      camera->CancelGrab();
      std::this_thread::sleep_for(std::chrono::microseconds(500 + (i * 37) % 3000));
    }
  });
  int grabbed = 0;
  for (int cycle = 0; cycle < 200; ++cycle) {
    camera->ResetFrame();
    if (camera->GrabFrame()) ++grabbed;
    TCameraFrameInfo info;
    TGlobalMemoryStream picture;
    // Reads the picture in every cycle, whether or not the grab succeeded, while the canceller
    // keeps running.
    camera->GetFramePicture(picture, info);
  }
  done = true;
  canceller.join();
  EXPECT_GT(grabbed, 0);
  // Once the canceller has stopped, a grab must succeed again.
  EXPECT_TRUE(camera->GrabFrame()) << "the camera still works";
}

}  // namespace
}  // namespace lkp
