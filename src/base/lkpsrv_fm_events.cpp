/*
 * Shows event log lines for both the console and the server program. The console adds lines one at
 * a time at the top through AddEventLine, capped at kMaxLines. The server fills numbered lines,
 * shows them modally and then empties the list. Each row keeps its kind under kKindRole, and
 * TEventLineDelegate maps that kind through KindImageIndex to a picture from ImageList1, drawn
 * with its white made transparent. The most recently constructed window is published through
 * EventsForm until it is destroyed.
 */
#include "base/lkpsrv_fm_events.h"

#include <QBoxLayout>
#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QToolButton>
#include <array>

#include "base/kv_lang_manager.h"
#include "base/lang/fm_lkpsrv_events_lgd.h"
#include "platform/dialogs.h"

namespace lkp {
namespace {

// Rows are fixed at 16 pixels, the height of the 16×16 pictures.
constexpr int kRowHeight = 16;
constexpr int kKindRole = Qt::UserRole;

// Each constructor overwrites it. The destructor clears it only while it still points at that
// window, so a later window stays published.
Tfm_lkpsrv_events* g_events = nullptr;

// The window's pictures on white, which is their transparent colour: 0 close, 1 show message,
// 4 warnings and exceptions, 5 motion alarm, 6 power supply.
const std::array<QImage, 7>& ImageList1() {
  // Built once, on the first call. Entries 2 and 3 are left plain white, so after WithoutWhite
  // they are fully transparent.
  static const std::array<QImage, 7> images = [] {
    std::array<QImage, 7> list;
    for (QImage& image : list) {
      image = QImage(16, 16, QImage::Format_RGB32);
      image.fill(Qt::white);
    }
    {
      QPainter p(&list[0]);
      p.setPen(QPen(QColor(0xb0, 0x20, 0x20), 2));
      p.drawLine(4, 4, 11, 11);
      p.drawLine(11, 4, 4, 11);
    }
    {
      QPainter p(&list[1]);
      p.setPen(QColor(0x20, 0x40, 0x90));
      p.drawRect(2, 2, 11, 11);
      for (int y = 5; y <= 10; y += 2) p.drawLine(4, y, 11, y);
    }
    {
      QPainter p(&list[4]);
      p.setRenderHint(QPainter::Antialiasing);
      p.setBrush(QColor(0xf0, 0xc0, 0x10));
      p.setPen(QColor(0x80, 0x60, 0x00));
      p.drawPolygon(QPolygonF({QPointF(8, 1), QPointF(15, 14), QPointF(1, 14)}));
      p.setPen(QPen(Qt::black, 2));
      p.drawLine(8, 5, 8, 9);
      p.drawPoint(8, 12);
    }
    {
      QPainter p(&list[5]);
      p.setRenderHint(QPainter::Antialiasing);
      p.setBrush(QColor(0xd0, 0x20, 0x20));
      p.setPen(QColor(0x70, 0x00, 0x00));
      p.drawEllipse(QRectF(2, 2, 12, 12));
      p.setBrush(Qt::black);
      p.drawEllipse(QRectF(6, 6, 4, 4));
    }
    {
      QPainter p(&list[6]);
      p.setPen(QColor(0x20, 0x60, 0x20));
      p.setBrush(QColor(0x40, 0xb0, 0x40));
      p.drawRect(1, 4, 12, 8);
      p.fillRect(13, 6, 2, 4, QColor(0x20, 0x60, 0x20));
    }
    return list;
  }();
  return images;
}

// Every pixel whose RGB is pure white becomes fully transparent 0. For example, 0xFFFFFFFF becomes
// 0, while 0xFFFEFFFF is kept.
QImage WithoutWhite(const QImage& image) {
  QImage result = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < result.height(); ++y)
    for (int x = 0; x < result.width(); ++x)
      if ((result.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF) result.setPixel(x, y, 0);
  return result;
}

class TEventLineDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // Adds 20 pixels of width for the picture to the left of the text, and keeps the height fixed.
    return QSize(QStyledItemDelegate::sizeHint(option, index).width() + 20, kRowHeight);
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette& palette = option.palette;
    painter->fillRect(option.rect, palette.color(selected ? QPalette::Highlight : QPalette::Base));
    painter->setPen(palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    // The text starts 20 pixels in, and the picture goes at 2 pixels in.
    painter->drawText(option.rect.adjusted(20, 0, 0, 0),
                      Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                      index.data(Qt::DisplayRole).toString());
    // Server lines carry kNoKind (-1), which maps to -1, so no picture is drawn.
    const int picture = Tfm_lkpsrv_events::KindImageIndex(index.data(kKindRole).toInt());
    if (picture >= 0)
      painter->drawImage(option.rect.topLeft() + QPoint(2, 0), WithoutWhite(ImageList1()[picture]));
  }
};

QToolButton* MakeToolButton(QToolBar* bar, const char* name, const QImage& picture) {
  auto* button = new QToolButton(bar);
  button->setObjectName(name);
  button->setIcon(QIcon(QPixmap::fromImage(WithoutWhite(picture))));
  bar->addWidget(button);
  return button;
}

}  // namespace

