#include "platform/host_lookup.h"

#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/sockets.h"

namespace lkp {

namespace {

static_assert(sizeof(sockaddr_storage) <= TSocketAddress::kMaxBytes);

struct AddrInfoDeleter {
  void operator()(addrinfo* info) const { freeaddrinfo(info); }
};

[[noreturn]] void RaiseHostNotFound(const std::string& reason) {
  throw ESocketError(SocketErrorText(kWsaHostNotFound, reason), kWsaHostNotFound);
}

// The resolver's answer for `host` (nullptr: the loopback, or every address when passive).
// Sets `not_numeric` instead of raising when AI_NUMERICHOST finds a name.
std::vector<TSocketAddress> Resolve(const char* host, int port, int flags,
                                    bool* not_numeric = nullptr) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = flags;
  addrinfo* result = nullptr;
  const std::string service = std::to_string(port);
  const int error = getaddrinfo(host, service.c_str(), &hints, &result);
  if (error == EAI_NONAME && not_numeric) {
    *not_numeric = true;
    return {};
  }
  if (error != 0) {
    if (error == EAI_SYSTEM) RaiseSocketError(errno);
    RaiseHostNotFound(gai_strerror(error));
  }
  const std::unique_ptr<addrinfo, AddrInfoDeleter> list(result);
  std::vector<TSocketAddress> addresses;
  for (const addrinfo* a = list.get(); a != nullptr; a = a->ai_next) {
    addresses.emplace_back(a->ai_addr, a->ai_addrlen);
  }
  return addresses;
}

std::mutex& LookupMutex() {
  static std::mutex mutex;
  return mutex;
}

THostLookup& InstalledLookup() {
  static THostLookup lookup;
  return lookup;
}

// A name's addresses, from the installed lookup or the system's resolver; blocks as they do.
std::vector<TSocketAddress> ResolveName(const THostLookup& lookup, const std::string& name,
                                        int port) {
  if (!lookup) return Resolve(name.c_str(), port, 0);
  std::vector<TSocketAddress> addresses;
  for (const std::string& numeric : lookup(name)) {
    for (TSocketAddress& address : Resolve(numeric.c_str(), port, AI_NUMERICHOST)) {
      addresses.push_back(address);
    }
  }
  if (addresses.empty()) RaiseHostNotFound("Name or service not known");
  return addresses;
}

// A lookup on a thread of its own: the caller may stop waiting for it, and whichever of the two
// leaves last frees it.
struct TLookupJob {
  TWakeEvent done;
  std::mutex mutex;
  std::vector<TSocketAddress> addresses;  // guarded
  std::exception_ptr failure;             // guarded
};

}  // namespace

TSocketAddress::TSocketAddress(const sockaddr* address, size_t length)
    : length_(static_cast<uint32_t>(std::min(length, kMaxBytes))) {
  std::memcpy(bytes_.data(), address, length_);
}

int TSocketAddress::Family() const {
  return Raw()->sa_family;
}

const sockaddr* TSocketAddress::Raw() const {
  return reinterpret_cast<const sockaddr*>(bytes_.data());
}

std::vector<TSocketAddress> LookUpHost(const std::string& host, int port, int wake_fd) {
  bool is_name = false;
  std::vector<TSocketAddress> numeric =
      Resolve(host.empty() ? nullptr : host.c_str(), port, AI_NUMERICHOST, &is_name);
  if (!is_name) return numeric;
  THostLookup lookup;
  {
    std::lock_guard guard(LookupMutex());
    lookup = InstalledLookup();
  }
  if (wake_fd < 0) return ResolveName(lookup, host, port);
  auto job = std::make_shared<TLookupJob>();
  std::thread([job, lookup = std::move(lookup), host, port] {
    std::vector<TSocketAddress> addresses;
    std::exception_ptr failure;
    try {
      addresses = ResolveName(lookup, host, port);
    } catch (...) {
      failure = std::current_exception();
    }
    {
      std::lock_guard guard(job->mutex);
      job->addresses = std::move(addresses);
      job->failure = failure;
    }
    job->done.Signal();
  }).detach();
  if (WaitReadable(job->done.Handle(), wake_fd, -1) != TSocketWaitResult::kReady) {
    RaiseSocketError(EINTR);
  }
  std::lock_guard guard(job->mutex);
  if (job->failure) std::rethrow_exception(job->failure);
  return std::move(job->addresses);
}

std::vector<TSocketAddress> LocalAddresses(const std::string& address, int port) {
  return Resolve(address.empty() ? nullptr : address.c_str(), port, AI_PASSIVE);
}

void SetHostLookup(THostLookup lookup) {
  std::lock_guard guard(LookupMutex());
  InstalledLookup() = std::move(lookup);
}

}  // namespace lkp
