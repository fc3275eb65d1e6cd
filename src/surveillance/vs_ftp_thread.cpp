/*
 * Uploads queued pictures by FTP on a delivery thread. Each round connects, sends the queue's
 * front picture and disconnects, pausing 100 ms between rounds until the thread is terminated or
 * the queue is empty. The queue and the settings are read as copies made under the shared lock, so
 * the slow encoding, file and network steps run unlocked. A picture leaves the queue by its id
 * only once it was sent or dropped, and an aborted transfer leaves it queued.
 */
#include "surveillance/vs_ftp_thread.h"

#include <cstdio>
#include <mutex>
#include <vector>

#include "base/file_tools.h"
#include "base/imgtools.h"
#include "platform/jpeg_codec.h"
#include "platform/streams.h"

namespace lkp {

namespace {

constexpr uint32_t kLoopPauseMs = 100;
constexpr const char* kFixedRemoteName = "camera.jpg";

void SaveFile(const std::string& path, std::span<const uint8_t> bytes) {
  TFileStream file(path, fmCreate);
  file.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

std::vector<uint8_t> LoadFile(const std::string& path) {
  TFileStream file(path, fmOpenRead);
  std::vector<uint8_t> bytes(static_cast<size_t>(file.Size()));
  file.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  return bytes;
}

bool IsAborted(const std::exception& error) {
  const auto* transfer = dynamic_cast<const ETransferError*>(&error);
  return transfer && transfer->Failure() == TTransferFailure::kAborted;
}

}  // namespace

std::string TFtpShared::MakeTempFileName() const {
  return JoinPath(temp_folder, "larkosftp" + std::to_string(temp_file_counter) + ".jpg");
}

void TFtpShared::RemovePicture(uint64_t id) {
  std::lock_guard guard(lock);
  std::erase_if(queue, [id](const Picture& picture) { return picture.id == id; });
}

std::vector<uint8_t> EncodeForUpload(const TFtpShared::Picture& picture) {
  TJpegEncoder encoder;
  // A max_width of 0 or less means no limit. For example, a 1280-wide picture with max_width 640
  // is resized with 640 and max_height, while one 640 wide or narrower is encoded as it is.
  if (picture.max_width <= 0 || picture.bitmap->Width() <= picture.max_width) {
    const auto jpeg = encoder.Encode(*picture.bitmap, TFtpShared::kJpegQuality);
    return {jpeg.begin(), jpeg.end()};
  }
  // Only the width is compared: a picture that is not too wide keeps its size.
  TBitmap scaled = *picture.bitmap;
  TResizeOptions options;
  options.filter = 4;
  ResizeGraphic(scaled, picture.max_width, picture.max_height, options);
  const auto jpeg = encoder.Encode(scaled, TFtpShared::kJpegQuality);
  return {jpeg.begin(), jpeg.end()};
}

void StoreInDirectory(TFtpClient& client, const std::string& remote_directory,
                      const std::string& remote_name, std::span<const uint8_t> jpeg) {
  // An empty directory stores the bare name; otherwise the path is "directory/name".
  client.Store(remote_directory.empty() ? remote_name : remote_directory + "/" + remote_name, jpeg,
               false);
}

TFtpThread::TFtpThread(std::shared_ptr<TFtpShared> shared)
    : TDeliveryThread(shared), shared_(std::move(shared)) {}

void TFtpThread::Execute() {
  Log("FtpThread - enter", 6);
  LowerCurrentThreadPriority();
  TFtpSettings settings;
  {
    // The settings are copied once here, so changes made while this thread runs apply only to a
    // later thread.
    std::lock_guard guard(shared_->lock);
    settings = shared_->settings;
    ++shared_->temp_file_counter;
  }
  std::string failure;
  bool ended = true;
  try {
    Loop(settings);
  } catch (const std::exception& error) {
    // Stopped, or connecting or logging in failed: the pictures stay for the next attempt.
    ended = false;
    // An aborted transfer is a stop, not a failure, so only other errors are logged, and only
    // after the counter is given back.
    if (!IsAborted(error)) failure = error.what();
    EndWhen([] { return true; });
  }
  {
    std::lock_guard guard(shared_->lock);
    --shared_->temp_file_counter;
  }
  if (ended) Log("FtpThread - leave", 6);
  if (!failure.empty()) LogFailure(failure, 1);
}

void TFtpThread::Loop(const TFtpSettings& settings) {
  while (!EndWhen([this] { return Terminated(); })) {
    // A connect failure is not caught here: it ends the thread through Execute, and the pictures
    // stay queued.
    client_.Connect(settings);
    try {
      UploadNext(settings);
    } catch (const std::exception& error) {
      if (IsAborted(error)) throw;
      LogFailure(error.what(), 1);
    }
    if (client_.Connected()) client_.Disconnect();
    if (EndWhen([this] { return Terminated() || shared_->queue.empty(); })) return;
    SleepUnlessTerminated(kLoopPauseMs);
  }
}

void TFtpThread::UploadNext(const TFtpSettings& settings) {
  TFtpShared::Picture picture;
  std::string remote_directory;
  std::string temp_file;
  bool use_given_name = true;
  {
    std::lock_guard guard(shared_->lock);
    // The front picture is only copied, not removed: it stays queued while it is sent and is
    // removed by id later, since the queue may change meanwhile.
    if (shared_->queue.empty()) return;
    picture = shared_->queue.front();
    remote_directory = shared_->remote_directory;
    temp_file = shared_->MakeTempFileName();
    use_given_name = shared_->use_given_name;
  }
  try {
    const std::vector<uint8_t> jpeg = EncodeForUpload(picture);
    if (!client_.Connected()) client_.Connect(settings);
    try {
      SaveFile(temp_file, jpeg);
    } catch (const std::exception& error) {
      LogFailure(error.what(), 0);
      {
        std::lock_guard guard(shared_->lock);
        ++shared_->temp_file_counter;
      }
      SaveFile(temp_file, jpeg);
    }
    // With use_given_name false, every picture goes up under the same remote name, "camera.jpg".
    StoreInDirectory(client_, remote_directory,
                     use_given_name ? picture.remote_name : kFixedRemoteName, LoadFile(temp_file));
    client_.Disconnect();
    std::remove(temp_file.c_str());
    LogOther("Sent frame to " + settings.host, 0);
    shared_->RemovePicture(picture.id);
  } catch (const std::exception& error) {
    // A stop keeps the picture, for the next thread or the stop's own line.
    if (IsAborted(error)) throw;
    // Any failure other than a stop drops the picture, so one picture that cannot be sent does not
    // hold up the queue behind it.
    LogFailure(DroppedLine(1, 0, error.what()), 0);
    if (client_.Connected()) client_.Disconnect();
    shared_->RemovePicture(picture.id);
  }
}

}  // namespace lkp
