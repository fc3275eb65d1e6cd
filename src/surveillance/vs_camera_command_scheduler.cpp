/*
 * Keeps the owned list of scheduler items and moves it to and from a stream. Each loaded item is
 * built through the class manager from its stored kind. Copies go through Clone, which gives a
 * fresh item of the same class, then through Assign for the item's data.
 */
#include "surveillance/vs_camera_command_scheduler.h"

#include <string>

#include "base/stream_helpers.h"
#include "platform/exceptions.h"
#include "surveillance/vs_camera_class_manager.h"

namespace lkp {
namespace {

void WriteThreeZeros(TStream& stream) {
  for (int i = 0; i < 3; ++i) WriteStreamInt(stream, 0);
}

void SkipThreeInts(TStream& stream) {
  for (int i = 0; i < 3; ++i) ReadStreamInt(stream);
}

}  // namespace

void TCameraCommandSchedulerItem::SaveToStream(TStream& stream) const {
  WriteThreeZeros(stream);
}

void TCameraCommandSchedulerItem::LoadFromStream(TStream& stream) {
  SkipThreeInts(stream);
}

std::unique_ptr<TCameraCommandSchedulerItem> TCCSItemTimeAction::Clone() const {
  return std::make_unique<TCCSItemTimeAction>(Owner());
}

std::unique_ptr<TCameraCommandSchedulerItem> TCCSItemIntervalAction::Clone() const {
  return std::make_unique<TCCSItemIntervalAction>(Owner());
}

void TCameraCommandScheduler::Assign(const TCameraCommandScheduler& source) {
  std::vector<std::unique_ptr<TCameraCommandSchedulerItem>> copies;
  for (const auto& item : source.items_) {
    auto copy = item->Clone();
    // Clone keeps the source's owner, so the copy is repointed here before it joins this list.
    copy->SetOwner(this);
    copy->Assign(*item);
    copies.push_back(std::move(copy));
  }
  // Copies are built first, so a throwing Clone leaves the items unchanged, and Assign from itself
  // works.
  items_ = std::move(copies);
}

void TCameraCommandScheduler::SaveToStream(TStream& stream) const {
  // Two items give 12 int32 values: count 2, kind 1 and three zeros, kind 2 and three zeros, then
  // the three-zero trailer.
  WriteStreamInt(stream, GetCount());
  for (const auto& item : items_) {
    WriteStreamInt(stream, item->GetKind());
    item->SaveToStream(stream);
  }
  WriteThreeZeros(stream);
}

void TCameraCommandScheduler::LoadFromStream(TStream& stream) {
  std::vector<std::unique_ptr<TCameraCommandSchedulerItem>> loaded;
  const int32_t count = ReadStreamInt(stream);
  // A count of 0 or less loads an empty list.
  for (int32_t i = 0; i < count; ++i) {
    auto item = InitCameraClassManager().CreateSchedulerItem(ReadStreamInt(stream), this);
    item->LoadFromStream(stream);
    loaded.push_back(std::move(item));
  }
  SkipThreeInts(stream);
  items_ = std::move(loaded);
}

TCameraCommandSchedulerItem* TCameraCommandScheduler::GetItem(int index) {
  if (index < 0 || index >= GetCount()) {
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  }
  return items_[index].get();
}

void TCameraCommandScheduler::Add(std::unique_ptr<TCameraCommandSchedulerItem> item) {
  item->SetOwner(this);
  items_.push_back(std::move(item));
}

}  // namespace lkp
