/*
 * Builds the record viewer's three panels: the recording list, the picture above its playback bar,
 * and an information panel with the speed slider and a second row of playback buttons. Every
 * button's command runs through Guarded. stream_ and Timer1 together hold the state: no stream
 * means stopped, a running timer means playing, and a stopped timer means paused. Each tick
 * advances the stream, whose OnFrame callback (FrameRead) counts the frame and keeps its time;
 * ShowCurrentFrame then takes over the decoded picture. current_path_ names the recording to open
 * next and outlives StopPlayback, so Rewind reopens the same file.
 */
#include "console/viewer/lkpcon_fm_viewer.h"

#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QSlider>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <climits>
#include <cmath>

#include "base/file_tools.h"
#include "base/tools.h"
#include "console/engine/lkpcon_recordings.h"
#include "console/lang/fm_lkp_viewer_lgd.h"
#include "platform/controls.h"
#include "platform/dialogs.h"
#include "platform/file_entries.h"
#include "platform/locale_format.h"
#include "platform/plain_text.h"
#include "platform/user_actions.h"
#include "surveillance/vs_jpeg_stream.h"

namespace lkp {
namespace {

// Each list item stores its full path under this role, while its display text is the bare file
// name.
constexpr int kPathRole = Qt::UserRole;
constexpr int kItemTextLeft = 10;
constexpr const char* kRecordingFilter = "Larkos Pro Files (*.jfs)|*.jfs";
constexpr const char* kPictureFilter = "JPEG (*.jpg)|*.jpg|Bitmap (*.bmp)|*.bmp";
constexpr TColor kStoppedColor = 0x0000FD;
constexpr TColor kRunningColor = 0x40FF00;
constexpr TColor kPausedColor = 0x80FFFF;
constexpr TColor kInfoPanelColor = 0x302820;

// These are text numbers passed to LangText for the speed buttons' tooltips, the speed label and
// the state label.
enum : int {
  stToolButton5 = 3,
  stToolButton8 = 5,
  stToolButton7 = 7,
  stToolButton6 = 9,
  stToolButton14 = 12,
  stPictSec = 23,
  stStopped = 24,
  stRunning = 25,
  stPaused = 26,
};

// Draws each recording as its last-write time, read when it is drawn.
class TRecordItemDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // RecordingItemText gets both the stored full path and the shown name, so the row text is built
  // anew each time the row is drawn. It is indented by kItemTextLeft pixels and kept to a single
  // line.
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette& palette = option.palette;
    painter->fillRect(option.rect, palette.color(selected ? QPalette::Highlight : QPalette::Base));
    painter->setPen(palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    const std::string text = RecordingItemText(FromQString(index.data(kPathRole).toString()),
                                               FromQString(index.data(Qt::DisplayRole).toString()));
    painter->drawText(option.rect.adjusted(kItemTextLeft, 0, 0, 0),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, ToQString(text));
  }
};

QLabel* AddLabel(QWidget* parent, QBoxLayout* layout, const char* name, const char* text = "") {
  auto* label = new QLabel(ToQString(text), parent);
  label->setObjectName(name);
  layout->addWidget(label);
  return label;
}

void SetTextColor(QWidget& control, TColor color) {
  QPalette palette = control.palette();
  palette.setColor(QPalette::WindowText, ToQColor(color));
  control.setPalette(palette);
}

bool EndsWithText(const std::string& name, const std::string& extension) {
  // A name shorter than the extension never matches. Otherwise only its last extension.size()
  // characters are compared.
  return name.size() >= extension.size() &&
         SameText(std::string_view(name).substr(name.size() - extension.size()), extension);
}

std::string FileNamePart(const std::string& path) {
  // Only '/' counts as a separator, so a path without one is returned whole.
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

Tfm_lkp_viewer::Tfm_lkp_viewer(std::function<std::string()> record_folder)
    : TTranslatedForm("fm_lkp_viewer", "lkpcon_fm_viewer", "lg_viewer",
                      &lang_tables::fm_lkp_viewer),
      record_folder_(std::move(record_folder)) {
  SetPosition(TPosition::poMainFormCenter);

  // Left: the recordings and what can be done with the selected one.
  auto* left = new QWidget(this);
  left->setObjectName("Panel1");
  auto* left_layout = new QVBoxLayout(left);
  left_layout->setContentsMargins(0, 0, 0, 0);
  auto* list_bar = new QToolBar(left);
  list_bar->setObjectName("ToolBar2");
  ToolButton18 = AddToolButton(list_bar, "ToolButton18", QStyle::SP_MediaPlay);
  ToolButton19 = AddToolButton(list_bar, "ToolButton19", QStyle::SP_TrashIcon);
  ToolButton20 = AddToolButton(list_bar, "ToolButton20", QStyle::SP_DialogSaveButton);
  ListBox1 = new QListWidget(left);
  ListBox1->setObjectName("ListBox1");
  ListBox1->setItemDelegate(new TRecordItemDelegate(ListBox1));
  left_layout->addWidget(list_bar);
  left_layout->addWidget(ListBox1, 1);
  left->setFixedWidth(170);

  // Centre: the picture above the playback tool bar.
  auto* centre = new QWidget(this);
  centre->setObjectName("Panel2");
  auto* centre_layout = new QVBoxLayout(centre);
  centre_layout->setContentsMargins(0, 0, 0, 0);
  centre_layout->setSpacing(0);
  Panel4 = new QWidget(centre);
  Panel4->setObjectName("Panel4");
  // Resizes of Panel4 reach eventFilter, which refits the picture to the new area.
  Panel4->installEventFilter(this);
  Image1 = new TImage("Image1", Panel4);
  Image1->SetStretch(true);
  auto* bar = new QToolBar(centre);
  bar->setObjectName("ToolBar1");
  auto* tool15 = AddToolButton(bar, "ToolButton15", QStyle::SP_MediaSkipBackward);
  auto* tool2 = AddToolButton(bar, "ToolButton2", QStyle::SP_MediaStop);
  auto* tool1 = AddToolButton(bar, "ToolButton1", QStyle::SP_MediaPlay);
  auto* tool4 = AddToolButton(bar, "ToolButton4", QStyle::SP_MediaPause);
  auto* tool10 = AddToolButton(bar, "ToolButton10", QStyle::SP_MediaSeekForward);
  bar->addSeparator();
  auto* tool16 = AddToolButton(bar, "ToolButton16", QStyle::SP_ArrowRight);
  auto* tool17 = AddToolButton(bar, "ToolButton17", QStyle::SP_DesktopIcon);
  bar->addSeparator();
  auto* tool3 = AddToolButton(bar, "ToolButton3", QStyle::SP_DialogOpenButton);
  auto* tool9 = AddToolButton(bar, "ToolButton9", QStyle::SP_DriveFDIcon);
  bar->addSeparator();
  auto* tool13 = AddToolButton(bar, "ToolButton13", QStyle::SP_DialogCloseButton);
  centre_layout->addWidget(Panel4, 1);
  centre_layout->addWidget(bar);

  // Right: the frame's time, the state, the speed, the frame number and the file.
  auto* right = new QWidget(this);
  right->setObjectName("Panel3");
  right->setAutoFillBackground(true);
  QPalette info = right->palette();
  info.setColor(QPalette::Window, ToQColor(kInfoPanelColor));
  info.setColor(QPalette::WindowText, Qt::white);
  right->setPalette(info);
  right->setFixedWidth(190);
  auto* right_layout = new QVBoxLayout(right);
  Label1 = AddLabel(right, right_layout, "Label1");
  Label10 = AddLabel(right, right_layout, "Label10");
  QFont state_font = Label10->font();
  state_font.setBold(true);
  state_font.setPointSize(state_font.pointSize() + 2);
  Label10->setFont(state_font);
  right_layout->addSpacing(8);
  AddLabel(right, right_layout, "Label2");
  Label3 = AddLabel(right, right_layout, "Label3");
  auto* speed_row = new QHBoxLayout;
  speed_row->addWidget(AddLabel(right, right_layout, "Label6", "-"));
  TrackBar2 = new QSlider(Qt::Horizontal, right);
  TrackBar2->setObjectName("TrackBar2");
  TrackBar2->setRange(1, 980);
  TrackBar2->setValue(kDefaultSpeed);
  speed_row->addWidget(TrackBar2, 1);
  speed_row->addWidget(AddLabel(right, right_layout, "Label7", "+"));
  right_layout->addLayout(speed_row);
  right_layout->addSpacing(8);
  AddLabel(right, right_layout, "Label4");
  Label5 = AddLabel(right, right_layout, "Label5");
  Label5->setCursor(Qt::PointingHandCursor);
  Label5->installEventFilter(this);
  AddLabel(right, right_layout, "Label8");
  Label9 = AddLabel(right, right_layout, "Label9");
  Label9->setWordWrap(true);
  right_layout->addStretch(1);
  // The buttons keep the light look of the other tool bars.
  auto* speed_panel = new QWidget(right);
  speed_panel->setObjectName("Panel5");
  QPalette light = QApplication::palette();
  for (const QPalette::ColorRole role : {QPalette::Window, QPalette::WindowText, QPalette::Button})
    light.setColor(role, light.color(role));  // marked as set, so not taken from the panel
  speed_panel->setPalette(light);
  speed_panel->setAutoFillBackground(true);
  auto* speed_buttons = new QHBoxLayout(speed_panel);
  speed_buttons->setContentsMargins(2, 2, 2, 2);
  // Each speed button repeats a playback command. Its text number is kept in speed_buttons_, so
  // ApplyTexts can set the tooltip again on each language change.
  const struct {
    const char* name;
    QStyle::StandardPixmap icon;
    int text;
    void (Tfm_lkp_viewer::*action)();
  } speed_button_specs[] = {
      {"SpeedButton2", QStyle::SP_MediaSkipBackward, stToolButton14,
       &Tfm_lkp_viewer::ToolButton15Click},
      {"SpeedButton1", QStyle::SP_MediaStop, stToolButton5, &Tfm_lkp_viewer::ToolButton2Click},
      {"SpeedButton3", QStyle::SP_MediaPlay, stToolButton8, &Tfm_lkp_viewer::ToolButton1Click},
      {"SpeedButton4", QStyle::SP_MediaPause, stToolButton7, &Tfm_lkp_viewer::ToolButton4Click},
      {"SpeedButton5", QStyle::SP_MediaSeekForward, stToolButton6,
       &Tfm_lkp_viewer::ToolButton6Click},
  };
  for (const auto& entry : speed_button_specs) {
    auto* button = new QToolButton(speed_panel);
    button->setObjectName(entry.name);
    button->setIcon(style()->standardIcon(entry.icon));
    button->setAutoRaise(true);
    connect(button, &QToolButton::clicked, this,
            [this, action = entry.action] { Guarded(action); });
    speed_buttons->addWidget(button);
    speed_buttons_.emplace_back(button, entry.text);
  }
  right_layout->addWidget(speed_panel);

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  layout->addWidget(left);
  layout->addWidget(centre, 1);
  layout->addWidget(right);
  resize(860, 480);
  // The starting size becomes the minimum, so the fixed-width side panels always have room.
  setMinimumSize(size());

  // The same command can sit under two buttons. ToolButton15Click, for example, is reached here
  // and from SpeedButton2.
  const std::pair<QToolButton*, void (Tfm_lkp_viewer::*)()> commands[] = {
      {tool1, &Tfm_lkp_viewer::ToolButton1Click},
      {tool2, &Tfm_lkp_viewer::ToolButton2Click},
      {tool3, &Tfm_lkp_viewer::ToolButton3Click},
      {tool4, &Tfm_lkp_viewer::ToolButton4Click},
      {tool9, &Tfm_lkp_viewer::ToolButton9Click},
      {tool10, &Tfm_lkp_viewer::ToolButton10Click},
      {tool13, &Tfm_lkp_viewer::ToolButton13Click},
      {tool15, &Tfm_lkp_viewer::ToolButton15Click},
      {tool16, &Tfm_lkp_viewer::ToolButton16Click},
      {tool17, &Tfm_lkp_viewer::ToolButton17Click},
      {ToolButton18, &Tfm_lkp_viewer::ToolButton18Click},
      {ToolButton19, &Tfm_lkp_viewer::ToolButton19Click},
      {ToolButton20, &Tfm_lkp_viewer::ToolButton20Click},
  };
  for (const auto& [button, action] : commands)
    connect(button, &QToolButton::clicked, this, [this, action = action] { Guarded(action); });
  // A selection change only enables or disables the list's three buttons, while a double click
  // opens and plays the item.
  connect(ListBox1, &QListWidget::itemSelectionChanged, this, &Tfm_lkp_viewer::ListBox1Click);
  connect(ListBox1, &QListWidget::itemDoubleClicked, this,
          [this] { Guarded(&Tfm_lkp_viewer::ToolButton18Click); });
  connect(TrackBar2, &QSlider::valueChanged, this, &Tfm_lkp_viewer::TrackBar2Change);

  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  connect(Timer1, &QTimer::timeout, this, &Tfm_lkp_viewer::Timer1Timer);
  // Sets the timer interval from the slider's default before any playback, and fills the speed
  // label.
  TrackBar2Change();
  // Filling the list and opening the first recording are left to FormShow, run on showing, so each
  // showing reads the folder again.
  OnShow = [this] { FormShow(); };
  // With nothing selected yet, the list's buttons start disabled.
  ListBox1Click();
  Loaded();
}

Tfm_lkp_viewer::~Tfm_lkp_viewer() {
  Timer1->stop();
}

bool Tfm_lkp_viewer::IsPlaying() const {
  // Playing needs both an open stream and a running timer; a paused stream keeps the timer
  // stopped.
  return stream_ && Timer1->isActive();
}

void Tfm_lkp_viewer::Guarded(void (Tfm_lkp_viewer::*action)()) {
  RunUserAction([this, action] { (this->*action)(); });
}

// --- Playback ---

void Tfm_lkp_viewer::OpenOrPlay(bool dont_start) {
  // There are three cases. With no stream, it opens current_path_ (or the list's first recording)
  // and starts unless dont_start is set. A running stream is stopped, which closes it, rather than
  // paused. A paused stream resumes unless dont_start is set.
  if (!stream_) {
    if (current_path_.empty()) current_path_ = FirstRecordPath();
    // The counters are reset before the open, so a failed open shows frame 0.
    frame_number_ = 0;
    frame_delivered_ = false;
    if (!current_path_.empty() && FileExists(current_path_)) {
      auto stream = std::make_unique<TFileJpegStream>();
      try {
        stream->Open(current_path_, TCustomJpegStream::kModeRead);
      } catch (const Exception& error) {
        // The path stays: a later command tries this recording again rather than another one,
        // and no picture of an earlier recording stays under its name.
        ClearPicture();
        UpdateInfoLabels();
        UpdateStateLabel();
        // Rethrown with the path in front, so the error box from Guarded names the recording.
        throw Exception(current_path_ + ": " + error.Message());
      }
      // Set only after a successful open; from then on FrameRead counts each frame the stream
      // delivers.
      stream->OnFrame = [this](TCustomJpegStream&) { FrameRead(); };
      stream_ = std::move(stream);
      if (!dont_start) Timer1->start();
    } else {
      // A path that no longer exists is dropped, so the next call falls back to the first
      // recording in the list.
      current_path_.clear();
    }
    UpdateInfoLabels();
  } else if (Timer1->isActive()) {
    StopPlayback();
  } else if (!dont_start) {
    Timer1->start();
  }
  UpdateStateLabel();
}

void Tfm_lkp_viewer::StopPlayback() {
  // A stopped Qt timer delivers no further tick, so the stream can go at once.
  Timer1->stop();
  stream_.reset();
  UpdateStateLabel();
}

void Tfm_lkp_viewer::PausePlayback() {
  // Without a stream there is nothing to pause, but the state label is still refreshed.
  if (stream_) Timer1->stop();
  UpdateStateLabel();
}

void Tfm_lkp_viewer::Timer1Timer() {
  // Also called directly by StepFrame and Rewind while the timer is stopped.
  if (!stream_) return;
  try {
    // The end of the recording closes it, so the next play command reopens it from the first
    // frame.
    if (stream_->EndOfStream()) {
      StopPlayback();
      return;
    }
    stream_->Next();
    ShowCurrentFrame();
  } catch (const std::exception& error) {
    // The recording is closed before the box shows, so no later tick retries the broken frame.
    StopPlayback();
    MessageDlg(error.what(), TMsgDlgType::mtError, TMsgDlgButtons::mbOK);
  }
}

void Tfm_lkp_viewer::FrameRead() {
  ++frame_number_;
  frame_delivered_ = true;
  delivered_time_ = stream_->GetFrameTime();
  UpdateInfoLabels();
}

void Tfm_lkp_viewer::StepFrame() {
  // Steps only while paused, because during playback the timer already advances frames.
  if (stream_ && !Timer1->isActive()) Timer1Timer();
}

// With dont_start, OpenOrPlay opens a closed recording paused, and the tick then shows its first
// frame. A stream that is already paused stays where it is, and the tick advances it one frame, so
// callers stop playback first to get the start. TrackBar2Change refreshes the speed label.
void Tfm_lkp_viewer::Rewind() {
  OpenOrPlay(true);
  Timer1Timer();
  UpdateInfoLabels();
  TrackBar2Change();
}

void Tfm_lkp_viewer::ShowCurrentFrame() {
  // A jump past the end delivers nothing: the picture and its time stay.
  if (!stream_ || !frame_delivered_) return;
  // Cleared, so a later call without a new delivery leaves the picture alone.
  frame_delivered_ = false;
  // Taken over rather than copied: a copy of every picture would cost a quarter of playback.
  stream_->SwapBitmap(shown_bitmap_);
  Image1->ShowBitmap(shown_bitmap_);
  // The picture is refitted only when the frame size changes. An empty bitmap keeps the last size.
  if (!shown_bitmap_.Empty() &&
      (shown_bitmap_.Width() != frame_width_ || shown_bitmap_.Height() != frame_height_)) {
    frame_width_ = shown_bitmap_.Width();
    frame_height_ = shown_bitmap_.Height();
    FitPicture();
  }
  // The JPEG bytes are copied, unlike the bitmap, so ShownJpeg and SaveSnapshot still have them
  // after the stream moves on.
  const std::span<const uint8_t> jpeg = stream_->FrameJpeg();
  shown_jpeg_.assign(jpeg.begin(), jpeg.end());
  Label1->setText(ToQString(FormatDateTime("dd.mm.yy hh:nn:ss:zzz", delivered_time_)));
}

void Tfm_lkp_viewer::ClearPicture() {
  // frame_width_ and frame_height_ are kept, so a next picture of the same size is not refitted.
  shown_bitmap_ = TBitmap();
  shown_jpeg_.clear();
  Image1->SetPicture({});
  Label1->clear();
}

void Tfm_lkp_viewer::FitPicture() {
  const int area_width = Panel4->width();
  const int area_height = Panel4->height();
  // Before any frame size is known, the image fills the whole area.
  if (frame_width_ <= 0 || frame_height_ <= 0) {
    Image1->setGeometry(0, 0, area_width, area_height);
    return;
  }
  // For example, a 640×480 frame in an 800×300 area gives scale min(1.25, 0.625) = 0.625, so the
  // picture is 400×300 placed at x = 200. In a 500×500 area the scale is 0.78125, giving 500×375
  // at x = 0.
  const double scale = std::min(static_cast<double>(area_width) / frame_width_,
                                static_cast<double>(area_height) / frame_height_);
  const int width = static_cast<int>(std::lround(frame_width_ * scale));
  const int height = static_cast<int>(std::lround(frame_height_ * scale));
  Image1->setGeometry((area_width - width) / 2, 0, width, height);
}

bool Tfm_lkp_viewer::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Panel4 && event->type() == QEvent::Resize) {
    FitPicture();
  } else if (watched == Label5 && event->type() == QEvent::MouseButtonRelease) {
    Guarded(&Tfm_lkp_viewer::ToolButton16Click);
    return true;
  }
  return TTranslatedForm::eventFilter(watched, event);
}

