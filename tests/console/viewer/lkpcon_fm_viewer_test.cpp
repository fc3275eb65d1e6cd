/*
 * Drives the recording viewer window through its own controls and checks what it lists, shows,
 * plays, saves and deletes. The fixture writes recordings into a temporary folder that the viewer
 * is given to list, keeps the window off screen, and collects every log call as "kind text". Modal
 * windows the viewer opens are answered in advance: AnswerInTurn registers each answer only once
 * the previous window is up, and ChooseFile and PressInBox give the usual answers. Which frame is
 * on show is found by comparing the viewer's JPEG bytes with the source frames. Playback is
 * stepped by calling the timer handler directly instead of waiting for ticks.
 */
#include "console/viewer/lkpcon_fm_viewer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

#include "base/file_tools.h"
#include "base/kv_lang_manager.h"
#include "console/recording_fixture.h"
#include "platform/bitmap.h"
#include "platform/clock.h"
#include "platform/colors.h"
#include "platform/controls.h"
#include "platform/exceptions.h"
#include "platform/jpeg_codec.h"
#include "platform/little_endian.h"
#include "platform/locale_format.h"
#include "platform/window_snapshot.h"
#include "support/clipped_texts.h"
#include "support/file_size_limit.h"
#include "support/modal.h"
#include "support/picture_folder.h"
#include "support/temp_dir.h"
#include "surveillance/sparse_recording.h"
#include "surveillance/vs_jpeg_stream.h"

namespace lkp {
namespace {

namespace fs = std::filesystem;

using TModalStep = std::function<void(QWidget& modal)>;

// Answers the modal windows that come up one after another, each step once its window shows.
void AnswerInTurn(std::vector<TModalStep> steps, size_t first = 0) {
  // Past the last step nothing more is registered, so an empty list answers no window at all.
  if (first >= steps.size()) return;
  // The steps are captured by value, so the chain does not depend on the caller's vector once this
  // call returns.
  test::WhenModal([steps, first](QWidget& modal) {
    // The next step is registered before this one answers, so it is already waiting when answering
    // this window brings up the next one, as when a chosen file is refused with a box.
    AnswerInTurn(steps, first + 1);
    steps[first](modal);
  });
}

// Types the path into the file dialog, as a user would, and confirms it.
TModalStep ChooseFile(const std::string& path) {
  return [path](QWidget& modal) {
    // The dynamic_cast to a reference throws std::bad_cast when another kind of window comes up,
    // so an unexpected window ends the test instead of being answered blindly.
    auto& dialog = dynamic_cast<QFileDialog&>(modal);
    // Fills the name field of Qt's widget-based file dialog, whose line edit carries the object
    // name fileNameEdit, so the path goes through the same handling as a typed one.
    dialog.findChild<QLineEdit*>("fileNameEdit")->setText(ToQString(path));
    static_cast<QDialog&>(dialog).accept();
  };
}

// Returns a step that copies the box's text into `text` when one is given and then clicks
// `button`; the box must offer that button.
TModalStep PressInBox(QMessageBox::StandardButton button, std::string* text = nullptr) {
  return [button, text](QWidget& modal) {
    auto& box = dynamic_cast<QMessageBox&>(modal);
    if (text) *text = FromQString(box.text());
    box.button(button)->click();
  };
}

// Frames are kept as std::string, so the viewer's bytes are turned into one to compare them byte
// for byte.
std::string Bytes(const std::vector<uint8_t>& data) {
  return {data.begin(), data.end()};
}

// Each test gets its own temporary directory with the "frms" folder the viewer lists. The members'
// order matters: folder_ is built from dir_, and viewer_, built last, is handed lambdas that read
// folder_ and append to log_ whenever the viewer calls them.
class ViewerTest : public ::testing::Test {
 protected:
  ViewerTest() {
    // The folder must exist before any recording is written into it; WA_DontShowOnScreen lets
    // show() run the window's show handling without putting it on screen.
    fs::create_directory(folder_);
    viewer_.setAttribute(Qt::WA_DontShowOnScreen);
  }
  ~ViewerTest() override {
    viewer_.hide();
    // Some tests switch to English; restoring Czech here leaves the next test with the Czech texts
    // most of them expect.
    LangManager().SetLanguage(kvlCzech);
  }

