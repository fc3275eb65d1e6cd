/*
 * Edits the four corner overlays of a camera's text-into-image setting on a working copy.
 * EditTextIntoImage copies the source, stamps the current time, splits the copy into per-corner
 * items, and shows the dialog modally. Every corner control changes its item and then re-renders
 * the preview from the untouched source picture. Apply saves the working copy to bytes, hands them
 * to the store callback, and only after that copies the working copy into the source. In each
 * editing step the checks that throw run before the item is changed.
 */
#include "console/dialogs/lkpcon_fm_textintoimg.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QGridLayout>
#include <QPainter>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

#include "console/lang/fm_lkpcon_textintoimg_lgd.h"
#include "platform/clock.h"
#include "platform/controls.h"
#include "platform/dialogs.h"
#include "platform/exceptions.h"
#include "platform/streams.h"
#include "platform/toolkit_translations.h"
#include "platform/user_actions.h"

namespace lkp {
namespace {

// Indices into the form's language table, read through LangText.
enum : int {
  lgs_PictureTooLarge = 24,
  lgs_CharactersRefused = 25,
};

constexpr TColor kWindowColor = 0xC9C6B8;
// List entries are offset by one from the format constants, so for example the text entry sits at
// kFormatText + 1.
constexpr int kListIndexText = 1 + kFormatText;
constexpr int kListIndexPicture = 1 + kFormatPicture;
constexpr const char* kPictureMasks = "*.jpg;*.gif;*.bmp;*.tif";

// In the toolkit's words, so in the program's language.
std::string PictureFilter() {
  // Builds name and mask pairs separated by "|": first the pictures entry with the four masks
  // shown in brackets and as its mask, then all files with "*".
  return PicturesFilterName() + " (" + kPictureMasks + ")|" + kPictureMasks + "|" +
         AllFilesFilterName() + "|*";
}

enum class TGlyph { kFont, kColor, kTransparent, kText, kPicture };

QIcon Glyph(TGlyph glyph) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  switch (glyph) {
    case TGlyph::kFont: {
      QFont font("DejaVu Serif");
      font.setPixelSize(14);
      font.setBold(true);
      p.setFont(font);
      p.setPen(QColor(0x20, 0x20, 0x80));
      p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, "A");
      break;
    }
    case TGlyph::kColor: {
      const QColor colors[] = {QColor(0xd0, 0x30, 0x30), QColor(0x30, 0xa0, 0x30),
                               QColor(0x30, 0x50, 0xd0), QColor(0xf0, 0xc0, 0x20)};
      // Four 6-pixel squares in a 2x2 grid, at (2,2), (8,2), (2,8) and (8,8), inside a 12-pixel
      // frame.
      for (int i = 0; i < 4; ++i) p.fillRect(2 + (i % 2) * 6, 2 + (i / 2) * 6, 6, 6, colors[i]);
      p.setPen(Qt::black);
      p.drawRect(QRectF(1.5, 1.5, 12, 12));
      break;
    }
    case TGlyph::kTransparent:
      // A 4x4 checkerboard of 4-pixel squares that fills the whole 16x16 icon.
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
          p.fillRect(x * 4, y * 4, 4, 4, (x + y) % 2 ? QColor(0xa0, 0xa0, 0xa0) : Qt::white);
      break;
    case TGlyph::kText: {
      p.setPen(QPen(QColor(0x20, 0x20, 0x20), 2));
      p.drawLine(3, 3, 13, 3);
      p.drawLine(8, 3, 8, 14);
      break;
    }
    case TGlyph::kPicture:
      p.fillRect(1, 2, 14, 12, QColor(0x90, 0xc8, 0xf0));
      p.setBrush(QColor(0x30, 0x90, 0x30));
      p.setPen(Qt::NoPen);
      p.drawPolygon(QPolygon({QPoint(1, 14), QPoint(6, 7), QPoint(10, 11), QPoint(15, 14)}));
      p.setBrush(QColor(0xf0, 0xd0, 0x20));
      p.drawEllipse(QRect(10, 3, 4, 4));
      break;
  }
  return QIcon(pixmap);
}

