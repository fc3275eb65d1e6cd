/*
 * Walks every descendant widget that would show with the window and has some width. For each kind
 * of control it knows, it compares the room the control gives with its text measured by the
 * control's own font metrics, and collects "name: text" for each text that does not fit. Texts
 * pass through Shown first, so a shortcut mark takes no width. Widgets of other kinds are never
 * checked.
 */
#include "support/clipped_texts.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QTabBar>
#include <QToolButton>

#include "platform/controls.h"
#include "platform/qt_text.h"

namespace lkp::test {
namespace {

// The text as drawn: "&&" is an ampersand, a single "&" marks the shortcut and takes no room.
QString Shown(QString text) {
  // \x01 holds each escaped ampersand while the single marks are removed; "Save && &Quit" becomes
  // "Save \x01 Quit", then "Save & Quit".
  text.replace("&&", "\x01");
  text.remove('&');
  text.replace("\x01", "&");
  return text;
}

int WidestLine(const QFontMetrics& metrics, const QString& text) {
  int widest = 0;
  // Only the widest of several lines must fit the width.
  for (const QString& line : text.split('\n'))
    widest = std::max(widest, metrics.horizontalAdvance(line));
  return widest;
}

bool LabelCut(const QLabel& label) {
  if (label.text().isEmpty()) return false;
  const QRect room = label.contentsRect().adjusted(label.margin(), label.margin(), -label.margin(),
                                                   -label.margin());
  // A wrapped label is cut when the height it needs at its width is greater than its height.
  if (label.wordWrap()) return label.heightForWidth(label.width()) > label.height();
  // Ampersands are stripped only when the label has a buddy; without one, the label shows them as
  // written.
  const QString text = label.buddy() ? Shown(label.text()) : label.text();
  return WidestLine(label.fontMetrics(), text) > room.width();
}

bool ButtonCut(const QAbstractButton& button) {
  if (button.text().isEmpty()) return false;
  if (auto* tool = qobject_cast<const QToolButton*>(&button)) {
    if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly) return false;
    // Icon-only tool buttons show no text and never count; otherwise the text plus 4 pixels must
    // fit.
    return WidestLine(tool->fontMetrics(), Shown(tool->text())) + 4 > tool->width();
  }
  if (qobject_cast<const QCheckBox*>(&button) || qobject_cast<const QRadioButton*>(&button))
    return button.sizeHint().width() > button.width();
  // A push button's hint has a minimum width of its own; only the text and icon need room.
  const int icon = button.icon().isNull() ? 0 : button.iconSize().width() + 4;
  const int margin = button.style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, &button);
  return WidestLine(button.fontMetrics(), Shown(button.text())) + icon + margin > button.width();
}

bool TabsCut(const QTabBar& tabs) {
  int needed = 0;
  for (int index = 0; index < tabs.count(); ++index) {
    if (!tabs.isTabVisible(index)) continue;
    const QRect rect = tabs.tabRect(index);
    if (rect.left() < 0) return true;  // scrolled away
    // After the loop, `needed` is the right edge of the visible tab that reaches furthest.
    needed = std::max(needed, rect.right() + 1);
    // Each tab's width is checked against its own text only for tabs along the top edge.
    if (tabs.shape() == QTabBar::RoundedNorth &&
        rect.width() < tabs.fontMetrics().horizontalAdvance(Shown(tabs.tabText(index))))
      return true;
  }
  return needed > tabs.width();
}

}  // namespace

std::vector<std::string> ClippedTexts(QWidget& window) {
  std::vector<std::string> cut;
  auto note = [&](const QWidget& control, const QString& text) {
    cut.push_back((control.objectName() + ": " + text).toStdString());
  };
  for (QWidget* control : window.findChildren<QWidget*>()) {
    // isVisibleTo works before the window is shown; widgets with no width yet are skipped.
    if (!control->isVisibleTo(&window) || control->width() <= 0) continue;
    if (auto* label = qobject_cast<QLabel*>(control)) {
      if (LabelCut(*label)) note(*label, label->text());
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
      if (ButtonCut(*button)) note(*button, button->text());
    } else if (auto* tabs = qobject_cast<QTabBar*>(control)) {
      // A tab bar is reported under its last tab's text.
      if (TabsCut(*tabs)) note(*tabs, tabs->tabText(tabs->count() - 1));
    } else if (auto* list = qobject_cast<QListWidget*>(control)) {
      // A horizontal scroll range means some entry is wider than the view; the last entry names
      // it.
      if (list->horizontalScrollBar()->maximum() > 0)
        note(*list, list->count() ? list->item(list->count() - 1)->text() : QString());
    } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
      if (group->fontMetrics().horizontalAdvance(Shown(group->title())) > group->width())
        note(*group, group->title());
    } else if (auto* panel = qobject_cast<TPanel*>(control)) {
      if (!panel->CaptionFits()) note(*panel, ToQString(panel->Caption()));
    }
  }
  return cut;
}

}  // namespace lkp::test
