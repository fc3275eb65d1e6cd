#pragma once
// The progress list of a running set-up test: its log lines newest first, and an optional
// abort button. It closes only when the work is done.

#include <functional>
#include <memory>
#include <string>

#include "base/translated_form.h"

class QListWidget;
class QPushButton;

namespace lkp {

class TPanel;

class Tfm_lkpcon_simplemsglist : public TTranslatedForm {
  Q_OBJECT

 public:
  using TAbortCallback = std::function<void(Tfm_lkpcon_simplemsglist& sender)>;

  Tfm_lkpcon_simplemsglist();

  void SetAbortCallback(TAbortCallback callback);
  void SetRequester(const void* requester) { requester_ = requester; }
  void AddLine(const std::string& text);
  void Finish();
  bool Done() const { return done_ != 0; }
  void BitBtn1Click();

 protected:
  bool CloseQuery() override;

 private:
  TAbortCallback abort_callback_;
  const void* requester_ = nullptr;
  uint8_t done_ = 0;
  QListWidget* ListBox1;
  TPanel* Panel2;
  QPushButton* BitBtn1;
};

// Shows the list (no owner) with `caption`; the abort button appears only with a callback. Over
// a modal window the list is modal too, so that it takes input.
std::unique_ptr<Tfm_lkpcon_simplemsglist> ShowProgressList(
    const void* requester, const std::string& caption,
    Tfm_lkpcon_simplemsglist::TAbortCallback abort_callback);
// Puts the line on top and lets the list repaint while the caller keeps working.
void AddProgressLine(Tfm_lkpcon_simplemsglist& window, const std::string& text);
void FinishProgressList(Tfm_lkpcon_simplemsglist& window);

}  // namespace lkp
