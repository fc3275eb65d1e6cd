#pragma once
// The kind numbers that name overlay classes in streams: one table of filter classes and one of
// item classes, filled once at first use with the system's own classes (filters 1 TTextIntoImage,
// 2 TCameraTextIntoImage, 3 TCameraThumbFilter; items 1 TStaticTextImageItem,
// 2 TCameraTextImageItem) and kept for the program's lifetime. Thread-safe.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace lkp {

class TCommonImgFilter;
class TTextImageItem;

struct TImgFilterClass {
  std::string name;  // the class's identity
  std::function<std::unique_ptr<TCommonImgFilter>(void* owner)> create;
};

struct TTextItemClass {
  std::string name;  // the class's identity
  std::function<std::unique_ptr<TTextImageItem>(void* owner)> create;
};

// A class or kind that is already there raises Exception "Duplicate image filter class
// registration" / "Duplicate text image item class registration".
void RegisterImgFilterClass(const TImgFilterClass& item_class, int32_t kind);
void RegisterTextItemClass(const TTextItemClass& item_class, int32_t kind);

// The first class of that kind; none raises Exception "Text image item class not found".
TTextItemClass FindTextItemClass(int32_t kind);

}  // namespace lkp
