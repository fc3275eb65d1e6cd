/*
 * Builds a page control from a custom tab strip placed over a stacked widget, with a blank widget
 * that shows when no page is active. The control keeps the page list and the active index. The
 * strip asks the control for tab sizes and leaves the painting of every tab to DrawTab, which
 * works in one reused bitmap. Changes made in code go through SelectPage or SetActivePage. A tab
 * picked by the user first asks OnChanging. The changing_by_code_ flag stops the strip's own
 * currentChanged signal from coming back in while code moves the strip.
 */
#include "base/ul_pxo_du_pgcontrol.h"

#include <QBoxLayout>
#include <QPainter>
#include <QStackedWidget>
#include <algorithm>

#include "base/imgtools.h"
#include "platform/qt_text.h"

namespace lkp {

class TPxoPageControl::TTabStrip : public QTabBar {
 public:
  explicit TTabStrip(TPxoPageControl& owner) : QTabBar(&owner), owner_(owner) {
    setDrawBase(false);
    setExpanding(false);
    // Every tab stays in sight: the strip asks for room for all of them, in either language.
    setUsesScrollButtons(false);
    setElideMode(Qt::ElideNone);
  }

 protected:
  QSize tabSizeHint(int index) const override {
    const QFontMetrics metrics(font());
    // On the right, every tab gets the width of the widest bold caption plus 8. On top, each tab
    // fits its own caption measured in bold, plus 14. The height is the font's line height plus 8
    // in both cases.
    if (owner_.TabPosition() == TPxoTabSite::tsRight)
      return QSize(owner_.MaxTabTextWidth() + 8, metrics.height() + 8);
    QFont bold = font();
    bold.setBold(true);
    return QSize(QFontMetrics(bold).horizontalAdvance(tabText(index)) + 14, metrics.height() + 8);
  }

  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // All tabs are painted by the owner, so the strip's style never draws them.
    for (int i = 0; i < count(); ++i) owner_.DrawTab(painter, i, tabRect(i), i == owner_.active_);
  }

 private:
  TPxoPageControl& owner_;
};

TPxoPageControl::TPxoPageControl(const std::string& name, QWidget* parent)
    : QWidget(parent),
      tabs_(new TTabStrip(*this)),
      stack_(new QStackedWidget(this)),
      no_page_(new QWidget(stack_)),
      layout_(new QBoxLayout(QBoxLayout::TopToBottom, this)) {
  setObjectName(ToQString(name));
  // no_page_ is the stack's first widget and shows whenever active_ is -1.
  stack_->addWidget(no_page_);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
  layout_->addWidget(tabs_);
  layout_->addWidget(stack_, 1);
  connect(tabs_, &QTabBar::currentChanged, this, &TPxoPageControl::UserPickedTab);
}

void TPxoPageControl::AddPage(TTabSheet* page) {
  pages_.push_back(page);
  stack_->addWidget(page);
  // Adding the first tab makes it current and emits currentChanged; the flag makes UserPickedTab
  // ignore that signal.
  changing_by_code_ = true;
  tabs_->addTab(ToQString(page->Caption()));
  changing_by_code_ = false;
  connect(page, &TTabSheet::Changed, this, &TPxoPageControl::RefreshTabs);
  // Only the first page becomes active by itself. Activate fires no page-change events, and later
  // pages leave the active page as it is.
  if (active_ < 0 && PageCount() == 1) Activate(0);
}

void TPxoPageControl::RefreshTabs() {
  // Captions are set by index, so pages_ and the strip's tabs must stay in the same order.
  for (int i = 0; i < PageCount(); ++i) tabs_->setTabText(i, ToQString(pages_[i]->Caption()));
  tabs_->update();
}

TTabSheet* TPxoPageControl::ActivePage() const {
  return active_ < 0 ? nullptr : pages_[active_];
}

void TPxoPageControl::Activate(int index) {
  // An index out of range gives -1: the blank widget shows, and the strip keeps its previous
  // current tab because setCurrentIndex is skipped.
  active_ = index >= 0 && index < PageCount() ? index : -1;
  stack_->setCurrentWidget(active_ < 0 ? no_page_ : pages_[active_]);
  if (active_ >= 0) {
    changing_by_code_ = true;
    tabs_->setCurrentIndex(active_);
    changing_by_code_ = false;
  }
  tabs_->update();
}

void TPxoPageControl::SelectPage(int index) {
  if (ActivePageIndex() == index) return;
  Activate(index);
  // Changes made in code report OnPageChange before OnChange; a user's pick reports them the other
  // way round.
  if (OnPageChange) OnPageChange(*this, active_);
  if (OnChange) OnChange(*this);
}

void TPxoPageControl::SetActivePage(TTabSheet* page) {
  if (page == ActivePage()) return;
  const auto it = std::find(pages_.begin(), pages_.end(), page);
  // A page that is not in the list selects -1, so no page stays active.
  SelectPage(it == pages_.end() ? -1 : static_cast<int>(it - pages_.begin()));
}

