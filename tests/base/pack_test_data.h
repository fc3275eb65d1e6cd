/*
 * Builds byte sources for the packer tests, seeded random bytes and log-like text, so each run is
 * reproducible. It also wraps TLZPacker so that a test passes a byte vector in and gets a byte
 * vector back. Pack and Unpack go through TMemoryStream: StreamOf writes the bytes and rewinds,
 * the packer writes to a fresh stream, and StreamBytes copies that stream's memory out. Both
 * wrappers check that the count the packer reports equals the output stream's size.
 */
#pragma once
// Sources and helpers shared by the packer's tests.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/tolvan_pack.h"
#include "platform/exceptions.h"
#include "platform/streams.h"

namespace lkp::test {

using Bytes = std::vector<uint8_t>;

inline Bytes RandomBytes(size_t size, uint32_t seed = 1) {
  std::mt19937 random(seed);
  Bytes bytes(size);
  // Each byte is the low byte of one 32-bit draw.
  for (auto& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

// Log-like text with runs, repeated phrases and a little noise: packs well with both methods.
inline Bytes RepetitiveBytes(size_t size, uint32_t seed = 2) {
  static const std::string kPhrases[] = {"camera 1: motion detected\n", "frame ok ", "\0\0\0\0",
                                         "recording started at 12:00\n", "----------------"};
  std::mt19937 random(seed);
  Bytes bytes;
  // The 64 spare bytes cover the overshoot of the last phrase and digit before the final resize.
  bytes.reserve(size + 64);
  while (bytes.size() < size) {
    // One draw picks a phrase and, one time in four, a random digit follows it; the text is then
    // cut to size, which can end mid-phrase.
    const std::string& phrase = kPhrases[random() % 5];
    bytes.insert(bytes.end(), phrase.begin(), phrase.end());
    if (random() % 4 == 0) bytes.push_back(static_cast<uint8_t>('0' + random() % 10));
  }
  bytes.resize(size);
  return bytes;
}

inline Bytes StreamBytes(TMemoryStream& stream) {
  return Bytes(stream.Memory(), stream.Memory() + stream.Size());
}

inline TMemoryStream StreamOf(const Bytes& bytes) {
  TMemoryStream stream;
  stream.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
  // Rewinds so the packer reads from the first byte.
  stream.SetPosition(0);
  return stream;
}

inline Bytes Pack(const Bytes& source, uint8_t mode) {
  TMemoryStream in = StreamOf(source);
  TMemoryStream out;
  TLZPacker packer;
  packer.SetMode(mode);
  const int64_t written = packer.PackStream(in, out);
  EXPECT_EQ(written, out.Size());
  return StreamBytes(out);
}

inline Bytes Unpack(const Bytes& packed) {
  TMemoryStream in = StreamOf(packed);
  TMemoryStream out;
  TLZPacker packer;
  const int64_t written = packer.UnpackStream(in, out);
  EXPECT_EQ(written, out.Size());
  return StreamBytes(out);
}

// The message of the exception that unpacking raises, or nothing when it succeeds.
inline std::optional<std::string> UnpackFailure(const Bytes& packed) {
  try {
    // Only Exception and its subclasses are caught; anything else propagates to the test.
    Unpack(packed);
  } catch (const Exception& e) {
    return e.Message();
  }
  return std::nullopt;
}

}  // namespace lkp::test
