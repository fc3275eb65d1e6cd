#pragma once
// The form base every window of the programs derives from: a top-level Qt widget whose object
// name is the window's design name, whose children are found by their component names, and
// which behaves as the design's windows do (modal runs with a result, close query, stay-on-top
// and centring hints, a window without a close box that only hides).

#include <QWidget>
#include <functional>
#include <string>

#include "platform/colors.h"
#include "platform/exceptions.h"
#include "platform/qt_text.h"

class QEventLoop;

namespace lkp {

enum TModalResult : int {
  mrNone = 0,
  mrOk = 1,
  mrCancel = 2,
  mrAbort = 3,
  mrRetry = 4,
  mrIgnore = 5,
  mrYes = 6,
  mrNo = 7,
};

enum class TPosition { poDesigned, poScreenCenter, poMainFormCenter };

class TForm : public QWidget {
  Q_OBJECT

 public:
  explicit TForm(const std::string& name, QWidget* owner = nullptr);
  ~TForm() override;

  std::string Name() const { return FromQString(objectName()); }
  std::string Caption() const { return FromQString(windowTitle()); }
  void SetCaption(const std::string& caption) { setWindowTitle(ToQString(caption)); }
  void SetColor(TColor color);

  // The child whose component name is `name`; raises when the window has none of that type.
  template <class T>
  T& Child(const std::string& name) const {
    T* child = findChild<T*>(ToQString(name));
    if (!child) throw Exception("Component " + name + " not found in " + Name());
    return *child;
  }

  void SetStayOnTop(bool on_top);
  void SetPosition(TPosition position) { position_ = position; }
  // Without a close box the title bar offers no close, and a close request only hides.
  void SetCloseBox(bool close_box);
  bool HasCloseBox() const { return close_box_; }

  // Runs the window modally; the result is the modal result that ended it (mrCancel when the
  // window was closed otherwise). A window holding the input goes on into the run as it stands.
  int ShowModal();
  // Shows the window as ShowModal does, above the program's window that has or last had the
  // focus and with every other window of the program taking no input, but returns at once: for
  // work the user watches before the window runs modally. Hiding the window ends the hold.
  void ShowHoldingInput();
  // In a modal run (not while only holding the input).
  bool IsModal() const { return modal_loop_ != nullptr; }
  int ModalResult() const { return modal_result_; }
  // Ends a modal run with `result` unless the close query refuses.
  void SetModalResult(int result);
  // Ends a modal run with mrCancel whatever the close query would say.
  void CancelModal();

  std::function<bool()> OnCloseQuery;  // false keeps the window open
  std::function<void()> OnShow;

 protected:
  virtual bool CloseQuery();
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  // Widens the window, where it may grow, so that the title bar can show its whole caption.
  void FitCaption();
  void Centre();
  // Whether the window was made transient for another window than its own parent's.
  bool KeepOverQuestionOwner();
  void EndModalRun(bool over_another_owner);

  TPosition position_ = TPosition::poDesigned;
  bool close_box_ = true;
  int modal_result_ = mrNone;
  QEventLoop* modal_loop_ = nullptr;
  bool holding_input_ = false;
};

// The application's main window, the one poMainFormCenter centres on.
void SetMainForm(TForm* form);
TForm* MainForm();
// The form that has the keyboard focus, or null.
TForm* ActiveForm();
// The program's window that has or last had the focus, while it is still shown: `any` is false
// when no shown window had it; `form` is null when that window is no form (a message box, a
// standard dialog).
struct TFocusedWindow {
  bool any = false;
  TForm* form = nullptr;
};
TFocusedWindow LastFocusedWindow();
// The window a question (a message box, a standard dialog, a modal form) opens over: `owner`,
// unless a shown window of the program stays on top and `owner` is not one: then that window,
// or the question would open under it with the keyboard held by it.
QWidget* QuestionOwner(QWidget* owner);
// Whether a modal window (a modal form, a message box, a standard dialog) is open.
bool ModalWindowOpen();
// For a program that is ending: every open modal window closes as its Cancel would, and while
// the main thread's quit request stands each one that opens does so at once, so no question
// holds up the end.
void CancelModalWindows();
bool ModalWindowsCancelled();
// The application title message boxes show.
void SetApplicationTitle(const std::string& title);
std::string ApplicationTitle();
// Lets the application handle its pending events, as a long job on the GUI thread must.
void ProcessMessages();

// The hourglass cursor for the scope's lifetime; scopes nest.
class THourglass {
 public:
  THourglass();
  ~THourglass();
  THourglass(const THourglass&) = delete;
  THourglass& operator=(const THourglass&) = delete;
};

}  // namespace lkp
