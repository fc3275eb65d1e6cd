#pragma once
// JPEG decoding and encoding for every frame. Each object keeps its codec handle and buffers for
// its whole life, so a frame costs no set-up; an object serves one thread at a time.

#include <cstdint>
#include <span>
#include <string>

namespace lkp {

class TBitmap;

struct TJpegSize {
  int width = 0;
  int height = 0;
};

class TJpegDecoder {
 public:
  TJpegDecoder();
  ~TJpegDecoder();
  TJpegDecoder(const TJpegDecoder&) = delete;
  TJpegDecoder& operator=(const TJpegDecoder&) = delete;

  // Replaces `bitmap` with the picture (reusing its memory when the size is unchanged). Any
  // damage, including data cut short, raises EJPEG: a half-decoded frame is never delivered, and
  // the bitmap is left empty with its memory given back.
  void Decode(std::span<const uint8_t> jpeg, TBitmap& bitmap);

  // For decoding into memory of the caller's: the picture's size from its header. Raises EJPEG
  // for a damaged header or a size beyond PictureSizeAllowed, before any memory is taken.
  TJpegSize ReadSize(std::span<const uint8_t> jpeg);
  // Decodes a picture of `size` into rows of 24-bit BGR `stride` bytes apart, the picture's last
  // row first when `bottom_up`. Raises EJPEG for any damage, as Decode does.
  void DecodeInto(std::span<const uint8_t> jpeg, TJpegSize size, uint8_t* pixels, int stride,
                  bool bottom_up);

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
