/*
 * Keeps the updater's window, a status panel over a progress gauge, in step with the version
 * manager's progress calls. ShowProgress updates the 64-bit counters progress_ and maximum_ on
 * each call. ShowGauge scales those counters to the gauge's thousandth steps, and pending messages
 * run after every call so the window repaints during long work. ProgressEvent wraps ShowProgress
 * as the callback the manager takes.
 */
#include "updater/tolvupd_fm_main.h"

#include <QBoxLayout>
#include <QProgressBar>
#include <algorithm>

#include "base/message_wait.h"
#include "platform/controls.h"

namespace lkp {
namespace {

// The gauge counts in thousandths, so that any 64-bit size fits its int range.
constexpr int kGaugeSteps = 1000;

}  // namespace

Tfm_main::Tfm_main() : TForm("fm_main") {
  SetCaption("Update service");
  SetPosition(TPosition::poScreenCenter);
  SetStayOnTop(true);
  Panel1 = new TPanel("Panel1", this);
  Panel1->setFixedHeight(41);
  Gauge1 = new QProgressBar(this);
  Gauge1->setObjectName("Gauge1");
  Gauge1->setRange(0, kGaugeSteps);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(Panel1);
  layout->addWidget(Gauge1, 1);
  setFixedSize(372, 65);
  // Starts empty: progress 0 of the default maximum 100.
  ShowGauge();
}

void Tfm_main::ShowProgress(Tdm_VersionManager&, const std::string& text,
                            const Tdm_VersionManager::TAbortMethod&, int64_t position) {
  if (position < 0) {
    progress_ = 0;
    Panel1->SetCaption("");
  } else if (!text.empty()) {
    if (position > 0) {
      progress_ = 0;
      // The position becomes the new total: a text "Loading" with 5000000 sets the maximum to
      // 5,000,000 and the progress back to 0.
      maximum_ = position;
    }
    Panel1->SetCaption(text);
  } else {
    progress_ += position;
  }
  ShowGauge();
  // Running the messages here lets the window repaint between steps of an update that otherwise
  // blocks it.
  ProcessPendingMessages();
}

Tdm_VersionManager::TProgressEvent Tfm_main::ProgressEvent() {
  return [this](Tdm_VersionManager& sender, const std::string& text,
                const Tdm_VersionManager::TAbortMethod& abort,
                int64_t position) { ShowProgress(sender, text, abort, position); };
}

std::string Tfm_main::StatusText() const {
  return Panel1->Caption();
}

void Tfm_main::ShowGauge() {
  // Progress past the maximum is held at the maximum, and a maximum of 0 or less leaves the gauge
  // empty so the division never sees zero; 2,500,000 of 5,000,000 shows 2500000 * 1000 / 5000000 =
  // 500.
  const int64_t shown = maximum_ > 0 ? std::clamp<int64_t>(progress_, 0, maximum_) : 0;
  Gauge1->setValue(maximum_ > 0 ? static_cast<int>(shown * kGaugeSteps / maximum_) : 0);
}

}  // namespace lkp
