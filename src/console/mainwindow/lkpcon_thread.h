#pragma once
// TLkpThread, the camera thread of the IP-camera sources: it creates the camera object of the
// configured source, opens it (again every 2 s while it cannot be), fetches a picture every
// interval through the main window's refresh routine and dispatches its own messages, which
// carry the camera's log texts. It reads no option control: everything it needs is handed over
// on the GUI thread when it is created. Terminate ends whatever the camera is waiting for (a
// name lookup, a connect, a read) at once.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/critical_section.h"
#include "platform/thread.h"

namespace lkp {

class TCommonCamera;
class TCommonIPCamera;
class Tfm_lkpcon_main;

struct TLkpThreadSettings {
  int source = 0;
  std::string host;
  int port = 0;
  std::string user;
  std::string password;
  std::string request;  // the MJPEG or JPEG request text
  int interval_ms = 0;
  // The window's texts in the language of the start.
  std::string text_cannot_connect;
  std::string text_stopped;
  std::string text_connecting_to;
  std::string text_connected_to;
};

struct TCameraClass;

// When the camera thread refreshes, on the monotonic clock. The thread wakes on ticks
// `tick_ms` apart, counted from its start, so that a refresh's own time does not push the later
// ticks back; a tick a late wake-up missed is dropped. It refreshes at the first tick at which
// the interval has passed since the tick of the last refresh (or since the start).
class TRefreshPacing {
 public:
  TRefreshPacing(int interval_ms, int64_t tick_ms);
  // At a wake-up: true when the refresh is due, which then counts as made at this tick.
  bool TakeDue();
  // How long to sleep until the next tick: 0 to one tick, from one reading of the clock, so that
  // a thread held up between two readings never sleeps past its tick.
  uint32_t SleepMs() const;

 private:
  // The latest tick at or before `now_ms`.
  int64_t TickAt(int64_t now_ms) const;

  const int64_t interval_ms_;
  const int64_t tick_ms_;
  const int64_t start_ms_;
  int64_t last_refresh_ms_;
};

// The camera class of an IP-camera source; none for the server (0) and local devices (4).
const TCameraClass* CameraClassOfSource(int source);

class TLkpThread : public TThread {
 public:
  // While the camera cannot be opened, it is tried again this often.
  static constexpr uint32_t kOpenRetryMs = 2000;

  TLkpThread(Tfm_lkpcon_main& owner, TLkpThreadSettings settings);
  ~TLkpThread() override;

  const TLkpThreadSettings& Settings() const { return settings_; }
  // The camera while the thread has one (from its creation, before it is opened); shared, so a
  // caller keeps it through the thread's end.
  std::shared_ptr<TCommonCamera> Camera();
  // The camera was opened, or answered: from then on its silence is the guardian's to notice.
  bool CameraOpened() const { return camera_opened_.load(); }

 protected:
  void Execute() override;
  // Gives the camera up: its lookup, connect or read in progress ends at once.
  void Wake() override;

 private:
  std::shared_ptr<TCommonIPCamera> CreateCamera();
  // Opens the camera, again every kOpenRetryMs while it cannot be, telling each new cause once;
  // false when the thread is to end first.
  bool OpenCamera(TCommonIPCamera& camera);
  void TellOpenFailure(const std::string& cause, std::string& told_cause);
  void RunLoop(TCommonIPCamera& camera);

  Tfm_lkpcon_main& owner_;
  const TLkpThreadSettings settings_;
  TCriticalSection lock_;
  std::shared_ptr<TCommonIPCamera> camera_;
  std::atomic<bool> camera_opened_{false};
  // This thread's: the camera's lines of an opening that fails as the last one did are dropped.
  bool camera_lines_wanted_ = true;
};

}  // namespace lkp
