// A second program for the cross-process tests: it writes settings, holds a named mutex, plays
// the second start of a program, or saves a file as another user, as the test asks on its command
// line.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "platform/cross_process_messages.h"
#include "platform/named_mutex.h"
#include "platform/registry.h"
#include "platform/single_instance.h"
#include "platform/streams.h"

namespace {

int WriteValues(const std::string& key, const std::string& prefix, int count) {
  lkp::TRegistry registry;
  if (!registry.OpenKey(key, true)) return 2;
  for (int i = 0; i < count; ++i) registry.WriteInteger(prefix + std::to_string(i), i);
  return 0;
}

// Holds the mutex until the test closes our input or kills us.
int HoldMutex(const std::string& name) {
  lkp::TNamedMutex mutex(name);
  if (!mutex.TryAcquire()) return 2;
  std::cout << "held" << std::endl;
  char ignored;
  while (read(STDIN_FILENO, &ignored, 1) > 0) {
  }
  return 0;
}

int SecondStart(const std::string& mutex_name, const std::string& mapping_name) {
  lkp::TNamedMutex mutex(mutex_name);
  if (mutex.TryAcquire()) return 3;
  return lkp::NotifyRunningInstance(mapping_name) ? 0 : 4;
}

// Saves `text` as a file of the user this runs as; the error's message when it fails.
int SaveReplacing(const std::string& path, const std::string& text) {
  try {
    lkp::WriteFileReplacing(path, [&](lkp::TStream& file) {
      file.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
    });
  } catch (const std::exception& error) {
    std::cout << error.what() << std::endl;
    return 2;
  }
  return 0;
}

int Report(const std::optional<int64_t>& result) {
  if (!result) return 4;
  std::cout << *result << std::endl;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "write-values" && argc == 5)
    return WriteValues(argv[2], argv[3], std::stoi(argv[4]));
  if (command == "hold-mutex" && argc == 3) return HoldMutex(argv[2]);
  if (command == "second-start" && argc == 4) return SecondStart(argv[2], argv[3]);
  if (command == "save-replacing" && argc == 4) return SaveReplacing(argv[2], argv[3]);
  if (command == "send-message" && argc == 6)
    return Report(lkp::SendCrossProcessMessage(static_cast<uint32_t>(std::stoul(argv[2])),
                                               static_cast<uint32_t>(std::stoul(argv[3])),
                                               std::stoull(argv[4]), std::stoll(argv[5])));
  if (command == "send-copy-data" && argc == 5) {
    lkp::TCopyDataStruct block;
    block.dwData = std::stoull(argv[3]);
    block.data.resize(std::stoul(argv[4]));
    for (size_t i = 0; i < block.data.size(); ++i) block.data[i] = static_cast<uint8_t>(i * 7 + 3);
    return Report(
        lkp::SendCrossProcessCopyData(static_cast<uint32_t>(std::stoul(argv[2])), 0, block));
  }
  std::fprintf(stderr, "usage: platform_peer <command> ...\n");
  return 1;
}
