/*
 * Wraps TurboJPEG's handle-based calls to decode into and encode from 24-bit BGR bitmaps, turning
 * each failure into EJPEG with the library's message. Decoding first reads the header through
 * ReadSize, which checks the size against the picture limits before the bitmap is sized, then
 * decompresses with warnings treated as errors. After a failed decode call the decoder swaps in a
 * fresh handle before raising. The encoder keeps one output buffer, grown to the worst case for
 * the bitmap, and compresses into it without letting the library reallocate.
 */
#include "platform/jpeg_codec.h"

#include <turbojpeg.h>

#include <algorithm>
#include <string>

#include "platform/bitmap.h"
#include "platform/exceptions.h"
#include "platform/picture_limits.h"

namespace lkp {

namespace {

[[noreturn]] void RaiseJpeg(void* handle, const std::string& context) {
  throw EJPEG(context + ": " + tjGetErrorStr2(handle));
}

// Without a handle, the library's global error text is the only message there is.
void* InitOrRaise(tjhandle handle) {
  if (handle == nullptr)
    throw EJPEG(std::string("JPEG codec unavailable: ") + tjGetErrorStr2(nullptr));
  return handle;
}

}  // namespace

TJpegDecoder::TJpegDecoder() : handle_(InitOrRaise(tjInitDecompress())) {}

TJpegDecoder::~TJpegDecoder() {
  tjDestroy(handle_);
}

// The message is read before destroying the handle, since the text belongs to that handle; if a
// new handle cannot be made, InitOrRaise raises instead.
void TJpegDecoder::Fail(const std::string& context) {
  const std::string message = context + ": " + tjGetErrorStr2(handle_);
  // A failed header read can leave the handle unable to read the next picture; start afresh.
  tjDestroy(handle_);
  handle_ = InitOrRaise(tjInitDecompress());
  throw EJPEG(message);
}

void TJpegDecoder::Decode(std::span<const uint8_t> jpeg, TBitmap& bitmap) {
  // The size is checked before SetSize, so a damaged or oversized header raises before any memory
  // is taken.
  const TJpegSize size = ReadSize(jpeg);
  bitmap.SetSize(size.width, size.height);
  try {
    DecodeInto(jpeg, size, bitmap.Bits(), bitmap.Stride(), false);
  } catch (const EJPEG&) {
    // A damaged picture that declared a large size must not keep its memory taken.
    bitmap.SetSize(0, 0);
    throw;
  }
}

TJpegSize TJpegDecoder::ReadSize(std::span<const uint8_t> jpeg) {
  if (jpeg.empty()) throw EJPEG("JPEG data is empty");
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  if (tjDecompressHeader3(handle_, jpeg.data(), jpeg.size(), &width, &height, &subsampling,
                          &colorspace) != 0)
    Fail("JPEG header is not valid");
  // Data cut off before its frame header reads as tables alone, of no size.
  if (width <= 0 || height <= 0) throw EJPEG("JPEG data holds no picture");
  if (!PictureSizeAllowed(width, height))
    throw EJPEG("JPEG picture size " + std::to_string(width) + " x " + std::to_string(height) +
                " is larger than allowed");
  return {width, height};
}

void TJpegDecoder::DecodeInto(std::span<const uint8_t> jpeg, TJpegSize size, uint8_t* pixels,
                              int stride, bool bottom_up) {
  // Warnings (premature end, corrupt data) end the decode too: a damaged frame is refused.
  const int flags = TJFLAG_STOPONWARNING | (bottom_up ? TJFLAG_BOTTOMUP : 0);
  if (tjDecompress2(handle_, jpeg.data(), jpeg.size(), pixels, size.width, stride, size.height,
                    TJPF_BGR, flags) != 0)
    Fail("JPEG data is damaged");
}

TJpegEncoder::TJpegEncoder() : handle_(InitOrRaise(tjInitCompress())) {}

TJpegEncoder::~TJpegEncoder() {
  tjFree(buffer_);
  tjDestroy(handle_);
}

std::span<const uint8_t> TJpegEncoder::Encode(const TBitmap& bitmap, int quality) {
  if (bitmap.Empty()) throw EJPEG("Cannot encode an empty bitmap");
  // The worst-case size for 4:2:0, so compression with TJFLAG_NOREALLOC cannot outgrow the buffer;
  // the buffer only ever grows.
  const unsigned long needed = tjBufSize(bitmap.Width(), bitmap.Height(), TJSAMP_420);
  if (needed > capacity_) {
    tjFree(buffer_);
    buffer_ = tjAlloc(static_cast<int>(needed));
    // A capacity of 0 after a failed allocation makes the next call allocate again instead of
    // writing to a missing buffer.
    capacity_ = buffer_ != nullptr ? needed : 0;
    if (buffer_ == nullptr) throw EOutOfMemory("Out of memory for a JPEG picture");
  }
  // In and out: the room given, then the JPEG's length.
  unsigned long size = capacity_;
  if (tjCompress2(handle_, bitmap.Bits(), bitmap.Width(), bitmap.Stride(), bitmap.Height(),
                  TJPF_BGR, &buffer_, &size, TJSAMP_420, std::clamp(quality, 1, 100),
                  TJFLAG_NOREALLOC) != 0)
    RaiseJpeg(handle_, "JPEG encoding failed");
  return {buffer_, size};
}

}  // namespace lkp
