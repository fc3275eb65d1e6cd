/*
 * Reads a banner package's index from a stream into image records that note where each picture's
 * bytes lie in the file, without reading those bytes yet. Each picture is decoded later, on its
 * first turn, by reopening the package file. ShowNextImage turns through the records, keeps each
 * decoded bitmap and a running pixel total that limits what later pictures may take, and marks
 * failed pictures so they are skipped. The folder helpers pick, among the regular ".rbn" files of
 * a folder, a package newer than the installed one. A load that raises leaves the previous content
 * untouched, because the members are assigned only at its end.
 */
#include "base/vs_bannerpackage.h"

#include <algorithm>
#include <optional>
#include <span>

#include "base/banner_controls.h"
#include "base/banner_picture_size.h"
#include "base/file_tools.h"
#include "base/stream_helpers.h"
#include "base/tiff_bmp.h"
#include "platform/exceptions.h"
#include "platform/file_entries.h"
#include "platform/gif_codec.h"
#include "platform/jpeg_codec.h"
#include "platform/picture_limits.h"
#include "platform/string_list.h"
#include "platform/windows1250.h"

namespace lkp {
namespace {

// Read and ignored after the settings; the header is not checked against them.
constexpr int kReservedHeaderWords = 8;
constexpr int kReservedImageWords = 8;
// Length, type, size and reserved words: the least an image record takes.
constexpr int64_t kMinImageRecordBytes = 12 + 4 * kReservedImageWords;
// Of a picture, before its declared size is known: what its header takes in most files.
constexpr int64_t kFirstReadBytes = 64 * 1024;

// Every structural fault of a package raises this one message, naming the file.
[[noreturn]] void RaiseInvalid(const std::string& file_name) {
  throw Exception("Invalid banner file " + file_name);
}

int64_t BytesLeft(TStream& stream) {
  return stream.Size() - stream.Position();
}

}  // namespace

TBannerPackageImage::TBannerPackageImage(std::string link, uint8_t picture_type,
                                         std::string file_name, int64_t offset, int64_t size)
    : link_(std::move(link)),
      picture_type_(picture_type),
      file_name_(std::move(file_name)),
      offset_(offset),
      size_(size) {}

// Reads the picture in growing pieces until its declared size is known, checks that size, reads
// the rest, then hands the bytes to the decoder picked by the picture type. The file is closed
// before decoding starts.
TBitmap TBannerPackageImage::Decode(int64_t max_pixels) const {
  TMemoryStream data;
  {
    TFileStream file(file_name_, fmOpenRead | fmRegularOnly);
    file.SetPosition(offset_);
    // Grows the buffer to `end` bytes and reads only the new tail from the file, so bytes read
    // before are not read again. `end` must not be below the bytes already held. It returns a view
    // of everything read so far.
    const auto read_up_to = [&](int64_t end) {
      const int64_t read = data.Size();
      data.SetSize(end);
      file.ReadBuffer(data.Memory() + read, end - read);
      return std::span<const uint8_t>(data.Memory(), static_cast<size_t>(end));
    };
    // The size the header declares is checked before the rest of the picture is read: the first
    // bytes, and twice as many while the header goes on.
    std::optional<TBannerPictureSize> size;
    while (!size) {
      // With a 200000-byte picture the reads end at 65536, then 131072, then 200000. The last
      // argument is true only once the whole picture is in the buffer.
      const int64_t end = std::min(size_, std::max(2 * data.Size(), kFirstReadBytes));
      size = CheckedBannerPictureSize(picture_type_, read_up_to(end), end == size_);
    }
    // The product is taken in 64 bits, so a large width and height cannot overflow int before the
    // comparison.
    if (int64_t{size->width} * size->height > max_pixels)
      throw EInvalidGraphic("The banner package's pictures are larger than allowed together");
    read_up_to(size_);
  }
  // The file was closed when the block above ended, so no decoder holds a file handle.
  switch (picture_type_) {
    case kBannerJpeg: {
      TBitmap bitmap;
      TJpegDecoder().Decode({data.Memory(), static_cast<size_t>(size_)}, bitmap);
      return bitmap;
    }
    case kBannerGif:
      return LoadGifFromStream(data).bitmap;
    case kBannerTiff: {
      TTIFFBitMap tiff;
      const TTIFFReadResult result = tiff.LoadFromStream(data);
      if (!result.Ok())
        throw EInvalidGraphic(result.failure.empty() ? kTIFFShortReadText : result.failure);
      return tiff;
    }
    default: {
      TBitmap bitmap;
      bitmap.LoadFromStream(data);
      return bitmap;
    }
  }
}

// Checks the magics, reads the count, the settings and the reserved words, validates the count,
// then walks the records. For each record it checks the lengths against the bytes left and notes
// where the picture's data begins.
void TBannerPackage::LoadFromStream(const std::string& file_name, TStream& stream) {
  if (ReadStreamDword(stream) != kBannerMagic1 || ReadStreamDword(stream) != kBannerMagic2)
    RaiseInvalid(file_name);
  const int32_t count = ReadStreamInt(stream);
  std::vector<int32_t> settings(kSettingCount);
  for (int32_t& setting : settings) setting = ReadStreamInt(stream);
  for (int i = 0; i < kReservedHeaderWords; ++i) ReadStreamInt(stream);
  // The count is checked by division, so a huge count cannot overflow. With 1000 bytes left and 44
  // bytes per record, at most 22 records fit.
  if (count < 0 || count > BytesLeft(stream) / kMinImageRecordBytes) RaiseInvalid(file_name);
  // This runs after the check above, so a count beyond the bytes left raises "Invalid banner file"
  // rather than this message.
  if (count > kMaxImages) {
    throw Exception("Banner file " + file_name + " holds " + std::to_string(count) +
                    " pictures, more than " + std::to_string(kMaxImages));
  }

  std::vector<TBannerPackageImage> images;
  images.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    const int32_t link_length = ReadStreamInt(stream);
    if (link_length > BytesLeft(stream)) RaiseInvalid(file_name);
    // A negative length gives an empty link; one longer than the bytes left was refused above.
    std::string link(static_cast<size_t>(std::max(link_length, 0)), '\0');
    stream.ReadBuffer(link.data(), static_cast<int64_t>(link.size()));
    // Only the low byte of the type word is kept.
    const uint8_t type = static_cast<uint8_t>(ReadStreamDword(stream) & 0xFF);
    const int32_t size = ReadStreamInt(stream);
    // The sum is taken in 64 bits, so a size near INT32_MAX cannot wrap past the check.
    if (size < 0 || size + int64_t{4} * kReservedImageWords > BytesLeft(stream))
      RaiseInvalid(file_name);
    // The offset is the stream position just after the size field, where the picture's data
    // begins. Every record names the same package file.
    images.emplace_back(Windows1250ToUtf8(link), type, file_name, stream.Position(), size);
    // Skips the data and the reserved words to reach the next record.
    stream.Seek(size + 4 * kReservedImageWords, TSeekOrigin::soCurrent);
  }
  images_ = std::move(images);
  // The decode cache, the pixel total and the failure flag are reset with the images, so nothing
  // from the previous package carries over.
  decoded_.assign(images_.size(), {});
  decoded_pixels_ = 0;
  failure_raised_ = false;
  settings_ = std::move(settings);
  current_ = 0;
}

