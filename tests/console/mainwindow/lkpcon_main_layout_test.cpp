// The main window's layout: the live picture as large as its proportions allow at the left edge,
// under the banner band only when that is shown, and the status line always on the tool bar.
#include <gtest/gtest.h>

#include <QWidget>
#include <cstdlib>
#include <memory>

#include "base/kv_lang_manager.h"
#include "console/mainwindow/lkpcon_fm_main.h"
#include "console/mainwindow/lkpcon_main_layout.h"
#include "console/settings/lkpcon_store.h"
#include "platform/forms.h"
#include "platform/message_loop.h"
#include "platform/window_snapshot.h"
#include "support/message_waits.h"
#include "support/xdg_sandbox.h"

namespace lkp {
namespace {

using test::WaitUntil;

// Timeout in milliseconds for WaitUntil while waiting for the first picture after a start: 60000
// gives the engine one minute.
constexpr int kStartMs = 60000;

// Checks the pure layout function alone, with no window. Judging by the expected rects, 26 is the
// tool bar's height and 20 the status line's. The bars stack at the bottom, and the picture keeps
// the frame's proportions in the room above them.
TEST(MainWindowLayoutRule, PicturesKeepTheirProportionsInWhatTheBarsLeave) {
  struct Case {
    const char* what;
    TMainLayoutInput input;
    QRect picture;
    QRect status_line;
    QRect tool_bar;
  };
  const QSize banner(320, 100);
  // Worked case one: 336x280 minus the 46 px of bars leaves 336x234. 4:3 at height 234 gives width
  // 312, so the height decides. With the banner at 800x700, the room is 554 high from y=100, and
  // 554*4/3=738.67 rounds to 739. In the portrait case, 654*3/4=490.5 rounds to 491. When the bars
  // are higher than the window, the bars go to negative y, 30-46=-16, and the picture is empty.
  const Case cases[] = {
      {"default size, 4:3, the height decides",
       {{336, 280}, banner, false, false, 26, 20, {320, 240}},
       {0, 0, 312, 234},
       {0, 234, 336, 20},
       {0, 254, 336, 26}},
      {"enlarged, the width decides",
       {{800, 700}, banner, false, false, 26, 20, {320, 240}},
       {0, 0, 800, 600},
       {0, 654, 800, 20},
       {0, 674, 800, 26}},
      {"banner shown: under it, and its height is taken",
       {{800, 700}, banner, true, false, 26, 20, {320, 240}},
       {0, 100, 739, 554},
       {0, 654, 800, 20},
       {0, 674, 800, 26}},
      {"small view: no bars",
       {{260, 230}, banner, false, true, 26, 20, {320, 240}},
       {0, 0, 260, 195},
       {},
       {}},
      {"small view with the banner",
       {{260, 230}, banner, true, true, 26, 20, {320, 240}},
       {0, 100, 173, 130},
       {},
       {}},
      {"portrait frame",
       {{800, 700}, banner, false, false, 26, 20, {480, 640}},
       {0, 0, 491, 654},
       {0, 654, 800, 20},
       {0, 674, 800, 26}},
      {"no frame yet: the whole room",
       {{336, 280}, banner, false, false, 26, 20, {}},
       {0, 0, 336, 234},
       {0, 234, 336, 20},
       {0, 254, 336, 26}},
      {"a window smaller than its bars",
       {{100, 30}, banner, false, false, 26, 20, {320, 240}},
       {0, 0, 0, 0},
       {0, -16, 100, 20},
       {0, 4, 100, 26}},
  };
  for (const Case& c : cases) {
    const TMainLayout layout = MainWindowLayout(c.input);
    EXPECT_EQ(layout.picture, c.picture) << c.what;
    // In small view the bars are hidden, so their expected rects are empty and not compared.
    if (!c.input.small_view) {
      EXPECT_EQ(layout.status_line, c.status_line) << c.what;
      EXPECT_EQ(layout.tool_bar, c.tool_bar) << c.what;
    }
    // A shown banner sits at the origin at its own size, and a hidden one gives an empty rect.
    EXPECT_EQ(layout.banner, c.input.banner_shown ? QRect(QPoint(0, 0), banner) : QRect())
        << c.what;
  }
}

// The real window watching the local "Test pattern" (320 x 240).
class MainWindowLayout : public ::testing::Test {
 protected:
  // Runs before Open constructs the window, so the window reads these at construction. Source 4 is
  // the entry the windows test shows as the local camera, fed here by the 320x240 device named
  // "Test pattern". Records go into the sandbox.
  void SetUp() override {
    SetApplicationTitle("Larkos Pro Console");
    store_.Write(rk::RK_LKPCON_STOP, 1);
    store_.Write(rk::RK_LKPCON_LG, 1);
    store_.Write(rk::RK_LKPCON_VS, 4);
    store_.Write(rk::RK_LKPCON_LDNAME, "Test pattern");
    store_.Write(rk::RK_LKPCON_STMD, sandbox_.File("records"));
  }
  // The window goes first, while the environment it was built under is still set. A quit request
  // left by a close is then drained so the next test does not see it.
  void TearDown() override {
    window_.reset();
    unsetenv("LKP_MAKER_HOST");
    if (QuitRequested()) RunMessageLoop();
  }
  // The variable is set before construction. These tests show an empty host hides the banner band
  // and a given host shows it.
  void Open(const char* maker_host) {
    setenv("LKP_MAKER_HOST", maker_host, 1);
    window_ = std::make_unique<Tfm_lkpcon_main>("/opt/larkos/lkpcon", true);
    window_->CreateServices(false);
    LangManager().SetLanguage(kvlEnglish);
    window_->show();
  }
  bool BannerShown() const { return window_->findChild<QWidget*>("BannerImage1")->isVisible(); }
  // What the user sees, checked from the outside: bars at the bottom, the picture with the
  // frame's proportions filling the room left between them and the banner.
  void ExpectFitted(const char* what, bool frame_known) {
    SCOPED_TRACE(what);
    const QRect picture = window_->PictureRect();
    // 100 is the banner band's height, the same as the banner size used in the rule test.
    const int top = BannerShown() ? 100 : 0;
    int bottom = window_->height();
    // In small view there are no bars, so the room reaches the window's bottom.
    if (!window_->SmallView()) {
      const QRect tool_bar = window_->ToolBarRect();
      const QRect status = window_->StatusLineRect();
      // QRect::bottom() is inclusive, so a tool bar flush with the edge ends at height-1.
      EXPECT_EQ(tool_bar.bottom(), window_->height() - 1);
      EXPECT_EQ(tool_bar.width(), window_->width());
      EXPECT_EQ(status.bottom() + 1, tool_bar.top());
      EXPECT_EQ(status.width(), window_->width());
      bottom = status.top();
    }
    EXPECT_EQ(picture.left(), 0);
    EXPECT_EQ(picture.top(), top);
    // Only an upper bound, because when the width decides, the picture ends above the status line.
    EXPECT_LE(picture.bottom() + 1, bottom);
    EXPECT_LE(picture.width(), window_->width());
    // Before the first frame, the picture may take the whole room with no proportions to keep.
    if (!frame_known) return;
    // One side fills the room; the other keeps 4:3 to the pixel.
    const bool width_fills = picture.width() == window_->width();
    // The tolerance of 0.5 allows rounding, as in 554*4/3=738.67 drawn as 739.
    const bool height_fills = picture.bottom() + 1 == bottom;
    EXPECT_TRUE(width_fills || height_fills);
    if (width_fills) {
      EXPECT_NEAR(picture.height(), picture.width() * 3.0 / 4.0, 0.5);
    } else {
      EXPECT_NEAR(picture.width(), picture.height() * 4.0 / 3.0, 0.5);
    }
  }
  // EngineControl(false) starts the engine, and true stops it, as the later steps show.
  // Dispatching after the first picture lets the layout follow the frame's size.
  void StartAndWaitForAPicture() {
    ASSERT_TRUE(window_->EngineControl(false));
    ASSERT_TRUE(WaitUntil([&] { return !window_->DisplayedPicture().Empty(); }, kStartMs));
    DispatchThreadMessages();
  }