// The text with "%1" and "%2" replaced.
std::string Filled(std::string text, const std::string& first, const std::string& second = "") {
  // Only the first occurrence of each mark is replaced, "%1" before "%2", and a missing mark
  // leaves the text as it is. For example, "a %1 b %2" with "x" and "y" gives "a x b y".
  for (const auto& [mark, value] : {std::pair{"%1", first}, std::pair{"%2", second}}) {
    const size_t at = text.find(mark);
    if (at != std::string::npos) text.replace(at, 2, value);
  }
  return text;
}

// For example, 640 and 480 give "640 x 480".
std::string SizeText(int width, int height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

QToolButton* CornerButton(QWidget* parent, const char* name, TGlyph glyph) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setIcon(Glyph(glyph));
  button->setAutoRaise(true);
  return button;
}

}  // namespace

Tfm_lkpcon_textintoimg::Tfm_lkpcon_textintoimg(TStoreOverlayBytes store)
    : TTranslatedForm("fm_lkpcon_textintoimg", "lkpcon_fm_textintoimg", "lgd_textintoimg",
                      &lang_tables::fm_lkpcon_textintoimg),
      store_(std::move(store)) {
  SetStayOnTop(true);
  SetPosition(TPosition::poScreenCenter);
  SetColor(kWindowColor);

  auto* panel = new TPanel("Panel1", this);
  Image1 = new TImage("Image1", panel);
  Image1->setFixedSize(kPreviewWidth, kPreviewHeight);
  Image1->SetStretch(true, true);
  Image1->SetCenter(true);
  auto* grid = new QGridLayout(panel);
  // Each corner's controls sit in the matching grid corner, and the preview spans the middle row.
  grid->addWidget(MakeCorner(kTopLeft, "ComboBox1",
                             {"SpeedButton1", "SpeedButton2", "SpeedButton3", "SpeedButton13"}),
                  0, 0, Qt::AlignLeft);
  grid->addWidget(MakeCorner(kTopRight, "ComboBox3",
                             {"SpeedButton4", "SpeedButton5", "SpeedButton6", "SpeedButton14"}),
                  0, 2, Qt::AlignRight);
  grid->addWidget(Image1, 1, 0, 1, 3, Qt::AlignCenter);
  grid->addWidget(MakeCorner(kBottomLeft, "ComboBox2",
                             {"SpeedButton7", "SpeedButton8", "SpeedButton9", "SpeedButton15"}),
                  2, 0, Qt::AlignLeft);
  grid->addWidget(MakeCorner(kBottomRight, "ComboBox4",
                             {"SpeedButton10", "SpeedButton11", "SpeedButton12", "SpeedButton16"}),
                  2, 2, Qt::AlignRight);
  // Only the middle column stretches, which pushes the right-hand corners to the right edge.
  grid->setColumnStretch(1, 1);

  auto* tool_bar = new QToolBar(this);
  tool_bar->setObjectName("ToolBar1");
  tool_bar->setOrientation(Qt::Vertical);
  tool_bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  auto* apply = new QToolButton(tool_bar);
  apply->setObjectName("ToolButton1");
  apply->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
  auto* cancel = new QToolButton(tool_bar);
  cancel->setObjectName("ToolButton2");
  cancel->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
  for (QToolButton* button : {apply, cancel}) {
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    tool_bar->addWidget(button);
  }
  connect(apply, &QToolButton::clicked, this, [this] { BitBtn1Click(); });
  connect(cancel, &QToolButton::clicked, this, [this] { BitBtn2Click(); });

  auto* layout = new QHBoxLayout(this);
  layout->addWidget(panel, 1);
  layout->addWidget(tool_bar);
  // The window follows its layout's size, so a corner list that grows to fit its contents widens
  // the window.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  // Four hidden corners until the first opening copies an overlay.
  corners_ = PrepareCornerItems(working_copy_);
  Loaded();
}

