#pragma once
// The per-camera command scheduler: an owned list of items, each stored as its int32 kind and
// its own record; the kinds come from the class manager (surveillance/vs_camera_class_manager.h).
// Every camera owns one; nothing adds or runs items yet, but their records are kept.
//
// Stream: item count (int32), per item kind (int32) and record, then three int32 zeros. An item's
// record is three int32 zeros. Short reads and writes raise EStreamError "Stream I/O error".

#include <cstdint>
#include <memory>
#include <vector>

namespace lkp {

class TStream;
class TCameraCommandScheduler;

class TCameraCommandSchedulerItem {
 public:
  explicit TCameraCommandSchedulerItem(TCameraCommandScheduler* owner) : owner_(owner) {}
  virtual ~TCameraCommandSchedulerItem() = default;
  TCameraCommandSchedulerItem(const TCameraCommandSchedulerItem&) = delete;
  TCameraCommandSchedulerItem& operator=(const TCameraCommandSchedulerItem&) = delete;

  // Copies the item's own data (none in the base).
  virtual void Assign(const TCameraCommandSchedulerItem&) {}
  virtual void SaveToStream(TStream& stream) const;
  virtual void LoadFromStream(TStream& stream);
  // A new item of the same class with the same owner (data: Assign).
  virtual std::unique_ptr<TCameraCommandSchedulerItem> Clone() const = 0;
  virtual int32_t GetKind() const = 0;

  TCameraCommandScheduler* Owner() const { return owner_; }
  void SetOwner(TCameraCommandScheduler* owner) { owner_ = owner; }

 private:
  TCameraCommandScheduler* owner_;
};

class TCCSItemTimeAction : public TCameraCommandSchedulerItem {
 public:
  static constexpr int32_t kKind = 1;
  using TCameraCommandSchedulerItem::TCameraCommandSchedulerItem;
  std::unique_ptr<TCameraCommandSchedulerItem> Clone() const override;
  int32_t GetKind() const override { return kKind; }
};

class TCCSItemIntervalAction : public TCCSItemTimeAction {
 public:
  static constexpr int32_t kKind = 2;
  using TCCSItemTimeAction::TCCSItemTimeAction;
  std::unique_ptr<TCameraCommandSchedulerItem> Clone() const override;
  int32_t GetKind() const override { return kKind; }
};

class TCameraCommandScheduler {
 public:
  TCameraCommandScheduler() = default;
  virtual ~TCameraCommandScheduler() = default;
  TCameraCommandScheduler(const TCameraCommandScheduler&) = delete;
  TCameraCommandScheduler& operator=(const TCameraCommandScheduler&) = delete;

  // Replaces the items by copies of the source's.
  virtual void Assign(const TCameraCommandScheduler& source);
  void SaveToStream(TStream& stream) const;
  // Replaces the items, all or nothing. An unregistered kind raises Exception "Camera scheduler
  // class not found (<kind>)".
  void LoadFromStream(TStream& stream);

  int GetCount() const { return static_cast<int>(items_.size()); }
  // Raises EListError for an index out of range.
  TCameraCommandSchedulerItem* GetItem(int index);
  void Add(std::unique_ptr<TCameraCommandSchedulerItem> item);

 private:
  std::vector<std::unique_ptr<TCameraCommandSchedulerItem>> items_;
};

}  // namespace lkp
