#include "platform/window_gate.h"

#include <QContextMenuEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <utility>

namespace lkp {
namespace {

// Hides the content, keeps the keyboard from it and asks again when clicked.
class TGateCover : public QWidget {
 public:
  TGateCover(QWidget& window, std::function<void()> on_click)
      : QWidget(&window), on_click_(std::move(on_click)) {
    setObjectName("GateCover");
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    hide();
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    event->accept();
    on_click_();
  }
  void keyPressEvent(QKeyEvent* event) override { event->accept(); }
  // Else the window's own menu would open from under the cover.
  void contextMenuEvent(QContextMenuEvent* event) override { event->accept(); }
  void wheelEvent(QWheelEvent* event) override { event->accept(); }
  // Tab must not lead out of the cover into the content.
  bool focusNextPrevChild(bool) override { return false; }

 private:
  const std::function<void()> on_click_;
};

}  // namespace

TWindowGate::TWindowGate(QWidget& window, std::function<std::string()> password, TAskPassword ask)
    : window_(window), password_(std::move(password)), ask_(std::move(ask)) {
  cover_ =
      new TGateCover(window, [this] { QTimer::singleShot(0, this, &TWindowGate::AskOverCover); });
  window.installEventFilter(this);
}

TWindowGate::~TWindowGate() {
  window_.removeEventFilter(this);
  if (surface_) surface_->removeEventFilter(this);
}

bool TWindowGate::Covered() const {
  return !cover_->isHidden();
}

bool TWindowGate::Up() const {
  return window_.isVisible() && !window_.isMinimized();
}

TWindowGate::THold::THold(TWindowGate& gate) : gate_(gate) {
  ++gate_.holds_;
}

TWindowGate::THold::~THold() {
  if (--gate_.holds_ > 0 || !std::exchange(gate_.ask_after_holds_, false)) return;
  QTimer::singleShot(0, &gate_, &TWindowGate::AskArrived);
}

bool TWindowGate::Pass() {
  if (open_) return true;
  const std::string password = password_();
  if (!password.empty()) {
    if (!ask_ || asking_ || holds_ > 0) return false;
    asking_ = true;
    const bool passed = ask_(password);
    asking_ = false;
    if (!passed) return false;
  }
  Open();
  return true;
}

bool TWindowGate::Passed() const {
  return open_ || password_().empty();
}

void TWindowGate::Open() {
  open_ = true;
  Uncover();
  emit Opened();
}

bool TWindowGate::eventFilter(QObject* watched, QEvent* event) {
  if (watched == surface_ && event->type() == QEvent::Expose) {
    SurfaceExposed(surface_->isExposed());
    return false;
  }
  if (watched != &window_) return false;
  switch (event->type()) {
    case QEvent::WindowStateChange:
      minimised_ = window_.isMinimized() && window_.isVisible() ? TMinimised::kOnScreen
                                                                : TMinimised::kNotWatched;
      [[fallthrough]];
    case QEvent::Show:
      WatchSurface();
      if (Up()) {
        Arrive();
        break;
      }
      if (!window_.isMinimized()) break;
      [[fallthrough]];
    case QEvent::Hide:
      if (!window_.isVisible()) minimised_ = TMinimised::kNotWatched;
      // Minimised stands in for hidden where there is no notification area to hide into.
      open_ = false;
      if (!password_().empty()) Cover();
      break;
    case QEvent::Resize:
      cover_->setGeometry(window_.rect());
      break;
    case QEvent::ChildAdded:
      // A control made later would stack above the cover.
      if (Covered())
        QTimer::singleShot(0, this, [this] {
          if (Covered()) Cover();
        });
      break;
    default:
      break;
  }
  return false;
}

void TWindowGate::WatchSurface() {
  // Only on X11 is a window back on the screen a window the window manager restored; an
  // offscreen run, for one, shows a minimised window again at will.
  if (surface_ || !window_.windowHandle() || QGuiApplication::platformName() != "xcb") return;
  surface_ = window_.windowHandle();
  surface_->installEventFilter(this);
}

// The toolkit reads the window manager's state of the window only when it gets to the notice of
// a change: on a busy machine a restore that follows the program's own minimising closely is
// then read twice as "normal", and the window would stay minimised to the toolkit while it is on
// the screen, covered and never asked. Being taken off the screen and put back is told in order,
// so that is taken as the restore, for a window minimised while it was shown. A desktop without a
// window manager never takes a minimised window off the screen: there the cover asks when clicked.
void TWindowGate::SurfaceExposed(bool exposed) {
  if (minimised_ == TMinimised::kNotWatched || !window_.isMinimized()) {
    minimised_ = TMinimised::kNotWatched;
  } else if (!exposed) {
    minimised_ = TMinimised::kTakenOff;
  } else if (minimised_ == TMinimised::kTakenOff) {
    minimised_ = TMinimised::kOnScreen;
    window_.setWindowState(window_.windowState() & ~Qt::WindowMinimized);
  }
}

void TWindowGate::Arrive() {
  if (open_) return;
  if (password_().empty()) {
    Open();
    return;
  }
  // Before the window is painted: nothing of the content may show, even for a moment.
  Cover();
  QTimer::singleShot(0, this, &TWindowGate::AskArrived);
}

void TWindowGate::AskArrived() {
  if (Up()) AskOverCover();
}

void TWindowGate::AskOverCover() {
  if (open_ || asking_ || !window_.isVisible()) return;
  if (holds_ > 0) {
    ask_after_holds_ = true;
    return;
  }
  if (!Pass()) {
    // A window hidden meanwhile (into the tray, or as the program ends) stays hidden.
    if (window_.isVisible() && !window_.isMinimized()) window_.showMinimized();
  } else if (window_.isMinimized()) {
    window_.showNormal();  // let in through the cover of a window nothing could restore
  }
}

void TWindowGate::Cover() {
  cover_->setGeometry(window_.rect());
  for (QObject* child : window_.children()) {
    auto* widget = qobject_cast<QWidget*>(child);
    if (!widget || widget == cover_ || widget->isWindow() || !widget->isEnabled()) continue;
    widget->setEnabled(false);
    disabled_.emplace_back(widget);
  }
  cover_->show();
  cover_->raise();
  cover_->setFocus();
}

void TWindowGate::Uncover() {
  if (!Covered()) return;
  cover_->hide();
  for (const QPointer<QWidget>& widget : disabled_)
    if (widget) widget->setEnabled(true);
  disabled_.clear();
}

}  // namespace lkp
