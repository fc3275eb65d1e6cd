#pragma once
// The motion-sensitivity dialog: sensitivity, noise reduction (colour depth) and illumination
// level of the console's motion detector, set by hand on a live preview or tuned automatically
// ("training mode") on a still scene: three runs, each from the most sensitive settings, the
// largest values reached winning. Apply stores the raw values and hands them to the main
// window's detector. Created once, reused; every displayed picture reaches it while visible.

#include <cstdint>
#include <functional>
#include <memory>

#include "base/translated_form.h"

class QSlider;
class QToolButton;
class QLabel;

namespace lkp {

class TBitmap;
class TImage;
class TMotionDetector;
class TPanel;
class TLkpconStore;

class Tfm_lkpcon_motionsensitivity : public TTranslatedForm {
  Q_OBJECT

 public:
  static constexpr int kRuns = 3;
  static constexpr int kQuietPictures = 30;
  static constexpr int64_t kRunMs = 60000;

  // Raw sensitivity, colour depth and illumination level for the main window's detector, which
  // takes them when it exists.
  using TApplyToMain = std::function<void(int sensitivity, int color_depth, int illumination)>;

  // The automatic set-up switches the training mode on through start_training_mode.
  Tfm_lkpcon_motionsensitivity(TLkpconStore& store, std::function<void()> start_training_mode,
                               TApplyToMain apply_to_main);
  ~Tfm_lkpcon_motionsensitivity() override;

  // The picture the main window's detector has just taken. A detector failure is raised before
  // anything on the window changes.
  void ProcessPreviewFrame(const TBitmap& picture);

  void BitBtn1Click();      // apply
  void BitBtn2Click();      // cancel
  void ToolButton3Click();  // automatic set-up, after a confirmation
  void ToolButton4Click();  // decrease sensitivity
  void ToolButton5Click();  // increase sensitivity

  TMotionDetector& Detector() { return *detector_; }
  bool Training() const { return training_; }
  int FinishedRuns() const { return run_count_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  struct TRunResult {
    int sensitivity = 0;
    int color_depth = 0;
  };

  void BuildControls();
  void FormShow();
  void UpdateTrackBars();
  void TrackBar1Change(int position);
  void TrackBar2Change(int position);
  void TrackBar3Change(int position);
  void StartTraining();
  void StopTraining();
  bool IsTrainingTimeUp() const;
  void EndRun();
  void SetTuningButtonsEnabled(bool enabled);
  void CloseWith(int result);

  TLkpconStore& store_;
  std::function<void()> start_training_mode_;
  TApplyToMain apply_to_main_;
  std::unique_ptr<TMotionDetector> detector_;
  std::unique_ptr<TBitmap> preview_;
  int motion_count_ = 0;
  bool training_ = false;
  int quiet_countdown_ = 0;
  int64_t training_start_ms_ = 0;
  TRunResult runs_[kRuns];
  int run_count_ = 0;

  TPanel* Panel1;
  QLabel* Label1;
  QLabel* Label8;
  TPanel* Panel3;
  TImage* Image1;
  TPanel* Panel2;
  QSlider* TrackBar1;
  QSlider* TrackBar2;
  QSlider* TrackBar3;
  QLabel* Label2;
  QLabel* Label3;
  QLabel* Label7;
  QToolButton* ToolButton1;
  QToolButton* ToolButton2;
  QToolButton* ToolButton3;
  QToolButton* ToolButton4;
  QToolButton* ToolButton5;
};

}  // namespace lkp
