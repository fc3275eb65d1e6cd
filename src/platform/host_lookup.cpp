/*
 * Turns a host and port into socket addresses through getaddrinfo, trying a host as a numeric
 * address first so that only a real name reaches the slow lookup. A name goes to the installed
 * test lookup, whose numeric answers are resolved in turn, or else to the system resolver.
 * THostLookupJob runs that name lookup on a detached thread and shares a State with it through a
 * shared_ptr, so the thread can still store its result after the job is gone. The state's wake
 * event makes Handle readable once Finish has stored the result, and LookUpHost waits on it
 * together with the caller's wake descriptor.
 */
#include "platform/host_lookup.h"

#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "platform/sockets.h"

namespace lkp {

namespace {

// TSocketAddress copies each resolver answer into its fixed buffer, so every family's address must
// fit there whole rather than be cut by the constructor's clamp.
static_assert(sizeof(sockaddr_storage) <= TSocketAddress::kMaxBytes);

// Lets a unique_ptr free the resolver's list on every path, including a throw while the addresses
// are copied.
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
  // AF_UNSPEC asks for IPv4 and IPv6 alike; SOCK_STREAM keeps one entry per address instead of one
  // per socket type.
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = flags;
  addrinfo* result = nullptr;
  const std::string service = std::to_string(port);
  const int error = getaddrinfo(host, service.c_str(), &hints, &result);
  // Under AI_NUMERICHOST, EAI_NONAME means the text is not a numeric address: a caller passing
  // not_numeric takes it as a name, any other caller gets host-not-found below.
  if (error == EAI_NONAME && not_numeric) {
    *not_numeric = true;
    return {};
  }
  if (error != 0) {
    // EAI_SYSTEM leaves the real cause in errno; every other failure becomes host-not-found with
    // the resolver's text.
    if (error == EAI_SYSTEM) RaiseSocketError(errno);
    RaiseHostNotFound(gai_strerror(error));
  }
  // Taken over only after success, since result is not set when getaddrinfo fails.
  const std::unique_ptr<addrinfo, AddrInfoDeleter> list(result);
  std::vector<TSocketAddress> addresses;
  for (const addrinfo* a = list.get(); a != nullptr; a = a->ai_next) {
    addresses.emplace_back(a->ai_addr, a->ai_addrlen);
  }
  return addresses;
}

// Function-local statics are built on first use, so a lookup set or read during static start-up
// still finds them.
std::mutex& LookupMutex() {
  static std::mutex mutex;
  return mutex;
}

THostLookup& InstalledLookup() {
  static THostLookup lookup;
  return lookup;
}

// A numeric host's addresses (the loopback for ""); none for a name, which is looked up.
std::optional<std::vector<TSocketAddress>> NumericAddresses(const std::string& host, int port) {
  // An empty host is passed as nullptr, which without AI_PASSIVE resolves to the loopback.
  bool is_name = false;
  std::vector<TSocketAddress> addresses =
      Resolve(host.empty() ? nullptr : host.c_str(), port, AI_NUMERICHOST, &is_name);
  if (is_name) return std::nullopt;
  return addresses;
}

// Copies the installed lookup under the mutex, so a started lookup keeps its own copy and a later
// SetHostLookup does not race with it.
THostLookup CurrentLookup() {
  std::lock_guard guard(LookupMutex());
  return InstalledLookup();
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
  // An unknown name, answered with nothing, raises as the system resolver's EAI_NONAME would.
  if (addresses.empty()) RaiseHostNotFound(gai_strerror(EAI_NONAME));
  return addresses;
}

}  // namespace

// Clamping the length keeps the memcpy within bytes_.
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

// Shared by the job and its thread: whichever of the two goes last frees it.
struct THostLookupJob::State {
  TWakeEvent done;
  std::mutex mutex;
  std::vector<TSocketAddress> addresses;  // guarded
  std::exception_ptr failure;             // guarded

  // Stores under the mutex before signalling, so a waiter woken by the handle finds the result in
  // place.
  void Finish(std::vector<TSocketAddress> found, std::exception_ptr error) {
    {
      std::lock_guard guard(mutex);
      addresses = std::move(found);
      failure = error;
    }
    done.Signal();
  }
};

// A numeric host finishes at once without a thread; a failing numeric resolve is stored so
// TakeAddresses raises it.
THostLookupJob::THostLookupJob(const std::string& host, int port)
    : state_(std::make_shared<State>()) {
  try {
    if (auto numeric = NumericAddresses(host, port)) {
      state_->Finish(std::move(*numeric), nullptr);
      return;
    }
  } catch (...) {
    state_->Finish({}, std::current_exception());
    return;
  }
  // The thread holds its own share of the state, so State outlives a job destroyed first; it is
  // detached and never joined.
  std::thread([state = state_, lookup = CurrentLookup(), host, port] {
    std::vector<TSocketAddress> addresses;
    std::exception_ptr failure;
    try {
      addresses = ResolveName(lookup, host, port);
    } catch (...) {
      failure = std::current_exception();
    }
    state->Finish(std::move(addresses), failure);
  }).detach();
}

THostLookupJob::~THostLookupJob() = default;

int THostLookupJob::Handle() const {
  return state_->done.Handle();
}

// Before done it finds neither result nor failure; a stored failure is raised again on every call.
std::vector<TSocketAddress> THostLookupJob::TakeAddresses() {
  std::lock_guard guard(state_->mutex);
  if (state_->failure) std::rethrow_exception(state_->failure);
  return std::move(state_->addresses);
}

// Without a wake descriptor the name is resolved on the calling thread. Otherwise anything but
// readiness raises EINTR, and the destroyed job leaves its thread to finish unwatched.
std::vector<TSocketAddress> LookUpHost(const std::string& host, int port, int wake_fd) {
  if (auto numeric = NumericAddresses(host, port)) return std::move(*numeric);
  if (wake_fd < 0) return ResolveName(CurrentLookup(), host, port);
  THostLookupJob job(host, port);
  if (WaitReadable(job.Handle(), wake_fd, -1) != TSocketWaitResult::kReady) {
    RaiseSocketError(EINTR);
  }
  return job.TakeAddresses();
}

// AI_PASSIVE with no address gives the wildcard addresses to bind to; names are allowed here.
std::vector<TSocketAddress> LocalAddresses(const std::string& address, int port) {
  return Resolve(address.empty() ? nullptr : address.c_str(), port, AI_PASSIVE);
}

void SetHostLookup(THostLookup lookup) {
  std::lock_guard guard(LookupMutex());
  InstalledLookup() = std::move(lookup);
}

}  // namespace lkp