void TBannerPackage::LoadFromFile(const std::string& file_name) {
  TFileStream file(file_name, fmOpenRead | fmRegularOnly);
  LoadFromStream(file_name, file);
}

// A setting of 500 gives 1000, 5000 stays 5000, and 0 or a negative value gives 30000.
int32_t TBannerPackage::DisplayIntervalMs() const {
  return settings_[4] > 0 ? std::max(settings_[4], kMinIntervalMs) : kDefaultIntervalMs;
}

// Tries each picture at most once per call, starting at current_. An empty package runs no turn
// and leaves `target` and `link` unchanged.
void TBannerPackage::ShowNextImage(TBannerImage& target, std::string& link) {
  for (int turn = 0; turn < Count(); ++turn) {
    const size_t index = static_cast<size_t>(current_);
    current_ = (current_ + 1) % Count();
    TDecodedPicture& picture = decoded_[index];
    if (picture.failed) continue;
    if (!picture.bitmap) {
      try {
        auto bitmap = std::make_shared<const TBitmap>(
            images_[index].Decode(kMaxPicturePixels - decoded_pixels_));
        decoded_pixels_ += int64_t{bitmap->Width()} * bitmap->Height();
        picture.bitmap = std::move(bitmap);
      } catch (...) {
        picture.failed = true;
        if (failure_raised_) continue;
        failure_raised_ = true;
        throw;
      }
    }
    target.SetBannerPicture(picture.bitmap);
    link = images_[index].Link();
    return;
  }
}

// Refusing names that contain '/' keeps the check to entries directly in `folder`.
bool IsBannerPackageFile(const std::string& folder, const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos &&
         GetEntryStatus(JoinPath(folder, name)).kind == TEntryKind::kRegular;
}

TVersionParts InstalledBannerVersion(const std::string& folder, const std::string& prefix,
                                     const std::string& installed_name) {
  // Any other kind of entry gives the zero version, so every real package counts as newer.
  return IsBannerPackageFile(folder, installed_name) ? BannerPackageVersion(installed_name, prefix)
                                                     : TVersionParts{};
}

std::string NewestBannerPackage(const std::string& folder, const std::string& prefix,
                                const std::string& installed_name) {
  // Starts from the installed version, so only a strictly newer file is chosen.
  TStringList names;
  ListFiles(JoinPath(folder, prefix + "*.rbn"), 0, names);
  TVersionParts newest = InstalledBannerVersion(folder, prefix, installed_name);
  std::string chosen;
  for (int i = 0; i < names.Count(); ++i) {
    if (!IsBannerPackageFile(folder, names[i])) continue;
    const TVersionParts version = BannerPackageVersion(names[i], prefix);
    // A file whose version equals the best found so far is not taken, so among equal versions the
    // first one listed wins.
    if (version > newest) {
      newest = version;
      chosen = names[i];
    }
  }
  return chosen;
}

}  // namespace lkp
