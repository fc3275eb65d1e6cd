#pragma once
// TLkpThread, the camera thread of the IP-camera sources: it creates the camera object of the
// configured source, fetches a picture every interval through the main window's refresh routine
// and dispatches its own messages, which carry the camera's log texts. It reads no option
// control: everything it needs is handed over on the GUI thread when it is created.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/critical_section.h"
#include "platform/thread.h"

namespace lkp {

class TCommonCamera;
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
  std::string text_missing_host;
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
  // How long to sleep until the next tick.
  int64_t SleepMs() const;

 private:
  // The latest tick at or before now.
  int64_t CurrentTickMs() const;

  const int64_t interval_ms_;
  const int64_t tick_ms_;
  const int64_t start_ms_;
  int64_t last_refresh_ms_;
};

// The camera class of an IP-camera source; none for the server (0) and local devices (4).
const TCameraClass* CameraClassOfSource(int source);

class TLkpThread : public TThread {
 public:
  TLkpThread(Tfm_lkpcon_main& owner, TLkpThreadSettings settings);
  ~TLkpThread() override;

  const TLkpThreadSettings& Settings() const { return settings_; }
  // The camera while the thread has one; shared, so a caller keeps it through the thread's end.
  std::shared_ptr<TCommonCamera> Camera();
  // Asks the thread to end and abandons the camera's running grab.
  void RequestStop();

 protected:
  void Execute() override;

 private:
  void OpenCamera();
  void RunLoop();

  Tfm_lkpcon_main& owner_;
  const TLkpThreadSettings settings_;
  TCriticalSection lock_;
  std::shared_ptr<TCommonCamera> camera_;
};

}  // namespace lkp
