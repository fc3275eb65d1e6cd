#pragma once
// Sends the console's error reports to the maker's script on a worker thread of its own, so no
// window waits for the network and none owns the client that is sending. Failures are swallowed:
// a lost report is never the user's business.

#include <cstdint>
#include <memory>
#include <string>

#include "base/report_request.h"

namespace lkp {

class TReportThread;

struct TReportSenderLimits {
  int connect_timeout_ms = 10000;
  int read_timeout_ms = 10000;
  // How long the destructor waits for reports still queued or being sent.
  uint32_t exit_wait_ms = 10000;
};

class TReportSender {
 public:
  // `host` is "host[:port]" (MakerHost()); empty means reports are not sent.
  explicit TReportSender(std::string host, TReportSenderLimits limits = {});
  // Waits up to exit_wait_ms (or until the exit deadline) for the queued reports; a send still
  // running after that is left to end by its own limits, and reports not yet started are dropped.
  ~TReportSender();
  TReportSender(const TReportSender&) = delete;
  TReportSender& operator=(const TReportSender&) = delete;

  const std::string& Host() const { return host_; }
  // The destructor's wait ends at this monotonic time at the latest.
  void SetExitDeadline(int64_t deadline_ms) { exit_deadline_ms_ = deadline_ms; }
  // Queues the report; false, with nothing queued, without a host.
  bool Send(TReportRequest request);
  // True once every queued report has been sent or has failed, within `timeout_ms`. Blocks.
  bool WaitUntilIdle(uint32_t timeout_ms);

 private:
  const std::string host_;
  const TReportSenderLimits limits_;
  int64_t exit_deadline_ms_ = 0;
  std::shared_ptr<TReportThread> thread_;
};

}  // namespace lkp
