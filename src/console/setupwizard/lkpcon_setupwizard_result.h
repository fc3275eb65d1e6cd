#pragma once
// What the setup wizard collected, read by the options window once the wizard has closed. The
// wizard itself stores nothing.

#include <string>

namespace lkp {

enum class TWizardSystemType : int { kMonitoring = 0, kSecurity = 1, kWebcam = 2 };
enum class TWizardCameraType : int { kLocalDevice = 0, kIpCamera = 1, kCameraServer = 2 };

struct TSetupWizardResult {
  bool finished = false;  // closed by Next on the last page
  TWizardSystemType system_type = TWizardSystemType::kMonitoring;
  TWizardCameraType camera_type = TWizardCameraType::kLocalDevice;
  std::string device_name;
  // The IP camera's kind: 0 IC-1000, 1 DCS-900, 2 configurable HTTP snapshot, 3 MJPEG stream.
  int ip_kind = 0;
  std::string ip_host;
  int ip_port = 80;
  std::string ip_command;
  std::string ip_user;
  std::string ip_password;
  std::string server_host;
  int server_port = 5431;
  std::string mail_recipient;
  std::string smtp_host;
  int smtp_port = 25;
  std::string mail_sender;
  std::string ftp_host;
  int ftp_port = 21;
  std::string ftp_directory = "/";
  bool ftp_passive = false;
  std::string ftp_user;
  std::string ftp_password;
};

}  // namespace lkp