  // The common 640×480 frames, returned by reference so every use compares against the same
  // strings.
  static const std::vector<std::string>& Frames() { return test::FfmpegFrames(640, 480); }
  std::string Recording(const std::string& name,
                        const std::vector<std::string>& frames = Frames()) {
    // Writes the frames as a recording named `name` in the listed folder and returns its full
    // path, which tests compare with CurrentPath.
    test::WriteRecording(folder_ + "/" + name, frames);
    return folder_ + "/" + name;
  }
  void Show() {
    viewer_.show();
    // Runs the pending events so whatever showing the window queued has happened before the test
    // looks.
    QApplication::processEvents();
  }
  void Click(const char* button) { viewer_.Child<QToolButton>(button).click(); }
  // Answers the go-to question, asked by the tool button or by a click on the frame number.
  void GoTo(const std::string& answer, bool by_frame_number = false) {
    // The dialog's default answer is checked to be "1" even after a tick has moved the viewer to
    // another frame, as in GoToFrame.
    test::WhenModal([answer](QWidget& modal) {
      auto& dialog = dynamic_cast<QInputDialog&>(modal);
      EXPECT_EQ(FromQString(dialog.windowTitle()), "Jdi na obrázek");
      EXPECT_EQ(FromQString(dialog.labelText()), "Zadejte číslo obrázku: ");
      EXPECT_EQ(dialog.textValue(), "1");
      dialog.setTextValue(ToQString(answer));
      dialog.accept();
    });
    if (by_frame_number) {
      // Only a left-button release at (2, 2) inside the label is sent; a release alone is enough
      // to make the frame number ask.
      QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                          Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(&viewer_.Child<QLabel>("Label5"), &release);
    } else {
      Click("ToolButton16");
    }
  }
  // The frame (from 1) of `frames` whose stored bytes are shown; 0 for none.
  int ShownFrame(const std::vector<std::string>& frames = Frames()) const {
    // Compares against each frame in order and returns the first match, so two equal frames would
    // report the lower number.
    for (size_t i = 0; i < frames.size(); ++i)
      if (Bytes(viewer_.ShownJpeg()) == frames[i]) return static_cast<int>(i) + 1;
    return 0;
  }
  std::string LabelText(const char* name) const {
    return FromQString(viewer_.Child<QLabel>(name).text());
  }
  TColor StateColor() const {
    // The state label's text colour, which the tests compare for stopped, paused and playing.
    return FromQColor(viewer_.Child<QLabel>("Label10").palette().color(QPalette::WindowText));
  }
  QTimer& Timer1() const { return viewer_.Child<QTimer>("Timer1"); }
  QListWidget& List() const { return viewer_.Child<QListWidget>("ListBox1"); }

