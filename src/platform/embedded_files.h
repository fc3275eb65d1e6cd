#pragma once
// Files built into the program (Qt resources), read by their resource name.

#include <string>

namespace lkp {

// The bytes of the embedded file `name` (for example "ALSOUND"); raises EFOpenError when the
// program carries no such file.
std::string ReadEmbeddedFile(const std::string& name);

}  // namespace lkp
