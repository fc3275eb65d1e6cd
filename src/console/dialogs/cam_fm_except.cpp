#include "console/dialogs/cam_fm_except.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "base/ul_pxo_du_bevel.h"
#include "console/lang/fm_cam_except_lgd.h"
#include "platform/controls.h"

namespace lkp {
namespace {

constexpr int kTextWidth = 440;

QImage ErrorPicture() {
  QImage image(32, 32, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0x80, 0x10, 0x10), 1.5));
  p.setBrush(QColor(0xd8, 0x24, 0x24));
  p.drawEllipse(QRectF(2, 2, 28, 28));
  p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(11, 11, 21, 21);
  p.drawLine(21, 11, 11, 21);
  return image;
}

// Exception texts and the table's texts are shown as they are, never as markup.
QLabel* MakeLabel(const char* name, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  return label;
}

QPushButton* MakeButton(const char* name, QWidget* parent) {
  auto* button = new QPushButton(parent);
  button->setObjectName(name);
  button->setMinimumWidth(110);
  return button;
}

}  // namespace

Tfm_cam_except::Tfm_cam_except()
    : TTranslatedForm("fm_cam_except", "cam_fm_except", "lg_cam_except",
                      &lang_tables::fm_cam_except) {
  SetPosition(TPosition::poScreenCenter);
  SetStayOnTop(true);

  Panel1 = new TPanel("Panel1", this);
  Panel1->SetColor(clWhite);
  Image1 = new TImage("Image1", Panel1);
  Image1->setFixedSize(32, 32);
  Image1->SetPicture(ErrorPicture());
  Label1 = MakeLabel("Label1", Panel1);
  QFont headline = Label1->font();
  headline.setBold(true);
  Label1->setFont(headline);
  Label2 = MakeLabel("Label2", Panel1);
  Label2->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QPalette error_colours = Label2->palette();
  error_colours.setColor(QPalette::WindowText, QColor(0xa0, 0x00, 0x00));
  Label2->setPalette(error_colours);
  auto* texts = new QVBoxLayout;
  texts->addWidget(Label1);
  texts->addWidget(Label2);
  auto* panel_layout = new QHBoxLayout(Panel1);
  panel_layout->setContentsMargins(12, 12, 12, 12);
  panel_layout->setSpacing(12);
  panel_layout->addWidget(Image1, 0, Qt::AlignTop);
  panel_layout->addLayout(texts, 1);

  PxoBevel2 = new TPxoBevel("PxoBevel2", this);
  PxoBevel2->SetShape(TBevelShape::bsTopLine);
  PxoBevel2->setFixedHeight(2);
  Label3 = MakeLabel("Label3", this);
  Label4 = MakeLabel("Label4", this);
  Label3->setFixedWidth(kTextWidth);
  Label4->setFixedWidth(kTextWidth);

  BitBtn1 = MakeButton("BitBtn1", this);
  BitBtn2 = MakeButton("BitBtn2", this);
  BitBtn3 = MakeButton("BitBtn3", this);
  BitBtn1->setDefault(true);
  connect(BitBtn1, &QPushButton::clicked, this, &Tfm_cam_except::BitBtn1Click);
  connect(BitBtn2, &QPushButton::clicked, this, &Tfm_cam_except::BitBtn2Click);
  connect(BitBtn3, &QPushButton::clicked, this, &Tfm_cam_except::BitBtn3Click);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(BitBtn1);
  buttons->addWidget(BitBtn2);
  buttons->addStretch(1);
  buttons->addWidget(BitBtn3);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 12);
  layout->addWidget(Panel1);
  layout->addWidget(PxoBevel2);
  auto* body = new QVBoxLayout;
  body->setContentsMargins(12, 4, 12, 4);
  body->setSpacing(0);
  body->addWidget(Label3);
  body->addWidget(Label4);
  layout->addLayout(body);
  buttons->setContentsMargins(12, 0, 12, 0);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  Loaded();
}

void Tfm_cam_except::SetExceptionText(const std::string& text) {
  Label2->setText(ToQString(text));
}

std::string Tfm_cam_except::ExceptionText() const {
  return FromQString(Label2->text());
}

void Tfm_cam_except::BitBtn1Click() {
  if (OnSend) OnSend(ExceptionText(), description_);
  close();
}

void Tfm_cam_except::BitBtn2Click() {
  close();
}

void Tfm_cam_except::BitBtn3Click() {
  if (OnExitProgram) OnExitProgram();
}

void Tfm_cam_except::closeEvent(QCloseEvent* event) {
  TTranslatedForm::closeEvent(event);
  if (event->isAccepted() && OnClosed) OnClosed();
}

}  // namespace lkp