  test::TempDir dir_;
  const std::string folder_ = dir_.File("frms");
  std::vector<std::string> log_;
  // The first callback gives the folder to list; the second receives each log message and its
  // kind, kept as e.g. "0 Recording deleted: ..." in DeleteAsksInCzechAndSaysWhyItFailed.
  Tfm_lkp_viewer viewer_{[this] { return folder_; },
                         [this](const std::string& text, int kind) {
                           log_.push_back(std::to_string(kind) + " " + text);
                         }};
};

TEST_F(ViewerTest, ShowingListsTheRecordingsAndShowsTheFirstFrameOfTheFirst) {
  Recording("Rec_B.jfs");
  Recording("rec_a.jfs");
  Recording("rec_c.jfw");
  fs::create_directory(folder_ + "/old.jfs");
  fs::create_symlink(folder_ + "/rec_a.jfs", folder_ + "/zz_link.jfs");  // kept elsewhere
  fs::create_symlink(folder_ + "/gone.jfs", folder_ + "/dangling.jfs");
  // Before show the recording buttons are disabled; after listing, 18, 19 and 20 are enabled.
  EXPECT_FALSE(viewer_.Child<QToolButton>("ToolButton18").isEnabled());
  Show();
  ASSERT_EQ(List().count(), 3);
  EXPECT_EQ(List().item(0)->text(), "rec_a.jfs");
  EXPECT_EQ(List().item(1)->text(), "Rec_B.jfs");
  EXPECT_EQ(List().item(2)->text(), "zz_link.jfs");
  // The first row is selected and its recording opened, paused at frame 1.
  EXPECT_EQ(List().currentRow(), 0);
  for (const char* button : {"ToolButton18", "ToolButton19", "ToolButton20"})
    EXPECT_TRUE(viewer_.Child<QToolButton>(button).isEnabled()) << button;

  EXPECT_EQ(viewer_.CurrentPath(), folder_ + "/rec_a.jfs");
  EXPECT_EQ(viewer_.FrameNumber(), 1);
  EXPECT_EQ(ShownFrame(), 1);
  // The frame's time, with its milliseconds after the last colon.
  EXPECT_EQ(LabelText("Label1"), "10.01.26 08:30:00:000");
  EXPECT_EQ(LabelText("Label5"), "1");
  EXPECT_EQ(LabelText("Label9"), "rec_a.jfs");
  EXPECT_EQ(LabelText("Label10"), "Pozastaveno");
  EXPECT_EQ(StateColor(), TColor{0x80FFFF});
  // The picture is the decoded frame, placed at the top in the frame's aspect ratio.
  TBitmap first;
  // The expected picture is decoded independently from the stored bytes of frame 1.
  TJpegDecoder().Decode(
      std::span(reinterpret_cast<const uint8_t*>(Frames()[0].data()), Frames()[0].size()), first);
  auto& image = viewer_.Child<TImage>("Image1");
  // The expected QImage is laid over the decoder's buffer with its stride, so padding at the end
  // of each row is skipped as the image reads it.
  EXPECT_EQ(image.Picture(), QImage(first.Bits(), first.Width(), first.Height(), first.Stride(),
                                    QImage::Format_BGR888));
  EXPECT_EQ(image.y(), 0);
  // Height over width matches 480/640 within a pixel of rounding; a width of 640, for instance,
  // needs a height between 479 and 481.
  EXPECT_NEAR(image.width() * 480.0 / 640.0, image.height(), 1.0);
}

// With nothing listed, Delete stays disabled, and Play opens nothing and leaves the state at
// stopped.
TEST_F(ViewerTest, AnEmptyFolderShowsStoppedAndPlayDoesNothing) {
  Show();
  EXPECT_EQ(List().count(), 0);
  EXPECT_FALSE(viewer_.Child<QToolButton>("ToolButton19").isEnabled());
  Click("ToolButton1");
  EXPECT_FALSE(viewer_.IsOpen());
  EXPECT_EQ(viewer_.CurrentPath(), "");
  EXPECT_EQ(LabelText("Label10"), "Zastaveno");
  EXPECT_EQ(StateColor(), TColor{0x0000FD});
}

// Each case gives the answer typed, the frame number then reported and the frame whose picture is
// shown. Non-numbers, 0 and negatives go to frame 1. Answers past the ten frames report frame 10
// with frame 1's picture; 4294967299, which is 2^32 + 3, does the same rather than the 3 a cut to
// 32 bits would give.
TEST_F(ViewerTest, GoToFrame) {
  Recording("a.jfs");
  Show();
  const struct {
    const char* answer;
    int number;
    int shown;
  } cases[] = {
      {"3", 3, 3},  {"25", 10, 1},         {"abc", 1, 1},  {"0", 1, 1},
      {"-5", 1, 1}, {"4294967299", 10, 1}, {"10", 10, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    viewer_.Timer1Timer();  // stands elsewhere before the jump
    GoTo(c.answer);
    EXPECT_EQ(viewer_.FrameNumber(), c.number);
    EXPECT_EQ(LabelText("Label5"), std::to_string(c.number));
    EXPECT_EQ(ShownFrame(), c.shown);
    // Frames are 100 ms apart, so the time's last field is (shown − 1) followed by "00": frame 3
    // ends in ":200", frame 10 in ":900".
    EXPECT_EQ(LabelText("Label1"), "10.01.26 08:30:00:" + std::to_string(c.shown - 1) + "00")
        << "the time of the frame shown";
    // A jump does not start playback.
    EXPECT_FALSE(viewer_.IsPlaying());
  }
  // A click on the frame number asks as well.
  GoTo("4", true);
  EXPECT_EQ(viewer_.FrameNumber(), 4);
}

TEST_F(ViewerTest, PlaysPausesStepsAndStopsAfterTheLastFrame) {
  Recording("a.jfs");
  Show();
  // Stop with nothing open keeps the recording closed.
  Click("ToolButton2");
  EXPECT_FALSE(viewer_.IsOpen());
  Click("ToolButton10");  // next picture while closed: the first frame
  EXPECT_TRUE(viewer_.IsOpen());
  EXPECT_EQ(ShownFrame(), 1);

  // Play starts Timer1; the test then calls the tick handler itself, each call moving one frame
  // on.
  Click("ToolButton1");
  EXPECT_TRUE(Timer1().isActive());
  EXPECT_EQ(LabelText("Label10"), "Přehrávání");
  EXPECT_EQ(StateColor(), TColor{0x40FF00});
  viewer_.Timer1Timer();
  viewer_.Child<QToolButton>("SpeedButton5").click();  // a step while playing does nothing
  EXPECT_EQ(ShownFrame(), 2);

  // ToolButton4 toggles: this press pauses and stops the timer, and the next press resumes.
  Click("ToolButton4");
  EXPECT_FALSE(Timer1().isActive());
  EXPECT_EQ(LabelText("Label10"), "Pozastaveno");
  // While paused, a step and Next each move one frame on, from 2 to 4.
  viewer_.Child<QToolButton>("SpeedButton5").click();
  Click("ToolButton10");
  EXPECT_EQ(ShownFrame(), 4);
  Click("ToolButton4");  // resumes
  EXPECT_TRUE(Timer1().isActive());

  // Ticks for frames 5 to 10 reach the last frame with the recording still open.
  for (int frame = 5; frame <= 10; ++frame) viewer_.Timer1Timer();
  EXPECT_EQ(viewer_.FrameNumber(), 10);
  EXPECT_TRUE(viewer_.IsOpen());
  // The tick past the last frame closes the recording and stops the timer, yet the last picture
  // and the path stay, so Play starts the same recording again at frame 1.
  viewer_.Timer1Timer();
  EXPECT_FALSE(viewer_.IsOpen());
  EXPECT_FALSE(Timer1().isActive());
  EXPECT_EQ(LabelText("Label10"), "Zastaveno");
  EXPECT_EQ(StateColor(), TColor{0x0000FD});
  EXPECT_EQ(ShownFrame(), 10);
  EXPECT_FALSE(viewer_.Child<TImage>("Image1").Picture().isNull());
  EXPECT_EQ(viewer_.CurrentPath(), folder_ + "/a.jfs");

  Click("ToolButton1");  // plays again from the start
  viewer_.Timer1Timer();
  EXPECT_EQ(ShownFrame(), 1);
  Click("ToolButton1");  // pressed while playing: stops
  EXPECT_FALSE(viewer_.IsOpen());
}

TEST_F(ViewerTest, TheTimerPlaysToTheEnd) {
  Recording("a.jfs");
  Show();
  // Position 980 gives a 20 ms tick, so ten frames take about 200 ms of real ticks.
  viewer_.Child<QSlider>("TrackBar2").setValue(980);
  Click("ToolButton1");
  // The event loop runs until the recording closes, bounded by 20 s so a stuck timer fails the
  // test rather than hanging it.
  const int64_t deadline = MonotonicMs() + 20000;
  while (viewer_.IsOpen() && MonotonicMs() < deadline) QApplication::processEvents();
  EXPECT_FALSE(viewer_.IsOpen());
  EXPECT_EQ(ShownFrame(), 10);
}

// The tick is 1000 − position ms and the rate shown is 1000 / tick: position 1 gives 999 ms and
// 1000/999 ≈ 1.001, printed as 1.00; 800 gives 200 ms and 5.00; 980 gives 20 ms and 50.00.
TEST_F(ViewerTest, SpeedSetsTheTickAndItsText) {
  // English is chosen to check the "fr./sec." unit; the fixture's destructor restores Czech.
  LangManager().SetLanguage(kvlEnglish);
  const struct {
    int position;
    int interval_ms;
    double pictures_per_second;
  } cases[] = {
      {1, 999, 1.0},
      {800, 200, 5.0},
      {980, 20, 50.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.position);
    viewer_.Child<QSlider>("TrackBar2").setValue(c.position);
    EXPECT_EQ(Timer1().interval(), c.interval_ms);
    // The decimal separator is the user's locale's.
    EXPECT_EQ(LabelText("Label3"), FormatFixed(c.pictures_per_second, 2) + " fr./sec.");
  }
  // The range 1 to 980 keeps the tick between 20 and 999 ms, never zero.
  EXPECT_EQ(viewer_.Child<QSlider>("TrackBar2").minimum(), 1);
  EXPECT_EQ(viewer_.Child<QSlider>("TrackBar2").maximum(), 980);
}

TEST_F(ViewerTest, DoubleClickSwitchesRecordingsFromTheFirstFrame) {
  // Three recordings of different picture sizes tell by their bytes which one is shown.
  const auto& small = test::FfmpegFrames(320, 240);
  const auto& wide = test::FfmpegFrames(320, 180);
  Recording("a.jfs");
  Recording("b.jfs", small);
  Recording("c.jfs", wide);
  Show();
  Click("ToolButton1");
  // Four ticks after Play move from frame 1 to 5.
  for (int i = 0; i < 4; ++i) viewer_.Timer1Timer();
  EXPECT_EQ(viewer_.FrameNumber(), 5);

  List().setCurrentRow(1);
  // A double-click on another row opens it at frame 1, and playback goes on.
  viewer_.ListBox1DblClick();
  EXPECT_EQ(viewer_.CurrentPath(), folder_ + "/b.jfs");
  EXPECT_EQ(viewer_.FrameNumber(), 1);
  EXPECT_EQ(ShownFrame(small), 1);
  EXPECT_TRUE(viewer_.IsPlaying());

  // Another aspect ratio fits the picture again.
  List().setCurrentRow(2);
  // ToolButton18 opens the selected row the same way, and the 320×180 picture is refitted to that
  // shape.
  Click("ToolButton18");
  EXPECT_EQ(ShownFrame(wide), 1);
  const auto& image = viewer_.Child<TImage>("Image1");
  EXPECT_NEAR(image.width() * 180.0 / 320.0, image.height(), 1.0);
}

TEST_F(ViewerTest, GoesToTheLastFrameOfARecordingBeyond2GiB) {
  // The sparse recording holds frame 1's bytes first and frame 10's last, an hour apart in time,
  // with its last frame past 2 GiB into the file, beyond any offset a signed 32-bit number holds.
  test::WriteSparseRecording(folder_ + "/big.jfs", Frames()[0], Frames()[9],
                             test::kRecordingStartMs, test::kRecordingStartMs + 3'600'000);
  Show();
  EXPECT_EQ(ShownFrame(), 1);
  GoTo(std::to_string(test::kSparseRecordingFrames));
  EXPECT_EQ(viewer_.FrameNumber(), test::kSparseRecordingFrames);
  EXPECT_EQ(ShownFrame(), 10);
  // One hour, 3,600,000 ms, after the first frame's time.
  EXPECT_EQ(LabelText("Label1"), "10.01.26 09:30:00:000");
}

// What the user picks that is no regular file (a FIFO) is refused at once with the box, rather
// than the window waiting for a writer; a link the user picks plays what it leads to.
TEST_F(ViewerTest, OpenFromFileRefusesAFifoAtOnceAndPlaysThroughALink) {
  const std::string recording = Recording("a.jfs");
  // The FIFO and the link lie outside the listed folder, so only the file dialog reaches them.
  const std::string fifo = dir_.File("fifo.jfs");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink(recording, dir_.File("link.jfs"));
  Show();
  std::string error;
  // The file dialog is answered with the FIFO, then the error box that follows is closed with its
  // text kept.
  AnswerInTurn({ChooseFile(fifo), PressInBox(QMessageBox::Ok, &error)});
  Click("ToolButton3");
  // The message is the path, a colon, and the open error naming the path again.
  EXPECT_EQ(error, fifo + ": Cannot open file \"" + fifo + "\". It is not a regular file");
  EXPECT_FALSE(viewer_.IsOpen());
  EXPECT_EQ(ShownFrame(), 0);

  // The link leads to a.jfs, which then plays.
  AnswerInTurn({ChooseFile(dir_.File("link.jfs"))});
  Click("ToolButton3");
  EXPECT_TRUE(viewer_.IsOpen());
  EXPECT_EQ(ShownFrame(), 1);
}

// The box names the recording, and nothing of another one plays or stays on show in its place.
TEST_F(ViewerTest, ARecordingThatCannotBeOpenedIsNamedAndNoOtherPlaysInItsPlace) {
  Recording("a.jfs");
  const std::string bad = dir_.File("bad.jfs");
  // Fifteen bytes that are not a recording, outside the listed folder.
  SaveBufferToFile("not a recording", 15, bad);
  Show();
  ASSERT_EQ(ShownFrame(), 1);
  std::string error;
  AnswerInTurn({ChooseFile(bad), PressInBox(QMessageBox::Ok, &error)});
  Click("ToolButton3");
  EXPECT_EQ(error, bad + ": Stream I/O error");
  EXPECT_FALSE(viewer_.IsOpen());
  // The failed file stays the current one: its path and name are shown while nothing is open, and
  // the picture and time are cleared.
  EXPECT_EQ(viewer_.CurrentPath(), bad);
  EXPECT_EQ(LabelText("Label9"), "bad.jfs");
  EXPECT_EQ(LabelText("Label10"), "Zastaveno");
  EXPECT_EQ(ShownFrame(), 0);
  EXPECT_TRUE(viewer_.Child<TImage>("Image1").Picture().isNull());
  EXPECT_EQ(LabelText("Label1"), "");

  error.clear();
  AnswerInTurn({PressInBox(QMessageBox::Ok, &error)});
  Click("ToolButton15");  // back to the start: the same recording, not the first of the list
  EXPECT_EQ(error, bad + ": Stream I/O error");
  EXPECT_FALSE(viewer_.IsOpen());
  EXPECT_EQ(ShownFrame(), 0);

  List().setCurrentRow(0);
  Click("ToolButton18");  // a recording chosen from the list plays as ever
  EXPECT_TRUE(viewer_.IsOpen());
  EXPECT_EQ(viewer_.CurrentPath(), folder_ + "/a.jfs");
}

TEST_F(ViewerTest, ADamagedFrameStopsPlaybackAndTheFramesBeforeItPlayAgain) {
  const std::string path = Recording("a.jfs");
  {
    // Frame 6's last data byte changed: its checksum fails.
    size_t end_of_6 = TCustomJpegStream::kStreamHeaderSize;
    // Each frame takes a frame header plus its data, so the stream header and six such blocks give
    // the offset just past frame 6; with frames of 1000 bytes it is kStreamHeaderSize + 6 ×
    // (kFrameHeaderSize + 1000).
    for (int i = 0; i < 6; ++i)
      end_of_6 += TCustomJpegStream::kFrameHeaderSize + Frames()[i].size();
    std::string bytes = test::ReadFileBytes(path);
    // Flipping the lowest bit of that last byte changes the data but not the length.
    bytes[end_of_6 - 1] ^= 0x01;
    SaveBufferToFile(bytes.data(), static_cast<int64_t>(bytes.size()), path);
  }
  Show();
  Click("ToolButton1");
  // Ticks to frames 2 to 5 play normally.
  for (int frame = 2; frame <= 5; ++frame) viewer_.Timer1Timer();
  std::string error;
  AnswerInTurn({PressInBox(QMessageBox::Ok, &error)});
  // The tick for frame 6 meets the bad checksum: the box says "Invalid frame", the recording is
  // closed and frame 5 stays on show.
  viewer_.Timer1Timer();
  EXPECT_EQ(error, "Invalid frame");
  EXPECT_FALSE(viewer_.IsOpen());
  EXPECT_EQ(ShownFrame(), 5);
  EXPECT_EQ(viewer_.CurrentPath(), path);

  // Play opens the same recording again from frame 1, and frames 1 to 5 play as before.
  Click("ToolButton1");
  for (int frame = 1; frame <= 5; ++frame) {
    viewer_.Timer1Timer();
    EXPECT_EQ(ShownFrame(), frame);
  }
}

// The checksum does not cover a frame's header: a time stamp there may be no date at all. Such a
// frame is shown without a time, and the frames behind it play on.
TEST_F(ViewerTest, AFrameWhoseTimeIsNoDateIsShownWithoutATimeAndPlaybackGoesOn) {
  const std::string path = Recording("a.jfs");
  {
    std::string bytes = test::ReadFileBytes(path);
    size_t frame_start = TCustomJpegStream::kStreamHeaderSize;
    for (int i = 0; i < 5; ++i) {
      // Frames 3 and 5 (indices 2 and 4) get the times −1 ms and 2^62 ms, values with no date to
      // show.
      if (i == 2 || i == 4) {
        const int64_t time_ms = i == 2 ? -1 : int64_t{1} << 62;
        // The time is written little-endian at kFrameTimeOffset inside the frame's header.
        StoreLittleEndian<int64_t>(reinterpret_cast<uint8_t*>(bytes.data()) + frame_start +
                                       TCustomJpegStream::kFrameTimeOffset,
                                   time_ms);
      }
      frame_start += TCustomJpegStream::kFrameHeaderSize + Frames()[i].size();
    }
    SaveBufferToFile(bytes.data(), static_cast<int64_t>(bytes.size()), path);
  }
  // Records every message box, so an empty record shows that no error was raised.
  test::MessageBoxRecorder boxes;
  Show();
  Click("ToolButton1");
  for (int frame = 2; frame <= 10; ++frame) {
    SCOPED_TRACE(frame);
    viewer_.Timer1Timer();
    // ASSERT ends the loop at the first close, printing any boxes shown.
    ASSERT_TRUE(viewer_.IsOpen()) << testing::PrintToString(boxes.shown);
    EXPECT_EQ(ShownFrame(), frame);
    EXPECT_EQ(LabelText("Label1"), frame == 3 || frame == 5
                                       ? ""
                                       : "10.01.26 08:30:00:" + std::to_string(frame - 1) + "00");
  }
  viewer_.Timer1Timer();
  EXPECT_FALSE(viewer_.IsOpen()) << "played to its end";

  // A jump to such a frame shows it the same way.
  GoTo("5");
  EXPECT_EQ(ShownFrame(), 5);
  EXPECT_EQ(LabelText("Label1"), "");
  EXPECT_TRUE(boxes.shown.empty()) << testing::PrintToString(boxes.shown);
}

TEST_F(ViewerTest, SnapshotKeepsTheStoredBytesOrWritesABitmap) {
  Recording("a.jfs");
  Show();
  GoTo("3");
  // A .JPG name, in any case, takes the stored bytes unchanged, and the path written is returned.
  EXPECT_EQ(viewer_.SaveSnapshot(dir_.File("shot.JPG")), dir_.File("shot.JPG"));
  EXPECT_EQ(test::ReadFileBytes(dir_.File("shot.JPG")), Frames()[2]);
  EXPECT_EQ(test::PictureFormatAndSize(dir_.File("shot.JPG")), "JPEG 640 480");
  // A name without an extension gets ".jpg" added.
  EXPECT_EQ(viewer_.SaveSnapshot(dir_.File("plain")), dir_.File("plain.jpg"));
  EXPECT_EQ(test::ReadFileBytes(dir_.File("plain.jpg")), Frames()[2]);

  AnswerInTurn({ChooseFile(dir_.File("shot.bmp"))});
  // The snapshot button asks for a name; a .bmp name writes the decoded frame, equal pixel for
  // pixel to a fresh decode of the shown bytes.
  Click("ToolButton17");
  EXPECT_EQ(test::PictureFormatAndSize(dir_.File("shot.bmp")), "BMP 640 480");
  TBitmap saved;
  saved.LoadFromFile(dir_.File("shot.bmp"));
  TBitmap frame;
  TJpegDecoder().Decode(viewer_.ShownJpeg(), frame);
  EXPECT_EQ(saved, frame);

  // A link of the chosen name, planted in a shared folder, is replaced, not written through.
  for (const char* name : {"link.jpg", "link.bmp"}) {
    SCOPED_TRACE(name);
    // Each name first exists as a link to shot.JPG; afterwards shot.JPG still holds frame 3 and
    // the name is a file of its own.
    fs::create_symlink(dir_.File("shot.JPG"), dir_.File(name));
    viewer_.SaveSnapshot(dir_.File(name));
    EXPECT_EQ(test::ReadFileBytes(dir_.File("shot.JPG")), Frames()[2]);
    EXPECT_FALSE(fs::is_symlink(dir_.File(name)));
  }
  EXPECT_EQ(test::PictureFormatAndSize(dir_.File("link.bmp")), "BMP 640 480");
}

TEST_F(ViewerTest, SaveAsNeverHarmsTheRecordingNorTheFileItWouldReplace) {
  const std::string path = Recording("a.jfs");
  const std::string original = test::ReadFileBytes(path);
  fs::create_directory(dir_.File("elsewhere"));
  fs::create_symlink(path, dir_.File("elsewhere/link.jfs"));
  Show();
  // Each target is the recording itself or a link to it, and both save buttons, ToolButton20 and
  // ToolButton9, are tried with each.
  for (const std::string& target : {path, dir_.File("elsewhere/link.jfs")}) {
    for (const char* button : {"ToolButton20", "ToolButton9"}) {
      SCOPED_TRACE(target + " " + button);
      std::string error;
      AnswerInTurn(
          {ChooseFile(target), PressInBox(QMessageBox::Yes), PressInBox(QMessageBox::Ok, &error)});
      Click(button);
      EXPECT_NE(error.find("cannot be copied onto itself"), std::string::npos) << error;
      EXPECT_EQ(test::ReadFileBytes(path), original);
    }
  }

  SaveBufferToFile("older copy", 10, dir_.File("elsewhere/copy.jfs"));
  {
    // Limits file sizes to half the recording while in scope, so the copy fails part way with
    // EFBIG.
    test::FileSizeLimit limit(original.size() / 2);
    std::string error;
    AnswerInTurn({ChooseFile(dir_.File("elsewhere/copy.jfs")), PressInBox(QMessageBox::Yes),
                  PressInBox(QMessageBox::Ok, &error)});
    Click("ToolButton20");
    EXPECT_NE(error.find(SysErrorMessage(EFBIG)), std::string::npos) << error;
  }
  // The failed copy left the old file as it was and no other file behind in the folder.
  EXPECT_EQ(test::ReadFileBytes(dir_.File("elsewhere/copy.jfs")), "older copy");
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir_.File("elsewhere")))
    left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"copy.jfs", "link.jfs"}));

  // Without the limit the same copy replaces the file.
  AnswerInTurn({ChooseFile(dir_.File("elsewhere/copy.jfs")), PressInBox(QMessageBox::Yes)});
  Click("ToolButton20");
  EXPECT_EQ(test::ReadFileBytes(dir_.File("elsewhere/copy.jfs")), original);
}