// --- Texts ---

void Tfm_lkp_viewer::TrackBar2Change() {
  // For example, the default 800 gives a 200 ms interval, five frames a second. The slider's range
  // of 1 to 980 gives 999 ms down to 20 ms.
  Timer1->setInterval(1000 - TrackBar2->value());
  UpdateInfoLabels();
}

void Tfm_lkp_viewer::UpdateInfoLabels() {
  // Shown as 1000 divided by the interval, with two decimals: 5.00 at 200 ms.
  Label3->setText(
      ToQString(FormatFixed(1000.0 / Timer1->interval(), 2) + " " + LangText(stPictSec)));
  Label5->setText(QString::number(frame_number_));
  Label9->setText(ToQString(FileNamePart(current_path_)));
  Label9->setToolTip(PlainToolTip(ToQString(current_path_)));
}

void Tfm_lkp_viewer::UpdateStateLabel() {
  if (!stream_) {
    Label10->setText(ToQString(LangText(stStopped)));
    SetTextColor(*Label10, kStoppedColor);
  } else if (Timer1->isActive()) {
    Label10->setText(ToQString(LangText(stRunning)));
    SetTextColor(*Label10, kRunningColor);
  } else {
    Label10->setText(ToQString(LangText(stPaused)));
    SetTextColor(*Label10, kPausedColor);
  }
}

