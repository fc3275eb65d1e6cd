#pragma once
// Where tests put the window pictures they render for a look: a folder of the test program's own,
// removed when the program ends. Set LKP_PICTURE_DIR to keep them there instead.

#include <string>

namespace lkp::test {

// `kind` ("window_png", "web_png") under that folder, created when missing.
std::string PictureFolder(const std::string& kind);

}  // namespace lkp::test