QWidget* Tfm_lkpcon_textintoimg::MakeCorner(int corner, const char* list_name,
                                            const std::array<const char*, 4>& buttons) {
  auto* box = new QWidget(this);
  // controls_ is indexed by the corner constant, the same index used for corners_.
  TCornerControls& controls = controls_[corner];
  controls.list = new QComboBox(box);
  controls.list->setObjectName(list_name);
  controls.list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  controls.font = CornerButton(box, buttons[0], TGlyph::kFont);
  controls.color = CornerButton(box, buttons[1], TGlyph::kColor);
  controls.transparent = CornerButton(box, buttons[2], TGlyph::kTransparent);
  controls.transparent->setCheckable(true);
  controls.text_or_picture = CornerButton(box, buttons[3], TGlyph::kText);
  // QComboBox emits activated only on a user's choice, not on setCurrentIndex.
  connect(controls.list, &QComboBox::activated, this, [this, corner] { ComboBoxChange(corner); });
  connect(controls.font, &QToolButton::clicked, this, [this, corner] { FontButtonClick(corner); });
  connect(controls.color, &QToolButton::clicked, this,
          [this, corner] { ColorButtonClick(corner); });
  connect(controls.transparent, &QToolButton::clicked, this,
          [this, corner] { BitBtn5Click(corner); });
  connect(controls.text_or_picture, &QToolButton::clicked, this,
          [this, corner] { SpeedButton13Click(corner); });
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(1);
  row->addWidget(controls.list);
  for (QToolButton* button :
       {controls.font, controls.color, controls.transparent, controls.text_or_picture})
    row->addWidget(button);
  return box;
}

int Tfm_lkpcon_textintoimg::EditTextIntoImage(TCameraTextIntoImage& source,
                                              const TBitmap& picture) {
  // Kept as a pointer until Apply, so the caller's object must outlive the modal run.
  source_ = &source;
  working_copy_.Assign(source);
  // The preview shows the time of now, as a frame would: a stored time may be any number.
  working_copy_.SetFrameTime(Now());
  // Rebuilt after every Assign so the corner items belong to the fresh working copy.
  corners_ = PrepareCornerItems(working_copy_);
  for (int corner = 0; corner < kCornerCount; ++corner)
    controls_[corner].list->setCurrentIndex(CornerListIndex(*corners_[corner]));
  // The raw picture is kept so that every render starts from a clean copy and overlays never
  // stack.
  preview_source_ = picture;
  RenderPreview();
  // Called by hand because setting the index in code does not emit activated. This sets each
  // corner's buttons and renders again.
  for (int corner = 0; corner < kCornerCount; ++corner) ComboBoxChange(corner);
  // Returns mrOk from Apply or mrCancel from cancel, as set through SetModalResult.
  return ShowModal();
}

void Tfm_lkpcon_textintoimg::RenderPreview() {
  TBitmap preview = preview_source_;
  // The preview is shown after the guarded apply either way.
  Guarded([&] { working_copy_.Apply(preview); });
  Image1->SetBitmap(preview);
}

template <class Work>
void Tfm_lkpcon_textintoimg::Guarded(Work work) {
  RunUserAction(work);
}

void Tfm_lkpcon_textintoimg::ComboBoxChange(int corner) {
  // at() checks the corner index against the bounds.
  TCameraTextImageItem& item = *corners_.at(corner);
  const TCornerControls& controls = controls_[corner];
  const int index = controls.list->currentIndex();
  ApplyCornerListIndex(item, index);
  // The text-or-picture button appears only for the text and picture entries, and its icon matches
  // the entry.
  controls.text_or_picture->setVisible(index == kListIndexText || index == kListIndexPicture);
  controls.text_or_picture->setIcon(
      Glyph(index == kListIndexPicture ? TGlyph::kPicture : TGlyph::kText));
  controls.transparent->setChecked(item.transparent);
  RenderPreview();
}

