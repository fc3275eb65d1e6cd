/*
 * Tests the behaviour shared by all cameras, through TCommProtocolCamera: the settings record,
 * recording and detector state, log delivery across threads, the window timer, thumbnails, the
 * frame-info layout and the placed picture. CameraRecord builds the expected record field by field
 * with RecordBytes, apart from the camera's own writer. It notes where the nested detector and
 * overlay records sit, so the truncation test knows which error to expect. Log texts and timer
 * ticks pass through the thread's message queue, so those tests call DispatchThreadMessages before
 * checking.
 */
#include "surveillance/vs_common_camera.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/exceptions.h"
#include "platform/jpeg_codec.h"
#include "platform/message_loop.h"
#include "platform/streams.h"
#include "record_bytes.h"
#include "support/error_of.h"
#include "support/fake_clock.h"
#include "surveillance/vs_comm_protocol_camera.h"
#include "surveillance/vs_imgfilter.h"
#include "surveillance/vs_motiondetector.h"

namespace lkp {
namespace {

using test::ErrorOf;
using test::RecordBytes;

// Exposes the protected Handle so a test can post window messages to the camera.
class TestCamera : public TCommProtocolCamera {
 public:
  using TCommonCamera::Handle;
};

std::string Saved(TCommonCamera& camera) {
  TStringStream stream;
  camera.SaveToStream(stream);
  return stream.DataString();
}

void Load(TCommonCamera& camera, const std::string& bytes) {
  TStringStream stream(bytes);
  camera.LoadFromStream(stream);
}

// Encodes a solid-colour picture at quality 90 for the picture and thumbnail tests.
std::vector<uint8_t> Jpeg(int width, int height, TColor color) {
  TBitmap picture(width, height);
  picture.Fill(color);
  TJpegEncoder encoder;
  const auto bytes = encoder.Encode(picture, 90);
  return {bytes.begin(), bytes.end()};
}

// A detector record as the tests expect it. CameraRecord drops the leading 1 and writes its own
// kind byte in that place, so the sensitivity sits at a fixed offset behind the 3.
std::string DetectorRecord(int sensitivity) {
  return RecordBytes()
      .Byte(1)
      .Byte(3)
      .Int(sensitivity)
      .Int(80)
      .Int(255)
      .Byte(0)
      .Word(0)
      .Zeros(46)
      .Str();
}

// Text, text, date and time, picture.
constexpr int kItemFormats[4] = {3, 3, 0, 4};

// One overlay item. The position sets the size field to 8 + position. The first flag is set only
// for item 1 and the later flag only for item 2, and the position selects the entry in
// kItemFormats. The item ends with true when there is no picture, or with false followed by the
// bitmap.
std::string OverlayItem(int position, const std::string& text, const TBitmap* picture) {
  RecordBytes bytes;
  bytes.Int(2)
      .Text("MS Sans Serif")
      .Int(8 + position)
      .Bool(position == 1)
      .Bool(false)
      .Int(0x0000FF)
      .Int(0)
      .Int(0)
      .Bool(true)
      .Bool(position == 2)
      .Int(0xFFFFFF)
      .Text(text)
      .Int(position)
      .Int(kItemFormats[position])
      .Int(45292)
      .Text("5")
      .Bool(picture == nullptr);
  // The bitmap is stored in TBitmap's own stream form, so the expectation follows whatever that
  // form is.
  if (picture) {
    TStringStream bmp;
    picture->SaveToStream(bmp);
    bytes.Raw(bmp.DataString());
  }
  return bytes.Str();
}

// A protocol camera's record, field by field; offsets of the nested records for the cut test.
struct CameraRecord {
  std::string name = "Kamera \xE8. 1";  // Windows-1250
  std::optional<int32_t> name_length;   // none: the name's own length
  int32_t number = 7;
  std::string detector = DetectorRecord(49);  // empty: none
  int detector_kind = 1;
  std::string overlay;  // empty: none
  uint16_t gating = 0xFFFF, reserved_a = 0xFFFF, recording = 0;
  uint8_t reserved_b = 0x5A;
  uint16_t reserved_c = 0xFFFF, option = 0;
  uint8_t reserved_d = 1;
  std::string remote_name = "Br\xE1na";

