// Start and stop of the picture source, and the capture manager of local devices.
#include "camserver/vs_directx_bmp_grabber.h"
#include "console/lkpcon_fm_main.h"
#include "console/lkpcon_fm_options.h"

namespace lkp {
namespace {

// Indices of the language texts passed to LangText for the log lines written on start and stop.
enum : int { stStopped = 14, stConnectingTo = 49 };

}  // namespace

// Picks the wanted state and acts only when it differs from the current one; already being in that
// state returns true with no call. Example: running with kToggle gives start false, which differs,
// so EngineControl(true) stops the engine. Because the state is checked here first, the toggle
// below always lands on the requested state.
bool Tfm_lkpcon_main::EngineControl(TEngineAction action) {
  const bool start =
      action == TEngineAction::kStart || (action == TEngineAction::kToggle && !engine_running_);
  if (start == engine_running_) return true;
  return EngineControl(!start);
}

// Flips engine_running_ instead of setting it from `stop`, and only a stop on an already stopped
// engine returns early. The result is true on every path.
bool Tfm_lkpcon_main::EngineControl(bool stop, bool no_sending_timers, int) {
  if (stop && !engine_running_) return true;
  engine_running_ = !engine_running_;
  if (engine_running_) {
    Log(LangText(stConnectingTo) + " " + options_->GetSourceText(), 0);
    // With `no_sending_timers` set, the engine starts but mail and FTP sending are not started.
    if (!no_sending_timers) {
      StartMailSending();
      StartFtpSending();
    }
  } else {
    // Stopping also ends recording, and StartRecording has no effect while stopped, so recording_
    // is never true while the engine is stopped.
    recording_ = false;
    StopMailSending();
    StopFtpSending();
    Log(LangText(stStopped), 0);
  }
  return true;
}

bool Tfm_lkpcon_main::IsEngineActive() {
  return engine_running_;
}

void Tfm_lkpcon_main::StartRecording() {
  if (engine_running_) recording_ = true;
}

void Tfm_lkpcon_main::StopRecording() {
  recording_ = false;
}

bool Tfm_lkpcon_main::IsRecording() {
  return recording_;
}

TBitmap Tfm_lkpcon_main::DisplayedPicture() {
  return {};
}

// Creates the manager once; later calls return at once. Its log lines go to Log at level 0,
// whatever level the manager passes.
void Tfm_lkpcon_main::InitializeVDM() {
  if (capture_manager_) return;
  capture_manager_ = std::make_unique<TVideoDeviceManager>();
  capture_manager_->SetOnLog([this](const std::string& text, int) { Log(text, 0); });
}

// Never returns a dangling reference: the manager is created on first use.
TVideoDeviceManager& Tfm_lkpcon_main::GetCaptureManager() {
  InitializeVDM();
  return *capture_manager_;
}

}  // namespace lkp
