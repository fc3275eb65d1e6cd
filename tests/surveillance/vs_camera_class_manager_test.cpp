/*
 * Tests the camera class registry and the command scheduler's stored record. The registry, reached
 * through InitCameraClassManager, creates cameras by class name and scheduler items by numeric
 * kind. It refuses unknown kinds and a second registration for a kind. The scheduler tests pin the
 * record byte by byte, load it back, copy it with Assign, and check that a failed load leaves the
 * items already present in place.
 */
#include "surveillance/vs_camera_class_manager.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/exceptions.h"
#include "platform/streams.h"
#include "record_bytes.h"
#include "support/error_of.h"
#include "surveillance/vs_camera_command_scheduler.h"
#include "surveillance/vs_comm_protocol_camera.h"

namespace lkp {
namespace {

using test::ErrorOf;
using test::RecordBytes;

TEST(CameraClassManager, ProtocolCameraIsTheFirstClassAndCreatesItself) {
  const auto classes = InitCameraClassManager().GetCameraClasses();
  ASSERT_FALSE(classes.empty());
  EXPECT_EQ(classes.front().name, "TCommProtocolCamera");
  const auto found = InitCameraClassManager().FindCameraClass("TCommProtocolCamera");
  ASSERT_TRUE(found);
  const auto camera = found->create();
  EXPECT_EQ(camera->GetCameraClass().name, "TCommProtocolCamera");
  // An unknown name comes back empty rather than throwing.
  EXPECT_FALSE(InitCameraClassManager().FindCameraClass("TNoCamera"));
}

TEST(CameraClassManager, SchedulerKindsAndDuplicates) {
  TCameraCommandScheduler scheduler;
  auto& manager = InitCameraClassManager();
  EXPECT_EQ(manager.CreateSchedulerItem(1, &scheduler)->GetKind(), 1);
  const auto interval = manager.CreateSchedulerItem(2, &scheduler);
  EXPECT_EQ(interval->GetKind(), 2);
  EXPECT_EQ(interval->Owner(), &scheduler);
  // The message carries the unknown kind in brackets.
  EXPECT_EQ(ErrorOf([&] { manager.CreateSchedulerItem(9, &scheduler); }),
            "Camera scheduler class not found (9)");
  // Kinds 1 and 2 are already taken, so registering either again throws, whatever class is given.
  for (int32_t kind : {1, 2}) {
    EXPECT_EQ(ErrorOf([&] {
                manager.RegisterSchedulerItemClass({"TOtherItem", nullptr}, kind);
              }),
              "Duplicate camera scheduler class registration");
  }
}

TEST(CameraCommandScheduler, SavesKindsRecordsAndThreeZerosAndLoadsBack) {
  TCameraCommandScheduler scheduler;
  scheduler.Add(std::make_unique<TCCSItemTimeAction>(nullptr));
  scheduler.Add(std::make_unique<TCCSItemIntervalAction>(nullptr));
  EXPECT_EQ(scheduler.GetItem(0)->Owner(), &scheduler);
  // Layout: item count 2, kind 1 with 12 zero bytes, kind 2 with 12 zero bytes, then 12 trailing
  // zero bytes.
  const std::string expected =
      RecordBytes().Int(2).Int(1).Zeros(12).Int(2).Zeros(12).Zeros(12).Str();
  TStringStream stream;
  scheduler.SaveToStream(stream);
  EXPECT_EQ(stream.DataString(), expected);

  TCameraCommandScheduler loaded;
  TStringStream source(expected);
  loaded.LoadFromStream(source);
  ASSERT_EQ(loaded.GetCount(), 2);
  EXPECT_EQ(loaded.GetItem(0)->GetKind(), 1);
  EXPECT_EQ(loaded.GetItem(1)->GetKind(), 2);
  EXPECT_EQ(loaded.GetItem(1)->Owner(), &loaded);
  // The load consumes exactly the record, leaving nothing unread.
  EXPECT_EQ(source.Position(), source.Size());

  TCameraCommandScheduler copy;
  copy.Assign(loaded);
  ASSERT_EQ(copy.GetCount(), 2);
  EXPECT_EQ(copy.GetItem(1)->GetKind(), 2);
  // Copied items report the copy as their owner, not the scheduler they came from.
  EXPECT_EQ(copy.GetItem(1)->Owner(), &copy);
}

TEST(CameraCommandScheduler, FailedLoadKeepsTheItems) {
  TCameraCommandScheduler scheduler;
  scheduler.Add(std::make_unique<TCCSItemTimeAction>(nullptr));
  // The cases are: kind 9, which is not registered; a count of 2 with only one item present; and a
  // count of 0 followed by only 8 of the 12 trailing zero bytes.
  const struct {
    std::string bytes;
    std::string error;
  } cases[] = {
      {RecordBytes().Int(1).Int(9).Zeros(24).Str(), "Camera scheduler class not found (9)"},
      {RecordBytes().Int(2).Int(1).Zeros(12).Str(), "Stream I/O error"},
      {RecordBytes().Int(0).Zeros(8).Str(), "Stream I/O error"},
  };
  for (const auto& c : cases) {
    TStringStream stream(c.bytes);
    EXPECT_EQ(ErrorOf([&] { scheduler.LoadFromStream(stream); }), c.error);
    // The single item added before survives every failed load.
    EXPECT_EQ(scheduler.GetCount(), 1);
  }
  // Index 1 is out of range, so no item from a failing record slipped in.
  EXPECT_THROW(scheduler.GetItem(1), EListError);
}

}  // namespace
}  // namespace lkp
