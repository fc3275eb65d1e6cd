// The motion-sensitivity dialog: stored values on the track bars, the step buttons at the raw
// limits, apply and cancel, the automatic set-up on a still scene with a fake clock, pictures
// in both languages.
#include "console/dialogs/lkpcon_fm_motionsensitivity.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "base/kv_lang_manager.h"
#include "console/lang/fm_lkpcon_motionsensitivity_lgd.h"
#include "console/options/lkpcon_fm_options.h"
#include "platform/bitmap.h"
#include "platform/controls.h"
#include "platform/exceptions.h"
#include "platform/window_snapshot.h"
#include "support/fake_clock.h"
#include "support/full_config_disk.h"
#include "support/modal.h"
#include "support/picture_folder.h"
#include "support/xdg_sandbox.h"
#include "surveillance/vs_motiondetector.h"

namespace lkp {
namespace {

// The detector's three values in the detector's own units, as stored and as read back, not as
// track-bar percentages.
struct TRaw {
  int sensitivity;
  int color_depth;
  int illumination;
  bool operator==(const TRaw&) const = default;
};

class SensitivityDialog : public ::testing::Test {
 protected:
  SensitivityDialog() {
    LangManager().SetLanguage(kvlEnglish);
    options_ = std::make_unique<Tfm_lkpcon_options>(TOptionsLinks{}, TAskLanguage{});
    // English is set again right before the dialog is built, so the dialog's texts are English
    // even if building the options window switched languages.
    LangManager().SetLanguage(kvlEnglish);
    // The dialog reads and writes the options window's store. Its second callback turns the
    // options' training mode on, and its third records each applied triple in applied_.
    dialog_ = std::make_unique<Tfm_lkpcon_motionsensitivity>(
        options_->Store(), [this] { options_->SetTrainingMode(1); },
        [this](int s, int c, int i) {
          applied_.push_back({s, c, i});
        });
  }
  ~SensitivityDialog() override {
    // The dialog goes first because it was given the options window's store.
    dialog_.reset();
    options_.reset();
  }

  // Writes raw values under the three keys the dialog loads when shown.
  void Store(int sensitivity, int color_depth, int illumination) {
    TLkpconStore& store = options_->Store();
    store.Write(rk::RK_LKPCON_MS, sensitivity);
    store.Write(rk::RK_LKPCON_CS, color_depth);
    store.Write(rk::RK_LKPCON_ILM, illumination);
  }
  TRaw Stored() {
    TLkpconStore& store = options_->Store();
    return {store.Read(rk::RK_LKPCON_MS), store.Read(rk::RK_LKPCON_CS),
            store.Read(rk::RK_LKPCON_ILM)};
  }
  // Reads the dialog's detector, which follows the bars and buttons, unlike Stored(), which reads
  // the store.
  TRaw Raw() {
    TMotionDetector& d = dialog_->Detector();
    return {d.GetSensitivity(), d.GetColorDepth(), d.GetIlluminationLevel()};
  }
  int Bar(const char* name) { return dialog_->Child<QSlider>(name).value(); }
  std::string Text(const char* name) { return FromQString(dialog_->Child<QLabel>(name).text()); }
  // Confirms the automatic set-up's question.
  void StartSetup() {
    // Registered before the click, because the question is shown modally inside ToolButton3Click;
    // the handler keeps its text and presses OK.
    test::WhenModal([this](QWidget& question) {
      auto& box = static_cast<QMessageBox&>(question);
      asked_ = FromQString(box.text());
      box.button(QMessageBox::Ok)->click();
    });
    dialog_->ToolButton3Click();
  }

  test::XdgSandbox sandbox_;
  std::unique_ptr<Tfm_lkpcon_options> options_;
  std::unique_ptr<Tfm_lkpcon_motionsensitivity> dialog_;
  std::vector<TRaw> applied_;
  std::string asked_;
};

// A grey still scene with camera noise of `amplitude` around each pixel's value.
class StillScene {
 public:
  // Every byte of each 3-byte-per-pixel row gets 110 plus uniform noise in [-amplitude,
  // amplitude]; for example, amplitude 2 gives 108 to 112. Successive calls continue the same
  // generator, so frames differ from each other but repeat from run to run.
  TBitmap Next(int amplitude) {
    TBitmap bitmap(160, 120);
    std::uniform_int_distribution<int> noise(-amplitude, amplitude);
    for (int y = 0; y < bitmap.Height(); ++y) {
      uint8_t* row = bitmap.ScanLine(y);
      for (int x = 0; x < bitmap.Width() * 3; ++x)
        row[x] = static_cast<uint8_t>(110 + noise(random_));
    }
    return bitmap;
  }

