#pragma once
// Where a connect goes and a listener binds: the addresses of a host, in the resolver's order.
//
// A name lookup can be given up: a name server that never answers would hold its caller for the
// resolver's whole time-out, so a lookup whose caller may want to leave runs on a thread of its
// own, which finishes unwatched once the caller has left. Tests answer name lookups themselves
// (SetHostLookup), since the machine's resolver is no part of a test.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct sockaddr;

namespace lkp {

// One address as connect and bind take it.
class TSocketAddress {
 public:
  static constexpr size_t kMaxBytes = 128;  // the system's largest socket address

  TSocketAddress(const sockaddr* address, size_t length);
  int Family() const;
  const sockaddr* Raw() const;
  uint32_t Length() const { return length_; }

 private:
  alignas(8) std::array<unsigned char, kMaxBytes> bytes_{};
  uint32_t length_ = 0;
};

// The lookup of `host` for `port` on a thread of its own (a numeric host needs none), for a waiter
// that may leave first: Handle turns readable once it is done. A job destroyed before that is
// given up, and its lookup ends unwatched.
class THostLookupJob {
 public:
  THostLookupJob(const std::string& host, int port);
  ~THostLookupJob();
  THostLookupJob(const THostLookupJob&) = delete;
  THostLookupJob& operator=(const THostLookupJob&) = delete;

  int Handle() const;
  // Once done: the addresses, or the lookup's failure raised (ESocketError 11001: no address).
  std::vector<TSocketAddress> TakeAddresses();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// Every address of `host` (a name or a numeric address; "" the loopback) for `port`. While a
// name is looked up, a signal on `wake_fd` (-1: none) gives the lookup up and raises
// ESocketError 10004 at once. A host without addresses raises ESocketError 11001.
std::vector<TSocketAddress> LookUpHost(const std::string& host, int port, int wake_fd = -1);

// The addresses a listener or a connect binds to: `address` (a numeric address or a name of this
// machine) for `port`.
std::vector<TSocketAddress> LocalAddresses(const std::string& address, int port);

// Tests: answers the lookups of names (numeric hosts are never looked up) with numeric addresses
// in the order given, none for an unknown name. It runs where the resolver would, so it may block
// as a silent name server does. An empty function gives the lookups back to the system.
using THostLookup = std::function<std::vector<std::string>(const std::string& name)>;
void SetHostLookup(THostLookup lookup);

}  // namespace lkp