void TPxoPageControl::UserPickedTab(int index) {
  // Ignores the signals that Activate and AddPage raise, and a pick of the tab that is already
  // active.
  if (changing_by_code_ || index == active_) return;
  if (OnChanging && !OnChanging(*this)) {
    // The strip has already moved to the picked tab, so activating the old index moves it back.
    Activate(active_);
    return;
  }
  Activate(index);
  if (OnChange) OnChange(*this);
  if (OnPageChange) OnPageChange(*this, active_);
}

void TPxoPageControl::SetColoredTabs(bool on) {
  colored_tabs_ = on;
  tabs_->update();
}

void TPxoPageControl::SetGradType(TPxoGradType type) {
  grad_type_ = type;
  tabs_->update();
}

void TPxoPageControl::SetGradSoft(bool soft) {
  grad_soft_ = soft;
  tabs_->update();
}

void TPxoPageControl::SetTabPosition(TPxoTabSite site) {
  if (site == tab_position_) return;
  tab_position_ = site;
  const bool right = site == TPxoTabSite::tsRight;
  tabs_->setShape(right ? QTabBar::RoundedEast : QTabBar::RoundedNorth);
  layout_->setDirection(right ? QBoxLayout::RightToLeft : QBoxLayout::TopToBottom);
  tabs_->updateGeometry();
}

TColor TPxoPageControl::ActiveTabColor() const {
  // Each page keeps its tab colour in its Tag.
  return active_ < 0 ? clNone : static_cast<TColor>(pages_[active_]->Tag());
}

void TPxoPageControl::SetActiveTabColor(TColor color) {
  if (active_ >= 0) pages_[active_]->SetTag(color);
}

int TPxoPageControl::MaxTabTextWidth() const {
  QFont bold = font();
  bold.setBold(true);
  const QFontMetrics metrics(bold);
  // Empty or narrow captions still give a width of at least 16 pixels.
  int widest = 16;
  for (const TTabSheet* page : pages_)
    widest = std::max(widest, metrics.horizontalAdvance(ToQString(page->Caption())));
  return widest;
}

void TPxoPageControl::DrawTab(QPainter& painter, int tab_index, QRect rect, bool active) {
  if (tab_index < 0 || tab_index >= PageCount()) return;
  const bool top = tab_position_ == TPxoTabSite::tsTop;
  const TTabSheet& page = *pages_[tab_index];
  if (!active) {
    // An inactive tab grows one pixel toward the page: downward for tabs on top, leftward for tabs
    // on the right.
    if (top)
      rect.setBottom(rect.bottom() + 1);
    else
      rect.setLeft(rect.left() - 1);
  }
  // The bitmap only grows, up to the largest tab seen so far, and the same bitmap serves every
  // tab; only a part the size of the tab is filled and copied.
  if (work_bitmap_.width() < rect.width() || work_bitmap_.height() < rect.height())
    work_bitmap_ = QImage(std::max(work_bitmap_.width(), rect.width()),
                          std::max(work_bitmap_.height(), rect.height()), QImage::Format_RGB32);
  QPainter canvas(&work_bitmap_);
  canvas.fillRect(0, 0, rect.width(), rect.height(), palette().color(QPalette::Window));

  // Tabs on top shrink the painted area by a: a 60 by 24 active tab paints 57 by 22, or 57 by 21
  // with a horizontal gradient. An inactive tab, already grown to 60 by 25, paints 59 by 25.
  const int a = active ? 1 : 0;
  int w = rect.width(), h = rect.height();
  if (top) {
    w -= 2 * a + 1;
    h -= 2 * a;
    if (active && grad_type_ == TPxoGradType::gtHorizontal) h -= 1;
  }
  if (colored_tabs_) {
    const TColor from = ColorToRGB(clBtnFace), to = ColorToRGB(static_cast<TColor>(page.Tag()));
    const bool horizontal = grad_type_ == TPxoGradType::gtHorizontal;
    // A horizontal gradient runs one column per step from left to right; a vertical one runs one
    // row per step from the bottom up. Both start at the button face.
    const int lines = horizontal ? w : h;
    const TRGBFloat target = ColorToRGBFloat(to);
    const TRGBFloat step = ColorGradientStep(from, to, grad_soft_, lines);
    TRGBFloat channels = ColorToRGBFloat(from);
    for (int i = 0; i < lines; ++i) {
      const QColor color = ToQColor(RGBFloatToColor(channels));
      if (horizontal)
        canvas.fillRect(i, 0, 1, h, color);
      else
        canvas.fillRect(0, h - 1 - i, w, 1, color);
      ColorApproach(channels, target, step);
    }
  }
  QFont font = this->font();
  QRect text(0, 0, w, h);
  if (top) {
    // Text on top tabs starts 3 pixels in, or 7 for the active tab. Right tabs use 0 or 4 pixels
    // across and 2 or 6 down, and only there is the active caption bold.
    text.translate(4 * a + 3, 3);
  } else {
    text.translate(4 * a, 4 * a + 2);
    font.setBold(active);
  }
  canvas.setFont(font);
  canvas.setPen(palette().color(QPalette::WindowText));
  canvas.drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                  ToQString(page.Caption()));
  canvas.end();
  painter.drawImage(rect.topLeft(), work_bitmap_, QRect(0, 0, rect.width(), rect.height()));
}

}  // namespace lkp
