#include "platform/forms.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QEventLoop>
#include <QFontMetrics>
#include <QPointer>
#include <QScreen>
#include <QWindow>

#include "platform/controls.h"
#include "platform/message_loop.h"

namespace lkp {
namespace {

QPointer<TForm> g_main_form;
QPointer<QWidget> g_last_focused;
bool g_modal_windows_cancelled = false;

void CancelModalWindow(QWidget* window) {
  if (auto* form = qobject_cast<TForm*>(window)) {
    form->CancelModal();
  } else if (auto* dialog = qobject_cast<QDialog*>(window)) {
    dialog->reject();
  } else {
    window->close();
  }
}

// Once the program ends, a dialog that opens is rejected as soon as its own loop runs (forms
// refuse in ShowModal already).
class TModalCanceller : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
      auto* dialog = qobject_cast<QDialog*>(watched);
      if (dialog && dialog->isModal() && ModalWindowsCancelled())
        QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
    }
    return false;
  }
};

// Remembers the window that got the focus last; the program may sit in the tray or behind
// another program meanwhile, when no window of its own has the focus.
class TFocusTracker : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::WindowActivate && watched->isWidgetType()) {
      auto* widget = static_cast<QWidget*>(watched);
      if (widget->isWindow()) g_last_focused = widget;
    }
    return false;
  }
};

void TrackFocus() {
  static const bool installed = [] {
    qApp->installEventFilter(new TFocusTracker(qApp));
    return true;
  }();
  (void)installed;
}

bool StaysOnTop(const QWidget* window) {
  return window && window->window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

// The window that has the focus, or else the one that had it last while it is still shown.
QWidget* FocusedShownWindow() {
  QWidget* window = QApplication::activeWindow();
  if (!window) window = g_last_focused;
  return window && window->isVisible() ? window : nullptr;
}

QWindow* OwnWindowHandle(QWidget* owner) {
  return owner ? owner->window()->windowHandle() : nullptr;
}

// The last one that had the focus first.
QWidget* ShownStayOnTopWindow() {
  if (g_last_focused && g_last_focused->isVisible() && StaysOnTop(g_last_focused))
    return g_last_focused;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    const bool window_kind =
        window->windowType() == Qt::Window || window->windowType() == Qt::Dialog;
    if (window_kind && window->isVisible() && StaysOnTop(window)) return window;
  }
  return nullptr;
}

}  // namespace

TForm::TForm(const std::string& name, QWidget* owner) : QWidget(owner, Qt::Window) {
  setObjectName(ToQString(name));
  TrackFocus();
}

TForm::~TForm() {
  if (modal_loop_) modal_loop_->exit(mrCancel);
}

void TForm::SetColor(TColor color) {
  QPalette pal = palette();
  pal.setColor(QPalette::Window, ToQColor(color));
  setPalette(pal);
  setAutoFillBackground(true);
}

void TForm::SetStayOnTop(bool on_top) {
  setWindowFlag(Qt::WindowStaysOnTopHint, on_top);
}

void TForm::SetCloseBox(bool close_box) {
  close_box_ = close_box;
  setWindowFlag(Qt::CustomizeWindowHint, !close_box);
  setWindowFlag(Qt::WindowTitleHint, true);
  setWindowFlag(Qt::WindowSystemMenuHint, close_box);
  setWindowFlag(Qt::WindowCloseButtonHint, close_box);
  setWindowFlag(Qt::WindowMinMaxButtonsHint, close_box);
}

int TForm::ShowModal() {
  if (modal_loop_) throw Exception("Cannot make a visible window modal");
  if (ModalWindowsCancelled()) return mrCancel;
  QEventLoop loop;
  modal_loop_ = &loop;
  modal_result_ = mrNone;
  setWindowModality(Qt::ApplicationModal);
  const bool over_another_owner = KeepOverQuestionOwner();
  show();
  raise();
  activateWindow();
  QPointer<TForm> self(this);
  // Also when a handler's exception passes through the loop (the toolkit passes it on): the run is
  // over, so the window goes as after Cancel, and no later hide may reach a loop that is gone.
  struct TRunEnd {
    QPointer<TForm>& form;
    bool over_another_owner;
    ~TRunEnd() {
      if (form) form->EndModalRun(over_another_owner);
    }
  } run_end{self, over_another_owner};
  const int result = loop.exec();
  return self ? result : mrCancel;
}

void TForm::EndModalRun(bool over_another_owner) {
  modal_loop_ = nullptr;
  // The toolkit keeps the modality of a shown window.
  hide();
  setWindowModality(Qt::NonModal);
  if (over_another_owner) windowHandle()->setTransientParent(OwnWindowHandle(parentWidget()));
}

void TForm::ShowHoldingInput() {
  if (modal_loop_ || isVisible()) return;
  QWidget* caller = FocusedShownWindow();
  QWidget* owner = QuestionOwner(caller && caller != this ? caller : nullptr);
  winId();
  // The window manager keeps a window over the one it is transient for; a modal run that
  // follows keeps it there too.
  if (owner && owner != this) windowHandle()->setTransientParent(OwnWindowHandle(owner));
  setWindowModality(Qt::ApplicationModal);
  holding_input_ = true;
  show();
  raise();
  activateWindow();
}

