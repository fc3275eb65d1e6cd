#pragma once
// Banner packages (".rbn"): two magics, the image count, five settings (the fifth the display
// interval in ms), reserved words, then per image its link text, picture type (low byte: 1 JPEG,
// 2 GIF, 4 TIFF, else a bitmap), data size, data and reserved words; integers little-endian 32-bit,
// texts as an int32 length and Windows-1250 bytes. A package shows its images one after another.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/package_versions.h"
#include "platform/bitmap.h"
#include "platform/streams.h"

namespace lkp {

class TBannerImage;

inline constexpr uint32_t kBannerMagic1 = 0x24A58E21;
inline constexpr uint32_t kBannerMagic2 = 0x904D20AB;

// One picture of a package: where its bytes lie in the package file.
class TBannerPackageImage {
 public:
  TBannerPackageImage(std::string link, uint8_t picture_type, std::string file_name, int64_t offset,
                      int64_t size);

  const std::string& Link() const { return link_; }
  uint8_t PictureType() const { return picture_type_; }
  // Opens the package file only for the read; the decoder gets exactly the image's bytes. A
  // picture whose header declares more than the picture limits, or more than `max_pixels`, is
  // refused once its header is read, before the rest of it is. Raises the stream's or the
  // decoder's error, or EInvalidGraphic.
  TBitmap Decode(int64_t max_pixels = INT64_MAX) const;

 private:
  std::string link_;
  uint8_t picture_type_;
  std::string file_name_;
  int64_t offset_;
  int64_t size_;
};

class TBannerPackage {
 public:
  static constexpr int kSettingCount = 5;
  static constexpr int32_t kDefaultIntervalMs = 30000;
  // A shorter interval would keep the window busy for nothing.
  static constexpr int32_t kMinIntervalMs = 1000;
  // Empty records are a few bytes each on the wire: more would only cost memory and time.
  static constexpr int32_t kMaxImages = 1000;

  // Replaces the content only when the whole package reads well. A wrong magic, or a count, size
  // or text length beyond the bytes left, raises "Invalid banner file <name>"; a short header
  // raises "Stream I/O error"; more than kMaxImages pictures raise before any record is read. Only
  // a regular file opens (LoadFromFile and each picture's Decode).
  void LoadFromStream(const std::string& file_name, TStream& stream);
  void LoadFromFile(const std::string& file_name);

  int Count() const { return static_cast<int>(images_.size()); }
  const TBannerPackageImage& Image(int index) const { return images_.at(index); }
  // Settings 1 to 5 as stored.
  int32_t Setting(int number) const { return settings_.at(number - 1); }
  // Setting 5, at least kMinIntervalMs; 30000 when it is 0 or less.
  int32_t DisplayIntervalMs() const;
  int CurrentIndex() const { return current_; }

  // Shows the current image in `target` and gives its link; nothing for an empty package or one
  // whose pictures all failed. The index moves on before the picture is decoded, so a picture
  // that raises does not stop the rotation. Each picture is decoded once while the package is
  // loaded: later turns show the kept picture, and a picture that failed is skipped from then on.
  // Only the package's first failure raises, so a broken package is reported once; a later one is
  // passed over for the next picture. The pictures kept together stay within the picture limit;
  // one that would pass it is refused.
  void ShowNextImage(TBannerImage& target, std::string& link);

 private:
  // A picture's one decoding: the picture, or whether it failed.
  struct TDecodedPicture {
    std::shared_ptr<const TBitmap> bitmap;
    bool failed = false;
  };

  std::vector<TBannerPackageImage> images_;
  std::vector<TDecodedPicture> decoded_;
  int64_t decoded_pixels_ = 0;
  bool failure_raised_ = false;
  std::vector<int32_t> settings_ = {0, 0, 0, 0, kDefaultIntervalMs};
  int current_ = 0;
};

// Whether `name` is a regular file of `folder` itself (not a link, a FIFO or a folder, and no
// path): nothing else counts as a banner package.
bool IsBannerPackageFile(const std::string& folder, const std::string& name);

// The version of the installed package `installed_name` (BannerPackageVersion); none (0.0.0.0)
// when it is no banner package file of `folder`, so a name taken by anything else holds nothing
// back and keeps nothing from the clean-up.
TVersionParts InstalledBannerVersion(const std::string& folder, const std::string& prefix,
                                     const std::string& installed_name);

// Among the banner package files prefix + "*.rbn" of `folder` whose name starts with the prefix,
// the one with the highest version (BannerPackageVersion) that is newer than the installed one's
// (InstalledBannerVersion); empty when none is.
std::string NewestBannerPackage(const std::string& folder, const std::string& prefix,
                                const std::string& installed_name);

}  // namespace lkp
