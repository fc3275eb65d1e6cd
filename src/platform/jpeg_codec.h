#pragma once
// JPEG decoding and encoding for every frame. Each object keeps its codec handle and buffers for
// its whole life, so a frame costs no set-up; an object serves one thread at a time.

#include <cstdint>
#include <span>
#include <string>

namespace lkp {

class TBitmap;

class TJpegDecoder {
 public:
  TJpegDecoder();
  ~TJpegDecoder();
  TJpegDecoder(const TJpegDecoder&) = delete;
  TJpegDecoder& operator=(const TJpegDecoder&) = delete;

  // Replaces `bitmap` with the picture (reusing its memory when the size is unchanged). Any
  // damage, including data cut short, raises EJPEG: a half-decoded frame is never delivered.
  void Decode(std::span<const uint8_t> jpeg, TBitmap& bitmap);

 private:
  [[noreturn]] void Fail(const std::string& context);

  void* handle_;
};

class TJpegEncoder {
 public:
  TJpegEncoder();
  ~TJpegEncoder();
  TJpegEncoder(const TJpegEncoder&) = delete;
  TJpegEncoder& operator=(const TJpegEncoder&) = delete;

  // A baseline JPEG with 4:2:0 chroma at `quality` (1..100). The bytes stay valid until the next
  // Encode or the encoder's end. Raises EJPEG for an empty bitmap or a codec failure.
  std::span<const uint8_t> Encode(const TBitmap& bitmap, int quality);

 private:
  void* handle_;
  unsigned char* buffer_ = nullptr;
  unsigned long capacity_ = 0;
};

}  // namespace lkp
