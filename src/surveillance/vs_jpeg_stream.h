#pragma once
// Recordings: JPEG frames, each with its capture time, behind one stream header. There is no
// index and no trailer; frames are found by reading from the start.
//
// Layout (little-endian, packed): a 262-byte stream header (magic 0xDA5B7810, version 1, 256
// reserved bytes), then frames to the end of the file, each a 34-byte header (magic 0xF471BC93,
// int64 millisecond time stamp, uint16 ByteChecksum11 of the data, int32 data length, 16 reserved
// bytes) followed by the JPEG bytes.
//
// Every frame goes out in one write, so a crash or a full disk can only leave a cut-off last
// frame; the reader ends cleanly before it and every earlier frame stays readable. A frame whose
// data runs past the end while a frame header follows somewhere behind it is damaged, not cut off.
//
// Failures raise EStreamError "Stream I/O error" (short header, short write, full disk),
// "Invalid stream header" (wrong magic or version) or "Invalid frame" (wrong frame magic,
// negative or damaged length, checksum mismatch). JPEG and file-opening errors pass through
// unchanged. No lock: the owner serialises calls.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/global_memory_stream.h"
#include "platform/bitmap.h"
#include "platform/date_time.h"
#include "platform/disk_space.h"
#include "platform/jpeg_codec.h"

namespace lkp {

class TFileStream;

class TCustomJpegStream {
 public:
  using TFrameEvent = std::function<void(TCustomJpegStream& sender)>;

  static constexpr uint32_t kStreamMagic = 0xDA5B7810;
  static constexpr uint16_t kStreamVersion = 1;
  static constexpr uint32_t kFrameMagic = 0xF471BC93;
  static constexpr int kStreamHeaderSize = 262;
  static constexpr int kFrameHeaderSize = 34;
  // Frame header fields; the magic is at 0.
  static constexpr int kFrameTimeOffset = 4;
  static constexpr int kFrameChecksumOffset = 12;
  static constexpr int kFrameLengthOffset = 14;
  static constexpr uint8_t kModeRead = 0;
  static constexpr uint8_t kModeWrite = 1;

  TCustomJpegStream() = default;
  virtual ~TCustomJpegStream() = default;
  TCustomJpegStream(const TCustomJpegStream&) = delete;
  TCustomJpegStream& operator=(const TCustomJpegStream&) = delete;

  // Appends the whole content of `jpeg` as one frame. When the frame cannot be written whole, the
  // stream is cut back to where the frame began and the error raised: every earlier frame stays
  // readable and writing can go on once space returns.
  void WriteFrame(TStream& jpeg, int64_t time_ms);
  void WriteFrame(std::span<const uint8_t> jpeg, int64_t time_ms);

  // Reading. Each delivered frame is decoded into Bitmap() and fires OnFrame. On a stream open for
  // writing the reading calls find nothing and leave the place where the next frame goes.
  void First() { GotoFrame(1); }
  // Delivers the next accepted frame; nothing at the end.
  void Next();
  // Delivers the n-th accepted frame (from 1), decoding no other; returns the accepted frames
  // passed. Beyond the last frame it delivers nothing and returns their number.
  int32_t GotoFrame(int32_t n);
  // Reads and verifies the next frame without decoding it; false at the end of the stream.
  bool SkipFrame();
  // Always false while writing. While reading, true behind the last whole frame, also before a
  // partial frame until the stream grows.
  bool EndOfStream();

  // The current frame's time; none when its time stamp is no date, which a damaged header may
  // hold (the checksum covers only the data).
  std::optional<TDateTime> GetFrameTime() const;
  int64_t GetFrameTimeMs() const;
  const TBitmap& Bitmap() const { return bitmap_; }
  // Hands the delivered picture over without copying it, taking `other` in exchange: the next
  // frame is decoded into that memory.
  void SwapBitmap(TBitmap& other) { std::swap(bitmap_, other); }
  // The JPEG bytes of the last delivered frame, as stored; empty before the first delivery.
  std::span<const uint8_t> FrameJpeg() const { return delivered_jpeg_; }
  int32_t FramesWritten() const { return frames_written_; }
  // The bytes of the frames written whole, their headers included.
  int64_t BytesWritten() const { return bytes_written_; }
  // While reading: where the next frame begins; while writing: where the next frame goes.
  int64_t Position();
  int64_t GetStreamSize() { return stream_->Size(); }

  TFrameEvent OnFrame;

 protected:
  virtual std::unique_ptr<TStream> CreateStream() = 0;
  virtual int32_t GetVersion() const { return kStreamVersion; }
  // A descendant may pass over frames: they are read and verified but neither counted nor
  // decoded.
  virtual bool AcceptFrame() { return true; }
  // Called after each frame was written whole; a failure there drops the frame again.
  virtual void FlushFrame() {}

  // Creates the byte stream and writes (write mode) or checks (any other mode) the stream header.
  void Start(uint8_t mode) { Start(mode, CreateStream()); }
  // The same on a byte stream made by the caller.
  void Start(uint8_t mode, std::unique_ptr<TStream> stream);
  uint8_t OpenMode() const { return open_mode_; }
  // The byte stream; null before Start and after CloseStream.
  TStream* ByteStream() { return stream_.get(); }
  // Frees the byte stream (closing a file).
  void CloseStream() { stream_.reset(); }

