/*
 * Starts a Python peer script from the source tree's tests/peers folder and reads its port from
 * the first line it prints. After that it talks to the peer one line at a time. End, used by both
 * a failed constructor and the destructor, closes the peer's input and kills it if it is still
 * running after ten seconds.
 */
#include "support/peer_process.h"

#include <signal.h>

#include <cstdlib>
#include <stdexcept>

namespace lkp::test {

namespace {

constexpr int kStartTimeoutMs = 30000;
constexpr int kAnswerTimeoutMs = 30000;
constexpr int kEndTimeoutMs = 10000;

}  // namespace

PeerProcess::PeerProcess(const std::string& script_name, const std::vector<std::string>& arguments)
    : script_name_(script_name) {
  const char* source_dir = std::getenv("LKP_SOURCE_DIR");
  std::vector<std::string> argv = {std::string(source_dir ? source_dir : ".") + "/tests/peers/" +
                                   script_name};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  child_ = std::make_unique<ChildProcess>("/usr/bin/python3", argv);
  const std::optional<std::string> line = child_->ReadLine(kStartTimeoutMs);
  // rfind at position 0 matches only a prefix, so "PORT 41234" passes and "Error PORT" does not.
  // End runs before the throw because a constructor that throws never reaches the destructor.
  if (!line || line->rfind("PORT ", 0) != 0) {
    End();
    throw std::runtime_error(script_name + " did not start: " + line.value_or("no answer"));
  }
  // Parsing starts after the five-character prefix, so "PORT 41234" gives 41234.
  port_ = std::atoi(line->c_str() + 5);
}

PeerProcess::~PeerProcess() {
  End();
}

std::string PeerProcess::Ask(const std::string& line) {
  child_->WriteInput(line + "\n");
  const std::optional<std::string> answer = child_->ReadLine(kAnswerTimeoutMs);
  if (!answer) throw std::runtime_error(script_name_ + " did not answer: " + line);
  return *answer;
}

void PeerProcess::End() {
  child_->CloseInput();
  if (!child_->Wait(kEndTimeoutMs)) {
    child_->Signal(SIGKILL);
    child_->Wait(kEndTimeoutMs);
  }
}

}  // namespace lkp::test