bool TForm::KeepOverQuestionOwner() {
  QWidget* own_owner = parentWidget() ? parentWidget()->window() : nullptr;
  QWidget* owner = QuestionOwner(own_owner);
  if (!owner || owner == this || owner == own_owner) return false;
  // The window manager keeps a window over the one it is transient for.
  winId();
  windowHandle()->setTransientParent(OwnWindowHandle(owner));
  return true;
}

void TForm::SetModalResult(int result) {
  modal_result_ = result;
  if (result != mrNone && modal_loop_ && !close()) modal_result_ = mrNone;
}

void TForm::CancelModal() {
  if (!modal_loop_) return;
  modal_result_ = mrCancel;
  hide();
}

bool TForm::CloseQuery() {
  return OnCloseQuery ? OnCloseQuery() : true;
}

void TForm::closeEvent(QCloseEvent* event) {
  if (!close_box_ && event->spontaneous()) {
    // The window offers no close; a close from the window manager only hides it, and the
    // application does not end because its last window went away.
    event->ignore();
    hide();
    return;
  }
  if (!CloseQuery()) {
    event->ignore();
    return;
  }
  event->accept();
}

void TForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!event->spontaneous()) {
    MakeLabelsPlainText(*this);
    FitCaption();
    Centre();
    if (OnShow) OnShow();
  }
}

void TForm::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (holding_input_ && !event->spontaneous()) {
    holding_input_ = false;
    setWindowModality(Qt::NonModal);
  }
  if (modal_loop_ && !event->spontaneous())
    modal_loop_->exit(modal_result_ == mrNone ? mrCancel : modal_result_);
}

void TForm::FitCaption() {
  // A title bar shows its text in bold beside the window's icon and buttons.
  constexpr int kTitleBarButtonsPx = 110;
  QFont title_font = font();
  title_font.setBold(true);
  const int needed_px =
      QFontMetrics(title_font).horizontalAdvance(windowTitle()) + kTitleBarButtonsPx;
  if (width() < needed_px && maximumWidth() >= needed_px) resize(needed_px, height());
}

void TForm::Centre() {
  QRect area;
  if (position_ == TPosition::poScreenCenter) {
    if (const QScreen* screen = QGuiApplication::primaryScreen())
      area = screen->availableGeometry();
  } else if (position_ == TPosition::poMainFormCenter && g_main_form && g_main_form != this) {
    area = g_main_form->frameGeometry();
  }
  if (!area.isValid()) return;
  QRect placed(area.center() - QPoint(width() / 2, height() / 2), frameGeometry().size());
  // Centred on a small or half-hidden window, it could start off the screen.
  const QScreen* screen = QGuiApplication::screenAt(area.center());
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (screen) {
    const QRect available = screen->availableGeometry();
    placed.moveRight(std::min(placed.right(), available.right()));
    placed.moveBottom(std::min(placed.bottom(), available.bottom()));
    placed.moveLeft(std::max(placed.left(), available.left()));
    placed.moveTop(std::max(placed.top(), available.top()));
  }
  move(placed.topLeft());
}

void SetMainForm(TForm* form) {
  g_main_form = form;
}
TForm* MainForm() {
  return g_main_form;
}

TForm* ActiveForm() {
  for (QWidget* widget = QApplication::activeWindow(); widget; widget = widget->parentWidget())
    if (auto* form = qobject_cast<TForm*>(widget)) return form;
  return nullptr;
}

TFocusedWindow LastFocusedWindow() {
  QWidget* window = FocusedShownWindow();
  if (!window) return {};
  return {true, qobject_cast<TForm*>(window)};
}

QWidget* QuestionOwner(QWidget* owner) {
  if (StaysOnTop(owner)) return owner;
  QWidget* on_top = ShownStayOnTopWindow();
  return on_top ? on_top : owner;
}

bool ModalWindowOpen() {
  return QApplication::activeModalWidget() != nullptr;
}

void CancelModalWindows() {
  if (!g_modal_windows_cancelled) {
    g_modal_windows_cancelled = true;
    qApp->installEventFilter(new TModalCanceller(qApp));
  }
  // Each one's loop ends; nested loops return innermost first.
  QList<QPointer<QWidget>> windows;
  for (QWidget* window : QApplication::topLevelWidgets()) windows.append(window);
  for (const QPointer<QWidget>& window : windows)
    if (window && window->isVisible() && window->isModal()) CancelModalWindow(window);
}

bool ModalWindowsCancelled() {
  // Until the quit request is consumed: a program that runs on after its loop may ask again.
  return g_modal_windows_cancelled && QuitRequested();
}

namespace {
// Not the toolkit's display name: a title bar would repeat that after every other window's caption,
// and a caption that already names the program would then be cut.
std::string& ApplicationTitleText() {
  static std::string title;
  return title;
}
}  // namespace

void SetApplicationTitle(const std::string& title) {
  ApplicationTitleText() = title;
}

std::string ApplicationTitle() {
  return ApplicationTitleText();
}

void ProcessMessages() {
  QApplication::processEvents();
}

THourglass::THourglass() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
}
THourglass::~THourglass() {
  QApplication::restoreOverrideCursor();
}

}  // namespace lkp