void Tfm_lkp_viewer::ApplyTexts() {
  // The labels are rebuilt too, because they contain translated words.
  for (const auto& [button, text] : speed_buttons_) button->setToolTip(ToQString(LangText(text)));
  UpdateInfoLabels();
  UpdateStateLabel();
}

// --- The list ---

void Tfm_lkp_viewer::FillRecordList() {
  // The list is rebuilt from scratch, so any selection is lost, and each stored path joins the
  // folder as read now.
  ListBox1->clear();
  const std::string folder = record_folder_();
  // Links are followed here, while the auto-erase listing passes over them.
  for (const TRecordingFile& recording : ListRecordings(folder, TRecordingLinks::kFollow)) {
    auto* item = new QListWidgetItem(ToQString(recording.name), ListBox1);
    item->setData(kPathRole, ToQString(JoinPath(folder, recording.name)));
  }
}

std::string Tfm_lkp_viewer::FirstRecordPath() const {
  if (ListBox1->count() == 0) return "";
  // Built from the item's shown name and the folder as read now, not from the path stored in
  // kPathRole.
  return JoinPath(record_folder_(), FromQString(ListBox1->item(0)->text()));
}

std::string Tfm_lkp_viewer::SelectedName() const {
  const QList<QListWidgetItem*> selected = ListBox1->selectedItems();
  return selected.isEmpty() ? "" : FromQString(selected.first()->text());
}

