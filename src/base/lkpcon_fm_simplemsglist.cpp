/*
 * Shows the log of running work as a list with the newest line at the top. It has an abort button
 * that appears only when an abort callback is set. ShowProgressList creates and shows the window,
 * AddProgressLine adds lines and pumps events, and FinishProgressList marks the work done and
 * closes the window. Until done_ is set, CloseQuery turns every close request into an abort
 * request and refuses to close.
 */
#include "base/lkpcon_fm_simplemsglist.h"

#include <QBoxLayout>
#include <QListWidget>
#include <QPushButton>

#include "base/lang/fm_lkpcon_simplemsglist_lgd.h"
#include "platform/controls.h"

namespace lkp {

Tfm_lkpcon_simplemsglist::Tfm_lkpcon_simplemsglist()
    : TTranslatedForm("fm_lkpcon_simplemsglist", "lkpcon_fm_simplemsglist",
                      "lg_lkpcon_simplemsglist", &lang_tables::fm_lkpcon_simplemsglist) {
  SetStayOnTop(true);
  SetPosition(TPosition::poMainFormCenter);
  SetColor(0xA8A38C);

  auto* panel1 = new TPanel("Panel1", this);
  ListBox1 = new QListWidget(panel1);
  ListBox1->setObjectName("ListBox1");
  Panel2 = new TPanel("Panel2", panel1);
  Panel2->setMinimumHeight(24);
  // Panel2 stays hidden until the abort button (or a refused close) calls BitBtn1Click.
  Panel2->hide();
  auto* panel_layout = new QVBoxLayout(panel1);
  panel_layout->setContentsMargins(2, 2, 2, 2);
  panel_layout->addWidget(ListBox1, 1);
  panel_layout->addWidget(Panel2);

  BitBtn1 = new QPushButton(this);
  BitBtn1->setObjectName("BitBtn1");
  BitBtn1->hide();
  connect(BitBtn1, &QPushButton::clicked, this, &Tfm_lkpcon_simplemsglist::BitBtn1Click);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(panel1, 1);
  layout->addWidget(BitBtn1, 0, Qt::AlignRight);
  resize(420, 260);
  Loaded();
}

void Tfm_lkpcon_simplemsglist::SetAbortCallback(TAbortCallback callback) {
  abort_callback_ = std::move(callback);
  // An empty callback hides the button, so the user cannot reach BitBtn1Click through it.
  BitBtn1->setVisible(static_cast<bool>(abort_callback_));
}

void Tfm_lkpcon_simplemsglist::AddLine(const std::string& text) {
  // Row 0 keeps the newest line on top.
  ListBox1->insertItem(0, ToQString(text));
}

void Tfm_lkpcon_simplemsglist::Finish() {
  // done_ must be set before close(), otherwise CloseQuery would treat this as an abort request
  // and refuse.
  done_ = 1;
  close();
}

void Tfm_lkpcon_simplemsglist::BitBtn1Click() {
  // Reached through CloseQuery even without a callback; Panel2 is then shown with nothing called.
  if (abort_callback_) abort_callback_(*this);
  Panel2->show();
}

bool Tfm_lkpcon_simplemsglist::CloseQuery() {
  // A close request while the work runs asks for an abort; a finished test is left alone.
  if (!done_) BitBtn1Click();
  return done_ != 0;
}

std::unique_ptr<Tfm_lkpcon_simplemsglist> ShowProgressList(
    const void* requester, const std::string& caption,
    Tfm_lkpcon_simplemsglist::TAbortCallback abort_callback) {
  auto window = std::make_unique<Tfm_lkpcon_simplemsglist>();
  window->SetAbortCallback(std::move(abort_callback));
  window->SetRequester(requester);
  window->SetCaption(caption);
  // Over a modal window the list would get no input, and its abort button would be dead: it
  // holds the input, above that window, as a modal one would.
  if (ModalWindowOpen()) {
    window->ShowHoldingInput();
  } else {
    window->show();
  }
  // Ownership goes to the caller; the window lives only as long as the returned pointer.
  return window;
}

void AddProgressLine(Tfm_lkpcon_simplemsglist& window, const std::string& text) {
  window.AddLine(text);
  ProcessMessages();
}

void FinishProgressList(Tfm_lkpcon_simplemsglist& window) {
  window.Finish();
}

}  // namespace lkp