  // Members are destroyed in reverse order, so the window goes before the store and the sandbox it
  // writes into.
  test::XdgSandbox sandbox_;
  TLkpconStore store_;
  std::unique_ptr<Tfm_lkpcon_main> window_;
};

TEST_F(MainWindowLayout, WithoutAMakersHostTheBannerBandIsHiddenAndThePictureFills) {
  Open("");
  EXPECT_FALSE(BannerShown());
  ExpectFitted("before the first frame", false);
  StartAndWaitForAPicture();
  ExpectFitted("default size, running", true);
  // At the default size the height decides, so the picture reaches exactly down to the status
  // line, as in the rule test's 234.
  EXPECT_EQ(window_->PictureRect().height(), window_->StatusLineRect().top());
  window_->resize(800, 700);
  ExpectFitted("enlarged", true);
  EXPECT_EQ(window_->PictureRect().width(), 800);
  // After a stop, the last picture must stay fitted.
  ASSERT_TRUE(window_->EngineControl(true));
  ExpectFitted("enlarged, stopped", true);
  window_->resize(336, 280);
  ExpectFitted("default size, stopped", true);
  window_->ToggleSmallView();
  window_->resize(260, 230);
  ExpectFitted("small view", true);
  EXPECT_EQ(window_->PictureRect().width(), 260);
  window_->ToggleSmallView();
  ExpectFitted("back to the normal view", true);
}

// The tool bar's face is the panel's gradient from end to end: never the window's black.
TEST_F(MainWindowLayout, TheToolBarIsPaintedOverItsWholeWidthAtEverySize) {
  Open("");
  StartAndWaitForAPicture();
  // The widths include ones wider and narrower than the default, and one wide but short window.
  for (const QSize size : {QSize(800, 700), QSize(1200, 700), QSize(336, 280), QSize(1000, 500)}) {
    SCOPED_TRACE(size.width());
    window_->resize(size);
    // Lets the resize repaint before the grab.
    DispatchThreadMessages();
    const QImage client = window_->grab().toImage();
    const QRect tool_bar = window_->ToolBarRect();
    ASSERT_EQ(tool_bar.width(), size.width());
    // A row two pixels inside the tool bar. The scan stops at the first pixel darker than gray
    // 0x40 and records its x.
    const int row = tool_bar.top() + 2;
    int black_from = -1;
    for (int x = 0; x < client.width() && black_from < 0; ++x)
      if (qGray(client.pixel(x, row)) < 0x40) black_from = x;
    EXPECT_EQ(black_from, -1) << "black from x=" << black_from << " of " << client.width();
  }
}

TEST_F(MainWindowLayout, WithAMakersHostThePictureSitsUnderTheBanner) {
  // Any host given makes the banner band shown, so the picture starts at y=100.
  Open("127.0.0.1:9");
  EXPECT_TRUE(BannerShown());
  StartAndWaitForAPicture();
  ExpectFitted("default size", true);
  window_->resize(900, 500);
  ExpectFitted("enlarged", true);
  ASSERT_TRUE(window_->EngineControl(true));
  ExpectFitted("stopped", true);
  window_->ToggleSmallView();
  ExpectFitted("small view", true);
}

}  // namespace
}  // namespace lkp