void Tfm_lkp_viewer::ListBox1Click() {
  const bool selected = !ListBox1->selectedItems().isEmpty();
  ToolButton18->setEnabled(selected);
  ToolButton19->setEnabled(selected);
  ToolButton20->setEnabled(selected);
}

void Tfm_lkp_viewer::FormShow() {
  FillRecordList();
  // Opening may fail. Guarded reports the failure, and the first row is still selected below.
  Guarded(&Tfm_lkp_viewer::Rewind);
  if (ListBox1->count() > 0) ListBox1->setCurrentRow(0);
  ListBox1Click();
}

// --- Commands ---

void Tfm_lkp_viewer::ToolButton1Click() {
  OpenOrPlay(false);
}

void Tfm_lkp_viewer::ToolButton2Click() {
  StopPlayback();
}

void Tfm_lkp_viewer::ToolButton3Click() {
  std::string file_name;
  if (!OpenFileDialog("", kRecordingFilter, file_name)) return;
  // Stopped before the path changes, so Rewind opens the chosen file instead of stepping the old
  // one.
  StopPlayback();
  current_path_ = file_name;
  Rewind();
}

void Tfm_lkp_viewer::ToolButton4Click() {
  // With nothing open the button does nothing. Otherwise it toggles between pause and resume.
  if (!stream_) return;
  if (Timer1->isActive()) {
    PausePlayback();
  } else {
    OpenOrPlay(false);
  }
}

