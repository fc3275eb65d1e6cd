// The IP cameras' settings records: the bytes behind the common camera record, the scrambled
// password, and the configurable camera's request and motor texts across record versions.

#include <gtest/gtest.h>

#include <cstring>

#include "base/tools.h"
#include "platform/streams.h"
#include "platform/windows1250.h"
#include "surveillance/camera_records.h"
#include "surveillance/ip_camera_fixture.h"
#include "surveillance/record_bytes.h"
#include "surveillance/vs_camera_class_manager.h"
#include "surveillance/vs_ipcam_ic1000.h"
#include "surveillance/vs_ipcam_models_http.h"

namespace lkp {
namespace {

using test::CommonCameraRecord;
using test::LoadCamera;
using test::SavedCamera;

// Checks that camera settings records are written with the expected byte layout and load back. The
// first test saves a TDLinkDCS900Camera and compares the leading bytes with CommonCameraRecord
// followed by the host text and the Windows-1250 user name text. It then reads the scrambled
// password and the trailing integers, and loads the bytes back. The other tests load hand-built
// records with empty texts, carry TConfigHttpIpCamera request and motor texts across a full record
// and a shortened version 0 record, and check the class manager's registered names.
TEST(IpCameraRecordTest, IpCameraBytes) {
  TDLinkDCS900Camera camera;
  camera.SetConnection("kamera.local", "uživatel", 8080, "heslo řeř");
  camera.SetStreamMode(1);
  const std::string saved = SavedCamera(camera);
  const std::string head =
      CommonCameraRecord("", 0) +
      test::RecordBytes().Text("kamera.local").Text(Utf8ToWindows1250("uživatel")).Str();
  ASSERT_EQ(saved.substr(0, head.size()), head);
  // The password is stored as a 4-byte length followed by its text; memcpy reads that length in
  // the host's byte order without needing aligned data.
  int32_t password_length = 0;
  std::memcpy(&password_length, saved.data() + head.size(), 4);
  const std::string password = saved.substr(head.size() + 4, password_length);
  // The stored password begins with this fixed six-character prefix. Decoding it with
  // MarkedHexToText and then UnscrambleText must give back the Windows-1250 bytes of the original.
  EXPECT_EQ(password.substr(0, 6), "03AD54");
  EXPECT_EQ(UnscrambleText(MarkedHexToText(password)), Utf8ToWindows1250("heslo řeř"));
  // After the password come the port 8080, the stream mode 1, one more integer 1 and twelve zero
  // bytes, which end the record.
  EXPECT_EQ(saved.substr(head.size() + 4 + password_length),
            test::RecordBytes().Int(8080).Int(1).Int(1).Zeros(12).Str());

  TDLinkDCS900Camera loaded;
  LoadCamera(loaded, saved);
  EXPECT_EQ(loaded.GetHost(), "kamera.local");
  EXPECT_EQ(loaded.GetUserName(), "uživatel");
  EXPECT_EQ(loaded.GetPassword(), "heslo řeř");
  EXPECT_EQ(loaded.GetPort(), 8080);
  EXPECT_EQ(loaded.GetStreamMode(), 1);
}

TEST(IpCameraRecordTest, EmptyTextsKeepWhatTheCameraHas) {
  // Hand-built record: the host length is 0, the user text length is -1, the password length is 0,
  // then port 81 and the same trailing fields as a saved record.
  const std::string record =
      CommonCameraRecord("", 0) +
      test::RecordBytes().Int(0).Int(-1).Int(0).Int(81).Int(0).Int(1).Zeros(12).Str();
  TDLinkDCS900Camera camera;
  camera.SetConnection("host", "user", 80, "secret");
  LoadCamera(camera, record);
  // Empty and negative-length texts leave the camera's current host, user and password in place,
  // while the integer port is still replaced by 81.
  EXPECT_EQ(camera.GetHost(), "host");
  EXPECT_EQ(camera.GetUserName(), "user");
  EXPECT_EQ(camera.GetPassword(), "secret");
  EXPECT_EQ(camera.GetPort(), 81);
}

TEST(IpCameraRecordTest, ConfigurableCameraKeepsRequestAndMotorTexts) {
  TConfigHttpIpCamera camera;
  camera.SetRequestText("/cgi/pre.cgi;/video.mjpg");
  const TIpcMotorTexts motors{"/l", "/r", "/d", "POST /u"};
  test::LoadMotorTexts(camera, motors);
  const std::string saved = SavedCamera(camera);
  TConfigHttpIpCamera loaded;
  LoadCamera(loaded, saved);
  EXPECT_EQ(loaded.GetRequestText(), "/cgi/pre.cgi;/video.mjpg");
  const TIpcMotorTexts got = loaded.GetMotorTexts();
  EXPECT_EQ(got.left, "/l");
  EXPECT_EQ(got.right, "/r");
  EXPECT_EQ(got.down, "/d");
  EXPECT_EQ(got.up, "POST /u");

  // A version 0 record ends after the request text; the motor texts stay as they are.
  TDLinkDCS900Camera ip_only;
  std::string old_record = SavedCamera(ip_only);
  // The last 16 bytes of a saved record are the final integer (1 in the layout checked in
  // IpCameraBytes) and twelve zeros, 4 + 12 = 16. Here they are replaced by 0, twelve zeros and
  // the request text.
  old_record.resize(old_record.size() - 16);
  old_record += test::RecordBytes().Int(0).Zeros(12).Text("snapshot.jpg").Str();
  // loaded still holds the motor texts from its first load, so the check on up shows this load did
  // not clear them.
  LoadCamera(loaded, old_record);
  EXPECT_EQ(loaded.GetRequestText(), "snapshot.jpg");
  EXPECT_EQ(loaded.GetMotorTexts().up, "POST /u");
}

TEST(IpCameraRecordTest, IpCameraJoinsTheClassManagerAfterTheProtocolCamera) {
  std::vector<std::string> names;
  for (const auto& camera_class : InitCameraClassManager().GetCameraClasses()) {
    names.push_back(camera_class.name);
  }
  // The names are compared in the manager's stored order, so registering a class in another
  // position fails this check.
  EXPECT_EQ(names, (std::vector<std::string>{"TCommProtocolCamera", "TCommonIPCamera",
                                             "TLocalDirectXCamera", "TLocalDXMultiChannelCamera"}));
  // The object created from a class entry reports the same class name and display name it was
  // looked up by; a concrete model such as TEdimaxIC1000 has its own display name.
  const auto camera = InitCameraClassManager().FindCameraClass("TCommonIPCamera")->create();
  EXPECT_EQ(camera->GetCameraClass().name, "TCommonIPCamera");
  EXPECT_EQ(camera->GetName(), "TCommonIPCamera");
  EXPECT_EQ(TEdimaxIC1000().GetName(), "Edimax IC-1000");
}

}  // namespace
}  // namespace lkp
