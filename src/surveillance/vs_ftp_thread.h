#pragma once
// The state the FTP upload module shares with its upload thread, and the thread.
//
// The thread holds the state by shared ownership, so a thread that a stop gave up waiting for
// still finds everything it touches; it stays silent from then on.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/bitmap.h"
#include "platform/ftp_client.h"
#include "surveillance/vs_delivery_thread.h"

namespace lkp {

struct TFtpShared : TDeliveryShared {
  struct Picture {
    uint64_t id;
    std::string remote_name;
    std::shared_ptr<const TBitmap> bitmap;
    int max_width;  // the limit when it was queued; 0: none
    int max_height;
  };

  static constexpr size_t kMaxQueued = 5;
  static constexpr int kJpegQuality = 90;

  TFtpShared() : TDeliveryShared("[ftp] - ") {}

  // "larkosftp<counter>.jpg" in the temp folder. Under the lock.
  std::string MakeTempFileName() const;
  void RemovePicture(uint64_t id);

  TFtpSettings settings;
  std::string temp_folder;
  std::string remote_directory;
  bool use_given_name = true;
  int max_width = 0;
  int max_height = 0;
  std::deque<Picture> queue;
  uint64_t next_id = 1;
  int temp_file_counter = 0;
};

// The picture as uploaded: scaled down to fit its limit when wider (here, on the uploading side:
// scaling costs the caller's thread several frame decodes), then JPEG.
std::vector<uint8_t> EncodeForUpload(const TFtpShared::Picture& picture);

// Stores `jpeg` as `remote_name` in `remote_directory` (resolved against the login directory).
void StoreInDirectory(TFtpClient& client, const std::string& remote_directory,
                      const std::string& remote_name, std::span<const uint8_t> jpeg);

class TFtpThread : public TDeliveryThread {
 public:
  explicit TFtpThread(std::shared_ptr<TFtpShared> shared);

 protected:
  void Execute() override;
  void CancelTransfer() override { client_.Cancel(); }

 private:
  void Loop(const TFtpSettings& settings);
  void UploadNext(const TFtpSettings& settings);

  std::shared_ptr<TFtpShared> shared_;
  TFtpClient client_;
};

}  // namespace lkp
