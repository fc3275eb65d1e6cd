/*
 * Paints the skin controls (TVTSButton, TPxoBevel) onto a canvas in a known colour and checks
 * single pixels for face, frame, corner and transparency. A pixel still equal to kBackground means
 * the control left it unpainted. A fixture with a three-page TPxoPageControl records OnPageChange
 * and OnChange calls in order. These tests check which events fire and in which order for program
 * and user selection, how the active tab colour is stored, and the tab gradient drawn by DrawTab.
 */
#include <gtest/gtest.h>
#include <QApplication>
#include <QEnterEvent>
#include <QPainter>
#include <QTabBar>
#include <vector>

#include "base/ul_pxo_du_bevel.h"
#include "base/ul_pxo_du_pgcontrol.h"
#include "base/vs_controls.h"

namespace lkp {
namespace {

// A colour no control uses by default, so any pixel still equal to it was left unpainted.
const QColor kBackground(0x10, 0x20, 0x30);

// The widget painted on a canvas of the parent's background colour.
QImage Paint(QWidget& widget) {
  // Render flags are left empty, so the widget's own background is not drawn and only what it
  // paints covers the fill.
  QImage canvas(widget.size(), QImage::Format_RGB32);
  canvas.fill(kBackground);
  widget.render(&canvas, QPoint(), QRegion(), QWidget::RenderFlags());
  return canvas;
}

QColor Pixel(const QImage& image, int x, int y) {
  return image.pixelColor(x, y);
}

TEST(VTSButton, GradientFaceRows) {
  struct Case {
    int face_height;
    bool soft;
    // With soft set, only the two rows at each edge of a 10-row face get colour and the middle is
    // left out.
    std::vector<int> painted_rows;  // face rows 1..h counted from the top of the button
  };
  const Case cases[] = {
      {10, false, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {10, true, {1, 2, 9, 10}},
      {11, false, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.face_height);
    TVTSButton button("b");
    // Two extra rows hold the frame: row 0 and row face_height + 1, so face rows are
    // 1..face_height.
    button.resize(40, c.face_height + 2);
    button.SetAlwaysShowBorder(true);
    button.SetHiddenFrame(true);
    button.SetGradStartColor(RGB(0, 0, 0));
    button.SetGradEndColor(RGB(200, 100, 50));
    button.SetGradSoft(c.soft);
    const QImage image = Paint(button);
    for (int y = 1; y <= c.face_height; ++y) {
      const bool painted =
          std::find(c.painted_rows.begin(), c.painted_rows.end(), y) != c.painted_rows.end();
      EXPECT_EQ(Pixel(image, 20, y) != kBackground, painted) << "row " << y;
    }
    // For a 10-row face half is 5, and row 2 is expected as (200/5, 100/5, (50+2)/5) = (40, 20,
    // 10): one rounded step toward the end colour.
    const int half = c.face_height / 2;
    if (!c.soft) {
      // Start colour at the edges, MulDiv steps toward the end colour.
      EXPECT_EQ(Pixel(image, 20, 1), QColor(0, 0, 0));
      EXPECT_EQ(Pixel(image, 20, c.face_height), QColor(0, 0, 0));
      EXPECT_EQ(Pixel(image, 20, 2), QColor(200 / half, 100 / half, (50 + half / 2) / half));
      EXPECT_EQ(Pixel(image, 1, 1), kBackground);  // the edge rows leave the corners
      EXPECT_NE(Pixel(image, 1, 2), kBackground);
    }
    // Only an odd face has a single middle row, row half + 1 (6 for 11), which reaches the end
    // colour.
    if (c.face_height % 2) {
      EXPECT_EQ(Pixel(image, 1, half + 1), QColor(200, 100, 50));
    }
  }
}

TEST(VTSButton, FrameHasCutCornersInTheDarkerColour) {
  TVTSButton button("b");
  button.resize(30, 12);
  button.SetAlwaysShowBorder(true);
  button.SetTransparent(true);
  button.SetBorderColor(RGB(100, 200, 50));
  const QImage image = Paint(button);
  // The corner colour is the border scaled by 0.6, the same factor DarkenColor is checked with
  // below.
  const QColor border(100, 200, 50), corner(60, 120, 30);
  EXPECT_EQ(Pixel(image, 0, 0), kBackground);
  EXPECT_EQ(Pixel(image, 29, 11), kBackground);
  EXPECT_EQ(Pixel(image, 1, 1), corner);
  EXPECT_EQ(Pixel(image, 2, 0), corner);
  EXPECT_EQ(Pixel(image, 28, 10), corner);
  EXPECT_EQ(Pixel(image, 10, 0), border);
  EXPECT_EQ(Pixel(image, 0, 6), border);
  EXPECT_EQ(Pixel(image, 29, 6), border);
  EXPECT_EQ(Pixel(image, 10, 11), border);
  EXPECT_EQ(Pixel(image, 10, 5), kBackground);  // transparent: no face
}

// The same picture with and without a click handler: only with one does the enter event make the
// button hot and the picture keep its colours.
TEST(VTSButton, WithoutClickHandlerLooksDisabledAndNeverGetsHot) {
  QImage picture(4, 4, QImage::Format_RGB32);
  picture.fill(QColor(255, 0, 0));
  picture.setPixelColor(0, 3, Qt::white);  // bottom-left: the transparent colour
  picture.setPixelColor(3, 0, Qt::white);
  for (const bool with_handler : {false, true}) {
    TVTSButton button("b");
    button.SetImage(picture);
    if (with_handler) button.SetOnClick([] {});
    // All three positions are (5, 5), inside the button, so the enter event counts as the mouse
    // entering it.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&button, &enter);
    EXPECT_EQ(button.State() == TVTSButton::stHot, with_handler);
    const QImage image = Paint(button);
    const QColor grey(51, 51, 51);  // round(255 / 3 * 0.6)
    EXPECT_EQ(Pixel(image, 3, 1), with_handler ? QColor(255, 0, 0) : grey);
    if (!with_handler) {
      EXPECT_EQ(Pixel(image, 6, 1), kBackground);   // the transparent pixel is left out
      EXPECT_EQ(Pixel(image, 10, 0), kBackground);  // no frame while not hot
    }
  }
}

TEST(VTSButton, DisabledStateAndColours) {
  TVTSButton button("b");
  button.SetOnClick([] {});
  button.SetEnabled(false);
  EXPECT_FALSE(button.GetEnabled());
  EXPECT_TRUE(button.IsDisabledLook());
  // Each channel times 0.6, rounded: 255 gives 153, 10 gives 6, and 1 stays 1.
  EXPECT_EQ(DarkenColor(RGB(255, 10, 1)), RGB(153, 6, 1));
  // White averages to 255, and 255 times 0.6 is 153.
  EXPECT_EQ(GreyColor(RGB(255, 255, 255)), RGB(153, 153, 153));
}

// The default box shape puts Color1 on the left and top edges and Color2 on the right and bottom,
// and leaves the inside unpainted.
TEST(PxoBevel, BoxAndFrameColours) {
  TPxoBevel bevel("Bevel1");
  bevel.resize(10, 8);
  bevel.SetColor1(RGB(255, 0, 0));
  bevel.SetColor2(RGB(0, 0, 255));
  const QColor c1(255, 0, 0), c2(0, 0, 255);
  QImage image = Paint(bevel);
  EXPECT_EQ(Pixel(image, 0, 0), c1);
  EXPECT_EQ(Pixel(image, 0, 7), c1);
  EXPECT_EQ(Pixel(image, 9, 0), c2);
  EXPECT_EQ(Pixel(image, 9, 7), c2);
  EXPECT_EQ(Pixel(image, 4, 4), kBackground);

  // The frame shape draws two outlines, the second one pixel further in, each with the colours
  // swapped. This leaves the outer bottom-right corner unpainted.
  bevel.SetShape(TBevelShape::bsFrame);
  image = Paint(bevel);
  EXPECT_EQ(Pixel(image, 0, 0), c1);
  EXPECT_EQ(Pixel(image, 1, 1), c2);
  EXPECT_EQ(Pixel(image, 8, 6), c2);
  EXPECT_EQ(Pixel(image, 7, 5), c1);
  EXPECT_EQ(Pixel(image, 9, 7), kBackground);
  // A second paint of the unchanged bevel must give the identical image.
  EXPECT_EQ(Paint(bevel), image);
  EXPECT_EQ(bevel.Color1(), RGB(255, 0, 0));
  EXPECT_EQ(bevel.Color2(), RGB(0, 0, 255));

  // The right line shape paints only the last two columns: Color1 at x 8 and Color2 at x 9.
  bevel.SetShape(TBevelShape::bsRightLine);
  image = Paint(bevel);
  EXPECT_EQ(Pixel(image, 8, 3), c1);
  EXPECT_EQ(Pixel(image, 9, 3), c2);
  EXPECT_EQ(Pixel(image, 7, 3), kBackground);
}

// Three pages named TabSheet1..3; each OnPageChange and OnChange call appends a string to events
// so tests can compare the order.
class PageControlTest : public ::testing::Test {
 protected:
  PageControlTest() {
    for (const char* name : {"TabSheet1", "TabSheet2", "TabSheet3"}) {
      auto* page = new TTabSheet(name, &control);
      page->SetCaption(name);
      control.AddPage(page);
    }
    control.OnPageChange = [this](TPxoPageControl&, int index) {
      events.push_back("page " + std::to_string(index));
    };
    control.OnChange = [this](TPxoPageControl&) { events.push_back("change"); };
  }

  TPxoPageControl control{"PageControl1"};
  std::vector<std::string> events;
};

// Page 0 is active after the pages are added, so selecting it again fires nothing; a real change
// fires OnPageChange and then OnChange.
TEST_F(PageControlTest, SelectPageFiresPageChangeBeforeChangeOnlyOnAChange) {
  control.SelectPage(0);
  EXPECT_TRUE(events.empty());
  control.SelectPage(2);
  EXPECT_EQ(events, (std::vector<std::string>{"page 2", "change"}));
  events.clear();
  control.SetActivePage(control.Page(1));
  EXPECT_EQ(events, (std::vector<std::string>{"page 1", "change"}));
}

// A pick on the tab bar, unlike SelectPage, fires OnChange first and OnPageChange second.
TEST_F(PageControlTest, UserPickFiresChangeThenPageChange) {
  control.findChild<QTabBar*>()->setCurrentIndex(2);
  EXPECT_EQ(events, (std::vector<std::string>{"change", "page 2"}));
  EXPECT_EQ(control.ActivePage(), control.Page(2));
}

// The active tab colour is kept in the active page's Tag. Selecting index 7, past the three pages,
// leaves no active page; after that the colour reads clNone and a new colour reaches no page.
TEST_F(PageControlTest, ActiveTabColourNeedsAnActivePage) {
  control.SetActiveTabColor(RGB(1, 2, 3));
  EXPECT_EQ(control.Page(0)->Tag(), RGB(1, 2, 3));
  control.SelectPage(7);
  EXPECT_EQ(control.ActivePage(), nullptr);
  EXPECT_EQ(control.ActiveTabColor(), clNone);
  control.SetActiveTabColor(RGB(9, 9, 9));
  EXPECT_EQ(control.Page(0)->Tag(), RGB(1, 2, 3));
}

TEST_F(PageControlTest, TabGradientRunsFromButtonFaceToThePageColour) {
  control.Page(0)->SetTag(RGB(0, 0, 255));
  control.SetGradSoft(false);
  QImage canvas(60, 20, QImage::Format_RGB32);
  QPainter painter(&canvas);
  control.DrawTab(painter, 0, QRect(0, 0, 60, 20), false);
  painter.end();
  EXPECT_EQ(canvas.pixelColor(0, 10), ToQColor(clBtnFace));
  const QColor last = canvas.pixelColor(58, 18);  // inactive top tab: w = 59
  EXPECT_GT(last.blue(), 240);
  EXPECT_LT(last.red(), 10 + ToQColor(clBtnFace).red() / 59);
  // Column 59 is outside the inactive tab's 59-pixel width and keeps the palette's window colour.
  EXPECT_EQ(canvas.pixelColor(59, 10), control.palette().color(QPalette::Window));
}

}  // namespace
}  // namespace lkp
