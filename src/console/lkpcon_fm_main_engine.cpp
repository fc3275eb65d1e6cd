// Start and stop of the picture source, and the capture manager of local devices.
#include "camserver/vs_directx_bmp_grabber.h"
#include "console/lkpcon_fm_main.h"
#include "console/lkpcon_fm_options.h"

namespace lkp {
namespace {

enum : int { stStopped = 14, stConnectingTo = 49 };

}  // namespace

bool Tfm_lkpcon_main::EngineControl(TEngineAction action) {
  const bool start =
      action == TEngineAction::kStart || (action == TEngineAction::kToggle && !engine_running_);
  if (start == engine_running_) return true;
  engine_running_ = start;
  if (start) {
    Log(LangText(stConnectingTo) + " " + options_->GetSourceText(), 0);
  } else {
    Log(LangText(stStopped), 0);
  }
  return true;
}

void Tfm_lkpcon_main::InitializeVDM() {
  if (capture_manager_) return;
  capture_manager_ = std::make_unique<TVideoDeviceManager>();
  capture_manager_->SetOnLog([this](const std::string& text, int) { Log(text, 0); });
}

TVideoDeviceManager& Tfm_lkpcon_main::GetCaptureManager() {
  InitializeVDM();
  return *capture_manager_;
}

}  // namespace lkp