  // Set by Bytes. These are the begin and end offsets of the detector's and the overlay's bytes
  // inside the record, used by the cut test.
  size_t detector_begin = 0, detector_end = 0, overlay_begin = 0, overlay_end = 0;

  std::string Bytes() {
    RecordBytes bytes;
    // When name_length is set, only that length is written and no name bytes, so the next field
    // follows at once.
    bytes.Int(name_length.value_or(static_cast<int32_t>(name.size())));
    if (!name_length) bytes.Raw(name);
    // A presence byte precedes each nested record, with 0 meaning none.
    bytes.Int(number).Byte(detector.empty() ? 0 : 1);
    if (!detector.empty()) {
      // The kind byte takes the place of detector's first byte, so detector_begin points just past
      // it.
      bytes.Byte(static_cast<uint8_t>(detector_kind));
      detector_begin = bytes.Size();
      bytes.Raw(detector.substr(1));
      detector_end = bytes.Size();
    }
    bytes.Byte(overlay.empty() ? 0 : 1);
    // overlay_begin is taken right after the presence byte, so an empty overlay has begin equal to
    // end.
    overlay_begin = bytes.Size();
    bytes.Raw(overlay);
    overlay_end = bytes.Size();
    bytes.Word(gating)
        .Word(reserved_a)
        .Word(recording)
        .Byte(reserved_b)
        .Word(reserved_c)
        .Word(option)
        .Byte(reserved_d)
        .Zeros(247)
        .Text(remote_name);
    return bytes.Str();
  }
};

// Four items: two texts, a date and time with empty text, and a 2x2 green picture whose top-right
// pixel is red.
std::string FourItemOverlay() {
  TBitmap picture(2, 2);
  picture.Fill(RGB(0, 255, 0));
  picture.SetPixel(1, 0, RGB(255, 0, 0));
  // The literal is split because \xC8 directly followed by e would be read as one longer hex
  // escape.
  return RecordBytes().Int(4).Str() + OverlayItem(0, "Vchod", nullptr) +
         OverlayItem(1,
                     "\xC8"
                     "ek\xE1rna",
                     nullptr) +
         OverlayItem(2, "", nullptr) + OverlayItem(3, "", &picture);
}

// The default record with the four-item overlay, shared by the round-trip, cut and short-write
// tests.
CameraRecord Golden() {
  CameraRecord record;
  record.overlay = FourItemOverlay();
  return record;
}

TEST(CameraSettingsRecord, GoldenBytesLoadAndSaveBackEqual) {
  CameraRecord record = Golden();
  const std::string golden = record.Bytes();
  TCommProtocolCamera camera;
  Load(camera, golden);
  // The getters return the names converted from the stored Windows-1250 bytes.
  EXPECT_EQ(camera.GetName(), "Kamera č. 1");
  EXPECT_EQ(camera.GetCameraNumber(), 7);
  EXPECT_EQ(camera.GetRemoteName(), "Brána");
  ASSERT_TRUE(camera.GetMotionDetector());
  EXPECT_EQ(camera.GetMotionDetector()->GetSensitivity(), 49);
  ASSERT_TRUE(camera.GetTextIntoImage());
  ASSERT_EQ(camera.GetTextIntoImage()->GetCount(), 4);
  // The item's text comes back with one space on each side of the stored "Čekárna".
  EXPECT_EQ(camera.GetTextIntoImage()->GetItem(1)->GetText(), " Čekárna ");
  EXPECT_FALSE(camera.IsRecording());
  // Saving back must reproduce every byte, including the reserved fields and the padding.
  EXPECT_EQ(Saved(camera), golden);

  TCommProtocolCamera copy;
  Load(copy, Saved(camera));
  // A second load and save round trip gives the same bytes.
  EXPECT_EQ(Saved(copy), golden);
}

TEST(CameraSettingsRecord, FieldsReadLeniently) {
  struct Case {
    const char* what;
    std::function<void(CameraRecord&)> stored;
    std::function<void(CameraRecord&)> saved_back;
    std::string name;
  };
  // Each case alters the stored record and then says how the saved record differs from a default
  // one. Booleans of 1 or 0x100 read as true and save as 0xFFFF. Reserved D 2 saves as 1, while 0
  // stays 0. The option word saves as 0 whatever was stored. A name length of 0 or -3 keeps the
  // camera's earlier name.
  const Case cases[] = {
      {"boolean 0x0001", [](CameraRecord& r) { r.reserved_a = 1, r.reserved_c = 0x100; },
       [](CameraRecord& r) { r.reserved_a = r.reserved_c = 0xFFFF; }, "Kamera č. 1"},
      {"gating off", [](CameraRecord& r) { r.gating = 0; }, [](CameraRecord& r) { r.gating = 0; },
       "Kamera č. 1"},
      {"reserved D 2", [](CameraRecord& r) { r.reserved_d = 2; },
       [](CameraRecord& r) { r.reserved_d = 1; }, "Kamera č. 1"},
      {"reserved D 0", [](CameraRecord& r) { r.reserved_d = 0; },
       [](CameraRecord& r) { r.reserved_d = 0; }, "Kamera č. 1"},
      {"option", [](CameraRecord& r) { r.option = 0xFFFF; }, [](CameraRecord&) {}, "Kamera č. 1"},
      {"name length 0", [](CameraRecord& r) { r.name_length = 0; },
       [](CameraRecord& r) { r.name = "Keep"; }, "Keep"},
      {"name length -3", [](CameraRecord& r) { r.name_length = -3; },
       [](CameraRecord& r) { r.name = "Keep"; }, "Keep"},
  };
  for (const Case& c : cases) {
    CameraRecord stored;
    c.stored(stored);
    CameraRecord expected;
    c.saved_back(expected);
    TCommProtocolCamera camera;
    // Set before loading, so the name-length cases can show that the earlier name survives.
    camera.SetName("Keep");
    Load(camera, stored.Bytes());
    EXPECT_EQ(camera.GetName(), c.name) << c.what;
    EXPECT_EQ(Saved(camera), expected.Bytes()) << c.what;
  }
}

TEST(CameraSettingsRecord, FailedLoadLeavesTheCameraAsItWas) {
  CameraRecord earlier;
  earlier.name = "Star\xE1";
  earlier.number = 3;
  earlier.detector = DetectorRecord(20);
  earlier.overlay = RecordBytes().Int(1).Str() + OverlayItem(0, "x", nullptr);
  TCommProtocolCamera camera;
  Load(camera, earlier.Bytes());
  // Snapshots of the saved record and of the detector and overlay objects, used to prove that a
  // failing load replaces nothing.
  const std::string before = Saved(camera);
  const auto detector = camera.GetMotionDetector();
  const auto overlay = camera.GetTextIntoImage();
  int changes = 0;
  // No failing load may fire the change event; this is checked once at the end.
  camera.SetChangeEvent([&](TCommonCamera&) { ++changes; });

  const auto expect_unchanged = [&](const std::string& bytes, const std::string& error,
                                    const std::string& what) {
    EXPECT_EQ(ErrorOf([&] { Load(camera, bytes); }), error) << what;
    EXPECT_EQ(Saved(camera), before) << what;
    EXPECT_EQ(camera.GetMotionDetector(), detector) << what;
    EXPECT_EQ(camera.GetTextIntoImage(), overlay) << what;
  };

  CameraRecord golden = Golden();
  const std::string bytes = golden.Bytes();
  // Every prefix, from empty to one byte short, must fail. A cut inside the detector or overlay
  // record gives Stream I/O error, and a cut elsewhere gives Stream read error. For example, a cut
  // at detector_begin keeps the kind byte but none of the detector, which already counts as
  // nested.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    const bool nested = (cut >= golden.detector_begin && cut < golden.detector_end) ||
                        (cut >= golden.overlay_begin && cut < golden.overlay_end);
    expect_unchanged(bytes.substr(0, cut), nested ? "Stream I/O error" : "Stream read error",
                     "cut at " + std::to_string(cut));
  }

