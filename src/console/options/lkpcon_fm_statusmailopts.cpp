/*
 * Builds the status e-mail event dialog: a frameless checkable list of kEventCount entries beside
 * a vertical OK/Cancel tool bar. Each entry stores its event code in Qt::UserRole, and the check
 * lookups search by that code rather than by row. ApplyTexts gives each entry its language text
 * and sizes the window to fit. OK sets ok_ before closing, so Confirmed tells the caller whether
 * to read the checks.
 */
#include "console/options/lkpcon_fm_statusmailopts.h"

#include <QBoxLayout>
#include <QListWidget>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

#include "console/lang/fm_lkpcon_statusmailopts_lgd.h"
#include "platform/controls.h"

namespace lkp {
namespace {

// The event texts follow the caption and the two buttons in the table.
constexpr int kFirstEventText = 4;
constexpr TColor kWindowColor = 0xD1CFC2;
constexpr int kDesignedWidth = 420;
constexpr int kDesignedHeight = 200;

}  // namespace

Tfm_lkpcon_statusmailopts::Tfm_lkpcon_statusmailopts()
    : TTranslatedForm("fm_lkpcon_statusmailopts", "lkpcon_fm_statusmailopts", "lgd_statusmailopts",
                      &lang_tables::fm_lkpcon_statusmailopts) {
  SetPosition(TPosition::poMainFormCenter);
  SetColor(kWindowColor);
  setFont(QFont("Arial", 8));
  CheckListBox1 = new QListWidget(this);
  CheckListBox1->setObjectName("CheckListBox1");
  CheckListBox1->setFrameShape(QFrame::NoFrame);
  for (int code = 0; code < kEventCount; ++code) {
    auto* item = new QListWidgetItem(CheckListBox1);
    // Entries are checkable but not selectable. Every entry starts unchecked, so the caller sets
    // the stored choices after construction.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    item->setData(Qt::UserRole, code);
  }

  auto* tool_bar = new QToolBar(this);
  tool_bar->setOrientation(Qt::Vertical);
  tool_bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  auto tool = [&](const char* name, QStyle::StandardPixmap icon,
                  void (Tfm_lkpcon_statusmailopts::*click)()) {
    QToolButton* button = AddToolButton(tool_bar, name, icon);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // The member pointer is captured, so each button calls its own handler.
    connect(button, &QToolButton::clicked, this, [this, click] { (this->*click)(); });
  };
  tool("ToolButton1", QStyle::SP_DialogOkButton, &Tfm_lkpcon_statusmailopts::ToolButton1Click);
  tool("ToolButton2", QStyle::SP_DialogCancelButton, &Tfm_lkpcon_statusmailopts::ToolButton2Click);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(CheckListBox1, 1);
  layout->addWidget(tool_bar);
  // Kept for ApplyTexts, which adds the tool bar's width to the window's width.
  tool_bar_ = tool_bar;
  Loaded();
}

void Tfm_lkpcon_statusmailopts::ApplyTexts() {
  for (int row = 0; row < CheckListBox1->count(); ++row) {
    QListWidgetItem* item = CheckListBox1->item(row);
    // The event code, not the row, picks the text: code 0 takes text 4, and code 7 takes text 11.
    item->setText(ToQString(LangText(kFirstEventText + item->data(Qt::UserRole).toInt())));
  }
  // As wide as the longest event of this language needs, never narrower than designed.
  const int list_width = CheckListBox1->sizeHintForColumn(0) + 2 * CheckListBox1->frameWidth() + 8;
  // Example: a column hint of 300, plus a frame of 0 (NoFrame) and 8, gives 308. With an 80-pixel
  // tool bar that makes 388, so the width stays at 420.
  setFixedSize(std::max(kDesignedWidth, list_width + tool_bar_->sizeHint().width()),
               kDesignedHeight);
}

bool Tfm_lkpcon_statusmailopts::IsEventChecked(int code) const {
  for (int row = 0; row < CheckListBox1->count(); ++row) {
    const QListWidgetItem* item = CheckListBox1->item(row);
    if (item->data(Qt::UserRole).toInt() == code) return item->checkState() == Qt::Checked;
  }
  return false;
}

void Tfm_lkpcon_statusmailopts::SetEventChecked(int code, bool checked) {
  for (int row = 0; row < CheckListBox1->count(); ++row) {
    QListWidgetItem* item = CheckListBox1->item(row);
    // An unknown code changes nothing.
    if (item->data(Qt::UserRole).toInt() == code)
      item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  }
}

void Tfm_lkpcon_statusmailopts::ToolButton1Click() {
  ok_ = 1;
  SetModalResult(mrOk);
}

void Tfm_lkpcon_statusmailopts::ToolButton2Click() {
  // Only the modal result is set; ok_ keeps its value.
  SetModalResult(mrCancel);
}

}  // namespace lkp
