#pragma once
// Name lookups answered by the test for its lifetime, in place of the machine's resolver and
// hosts file: a name with its addresses in a chosen order, or a name whose lookup does not end
// (a name server that never answers) until the test does.

#include <memory>
#include <string>
#include <vector>

namespace lkp::test {

class ScopedHostLookup {
 public:
  ScopedHostLookup();
  // Ends the lookups that never answer (their callers have given them up) and gives the lookups
  // back to the system.
  ~ScopedHostLookup();
  ScopedHostLookup(const ScopedHostLookup&) = delete;
  ScopedHostLookup& operator=(const ScopedHostLookup&) = delete;

  // `name` has these numeric addresses, in this order.
  void Answer(const std::string& name, std::vector<std::string> addresses);
  // A lookup of `name` waits until the test ends.
  void NeverAnswer(const std::string& name);
  // Waits (10 s at most) until `count` lookups of names that never answer have begun.
  bool WaitForSilentLookups(int count);

 private:
  struct State;
  std::shared_ptr<State> state_;  // shared with the lookups still running
};

}  // namespace lkp::test
