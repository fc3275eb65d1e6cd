/*
 * Holds the process-wide registries of camera classes and scheduler item kinds behind one mutex,
 * and builds objects through their factories. Scheduler kinds must be unique; camera classes are
 * appended without a check and found by exact name. InitCameraClassManager makes the single
 * instance on its first call and fills it once through std::call_once; AddCameraClass registers
 * into that same instance.
 */
#include "surveillance/vs_camera_class_manager.h"

#include <algorithm>

#include "platform/exceptions.h"
#include "surveillance/vs_camera_command_scheduler.h"
#include "surveillance/vs_comm_protocol_camera.h"

namespace lkp {
namespace {

template <typename T>
TSchedulerItemClass SchedulerItemClass(const char* name) {
  // Each instantiation yields a factory that builds a T for the given owner, so T must be
  // constructible from a TCameraCommandScheduler pointer.
  return {name, [](TCameraCommandScheduler* owner) -> std::unique_ptr<TCameraCommandSchedulerItem> {
            return std::make_unique<T>(owner);
          }};
}

}  // namespace

void TCameraClassManager::RegisterCameraClass(const TCameraClass& camera_class) {
  std::lock_guard guard(mutex_);
  camera_classes_.push_back(camera_class);
}

void TCameraClassManager::RegisterSchedulerItemClass(const TSchedulerItemClass& item_class,
                                                     int32_t kind) {
  std::lock_guard guard(mutex_);
  // Only the kind is checked; the same class name may be registered under several kinds.
  const bool taken = std::any_of(item_classes_.begin(), item_classes_.end(),
                                 [kind](const auto& entry) { return entry.second == kind; });
  if (taken) throw Exception("Duplicate camera scheduler class registration");
  item_classes_.emplace_back(item_class, kind);
}

std::unique_ptr<TCameraCommandSchedulerItem> TCameraClassManager::CreateSchedulerItem(
    int32_t kind, TCameraCommandScheduler* owner) {
  std::lock_guard guard(mutex_);
  for (const auto& [item_class, item_kind] : item_classes_) {
    // The factory runs while mutex_ is held, so it must not register anything with this manager.
    if (item_kind == kind) return item_class.create(owner);
  }
  throw Exception("Camera scheduler class not found (" + std::to_string(kind) + ")");
}

std::vector<TCameraClass> TCameraClassManager::GetCameraClasses() {
  std::lock_guard guard(mutex_);
  // Returns a copy, so callers can iterate over it while others register.
  return camera_classes_;
}

std::optional<TCameraClass> TCameraClassManager::FindCameraClass(const std::string& name) {
  std::lock_guard guard(mutex_);
  for (const auto& camera_class : camera_classes_) {
    if (camera_class.name == name) return camera_class;
  }
  return std::nullopt;
}

TCameraClassManager& InitCameraClassManager() {
  static TCameraClassManager manager;
  static std::once_flag filled;
  std::call_once(filled, [] {
    manager.RegisterCameraClass(TCommProtocolCamera::CameraClass());
    manager.RegisterSchedulerItemClass(SchedulerItemClass<TCCSItemTimeAction>("TCCSItemTimeAction"),
                                       TCCSItemTimeAction::kKind);
    manager.RegisterSchedulerItemClass(
        SchedulerItemClass<TCCSItemIntervalAction>("TCCSItemIntervalAction"),
        TCCSItemIntervalAction::kKind);
    // This runs inside call_once, so it must use the given manager and never call
    // InitCameraClassManager or AddCameraClass.
    RegisterStartupCameraClasses(manager);
  });
  return manager;
}

void AddCameraClass(const TCameraClass& camera_class) {
  InitCameraClassManager().RegisterCameraClass(camera_class);
}

}  // namespace lkp