Tfm_lkpsrv_events::Tfm_lkpsrv_events(TMode mode)
    : TTranslatedForm("fm_lkpsrv_events", "lkpsrv_fm_events", "lg_lkpsrv_events",
                      mode == TMode::kServer ? &lang_tables::fm_lkpsrv_events : nullptr) {
  SetCaption("Výpis událostí serveru");
  SetCloseBox(false);

  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName("ListBox1");
  ListBox1->setUniformItemSizes(true);
  ListBox1->setItemDelegate(new TEventLineDelegate(ListBox1));
  connect(ListBox1, &QListWidget::itemSelectionChanged, this, &Tfm_lkpsrv_events::ListBox1Click);
  connect(ListBox1, &QListWidget::itemDoubleClicked, this, &Tfm_lkpsrv_events::ListBox1DblClick);

  auto* tool_bar = new QToolBar(this);
  tool_bar->setObjectName("ToolBar1");
  tool_bar->setOrientation(Qt::Vertical);
  tool_bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  ToolButton1 = MakeToolButton(tool_bar, "ToolButton1", ImageList1()[0]);
  ToolButton2 = MakeToolButton(tool_bar, "ToolButton2", ImageList1()[1]);
  // Shown only while a line is selected (see ListBox1Click).
  ToolButton2->setVisible(false);
  connect(ToolButton1, &QToolButton::clicked, this, &Tfm_lkpsrv_events::ToolButton1Click);
  // The show-message button does the same as a double click on the selected line.
  connect(ToolButton2, &QToolButton::clicked, this, &Tfm_lkpsrv_events::ListBox1DblClick);

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(ListBox1, 1);
  layout->addWidget(tool_bar);
  resize(520, 300);

  // The texts are translated again each time the window is shown.
  OnShow = [this] { Translate(); };
  g_events = this;
  if (mode == TMode::kConsole) RegisterEventsFormTexts();
  Loaded();
}

Tfm_lkpsrv_events::~Tfm_lkpsrv_events() {
  if (g_events == this) g_events = nullptr;
}

void Tfm_lkpsrv_events::AddEventLine(const std::string& text, uint8_t kind) {
  // New lines go to row 0, so the last row is the oldest. For example, at 1000 lines the last row
  // is dropped before the insert, and the count stays at 1000.
  if (ListBox1->count() >= kMaxLines) {
    const int oldest = ListBox1->count() - 1;
    const bool picked = ListBox1->item(oldest)->isSelected();
    // takeItem removes the item and hands it over, so it is deleted here.
    delete ListBox1->takeItem(oldest);
    // The list hands a dropped selection to the neighbour, a line the user did not pick.
    if (picked) ListBox1->selectionModel()->clear();
  }
  auto* item = new QListWidgetItem(ToQString(text));
  item->setData(kKindRole, int{kind});
  ListBox1->insertItem(0, item);
}

void Tfm_lkpsrv_events::ShowServerEvents(const std::vector<std::string>& lines) {
  // Appended in the given order, so the list keeps the newest-first order of `lines`.
  for (const std::string& line : NumberEventLines(lines)) {
    auto* item = new QListWidgetItem(ToQString(line), ListBox1);
    item->setData(kKindRole, kNoKind);
  }
  // Blocks until the window closes. Then the list is emptied, and ListBox1Click hides the
  // show-message button because nothing is selected any more.
  ShowModal();
  ListBox1->clear();
  ListBox1Click();
}

int Tfm_lkpsrv_events::LineCount() const {
  return ListBox1->count();
}
std::string Tfm_lkpsrv_events::Line(int index) const {
  return FromQString(ListBox1->item(index)->text());
}
int Tfm_lkpsrv_events::LineKind(int index) const {
  return ListBox1->item(index)->data(kKindRole).toInt();
}

// Kinds 1 to 3 share the warning picture, 4 gets the motion alarm and 7 gets the power supply. Any
// other kind, including kNoKind, has no picture.
int Tfm_lkpsrv_events::KindImageIndex(int kind) {
  switch (kind) {
    case 1:
    case 2:
    case 3:
      return 4;
    case 4:
      return 5;
    case 7:
      return 6;
    default:
      return -1;
  }
}

void Tfm_lkpsrv_events::ListBox1Click() {
  ToolButton2->setVisible(!ListBox1->selectedItems().isEmpty());
}

void Tfm_lkpsrv_events::ListBox1DblClick() {
  const QList<QListWidgetItem*> selected = ListBox1->selectedItems();
  // With several items selected, only the first one is shown.
  if (!selected.isEmpty()) ShowMessage(FromQString(selected.first()->text()));
}

std::vector<std::string> NumberEventLines(const std::vector<std::string>& lines) {
  std::vector<std::string> numbered;
  numbered.reserve(lines.size());
  for (size_t i = 0; i < lines.size(); ++i)
    numbered.push_back(std::to_string(lines.size() - i) + ".   " + lines[i]);
  return numbered;
}

void RegisterEventsFormTexts() {
  // call_once keeps the registration to a single time, however many console windows are made and
  // from whichever thread.
  static std::once_flag registered;
  std::call_once(registered, [] {
    LangManager().RegisterLangTable("lkpsrv_fm_events.fm_lkpsrv_events.lg_lkpsrv_events",
                                    lang_tables::fm_lkpsrv_events);
  });
}

Tfm_lkpsrv_events* EventsForm() {
  return g_events;
}

}  // namespace lkp
