/*
 * Builds the update progress window in code and shows the version manager's progress reports in
 * it. ProgressEvent wraps ShowProgress in a callback. Each report replaces the stored abort
 * method, and the cancel button, visible only while such a method exists, calls it. StatusText and
 * AbortOffered read the label and the button state back.
 */
#include "base/ul_fz_fm_updprg.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "base/kv_lang_driver.h"
#include "base/kv_lang_manager.h"
#include "base/message_wait.h"
#include "platform/controls.h"

namespace lkp {

Tfm_update_progress::Tfm_update_progress() : TForm("fm_update_progress") {
  SetCaption("Aktualizace programu");
  SetPosition(TPosition::poScreenCenter);
  auto* panel1 = new TPanel("Panel1", this);
  Label1 = new QLabel(panel1);
  Label1->setObjectName("Label1");
  Label1->setWordWrap(true);
  Button1 = new QPushButton("Přerušit", panel1);
  Button1->setObjectName("Button1");
  // Stays hidden until a progress report brings an abort method.
  Button1->hide();
  connect(Button1, &QPushButton::clicked, this, &Tfm_update_progress::Button1Click);
  auto* panel_layout = new QHBoxLayout(panel1);
  panel_layout->addWidget(Label1, 1);
  panel_layout->addWidget(Button1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(panel1);
  resize(360, 64);
  // Runs last, once Label1 and Button1 exist, so the translation can reach them.
  FormCreate();
}

void Tfm_update_progress::FormCreate() {
  // Without any translated window yet the design's texts stay.
  if (TKvCommonLangDriver* driver = LangManager().FindDefaultDriver()) driver->TranslateForm(*this);
}

void Tfm_update_progress::ShowProgress(Tdm_VersionManager&, const std::string& text,
                                       const Tdm_VersionManager::TAbortMethod& abort,
                                       int64_t position) {
  // Replaced on every report, so a later report without a method withdraws the cancel offer.
  abort_ = abort;
  Button1->setVisible(static_cast<bool>(abort_));
  if (position < 0) {
    Label1->clear();
  } else if (!text.empty()) {
    Label1->setText(ToQString(text));
  }
  // Without this step, a click on the button would wait until the caller returns to the event
  // loop.
  ProcessPendingMessages();
}

// The callback captures this, so the window must outlive every use of the returned event.
Tdm_VersionManager::TProgressEvent Tfm_update_progress::ProgressEvent() {
  return [this](Tdm_VersionManager& sender, const std::string& text,
                const Tdm_VersionManager::TAbortMethod& abort,
                int64_t position) { ShowProgress(sender, text, abort, position); };
}

void Tfm_update_progress::Button1Click() {
  if (abort_) abort_();
}

std::string Tfm_update_progress::StatusText() const {
  return FromQString(Label1->text());
}

bool Tfm_update_progress::AbortOffered() const {
  // This checks isHidden, not isVisible, so the answer holds even while the window itself is not
  // shown.
  return !Button1->isHidden();
}

}  // namespace lkp
