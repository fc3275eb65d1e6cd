// The e-mail and FTP modules of the open source: configured at each start, kept past a source
// that was lost by itself until their queues are empty (the pictures taken just before a camera
// was cut matter most), and ended at a stop or the program's end with the mail under way let
// through.
#include "base/tools.h"
#include "console/mainwindow/lkpcon_fm_main.h"
#include "console/options/lkpcon_fm_options.h"
#include "console/settings/lkpcon_data_folder.h"
#include "console/webpresentation/lkpcon_wizwww_values.h"
#include "platform/clock.h"
#include "surveillance/vs_dm_ftp.h"
#include "surveillance/vs_dm_smtp.h"

namespace lkp {
namespace {

enum : int { stWaitingForDataTransfer = 55 };

// The program's end waits less for the mail under way than a stop, so that it still ends within
// seconds of being asked.
constexpr int64_t kEndDeliveryWaitMs = 5000;
constexpr const char* kStoppedReason = "monitoring stopped";
constexpr const char* kEndReason = "the program ends";

}  // namespace

void Tfm_lkpcon_main::TakeDelivery(std::unique_ptr<Tdm_vs_smtp>& smtp,
                                   std::unique_ptr<Tdm_vs_ftp>& ftp) {
  TMainFormLock lock(*this);
  smtp = std::move(smtp_);
  ftp = std::move(ftp_);
}

void Tfm_lkpcon_main::ConfigureDelivery() {
  std::unique_ptr<Tdm_vs_smtp> smtp;
  std::unique_ptr<Tdm_vs_ftp> ftp;
  // Out of the window while they are configured: a change of settings waits for their threads.
  TakeDelivery(smtp, ftp);
  // Modules kept past a lost source go on with what they hold, unless their settings changed.
  if (!smtp) smtp = std::make_unique<Tdm_vs_smtp>();
  if (!ftp) ftp = std::make_unique<Tdm_vs_ftp>();
  TLkpconStore& store = options_->Store();
  const auto on_log = [this](void*, const std::string& text, uint8_t level) {
    ObjectLog(text, level);
  };
  smtp->Configure(
      store.Read(rk::RK_LKPCON_SMHN), PortNumber(store.Read(rk::RK_LKPCON_SMP)),
      store.Read(rk::RK_LKPCON_EMA), store.Read(rk::RK_LKPCON_EMAS), false, on_log,
      [this](Tdm_vs_smtp&) { ShowStatusText(LangText(stWaitingForDataTransfer) + "..."); },
      [this](Tdm_vs_smtp&) { HideStatusText(); }, TSocksProxy{}, 0, false,
      store.Read(rk::RK_LKPCON_EMAU), store.Read(rk::RK_LKPCON_EMAP));
  // The FTP thread keeps its pictures in the data folder on their way out: made here when it can
  // be, while one that cannot be (a file in its place) fails those uploads with their own lines,
  // not the start.
  try {
    GetDataFolder();
  } catch (const std::exception&) {
  }
  const int picture_size = store.Read(rk::RK_LKPCON_WIS);
  ftp->Configure(
      store.Read(rk::RK_LKPCON_FTHN), store.Read(rk::RK_LKPCON_FTU), store.Read(rk::RK_LKPCON_FPP),
      PortNumber(store.Read(rk::RK_LKPCON_FP)), DataFolderPath(), store.Read(rk::RK_LKPCON_FTD),
      false, store.Read(rk::RK_LKPCON_FPA), on_log,
      [this](Tdm_vs_ftp&) { ShowStatusText(LangText(stWaitingForDataTransfer) + "..."); },
      [this](Tdm_vs_ftp&) { HideStatusText(); }, WebPictureWidth(picture_size),
      WebPictureHeight(picture_size), TSocksProxy{}, 0, true);
  TMainFormLock lock(*this);
  smtp_ = std::move(smtp);
  ftp_ = std::move(ftp);
}

bool Tfm_lkpcon_main::DeliveryOutlivesClose() {
  // Not a user's stop, an outside close or the program's end: the engine stopped by itself.
  return automatic_call_ && close_reason_ == TMainCloseReason::kNone && !StartRefused();
}

void Tfm_lkpcon_main::EndDelivery(std::unique_ptr<Tdm_vs_smtp> smtp,
                                  std::unique_ptr<Tdm_vs_ftp> ftp) {
  const bool program_ends = quit_request_ms_ != 0 || StartRefused();
  const int64_t deadline_ms =
      quit_request_ms_ != 0
          ? quit_request_ms_ + kEndDeliveryWaitMs
          : MonotonicMs() + (program_ends ? kEndDeliveryWaitMs : Tdm_vs_smtp::kStopWaitMs);
  FinishTogether(smtp.get(), ftp.get(), deadline_ms, program_ends ? kEndReason : kStoppedReason);
}

void Tfm_lkpcon_main::EndAllDelivery() {
  std::unique_ptr<Tdm_vs_smtp> smtp;
  std::unique_ptr<Tdm_vs_ftp> ftp;
  TakeDelivery(smtp, ftp);
  // Without a request to end (a window closed under a test) nothing is waited for.
  const int64_t deadline_ms =
      quit_request_ms_ != 0 ? quit_request_ms_ + kEndDeliveryWaitMs : MonotonicMs();
  FinishTogether(smtp.get(), ftp.get(), deadline_ms, kEndReason);
  // The status mails last: the end's own ("Stopped") was queued only now.
  if (options_) options_->EndStatusMails(deadline_ms, kEndReason);
}

void Tfm_lkpcon_main::FinishTogether(Tdm_vs_smtp* smtp, Tdm_vs_ftp* ftp, int64_t deadline_ms,
                                     const std::string& reason) {
  if (smtp) smtp->AskToFinish();
  if (ftp) ftp->AskToFinish();
  if (smtp) smtp->Finish(deadline_ms, reason);
  if (ftp) ftp->Finish(deadline_ms, reason);
}

}  // namespace lkp