// The question is asked in Czech in every language; a recording deleted is named in the log.
TEST_F(ViewerTest, DeleteAsksInCzechAndSaysWhyItFailed) {
  Recording("a.jfs");
  Recording("b.jfs");
  LangManager().SetLanguage(kvlEnglish);
  Show();
  std::string question;
  // No keeps the file and logs nothing.
  AnswerInTurn({PressInBox(QMessageBox::No, &question)});
  Click("ToolButton19");
  EXPECT_EQ(question, "Opravdu chcete smazat záznam a.jfs?");
  EXPECT_TRUE(fs::exists(folder_ + "/a.jfs"));

  EXPECT_EQ(log_, std::vector<std::string>{}) << "kept, nothing to tell";
  AnswerInTurn({PressInBox(QMessageBox::Yes)});
  Click("ToolButton19");
  EXPECT_FALSE(fs::exists(folder_ + "/a.jfs"));
  // Log kind 0, with the path in quotes.
  EXPECT_EQ(log_, std::vector<std::string>{"0 Recording deleted: \"" + folder_ + "/a.jfs\""});
  ASSERT_EQ(List().count(), 1);
  EXPECT_EQ(List().item(0)->text(), "b.jfs");
  EXPECT_FALSE(viewer_.IsOpen());  // the deleted recording was the current one

  List().setCurrentRow(0);
  std::string error;
  // The file is removed while the question is open, so the delete that follows fails with ENOENT;
  // the list is refilled without it, and the log gains nothing.
  AnswerInTurn({[this](QWidget& modal) {
                  fs::remove(folder_ + "/b.jfs");  // gone before the answer
                  PressInBox(QMessageBox::Yes)(modal);
                },
                PressInBox(QMessageBox::Ok, &error)});
  Click("ToolButton19");
  EXPECT_NE(error.find(SysErrorMessage(ENOENT)), std::string::npos) << error;
  EXPECT_EQ(List().count(), 0);
  EXPECT_EQ(log_.size(), 1u) << "a delete that failed deleted nothing";
}

