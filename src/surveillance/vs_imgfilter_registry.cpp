/*
 * Keeps two tables that map kind numbers to factories, one for filter classes and one for item
 * classes. Each table is filled with the built-in classes the first time it is touched. Register
 * calls check against those built-ins and then append to the table. FindTextItemClass scans the
 * item table by kind. Each table has its own mutex, which guards every add and lookup.
 */
#include "surveillance/vs_imgfilter_registry.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/exceptions.h"
#include "surveillance/vs_imgfilter.h"
#include "surveillance/vs_imgfilter_items.h"
#include "surveillance/vs_imgfilter_thumb.h"

namespace lkp {
namespace {

// Entries stay in registration order, and no two entries share a name or a kind, because Add
// refuses both kinds of duplicate.
template <typename TClass>
struct TKindTable {
  std::mutex mutex;
  std::vector<std::pair<TClass, int32_t>> entries;

  // Either clash is enough. Registering a new name with kind 2 fails because TCameraTextImageItem
  // already holds kind 2. The throw happens while the guard is held, and the guard releases the
  // lock as the exception leaves.
  void Add(const TClass& item_class, int32_t kind, const char* duplicate_message) {
    std::lock_guard guard(mutex);
    const bool taken = std::any_of(entries.begin(), entries.end(), [&](const auto& entry) {
      return entry.first.name == item_class.name || entry.second == kind;
    });
    if (taken) throw Exception(duplicate_message);
    entries.emplace_back(item_class, kind);
  }
};

constexpr const char* kDuplicateFilter = "Duplicate image filter class registration";
constexpr const char* kDuplicateItem = "Duplicate text image item class registration";

// The factory lambda captures nothing. It builds a T with the given owner and returns it as the
// base class.
template <typename T>
TImgFilterClass FilterClass(const char* name) {
  return {name, [](void* owner) -> std::unique_ptr<TCommonImgFilter> {
            return std::make_unique<T>(owner);
          }};
}

template <typename T>
TTextItemClass ItemClass(const char* name) {
  return {name, [](void* owner) -> std::unique_ptr<TTextImageItem> {
            return std::make_unique<T>(owner);
          }};
}

// Filled by a function run once rather than by static initialisers, which a static library may
// leave out of the program.
TKindTable<TImgFilterClass>& FilterTable() {
  // call_once makes concurrent first callers wait until the built-ins are in, so no caller sees a
  // half-filled table.
  static TKindTable<TImgFilterClass> table;
  static std::once_flag filled;
  std::call_once(filled, [] {
    table.Add(FilterClass<TTextIntoImage>("TTextIntoImage"), TTextIntoImage::kKind,
              kDuplicateFilter);
    table.Add(FilterClass<TCameraTextIntoImage>("TCameraTextIntoImage"),
              TCameraTextIntoImage::kKind, kDuplicateFilter);
    table.Add(FilterClass<TCameraThumbFilter>("TCameraThumbFilter"), TCameraThumbFilter::kKind,
              kDuplicateFilter);
  });
  return table;
}

// Only two item classes are entered; TCameraThumbFilterItem has no entry, so a stream kind 3 item
// is not found here.
TKindTable<TTextItemClass>& ItemTable() {
  static TKindTable<TTextItemClass> table;
  static std::once_flag filled;
  std::call_once(filled, [] {
    table.Add(ItemClass<TStaticTextImageItem>("TStaticTextImageItem"), TStaticTextImageItem::kKind,
              kDuplicateItem);
    table.Add(ItemClass<TCameraTextImageItem>("TCameraTextImageItem"), TCameraTextImageItem::kKind,
              kDuplicateItem);
  });
  return table;
}

}  // namespace

// FilterTable() is called first, which ensures the built-in classes are present before the new
// class is checked against them.
void RegisterImgFilterClass(const TImgFilterClass& item_class, int32_t kind) {
  FilterTable().Add(item_class, kind, kDuplicateFilter);
}

void RegisterTextItemClass(const TTextItemClass& item_class, int32_t kind) {
  ItemTable().Add(item_class, kind, kDuplicateItem);
}

// The class is returned by value, so after the guard is released the caller holds no reference
// into the table.
TTextItemClass FindTextItemClass(int32_t kind) {
  auto& table = ItemTable();
  std::lock_guard guard(table.mutex);
  for (const auto& [item_class, item_kind] : table.entries) {
    if (item_kind == kind) return item_class;
  }
  throw Exception("Text image item class not found");
}

}  // namespace lkp
