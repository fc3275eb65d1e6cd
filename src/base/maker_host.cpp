#include "base/maker_host.h"

#include <cstdlib>

namespace lkp {

std::string MakerHost() {
  // Set but empty in the environment switches a built-in host off.
  if (const char* host = std::getenv("LKP_MAKER_HOST")) return host;
  return LKP_MAKER_HOST_DEFAULT;
}

}  // namespace lkp
