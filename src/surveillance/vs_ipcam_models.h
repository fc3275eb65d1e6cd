#pragma once
// What tells the network camera models apart on the wire: names, request lines, motor and reboot
// requests.

#include <string>
#include <vector>

#include "surveillance/vs_ipcam_request.h"

namespace lkp {

inline constexpr char kIc1000ModelName[] = "Edimax IC-1000";
inline constexpr char kConfigJpegModelName[] = "HTTP/JPEG Camera";
inline constexpr char kConfigMjpegModelName[] = "HTTP/MJPEG Camera";
inline constexpr char kDLinkModelName[] = "DLink DCS900";
inline constexpr char kGembirdModelName[] = "Gembrid CAM77IP";
inline constexpr char kIc7000ModelName[] = "Edimax IC-7000";

inline constexpr char kIc1000Request[] = "0110";
inline constexpr char kDLinkSingleRequest[] = "GET / HTTP/1.1";
inline constexpr char kDLinkStreamRequest[] = "GET /video.cgi HTTP/1.1";
inline constexpr char kDLinkSnapshotRequest[] = "GET /IMAGE.JPG HTTP/1.1";
inline constexpr char kGembirdStreamRequest[] =
    "GET /cgi-bin/Stream1?Video?Acc=?Pwd=?webcamPWD=BaseToffee62840";
inline constexpr char kIc7000StreamRequest[] =
    "GET /cgi-bin/Stream?Video?Acc=?Pwd=?webcamPWD=BaseToffee62840";

// Motor directions: 0 left, 1 right, 2 down, 3 up, 4 left and down, 5 right and down, 6 left
// and up, 7 right and up.
struct TIpcMotorTexts {
  std::string left;
  std::string right;
  std::string down;
  std::string up;

  bool Any() const { return !left.empty() || !right.empty() || !down.empty() || !up.empty(); }
};

// The completed request lines a configurable camera sends for `direction`, each on a connection
// of its own; an empty text sends nothing.
std::vector<std::string> ConfigMotorRequests(int direction, const TIpcMotorTexts& texts);
// The IC-7000's motor request: two "GET /cgi-bin/Motor-..." lines without version, the
// Authorization line with a user, an empty line. Empty for an unknown direction.
std::string Ic7000MotorRequest(int direction, const TIpcTarget& target);

// A form post of "Reset= Yes " with Host and Authorization; Windows-1250.
std::string DLinkRebootRequest(const TIpcTarget& target);
// The IC-7000's multipart "SoftRst" post, byte for byte as the camera knows it.
std::string Ic7000RebootRequest(const TIpcTarget& target);

}  // namespace lkp
