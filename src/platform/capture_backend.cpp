/*
 * Turns capture formats into text and bit counts and lists the machine's backends.
 * CaptureFormatText joins the major type's name, width, height and bit count, then the subtype's
 * name from a fixed table searched in order.
 */
#include "platform/capture_backend.h"

#include <array>
#include <cstdio>
#include <utility>

#include "platform/test_pattern_device.h"
#include "platform/v4l2_device.h"

namespace lkp {

namespace {

// Searched in this order; the subtypes after kARGB32 have no name.
constexpr std::array<std::pair<TCaptureSubtype, const char*>, 12> kSubtypeNames{{
    {TCaptureSubtype::kYVU9, "(YVU9)"},
    {TCaptureSubtype::kY411, "(Y411)"},
    {TCaptureSubtype::kY41P, "(Y41P)"},
    {TCaptureSubtype::kYUY2, "(YUY2)"},
    {TCaptureSubtype::kYVYU, "(YVYU)"},
    {TCaptureSubtype::kUYVY, "(UYVY)"},
    {TCaptureSubtype::kY211, "(Y211)"},
    {TCaptureSubtype::kRGB24, "(RGB24)"},
    {TCaptureSubtype::kRGB32, "(RGB32)"},
    {TCaptureSubtype::kRGB565, "(RGB565)"},
    {TCaptureSubtype::kRGB555, "(RGB555)"},
    {TCaptureSubtype::kARGB32, "(ARGB32)"},
}};

// kUnknown and any value outside the enum give "Unknown".
const char* MajorTypeName(TCaptureMajorType type) {
  switch (type) {
    case TCaptureMajorType::kVideo:
      return "Video";
    case TCaptureMajorType::kInterleaved:
      return "Interleaved";
    case TCaptureMajorType::kUnknown:
      break;
  }
  return "Unknown";
}

}  // namespace

// Packed 4:2:2 YUV and the 16-bit RGB formats share 16 bits; kNone, kOther and values outside the
// enum give 0.
int SubtypeBitCount(TCaptureSubtype subtype) {
  switch (subtype) {
    case TCaptureSubtype::kYVU9:
      return 9;
    case TCaptureSubtype::kY411:
    case TCaptureSubtype::kY41P:
      return 12;
    case TCaptureSubtype::kY211:
      return 8;
    case TCaptureSubtype::kYUY2:
    case TCaptureSubtype::kYVYU:
    case TCaptureSubtype::kUYVY:
    case TCaptureSubtype::kRGB565:
    case TCaptureSubtype::kRGB555:
      return 16;
    case TCaptureSubtype::kRGB24:
    case TCaptureSubtype::kMJPG:
      return 24;
    case TCaptureSubtype::kRGB32:
    case TCaptureSubtype::kARGB32:
      return 32;
    case TCaptureSubtype::kNone:
    case TCaptureSubtype::kOther:
      break;
  }
  return 0;
}

std::string CaptureFormatText(const TCaptureCapability& capability) {
  char size[48];
  // Three ints take at most 35 characters with the separators and the "b", so the 48-byte buffer
  // never truncates.
  std::snprintf(size, sizeof size, "%dx%dx%db", capability.width, capability.height,
                capability.bit_count);
  std::string text = std::string(MajorTypeName(capability.major_type)) + " " + size;
  // {kVideo, kMJPG, 1280, 720, 24} gives "Video 1280x720x24b" with no name, as MJPG is not in the
  // table.
  for (const auto& [subtype, name] : kSubtypeNames) {
    if (subtype == capability.subtype) return text + " " + name;
  }
  return text;
}

TCaptureBackends SystemCaptureBackends() {
  // New backend objects on each call: the V4L2 backend first, then the test pattern.
  return {std::make_shared<TV4L2Backend>(),
          std::make_shared<TTestPatternBackend>(TTestPatternConfig::Default())};
}

}  // namespace lkp
