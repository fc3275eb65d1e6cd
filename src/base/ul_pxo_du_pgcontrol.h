#pragma once
// A page control that paints its tabs with a gradient from the button face to each page's
// colour (the page's Tag), with tabs on top or on the right, and a page-change event that also
// fires when code changes the page.

#include <QImage>
#include <QTabBar>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "platform/colors.h"
#include "platform/controls.h"

class QBoxLayout;
class QStackedWidget;

namespace lkp {

enum class TPxoGradType { gtHorizontal, gtVertical };
enum class TPxoTabSite { tsTop, tsRight };

class TPxoPageControl : public QWidget {
  Q_OBJECT

 public:
  using TPageChangeEvent = std::function<void(TPxoPageControl& sender, int page_index)>;
  using TNotifyEvent = std::function<void(TPxoPageControl& sender)>;

  explicit TPxoPageControl(const std::string& name, QWidget* parent = nullptr);

  // The page joins at the end; its caption and Tag follow the page.
  void AddPage(TTabSheet* page);
  int PageCount() const { return static_cast<int>(pages_.size()); }
  TTabSheet* Page(int index) const { return pages_.at(index); }

  TTabSheet* ActivePage() const;
  int ActivePageIndex() const { return active_; }
  void SetActivePage(TTabSheet* page);
  // An index outside the pages leaves no page active.
  void SelectPage(int index);

  bool ColoredTabs() const { return colored_tabs_; }
  void SetColoredTabs(bool on);
  TPxoGradType GradType() const { return grad_type_; }
  void SetGradType(TPxoGradType type);
  bool GradSoft() const { return grad_soft_; }
  void SetGradSoft(bool soft);
  TPxoTabSite TabPosition() const { return tab_position_; }
  void SetTabPosition(TPxoTabSite site);
  // The active page's tab colour; clNone, and setting does nothing, without an active page.
  TColor ActiveTabColor() const;
  void SetActiveTabColor(TColor color);

  int MaxTabTextWidth() const;
  // Paints one tab at `rect` of the tab strip.
  void DrawTab(QPainter& painter, int tab_index, QRect rect, bool active);

  TPageChangeEvent OnPageChange;
  TNotifyEvent OnChange;
  // Asked before the user's tab choice takes effect; false keeps the page.
  std::function<bool(TPxoPageControl& sender)> OnChanging;

 private:
  class TTabStrip;

  void Activate(int index);
  void UserPickedTab(int index);
  void RefreshTabs();

  std::vector<TTabSheet*> pages_;
  int active_ = -1;
  bool colored_tabs_ = true;
  TPxoGradType grad_type_ = TPxoGradType::gtHorizontal;
  bool grad_soft_ = true;
  TPxoTabSite tab_position_ = TPxoTabSite::tsTop;
  QImage work_bitmap_{2, 2, QImage::Format_RGB32};
  TTabStrip* tabs_;
  QStackedWidget* stack_;
  QWidget* no_page_;
  QBoxLayout* layout_;
  bool changing_by_code_ = false;
};

}  // namespace lkp
