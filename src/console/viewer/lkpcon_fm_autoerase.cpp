/*
 * Builds the non-modal question that offers an automatic erase of old recordings, and runs the
 * countdown that closes it by itself. The constructor stamps the start time and starts a
 * one-second timer. Each tick recomputes the seconds left from that stamp rather than counting
 * ticks, so late ticks do not stretch the wait. The text reads the days and the folder through the
 * settings callbacks each time it is built. The erase button hides the window, runs the erase
 * callback and then closes it. However the window closes, WA_DeleteOnClose frees it.
 */
#include "console/viewer/lkpcon_fm_autoerase.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

#include "console/lang/fm_lkpcon_autoerase_lgd.h"
#include "platform/clock.h"
#include "platform/message_loop.h"

namespace lkp {
namespace {

constexpr int kCountdownTickMs = 1000;

enum : int {
  stLabel1FirstPart = 4,
  stLabel1SecondPart = 5,
  stLabel1ThirdPart1 = 6,
  stLabel2FirstPart = 9,
};

}  // namespace

// For example, 1 gives 1, 3 gives 2, and 0 or 5 give 3. ApplyTexts adds this to text 6 minus one,
// so it picks text 6, 7 or 8.
int AutoEraseDayWordNumber(int days) {
  if (days == 1) return 1;
  if (days >= 2 && days <= 4) return 2;
  return 3;
}

Tfm_lkpcon_autoerase::Tfm_lkpcon_autoerase(TSettings settings, TEraseEvent on_erase)
    : TTranslatedForm("fm_lkpcon_autoerase", "lkpcon_fm_autoerase", "lg_lkpcon_autoerase",
                      &lang_tables::fm_lkpcon_autoerase),
      settings_(std::move(settings)),
      on_erase_(std::move(on_erase)),
      start_ms_(MonotonicMs()) {
  // Closing frees the window, so the pointer ConfirmAutoErase returns must not be used after it
  // closes.
  setAttribute(Qt::WA_DeleteOnClose);
  SetStayOnTop(true);
  SetPosition(TPosition::poMainFormCenter);

  Label1 = new QLabel(this);
  Label1->setObjectName("Label1");
  Label1->setWordWrap(true);
  Label2 = new QLabel(this);
  Label2->setObjectName("Label2");
  BitBtn1 = new QPushButton(this);
  BitBtn1->setObjectName("BitBtn1");
  BitBtn1->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
  ToolButton2 = new QToolButton(this);
  ToolButton2->setObjectName("ToolButton2");
  ToolButton2->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
  ToolButton2->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  connect(BitBtn1, &QPushButton::clicked, this, &Tfm_lkpcon_autoerase::BitBtn1Click);
  connect(ToolButton2, &QToolButton::clicked, this, &Tfm_lkpcon_autoerase::ToolButton2Click);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(BitBtn1);
  buttons->addStretch();
  buttons->addWidget(ToolButton2);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label1, 1);
  layout->addWidget(Label2);
  layout->addLayout(buttons);
  setFixedSize(460, 150);

  Timer1 = new QTimer(this);
  Timer1->setInterval(kCountdownTickMs);
  connect(Timer1, &QTimer::timeout, this, &Tfm_lkpcon_autoerase::Timer1Timer);
  Timer1->start();
  Loaded();
}

void Tfm_lkpcon_autoerase::ApplyTexts() {
  // Read once, so the number shown and the chosen day word always agree.
  const int days = settings_.days();
  const std::string text = LangText(stLabel1FirstPart) + "\"" + settings_.folder() + "\" " +
                           LangText(stLabel1SecondPart) + " " + std::to_string(days) + " " +
                           LangText(stLabel1ThirdPart1 + AutoEraseDayWordNumber(days) - 1) + "?";
  Label1->setText(ToQString(text));
}

void Tfm_lkpcon_autoerase::Timer1Timer() {
  // Integer division truncates: 29 500 ms left shows 29, and under a second left shows 0, which
  // closes the window. The max keeps an overdue tick at 0.
  const int64_t remaining_s =
      std::max<int64_t>(0, (start_ms_ + kCloseAfterMs - MonotonicMs()) / 1000);
  Label2->setText(
      ToQString(LangText(stLabel2FirstPart) + " " + std::to_string(remaining_s) + " sec."));
  if (remaining_s == 0) close();
}

void Tfm_lkpcon_autoerase::BitBtn1Click() {
  // Hidden first, so the stay-on-top question is not on screen while the erase runs.
  hide();
  try {
    if (on_erase_) on_erase_(*this);
  } catch (...) {
    // Any exception from the erase is handed on here, so the window still closes below.
    HandleDispatchError(std::current_exception());
  }
  close();
}

void Tfm_lkpcon_autoerase::ToolButton2Click() {
  close();
}

Tfm_lkpcon_autoerase* ConfirmAutoErase(Tfm_lkpcon_autoerase::TSettings settings,
                                       Tfm_lkpcon_autoerase::TEraseEvent on_erase) {
  auto* window = new Tfm_lkpcon_autoerase(std::move(settings), std::move(on_erase));
  // The timer's first tick comes only after a second, so calling the tick here shows the seconds
  // left as soon as the window appears.
  window->Timer1Timer();
  window->show();
  return window;
}

}  // namespace lkp
