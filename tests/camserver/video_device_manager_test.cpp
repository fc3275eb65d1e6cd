// The device side of the capture manager: names, formats, inputs and dialogs.

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>

#include "camserver/capture_fixture.h"
#include "platform/exceptions.h"
#include "support/modal.h"

namespace lkp::test {
namespace {

constexpr TCaptureSubtype kRGB24 = TCaptureSubtype::kRGB24;
constexpr TCaptureSubtype kYUY2 = TCaptureSubtype::kYUY2;

// The bit count follows the subtype; the format texts show 16 for YUY2 and 24 for RGB24.
TCaptureCapability Video(TCaptureSubtype subtype, int width, int height) {
  return {TCaptureMajorType::kVideo, subtype, width, height, SubtypeBitCount(subtype)};
}

using DeviceManagerTest = CaptureFixture;

TEST_F(DeviceManagerTest, DuplicateNamesAreNumberedBlankOnesSkippedAndCaseKeepsDevicesApart) {
  // The two blank names are skipped, repeats of "Cam" are numbered in order as (2) and (3), and
  // "CAM" differs only by case so it stays unnumbered.
  Create({Device("Cam"), Device("Cam"), Device("  "), Device("Cam"), Device("CAM"), Device("")});
  TStringList names;
  manager_->GetDeviceNames(names);
  EXPECT_EQ(names.Items(), (std::vector<std::string>{"Cam", "Cam (2)", "Cam (3)", "CAM"}));

  TVideoDevice* cam = manager_->OpenDevice("Cam");
  TVideoDevice* upper = manager_->OpenDevice("CAM");
  ASSERT_NE(cam, nullptr);
  ASSERT_NE(upper, nullptr);
  EXPECT_NE(cam, upper);
  EXPECT_EQ(upper->DisplayName(), "CAM");
  // Opening an already open name returns the same object.
  EXPECT_EQ(manager_->OpenDevice("Cam"), cam);
  // "Cam (2)" is not open yet, so the lookup fails. After it is opened third, after Cam and CAM,
  // the lookup matches it regardless of case at index 2.
  EXPECT_EQ(manager_->IndexOfOpenDevice("cam (2)"), -1);
  EXPECT_EQ(manager_->OpenDevice("cam (2)")->DisplayName(), "Cam (2)");
  EXPECT_EQ(manager_->IndexOfOpenDevice("CAM (2)"), 2);
}

TEST_F(DeviceManagerTest, UnknownOrFailingDevicesRaiseAndAddNothing) {
  TTestPatternDeviceConfig broken = Device("Broken");
  broken.fail_open = true;
  Create({Device("Cam"), broken});
  // The message is checked, then rethrown so that EXPECT_THROW still sees the exception.
  EXPECT_THROW(
      {
        try {
          manager_->OpenDevice("Missing");
        } catch (const Exception& error) {
          EXPECT_EQ(error.Message(), "Video device not exists");
          throw;
        }
      },
      Exception);
  EXPECT_THROW(manager_->OpenDevice("Broken"), Exception);
  // A device whose open fails leaves no entry among the open devices.
  EXPECT_EQ(manager_->IndexOfOpenDevice("Broken"), -1);
  EXPECT_THROW(manager_->GetDeviceDialogs("Cam"), Exception);  // not opened
}

TEST_F(DeviceManagerTest, FormatListKeepsSmallRgb24AndYuy2WithTheirCapabilityIndex) {
  TTestPatternDeviceConfig device = Device("Cam");
  // Only RGB24 and YUY2 entries are listed, and 1024x768 is left out. Each kept entry carries its
  // position in this list: 2, 3 and 5.
  device.capabilities = {
      Video(kRGB24, 1024, 768), Video(TCaptureSubtype::kOther, 640, 480), Video(kYUY2, 320, 240),
      Video(kRGB24, 640, 480),  Video(TCaptureSubtype::kMJPG, 640, 480),  Video(kRGB24, 800, 600)};
  Create({device});
  manager_->OpenDevice("Cam");
  TIndexedTexts formats;
  manager_->GetMediaFormats("Cam", formats);
  EXPECT_EQ(formats, (TIndexedTexts{{"Video 320x240x16b (YUY2)", 2},
                                    {"Video 640x480x24b (RGB24)", 3},
                                    {"Video 800x600x24b (RGB24)", 5}}));

  // No device is current yet, so the text is empty.
  EXPECT_EQ(manager_->GetCurrentFormat(), "");  // no current device yet
  manager_->ActivateDevice("Cam");
  manager_->StartCapture(0);
  manager_->StopCapture();
  // formats[1].value is 3, the capability index, not the list position.
  manager_->SetCurrentFormat(formats[1].value);
  EXPECT_EQ(manager_->GetCurrentFormat(), "Video 640x480x24b (RGB24)");
  EXPECT_TRUE(Log().empty());
}

TEST_F(DeviceManagerTest, RefusedFormatIsLoggedWithEightHexDigitsAndStaysChosen) {
  TTestPatternDeviceConfig device = Device("Cam");
  // Each pair maps a format index to the error the device returns for it. 0x8004020A is cast
  // because it exceeds the int32_t range.
  device.refused_formats = {{1, static_cast<int32_t>(0x8004020A)}, {2, 0x1F}};
  Create({device});
  TVideoDevice* cam = manager_->OpenDevice("Cam");
  manager_->StartCapture(0);
  manager_->StopCapture();
  manager_->SetCurrentFormat(1);
  manager_->SetCurrentFormat(2);
  ASSERT_EQ(Log().size(), 2u);
  // The code is printed as eight upper-case, zero-padded hex digits, so 0x1F becomes 0000001F.
  EXPECT_EQ(Log()[0].text, "Not possible to change media format - capture error 8004020A");
  EXPECT_EQ(Log()[0].level, 0);
  EXPECT_EQ(Log()[1].text, "Not possible to change media format - capture error 0000001F");
  // Although refused, index 2 remains the chosen format.
  EXPECT_EQ(cam->ChosenFormatIndex(), 2);
  EXPECT_EQ(manager_->GetCurrentFormat(), "Video 320x240x24b (RGB24)");
}

TEST_F(DeviceManagerTest, InterleavedDeviceListsNoFormats) {
  TTestPatternDeviceConfig device = Device("DV");
  device.capabilities = {{TCaptureMajorType::kInterleaved, TCaptureSubtype::kNone, 720, 576, 24}};
  Create({device});
  TVideoDevice* dv = manager_->OpenDevice("DV");
  TIndexedTexts formats;
  manager_->GetMediaFormats("DV", formats);
  // The interleaved device lists no formats here, yet it reports four formats of its own, and
  // choosing one by index is refused.
  EXPECT_TRUE(formats.empty());
  EXPECT_EQ(dv->FormatCount(), 4);
  EXPECT_EQ(CaptureFormatText(dv->FormatInfo(3)), "Unknown 88x72x24b");
  EXPECT_EQ(dv->SetFormatByIndex(0), TVideoDevice::kFormatIndexRefused);
}

TEST_F(DeviceManagerTest, InputsAreNamedByConnectorType) {
  TTestPatternDeviceConfig device = Device("Card");
  // Names come from the connector type, not from the device's label. Types 2 and 3 become
  // Video_Composite and Video_SVideo, 4100 gets empty text and 99 gets Unknown.
  device.inputs = {{1, "Tuner"}, {2, "Composite"}, {3, "S-Video"}, {11, ""},
                   {15, ""},     {4100, "Line"},   {99, "Odd"}};
  Create({device});
  manager_->OpenDevice("Card");
  TIndexedTexts inputs;
  manager_->GetVideoInputs("Card", inputs);
  EXPECT_EQ(inputs, (TIndexedTexts{{"Video_Tuner", 1},
                                   {"Video_Composite", 2},
                                   {"Video_SVideo", 3},
                                   {"Video_USB", 11},
                                   {"Video_Black", 15},
                                   {"", 4100},
                                   {"Unknown", 99}}));
}

TEST_F(DeviceManagerTest, OfferedDialogsFollowWhatTheDeviceDescribes) {
  TTestPatternDeviceConfig card = Device("Card");
  // With no controls, Card offers no filter dialog, and its inputs add the crossbar. Bare has
  // neither controls nor capabilities, so it offers nothing.
  card.controls.clear();
  card.inputs = {{2, "Composite"}, {3, "S-Video"}};
  TTestPatternDeviceConfig bare = Device("Bare");
  bare.controls.clear();
  bare.capabilities.clear();
  Create({Device("Cam"), card, bare});
  for (const char* name : {"Cam", "Card", "Bare"}) manager_->OpenDevice(name);
  EXPECT_EQ(manager_->GetDeviceDialogs("Cam"),
            (1u << kDialogVideoCaptureFilter) | (1u << kDialogVideoCapturePin));
  EXPECT_EQ(manager_->GetDeviceDialogs("Card"),
            (1u << kDialogVideoCrossbar) | (1u << kDialogVideoCapturePin));
  EXPECT_EQ(manager_->GetDeviceDialogs("Bare"), 0);
  // The names table is indexed by dialog id.
  EXPECT_STREQ(kDeviceDialogNames[kDialogVideoCapturePin], "Video Capture Pin");
}

TEST_F(DeviceManagerTest, PropertyPageAppliesOnOkAndLeavesTheCurrentStreamRunning) {
  Create({Device("Cam")});
  manager_->OpenDevice("Cam");
  manager_->StartCapture(0);
  manager_->StopCapture();
  auto device = backend_->OpenedDevice(0);
  // Stopping capture leaves the device's stream running.
  ASSERT_EQ(device->State(), TCaptureState::kRunning);

  // Runs on the next modal dialog: it unchecks the moving-object box and accepts, so
  // ShowDeviceDialog can return.
  WhenModal([](QWidget& modal) {
    modal.findChild<QCheckBox*>("Moving object")->setChecked(false);
    static_cast<QDialog&>(modal).accept();
  });
  manager_->ShowDeviceDialog("Cam", kDialogVideoCaptureFilter, nullptr);
  // On OK, control 0 is set to 0, while the stream keeps running with its format unchanged.
  EXPECT_EQ(device->Controls()[0].value, 0);
  EXPECT_EQ(device->State(), TCaptureState::kRunning);
  EXPECT_EQ(manager_->GetCurrentFormat(), "Video 320x240x24b (RGB24)");
}

TEST_F(DeviceManagerTest, DialogOfAnotherDeviceRebuildsTheCurrentStream) {
  TTestPatternDeviceConfig card = Device("Card");
  card.inputs = {{2, "Composite"}, {3, "S-Video"}};
  Create({Device("Cam"), card});
  manager_->OpenDevice("Cam");
  manager_->StartCapture(0);
  manager_->StopCapture();
  manager_->OpenDevice("Card");  // opening takes the stream down
  manager_->PrepareDevice(0, false);

  WhenModal([](QWidget& modal) {
    // Picks the second input, index 1.
    modal.findChild<QComboBox*>("Input")->setCurrentIndex(1);
    static_cast<QDialog&>(modal).accept();
  });
  manager_->ShowDeviceDialog("Card", kDialogVideoCrossbar, nullptr);
  EXPECT_EQ(backend_->OpenedDevice(1)->CurrentInput(), 1);
  // After the other device's dialog, Cam's stream runs again and Card's is stopped.
  EXPECT_EQ(backend_->OpenedDevice(0)->State(), TCaptureState::kRunning);
  EXPECT_EQ(backend_->OpenedDevice(1)->State(), TCaptureState::kStopped);
}

TEST_F(DeviceManagerTest, WhileCapturingDevicesCannotBeOpenedOrActivated) {
  Create({Device("Cam"), Device("Other")});
  manager_->OpenDevice("Cam");
  manager_->StartCapture(0);
  // Opening during capture returns null without raising, while activating does raise.
  EXPECT_EQ(manager_->OpenDevice("Other"), nullptr);
  EXPECT_EQ(manager_->IndexOfOpenDevice("Other"), -1);
  EXPECT_THROW(manager_->ActivateDevice("Cam"), Exception);
  // Closing the devices also ends capture and empties the open list.
  manager_->CloseDevices();
  EXPECT_FALSE(manager_->IsCapturing());
  EXPECT_EQ(manager_->IndexOfOpenDevice("Cam"), -1);
}

}  // namespace
}  // namespace lkp::test
