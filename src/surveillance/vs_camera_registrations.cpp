// The camera classes of the other camera units, in the order the manager lists them: each unit
// adds its line here.
#include "surveillance/vs_camera_class_manager.h"
#include "surveillance/vs_dxcamera.h"
#include "surveillance/vs_ipcamera.h"

namespace lkp {

void RegisterStartupCameraClasses(TCameraClassManager& manager) {
  manager.RegisterCameraClass(TCommonIPCamera::CameraClass());
  manager.RegisterCameraClass(TLocalDirectXCamera::CameraClass());
  manager.RegisterCameraClass(TLocalDXMultiChannelCamera::CameraClass());
}

}  // namespace lkp
