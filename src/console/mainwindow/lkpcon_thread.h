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

// When the camera thread refreshes, on the monotonic clock: at the first wake-up at which the
// interval has passed since the last refresh ended (or since the start); a late wake-up
// refreshes once and counts the next interval from there.
class TRefreshPacing {
 public:
  explicit TRefreshPacing(int interval_ms);
  bool Due() const;
  void Refreshed();

 private:
  const int64_t interval_ms_;
  int64_t last_ms_;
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