void Tfm_lkp_viewer::ToolButton6Click() {
  StepFrame();
}

void Tfm_lkp_viewer::ToolButton10Click() {
  // While paused this steps one frame, and while playing it does nothing. With nothing open, it
  // opens the recording on its first frame.
  if (stream_) {
    StepFrame();
  } else {
    Rewind();
  }
}

void Tfm_lkp_viewer::ToolButton13Click() {
  StopPlayback();
  close();
}

void Tfm_lkp_viewer::ToolButton15Click() {
  // The recording is closed and reopened, so it shows its first frame, paused.
  StopPlayback();
  Rewind();
}

void Tfm_lkp_viewer::ToolButton16Click() {
  StopPlayback();
  // Rewinding first makes the jump count from the start of a freshly opened recording. The answer
  // is prefilled with 1, and GoToFrame ignores anything below 1.
  Rewind();
  std::string answer = "1";
  if (InputQuery(kGoToFrameCaption, kGoToFramePrompt, answer)) GoToFrame(StrToInt64Safe(answer));
}

void Tfm_lkp_viewer::GoToFrame(int64_t n) {
  if (n < 1 || !stream_) return;
  {
    THourglass hourglass;
    // The number is clamped to INT32_MAX, so 5 000 000 000 becomes 2 147 483 647. The stream's
    // answer then replaces frame_number_, and the hourglass lasts only for the jump.
    frame_number_ = stream_->GotoFrame(static_cast<int32_t>(std::min<int64_t>(n, INT32_MAX)));
  }
  // The picture changes only if the jump delivered a frame.
  ShowCurrentFrame();
  UpdateInfoLabels();
}