  CameraRecord kind2 = Golden();
  kind2.detector_kind = 2;
  // Kind byte 2 is rejected.
  expect_unchanged(kind2.Bytes(), "Unknown motion detector type", "detector kind 2");

  CameraRecord item3 = Golden();
  // Dropping the item's first four bytes removes its kind 2, so the Int(3) placed before them
  // becomes the kind.
  item3.overlay = RecordBytes().Int(1).Int(3).Str() + OverlayItem(0, "x", nullptr).substr(4);
  expect_unchanged(item3.Bytes(), "Text image item class not found", "item kind 3");

  CameraRecord item1 = Golden();
  // Kind 1 with this shorter field list fails with a cast error rather than class-not-found.
  item1.overlay = RecordBytes()
                      .Int(1)
                      .Int(1)
                      .Text("Arial")
                      .Int(8)
                      .Bool(false)
                      .Bool(false)
                      .Int(0)
                      .Int(0)
                      .Int(0)
                      .Bool(true)
                      .Bool(false)
                      .Int(0)
                      .Text("s")
                      .Str();
  expect_unchanged(item1.Bytes(), "Invalid class typecast", "static item");

  CameraRecord huge_name = Golden();
  // The length runs far past the record's end, so the load fails as a read error.
  huge_name.name_length = 0x7FFFFFFF;
  expect_unchanged(huge_name.Bytes(), "Stream read error", "name longer than the record");
  EXPECT_EQ(changes, 0);
}

// A stream that takes only its first `capacity` bytes.
class FullStream : public TStringStream {
 public:
  explicit FullStream(int64_t capacity) : capacity_(capacity) {}
  int64_t Write(const void* buffer, int64_t count) override {
    // Worked: with capacity 6, position 4 and count 10, only 2 bytes go in, and Write reports 2.
    return TStringStream::Write(buffer, std::min(count, capacity_ - Position()));
  }

