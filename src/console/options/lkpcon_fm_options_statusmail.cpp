// Status e-mails: short texts about motion, power and monitoring, mailed through the options'
// own e-mail module with the alarm page's settings. Events arrive from any thread as messages;
// the choice, the motion rate limit and the mailing run on the window's thread.
#include <QCheckBox>
#include <QLineEdit>
#include <QSpinBox>

#include "base/kv_lang_manager.h"
#include "base/tools.h"
#include "console/options/lkpcon_fm_options.h"
#include "console/options/lkpcon_fm_statusmailopts.h"
#include "platform/clock.h"
#include "platform/date_time.h"
#include "platform/windows1250.h"
#include "surveillance/vs_dm_smtp.h"

namespace lkp {
namespace {

constexpr int kMotionEvent = 0;

// A status event on its way to the window's thread; the rate limit counts it at its own time.
struct TStatusMailEvent {
  std::string text;
  int64_t at_ms;
};

std::string WithoutDiacritics(const std::string& text) {
  std::string bytes;
  TryUtf8ToWindows1250(text, bytes);
  return Windows1250ToUtf8(RemoveDiacritics(bytes));
}

}  // namespace

void Tfm_lkpcon_options::SendStatusMail(const std::string& text, int code) {
  PostMessage(handle_, kMsgSendStatusMail, 0, code, TStatusMailEvent{text, MonotonicMs()});
}

LRESULT Tfm_lkpcon_options::WindowProc(TMessage& message) {
  switch (message.message) {
    case kMsgSendStatusMail:
      if (const auto* event = message.Payload<TStatusMailEvent>())
        WMSendStatusMail(event->text, static_cast<int>(message.lparam), event->at_ms);
      return 1;
    case kMsgTestLogLine:
      if (const auto* text = message.Payload<std::string>()) TestLog(*text);
      return 0;
    case kMsgOpenSetupWizard:
      Guarded(&Tfm_lkpcon_options::ToolButton4Click);
      return 0;
    default:
      return 0;
  }
}

void Tfm_lkpcon_options::WMSendStatusMail(const std::string& text, int code, int64_t at_ms) {
  if (!CheckBox9->isChecked()) return;
  try {
    EnsureAlarmMailModule();
    bool wanted = !text.empty();
    if (code == kMotionEvent &&
        !status_mail_rate_.Admit(at_ms, SpinEdit5->value(), SpinEdit6->value() * 60000LL))
      wanted = false;
    if (!wanted || code < 0 || code >= static_cast<int>(status_events_.size()) ||
        !status_events_.test(code))
      return;
    const std::string mailed = LangDriver().Language() == kvlCzech ? WithoutDiacritics(text) : text;
    // In a full queue a text about motion makes room for one about the engine.
    status_mail_module_->SendText(
        "Larkos Pro - " + FormatDateTime("dd.mm.yyyy hh:nn:ss:zzz", Now()), mailed,
        code == kMotionEvent ? TMailTextKind::kMotion : TMailTextKind::kStatus);
  } catch (const std::exception& error) {
    if (links_.log) links_.log(text + ": " + error.what(), 1);
  }
}

void Tfm_lkpcon_options::EnsureAlarmMailModule() {
  if (status_mail_module_) return;
  auto module = std::make_unique<Tdm_vs_smtp>();
  auto log = links_.log;
  module->Configure(
      FromQString(Edit14->text()), PortNumber(FromQString(Edit15->text())),
      FromQString(Edit13->text()), FromQString(Edit16->text()), false,
      [log](void*, const std::string& line, uint8_t level) {
        if (log) log(line, level);
      },
      [wait_start = links_.wait_start](Tdm_vs_smtp&) {
        if (wait_start) wait_start();
      },
      [wait_end = links_.wait_end](Tdm_vs_smtp&) {
        if (wait_end) wait_end();
      },
      TSocksProxy{}, 0, false, FromQString(Edit20->text()), FromQString(Edit21->text()));
  status_mail_module_ = std::move(module);
}

void Tfm_lkpcon_options::EndStatusMails(int64_t deadline_ms, const std::string& reason) {
  if (status_mail_module_) status_mail_module_->Finish(deadline_ms, reason);
}

void Tfm_lkpcon_options::SpeedButton9Click() {
  Tfm_lkpcon_statusmailopts dialog;
  for (int code = 0; code < Tfm_lkpcon_statusmailopts::kEventCount; ++code)
    dialog.SetEventChecked(code, status_events_.test(code));
  dialog.ShowModal();
  if (!dialog.Confirmed()) return;
  for (int code = 0; code < Tfm_lkpcon_statusmailopts::kEventCount; ++code)
    status_events_.set(code, dialog.IsEventChecked(code));
}

}  // namespace lkp