void Tfm_lkp_viewer::ToolButton17Click() {
  // There is nothing to save before a frame has been shown.
  if (shown_jpeg_.empty()) return;
  std::string file_name;
  if (!SaveFileDialog("", kPictureFilter, ".jpg", file_name)) return;
  SaveSnapshot(file_name);
}

std::string Tfm_lkp_viewer::SaveSnapshot(const std::string& file_name) {
  if (EndsWithText(file_name, ".bmp")) {
    shown_bitmap_.SaveToFile(file_name);
    return file_name;
  }
  // For example, "shot.png" is written as "shot.png.jpg".
  const std::string target = EndsWithText(file_name, ".jpg") ? file_name : file_name + ".jpg";
  SaveBufferToFile(shown_jpeg_.data(), static_cast<int64_t>(shown_jpeg_.size()), target);
  return target;
}

void Tfm_lkp_viewer::ToolButton18Click() {
  const std::string name = SelectedName();
  if (name.empty()) return;
  // Rewind opens the selected file paused on its first frame. OpenOrPlay then finds it open but
  // not running and starts the timer.
  StopPlayback();
  current_path_ = JoinPath(record_folder_(), name);
  Rewind();
  OpenOrPlay(false);
}

void Tfm_lkp_viewer::ToolButton19Click() {
  const std::string name = SelectedName();
  if (name.empty()) return;
  // Stopping closes any open recording before the question, since it may be the one deleted.
  StopPlayback();
  const std::string path = JoinPath(record_folder_(), name);
  if (!FileExists(path)) return;
  if (MessageDlg(kDeleteQuestion + name + "?", TMsgDlgType::mtConfirmation,
                 TMsgDlgButtons::mbYesNo) != mrYes) {
    return;
  }
  try {
    DeleteFile(path);
  } catch (const EOSError& error) {
    // A failed delete is shown, and the list is still read again below.
    MessageDlg(error.what(), TMsgDlgType::mtError, TMsgDlgButtons::mbOK);
  }
  FillRecordList();
  // If the deleted file was current_path_, the path is cleared and nothing opens until the next
  // command; otherwise that recording reopens.
  Rewind();
}

bool Tfm_lkp_viewer::AskRecordingTarget(const std::string& proposed, std::string& target) {
  target = proposed;
  return SaveFileDialog("", kRecordingFilter, ".jfs", target);
}

void Tfm_lkp_viewer::ToolButton20Click() {
  const std::string name = SelectedName();
  if (name.empty()) return;
  StopPlayback();
  const std::string source = JoinPath(record_folder_(), name);
  std::string target;
  // Nothing is copied when the file is gone or the dialog is cancelled. The proposed name is the
  // bare file name.
  if (FileExists(source) && AskRecordingTarget(name, target)) CopyFileChecked(source, target, 1);
}

void Tfm_lkp_viewer::ToolButton9Click() {
  // Copies the recording opened last (current_path_), not the list selection, and closes it first.
  StopPlayback();
  std::string target;
  if (!current_path_.empty() && FileExists(current_path_) &&
      AskRecordingTarget(FileNamePart(current_path_), target)) {
    CopyFileChecked(current_path_, target, 1);
  }
}

}  // namespace lkp
