/*
 * Runs the motion-sensitivity dialog around its own detector. Showing the form loads the stored
 * raw sensitivity, colour depth and illumination into the detector and the sliders. Each preview
 * picture then goes through ProcessPreviewFrame, and Apply writes the detector's raw values to the
 * store before handing them to the main window. Sliders 1 and 2 show the inverted percents of
 * sensitivity and colour depth, and slider 3 shows the illumination percent directly. Training
 * performs kRuns calibration runs; each run ends when its quiet countdown has run out and kRunMs
 * have passed, and the largest values across the runs are kept.
 */
#include "console/dialogs/lkpcon_fm_motionsensitivity.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QShowEvent>
#include <QSlider>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>

#include "base/imgtools.h"
#include "console/lang/fm_lkpcon_motionsensitivity_lgd.h"
#include "console/settings/lkpcon_store.h"
#include "platform/bitmap.h"
#include "platform/clock.h"
#include "platform/controls.h"
#include "platform/dialogs.h"
#include "platform/user_actions.h"
#include "surveillance/vs_motiondetector.h"

namespace lkp {
namespace {

// Indices into the form's language table, read through LangText.
enum : int {
  lgs_AutoLearnIntroYesNoDlg = 6,
  lgs_AutoLearnProgress = 7,
  lgs_Motions = 9,
  lgs_Illumination = 10,
};

constexpr TColor kWindowColor = 0x00C9C6B8;
constexpr TColor kPreviewColor = 0x00E1E0D9;
constexpr int kPreviewWidth = 196;
constexpr int kPreviewHeight = 136;

// The 0..100 range makes a slider position a percent, with a tick every 5 points.
QSlider* AddTrackBar(const char* name, QWidget* parent) {
  auto* bar = new QSlider(Qt::Horizontal, parent);
  bar->setObjectName(name);
  bar->setRange(0, 100);
  bar->setTickInterval(5);
  bar->setTickPosition(QSlider::TicksBelow);
  return bar;
}

QLabel* AddLabel(const char* name, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  return label;
}

}  // namespace

Tfm_lkpcon_motionsensitivity::Tfm_lkpcon_motionsensitivity(
    TLkpconStore& store, std::function<void()> start_training_mode, TApplyToMain apply_to_main)
    : TTranslatedForm("fm_lkpcon_motionsensitivity", "lkpcon_fm_motionsensitivity",
                      "lg_lkpcon_motionsensitivity", &lang_tables::fm_lkpcon_motionsensitivity),
      store_(store),
      start_training_mode_(std::move(start_training_mode)),
      apply_to_main_(std::move(apply_to_main)),
      detector_(std::make_unique<TMotionDetector>(TMotionDetector::kBlockGridAlgorithm, nullptr)),
      preview_(std::make_unique<TBitmap>()) {
  SetPosition(TPosition::poScreenCenter);
  SetColor(kWindowColor);
  SetStayOnTop(true);
  BuildControls();
  LangDriver().SetButtonCaptMode(true);
  Loaded();
}

Tfm_lkpcon_motionsensitivity::~Tfm_lkpcon_motionsensitivity() = default;

void Tfm_lkpcon_motionsensitivity::BuildControls() {
  Panel1 = new TPanel("Panel1", this);
  Panel1->SetColor(kWindowColor);
  Label1 = AddLabel("Label1", Panel1);
  Label8 = AddLabel("Label8", Panel1);
  Label8->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  Panel3 = new TPanel("Panel3", Panel1);
  Panel3->SetColor(kPreviewColor);
  Panel3->setFixedSize(kPreviewWidth, kPreviewHeight);
  Image1 = new TImage("Image1", Panel3);
  Image1->setGeometry(0, 0, kPreviewWidth, kPreviewHeight);
  Panel2 = new TPanel("Panel2", Panel3);
  Panel2->SetColor(clBtnFace);
  // Two lines: the Czech progress text is wider than the preview.
  Panel2->SetWordWrap(true);
  // The progress panel covers the bottom 40 pixels of the 196x136 preview, rows 96 to 135, and
  // stays hidden until training starts.
  Panel2->setGeometry(0, kPreviewHeight - 40, kPreviewWidth, 40);
  Panel2->hide();

  TrackBar1 = AddTrackBar("TrackBar1", Panel1);
  TrackBar2 = AddTrackBar("TrackBar2", Panel1);
  TrackBar3 = AddTrackBar("TrackBar3", Panel1);
  Label2 = AddLabel("Label2", Panel1);
  Label3 = AddLabel("Label3", Panel1);
  Label7 = AddLabel("Label7", Panel1);
  for (QLabel* value : {Label2, Label3, Label7}) value->setMinimumWidth(32);
  // QSlider emits valueChanged only when the value actually changes, so setting a slider to its
  // current position writes nothing back to the detector.
  connect(TrackBar1, &QSlider::valueChanged, this, [this](int at) { TrackBar1Change(at); });
  connect(TrackBar2, &QSlider::valueChanged, this, [this](int at) { TrackBar2Change(at); });
  connect(TrackBar3, &QSlider::valueChanged, this, [this](int at) { TrackBar3Change(at); });

  auto* grid = new QGridLayout(Panel1);
  grid->addWidget(Label1, 0, 0);
  grid->addWidget(Label8, 0, 1, 1, 2);
  grid->addWidget(Panel3, 1, 0, 1, 3, Qt::AlignHCenter);
  const struct {
    const char* caption;
    QSlider* bar;
    QLabel* value;
  } rows[] = {
      {"Label4", TrackBar1, Label2}, {"Label5", TrackBar2, Label3}, {"Label6", TrackBar3, Label7}};
  // The slider rows start at row 2, below the caption row 0 and the preview row 1.
  int row = 2;
  for (const auto& r : rows) {
    grid->addWidget(AddLabel(r.caption, Panel1), row, 0);
    grid->addWidget(r.bar, row, 1);
    grid->addWidget(r.value, row, 2);
    ++row;
  }

  auto* tool_bar = new QToolBar(this);
  tool_bar->setObjectName("ToolBar1");
  tool_bar->setOrientation(Qt::Vertical);
  tool_bar->setIconSize(QSize(24, 24));
  auto tool = [&](const char* name, QStyle::StandardPixmap icon,
                  void (Tfm_lkpcon_motionsensitivity::*click)()) {
    QToolButton* button = AddToolButton(tool_bar, name, icon);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setAutoRaise(true);
    ConnectUserAction(button, &QToolButton::clicked, this, [this, click] { (this->*click)(); });
    return button;
  };
  ToolButton1 = tool("ToolButton1", QStyle::SP_DialogApplyButton,
                     &Tfm_lkpcon_motionsensitivity::BitBtn1Click);
  ToolButton2 = tool("ToolButton2", QStyle::SP_DialogCancelButton,
                     &Tfm_lkpcon_motionsensitivity::BitBtn2Click);
  ToolButton5 =
      tool("ToolButton5", QStyle::SP_ArrowUp, &Tfm_lkpcon_motionsensitivity::ToolButton5Click);
  ToolButton4 =
      tool("ToolButton4", QStyle::SP_ArrowDown, &Tfm_lkpcon_motionsensitivity::ToolButton4Click);
  ToolButton3 = tool("ToolButton3", QStyle::SP_BrowserReload,
                     &Tfm_lkpcon_motionsensitivity::ToolButton3Click);
  // Disabled until the first preview picture arrives in ProcessPreviewFrame, so training cannot
  // start without pictures.
  ToolButton3->setEnabled(false);

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(Panel1, 1);
  layout->addWidget(tool_bar);
  // The window is fixed at its layout's size, but never narrower than 360 pixels.
  setFixedSize(sizeHint().expandedTo(QSize(360, 0)));
}

void Tfm_lkpcon_motionsensitivity::showEvent(QShowEvent* event) {
  // Only a show requested by the program reloads settings; a spontaneous show from the window
  // system, such as a restore, keeps the values being edited.
  if (!event->spontaneous()) FormShow();
  TTranslatedForm::showEvent(event);
}

void Tfm_lkpcon_motionsensitivity::hideEvent(QHideEvent* event) {
  if (!event->spontaneous()) StopTraining();
  TTranslatedForm::hideEvent(event);
}

void Tfm_lkpcon_motionsensitivity::FormShow() {
  motion_count_ = 0;
  // Raw stored values go into the detector first; UpdateTrackBars then turns them into slider
  // positions.
  detector_->SetSensitivity(store_.Read(rk::RK_LKPCON_MS));
  detector_->SetColorDepth(store_.Read(rk::RK_LKPCON_CS));
  detector_->SetIlluminationLevel(store_.Read(rk::RK_LKPCON_ILM));
  UpdateTrackBars();
  Label1->clear();
  // Each opening also ends any calibration left over and re-enables the tuning buttons.
  StopTraining();
}

void Tfm_lkpcon_motionsensitivity::UpdateTrackBars() {
  // A position that changes writes itself back through the percent setters.
  TrackBar1->setValue(100 - detector_->GetSensitivityPercent());
  TrackBar2->setValue(100 - detector_->GetColorDepthPercent());
  TrackBar3->setValue(detector_->GetIlluminationLevelPercent());
}

void Tfm_lkpcon_motionsensitivity::TrackBar1Change(int position) {
  // This is the inverse of UpdateTrackBars: slider 70 sets the percent back to 30.
  detector_->SetSensitivityPercent(100 - position);
  Label2->setText(QString::number(position) + "%");
}

void Tfm_lkpcon_motionsensitivity::TrackBar2Change(int position) {
  detector_->SetColorDepthPercent(100 - position);
  Label3->setText(QString::number(position) + "%");
}

void Tfm_lkpcon_motionsensitivity::TrackBar3Change(int position) {
  detector_->SetIlluminationLevelPercent(position);
  Label7->setText(QString::number(position) + "%");
}

void Tfm_lkpcon_motionsensitivity::ToolButton4Click() {
  // Steps the raw values, sensitivity by 1 and colour depth by 2, then refreshes the sliders. Any
  // slider that moves sets the percents again.
  detector_->SetSensitivity(detector_->GetSensitivity() + 1);
  detector_->SetColorDepth(detector_->GetColorDepth() + 2);
  UpdateTrackBars();
}

void Tfm_lkpcon_motionsensitivity::ToolButton5Click() {
  detector_->SetSensitivity(detector_->GetSensitivity() - 1);
  detector_->SetColorDepth(detector_->GetColorDepth() - 2);
  UpdateTrackBars();
}

void Tfm_lkpcon_motionsensitivity::ProcessPreviewFrame(const TBitmap& picture) {
  // Everything after WriteFrame reads the detector's state for this picture.
  detector_->WriteFrame(picture);
  ToolButton3->setEnabled(true);
  Label8->setText(ToQString(LangText(lgs_Illumination) + ": " +
                            std::to_string(detector_->GetMeasuredIlluminationPercent()) + " %"));
  Label1->setText(ToQString(LangText(lgs_Motions) + ": " + std::to_string(motion_count_)));
  *preview_ = picture;
  TResizeOptions fit;
  fit.centre = true;
  fit.background = kWindowColor;
  fit.filter = 0;
  ResizeGraphic(*preview_, Image1->width(), Image1->height(), fit);
  Image1->SetBitmap(*preview_);

  // Motions are counted whether or not training is on.
  if (detector_->IsMotion()) {
    ++motion_count_;
    if (!training_) return;
    // When a calibration step changes the settings, the sliders are refreshed and both the quiet
    // countdown and the run timer restart. When it changes nothing, the countdown drops to 0, so
    // the next quiet picture after the time is up ends the run.
    if (detector_->CalibrateStep()) {
      UpdateTrackBars();
      quiet_countdown_ = kQuietPictures;
      training_start_ms_ = MonotonicMs();
    } else {
      quiet_countdown_ = 0;
    }
  } else if (training_) {
    // For example, after an adjustment at time t the countdown is 30. The run ends at the first
    // motionless picture where the countdown is at or below 0 and more than 60000 ms have passed
    // since t.
    --quiet_countdown_;
    if (quiet_countdown_ <= 0 && IsTrainingTimeUp()) EndRun();
  }
}

void Tfm_lkpcon_motionsensitivity::EndRun() {
  StopTraining();
  // run_count_ is 0 to 2 here before the increment, so runs_ holds one entry per finished run.
  runs_[run_count_++] = {detector_->GetSensitivity(), detector_->GetColorDepth()};
  if (run_count_ < kRuns) {
    // Each new run starts again from the most sensitive settings.
    StartTraining();
    return;
  }
  int sensitivity = 0;
  int color_depth = 0;
  // Each maximum is taken separately. For runs (4,6), (5,4) and (3,8), the result is sensitivity 5
  // and colour depth 8, a pair that no single run produced.
  for (const TRunResult& run : runs_) {
    sensitivity = std::max(sensitivity, run.sensitivity);
    color_depth = std::max(color_depth, run.color_depth);
  }
  // StopTraining has already ended calibration, so these final values stay as they are and
  // Training() reports false.
  detector_->SetSensitivity(sensitivity);
  detector_->SetColorDepth(color_depth);
  UpdateTrackBars();
}

bool Tfm_lkpcon_motionsensitivity::IsTrainingTimeUp() const {
  // Strictly greater, so a run lasts more than kRunMs.
  return MonotonicMs() > training_start_ms_ + kRunMs;
}

void Tfm_lkpcon_motionsensitivity::ToolButton3Click() {
  if (MessageDlg(LangText(lgs_AutoLearnIntroYesNoDlg), TMsgDlgType::mtConfirmation,
                 TMsgDlgButtons::mbOKCancel) != mrOk)
    return;
  // The run count is reset only here, so pressing this button during training starts all kRuns
  // over.
  run_count_ = 0;
  StartTraining();
}

void Tfm_lkpcon_motionsensitivity::StartTraining() {
  // Stored first: a store that refuses it leaves the dialog as it was.
  if (start_training_mode_) start_training_mode_();
  // Percents 0, 0 and 100 put all three sliders at 100.
  detector_->SetSensitivityPercent(0);
  detector_->SetColorDepthPercent(0);
  detector_->SetIlluminationLevelPercent(100);
  UpdateTrackBars();
  training_ = true;
  detector_->BeginCalibration();
  quiet_countdown_ = kQuietPictures;
  training_start_ms_ = MonotonicMs();
  Panel2->SetCaption(LangText(lgs_AutoLearnProgress));
  Panel2->show();
  // Apply and the manual up and down buttons are disabled during training; cancel and the
  // automatic set-up stay enabled.
  SetTuningButtonsEnabled(false);
}

void Tfm_lkpcon_motionsensitivity::StopTraining() {
  training_ = false;
  Panel2->hide();
  // This is called even when no training is running, from FormShow and hideEvent.
  detector_->EndCalibration();
  SetTuningButtonsEnabled(true);
}

void Tfm_lkpcon_motionsensitivity::SetTuningButtonsEnabled(bool enabled) {
  ToolButton1->setEnabled(enabled);
  ToolButton4->setEnabled(enabled);
  ToolButton5->setEnabled(enabled);
}

void Tfm_lkpcon_motionsensitivity::BitBtn1Click() {
  // These are raw values, the same form that FormShow reads from the store.
  const int sensitivity = detector_->GetSensitivity();
  const int color_depth = detector_->GetColorDepth();
  const int illumination = detector_->GetIlluminationLevel();
  TSettingsBatch batch;
  batch.Add(rk::RK_LKPCON_MS, sensitivity);
  batch.Add(rk::RK_LKPCON_CS, color_depth);
  batch.Add(rk::RK_LKPCON_ILM, illumination);
  // Stored first: a store that refuses them leaves the main window's detector as it was.
  store_.Write(std::move(batch));
  if (apply_to_main_) apply_to_main_(sensitivity, color_depth, illumination);
  CloseWith(mrOk);
}

void Tfm_lkpcon_motionsensitivity::BitBtn2Click() {
  CloseWith(mrCancel);
}

void Tfm_lkpcon_motionsensitivity::CloseWith(int result) {
  // A modal run ends through its result; a modeless window is simply closed.
  if (IsModal())
    SetModalResult(result);
  else
    close();
}

}  // namespace lkp
