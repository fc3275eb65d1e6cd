/*
 * Writes and reads a camera's settings record. The record holds a length-prefixed Windows-1250
 * name, the camera number, and an optional motion detector and text overlay, each behind a
 * presence byte. Flags follow as 2-byte booleans and single bytes, then 247 reserved zero bytes.
 * Nothing marks field boundaries, so the reader must take the fields in exactly the writer's
 * order.
 */
#include "surveillance/vs_camera_settings.h"

#include "platform/exceptions.h"
#include "platform/little_endian.h"
#include "platform/streams.h"
#include "platform/windows1250.h"
#include "surveillance/vs_imgfilter.h"
#include "surveillance/vs_motiondetector.h"

namespace lkp {
namespace {

constexpr int kReservedBytes = 247;
constexpr uint8_t kDetectorKind = 1;

void WriteInt(TStream& stream, int32_t value) {
  uint8_t bytes[4];
  StoreLittleEndian(bytes, value);
  stream.WriteBuffer(bytes, 4);
}

void WriteByte(TStream& stream, uint8_t value) {
  stream.WriteBuffer(&value, 1);
}

void WriteBool(TStream& stream, bool value) {
  uint8_t bytes[2];
  // True is stored as 0xFFFF; ReadBool takes any nonzero value as true.
  StoreLittleEndian<uint16_t>(bytes, value ? 0xFFFF : 0);
  stream.WriteBuffer(bytes, 2);
}

int32_t ReadInt(TStream& stream) {
  uint8_t bytes[4];
  stream.ReadBuffer(bytes, 4);
  return LoadLittleEndian<int32_t>(bytes);
}

uint8_t ReadByte(TStream& stream) {
  uint8_t value;
  stream.ReadBuffer(&value, 1);
  return value;
}

bool ReadBool(TStream& stream) {
  uint8_t bytes[2];
  stream.ReadBuffer(bytes, 2);
  return LoadLittleEndian<uint16_t>(bytes) != 0;
}

}  // namespace

void WriteCameraText(TStream& stream, const std::string& text) {
  const std::string bytes = Utf8ToWindows1250(text);
  WriteInt(stream, static_cast<int32_t>(bytes.size()));
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

std::optional<std::string> ReadCameraText(TStream& stream) {
  const int32_t length = ReadInt(stream);
  // A length of 0 or less reads as no name, so an empty or absent name, written as length 0, comes
  // back as nullopt.
  if (length <= 0) return std::nullopt;
  // Checked before allocating: a damaged length must not claim memory.
  if (stream.Size() - stream.Position() < length) throw EReadError("Stream read error");
  std::string bytes(static_cast<size_t>(length), '\0');
  stream.ReadBuffer(bytes.data(), length);
  return Windows1250ToUtf8(bytes);
}

void WriteCameraSettings(TStream& stream, const TCameraSettings& settings) {
  WriteCameraText(stream, settings.name.value_or(std::string()));
  WriteInt(stream, settings.camera_number);
  WriteByte(stream, settings.detector ? 1 : 0);
  if (settings.detector) settings.detector->SaveToStream(stream);
  WriteByte(stream, settings.overlay ? 1 : 0);
  if (settings.overlay) settings.overlay->SaveToStream(stream);
  WriteBool(stream, settings.motion_gating);
  WriteBool(stream, settings.reserved_a);
  WriteBool(stream, settings.recording);
  WriteByte(stream, settings.reserved_b);
  WriteBool(stream, settings.reserved_c);
  WriteBool(stream, settings.option);
  WriteByte(stream, settings.reserved_d);
  const uint8_t reserved[kReservedBytes] = {};
  stream.WriteBuffer(reserved, kReservedBytes);
}

TCameraSettings ReadCameraSettings(TStream& stream, void* owner) {
  TCameraSettings settings;
  settings.name = ReadCameraText(stream);
  settings.camera_number = ReadInt(stream);
  if (ReadByte(stream) != 0) {
    // The byte after the presence byte must be detector kind 1; any other value stops the read
    // with an exception.
    if (ReadByte(stream) != kDetectorKind) throw Exception("Unknown motion detector type");
    settings.detector = std::make_shared<TMotionDetector>(0, owner);
    settings.detector->LoadFromStream(stream);
  }
  if (ReadByte(stream) != 0) {
    settings.overlay = TCameraTextIntoImage::CreateFromStream(stream, owner);
  }
  settings.motion_gating = ReadBool(stream);
  settings.reserved_a = ReadBool(stream);
  settings.recording = ReadBool(stream);
  settings.reserved_b = ReadByte(stream);
  settings.reserved_c = ReadBool(stream);
  settings.option = ReadBool(stream);
  // Any nonzero byte is read back as 1.
  settings.reserved_d = ReadByte(stream) != 0 ? 1 : 0;
  uint8_t reserved[kReservedBytes];
  // The reserved block is read and discarded so the stream ends up positioned after the record.
  stream.ReadBuffer(reserved, kReservedBytes);
  return settings;
}

}  // namespace lkp