 private:
  int64_t capacity_;
};

TEST(CameraSettingsRecord, ShortWritesAreWriteErrors) {
  CameraRecord record = Golden();
  const std::string golden = record.Bytes();
  TCommProtocolCamera camera;
  Load(camera, golden);
  // The record goes out in one write, so a cut anywhere, the overlay's part too, is the stream's.
  for (size_t capacity : {size_t{0}, size_t{6}, record.detector_begin - 2,
                          record.overlay_begin + 10, record.overlay_end + 3, golden.size() - 1}) {
    // Capacity 0 takes nothing; golden.size() - 1 takes all but the last byte.
    FullStream stream(static_cast<int64_t>(capacity));
    EXPECT_EQ(ErrorOf([&] { camera.SaveToStream(stream); }), "Stream write error") << capacity;
  }
}

TEST(CameraRecording, RecordSavedWhileRecordingStartsRecordingOutsideTheLock) {
  CameraRecord record;
  // 0xFFFF in the recording word marks the camera as recording when it was saved.
  record.recording = 0xFFFF;
  // No detector is present, so the recording flag alone decides.
  record.detector.clear();
  TCommProtocolCamera camera;
  int changes = 0;
  bool lock_free = false;
  camera.SetChangeEvent([&](TCommonCamera& sender) {
    ++changes;
    // Another thread can take the camera's lock only when the caller does not hold it.
    auto other = std::async(std::launch::async, [&] { return sender.GetCameraNumber(); });
    // The bounded wait turns a held lock into a false result instead of a hung test.
    lock_free = other.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  });
  std::vector<std::string> logs;
  camera.SetLogEvent(
      [&](TCommonCamera&, const std::string& text, uint8_t) { logs.push_back(text); });
  Load(camera, record.Bytes());
  EXPECT_TRUE(camera.IsRecording());
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(lock_free);
  // The log texts are posted, so they arrive only when this thread dispatches.
  DispatchThreadMessages();
  EXPECT_EQ(logs, std::vector<std::string>{"Záznam obrazu spuštěn"});

  camera.StopRecording();
  DispatchThreadMessages();
  EXPECT_FALSE(camera.IsRecording());
  // Stopping fires a second change and logs the stop text.
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(logs.back(), "Záznam obrazu zastaven");
}

TEST(CameraRecording, SuspendedDetectorGatesRecording) {
  test::FakeClock clock;
  TCommProtocolCamera camera;
  camera.EnableMotionDetector(TMotionDetector::kBlockGridAlgorithm);
  camera.StartRecording();
  ASSERT_TRUE(camera.IsRecording());
  const auto detector = camera.GetMotionDetector();
  // Suspending the detector for 1000 ms makes IsRecording false even though recording was started.
  detector->SuspendDetection(1000);
  EXPECT_FALSE(camera.IsRecording());
  EXPECT_FALSE(camera.IsMotionDetectorActive());

  int changes = 0;
  camera.SetChangeEvent([&](TCommonCamera&) { ++changes; });
  // Stopping while suspended fires no change, and the state taken afterwards reports not
  // recording.
  camera.StopRecording();
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(camera.CreateState()->Recording(), false);

  // Once the fake clock passes the 1000 ms, the next frame given to the detector ends the
  // hold-off. Recording shows again, and one change event fires.
  clock.Advance(1000);
  detector->WriteFrame(TBitmap(9, 9));
  EXPECT_TRUE(camera.IsRecording());
  EXPECT_EQ(changes, 1);  // the detector's hold-off ended
}

TEST(CameraRecording, StateRestoresRecording) {
  TCommProtocolCamera camera;
  camera.StartRecording();
  // The state records recording on; applying it after a stop starts recording again.
  const auto recording = camera.CreateState();
  camera.StopRecording();
  camera.ApplyState(*recording);
  EXPECT_TRUE(camera.IsRecording());
  // A state built directly with false turns recording off.
  camera.ApplyState(TCommonCameraState(false, 0));
  EXPECT_FALSE(camera.IsRecording());
}

TEST(CameraDetector, EnableCreatesOnceWithDefaultsAndNotifies) {
  TCommProtocolCamera camera;
  int changes = 0;
  camera.SetChangeEvent([&](TCommonCamera&) { ++changes; });
  camera.EnableMotionDetector(TMotionDetector::kBlockGridAlgorithm);
  const auto detector = camera.GetMotionDetector();
  ASSERT_TRUE(detector);
  // A new detector starts at 98 percent sensitivity.
  EXPECT_EQ(detector->GetSensitivityPercent(), 98);
  EXPECT_EQ(changes, 1);
  // A second enable while a detector exists keeps the same object and fires nothing.
  camera.EnableMotionDetector(TMotionDetector::kBlockGridAlgorithm);
  EXPECT_EQ(camera.GetMotionDetector(), detector);
  EXPECT_EQ(changes, 1);
  detector->DoChange();  // the detector's changes reach the camera's handler
  EXPECT_EQ(changes, 2);
}

TEST(CameraLog, TextsFromOtherThreadsArriveWhenTheCreatingThreadDispatches) {
  TestCamera camera;
  struct Entry {
    std::string text;
    uint8_t level;
    std::thread::id thread;
  };
  std::vector<Entry> entries;
  camera.SetLogEvent([&](TCommonCamera& sender, const std::string& text, uint8_t level) {
    EXPECT_EQ(&sender, &camera);
    entries.push_back({text, level, std::this_thread::get_id()});
  });
  // The logging runs on another thread, but the entries must be delivered on this one.
  std::thread([&] {
    camera.PostCameraLog("Spojení přerušeno", kLogConnection);
    camera.PostCameraLog("", kLogInformation);
    camera.ExecuteCommand(5);
  }).join();
  // Nothing is delivered until this thread dispatches its messages.
  EXPECT_TRUE(entries.empty());
  DispatchThreadMessages();
  // The empty text is not delivered. The second entry is the log text that ExecuteCommand writes.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].text, "Spojení přerušeno");
  EXPECT_EQ(entries[0].level, kLogConnection);
  EXPECT_EQ(entries[0].thread, std::this_thread::get_id());
  EXPECT_EQ(entries[1].text, "Odeslán požadavek 5");
  EXPECT_EQ(entries[1].level, kLogInformation);
}

TEST(CameraLog, ThrowingHandlerIsIgnored) {
  TCommProtocolCamera camera;
  int calls = 0;
  camera.SetLogEvent([&](TCommonCamera&, const std::string&, uint8_t) {
    ++calls;
    throw Exception("log failed");
  });
  camera.PostCameraLog("a", 0);
  camera.PostCameraLog("b", 0);
  // The handler's exceptions are swallowed, so dispatch still reports success and reaches both
  // texts.
  EXPECT_TRUE(DispatchThreadMessages());
  EXPECT_EQ(calls, 2);
}

TEST(CameraLog, TextsQueuedAtDestructionAreDropped) {
  int calls = 0;
  auto camera = std::make_unique<TCommProtocolCamera>();
  camera->SetLogEvent([&](TCommonCamera&, const std::string&, uint8_t) { ++calls; });
  // The text stays queued until dispatch, and destroying the camera first means dispatching calls
  // no handler.
  std::thread([&] { camera->PostCameraLog(std::string(1000, 'x'), 0); }).join();
  camera.reset();
  DispatchThreadMessages();
  EXPECT_EQ(calls, 0);
}

TEST(CameraWindow, TimerSetsTheAbortFlag) {
  TestCamera camera;
  EXPECT_FALSE(camera.IsTimerTick());
  // A WM_TIMER posted to the camera's window sets the tick flag once dispatched; SetTimerTick
  // clears it by hand.
  PostMessage(camera.Handle(), WM_TIMER, 1);
  DispatchThreadMessages();
  EXPECT_TRUE(camera.IsTimerTick());
  camera.SetTimerTick(false);
  EXPECT_FALSE(camera.IsTimerTick());
}

TEST(CameraThumbnail, FitsInto200By150KeepingTheAspect) {
  struct Case {
    int width, height, thumb_width, thumb_height;
  };
  // The scale is the smaller of 200/width and 150/height. 640x480 gives 0.3125, so 200x150.
  // 480x640 gives about 0.234, so 112x150. 100x50 is enlarged by 2 to 200x100. A side scaled below
  // one pixel stays 1, as in 2000x1 and 1x2000.
  for (const Case& c : {Case{640, 480, 200, 150}, Case{480, 640, 112, 150}, Case{100, 50, 200, 100},
                        Case{2000, 1, 200, 1}, Case{1, 2000, 1, 150}}) {
    TCommProtocolCamera camera;
    camera.PlacePicture(Jpeg(c.width, c.height, RGB(200, 30, 30)), 45292.5);
    TStringStream first;
    ASSERT_TRUE(camera.GetJpegThumbnail(first));
    TBitmap thumbnail;
    TJpegDecoder decoder;
    const std::string& bytes = first.DataString();
    decoder.Decode({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, thumbnail);
    EXPECT_EQ(thumbnail.Width(), c.thumb_width);
    EXPECT_EQ(thumbnail.Height(), c.thumb_height);
    // A stream that already holds content gets exactly the first thumbnail's bytes, with none of
    // the old content left.
    TStringStream second("old content");
    ASSERT_TRUE(camera.GetJpegThumbnail(second));
    EXPECT_EQ(second.DataString(), bytes);
  }
}

TEST(CameraThumbnail, IsMadeAgainForANewFrameAndNotWithoutOne) {
  TCommProtocolCamera camera;
  TStringStream untouched("keep");
  // Without a frame the call fails and leaves the stream's content alone.
  EXPECT_FALSE(camera.GetJpegThumbnail(untouched));
  EXPECT_EQ(untouched.DataString(), "keep");

  camera.PlacePicture(Jpeg(64, 48, RGB(255, 0, 0)), 1);
  TStringStream red;
  camera.GetJpegThumbnail(red);
  camera.PlacePicture(Jpeg(64, 48, RGB(0, 0, 255)), 2);
  TStringStream blue;
  camera.GetJpegThumbnail(blue);
  // A new picture yields a new thumbnail rather than the first one again.
  EXPECT_NE(red.DataString(), blue.DataString());
}

TEST(CameraFrameInfo, FortyByteLayout) {
  TCameraFrameInfo info;
  info.frame_time = 45292.5;
  info.width = 640;
  info.height = 480;
  info.status = 1;
  info.recording = 1;
  info.motion_detector = 1;
  info.motor_control = 0;
  const auto bytes = info.ToBytes();
  // The layout is an 8-byte time, a 4-byte zero, width, height, four one-byte flags and 16 zero
  // bytes: 8+4+4+4+4+16 = 40.
  const std::string expected = RecordBytes()
                                   .Double(45292.5)
                                   .Int(0)
                                   .Int(640)
                                   .Int(480)
                                   .Byte(1)
                                   .Byte(1)
                                   .Byte(1)
                                   .Byte(0)
                                   .Zeros(16)
                                   .Str();
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);
  // FromBytes reverses ToBytes exactly.
  EXPECT_EQ(TCameraFrameInfo::FromBytes(bytes), info);
  const auto zero = TCameraFrameInfo().ToBytes();
  EXPECT_EQ(std::string(zero.begin(), zero.end()), std::string(40, '\0'));
}

TEST(ProtocolCamera, PlacedPictureIsTheLastFrame) {
  TCommProtocolCamera camera;
  // The default name holds until a remote name is set, which then becomes the name.
  EXPECT_EQ(camera.GetName(), "Remote USB camera");
  camera.SetRemoteName("Brána");
  EXPECT_EQ(camera.GetName(), "Brána");
  EXPECT_FALSE(camera.HasPicture());

  camera.EnableMotionDetector(TMotionDetector::kBlockGridAlgorithm);
  // The detector and recording are turned on so that the info's flags read 1.
  camera.StartRecording();
  const auto jpeg = Jpeg(64, 48, RGB(10, 200, 10));
  camera.PlacePicture(jpeg, 45292.5);
  EXPECT_TRUE(camera.HasPicture());
  EXPECT_EQ(camera.GetLastFrameTime(), 45292.5);
  TRect rect;
  ASSERT_TRUE(camera.GetFrameSize(rect));
  EXPECT_EQ(rect.right, 64);
  EXPECT_EQ(rect.bottom, 48);

  TStringStream picture;
  TCameraFrameInfo info;
  ASSERT_TRUE(camera.GetFramePicture(picture, info));
  EXPECT_EQ(picture.DataString(), std::string(jpeg.begin(), jpeg.end()));
  EXPECT_EQ(info.frame_time, 45292.5);
  EXPECT_EQ(info.width, 64);
  EXPECT_EQ(info.height, 48);
  EXPECT_EQ(info.status, 1);
  EXPECT_EQ(info.recording, 1);
  EXPECT_EQ(info.motion_detector, 1);
  EXPECT_EQ(info.motor_control, 0);

  TStringStream bitmap;
  ASSERT_TRUE(camera.GetFrameBitmap(bitmap));
  bitmap.SetPosition(0);
  TBitmap decoded;
  decoded.LoadFromStream(bitmap);
  EXPECT_EQ(decoded.Width(), 64);
  // The 8x8 target ends up equal to the decoded frame, size included.
  TBitmap copied(8, 8);
  ASSERT_TRUE(camera.CopyFrameTo(copied));
  EXPECT_EQ(copied, decoded) << "the pixels of the BMP form, without it";

  // The first 100 bytes of the JPEG do not decode. PlacePicture throws EJPEG, and the earlier
  // frame and time stay.
  const std::vector<uint8_t> damaged(jpeg.begin(), jpeg.begin() + 100);
  EXPECT_THROW(camera.PlacePicture(damaged, 45293), EJPEG);
  EXPECT_EQ(camera.GetLastFrameTime(), 45292.5);
  ASSERT_TRUE(camera.GetFramePicture(picture, info));
  EXPECT_EQ(picture.DataString(), std::string(jpeg.begin(), jpeg.end()));

  // After ResetFrame, GetFramePicture fails, empties the stream and zeroes the info.
  camera.ResetFrame();
  EXPECT_FALSE(camera.GetFramePicture(picture, info));
  EXPECT_EQ(picture.Size(), 0);
  EXPECT_EQ(info, TCameraFrameInfo());
}

TEST(CommonCamera, BaseOperations) {
  TCommProtocolCamera camera;
  int changes = 0;
  camera.SetChangeEvent([&](TCommonCamera&) { ++changes; });
  // Setting the same value again fires no change, so two calls of each setter give only two
  // changes.
  camera.SetName("A");
  camera.SetName("A");
  camera.SetActive(true);
  camera.SetActive(true);
  EXPECT_EQ(changes, 2);
  EXPECT_TRUE(camera.GetActive());
  uint32_t extra = 77;
  // The base clears extra to 0 and returns false.
  EXPECT_FALSE(camera.GetExtraInfo(extra));
  EXPECT_EQ(extra, 0u);
  EXPECT_FALSE(camera.GrabFrame());
  EXPECT_FALSE(camera.HasMotorControl());
  EXPECT_FALSE(camera.SupportsCommand(2));
  EXPECT_FALSE(camera.IsLocalDevice());
  EXPECT_FALSE(camera.HasDeviceDialog());

  // EnsureTextIntoImage creates a four-item overlay owned by the camera; a second call keeps the
  // same one.
  camera.EnsureTextIntoImage();
  const auto overlay = camera.GetTextIntoImage();
  ASSERT_TRUE(overlay);
  EXPECT_EQ(overlay->GetCount(), 4);
  EXPECT_EQ(overlay->Owner(), &camera);
  camera.EnsureTextIntoImage();
  EXPECT_EQ(camera.GetTextIntoImage(), overlay);

  std::vector<std::pair<bool, TDateTime>> frames;
  camera.SetFrameEvent(
      [&](TCommonCamera&, bool failed, TDateTime time) { frames.emplace_back(failed, time); });
  camera.FireFrameEvent(true, 3.5);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_TRUE(frames[0].first);
  int progress = 0;
  camera.SetProgressEvent([&](TCommonCamera&, int code) { progress = code; });
  // The progress code reaches the handler unchanged.
  camera.DoProgress(105);
  EXPECT_EQ(progress, 105);

  // A count of 3 against 4 is short, and it throws the stream's read or write error.
  EXPECT_EQ(ErrorOf([] { TCommonCamera::CheckRead(3, 4); }), "Stream read error");
  EXPECT_EQ(ErrorOf([] { TCommonCamera::CheckWrite(3, 4); }), "Stream write error");
}

}  // namespace
}  // namespace lkp