 private:
  // A fixed seed makes each scene the same in every test run.
  std::mt19937 random_{7};
};

TEST_F(SensitivityDialog, StoredValuesShowAsTrackBarPositions) {
  struct Case {
    TRaw stored;
    int bars[3];
  };
  // Bars follow TrackBar1 = 100 - 2 * sensitivity, TrackBar2 = 100 - color depth, and TrackBar3 =
  // illumination scaled from 0..255 to 0..100. For example {8, 20, 255} shows 84, 80, 100;
  // sensitivity 50 shows 0; and illumination 128 shows 50.
  const Case cases[] = {
      {{8, 20, 255}, {84, 80, 100}},
      {{0, 0, 0}, {100, 100, 0}},
      {{50, 100, 128}, {0, 0, 50}},
  };
  for (const Case& c : cases) {
    Store(c.stored.sensitivity, c.stored.color_depth, c.stored.illumination);
    dialog_->show();
    EXPECT_EQ(Bar("TrackBar1"), c.bars[0]);
    EXPECT_EQ(Bar("TrackBar2"), c.bars[1]);
    EXPECT_EQ(Bar("TrackBar3"), c.bars[2]);
    EXPECT_EQ(Text("Label2"), std::to_string(c.bars[0]) + "%");
    EXPECT_EQ(Text("Label7"), std::to_string(c.bars[2]) + "%");
    // Showing the dialog loads the stored values into the detector unchanged.
    EXPECT_EQ(Raw(), c.stored);
    dialog_->hide();
  }
}

TEST_F(SensitivityDialog, MissingValuesShowTheStoreDefaults) {
  dialog_->show();
  // With nothing stored, the store's defaults are 8, 20 and 255, the first case above.
  EXPECT_EQ(Raw(), (TRaw{8, 20, 255}));
  EXPECT_EQ(Bar("TrackBar1"), 84);
}

TEST_F(SensitivityDialog, StepButtonsMoveWhatStaysInsideTheRawRanges) {
  struct Case {
    int sensitivity;
    int color_depth;
    bool decrease;
    int want_sensitivity;
    int want_color_depth;
  };
  // Decrease (ToolButton4) raises sensitivity by 1 and color depth by 2, and increase
  // (ToolButton5) lowers both. Each value moves on its own, and only when the result stays in its
  // range: sensitivity 0..50, color depth 0..100. So 50/40 gives 50/42, 49/100 gives 50/100, 0/1
  // stays 0/1, and 10/20 increased gives 9/18.
  const Case cases[] = {
      {50, 99, true, 50, 99}, {50, 40, true, 50, 42}, {10, 20, true, 11, 22},   {0, 1, false, 0, 1},
      {0, 30, false, 0, 28},  {10, 20, false, 9, 18}, {49, 100, true, 50, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.sensitivity) + "/" + std::to_string(c.color_depth));
    Store(c.sensitivity, c.color_depth, 255);
    dialog_->show();
    dialog_->Child<QToolButton>(c.decrease ? "ToolButton4" : "ToolButton5").click();
    EXPECT_EQ(Raw(), (TRaw{c.want_sensitivity, c.want_color_depth, 255}));
    // The bars are redrawn from the new raw values with the same formulas as on opening.
    EXPECT_EQ(Bar("TrackBar1"), 100 - 2 * c.want_sensitivity);
    EXPECT_EQ(Bar("TrackBar2"), 100 - c.want_color_depth);
    dialog_->hide();
  }
}

TEST_F(SensitivityDialog, ApplyStoresRawValuesAndSnapsIlluminationToTheGrid) {
  Store(12, 33, 100);
  dialog_->show();
  // 100 on the 0..255 scale shows as 39 percent.
  EXPECT_EQ(Bar("TrackBar3"), 39);
  dialog_->Child<QToolButton>("ToolButton1").click();
  EXPECT_FALSE(dialog_->isVisible());
  // Apply writes the percentage back to 0..255, so 39 becomes 99 rather than the stored 100; an
  // illumination always lands on a value that a whole percentage gives.
  EXPECT_EQ(Stored(), (TRaw{12, 33, 99}));
  EXPECT_EQ(applied_, std::vector<TRaw>{(TRaw{12, 33, 99})});
}

// A settings file that cannot be written (a full disk) is told in an error box that names it and
// the cause; the dialog stays usable, and the main window's detector, the stored values and the
// training mode stay as they were.
TEST_F(SensitivityDialog, AFullDiskIsToldAndNothingIsHalfApplied) {
  // Needs the right to mount a small volume for the settings file; without it the test is skipped.
  test::FullConfigDisk disk;
  if (!disk.Mounted()) GTEST_SKIP() << "no right to mount a volume";
  Store(8, 20, 255);
  StillScene scene;
  dialog_->show();
  // A preview frame enables the automatic set-up button, which the second action needs.
  dialog_->ProcessPreviewFrame(scene.Next(2));
  dialog_->Child<QSlider>("TrackBar1").setValue(60);
  // The detector as shown after the bar moved; every failed action must leave it so, and the final
  // Apply must store it.
  const TRaw shown = Raw();
  // The disk fills only now, so the writes above succeeded.
  disk.Fill();
  const struct {
    const char* what;
    const char* button;
  } actions[] = {{"Apply", "ToolButton1"}, {"automatic set-up", "ToolButton3"}};
  for (const auto& action : actions) {
    SCOPED_TRACE(action.what);
    test::MessageBoxRecorder boxes(QMessageBox::Ok);
    dialog_->Child<QToolButton>(action.button).click();
    ASSERT_FALSE(boxes.shown.empty());
    const std::string& error = boxes.shown.back();
    // The box starts with "Error: ", the settings file's path and ": ", and contains the system's
    // message for ENOSPC.
    EXPECT_EQ(error.rfind("Error: " + options_->Store().FilePath() + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(SysErrorMessage(ENOSPC)), std::string::npos) << error;
    EXPECT_TRUE(dialog_->isVisible());
    EXPECT_FALSE(dialog_->Training());
    EXPECT_EQ(Raw(), shown);
    EXPECT_TRUE(applied_.empty());
    EXPECT_EQ(Stored(), (TRaw{8, 20, 255}));
    // ATC still 0 and training mode still 0 show that a set-up which could not be written did not
    // start.
    EXPECT_EQ(options_->Store().Read(rk::RK_LKPCON_ATC), 0);
    EXPECT_EQ(options_->GetTrainingMode(), 0);
  }
  // With space freed, the same Apply succeeds and stores exactly what was shown.
  disk.Free();
  dialog_->Child<QToolButton>("ToolButton1").click();
  EXPECT_FALSE(dialog_->isVisible());
  EXPECT_EQ(Stored(), shown);
  EXPECT_EQ(applied_, std::vector<TRaw>{shown});
}

TEST_F(SensitivityDialog, TrackBarsSetThePercentViews) {
  Store(8, 20, 255);
  dialog_->show();
  dialog_->Child<QSlider>("TrackBar1").setValue(60);
  dialog_->Child<QSlider>("TrackBar2").setValue(55);
  dialog_->Child<QSlider>("TrackBar3").setValue(20);
  // 60 on TrackBar1 gives (100 - 60) / 2 = 20; 55 on TrackBar2 gives 100 - 55 = 45; and 20 percent
  // illumination gives 51 of 255.
  EXPECT_EQ(Raw(), (TRaw{20, 45, 51}));
  EXPECT_EQ(Text("Label3"), "55%");
  // BitBtn2 closes without storing anything or calling the apply callback.
  dialog_->BitBtn2Click();
  EXPECT_EQ(Stored(), (TRaw{8, 20, 255}));
  EXPECT_TRUE(applied_.empty());
}

TEST_F(SensitivityDialog, PreviewLabelsAndTheAutomaticButtonFollowPictures) {
  dialog_->show();
  auto& automatic = dialog_->Child<QToolButton>("ToolButton3");
  // Disabled until the first preview frame has arrived.
  EXPECT_FALSE(automatic.isEnabled());
  TBitmap dark(80, 60);
  dark.Fill(RGB(0, 0, 0));
  dialog_->ProcessPreviewFrame(dark);
  EXPECT_TRUE(automatic.isEnabled());
  TBitmap bright = dark;  // something bright walks in
  for (int y = 15; y < 45; ++y)
    for (int x = 25; x < 55; ++x) bright.SetPixel(x, y, RGB(250, 250, 250));
  dialog_->ProcessPreviewFrame(bright);  // motion, counted after its own label
  EXPECT_EQ(Text("Label1"), "Motions(s): 0");
  dialog_->ProcessPreviewFrame(bright);
  // The second bright frame shows the count that the first one raised.
  EXPECT_EQ(Text("Label1"), "Motions(s): 1");
  EXPECT_EQ(Text("Label8"),
            "Illumination: " +
                std::to_string(dialog_->Detector().GetMeasuredIlluminationPercent()) + " %");
}

TEST_F(SensitivityDialog, AutomaticSetupRunsThreeTimesAndTheLargestValuesWin) {
  // The fake clock drives both MonotonicMs and Now(), so 200 ms per frame moves the set-up's
  // timers on without real waiting.
  test::FakeClock clock;
  Store(8, 20, 255);
  StillScene scene;
  dialog_->show();
  dialog_->ProcessPreviewFrame(scene.Next(2));
  StartSetup();
  ASSERT_TRUE(dialog_->Training());
  EXPECT_EQ(
      asked_.rfind("You have started the automatic motion detector setup - \"Training mode\".", 0),
      0u);
  // Starting the set-up writes ATC as 1 and, through the callback, turns the options' training
  // mode on.
  EXPECT_EQ(options_->Store().Read(rk::RK_LKPCON_ATC), 1);
  EXPECT_EQ(options_->GetTrainingMode(), 1);
  EXPECT_TRUE(dialog_->Child<TPanel>("Panel2").isVisibleTo(dialog_.get()));
  EXPECT_FALSE(dialog_->Child<QToolButton>("ToolButton1").isEnabled());

  // Noise per run: the second run meets the strongest.
  const int amplitudes[] = {3, 12, 3};
  std::vector<TRaw> results;
  std::vector<int64_t> run_ms;
  int64_t run_start_ms = MonotonicMs();
  TRaw last = Raw();
  // Ends when Training() turns false; 10000 frames at 200 ms, about 33 minutes of fake time, caps
  // a set-up that never ends.
  for (int picture = 0; picture < 10000 && dialog_->Training(); ++picture) {
    const int run = dialog_->FinishedRuns();
    // During the second run the wall clock goes back by 1/24 of a day, one hour, every 50 frames;
    // the run lengths, taken from the monotonic clock, must still fall between 60 and 75 seconds.
    if (run == 1 && picture % 50 == 0) clock.SetNow(Now() - 1.0 / 24);  // the wall clock steps back
    clock.Advance(200);
    dialog_->ProcessPreviewFrame(scene.Next(amplitudes[run]));
    // A rise in FinishedRuns marks a run's end; last, read before this frame, is kept as that
    // run's result.
    if (dialog_->FinishedRuns() > run) {
      results.push_back(last);
      run_ms.push_back(MonotonicMs() - run_start_ms);
      run_start_ms = MonotonicMs();
    }
    last = Raw();
  }
  ASSERT_EQ(results.size(), 3u);
  for (const int64_t ms : run_ms) {
    EXPECT_GT(ms, 60000);
    EXPECT_LT(ms, 75000);
  }
  // The noisier second run yields a larger color depth than the first.
  EXPECT_GT(results[1].color_depth, results[0].color_depth);
  int sensitivity = 0;
  int color_depth = 0;
  for (const TRaw& r : results) {
    sensitivity = std::max(sensitivity, r.sensitivity);
    color_depth = std::max(color_depth, r.color_depth);
  }
  // After three runs the detector holds the largest sensitivity and color depth of any run, and
  // illumination stays at 255.
  EXPECT_EQ(Raw(), (TRaw{sensitivity, color_depth, 255}));
  EXPECT_EQ(Bar("TrackBar1"), 100 - 2 * sensitivity);
  EXPECT_EQ(Bar("TrackBar2"), 100 - color_depth);
  EXPECT_EQ(Bar("TrackBar3"), 100);
  EXPECT_FALSE(dialog_->Child<TPanel>("Panel2").isVisibleTo(dialog_.get()));
  EXPECT_TRUE(dialog_->Child<QToolButton>("ToolButton1").isEnabled());
}

TEST_F(SensitivityDialog, ClosingDuringTheSetupStoresNothingButTrainingModeStaysOn) {
  test::FakeClock clock;
  Store(8, 20, 255);
  StillScene scene;
  dialog_->show();
  dialog_->ProcessPreviewFrame(scene.Next(12));
  StartSetup();
  for (int picture = 0; picture < 20; ++picture) {
    clock.Advance(200);
    dialog_->ProcessPreviewFrame(scene.Next(12));
  }
  // Twenty noisy frames have already moved the detector away from the stored values.
  EXPECT_NE(Raw(), (TRaw{8, 20, 255}));
  // ToolButton2 closes in the middle of a run: training stops and nothing is stored, yet the ATC
  // value written at the start stays 1.
  dialog_->Child<QToolButton>("ToolButton2").click();
  EXPECT_FALSE(dialog_->Training());
  EXPECT_EQ(Stored(), (TRaw{8, 20, 255}));
  EXPECT_EQ(options_->Store().Read(rk::RK_LKPCON_ATC), 1);
  dialog_->show();
  // Reopening reloads from the store, so the detector and bars return to the stored values; color
  // depth 20 shows as 80.
  EXPECT_EQ(Raw(), (TRaw{8, 20, 255}));
  EXPECT_EQ(Bar("TrackBar2"), 80);
}

TEST_F(SensitivityDialog, EveryKeyNamesAComponentOrAText) {
  const TLangTable& table = lang_tables::fm_lkpcon_motionsensitivity;
  // The table numbers its keys 1 to 13, so the fixed loop below covers every key.
  ASSERT_EQ(table.constant("KV_LANG_CONST_MIN"), "1");
  ASSERT_EQ(table.constant("KV_LANG_CONST_MAX"), "13");
  for (int n = 1; n <= 13; ++n) {
    const std::string key = table.key(n);
    ASSERT_EQ(key.rfind("fm_lkpcon_motionsensitivity.", 0), 0u) << key;
    const std::string name = key.substr(key.find('.') + 1);
    EXPECT_TRUE(name == dialog_->Name() || name.rfind("lgs_", 0) == 0 ||
                dialog_->findChild<QObject*>(ToQString(name)) != nullptr)
        << key;
  }
}

TEST_F(SensitivityDialog, PicturesInBothLanguages) {
  const std::string folder = test::PictureFolder("window_png");
  StillScene scene;
  dialog_->show();
  dialog_->ProcessPreviewFrame(scene.Next(2));
  for (const auto& [language, suffix] :
       std::vector<std::pair<TKvLangType, std::string>>{{kvlCzech, "cz"}, {kvlEnglish, "en"}}) {
    LangManager().SetLanguage(language);
    // A frame is processed after each switch, so the labels it sets are in the new language when
    // the picture is saved.
    dialog_->ProcessPreviewFrame(scene.Next(2));
    const std::string file = folder + "/fm_lkpcon_motionsensitivity_" + suffix + ".png";
    SaveWindowPng(*dialog_, file);
    EXPECT_TRUE(std::filesystem::exists(file));
  }
  LangManager().SetLanguage(kvlEnglish);
  // Caption and tool tip are checked in English after both pictures.
  EXPECT_EQ(dialog_->Caption(), "Motion sensitivity");
  EXPECT_EQ(FromQString(dialog_->Child<QToolButton>("ToolButton3").toolTip()),
            "Automatic motion detector set up - \"training mode\"");
}

}  // namespace
}  // namespace lkp
