/*
 * Raises the broken-data error as a plain EIPCamera, not EIPCameraRefreshFailed.
 */
#include "surveillance/vs_ipcam_limits.h"

namespace lkp {

void RaiseInvalidCameraData() {
  throw EIPCamera("IPC HTTP: Invalid data received from IP camera");
}

}  // namespace lkp
