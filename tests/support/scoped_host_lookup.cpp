/*
 * Replaces the process's host lookup with a function that answers from a map the test fills.
 * Lookups of names marked silent block until this object is destroyed. The state sits in a shared
 * pointer captured by the lookup, so lookups still blocked on other threads keep it alive past the
 * destructor. One condition variable wakes both WaitForSilentLookups and the blocked lookups.
 */
#include "support/scoped_host_lookup.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "platform/host_lookup.h"

namespace lkp::test {

struct ScopedHostLookup::State {
  std::mutex mutex;
  std::condition_variable changed;
  std::map<std::string, std::vector<std::string>> answers;
  std::set<std::string> silent;
  int silent_lookups = 0;
  bool ended = false;
};

ScopedHostLookup::ScopedHostLookup() : state_(std::make_shared<State>()) {
  SetHostLookup([state = state_](const std::string& name) -> std::vector<std::string> {
    std::unique_lock lock(state->mutex);
    if (state->silent.count(name) != 0) {
      ++state->silent_lookups;
      state->changed.notify_all();
      // The lookup counts itself and wakes WaitForSilentLookups before it blocks, so a test can
      // tell that the lookup has really begun.
      state->changed.wait(lock, [&] { return state->ended; });
      return {};
    }
    const auto found = state->answers.find(name);
    return found == state->answers.end() ? std::vector<std::string>{} : found->second;
  });
}

ScopedHostLookup::~ScopedHostLookup() {
  // A lookup that entered just before the swap still returns at once, because the wait's predicate
  // is checked under the mutex after ended is set.
  SetHostLookup({});
  std::lock_guard lock(state_->mutex);
  state_->ended = true;
  state_->changed.notify_all();
}

void ScopedHostLookup::Answer(const std::string& name, std::vector<std::string> addresses) {
  std::lock_guard lock(state_->mutex);
  state_->answers[name] = std::move(addresses);
}

void ScopedHostLookup::NeverAnswer(const std::string& name) {
  std::lock_guard lock(state_->mutex);
  state_->silent.insert(name);
}

bool ScopedHostLookup::WaitForSilentLookups(int count) {
  std::unique_lock lock(state_->mutex);
  return state_->changed.wait_for(lock, std::chrono::seconds(10),
                                  [&] { return state_->silent_lookups >= count; });
}

}  // namespace lkp::test
