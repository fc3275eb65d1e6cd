#include "platform/window_gate.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <functional>
#include <string>

namespace lkp {
namespace {

constexpr QRgb kSecretColour = qRgb(255, 0, 0);

// A window whose content shows in a colour of its own, with controls to type into and press.
class GuardedWindow : public QWidget {
 public:
  GuardedWindow() {
    resize(240, 120);
    auto* secret = new QLabel("secret", this);
    secret->setGeometry(0, 0, 240, 60);
    secret->setAutoFillBackground(true);
    QPalette palette = secret->palette();
    palette.setColor(QPalette::Window, QColor(kSecretColour));
    secret->setPalette(palette);
    edit = new QLineEdit(this);
    edit->setGeometry(0, 60, 120, 30);
    button = new QPushButton("Stop", this);
    button->setGeometry(120, 60, 120, 30);
    off = new QPushButton("Off", this);
    off->setGeometry(0, 90, 120, 30);
    off->setEnabled(false);
  }
  QLineEdit* edit;
  QPushButton* button;
  QPushButton* off;  // disabled by the program itself
};

bool ShowsColour(QWidget& window, QRgb colour) {
  const QImage image = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) == colour) return true;
  return false;
}

// Whether the user can reach any of the content: see it, click it or type into it.
bool ContentReachable(GuardedWindow& window) {
  for (QWidget* control :
       {static_cast<QWidget*>(window.edit), static_cast<QWidget*>(window.button)}) {
    if (control->isEnabled()) return true;
    const QPoint centre = control->geometry().center();
    if (window.childAt(centre) == control) return true;
  }
  return ShowsColour(window, kSecretColour);
}

void Settle() {
  QApplication::processEvents();
  QApplication::processEvents();
}

// However the window comes up, its content stays out of reach until the password; a refusal
// leaves it minimised and covered, and the next coming up asks again.
TEST(WindowGate, CoversAWindowComingUpUntilThePassword) {
  struct Way {
    const char* name;
    std::function<void(QWidget&)> put_away;
    std::function<void(QWidget&)> bring_up;
  };
  const Way ways[] = {
      {"shown from hidden", [](QWidget& w) { w.hide(); }, [](QWidget& w) { w.show(); }},
      {"restored from minimised", [](QWidget& w) { w.showMinimized(); },
       [](QWidget& w) { w.showNormal(); }},
  };
  for (const Way& way : ways) {
    for (const bool right : {true, false}) {
      SCOPED_TRACE(std::string(way.name) + (right ? ", right password" : ", wrong password"));
      GuardedWindow window;
      int asked = 0;
      bool reachable_while_asked = true;
      std::string password;
      TWindowGate gate(
          window, [&] { return password; },
          [&](const std::string& expected) {
            ++asked;
            EXPECT_EQ(expected, "tajné");
            EXPECT_TRUE(window.isVisible());
            reachable_while_asked = ContentReachable(window);
            return right;
          });
      window.show();
      EXPECT_FALSE(gate.Covered());
      password = "tajné";  // set while the window is up: the user is in already
      Settle();
      EXPECT_TRUE(ContentReachable(window));
      way.put_away(window);
      Settle();
      EXPECT_TRUE(gate.Covered()) << "covered while away, for the task bar's pictures too";
      way.bring_up(window);
      EXPECT_TRUE(gate.Covered()) << "before the window is first painted";
      Settle();
      EXPECT_EQ(asked, 1);
      EXPECT_FALSE(reachable_while_asked);
      EXPECT_TRUE(window.isVisible());
      EXPECT_EQ(window.isMinimized(), !right);
      EXPECT_EQ(gate.Covered(), !right);
      EXPECT_EQ(ContentReachable(window), right);
      EXPECT_FALSE(window.off->isEnabled()) << "what the program disabled stays so";
      if (right) continue;
      Settle();
      window.showNormal();
      Settle();
      EXPECT_EQ(asked, 2) << "asked again at the next restore";
      window.hide();
    }
  }
}

// The gate as the programs' own commands meet it (a second start, the tray): the window is not
// shown by the gate itself, and a window let in is not asked about again.
TEST(WindowGate, PassAsksOnlyForAWindowNotLetIn) {
  struct Case {
    const char* name;
    std::string password;
    bool can_ask;  // a run without a display cannot
    bool answer;
    bool passes;
    int asked;
  };
  const Case cases[] = {
      {"no password", "", true, false, true, 0},
      {"the right password", "heslo", true, true, true, 1},
      {"a wrong password", "heslo", true, false, false, 1},
      {"nobody to ask", "heslo", false, true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GuardedWindow window;
    int asked = 0;
    TAskPassword ask;
    if (c.can_ask) {
      ask = [&](const std::string&) {
        ++asked;
        return c.answer;
      };
    }
    TWindowGate gate(
        window, [&] { return c.password; }, ask);
    EXPECT_EQ(gate.Pass(), c.passes);
    EXPECT_FALSE(window.isVisible());
    if (c.passes) {
      window.show();
      Settle();
      EXPECT_FALSE(gate.Covered());
      EXPECT_TRUE(gate.Pass());
    }
    EXPECT_EQ(asked, c.asked);
  }
}

// Work that keeps messages flowing while it waits (a device settling) holds the gate: a window
// that comes up meanwhile stays covered, and it is asked for only once the work has returned.
TEST(WindowGate, AHoldPutsTheQuestionOffUntilItEnds) {
  GuardedWindow window;
  int asked = 0;
  TWindowGate gate(
      window, [] { return std::string("heslo"); },
      [&](const std::string&) {
        ++asked;
        return true;
      });
  {
    const TWindowGate::THold hold(gate);
    const TWindowGate::THold nested(gate);
    window.show();
    Settle();  // what a wait inside the work dispatches
    EXPECT_TRUE(gate.Covered());
    EXPECT_FALSE(ContentReachable(window));
    EXPECT_FALSE(gate.Pass()) << "a command asks nobody either";
  }
  EXPECT_EQ(asked, 0) << "not from the hold's end itself";
  Settle();
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(gate.Covered());
  EXPECT_TRUE(ContentReachable(window));
}

}  // namespace
}  // namespace lkp
