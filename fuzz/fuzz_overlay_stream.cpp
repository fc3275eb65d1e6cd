// Reads arbitrary bytes as the camera overlay's stream (the stored text-into-image settings),
// draws what loaded into a small frame and saves it again. A stream that does not load raises
// lkp::Exception; one that loads saves to bytes that load and save the same again.
#include <QGuiApplication>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/bitmap.h"
#include "platform/exceptions.h"
#include "platform/streams.h"
#include "surveillance/vs_imgfilter.h"

namespace {

std::string Saved(lkp::TCameraTextIntoImage& overlay) {
  lkp::TStringStream stream;
  overlay.SaveToStream(stream);
  return stream.DataString();
}

}  // namespace

// The font system keeps its caches for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig\nleak:libQt6Gui\n";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // Drawing texts needs fonts, and fonts a GUI application; no display is used.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QGuiApplication application(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lkp::TStringStream stream(std::string(reinterpret_cast<const char*>(data), size));
  std::unique_ptr<lkp::TCameraTextIntoImage> overlay;
  try {
    overlay = lkp::TCameraTextIntoImage::CreateFromStream(stream, nullptr);
  } catch (const lkp::Exception&) {
    return 0;
  }
  lkp::TBitmap frame(64, 48);
  try {
    overlay->Apply(frame);
  } catch (const lkp::Exception&) {
    // A stored time beyond the calendar cannot be printed; the frame pipeline sets its own.
  }
  const std::string saved = Saved(*overlay);
  lkp::TStringStream again_stream(saved);
  const auto again = lkp::TCameraTextIntoImage::CreateFromStream(again_stream, nullptr);
  if (Saved(*again) != saved) std::abort();
  return 0;
}