 private:
  void ReadStreamHeader();
  void WriteStreamHeader();
  // The `count` bytes at `offset`, which Holds() has seen, from the read chunk; a chunk that lacks
  // them is read anew from `offset`.
  const uint8_t* Buffered(int64_t offset, int64_t count);
  void DropReadChunk();
  // Reads and verifies one frame (current_data_); false at a clean end (nothing or a partial frame
  // left, where reading stays so that the frame is read once it is whole).
  bool ReadFrame();
  // Whether the stream holds `count` bytes from the read position; asks the stream again only when
  // the size last seen is too small (a recording may still grow).
  bool Holds(int64_t count);
  bool StopBeforePartialFrame(int64_t frame_start);
  // Whether a frame header (magic, length not negative) lies whole anywhere in [from, end).
  bool WholeHeaderBetween(int64_t from, int64_t end);
  void DeliverFrame();
  void DropPartialFrame(int64_t frame_start);

  std::unique_ptr<TStream> stream_;
  uint8_t open_mode_ = kModeRead;
  // Writing: the data of a frame handed over as a stream; the current frame's 34-byte header.
  TGlobalMemoryStream frame_data_;
  std::array<uint8_t, kFrameHeaderSize> current_header_{};
  TBitmap bitmap_;
  std::vector<uint8_t> delivered_jpeg_;
  TJpegDecoder decoder_;
  int32_t frames_written_ = 0;
  int64_t bytes_written_ = 0;
  // Writing: where the next frame goes, kept here rather than asked of the file for every frame.
  int64_t write_position_ = 0;
  // Reading keeps its own place and reads the file in chunks of many frames, so that a seek over a
  // long recording costs few read calls; the chunk holds the file's bytes from chunk_start_.
  static constexpr int64_t kReadChunkBytes = 256 * 1024;
  int64_t read_position_ = 0;
  int64_t known_size_ = 0;
  std::vector<uint8_t> chunk_;  // grown, never shrunk: its bytes are only ever overwritten
  int64_t chunk_start_ = 0;
  int64_t chunk_bytes_ = 0;
  // The data of the frame read last, in the chunk.
  std::span<const uint8_t> current_data_;
  // The stream size at which reading last stopped before a partial frame; -1 when it did not.
  int64_t partial_frame_size_ = -1;
};

class TFileJpegStream : public TCustomJpegStream {
 public:
  using TLogEvent = std::function<void(TFileJpegStream& sender, const std::string& text)>;

  TFileJpegStream() = default;
  // Closes the file; a file opened for writing that never received a frame is deleted.
  ~TFileJpegStream() override;

  // Mode 1 creates the file new as TryCreate does, raising EFCreateError also when the name is
  // taken; any other value opens it for reading: a regular file, also through a link, and anything
  // else (a FIFO) is refused at once. An empty name keeps the stream in memory.
  void Open(const std::string& file_name, uint8_t mode);
  // Creates a new recording `file_name`, held locked while it is written (CreateLockedRecording);
  // false, with nothing changed, when any entry holds the name (a dangling link too): the caller
  // takes another name. Raises EFCreateError for other failures.
  [[nodiscard]] bool TryCreate(const std::string& file_name);
  const std::string& GetFileName() const { return file_name_; }
  // Gives the file another name while it stays open (and locked), unless an entry holds that
  // name: false then, and nothing changed. Raises EOSError.
  [[nodiscard]] bool TryRename(const std::string& new_name);
  // Whether GetFileName() still names the open file: neither it nor its folder was removed or
  // moved away (or replaced). True for a stream in memory.
  bool StillNamed();
  // The system's error code of the last write the file refused (EFBIG: the largest file its file
  // system takes); 0 when none was, and for a stream in memory.
  int LastWriteError();
  // Free space of the file system holding the file, in whole percent; 100 (and a log line) when
  // it cannot be read. Asked before every frame, the file system answers at most once every
  // kDiskSpaceRefreshMs; in between, what this stream wrote since is taken off its last answer.
  // Space reserved ahead of the file (ReserveAhead) and not yet written counts as free.
  int32_t GetDiskFreePercent();
  static constexpr int64_t kDiskSpaceRefreshMs = 1000;
  // Disk space reserved ahead of a recording: a few seconds at a large picture size.
  static constexpr int64_t kReservedAheadBytes = 8 * 1024 * 1024;

  TLogEvent OnLog;

 protected:
  std::unique_ptr<TStream> CreateStream() override;
  void FlushFrame() override;

 private:
  // The open file; null for a stream in memory or before Open.
  TFileStream* File();
  // The folder holding the file as an absolute path; empty when it cannot be told.
  std::filesystem::path FolderOfFile() const;

  std::string file_name_;
  // The file system's last answer on free space, when it was read, and by then what was written
  // and what was reserved ahead but not yet written.
  std::optional<TDiskSpace> disk_space_;
  std::optional<int64_t> disk_space_read_ms_;
  int64_t bytes_written_at_disk_space_read_ = 0;
  int64_t reserved_at_disk_space_read_ = 0;
};

}  // namespace lkp