void Tfm_lkpcon_textintoimg::FontButtonClick(int corner) {
  TCameraTextImageItem& item = *corners_.at(corner);
  Guarded([&] {
    TFont font = item.font;
    // A cancelled font dialog leaves the item's font unchanged.
    if (!FontDialog(font)) return;
    // The font name goes through the same character check as the text, and a refused name throws
    // before the item is changed.
    RequireOverlayText(font.name);
    item.font = font;
  });
  RenderPreview();
}

void Tfm_lkpcon_textintoimg::ColorButtonClick(int corner) {
  TCameraTextImageItem& item = *corners_.at(corner);
  TColor color = item.background;
  // A cancelled colour dialog leaves the background unchanged.
  if (ColorDialog(color)) item.background = color;
  RenderPreview();
}

void Tfm_lkpcon_textintoimg::BitBtn5Click(int corner) {
  TCameraTextImageItem& item = *corners_.at(corner);
  item.transparent = !item.transparent;
  controls_[corner].transparent->setChecked(item.transparent);
  RenderPreview();
}

void Tfm_lkpcon_textintoimg::SpeedButton13Click(int corner) {
  TCameraTextImageItem& item = *corners_.at(corner);
  const int index = controls_[corner].list->currentIndex();
  Guarded([&] {
    // The two indices differ, so at most one of these asks runs.
    if (index == kListIndexText) AskText(item);
    if (index == kListIndexPicture) AskPicture(item);
  });
  // The check box is resynced because AskPicture sets transparent on the item.
  controls_[corner].transparent->setChecked(item.transparent);
  RenderPreview();
}

void Tfm_lkpcon_textintoimg::AskText(TCameraTextImageItem& item) {
  std::string text = item.text;
  // A cancelled input leaves the text unchanged.
  if (!InputQuery("Nový text", "Zadejte nový text do obrázku", text)) return;
  RequireOverlayText(text);
  item.text = text;
}

void Tfm_lkpcon_textintoimg::RequireOverlayText(const std::string& text) const {
  // The refused characters are placed into the message at "%1".
  const std::string refused = RefusedOverlayCharacters(text);
  if (!refused.empty()) throw EConvertError(Filled(LangText(lgs_CharactersRefused), refused));
}

void Tfm_lkpcon_textintoimg::AskPicture(TCameraTextImageItem& item) {
  std::string file_name;
  // A cancelled file dialog loads nothing, but the code below still sets the item transparent and
  // takes the colour from any picture it already has.
  if (OpenFileDialog("", PictureFilter(), file_name)) {
    TBitmap picture = LoadCornerPicture(file_name);
    // The size is checked before emptiness. The message gets the picture's size at "%1" and the
    // limit at "%2", each as "W x H".
    if (IsCornerPictureTooLarge(picture)) {
      throw EInvalidGraphic(Filled(LangText(lgs_PictureTooLarge),
                                   SizeText(picture.Width(), picture.Height()),
                                   SizeText(kMaxCornerPictureWidth, kMaxCornerPictureHeight)));
    }
    // A TIFF that gave no picture at all has been told about; like any failure, it changes
    // nothing.
    if (picture.Empty()) return;
    item.GetBitmap() = std::move(picture);
  }
  // Reached after a picture loads successfully or after the file dialog is cancelled.
  item.transparent = true;
  // An empty picture has no pixel to take the colour from.
  if (!item.GetBitmap().Empty()) item.background = item.TransparentColor();
}

void Tfm_lkpcon_textintoimg::BitBtn1Click() {
  // source_ is null until EditTextIntoImage has run, so Apply does nothing before that.
  if (!source_) return;
  Guarded([&] {
    TMemoryStream stream;
    working_copy_.SaveToStream(stream);
    // If the store throws, the source is not assigned and the dialog stays open.
    store_(std::span<const uint8_t>(stream.Memory(), static_cast<size_t>(stream.Size())));
    // The source changes only after the store callback has accepted the bytes.
    source_->Assign(working_copy_);
    SetModalResult(mrOk);
  });
}

void Tfm_lkpcon_textintoimg::BitBtn2Click() {
  // Cancel leaves the source untouched, and the next opening replaces the working copy through
  // Assign.
  SetModalResult(mrCancel);
}

}  // namespace lkp