TEST_F(ViewerTest, CloseEndsTheModalRun) {
  Recording("a.jfs");
  bool open_while_shown = false;
  // The handler is called with the viewer itself as the modal window, the recording already open,
  // and its Close button ends ShowModal's loop, hides the window and closes the recording.
  test::WhenModal([&](QWidget& modal) {
    EXPECT_EQ(&modal, &viewer_);
    open_while_shown = viewer_.IsOpen();
    viewer_.Child<QToolButton>("ToolButton13").click();
  });
  viewer_.ShowModal();
  EXPECT_TRUE(open_while_shown);
  EXPECT_FALSE(viewer_.isVisible());
  EXPECT_FALSE(viewer_.IsOpen());
}

TEST_F(ViewerTest, TextsFollowTheLanguage) {
  const std::string speed = FormatFixed(5.0, 2);  // the decimal separator is the locale's
  const struct {
    const char* component;
    std::string czech;
    std::string english;
  } texts[] = {
      {"ToolButton1", "Spustit přehrávání", "Start preview"},
      {"ToolButton2", "Zastavit přehrávání", "Stop"},
      {"ToolButton3", "Otevřít záznam ze souboru", "Load from file"},
      {"ToolButton4", "Pozastavit přehrávání", "Pause"},
      {"ToolButton9", "Uložit záznam do souboru", "Save to file..."},
      {"ToolButton10", "Následující obrázek", "Next picture"},
      {"ToolButton13", "Uzavřít prohlížeč záznamů", "Close record viewer"},
      {"ToolButton15", "Vrátit se na začátek", "Return to start"},
      {"ToolButton16", "Jít na obrázek číslo", "Go to frame"},
      {"ToolButton17", "Uložit aktuální obrázek do souboru", "Snapshot"},
      {"ToolButton18", "Spustit záznam", "Start preview"},
      {"ToolButton19", "Smazat soubor se záznamem", "Delete recording"},
      {"ToolButton20", "Uložit záznam jako...", "Save recording as..."},
      {"SpeedButton1", "Zastavit přehrávání", "Stop"},
      {"SpeedButton2", "Vrátit se na začátek", "Return to start"},
      {"SpeedButton3", "Spustit přehrávání", "Start preview"},
      {"SpeedButton4", "Pozastavit přehrávání", "Pause"},
      {"SpeedButton5", "Následující obrázek", "Next picture"},
      {"Label2", "Rychlost přehrávání:", "Playback speed:"},
      {"Label4", "Číslo obrázku:", "Frame number:"},
      {"Label8", "Název souboru:", "File name:"},
      {"Label3", speed + " obr./sec.", speed + " fr./sec."},
      {"Label10", "Zastaveno", "Stopped"},
  };
  for (const TKvLangType language : {kvlCzech, kvlEnglish}) {
    LangManager().SetLanguage(language);
    const bool czech = language == kvlCzech;
    EXPECT_EQ(FromQString(viewer_.windowTitle()), czech ? "Sledování záznamu" : "Record viewer");
    for (const auto& text : texts) {
      SCOPED_TRACE(text.component);
      const std::string expected = czech ? text.czech : text.english;
      if (auto* label = viewer_.findChild<QLabel*>(text.component)) {
        EXPECT_EQ(FromQString(label->text()), expected);
      } else {
        EXPECT_EQ(FromQString(viewer_.Child<QToolButton>(text.component).toolTip()), expected);
      }
    }
  }
}

TEST_F(ViewerTest, RenderInBothLanguages) {
  // Writes a PNG of the window in each language into the picture folder and checks that no text is
  // cut off.
  Recording("20260110_083000.jfs");
  Recording("20260111_120000.jfs", test::FfmpegFrames(320, 240));
  const std::string folder = test::PictureFolder("window_png");
  for (const TKvLangType language : {kvlCzech, kvlEnglish}) {
    LangManager().SetLanguage(language);
    Show();
    // A jump to frame 4 and Play, so the frame and state labels show a playing window.
    GoTo("4");
    Click("ToolButton1");
    QApplication::processEvents();
    SaveWindowPng(viewer_,
                  folder + "/fm_lkp_viewer" + (language == kvlCzech ? "_cz.png" : "_en.png"));
    EXPECT_EQ(test::ClippedTexts(viewer_), std::vector<std::string>{}) << "with recordings listed";
    // Hidden so the next pass goes through Show again.
    viewer_.hide();
  }
}

}  // namespace
}  // namespace lkp
