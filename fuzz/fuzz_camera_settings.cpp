// Loads arbitrary bytes as the settings record of each camera class (the first byte picks the
// class). A record that does not load raises lkp::Exception and leaves the camera's record as
// long as it was; one that loads saves to bytes that load into a new camera and save to as many
// bytes again. (Lengths, not bytes: a password is scrambled anew at every save.)
#include <QCoreApplication>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/exceptions.h"
#include "platform/streams.h"
#include "surveillance/vs_camera_class_manager.h"
#include "surveillance/vs_common_camera.h"

namespace {

std::string Saved(lkp::TCommonCamera& camera) {
  lkp::TStringStream stream;
  camera.SaveToStream(stream);
  return stream.DataString();
}

void Load(lkp::TCommonCamera& camera, const std::string& bytes) {
  lkp::TStringStream stream(bytes);
  camera.LoadFromStream(stream);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // Cameras post their log texts through a hidden window of the thread.
  static QCoreApplication application(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const auto& classes = lkp::InitCameraClassManager().GetCameraClasses();
  const lkp::TCameraClass& camera_class = classes[data[0] % classes.size()];
  const std::string record(reinterpret_cast<const char*>(data + 1), size - 1);

  const auto camera = camera_class.create();
  const std::string before = Saved(*camera);
  try {
    Load(*camera, record);
  } catch (const lkp::Exception&) {
    if (Saved(*camera).size() != before.size()) std::abort();
    return 0;
  }
  const std::string saved = Saved(*camera);
  const auto again = camera_class.create();
  Load(*again, saved);
  if (Saved(*again).size() != saved.size()) std::abort();
  return 0;
}
