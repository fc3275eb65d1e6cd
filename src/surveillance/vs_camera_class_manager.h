#pragma once
// The global registry of camera classes and of scheduler item kinds, standing in for class
// references and virtual constructors: each entry names its class and carries a factory.
//
// The one manager is made on first use by InitCameraClassManager, which also runs the start-up
// registrations once (std::call_once, never static initialisers a static library may drop), in
// this order: TCommProtocolCamera, scheduler kinds 1 (TCCSItemTimeAction) and 2
// (TCCSItemIntervalAction), then the camera classes of the other camera units
// (surveillance/vs_camera_registrations.cpp lists them). It lives until the program ends.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace lkp {

class TCommonCamera;
class TCameraCommandScheduler;
class TCameraCommandSchedulerItem;

struct TCameraClass {
  std::string name;  // the class's identity, e.g. "TCommProtocolCamera"
  std::function<std::unique_ptr<TCommonCamera>()> create;
};

struct TSchedulerItemClass {
  std::string name;
  std::function<std::unique_ptr<TCameraCommandSchedulerItem>(TCameraCommandScheduler* owner)>
      create;
};

class TCameraClassManager {
 public:
  // Appends, in registration order.
  void RegisterCameraClass(const TCameraClass& camera_class);
  // A kind that is already there raises Exception "Duplicate camera scheduler class
  // registration".
  void RegisterSchedulerItemClass(const TSchedulerItemClass& item_class, int32_t kind);
  // An item of the first class registered with `kind`; none raises Exception "Camera scheduler
  // class not found (<kind>)".
  std::unique_ptr<TCameraCommandSchedulerItem> CreateSchedulerItem(int32_t kind,
                                                                   TCameraCommandScheduler* owner);

  std::vector<TCameraClass> GetCameraClasses();
  std::optional<TCameraClass> FindCameraClass(const std::string& name);

 private:
  std::mutex mutex_;
  std::vector<TCameraClass> camera_classes_;
  std::vector<std::pair<TSchedulerItemClass, int32_t>> item_classes_;
};

// The manager, made and filled with the start-up registrations on the first call. Thread-safe.
TCameraClassManager& InitCameraClassManager();
void AddCameraClass(const TCameraClass& camera_class);

// The start-up registrations after the scheduler kinds; run once by InitCameraClassManager.
void RegisterStartupCameraClasses(TCameraClassManager& manager);

}  // namespace lkp
