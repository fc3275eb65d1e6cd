#pragma once
// A password in front of a window: whenever the window comes up from hidden or minimised, its
// content stays covered and takes no input until the password is given. A refusal leaves the
// window minimised, so that it can still be reached; a click on the cover asks again.

#include <QObject>
#include <QPointer>
#include <functional>
#include <string>
#include <vector>

class QWidget;
class QWindow;

namespace lkp {

// Asks for the password; true only when the entry equals `expected` exactly.
using TAskPassword = std::function<bool(const std::string& expected)>;

class TWindowGate : public QObject {
  Q_OBJECT

 public:
  // `password` is read whenever the gate is met (empty: the window is open to anybody); without
  // `ask` (a run without a display) a set password is never passed. The window's own class keeps
  // the gate and ends it first, since `password` reads that class.
  TWindowGate(QWidget& window, std::function<std::string()> password, TAskPassword ask);
  ~TWindowGate() override;

  // Whether the user may reach the content: at once while the window is up and was let in, or
  // when no password is set; otherwise when the user types it. The window is not shown here.
  bool Pass();
  // The same without asking: the window is up and was let in, or no password is set.
  bool Passed() const;
  bool Covered() const;

  // While a hold lives the gate asks nobody (Pass refuses what it would ask for): a window that
  // comes up stays covered and is asked for once the last hold has ended. Work that keeps
  // messages flowing while it waits must not find a modal prompt running inside its wait.
  class THold {
   public:
    explicit THold(TWindowGate& gate);
    ~THold();
    THold(const THold&) = delete;
    THold& operator=(const THold&) = delete;

   private:
    TWindowGate& gate_;
  };

 signals:
  // The user was let in (or came in while no password is set).
  void Opened();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool Up() const;
  void Arrive();
  void Open();
  // The window came up behind the gate: asks once, and on a refusal minimises it again.
  void AskArrived();
  // Asks for a window shown with its cover (also a minimised one that a desktop without a window
  // manager keeps on the screen), and lets it in on the password.
  void AskOverCover();
  void Cover();
  void Uncover();
  void WatchSurface();
  void SurfaceExposed(bool exposed);

  QWidget& window_;
  const std::function<std::string()> password_;
  const TAskPassword ask_;
  QWidget* cover_;
  std::vector<QPointer<QWidget>> disabled_;  // the content the cover took from the user
  bool open_ = false;
  bool asking_ = false;
  int holds_ = 0;
  bool ask_after_holds_ = false;
  QPointer<QWindow> surface_;  // the window on the screen, once it has been created
  // A window minimised while shown, watched for its coming back on the screen.
  enum class TMinimised { kNotWatched, kOnScreen, kTakenOff };
  TMinimised minimised_ = TMinimised::kNotWatched;
};

}  // namespace lkp
